/*
 * Computes the footer's rectangles for one page without touching any component.
 * computeFooterLayout trims the bar, hands it to the routine for the page and finally fits the
 * output meter. Each routine cuts strips off its own copy of the bar, so the order of the cuts
 * decides both position and who loses space in a narrow window. ORBIT sizes its knob cells by what
 * they need; BRIDGE and GALAXY share the space equally.
 */
#include "editor/PageLayout.h"

#include "editor/EditorLayoutHelpers.h"

namespace editorlayout
{
namespace
{
// The rectangle caps a cut at its own size but doesn't stop a negative one, which would make the
// remainder grow, hence the floor of 0 in all three helpers.
Rect takeLeft (Rect& r, int n) { return r.removeFromLeft (juce::jmax (0, n)); }
Rect takeRight (Rect& r, int n) { return r.removeFromRight (juce::jmax (0, n)); }
Rect takeTop (Rect& r, int n) { return r.removeFromTop (juce::jmax (0, n)); }

constexpr int orbitPageIndex = 2, bridgePageIndex = 1, galaxyPageIndex = 0;

// ORBIT: the six knobs in cells of their own widths, 6 px apart, TEMPO's knob 12 px left of centre.
void placeWeightedKnobs (Rect bar, const std::array<int, 6>& widths, FooterLayout& out)
{
    for (size_t k = 0; k < widths.size(); ++k)
    {
        auto cell = takeLeft (bar, widths[k]);
        out.knobCaptions[k] = takeTop (cell, 12);
        auto knob = cell.withSizeKeepingCentre (42, 42);
        if (k == 1)
        {
            knob = knob.translated (-12, 0);
            // The centre lies 18 px right of the knob and the button is 30 px wide, which leaves a
            // 3 px gap. In a 102 px cell the knob spans 18 to 60 and the button 63 to 93.
            out.halfTempo = Rect (30, 18).withCentre ({ knob.getRight() + 18, knob.getCentreY() });
        }
        out.knobs[k] = knob;
        // No gap follows the last cell. The five gaps add up to the 30 px that layoutOrbitFooter
        // subtracts before it shares out the widths.
        if (k + 1 < widths.size())
            takeLeft (bar, 6);
    }
}

// BRIDGE and GALAXY: six equal cells, TEMPO's knob 18 px left of centre.
void placeEqualKnobs (Rect bar, FooterLayout& out)
{
    // Whole pixels only: a 500 px bar gives cells of 83 px and leaves 2 px unused at the right.
    const auto cellWidth = bar.getWidth() / 6;
    for (size_t k = 0; k < out.knobs.size(); ++k)
    {
        auto cell = takeLeft (bar, cellWidth);
        out.knobCellWidths[k] = cell.getWidth();
        takeTop (cell, 4);
        out.knobCaptions[k] = takeTop (cell, 12);
        auto knob = cell.withSizeKeepingCentre (42, 42);
        if (k == 1)
        {
            knob = knob.translated (-18, 0);
            out.halfTempo = Rect (30, 18).withCentre ({ knob.getRight() + 20, knob.getCentreY() });
        }
        out.knobs[k] = knob;
    }
}

void layoutOrbitFooter (Rect bar, const FooterInput& in, FooterLayout& out)
{
    auto duck = takeLeft (bar, 248).reduced (2, 2);
    takeLeft (bar, 6);
    auto groove = takeLeft (bar, 252).reduced (2, 2);
    takeLeft (bar, 6);
    // The meter is cut before the knobs, which get what remains. The fixed parts take 636 px, so a
    // 1200 px bar leaves 564 px, or 534 px without the gaps.
    out.outputMeter = takeRight (bar, 116).reduced (2, 2);
    takeRight (bar, 8);

    auto top = takeTop (duck, 20);
    out.kickDuck = takeLeft (top, 100);
    takeLeft (top, 6);
    out.duckAuto = takeLeft (top, 64);
    takeTop (duck, 4);
    auto row = takeTop (duck, 16);
    out.duckLabel = takeLeft (row, 34);
    takeLeft (row, 4);
    out.duckAmount = takeLeft (row, 72);
    takeLeft (row, 6);
    out.attackLabel = takeLeft (row, 18);
    out.duckAttack = takeLeft (row, 44);
    takeLeft (row, 6);
    out.releaseLabel = takeLeft (row, 18);
    out.duckRelease = takeLeft (row, 44);

    out.grooveLabel = takeTop (groove, 18);
    takeTop (groove, 4);
    out.grooveCombo = takeTop (groove, 30);

    out.knobCellWidths = orbitGlobalKnobWidths (juce::jmax (0, bar.getWidth() - 30), in.knobNeeds);
    placeWeightedKnobs (bar, out.knobCellWidths, out);
}

void layoutBridgeFooter (Rect bar, FooterLayout& out)
{
    out.outputMeter = takeRight (bar, 116).reduced (2, 2);
    takeRight (bar, 8);
    auto pan = takeLeft (bar, 286).reduced (2, 2);
    takeLeft (bar, 8);
    auto dice = takeLeft (bar, 140).reduced (2, 2);
    takeLeft (bar, 10);

    auto top = takeTop (pan, 18);
    out.panLabel = takeLeft (top, 34);
    takeLeft (top, 128);
    out.hrtfLabel = takeLeft (top, 42);
    takeTop (pan, 4);
    auto row = takeTop (pan, 30);
    out.panCombo = takeLeft (row, 126);
    takeLeft (row, 8);
    out.hrtfCombo = row;

    // This skips the height of the label line and gap in the pan group, so the button lines up
    // with the combo boxes.
    takeTop (dice, 18 + 4);
    out.diceMovement = takeTop (dice, 30);

    placeEqualKnobs (bar, out);
}
} // namespace

// Starts from the weighted shares, then moves width from cells with room to spare to cells
// narrower than their need.
std::array<int, 6> orbitGlobalKnobWidths (int total, const std::array<int, 6>& needs)
{
    static constexpr std::array<int, 6> minimum { 94, 102, 72, 72, 72, 72 };
    static constexpr std::array<int, 6> preferred { 108, 118, 80, 80, 80, 80 };
    static constexpr std::array<float, 6> weight { 1.18f, 1.28f, 0.88f, 0.88f, 0.88f, 0.88f };
    const auto widths = distributeControlWidths<6> (total, minimum, preferred, weight);

    int deficit = 0, surplus = 0, needed = 0;
    for (size_t k = 0; k < widths.size(); ++k)
    {
        deficit += juce::jmax (0, needs[k] - widths[k]);
        surplus += juce::jmax (0, widths[k] - needs[k]);
        needed += needs[k];
    }
    if (deficit == 0 || total < 1)
        return widths;

    std::array<float, 6> fitted {};
    for (size_t k = 0; k < widths.size(); ++k)
    {
        // With too little spare width, all cells shrink in proportion: needs of 600 px in 480 px
        // turn a need of 100 into 80.
        if (surplus < deficit)
            fitted[k] = (float) needs[k] * (float) total / (float) juce::jmax (1, needed);
        else if (widths[k] <= needs[k])
            fitted[k] = (float) needs[k];
        else
            fitted[k] = (float) widths[k] - (float) deficit * (float) (widths[k] - needs[k]) / (float) surplus;
    }
    return roundWidthsToTotal<6> (fitted, total);
}

FooterLayout computeFooterLayout (const FooterInput& in)
{
    FooterLayout out;
    auto bar = in.footerArea.reduced (20, 8);

    if (in.page == orbitPageIndex)
        layoutOrbitFooter (bar, in, out);
    else if (in.page == bridgePageIndex)
        layoutBridgeFooter (bar, out);
    else if (in.page == galaxyPageIndex)
    {
        out.outputMeter = takeRight (bar, 116).reduced (2, 2);
        takeRight (bar, 8);
        placeEqualKnobs (bar, out);
    }
    else
        out.outputMeter = takeRight (bar, 116).reduced (2, 2);

    out.outputMeter = outputMeterBoundsFor (out.outputMeter).toNearestInt();
    return out;
}
} // namespace editorlayout
