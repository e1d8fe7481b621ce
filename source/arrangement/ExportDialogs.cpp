#include "arrangement/ExportDialogs.h"

namespace
{
    void paintDialogFrame (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& title,
                           const juce::String& detail)
    {
        g.fillAll (juce::Colour (0xff050811u));
        g.setColour (juce::Colour (0x26ebf0ffu));
        g.drawRoundedRectangle (bounds.toFloat().reduced (12.5f), 10.0f, 0.9f);
        g.setColour (juce::Colour (0xfff5f7ffu));
        g.setFont (juce::Font (16.0f, juce::Font::bold));
        g.drawText (title, bounds.reduced (32).removeFromTop (28), juce::Justification::centredLeft);
        g.setColour (juce::Colour (0xff98a5c8u));
        g.setFont (juce::Font (12.0f));
        g.drawFittedText (detail, bounds.reduced (32).withTrimmedTop (40).removeFromTop (40),
                          juce::Justification::topLeft, 2);
    }
}

ExportDialogContent::ExportDialogContent (TolvaneAudioProcessor& owner) : processor (owner)
{
    setSize (860, 620);
}

void ExportDialogContent::paint (juce::Graphics& g)
{
    paintDialogFrame (g, getLocalBounds(), "EXPORT WAV & MIDI",
                      "Export folder: " + processor.getExportFolder().getFullPathName());
}

MidiDialogContent::MidiDialogContent (TolvaneAudioProcessor& owner) : processor (owner)
{
    setSize (700, 720);
}

void MidiDialogContent::paint (juce::Graphics& g)
{
    paintDialogFrame (g, getLocalBounds(), "MIDI ROUTING & EXPORT",
                      "MIDI output " + juce::String (processor.isMidiOutputEnabled() ? "on" : "off") + ", channel "
                          + juce::String (processor.getMidiOutputChannel()) + ".");
}
