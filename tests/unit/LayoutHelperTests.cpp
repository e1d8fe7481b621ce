/*
 * Checks the pure size calculations behind the editor's layout: heights, control widths, rounding
 * to a fixed total and the split of a caption from its control. The first test is a table whose
 * rows each run a small function and compare a flat list of integers with the expected one. Three
 * local helpers turn arrays and rectangles into such lists, so one loop can judge every row. The
 * second test covers widths that depend on fonts, where the expected value is measured at run time
 * because fixed pixel counts would not hold on every system.
 */
#include <gtest/gtest.h>

#include "editor/EditorLayoutHelpers.h"
#include "views/TolvaneLookAndFeel.h"

#include <functional>
#include <vector>

namespace
{
template <size_t N>
std::vector<int> toVector (const std::array<int, N>& a)
{
    return { a.begin(), a.end() };
}

// Joins two results into one list, so a single row can check two calls. The left side is taken by
// value, which lets it be extended without touching the caller's list.
std::vector<int> operator+ (std::vector<int> a, const std::vector<int>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

std::vector<int> rect (juce::Rectangle<int> r)
{
    // The order is x, y, width, height, and the expected lists in the table are written in that
    // order.
    return { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
}
} // namespace

TEST (LayoutHelpers, WorkedExamples)
{
    using A3 = std::array<int, 3>;
    using W3 = std::array<float, 3>;
    struct Case
    {
        const char* name;
        // The call is wrapped in a function, so it runs inside the loop and a wrong result is
        // reported under the name of its row.
        std::function<std::vector<int>()> actual;
        std::vector<int> expected;
    };

    // Widths follow the room available. Minimums of 66, 78 and 86 take 230, so 260 leaves 30,
    // shared 0.8 : 1 : 1.2 as 8, 10 and 12. With 300 each control gets 70/130 of its way to the
    // preferred width: 84.3, 100.6 and 115.1, which round down to 299, and the missing pixel goes
    // to the largest fraction, giving 101. With 200 the minimums shrink by 200/230 to 57.4, 67.8
    // and 74.8, and the two missing pixels go to the last two.
    const Case cases[] {
        { "tray at reveal -0.5, 0.5, 1, 3",
          [] { return std::vector<int> { beatboxTrayHeightForReveal (-0.5f), beatboxTrayHeightForReveal (0.5f),
                                         beatboxTrayHeightForReveal (1.0f), beatboxTrayHeightForReveal (3.0f) }; },
          { 0, 26, 52, 52 } },
        { "top bar closed and open", [] { return std::vector<int> { topBarHeightForBeatboxReveal (0.0f),
                                                                    topBarHeightForBeatboxReveal (1.0f) }; },
          { 70, 122 } },
        { "deck section with and without padding",
          [] { return std::vector<int> { spaceLaneDeckSectionHeightFor (true), spaceLaneDeckSectionHeightFor (false),
                                         spaceLaneDeckSectionBottomPaddingFor (true),
                                         spaceLaneDeckSectionBottomPaddingFor (false) }; },
          { 114, 94, 20, 0 } },
        { "deck: plain, Shadow, compact, Shadow compact",
          [] { return std::vector<int> { spaceLaneDeckHeightFor (false, false), spaceLaneDeckHeightFor (true, false),
                                         spaceLaneDeckHeightFor (false, true), spaceLaneDeckHeightFor (true, true) }; },
          { 138, 262, 140, 244 } },
        { "empty text action is 56 wide", [] { return std::vector<int> { preferredTextActionWidth ({}, 22.0f, 18),
                                                                         preferredTextActionWidth ({}, 40.0f, 55) }; },
          { 56, 56 } },
        { "zero and negative totals", [] { return toVector (distributeControlWidths<3> (0, A3 { 66, 78, 86 },
                                                                                         A3 { 66, 78, 86 }, W3 { 1, 1, 1 }))
                                                  + toVector (distributeControlWidths<3> (-20, A3 { 66, 78, 86 },
                                                                                           A3 { 66, 78, 86 }, W3 { 1, 1, 1 })); },
          { 0, 0, 0, 0, 0, 0 } },
        { "spare room split by weight", [] { return toVector (distributeControlWidths<3> (260, A3 { 66, 78, 86 },
                                                                                          A3 { 66, 78, 86 },
                                                                                          W3 { 0.8f, 1.0f, 1.2f })); },
          { 74, 88, 98 } },
        { "between minimum and preferred", [] { return toVector (distributeControlWidths<3> (300, A3 { 66, 78, 86 },
                                                                                             A3 { 100, 120, 140 },
                                                                                             W3 { 0.8f, 1.0f, 1.2f })); },
          { 84, 101, 115 } },
        { "below the minimums", [] { return toVector (distributeControlWidths<3> (200, A3 { 66, 78, 86 },
                                                                                  A3 { 100, 120, 140 },
                                                                                  W3 { 0.8f, 1.0f, 1.2f })); },
          { 57, 68, 75 } },
        { "two minimums of 10 in 10", [] { return toVector (distributeControlWidths<2> (10, { 10, 10 }, { 10, 10 },
                                                                                        { 1.0f, 1.0f })); },
          { 5, 5 } },
        { "rounding ties go to the lowest index", [] { return toVector (roundWidthsToTotal<3> ({ 3.5f, 3.5f, 3.0f }, 10)); },
          { 4, 3, 3 } },
        { "no weight: the last takes the spare", [] { return toVector (distributeControlWidths<3> (100, A3 { 10, 10, 10 },
                                                                                                   A3 { 20, 20, 20 },
                                                                                                   W3 { 0, 0, 0 })); },
          { 20, 20, 60 } },
        { "a sum above the total is kept", [] { return toVector (roundWidthsToTotal<2> ({ 8.0f, 9.0f }, 10)); },
          { 8, 9 } },
        { "extra pixels after the fractions go to index 0", [] { return toVector (roundWidthsToTotal<2> ({ 1.5f, 1.0f }, 5)); },
          { 4, 1 } },
        { "captioned control in 50 px", [] { const auto [caption, control] = captionedControlBounds ({ 0, 0, 80, 50 });
                                             // Both rectangles are checked at once. The caption is
                                             // inset by 4 and takes the top 10 px; the control
                                             // starts at 15 and is 32 high, which leaves 5 px
                                             // between them and 3 px below.
                                             return rect (caption) + rect (control); },
          { 4, 0, 76, 10, 0, 15, 80, 32 } },
        { "output meter of a 3 px cell", [] { return rect (outputMeterBoundsFor ({ 5, 10, 40, 3 }).toNearestInt()); },
          { 5, 14, 40, 0 } },
    };

    // The loop carries on after a mismatch, so one run lists every row that is wrong.
    for (const auto& c : cases)
        EXPECT_EQ (c.actual(), c.expected) << c.name;
}

TEST (LayoutHelpers, MeasuredWidths)
{
    // Text-action fonts are 7.6 px up to an 18 px button and 10 px from 24 px.
    const auto textWidth = [] (float height, const juce::String& text) {
        // The weight and spacing given here have to match those the helper uses itself, otherwise
        // the widths differ even when the helper is right.
        return juce::roundToInt (TolvaneLookAndFeel::measureTextWidth (
            TolvaneLookAndFeel::makeDisplayFont (height, juce::Font::bold, 0.1f), text));
    };
    // The result is the text plus 20 px of padding, but not less than 56, the same floor that the
    // empty texts in the table come down to.
    EXPECT_EQ (preferredTextActionWidth ("GALAXY DOCK", 18.0f, 20), juce::jmax (56, textWidth (7.6f, "GALAXY DOCK") + 20));
    EXPECT_EQ (preferredTextActionWidth ("GALAXY DOCK", 30.0f, 20), juce::jmax (56, textWidth (10.0f, "GALAXY DOCK") + 20));
    // If both widths ended on the floor of 56, the two checks above would hold without showing
    // that the font grows. This one requires a real difference.
    EXPECT_GT (preferredTextActionWidth ("GALAXY DOCK", 30.0f, 20), preferredTextActionWidth ("GALAXY DOCK", 18.0f, 20));

    // The text is measured at the action button's font, 28 px are added, and the sum is held
    // between 132 and 152.
    EXPECT_EQ (preferredTopBarActionWidth ("GENERATE GROOVE", 132, 152, 28),
               juce::jlimit (132, 152, juce::roundToInt (TolvaneLookAndFeel::measureTextWidth (
                                                TolvaneLookAndFeel::makeActionButtonFont (32.0f), "GENERATE GROOVE"))
                                           + 28));
    // Empty text leaves only the 24 px of padding, which the lower limit raises to 74; the long
    // caption in the next check meets the upper limit of 92.
    EXPECT_EQ (preferredTopBarActionWidth ("", 74, 92, 24), 74);
    EXPECT_EQ (preferredTopBarActionWidth ("A VERY LONG CAPTION FOR A BUTTON", 74, 92, 24), 92);

    const auto font = TolvaneLookAndFeel::makeDisplayFont (11.0f, juce::Font::bold, 0.01f);
    juce::ComboBox empty, items;
    // A combo box without items has no text to measure, so only the extra 28 px remain.
    EXPECT_EQ (preferredComboWidth (empty, font, 28), 28);
    items.addItem ("Random", 1);
    items.addItem ("Single Genre And Then Some", 2);
    // The shorter item is selected on purpose. The width has to fit the longest item and not the
    // one on show, or the box would cut off text as soon as the choice changed.
    items.setSelectedId (1, juce::dontSendNotification);
    EXPECT_EQ (preferredComboWidth (items, font, 28),
               juce::roundToInt (font.getStringWidthFloat ("Single Genre And Then Some")) + 28);
}
