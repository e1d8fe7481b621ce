#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace tolvane
{

// The condition of one decode: style and feel slots and seven scalars in 0..1 (density, humanize, accent, swing,
// normalised tempo, preserve flag, Shadow-enabled flag).
struct GrooveCvaeCondition
{
    int32_t styleIndex = 0;
    int32_t feelIndex = 0;
    std::array<float, 7> scalars {};
};

// One decode: per lane and step a hit probability (0..1), a velocity (0..1) and a timing offset in steps.
struct GrooveCvaeDecodedPattern
{
    using Plane = std::array<std::array<float, 16>, 8>;
    Plane hitProbability {};
    Plane velocity {};
    Plane timingOffset {};
};

// The decoder half of a conditional VAE: dense layers from latent + condition to three 8 x 16 planes.
class GrooveCvaeModel
{
public:
    struct Layer
    {
        int32_t rows = 0, cols = 0;
        std::vector<float> weights; // row-major, rows x cols
        std::vector<float> bias;
    };

    static constexpr int outputCount = 384;

    bool loadFromBinaryJson (const void* data, size_t size, juce::String* error);
    bool loadFromJsonText (juce::StringRef json, juce::String* error);
    bool isLoaded() const noexcept { return loaded; }

    GrooveCvaeDecodedPattern decode (juce::Random& random, const GrooveCvaeCondition& condition) const;
    std::vector<float> makeConditionVector (const GrooveCvaeCondition& condition) const;
    std::vector<float> runDecoder (const std::vector<float>& input) const;

    int32_t getLatentDim() const noexcept     { return latentDim; }
    int32_t getConditionDim() const noexcept  { return conditionDim; }
    int32_t getStyleCount() const noexcept    { return styleCount; }
    int32_t getFeelCount() const noexcept     { return feelCount; }
    int32_t getScalarCount() const noexcept   { return scalarCount; }
    const std::vector<Layer>& getLayers() const noexcept { return layers; }

    static float sigmoid (float x);
    static float relu (float x);
    static float gaussianSample (juce::Random& random);

private:
    int32_t latentDim = 0, conditionDim = 0, styleCount = 0, feelCount = 0, scalarCount = 0;
    bool loaded = false;
    std::vector<Layer> layers;
};

// False when the value is not an array or holds a value that is no finite float; otherwise fills the vector.
bool readFlatFloatArray (const juce::var& value, std::vector<float>& out);
bool validateDecoderLayers (const std::vector<GrooveCvaeModel::Layer>& layers, int inputWidth, juce::String* error);

} // namespace tolvane
