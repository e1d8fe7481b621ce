#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tolvane
{

// The classifier's answer for one sample; valid exactly when label is not empty.
struct SampleContentModelPrediction
{
    juce::String label;
    float confidence = 0.0f;
    float secondConfidence = 0.0f;
    float margin = 0.0f;
    bool valid = false;
};

// A small fully connected network (ReLU between layers, linear last layer, softmax) that maps the 36
// analysis values of a sample to probabilities over content-class names. Loaded once from JSON, then
// read-only: every query is const and allocates only local vectors, so any thread may classify.
class SampleContentClassifierModel
{
public:
    struct Layer
    {
        int rows = 0;
        int cols = 0;
        std::vector<float> weight; // rows x cols, row-major: input c to output r at r * cols + c
        std::vector<float> bias;   // rows
    };

    bool loadFromBinaryJson (const void* data, size_t size, juce::String* error);
    bool loadFromJsonText (juce::StringRef json, juce::String* error);

    bool isLoaded() const noexcept { return loaded; }
    float getConfidenceThreshold() const noexcept { return confidenceThreshold; }
    float getMarginThreshold() const noexcept { return marginThreshold; }
    int getInputDim() const noexcept { return inputDim; }
    const juce::StringArray& getClassNames() const noexcept { return classNames; }
    const std::vector<Layer>& getLayers() const noexcept { return layers; }

    SampleContentModelPrediction classify (const std::vector<float>& input) const;
    std::vector<float> normalizeInput (const std::vector<float>& input) const;
    std::vector<float> runNetwork (const std::vector<float>& normalised) const;

    static float relu (float x) noexcept { return x > 0.0f ? x : 0.0f; }
    // Replaces the vector by the elements of an array value; anything else leaves it alone and gives false.
    static bool readFlatFloatArray (const juce::var& value, std::vector<float>& destination);

private:
    int inputDim = 0;
    bool loaded = false;
    float confidenceThreshold = 0.52f;
    float marginThreshold = 0.08f;
    std::vector<float> inputMean;
    std::vector<float> inputStd;
    juce::StringArray classNames;
    std::vector<Layer> layers;
};

// Checks that the layers chain from inputDim to classCount; on failure writes why and gives false.
bool validateClassifierLayers (const std::vector<SampleContentClassifierModel::Layer>& layers, int inputDim,
                               int classCount, juce::String* error);

} // namespace tolvane
