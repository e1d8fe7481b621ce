/*
 * Loads a feed-forward decoder network from JSON and uses it to turn random noise plus a style,
 * feel and scalar condition into a pattern of 8 lanes by 16 steps. Loading checks arrays and
 * shapes and sets loaded only once the whole chain of layers fits together. decode relies on that
 * flag: it draws the latent values, appends the condition vector, runs the layers and squashes the
 * raw outputs into their ranges. Loading replaces the layers that decode reads, so the two must
 * not overlap on different threads.
 */
#include "generation/GrooveCvaeModel.h"

#include <cmath>

namespace tolvane
{
namespace
{
    bool fail (juce::String* error, const char* message)
    {
        if (error != nullptr)
            *error = message;
        return false;
    }

    int32_t roundedInt (const juce::var& value)
    {
        const auto number = static_cast<double> (value);
        // The clamp comes before the cast because converting a double outside the int32 range is
        // undefined. It also keeps latentDim + conditionDim at 2e9 or less, which still fits an
        // int. A missing property reads as 0 and fails the later checks for at least 1.
        return std::isfinite (number) ? static_cast<int32_t> (juce::jlimit (-1.0e9, 1.0e9, std::round (number))) : 0;
    }

    int32_t arrayLengthOr (const juce::var& value, int32_t fallback)
    {
        // An empty array counts as length 0; the fallback is for a value that is missing or no
        // array.
        if (const auto* array = value.getArray())
            return static_cast<int32_t> (array->size());
        return fallback;
    }
}

// Use out only after a true result: on a value that isn't finite it holds the part read so far,
// and if the input is no array it keeps its old contents.
bool readFlatFloatArray (const juce::var& value, std::vector<float>& out)
{
    const auto* array = value.getArray();

    if (array == nullptr)
        return false;

    out.clear();
    out.reserve (static_cast<size_t> (array->size()));

    for (const auto& element : *array)
    {
        const auto number = static_cast<float> (static_cast<double> (element));

        // Tested after narrowing to float, so 1e39, finite as a double but beyond float range, is
        // turned down too.
        if (! std::isfinite (number))
            return false;

        out.push_back (number);
    }

    return true;
}

// rows is a layer's output width and cols its input width, so each layer's cols must equal the
// rows before it. With an input of 20, layers of 64 x 20 and 384 x 64 (rows x cols) chain up,
// while 384 x 32 in second place would fail.
bool validateDecoderLayers (const std::vector<GrooveCvaeModel::Layer>& layers, int inputWidth, juce::String* error)
{
    if (layers.empty())
        return fail (error, "Groove CVAE decoder layers could not be loaded.");
    if (layers.front().cols != inputWidth)
        return fail (error, "Groove CVAE first decoder layer width did not match latent + condition dimensions.");
    for (size_t i = 1; i < layers.size(); ++i)
        if (layers[i].cols != layers[i - 1].rows)
            return fail (error, "Groove CVAE decoder layers were not dimensionally compatible.");
    if (layers.back().rows < GrooveCvaeModel::outputCount)
        return fail (error, "Groove CVAE decoder output was too small for hit, velocity, and timing planes.");
    return true;
}

bool GrooveCvaeModel::loadFromBinaryJson (const void* data, size_t size, juce::String* error)
{
    if (data == nullptr || size == 0)
    {
        // Drops an earlier model here too, so a failed load never leaves the old one in use.
        layers.clear();
        loaded = false;
        return fail (error, "Groove CVAE asset was empty.");
    }

    return loadFromJsonText (juce::String::fromUTF8 (static_cast<const char*> (data), static_cast<int> (size)), error);
}

// After a failure, latentDim and the counts may already hold values from the rejected text, so
// loaded is the sign to go by.
bool GrooveCvaeModel::loadFromJsonText (juce::StringRef json, juce::String* error)
{
    layers.clear();
    loaded = false;

    const auto root = juce::JSON::parse (juce::String (json));

    if (root.isVoid() || root.isUndefined())
        return fail (error, "Failed to parse groove CVAE JSON.");

    const auto* object = root.getDynamicObject();

    if (object == nullptr)
        return fail (error, "Groove CVAE JSON root was not an object.");

    latentDim = roundedInt (object->getProperty ("latent_dim"));
    conditionDim = roundedInt (object->getProperty ("condition_dim"));
    styleCount = arrayLengthOr (object->getProperty ("style_names"), 6);
    feelCount = arrayLengthOr (object->getProperty ("feel_names"), 7);
    scalarCount = arrayLengthOr (object->getProperty ("scalar_names"), 7);

    if (latentDim < 1 || conditionDim < 1)
        return fail (error, "Groove CVAE metadata was invalid.");

    const auto* layerArray = object->getProperty ("layers").getArray();

    if (layerArray == nullptr || layerArray->isEmpty())
        return fail (error, "Groove CVAE JSON had no decoder layers.");

    for (const auto& element : *layerArray)
    {
        const auto* layerObject = element.getDynamicObject();

        if (layerObject == nullptr)
            continue;

        Layer layer;
        layer.rows = roundedInt (layerObject->getProperty ("rows"));
        layer.cols = roundedInt (layerObject->getProperty ("cols"));

        if (! readFlatFloatArray (layerObject->getProperty ("weight"), layer.weights)
            || ! readFlatFloatArray (layerObject->getProperty ("bias"), layer.bias))
        {
            layers.clear();
            return fail (error, "Groove CVAE layer arrays were invalid.");
        }

        // The signs are checked first, since a negative number cast to size_t would turn huge. The
        // product is taken in size_t because rows times cols can exceed int32.
        if (layer.rows < 1 || layer.cols < 1 || layer.bias.size() != static_cast<size_t> (layer.rows)
            || layer.weights.size() != static_cast<size_t> (layer.rows) * static_cast<size_t> (layer.cols))
        {
            layers.clear();
            return fail (error, "Groove CVAE layer shapes were invalid.");
        }

        layers.push_back (std::move (layer));
    }

    // Both one-hot blocks have to fit; what remains of conditionDim is room for scalars and may be
    // zero.
    if (styleCount < 1 || feelCount < 1 || styleCount + feelCount > conditionDim)
    {
        layers.clear();
        return fail (error, "Groove CVAE condition metadata was inconsistent.");
    }

    if (! validateDecoderLayers (layers, latentDim + conditionDim, error))
    {
        layers.clear();
        return false;
    }

    loaded = true;
    return true;
}

float GrooveCvaeModel::sigmoid (float x)
{
    // Both branches keep the argument of exp at or below 0, so it can't overflow. At x = -100 this
    // form would need exp (100), which is beyond float range.
    if (x >= 0.0f)
        return 1.0f / (1.0f + std::exp (-x));

    const auto e = std::exp (x);
    return e / (1.0f + e);
}

float GrooveCvaeModel::relu (float x)
{
    return x > 0.0f ? x : 0.0f;
}

float GrooveCvaeModel::gaussianSample (juce::Random& random)
{
    // Box-Muller transform: two uniform draws make one normal value. The floor keeps log away from
    // 0 and limits the result to about 5.7 either way, the square root of -2 ln 1e-7.
    const auto u1 = std::max (1.0e-7f, random.nextFloat());
    const auto u2 = random.nextFloat();
    return std::sqrt (-2.0f * std::log (u1)) * std::cos (6.2831855f * u2);
}

// Lays out a one-hot style, a one-hot feel and then the scalars. With 6 styles, 7 feels and a
// conditionDim of 20, style 2 sets slot 2, feel 3 sets slot 9 and the scalars start at slot 13.
std::vector<float> GrooveCvaeModel::makeConditionVector (const GrooveCvaeCondition& condition) const
{
    std::vector<float> vector (static_cast<size_t> (std::max (0, conditionDim)), 0.0f);

    const auto s = juce::jlimit (0, std::max (0, styleCount - 1), static_cast<int> (condition.styleIndex));
    if (s < conditionDim)
        vector[static_cast<size_t> (s)] = 1.0f;

    const auto f = juce::jlimit (0, std::max (0, feelCount - 1), static_cast<int> (condition.feelIndex));
    if (styleCount + f < conditionDim)
        vector[static_cast<size_t> (styleCount + f)] = 1.0f;

    const auto first = styleCount + feelCount;
    // Surplus scalars are dropped, and missing ones leave their slots at 0.
    const auto fitting = std::min (static_cast<int> (condition.scalars.size()), conditionDim - first);

    for (int i = 0; i < fitting; ++i)
        vector[static_cast<size_t> (first + i)] = juce::jlimit (0.0f, 1.0f, condition.scalars[static_cast<size_t> (i)]);

    return vector;
}

std::vector<float> GrooveCvaeModel::runDecoder (const std::vector<float>& input) const
{
    if (layers.empty() || input.size() != static_cast<size_t> (layers.front().cols))
        return {};

    std::vector<float> x = input, y;

    for (size_t l = 0; l < layers.size(); ++l)
    {
        const auto& layer = layers[l];
        const auto cols = static_cast<size_t> (layer.cols);

        if (x.size() != cols)
            return {};

        y.assign (static_cast<size_t> (layer.rows), 0.0f);
        // The last layer stays linear because decode applies sigmoid and tanh itself and needs the
        // negative values that ReLU would cut to 0.
        const auto hidden = l + 1 < layers.size();

        for (size_t r = 0; r < y.size(); ++r)
        {
            const auto* w = layer.weights.data() + r * cols;
            auto sum = 0.0f;

            for (size_t c = 0; c < cols; ++c)
                sum += w[c] * x[c];

            const auto value = layer.bias[r] + sum;
            y[r] = hidden ? relu (value) : value;
        }

        // Makes this output the next input and reuses both buffers, so after the last layer the
        // result is in x.
        std::swap (x, y);
    }

    return x;
}

GrooveCvaeDecodedPattern GrooveCvaeModel::decode (juce::Random& random, const GrooveCvaeCondition& condition) const
{
    GrooveCvaeDecodedPattern pattern;

    if (! loaded)
        return pattern;

    std::vector<float> input;
    input.reserve (static_cast<size_t> (latentDim + conditionDim));

    // Takes two draws per latent value. The latents go in before the condition, and the combined
    // length is the first layer's width checked on loading.
    for (int i = 0; i < latentDim; ++i)
        input.push_back (gaussianSample (random));

    const auto conditionVector = makeConditionVector (condition);
    input.insert (input.end(), conditionVector.begin(), conditionVector.end());

    const auto out = runDecoder (input);

    if (out.size() < static_cast<size_t> (outputCount))
        return pattern;

    for (size_t lane = 0; lane < 8; ++lane)
    {
        for (size_t step = 0; step < 16; ++step)
        {
            // The output holds three planes of 128 values. Lane 2, step 5 gives i = 37 and reads
            // 37, 165 and 293. The highest index read is 383, so outputCount must not be below
            // 384.
            const auto i = lane * 16 + step;
            const auto hit = out[i], velocity = out[128 + i], timing = out[256 + i];

            // A step the network cannot express as numbers stays silent.
            if (! std::isfinite (hit) || ! std::isfinite (velocity) || ! std::isfinite (timing))
                continue;

            pattern.hitProbability[lane][step] = sigmoid (hit);
            pattern.velocity[lane][step] = sigmoid (velocity);
            // tanh stays between -1 and 1, which keeps the offset within 0.18 either way.
            pattern.timingOffset[lane][step] = 0.18f * std::tanh (timing);
        }
    }

    return pattern;
}

} // namespace tolvane
