#pragma once

#include <juce_core/juce_core.h>

class TolvaneAudioProcessor;

// Whether a preset is listed under the name (trimmed), so that saving it would replace that preset's file.
bool userPresetExists (const TolvaneAudioProcessor& processor, const juce::String& name);
