#include "editor/PluginEditor.h"

#include "BinaryData.h"

TolvaneAudioProcessorEditor::TolvaneAudioProcessorEditor (TolvaneAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner), processor (owner)
{
    int size = 0;
    if (const auto* data = BinaryData::getNamedResource ("meridune_wordmark_png", size))
        wordmark = juce::ImageCache::getFromMemory (data, size);

    setResizable (true, true);
    setResizeLimits (960, 600, 2400, 1500);
    setSize (1280, 800);
}

TolvaneAudioProcessorEditor::~TolvaneAudioProcessorEditor() = default;

void TolvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF070B1A), bounds.getTopLeft(),
                                             juce::Colour (0xFF1A1040), bounds.getBottomRight(), false));
    g.fillAll();

    auto area = getLocalBounds().reduced (48);
    if (wordmark.isValid())
    {
        const auto height = juce::jmin (120, area.getHeight() / 4);
        g.drawImage (wordmark, area.removeFromTop (height).toFloat(), juce::RectanglePlacement::centred);
    }
    else
    {
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (48.0f));
        g.drawFittedText (processor.getName(), area.removeFromTop (120), juce::Justification::centred, 1);
    }
}

void TolvaneAudioProcessorEditor::resized() {}
