// Small groove-decoder models written by the tests, in the asset's format.
#pragma once

#include "generation/GrooveCvaeModel.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace groovemodeltest
{
struct LayerShape
{
    int rows = 0, cols = 0;
};

// A model's JSON root as a var, so a test can break one piece of it before writing it out.
inline juce::var makeModelVar (int latent, int condition, const std::vector<LayerShape>& shapes,
                               const std::function<float (size_t layer, int index)>& weight,
                               const std::function<float (size_t layer, int row)>& bias)
{
    auto names = [] (int count, const char* prefix)
    {
        juce::Array<juce::var> list;
        for (int i = 0; i < count; ++i)
            list.add (juce::String (prefix) + juce::String (i));
        return juce::var (list);
    };

    auto* root = new juce::DynamicObject();
    root->setProperty ("version", 1);
    root->setProperty ("latent_dim", latent);
    root->setProperty ("condition_dim", condition);
    root->setProperty ("style_names", names (15, "style"));
    root->setProperty ("feel_names", names (7, "feel"));
    root->setProperty ("scalar_names", names (7, "scalar"));
    root->setProperty ("num_lanes", 8);
    root->setProperty ("num_steps", 16);

    juce::Array<juce::var> layers;
    for (size_t l = 0; l < shapes.size(); ++l)
    {
        auto* layer = new juce::DynamicObject();
        layer->setProperty ("rows", shapes[l].rows);
        layer->setProperty ("cols", shapes[l].cols);
        juce::Array<juce::var> w, b;
        for (int i = 0; i < shapes[l].rows * shapes[l].cols; ++i)
            w.add (weight (l, i));
        for (int r = 0; r < shapes[l].rows; ++r)
            b.add (bias (l, r));
        layer->setProperty ("weight", w);
        layer->setProperty ("bias", b);
        layers.add (juce::var (layer));
    }
    root->setProperty ("layers", layers);
    return juce::var (root);
}

// 45 -> hidden -> 384 with seeded random weights: decodes that vary with the latent and the condition.
inline juce::var makeRandomModelVar (int64_t seed, int hidden = 24, float scale = 1.6f)
{
    juce::Random random (seed);
    auto draw = [&random, scale] (size_t, int) { return (random.nextFloat() * 2.0f - 1.0f) * scale; };
    return makeModelVar (16, 29, { { hidden, 45 }, { 384, hidden } }, draw, draw);
}

// Every weight 0: each decode gives the planes set by the last layer's biases (hit logits, velocity logits,
// timing pre-activations), whatever the latent.
inline juce::var makeConstantModelVar (const std::function<float (int plane, int lane, int step)>& output)
{
    return makeModelVar (16, 29, { { 4, 45 }, { 384, 4 } }, [] (size_t, int) { return 0.0f; },
                         [output] (size_t layer, int row)
                         { return layer == 0 ? 0.0f : output (row / 128, (row % 128) / 16, row % 16); });
}

inline juce::String toJson (const juce::var& root) { return juce::JSON::toString (root, true); }

inline void setLayerProperty (juce::var& root, int layer, const juce::Identifier& key, const juce::var& value)
{
    root["layers"][layer].getDynamicObject()->setProperty (key, value);
}
}
