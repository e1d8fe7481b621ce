#pragma once

#include "core/PluginProcessor.h"

#include <juce_core/juce_core.h>

// Texts of the LAB slot controls: what each effect calls and says about its three knobs, and the short
// labels of the slot's target, routing and shape source. Pure functions over constant tables.

// Captions and tooltips of one effect's knobs; the texts are static and owned by no one.
struct LabControlSpec
{
    const char* primaryName;
    const char* secondaryName;
    const char* mixName;
    const char* primaryTooltip;
    const char* secondaryTooltip;
    const char* mixTooltip;
    const char* filterSourceTooltip;
};

// Effect combo item id - 1, clamped to Off..Room Bounce (id 0, an empty selection, is Off).
TolvaneAudioProcessor::LabEffectType labEffectFromChoiceId (int choiceId) noexcept;
// The knob texts of an effect; Off and any value outside 1..57 give the generic texts.
LabControlSpec labControlSpecForEffect (TolvaneAudioProcessor::LabEffectType type) noexcept;

juce::String labTargetLabel (TolvaneAudioProcessor::LabTarget target);
juce::String labRoutingModeLabel (TolvaneAudioProcessor::LabRoutingMode routing);
juce::String labSpectralShapeSourceLabel (TolvaneAudioProcessor::LabSpectralShapeSource source);
