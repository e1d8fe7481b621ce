#pragma once

#include "core/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The instrument's window. It holds a reference to the processor and never owns engine state.
class TolvaneAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit TolvaneAudioProcessorEditor (TolvaneAudioProcessor& owner);
    ~TolvaneAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    TolvaneAudioProcessor& processor;
    juce::Image wordmark;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolvaneAudioProcessorEditor)
};
