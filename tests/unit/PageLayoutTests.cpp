// The ORBIT and LAB page bodies and the footer as plain rectangles.
#include <gtest/gtest.h>

#include "editor/PageLayout.h"
#include "editor/WindowLayout.h"

using namespace editorlayout;

namespace
{
// Sets the window size and leaves the other inputs at their defaults. The page and footer tests
// take their areas from here, so a change in computeFrameLayout can move the literals of both.
FrameLayout frameAt (int width, int height)
{
    FrameInput in;
    in.localBounds = { 0, 0, width, height };
    return computeFrameLayout (in);
}

OrbitInput orbitAt (int width, int height)
{
    OrbitInput in;
    in.pageContentArea = frameAt (width, height).pageContentArea;
    return in; // a new instance: RINGS, no Shadow, slot A alone, "+" shown, four bars
}

// Pieces of a HUD row in order: caption and control of each.
std::vector<std::pair<Rect, Rect>> hudPieces (const OrbitLayout& o, bool bass)
{
    // The order is left to right as on screen, and the callers rely on it: back() is taken as the
    // row's right end, and neighbours are compared by index. A piece added out of order would make
    // those checks fail or miss an overlap.
    std::vector<std::pair<Rect, Rect>> pieces;
    if (bass)
    {
        for (size_t i = 0; i < o.rumbleKnobs.size(); ++i)
            pieces.emplace_back (o.rumbleCaptions[i], o.rumbleKnobs[i]);
        pieces.emplace_back (o.stepShiftCaption, o.stepShiftKnob);
        pieces.emplace_back (o.modeCaption, o.modeCombo);
        // The toggle goes under the retrig caption, so these two differently named fields form one
        // piece.
        pieces.emplace_back (o.retrigCaption, o.cleanToggle);
        return pieces;
    }
    for (size_t i = 0; i < o.laneKnobs.size(); ++i)
        pieces.emplace_back (o.laneKnobCaptions[i], o.laneKnobs[i]);
    pieces.emplace_back (o.grooveCaption, o.grooveCombo);
    pieces.emplace_back (o.shiftCaption, o.shiftKnob);
    pieces.emplace_back (o.chanceCaption, o.chanceKnob);
    pieces.emplace_back (o.whenCaption, o.whenCombo);
    pieces.emplace_back (o.cutCaption, o.cutCombo);
    return pieces;
}
} // namespace

TEST (PageLayout, OrbitSceneRowAndHudAtDefaultSize)
{
    const auto o = computeOrbitLayout (orbitAt (1120, 740));
    // The scene row can be read from the page's right edge, 30 + 1060 = 1090. The clear button
    // ends there (1032 + 58), and gaps of 10, 8 and 6 px separate it from the Shadow button, "+"
    // and slot A, which ends at 601 + 216 = 817. The clear button is 22 px high in a 26 px row,
    // hence its y of 156 + 2.
    EXPECT_EQ (o.slots[0], Rect (601, 156, 216, 26));
    EXPECT_EQ (o.addSlot, Rect (823, 156, 52, 26));
    EXPECT_EQ (o.shadowButton, Rect (883, 156, 139, 26));
    EXPECT_EQ (o.grooveClear, Rect (1032, 158, 58, 22));
    EXPECT_EQ (o.hudPanel, Rect (44, 548, 1032, 52));
    EXPECT_EQ (o.laneKnobCaptions[0], Rect (392, 554, 40, 12));
    // A control that does not apply to the current state comes back as an empty rectangle, here
    // and in the tests below; that is how they tell hidden from shown.
    EXPECT_TRUE (o.copy.isEmpty());
    for (size_t i = 1; i < o.slots.size(); ++i)
        EXPECT_TRUE (o.slots[i].isEmpty()) << i;

    EXPECT_EQ (o.sceneStore, Rect (30, 156, 64, 26));
    EXPECT_EQ (o.shadowAssist.getRight(), 430);
    EXPECT_EQ (o.rings, Rect (430, 158, 56, 22));
    EXPECT_TRUE (o.gridSize.isEmpty());
    EXPECT_EQ (o.middle, Rect (30, 220, 1060, 328));
    // The rings take the height that is left: 328 px less two insets of 4 px at the top and at the
    // bottom is 312.
    EXPECT_EQ (o.coreRings.getWidth(), 312);
    EXPECT_TRUE (o.shadowRings.isEmpty());
    EXPECT_TRUE (o.blendKnob.isEmpty());

    // The lane row ends 16 px inside the panel, Tune All on the top strip, nothing of the bass HUD.
    EXPECT_EQ (o.cutCombo.getRight(), 1060);
    // Its right edge, 284 + 76 = 360, is the panel's left edge of 44 plus a 16 px inset and 300 px
    // of text area.
    EXPECT_EQ (o.tuneAllOctave, Rect (284, 557, 76, 18));
    EXPECT_TRUE (o.rumbleKnobs[0].isEmpty());
    EXPECT_TRUE (o.stepNote.isEmpty());
}

TEST (PageLayout, OrbitShadowViewsAndBlend)
{
    auto in = orbitAt (1120, 740);
    in.shadowShown = true;
    const auto rings = computeOrbitLayout (in);
    // Repeats the layout's insets. Of 1060 px the views keep 1048, split into 512 + 23 + 513, the
    // odd pixel going to the Shadow half. The ring centres are then 36 + 256 = 292 and 36 + 535 +
    // 256 = 827. The 64 px knob is wider than the 23 px between the halves and still fits, because
    // the 312 px rings leave 448 to 671 free.
    const auto views = rings.middle.reduced (0, 4).reduced (6, 4);
    EXPECT_EQ (rings.coreRings.getWidth(), 312);
    EXPECT_EQ (rings.shadowRings.getWidth(), 312);
    EXPECT_EQ (rings.coreRings.getCentreX(), views.getX() + 512 / 2);
    EXPECT_EQ (rings.shadowRings.getCentreX(), views.getX() + 512 + 23 + 513 / 2);
    EXPECT_EQ (rings.blendKnob.getWidth(), 64);
    EXPECT_LT (rings.coreRings.getRight(), rings.blendLabel.getX());
    EXPECT_GT (rings.shadowRings.getX(), rings.blendLabel.getRight());

    // The input carries on with Shadow shown. In the grid view the gap between the grids has to
    // hold the blend knob itself; it may change with the window width, but within 124 to 168 px.
    in.gridView = true;
    for (const auto width : { 1040, 1120, 1600 })
    {
        in.pageContentArea = frameAt (width, 740).pageContentArea;
        const auto grid = computeOrbitLayout (in);
        const auto gap = grid.shadowGrid.getX() - grid.coreGrid.getRight();
        EXPECT_GE (gap, 124) << width;
        EXPECT_LE (gap, 168) << width;
        EXPECT_TRUE (grid.coreGrid.getRight() < grid.blendKnob.getX() && grid.blendKnob.getRight() < grid.shadowGrid.getX()) << width;
        EXPECT_TRUE (grid.coreRings.isEmpty());
        EXPECT_EQ (grid.gridSize.getWidth(), 80);
    }
}

TEST (PageLayout, OrbitSongBarsFollowTheSong)
{
    struct Case
    {
        int width, bars, barWidth;
    };
    // A bar's cell stays 28 px wide for 1, 4 and 16 bars; even 16 of them take no more than 448
    // px.
    for (const auto& c : { Case { 1040, 4, 28 }, Case { 1040, 16, 28 }, Case { 1120, 1, 28 } })
    {
        auto in = orbitAt (c.width, 680);
        in.barCount = c.bars;
        const auto o = computeOrbitLayout (in);
        for (int i = 0; i < 16; ++i)
        {
            if (i < c.bars)
                EXPECT_EQ (o.songBars[(size_t) i].getWidth(), c.barWidth - 2) << c.bars << " bar " << i;
            else
                EXPECT_TRUE (o.songBars[(size_t) i].isEmpty()) << c.bars << " bar " << i;
        }
        // Page edge, 40 px caption, then the 1 px by which a button is inset in its cell at either
        // side; the same inset makes the button 28 - 2 = 26 px wide.
        EXPECT_EQ (o.songBars[0].getX(), 30 + 40 + 1);
        EXPECT_EQ (o.addBar.getWidth(), 24);
    }
}

// A HUD row keeps the Part's place while it ends 2 px or more inside its panel; else its pieces shrink
// together to end there, knobs square and at most their piece less 4 px.
TEST (PageLayout, OrbitHudRowsStayInsideTheirPanel)
{
    struct Case
    {
        int width;
        bool bass;
        int expectedRight; // 0: panel right - 2
        bool scaled;
    };
    // The widths lie on both sides of the limit. At 1120 the panel ends at 1076, so the bass row's
    // 1074 is exactly 2 px inside and stays unscaled. At 1100 the panel ends at 1056 and the row
    // has to end by 1054; from the earliest start, 368, that leaves 686 px, less than its 706, so
    // it shrinks.
    const Case cases[] { { 1040, false, 0, true },   { 1040, true, 0, true },      { 1079, false, 0, true },
                         { 1100, true, 0, true },    { 1120, false, 1060, false }, { 1120, true, 1074, false },
                         { 1600, false, 1304, false }, { 1600, true, 1310, false } };
    for (const auto& c : cases)
    {
        auto in = orbitAt (c.width, 740);
        in.bassHud = c.bass;
        const auto o = computeOrbitLayout (in);
        const auto pieces = hudPieces (o, c.bass);
        const auto right = pieces.back().first.getRight();
        const auto context = juce::String (c.width) + (c.bass ? " bass" : " lane");
        EXPECT_EQ (right, c.expectedRight != 0 ? c.expectedRight : o.hudPanel.getRight() - 2) << context;
        EXPECT_LE (right, o.hudPanel.getRight() - 2) << context;
        // Shrinking must not push the row into the text area at the left: 16 px inset, 300 px of
        // text and an 8 px gap.
        EXPECT_GE (pieces.front().first.getX(), o.hudPanel.getX() + 16 + 300 + 8) << context;

        for (size_t i = 0; i < pieces.size(); ++i)
        {
            const auto& [caption, control] = pieces[i];
            EXPECT_TRUE (o.hudPanel.contains (control)) << context << " piece " << (int) i;
            EXPECT_EQ (caption.getY(), o.hudPanel.getY() + 6) << context;
            EXPECT_EQ (caption.getHeight(), 12) << context;
            if (i > 0)
            {
                EXPECT_GT (caption.getX(), pieces[i - 1].first.getRight()) << context << " piece " << (int) i;
            }
            // Knobs are recognised by being square, which leaves out combos and toggles. Under a
            // 40 px caption the limit is min (30, 36) = 30; below 34 px the caption sets it.
            if (control.getWidth() == control.getHeight())
            {
                EXPECT_LE (control.getWidth(), juce::jmin (30, caption.getWidth() - 4)) << context;
            }
        }
        // 706 and 668 px are the unscaled widths of the bass and the lane row, the latter being
        // 1060 - 392 at the default size. A row must be shorter than that in exactly the cases
        // marked as scaled.
        const auto rowWidth = right - pieces.front().first.getX();
        EXPECT_EQ (rowWidth < (c.bass ? 706 : 668), c.scaled) << context;
    }
}

TEST (PageLayout, OrbitHudFollowsItsBank)
{
    auto in = orbitAt (1120, 740);
    in.shadowShown = in.shadowHud = true;
    const auto shadow = computeOrbitLayout (in);
    EXPECT_TRUE (shadow.tuneAll.isEmpty());
    EXPECT_FALSE (shadow.laneKnobs[0].isEmpty());

    // The same input is changed further, so shadowShown is still set here; the bass HUD has to
    // replace the lane controls all the same.
    in.shadowHud = false;
    in.bassHud = true;
    const auto bass = computeOrbitLayout (in);
    EXPECT_TRUE (bass.tuneAll.isEmpty());
    EXPECT_TRUE (bass.laneKnobs[0].isEmpty());
    // Ends at 312 + 48 = 360, the same edge as the wider tuneAllOctave of the lane HUD.
    EXPECT_EQ (bass.stepUpOctave, Rect (312, 557, 48, 18));
    // The step controls begin where the HUD's title line ends.
    EXPECT_EQ (bass.stepPrevious.getX(), orbitHudTitleLine (bass.hudPanel, true).getRight());
    // 20 px for the dot and 28 for the title. The line starts at 44 + 16 = 60, so the step
    // controls begin at 108.
    EXPECT_EQ (orbitHudTitleLine (bass.hudPanel, true).getWidth(), 48);
    EXPECT_EQ (bass.rumbleReadout, Rect (60, 576, 300, 16));
    EXPECT_EQ (bass.cleanToggle.getHeight(), 30 - 12);
}

TEST (PageLayout, OrbitSlotStripWithNineSlots)
{
    auto in = orbitAt (1040, 680);
    // The tightest strip: the smallest window with nine slots and the copy button. The slots share
    // what is left of the row, so their gaps and widths are checked as ranges instead of literals.
    in.visibleSlotCount = 9;
    in.showAddSlot = false;
    in.showCopy = true;
    const auto o = computeOrbitLayout (in);
    EXPECT_TRUE (o.addSlot.isEmpty());
    EXPECT_FALSE (o.copy.isEmpty());
    for (size_t i = 0; i + 1 < o.slots.size(); ++i)
    {
        const auto gap = o.slots[i + 1].getX() - o.slots[i].getRight();
        EXPECT_GE (gap, 1);
        EXPECT_LE (gap, 4);
        EXPECT_GE (o.slots[i].getWidth(), 18);
    }
    EXPECT_LE (o.slots[8].getRight(), o.copy.getX());
    EXPECT_LE (o.copy.getRight(), o.shadowButton.getX());
}

TEST (PageLayout, LabAtSmallestWindow)
{
    LabInput in;
    in.pageContentArea = frameAt (1040, 680).pageContentArea;
    in.labEnabled = true;
    // The middle slot alone is spectral, so its neighbours serve as the reference for what that
    // changes.
    in.spectral = { false, true, false };
    const auto lab = computeLabLayout (in);
    EXPECT_EQ (lab.cardArea.getWidth(), 964);
    EXPECT_EQ (lab.cardArea.getHeight(), 372);
    for (size_t i = 0; i < 3; ++i)
    {
        // Three cards and two gaps of 14 px fill the area: 3 * 312 + 2 * 14 = 964.
        EXPECT_EQ (lab.cards[i].getWidth(), 312) << i;
        const auto inner = lab.cards[i].reduced (14);
        EXPECT_EQ (inner.getWidth(), 284);
        EXPECT_EQ (inner.getHeight(), 344);
        EXPECT_EQ (lab.slots[i].lock.getWidth(), 18);
        EXPECT_EQ (lab.slots[i].lock.getRight(), inner.getRight() - 46 - 1);
        EXPECT_EQ (lab.slots[i].knobs[0].getWidth(), 60);
    }
    EXPECT_EQ (lab.cards[2].getRight(), lab.cardArea.getRight());
    // Knob row 108 px: the 60 px knobs sit 24 px below its top, which follows the 12 px caption row.
    EXPECT_EQ (lab.slots[0].knobs[0].getY() - lab.slots[0].captions[0].getBottom(), 24);
    // A spectral slot has its controls 32 px lower than a plain one, and shapeSource appears. The
    // first knob and the third caption move by the same amount, so the spacing between them is
    // kept.
    EXPECT_EQ (lab.slots[1].knobs[0].getY() - lab.slots[0].knobs[0].getY(), 32);
    EXPECT_EQ (lab.slots[1].captions[2].getY() - lab.slots[2].captions[2].getY(), 32);
    EXPECT_FALSE (lab.slots[1].shapeSource.isEmpty());
    EXPECT_TRUE (lab.slots[0].shapeSource.isEmpty());

    // Switching the LAB off must not make the page jump: the cards and the enable button keep
    // their places while the effect chooser goes.
    in.labEnabled = false;
    const auto off = computeLabLayout (in);
    EXPECT_EQ (off.cards, lab.cards);
    EXPECT_TRUE (off.slots[0].effect.isEmpty());
    EXPECT_EQ (off.enableLab, lab.enableLab);
    EXPECT_EQ (off.grooveClear.getWidth(), 58);
}

TEST (PageLayout, FooterAtDefaultSize)
{
    const auto footerArea = frameAt (1120, 740).footerArea;
    const auto bar = footerArea.reduced (20, 8);
    for (int page = 0; page < 4; ++page)
    {
        // The empty third field passes no knob needs, so the cells keep their plain widths;
        // OrbitGlobalKnobsGetWhatTheyNeed covers the other case.
        FooterInput in { footerArea, page, {} };
        const auto f = computeFooterLayout (in);
        EXPECT_EQ (f.outputMeter.getWidth(), 112) << page;
        EXPECT_EQ (f.outputMeter.getHeight(), 56) << page;
        EXPECT_EQ (f.outputMeter.getY(), bar.getY() + 6) << page;
        EXPECT_EQ (f.outputMeter.getRight(), bar.getRight() - 2) << page;
        if (page == 3)
        {
            EXPECT_TRUE (f.knobs[0].isEmpty());
            EXPECT_TRUE (f.halfTempo.isEmpty());
        }
    }

    const auto galaxy = computeFooterLayout ({ footerArea, 0, {} });
    const auto bridge = computeFooterLayout ({ footerArea, 1, {} });
    for (size_t k = 0; k < 6; ++k)
    {
        // Six cells take 930 px on page 0 but 486 on page 1, whose footer also holds controls such
        // as diceMovement.
        EXPECT_EQ (galaxy.knobCellWidths[k], 155);
        EXPECT_EQ (bridge.knobCellWidths[k], 81);
        EXPECT_EQ (bridge.knobs[k].getWidth(), 42);
    }
    EXPECT_TRUE (galaxy.diceMovement.isEmpty());
    EXPECT_EQ (bridge.diceMovement.getHeight(), 30);
    // An 81 px cell leaves 39 px around its 42 px knob, 20 of them at the right, so the button
    // starts 15 px before the cell ends.
    EXPECT_EQ (bridge.halfTempo.getX(), bridge.knobs[1].getRight() + 20 - 15);

    const auto orbit = computeFooterLayout ({ footerArea, 2, {} });
    EXPECT_EQ (orbit.duckRelease.getWidth(), 42);
    EXPECT_EQ (orbit.knobCellWidths[2], 58);
    EXPECT_EQ (orbit.knobs[0].getHeight(), 42);
    EXPECT_EQ (orbit.knobs[0].getY(), bar.getY() + 12 + 5);
    EXPECT_TRUE (orbit.diceMovement.isEmpty());
    EXPECT_TRUE (orbit.panCombo.isEmpty());
}

// A knob short of its need takes the missing pixels from the others, in proportion to their surplus.
TEST (PageLayout, OrbitGlobalKnobsGetWhatTheyNeed)
{
    // The needs add up to 300 px. They can be met in full as long as the six cells together have
    // at least that much.
    const std::array<int, 6> needs { 42, 72, 56, 46, 42, 42 };
    struct Case
    {
        int windowWidth;
        bool changed;
    };
    for (const auto& c : { Case { 1040, true }, Case { 1120, false }, Case { 1600, false } })
    {
        const auto footerArea = frameAt (c.windowWidth, 740).footerArea;
        const auto plain = computeFooterLayout ({ footerArea, 2, {} });
        const auto fitted = computeFooterLayout ({ footerArea, 2, needs });
        int plainSum = 0, fittedSum = 0;
        for (size_t k = 0; k < 6; ++k)
        {
            EXPECT_GE (fitted.knobCellWidths[k], needs[k]) << c.windowWidth << " knob " << (int) k;
            plainSum += plain.knobCellWidths[k];
            fittedSum += fitted.knobCellWidths[k];
        }
        // Fitting moves pixels between cells and must neither add nor lose one to rounding.
        EXPECT_EQ (plainSum, fittedSum);
        EXPECT_EQ (plain.knobCellWidths != fitted.knobCellWidths, c.changed) << c.windowWidth;
        // "1/2" keeps clear of the GROOVE AMOUNT knob.
        EXPECT_LE (fitted.halfTempo.getRight(), fitted.knobs[2].getX()) << c.windowWidth;
    }

    // The Part's widths at 1040 leave TEMPO 65 and GROOVE AMOUNT 46 px: the others give what they lack.
    const auto widths = orbitGlobalKnobWidths (310, needs);
    // The two short cells lack 7 + 10 = 17 px. The other four have 310 - 65 - 46 = 199 px and need
    // 172, so they can give 17 of their 27 and keep 10.
    EXPECT_EQ (widths[1], 72);
    EXPECT_EQ (widths[2], 56);
    EXPECT_EQ (widths[0] + widths[1] + widths[2] + widths[3] + widths[4] + widths[5], 310);
    // Needs beyond the room: shared in their own proportion.
    const auto squeezed = orbitGlobalKnobWidths (150, needs);
    // 150 px is half of the 300 needed, so proportional shares are half of each need, such as 36
    // for 72 and 21 for 42. The sum has to match the room even when no need is met.
    EXPECT_EQ (squeezed[0] + squeezed[1] + squeezed[2] + squeezed[3] + squeezed[4] + squeezed[5], 150);
    EXPECT_GT (squeezed[1], squeezed[0]);
}

TEST (PageLayout, OrbitHudTitleNeverMeetsAHudControl)
{
    for (const bool bass : { false, true })
        for (const bool shadow : { false, true })
            for (int width = 1040; width <= 1600; width += 20)
            {
                auto in = orbitAt (width, 740);
                in.bassHud = bass;
                // Shadow is left out for the bass HUD, so the bass widths simply run twice.
                in.shadowShown = in.shadowHud = shadow && ! bass;
                const auto o = computeOrbitLayout (in);
                // Trims the 20 px of the dot, leaving the part of the line where the title's text
                // goes.
                const auto title = orbitHudTitleLine (o.hudPanel, bass).withTrimmedLeft (20);
                const auto context = juce::String (width) + (bass ? " bass" : shadow ? " shadow lane" : " lane");

                EXPECT_EQ (title.getX(), o.hudPanel.getX() + 16 + 20) << context;
                EXPECT_EQ (title.getY(), o.hudPanel.getY() + 8) << context;
                // The title keeps its 28 px (bass) or 42 px (lane) after the dot; the step controls make room.
                EXPECT_EQ (title.getWidth(), bass ? 28 : 42) << context;

                // Gathers the controls of both HUDs. Those of the HUD that is not shown are empty
                // and get skipped below, so one list serves all three states.
                std::vector<Rect> controls { o.tuneAllOctave, o.tuneAllNote, o.tuneAll, o.stepUpOctave, o.stepDownOctave,
                                             o.stepNext, o.stepNote, o.stepPrevious, o.rumbleReadout };
                for (const auto& [caption, control] : hudPieces (o, bass))
                {
                    controls.push_back (caption);
                    controls.push_back (control);
                }
                for (const auto& control : controls)
                    if (! control.isEmpty())
                    {
                        EXPECT_FALSE (title.intersects (control)) << context << " " << control.toString();
                    }
            }
}
