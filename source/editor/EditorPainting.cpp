#include "editor/PluginEditor.h"

using namespace tolvane::palette;

// What the editor draws beneath its children: the background, the strip and bar panels, the Lab cards
// and the tab highlight.

void TolvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setGradientFill (juce::ColourGradient (backgroundColour, bounds.getTopLeft(), juce::Colour (0xff10123au),
                                             bounds.getBottomRight(), false));
    g.fillAll();

    const auto panel = [&g] (juce::Rectangle<float> area, juce::Colour fill)
    {
        g.setColour (fill);
        g.fillRoundedRectangle (area, 8.0f);
        g.setColour (frameColour);
        g.drawRoundedRectangle (area.reduced (0.5f), 8.0f, 0.9f);
    };

    panel (titleStripBounds.toFloat(), stripColour.withAlpha (0.85f));
    panel (getLocalBounds().reduced (12).withTrimmedTop (34).removeFromTop (64).toFloat(), panelColour.withAlpha (0.9f));
    panel (getLocalBounds().reduced (12).removeFromBottom (86).toFloat(), panelColour.withAlpha (0.9f));

    g.setColour (dimTextColour);
    g.setFont (TolvaneLookAndFeel::makeDisplayFont (12.0f, juce::Font::bold, 0.11f));
    g.drawText ("TOLVANE MERIDUNE", titleStripBounds.reduced (12, 0), juce::Justification::centredLeft);

    if (currentPage == LAB && audioProcessor.isLabEnabled())
        for (const auto& card : labSlotCardBounds)
            if (! card.isEmpty())
                panel (card.toFloat(), surfaceColour.withAlpha (0.92f));

    if (! tabSelectorTrack.isEmpty())
    {
        g.setColour (juce::Colour (0x22eef3ffu));
        g.fillRoundedRectangle (tabSelectorTrack, tabSelectorTrack.getHeight() * 0.5f);
        g.setColour (juce::Colour (0xff8fb7ffu));
        g.fillRoundedRectangle ({ tabSelectorX, tabSelectorTrack.getY(), tabSelectorWidth, tabSelectorTrack.getHeight() },
                                tabSelectorTrack.getHeight() * 0.5f);
    }
}
