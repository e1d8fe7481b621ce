/*
 * Works out where everything on the page goes, as plain rectangles, without touching a component.
 * computeOrbitLayout cuts the page into rows and passes them to one helper per block; each helper
 * slices pieces off the edges of its own copy, so the order of the cuts is the order on screen.
 * Crowded rows are fitted to their space by shared width helpers. The area functions at the end
 * can also be called on their own and give the same rectangles as the full layout.
 */
#include "editor/PageLayout.h"

#include "editor/EditorLayoutHelpers.h"

#include <vector>

namespace editorlayout
{
namespace
{
// These cut a strip off the given rectangle in place and return it. A negative amount counts as
// zero, and JUCE limits a large one to what is left, so a row that runs out of room yields
// narrower and then empty pieces.
Rect takeLeft (Rect& r, int n) { return r.removeFromLeft (juce::jmax (0, n)); }
Rect takeRight (Rect& r, int n) { return r.removeFromRight (juce::jmax (0, n)); }
Rect takeTop (Rect& r, int n) { return r.removeFromTop (juce::jmax (0, n)); }

// The side is not limited to the cell: a larger square spills over evenly on opposite edges.
Rect squareIn (Rect cell, int side) { return cell.withSizeKeepingCentre (side, side); }

// The left block of the scene row: STORE, CLEAR, S1..S4 and SHADOW ASSIST.
void layoutSceneBlock (Rect left, OrbitLayout& out)
{
    // With four scenes the cuts add up to 400 px, the width computeOrbitLayout leaves for this
    // block on a wide row. Changing a width here means changing that number too.
    out.sceneStore = takeLeft (left, 64);
    takeLeft (left, 6);
    out.sceneClear = takeLeft (left, 64);
    takeLeft (left, 8);
    for (size_t i = 0; i < out.scenes.size(); ++i)
    {
        out.scenes[i] = takeLeft (left, 30);
        if (i + 1 < out.scenes.size())
            takeLeft (left, 4);
    }
    takeLeft (left, 8);
    // Being cut last, this button is the first to shrink: with 344 px for the block it gets 62
    // instead of 118.
    out.shadowAssist = takeLeft (left, 118);
}

// The right block: groove CLEAR, the view switch and the groove-slot strip with "+", COPY and SHADOW.
void layoutSlotBlock (Rect right, const OrbitInput& in, OrbitLayout& out)
{
    const auto clearSlot = takeRight (right, juce::jmin (right.getWidth(), 58));
    out.grooveClear = clearSlot.withTrimmedLeft (juce::jmax (0, clearSlot.getWidth() - 58)).reduced (0, 2);
    takeRight (right, 10);

    // In the grid view the cuts below use exactly 204 px: 56 + 6 + 52 + 10 + 80. The ring view
    // needs 114 of its 124.
    auto view = takeLeft (right, in.gridView ? 204 : 124);
    takeLeft (right, 10);
    out.rings = takeLeft (view, 56).reduced (0, 2);
    takeLeft (view, 6);
    out.grid = takeLeft (view, 52).reduced (0, 2);
    if (in.gridView)
    {
        takeLeft (view, 10);
        out.gridSize = takeLeft (view, 80).reduced (0, 2);
    }

    const auto n = juce::jlimit (1, 9, in.visibleSlotCount);
    const auto add = in.showAddSlot, copy = in.showCopy;
    // The seven entries run left to right: slot block, gap, "+", gap, COPY, gap, SHADOW. A hidden
    // button has zero for itself and its gap, so the indexes stay fixed. For four slots the block
    // asks for at least 75 px and prefers 124.
    const std::array<int, 7> minimum { 18 * n + (n - 1), add ? 2 : 0, add ? 18 : 0, copy ? 2 : 0, copy ? 40 : 0, 4, 74 };
    const std::array<int, 7> preferred { 28 * n + 4 * (n - 1), add ? 6 : 0, add ? 24 : 0, copy ? 6 : 0, copy ? 52 : 0, 8, 92 };
    const std::array<float, 7> weight { 4.0f, 0.0f, 0.6f, 0.0f, 0.8f, 0.0f, 1.0f };
    const auto w = distributeControlWidths<7> (right.getWidth(), minimum, preferred, weight);

    // The widths are cut from the right, so they are used from the last index to the first. Space
    // left over stays on the left, beside the view switch.
    auto strip = right;
    out.shadowButton = takeRight (strip, w[6]);
    takeRight (strip, w[5]);
    if (copy)
    {
        out.copy = takeRight (strip, w[4]);
        takeRight (strip, w[3]);
    }
    if (add)
    {
        out.addSlot = takeRight (strip, w[2]);
        takeRight (strip, w[1]);
    }
    auto slotBlock = takeRight (strip, w[0]);

    // Nine slots and the eight gaps between them make 17 entries, which is why the slot count is
    // limited to 9 above. Entries past 2n - 1 stay zero.
    std::array<int, 17> slotMinimum {}, slotPreferred {};
    std::array<float, 17> slotWeight {};
    for (int i = 0; i < 2 * n - 1; ++i)
    {
        const auto button = i % 2 == 0;
        slotMinimum[(size_t) i] = button ? 18 : 1;
        slotPreferred[(size_t) i] = button ? 28 : 4;
        slotWeight[(size_t) i] = button ? 1.0f : 0.0f;
    }
    const auto s = distributeControlWidths<17> (w[0], slotMinimum, slotPreferred, slotWeight);
    // Even entries are buttons and odd ones gaps: slot 2 takes entry 4, and the gap after it entry
    // 5.
    for (int i = 0; i < n; ++i)
    {
        out.slots[(size_t) i] = takeLeft (slotBlock, s[(size_t) (2 * i)]);
        if (i + 1 < n)
            takeLeft (slotBlock, s[(size_t) (2 * i + 1)]);
    }
}

void layoutViews (const OrbitInput& in, OrbitLayout& out)
{
    // Only the rectangles of the view in use are assigned here; those of the other view keep their
    // defaults.
    const auto [core, shadow] = orbitViewAreas (out.middle, in.gridView, in.shadowShown);
    if (in.gridView)
    {
        out.coreGrid = core;
        out.shadowGrid = in.shadowShown ? shadow : Rect();
    }
    else
    {
        out.coreRings = core;
        out.shadowRings = in.shadowShown ? shadow : Rect();
    }

    if (! in.shadowShown)
        return;
    // The blend control sits halfway between the facing edges of the two views: with edges at 400
    // and 430 its centre is at 415. It exists only when both views are shown.
    const auto cx = (core.getRight() + shadow.getX()) / 2;
    auto box = Rect (116, 96).withCentre ({ cx, core.getCentreY() });
    out.blendLabel = takeTop (box, 18);
    out.blendKnob = squareIn (box, 64);
}

void layoutSongRow (const OrbitInput& in, OrbitLayout& out)
{
    auto r = out.rows.songRow.reduced (0, 2);
    takeLeft (r, 34 + 6);
    out.addBar = takeRight (r, 24);
    takeRight (r, 8);
    const auto bars = juce::jlimit (1, 16, in.barCount);
    // The row is shared equally, but each bar is kept between 18 and 28 px: four bars in 600 px
    // would get 150 each and are held at 28.
    const auto barWidth = juce::jmax (18, juce::jmin (28, r.getWidth() / bars));
    for (int i = 0; i < bars; ++i)
    {
        out.songBars[(size_t) i] = takeLeft (r, barWidth).reduced (1, 0);
        takeLeft (r, 2);
    }
}

// The top strip of the HUD column: Tune All (Core lane HUD) or the RUMBLE step buttons and read-outs.
void layoutHudColumn (Rect inner, const OrbitInput& in, OrbitLayout& out)
{
    // The controls are cut from the right end of the top strip, so the first one assigned is the
    // rightmost. A Shadow lane HUD gets none of them.
    auto column = takeLeft (inner, 300);
    auto top = takeTop (column, 20);
    if (in.bassHud)
    {
        // The octave buttons give up 10 px each so that the step controls end 252 px from the right, where the
        // HUD's title line ends: the title comes first.
        out.stepUpOctave = takeRight (top, 48).reduced (0, 1);
        takeRight (top, 6);
        out.stepDownOctave = takeRight (top, 48).reduced (0, 1);
        takeRight (top, 8);
        out.stepNext = takeRight (top, 30).reduced (0, 1);
        takeRight (top, 6);
        out.stepNote = takeRight (top, 70);
        takeRight (top, 6);
        out.stepPrevious = takeRight (top, 30).reduced (0, 1);
        out.rumbleReadout = column;
    }
    else if (! in.shadowHud)
    {
        // These cuts add up to 238 px, the figure orbitHudTitleLine uses to end the title before
        // them. The two must change together.
        out.tuneAllOctave = takeRight (top, 76).reduced (0, 1);
        takeRight (top, 8);
        out.tuneAllNote = takeRight (top, 64).reduced (0, 1);
        takeRight (top, 8);
        out.tuneAll = takeRight (top, 82).reduced (0, 1);
    }
}

// One piece of the HUD control row: its width, its caption and control, and the kind of control.
enum class HudControl { knob, combo, toggle };

// The pointers refer to fields of the OrbitLayout being filled and own nothing. They let one loop
// place every kind of piece, and are used only within layoutHudRow.
struct HudPiece
{
    int width;
    Rect* caption;
    Rect* control;
    HudControl kind;
};

// The HUD's caption and control rows, right-aligned in the control area. A row that would end less than
// 2 px inside the panel has its pieces and gaps scaled down together to end there.
void layoutHudRow (Rect controlArea, Rect panel, const OrbitInput& in, OrbitLayout& out)
{
    // The HUD panel is 52 px high and its inset leaves 36, so the knob size comes to 30, a cell to
    // 40, and the shift and chance cells to 48 and 62.
    const auto knob = juce::jlimit (30, 34, controlArea.getHeight() - 10);
    const auto cell = juce::jmax (40, knob + 6);
    const auto shiftWidth = juce::jmax (48, knob + 8), chanceWidth = juce::jmax (62, knob + 8);
    constexpr int gap = 6;

    std::vector<HudPiece> pieces;
    if (in.bassHud)
    {
        for (size_t i = 0; i < out.rumbleKnobs.size(); ++i)
            pieces.push_back ({ cell, &out.rumbleCaptions[i], &out.rumbleKnobs[i], HudControl::knob });
        pieces.push_back ({ cell, &out.stepShiftCaption, &out.stepShiftKnob, HudControl::knob });
        pieces.push_back ({ 108, &out.modeCaption, &out.modeCombo, HudControl::combo });
        pieces.push_back ({ 86, &out.retrigCaption, &out.cleanToggle, HudControl::toggle });
    }
    else
    {
        for (size_t i = 0; i < out.laneKnobs.size(); ++i)
            pieces.push_back ({ cell, &out.laneKnobCaptions[i], &out.laneKnobs[i], HudControl::knob });
        pieces.push_back ({ 112, &out.grooveCaption, &out.grooveCombo, HudControl::combo });
        pieces.push_back ({ shiftWidth, &out.shiftCaption, &out.shiftKnob, HudControl::knob });
        pieces.push_back ({ chanceWidth, &out.chanceCaption, &out.chanceKnob, HudControl::knob });
        pieces.push_back ({ 98, &out.whenCaption, &out.whenCombo, HudControl::combo });
        pieces.push_back ({ 94, &out.cutCaption, &out.cutCombo, HudControl::combo });
    }

    // Widths of pieces and gaps in order: piece, gap, piece, ... piece.
    constexpr size_t maxEntries = 25;
    // There is room for 13 pieces and the 12 gaps between them. The loop below indexes without a
    // check, so a longer row needs a larger maxEntries.
    std::array<int, maxEntries> widths {};
    const auto entries = 2 * pieces.size() - 1;
    int total = 0;
    for (size_t i = 0; i < entries; ++i)
    {
        widths[i] = i % 2 == 0 ? pieces[i / 2].width : gap;
        total += widths[i];
    }

    // Right-aligned when it fits, otherwise starting at the left edge. The control area ends 16 px
    // inside the panel, so an overlong row may use 14 px of that margin before it is scaled.
    auto x = juce::jmax (controlArea.getX(), controlArea.getRight() - total);
    const auto end = panel.getRight() - 2;
    if (x + total > end)
    {
        x = controlArea.getX();
        // If 474 px are free for a 600 px row, each entry is multiplied by 0.79, so a 40 px cell
        // becomes 31.6 before rounding. The rounded widths have to add up to the fitted total,
        // which is then used as the row's width.
        const auto fitted = juce::jmax (0, end - x);
        std::array<float, maxEntries> scaled {};
        for (size_t i = 0; i < entries; ++i)
            scaled[i] = (float) widths[i] * (float) fitted / (float) total;
        widths = roundWidthsToTotal<maxEntries> (scaled, fitted);
        total = fitted;
    }

    // In the 52 px panel the captions cover 6 to 18 px from the top and the controls 16 to 46, so
    // the two rows overlap by 2 px.
    Rect captionRow (x, panel.getY() + 6, total, 12);
    Rect knobRow (x, panel.getY() + 16, total, juce::jmax (28, panel.getHeight() - 22));
    // Both rows are cut by the same widths in step, gaps included, which keeps each caption above
    // its control.
    for (size_t i = 0; i < entries; ++i)
    {
        if (i % 2 == 1)
        {
            takeLeft (captionRow, widths[i]);
            takeLeft (knobRow, widths[i]);
            continue;
        }
        const auto& piece = pieces[i / 2];
        *piece.caption = takeLeft (captionRow, widths[i]);
        // A knob also stays 4 px narrower than its slot, so a slot scaled down to 31 px holds a 27
        // px knob instead of a 30 px one.
        const auto slot = takeLeft (knobRow, widths[i]);
        *piece.control = piece.kind == HudControl::knob    ? squareIn (slot, juce::jmin (knob, widths[i] - 4))
                       : piece.kind == HudControl::combo   ? slot.reduced (0, 1)
                                                           : slot.reduced (2, 6);
    }
}
} // namespace

// Returns one square, or two side by side, as large as the space allows but no smaller than 240 px
// alone or 220 in a pair, even if that exceeds the area. A 600 by 400 area gives a single 392 px
// square. The second rectangle is empty when Shadow is hidden.
std::pair<Rect, Rect> splitOrbitAreas (Rect area, bool shadowShown)
{
    auto a = area.reduced (6, 4);
    if (! shadowShown)
    {
        const auto side = juce::jmax (240, juce::jmin (a.getWidth(), a.getHeight()));
        return { squareIn (a, side), {} };
    }
    const auto gap = juce::jmax (16, juce::roundToInt ((float) a.getWidth() * 0.022f));
    const auto left = takeLeft (a, (a.getWidth() - gap) / 2);
    takeLeft (a, gap);
    const auto right = a;
    return { squareIn (left, juce::jmax (220, juce::jmin (left.getWidth(), left.getHeight()))),
             squareIn (right, juce::jmax (220, juce::jmin (right.getWidth(), right.getHeight()))) };
}

std::pair<Rect, Rect> splitStepGridAreas (Rect area, bool shadowShown)
{
    auto a = area.reduced (2);
    if (! shadowShown)
        return { a, {} };
    // The gap is at least 124 px so that the 116 px wide blend control fits between the grids. A
    // 1000 px area gives a 139 px gap and grids of 428 and 429 px, the second taking the odd
    // pixel.
    const auto gap = juce::jlimit (124, 168, juce::roundToInt ((float) a.getWidth() * 0.14f));
    const auto first = takeLeft (a, (a.getWidth() - gap) / 2);
    takeLeft (a, juce::jmin (gap, a.getWidth()));
    return { first, a };
}

// Fixed rows are cut from the top and the bottom, 84 px on each side, and the middle takes the
// rest: 432 px of a 600 px page. Extra height therefore goes to the views alone.
OrbitRows computeOrbitRows (Rect area)
{
    OrbitRows rows;
    rows.sceneTitleRow = takeTop (area, 18);
    takeTop (area, 6);
    rows.sceneRow = takeTop (area, 26);
    takeTop (area, 8);
    rows.viewTitleRow = takeTop (area, 18);
    takeTop (area, 8);
    rows.songRow = area.removeFromBottom (26);
    area.removeFromBottom (6);
    rows.hudRow = area.removeFromBottom (52);
    rows.middle = area;
    return rows;
}

std::pair<Rect, Rect> orbitViewAreas (Rect middle, bool gridView, bool shadowShown)
{
    const auto views = middle.reduced (0, 4);
    return gridView ? splitStepGridAreas (views, shadowShown) : splitOrbitAreas (views, shadowShown);
}

Rect orbitHudPanel (const OrbitRows& rows)
{
    // The panel keeps 14 px free on each side until it reaches 1040 px: a 900 px row gives 872, a
    // 1200 px row 1040.
    return Rect (juce::jmin (1040, rows.hudRow.getWidth() - 28), 52).withCentre (rows.hudRow.getCentre());
}

// Runs the real column layout into a scratch result to find the first control, then ends the title
// at whichever is further left, that control or the nominal edge. With a full 300 px column both
// agree and the title gets 48 px in the bass HUD or 62 otherwise; in a narrower one the control's
// position decides.
Rect orbitHudTitleLine (Rect hudPanel, bool bassHud)
{
    const auto inner = hudPanel.reduced (16, 8);
    OrbitInput in;
    in.bassHud = bassHud;
    OrbitLayout strip;
    layoutHudColumn (inner, in, strip);
    const auto column = inner.withWidth (300);
    const auto firstControl = bassHud ? strip.stepPrevious.getX() : strip.tuneAll.getX();
    return column.withHeight (17).withRight (juce::jmin (column.getRight() - (bassHud ? 252 : 238), firstControl));
}

OrbitLayout computeOrbitLayout (const OrbitInput& in)
{
    OrbitLayout out;
    out.rows = computeOrbitRows (in.pageContentArea);
    out.middle = out.rows.middle.withTrimmedTop (4);

    auto sceneRow = out.rows.sceneRow;
    // The right block gets what remains after 400 px for the scenes, but at least 356, or the
    // whole row if that is narrower. A 1000 px row splits 400 and 600; a 700 px row gives 344 and
    // 356.
    const auto rightWidth = juce::jmax (320, juce::jmin (sceneRow.getWidth(), juce::jmax (356, sceneRow.getWidth() - 400)));
    const auto right = takeRight (sceneRow, rightWidth);
    layoutSceneBlock (sceneRow, out);
    layoutSlotBlock (right, in, out);

    layoutViews (in, out);
    layoutSongRow (in, out);

    out.hudPanel = orbitHudPanel (out.rows);
    auto inner = out.hudPanel.reduced (16, 8);
    layoutHudColumn (inner, in, out);
    // layoutHudColumn worked on its own copy, so its 300 px and an 8 px gap are removed here
    // before the control row is placed.
    takeLeft (inner, 300 + 8);
    layoutHudRow (inner, out.hudPanel, in, out);
    return out;
}
} // namespace editorlayout
