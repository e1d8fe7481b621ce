#pragma once

#include "core/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The export dialog ("Export WAV & MIDI") and the MIDI routing dialog. Each refers to the processor,
// so whoever opens one must close it before the processor goes away.
class ExportDialogContent : public juce::Component
{
public:
    explicit ExportDialogContent (TolvaneAudioProcessor& owner);
    void paint (juce::Graphics& g) override;

private:
    TolvaneAudioProcessor& processor;
};

class MidiDialogContent : public juce::Component
{
public:
    explicit MidiDialogContent (TolvaneAudioProcessor& owner);
    void paint (juce::Graphics& g) override;

private:
    TolvaneAudioProcessor& processor;
};
