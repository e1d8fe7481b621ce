#pragma once

#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <limits>

namespace testparams
{
// Sets a parameter as the host would, by its value in its own range.
inline void setParameter (TolvaneAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.getValueTreeState().getParameter (id);
    EXPECT_NE (parameter, nullptr) << id;
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// The raw value readers see; NaN for an unknown identifier.
inline float rawValue (TolvaneAudioProcessor& p, const juce::String& id)
{
    auto* value = p.getValueTreeState().getRawParameterValue (id);
    return value != nullptr ? value->load() : std::numeric_limits<float>::quiet_NaN();
}
}
