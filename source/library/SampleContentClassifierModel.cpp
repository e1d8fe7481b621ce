/*
 * Loads a small feed-forward network from JSON and uses it to label a feature vector. Loading
 * checks all sizes before it sets the loaded flag, and the inference code relies on those checks
 * for its indexing. Classification normalises the input, runs the layers and turns the outputs
 * into probabilities, from which the best label and its lead are taken. A load must succeed first;
 * until then normalisation yields an empty vector and no label is produced.
 */
#include "library/SampleContentClassifierModel.h"

#include "core/TopTwo.h"

#include <cmath>

namespace tolvane
{

namespace
{
    // Always returns false, so a check can report and leave in one statement. Callers may pass a
    // null error when they do not need the message.
    bool fail (juce::String* error, const char* message)
    {
        if (error != nullptr)
            *error = message;
        return false;
    }

    int roundedInt (const juce::var& value)
    {
        const auto number = static_cast<double> (value);
        if (! std::isfinite (number))
            return 0;
        // The limit comes before the cast because converting a double outside the int range is
        // undefined. Non-finite input has already become 0, which the callers' "< 1" checks
        // reject.
        return static_cast<int> (juce::jlimit (-2.0e9, 2.0e9, std::round (number)));
    }

    float floatProperty (const juce::var& object, const char* key, float fallback)
    {
        const auto* dynamic = object.getDynamicObject();
        // The fallback applies only when the key is absent; a value that is present is converted
        // as it stands.
        return dynamic != nullptr && dynamic->hasProperty (key) ? static_cast<float> (static_cast<double> (object[key]))
                                                                : fallback;
    }
}

// Checks only that the value is an array, and leaves the destination untouched if it is not.
// Lengths are for the caller to verify.
bool SampleContentClassifierModel::readFlatFloatArray (const juce::var& value, std::vector<float>& destination)
{
    const auto* array = value.getArray();
    if (array == nullptr)
        return false;

    destination.clear();
    destination.reserve (static_cast<size_t> (array->size()));
    for (const auto& element : *array)
        destination.push_back (static_cast<float> (static_cast<double> (element)));
    return true;
}

// A layer takes cols values and gives rows values, so each layer's cols must equal the rows before
// it. With 36 inputs and 21 classes, layers of 64 x 36 and 21 x 64 (rows x cols) pass.
bool validateClassifierLayers (const std::vector<SampleContentClassifierModel::Layer>& layers, int inputDim,
                               int classCount, juce::String* error)
{
    if (layers.empty())
        return fail (error, "Sample classifier layers could not be loaded.");
    if (layers.front().cols != inputDim)
        return fail (error, "Sample classifier first layer width did not match input dimensions.");
    for (size_t i = 1; i < layers.size(); ++i)
        if (layers[i].cols != layers[i - 1].rows)
            return fail (error, "Sample classifier layers were not dimensionally compatible.");
    if (layers.back().rows != classCount)
        return fail (error, "Sample classifier output width did not match the class count.");
    return true;
}

bool SampleContentClassifierModel::loadFromBinaryJson (const void* data, size_t size, juce::String* error)
{
    if (data == nullptr || size == 0)
    {
        // The data of an earlier load stays in memory here, but clearing the flag is enough to
        // stop its use.
        loaded = false;
        return fail (error, "Sample classifier asset was empty.");
    }

    return loadFromJsonText (juce::String::fromUTF8 (static_cast<const char*> (data), static_cast<int> (size)), error);
}

bool SampleContentClassifierModel::loadFromJsonText (juce::StringRef json, juce::String* error)
{
    // Cleared first and set again only at the very end, so any early return leaves a model that
    // refuses input, even if names or normalisation arrays have already been filled.
    loaded = false;
    layers.clear();
    classNames.clear();
    inputMean.clear();
    inputStd.clear();

    const auto root = juce::JSON::parse (juce::String (json));
    if (root.isVoid() || root.isUndefined())
        return fail (error, "Failed to parse sample classifier JSON.");
    if (! root.isObject() || root.getDynamicObject() == nullptr)
        return fail (error, "Sample classifier JSON root was not an object.");

    inputDim = roundedInt (root["input_dim"]);
    confidenceThreshold = floatProperty (root, "confidence_threshold", 0.52f);
    marginThreshold = floatProperty (root, "margin_threshold", 0.08f);

    const auto* names = root["class_names"].getArray();
    if (inputDim < 1 || names == nullptr || names->isEmpty())
        return fail (error, "Sample classifier metadata was invalid.");
    for (const auto& name : *names)
        classNames.add (name.toString());

    if (! readFlatFloatArray (root["input_mean"], inputMean) || ! readFlatFloatArray (root["input_std"], inputStd))
        return fail (error, "Sample classifier normalization arrays were invalid.");
    // normalizeInput reads both arrays by input index without further checks, so their lengths
    // must be exact.
    if (inputMean.size() != static_cast<size_t> (inputDim) || inputStd.size() != static_cast<size_t> (inputDim))
        return fail (error, "Sample classifier normalization arrays did not match input dimensions.");

    const auto* layerArray = root["layers"].getArray();
    if (layerArray == nullptr || layerArray->isEmpty())
        return fail (error, "Sample classifier JSON had no layers.");

    for (const auto& element : *layerArray)
    {
        // Elements that are not objects are skipped; the layers that remain must still fit
        // together in validateClassifierLayers.
        if (! element.isObject())
            continue;

        Layer layer;
        layer.rows = roundedInt (element["rows"]);
        layer.cols = roundedInt (element["cols"]);

        if (! readFlatFloatArray (element["weight"], layer.weight) || ! readFlatFloatArray (element["bias"], layer.bias))
        {
            layers.clear();
            return fail (error, "Sample classifier layer arrays were invalid.");
        }

        // Rows and cols are tested for being positive before they are cast to size_t, and cast
        // before they are multiplied: 50000 x 50000 would overflow an int.
        if (layer.rows < 1 || layer.cols < 1 || layer.bias.size() != static_cast<size_t> (layer.rows)
            || layer.weight.size() != static_cast<size_t> (layer.rows) * static_cast<size_t> (layer.cols))
        {
            layers.clear();
            return fail (error, "Sample classifier layer shapes were invalid.");
        }

        layers.push_back (std::move (layer));
    }

    if (! validateClassifierLayers (layers, inputDim, classNames.size(), error))
    {
        layers.clear();
        return false;
    }

    loaded = true;
    return true;
}

std::vector<float> SampleContentClassifierModel::normalizeInput (const std::vector<float>& input) const
{
    if (! loaded || input.size() != static_cast<size_t> (inputDim))
        return {};

    std::vector<float> normalised (input.size());
    for (size_t i = 0; i < input.size(); ++i)
    {
        // An input with almost no spread is only centred, not scaled, which avoids a division by
        // zero: 0.7 with mean 0.5 and deviation 0 gives 0.2.
        const float s = std::abs (inputStd[i]) < 0.000001f ? 1.0f : inputStd[i];
        normalised[i] = (input[i] - inputMean[i]) / s;
    }
    return normalised;
}

std::vector<float> SampleContentClassifierModel::runNetwork (const std::vector<float>& normalised) const
{
    std::vector<float> x = normalised;

    for (size_t index = 0; index < layers.size(); ++index)
    {
        const auto& layer = layers[index];
        if (x.size() != static_cast<size_t> (layer.cols))
            return {};

        const bool last = index + 1 == layers.size();
        std::vector<float> y (static_cast<size_t> (layer.rows));
        for (size_t r = 0; r < y.size(); ++r)
        {
            float sum = layer.bias[r];
            // Weights are stored row by row: with 3 columns, row 1 starts at index 3.
            const float* row = layer.weight.data() + r * static_cast<size_t> (layer.cols);
            for (size_t c = 0; c < x.size(); ++c)
                sum += row[c] * x[c];
            // The last layer stays linear, since its outputs may be negative and go straight into
            // the softmax.
            y[r] = last ? sum : relu (sum);
        }
        x = std::move (y);
    }

    return x;
}

SampleContentModelPrediction SampleContentClassifierModel::classify (const std::vector<float>& input) const
{
    SampleContentModelPrediction prediction;

    const auto normalised = normalizeInput (input);
    if (normalised.empty())
        return prediction;

    const auto logits = runNetwork (normalised);
    if (logits.empty() || logits.size() != static_cast<size_t> (classNames.size()))
        return prediction;

    float largest = logits.front();
    for (const auto logit : logits)
        largest = juce::jmax (largest, logit);

    std::vector<float> e (logits.size());
    double sum = 0.0;
    for (size_t i = 0; i < logits.size(); ++i)
    {
        // Subtracting the largest output keeps every exponent at or below 0, so exp cannot
        // overflow, and leaves the ratios unchanged. Outputs 2, 1 and 0 give 1, 0.368 and 0.135,
        // hence probabilities of about 0.67, 0.24 and 0.09 and a margin of 0.42.
        e[i] = std::exp (logits[i] - largest);
        sum += e[i];
    }

    // Written as a negated comparison so that a NaN sum, caused by a non-finite output, is refused
    // too.
    if (! (sum > 1.0e-12))
        return prediction;

    TopTwo best (0.0f);
    for (size_t i = 0; i < e.size(); ++i)
        best.offer (static_cast<int> (i), static_cast<float> (e[i] / sum));

    const int bestIndex = juce::jmax (0, best.first);
    prediction.label = classNames[bestIndex];
    prediction.confidence = best.firstScore;
    // With a single class there is no runner-up, so the margin equals the confidence.
    prediction.secondConfidence = best.second >= 0 && best.second != bestIndex ? best.secondScore : 0.0f;
    prediction.margin = juce::jmax (0.0f, prediction.confidence - prediction.secondConfidence);
    // An empty class name cannot be mapped to a type, so such a winner is marked invalid.
    prediction.valid = prediction.label.isNotEmpty();
    return prediction;
}

} // namespace tolvane
