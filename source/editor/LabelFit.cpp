#include "editor/LabelFit.h"

#include <cmath>

int labelWidthNeededFor (juce::Label& label, const juce::String& text)
{
    if (text.trim().isEmpty())
        return 0;
    const auto font = label.getLookAndFeel().getLabelFont (label);
    auto scale = label.getMinimumHorizontalScale();
    if (scale <= 0.0f)
        scale = juce::Font::getDefaultMinimumHorizontalScaleFactor();
    const auto border = label.getLookAndFeel().getLabelBorderSize (label);
    // The framework squeezes a line while its width times the scale stays strictly below the room.
    return (int) std::ceil (font.getStringWidthFloat (text.trim()) * juce::jmin (1.0f, scale)) + 1 + border.getLeftAndRight();
}

bool labelShowsWholeText (juce::Label& label)
{
    return labelWidthNeededFor (label, label.getText()) <= label.getWidth();
}
