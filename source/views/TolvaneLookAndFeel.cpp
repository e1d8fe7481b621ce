#include "views/TolvaneLookAndFeel.h"

TolvaneLookAndFeel::TolvaneLookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, backgroundColour);
    setColour (juce::Label::textColourId, textColour);
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xf00b1020u));
    setColour (juce::TooltipWindow::textColourId, textColour);
    setColour (juce::TooltipWindow::outlineColourId, frameColour);
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xb0000000u));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0x22ffffffu));
    setColour (juce::TextEditor::textColourId, textColour);
    setColour (juce::PopupMenu::backgroundColourId, panelColour);
    setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xff8fb7ffu));
    setColour (juce::Slider::thumbColourId, textColour);
}

juce::Font TolvaneLookAndFeel::makeDisplayFont (float height, int styleFlags, float kerning)
{
    return juce::Font (height, styleFlags).withExtraKerningFactor (kerning);
}
