/*
 * Pure size arithmetic for the editor: each function turns a reveal, a flag, a text or a cell into
 * a pixel size or rectangle, and no state is kept between calls. The height functions build on one
 * another, so a change to the tray or section padding carries into the totals above it.
 */
#include "editor/EditorLayoutHelpers.h"

#include "views/TolvaneLookAndFeel.h"

int beatboxTrayHeightForReveal (float reveal) noexcept
{
    // Half open gives 26 px. The clamp stops a reveal outside 0..1 from making the height negative
    // or more than 52.
    return juce::roundToInt (juce::jlimit (0.0f, 1.0f, reveal) * 52.0f);
}

int topBarHeightForBeatboxReveal (float reveal) noexcept
{
    return 70 + beatboxTrayHeightForReveal (reveal);
}

int spaceLaneDeckSectionBottomPaddingFor (bool withBottomPadding) noexcept
{
    return withBottomPadding ? 20 : 0;
}

int spaceLaneDeckSectionHeightFor (bool withBottomPadding) noexcept
{
    return 94 + spaceLaneDeckSectionBottomPaddingFor (withBottomPadding);
}

int spaceLaneDeckHeightFor (bool shadowShown, bool compactSections) noexcept
{
    // The flag is inverted: compact sections drop the 20 px padding but use the larger 46 px base.
    // With Shadow shown, compact gives 46 + 94 + 104 = 244, and the padded form 24 + 114 + 124 =
    // 262.
    const auto section = spaceLaneDeckSectionHeightFor (! compactSections);
    return (compactSections ? 46 : 24) + section + (shadowShown ? section + 10 : 0);
}

int preferredTextActionWidth (const juce::String& text, float buttonHeight, int padding)
{
    // The font follows the button: 20 px high gives size 8.4, while 16 px would give 6.72 and is
    // raised to 7.6.
    const auto font = TolvaneLookAndFeel::makeDisplayFont (juce::jlimit (7.6f, 10.0f, 0.42f * buttonHeight),
                                                           juce::Font::bold, 0.1f);
    return juce::jmax (56, juce::roundToInt (TolvaneLookAndFeel::measureTextWidth (font, text)) + padding);
}

int preferredTopBarActionWidth (const juce::String& text, int minimumWidth, int maximumWidth, int padding)
{
    const auto font = TolvaneLookAndFeel::makeActionButtonFont (32.0f);
    // The limits apply after the padding, so a long text can get less than its measured width.
    return juce::jlimit (minimumWidth, maximumWidth,
                         juce::roundToInt (TolvaneLookAndFeel::measureTextWidth (font, text)) + padding);
}

int preferredComboWidth (const juce::ComboBox& combo, const juce::Font& font, int padding)
{
    // Measuring starts from the shown text because a combo can display text that matches none of
    // its items.
    auto widest = TolvaneLookAndFeel::measureTextWidth (font, combo.getText());
    for (int i = 0; i < combo.getNumItems(); ++i)
        widest = juce::jmax (widest, TolvaneLookAndFeel::measureTextWidth (font, combo.getItemText (i)));
    return juce::roundToInt (widest) + padding;
}

std::pair<juce::Rectangle<int>, juce::Rectangle<int>> captionedControlBounds (juce::Rectangle<int> area)
{
    // removeFromTop shrinks area itself, so the order matters: from 40 px, 10 go to the caption, 2
    // to the gap, and the last 28 become a 22 px control.
    const auto caption = area.removeFromTop (10).withTrimmedLeft (4);
    area.removeFromTop (2);
    return { caption, area.reduced (0, 3) };
}

void placeCaptionedControl (juce::Rectangle<int> area, juce::Component& caption, juce::Component& control)
{
    const auto [captionBounds, controlBounds] = captionedControlBounds (area);
    caption.setBounds (captionBounds);
    control.setBounds (controlBounds);
}

juce::Rectangle<float> outputMeterBoundsFor (juce::Rectangle<int> cell)
{
    // Moving down by 4 and losing 4 in height keeps the bottom edge in place. A cell under 4 px
    // high gives height 0, not a negative one.
    return cell.translated (0, 4).withHeight (juce::jmax (0, cell.getHeight() - 4)).toFloat();
}
