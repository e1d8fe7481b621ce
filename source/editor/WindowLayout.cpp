/*
 * Computes the editor's rectangles from window size and state alone, without touching a component.
 * The technique throughout is to cut strips off a remaining rectangle, so the order of the cuts
 * decides the position of each control and which one gives way when space is short.
 * computeFrameLayout handles the title strip, top bar, beatbox tray and footer and yields the page
 * area, while computeSpaceLayout divides a page area into stage, dock and lane decks, using
 * computeLaneRow for each deck. Rectangles that do not apply to the current state keep the value
 * they have in a new result.
 */
#include "editor/WindowLayout.h"

#include "editor/EditorLayoutHelpers.h"
#include "views/CommandBridgeGeometry.h"

namespace editorlayout
{
namespace
{
using Rect = juce::Rectangle<int>;

// Cuts that take at most what is left, like juce::Rectangle's removeFrom... calls.
Rect takeLeft (Rect& r, int n) { return r.removeFromLeft (juce::jmax (0, n)); }
Rect takeRight (Rect& r, int n) { return r.removeFromRight (juce::jmax (0, n)); }

// Title strip with the stand-alone buttons, the text actions and the lockup.
void layoutTitleStrip (const FrameInput& in, FrameLayout& out)
{
    // a keeps the full strip for centring the lockup, while b shrinks as buttons are taken from
    // it.
    const auto a = out.titleStripBounds.reduced (12, 5);
    auto b = a;

    if (in.standalone)
    {
        // 8 + 18 + 4 + 18 uses up the 48 px exactly, so a change to one of them needs the total
        // changed too.
        auto left = b.removeFromLeft (48);
        left.removeFromLeft (8);
        out.closeButton = left.removeFromLeft (18);
        left.removeFromLeft (4);
        out.minimiseButton = left.removeFromLeft (18);
    }

    const auto h = (float) juce::jmax (18, b.getHeight() - 2);
    const auto settings = preferredTextActionWidth ("SETTINGS", h, 18);
    const auto render = preferredTextActionWidth ("RENDER", h, 18);
    const auto midi = preferredTextActionWidth ("MIDI", h, 16);
    const auto stop = in.standalone ? preferredTextActionWidth (in.transportText.toUpperCase(), h, 16) : 0;
    const auto dock = preferredTextActionWidth ("GALAXY DOCK", h, 20);

    const auto actionWidth = in.standalone ? dock + stop + midi + render + settings + 40
                                           : dock + midi + render + settings + 30;
    auto strip = b.removeFromRight (juce::jmin (actionWidth, b.getWidth()));

    // Buttons are taken from the right and limited to what is left, so in a narrow strip GALAXY
    // DOCK, cut last, loses its width first.
    const auto button = [&strip] (int width) { return takeRight (strip, juce::jmin (width, strip.getWidth())).reduced (0, 1); };
    const auto gap = [&strip] { if (strip.getWidth() > 0) strip.removeFromRight (juce::jmin (10, strip.getWidth())); };
    out.stripSettings = button (settings);
    gap();
    out.stripRender = button (render);
    gap();
    out.stripMidi = button (midi);
    gap();
    if (in.standalone)
    {
        gap();
        out.stripTransport = button (stop);
    }
    gap();
    out.galaxyDockButton = button (dock);

    // A dock button squeezed to nothing has no useful left edge, so the strip's own right edge is
    // the limit then.
    const auto limit = out.galaxyDockButton.getWidth() > 0 ? out.galaxyDockButton.getX() : a.getRight();
    const auto minX = in.standalone ? juce::jmax (a.getX(), out.minimiseButton.getRight() + 12)
                                    : juce::jmax (a.getX(), a.getX() + 12);
    const auto maxX = juce::jmin (a.getRight(), limit - 12);
    // The lockup stays centred on the whole strip, so the tighter side sets both halves. With the
    // centre at 500, minX 80 and maxX 640, half is min (420, 140) = 140 and the lockup spans 360
    // to 640.
    const auto half = juce::jmax (0, juce::jmin (a.getCentreX() - minX, maxX - a.getCentreX()));
    out.lockupBounds = half > 0 ? Rect (a.getCentreX() - half, a.getY(), 2 * half, a.getHeight()) : b;

    // The drag area is what remains between the window buttons and the text actions, less 8 px at
    // each end.
    if (in.standalone)
        out.standaloneDragBounds = b.reduced (8, 0);
}

// GENERATE GROOVE, MUTATE and the beatbox record button at the right end of the top bar row.
Rect layoutTopBarActions (Rect& r, FrameLayout& out)
{
    const auto g = preferredTopBarActionWidth ("GENERATE GROOVE", 132, 152, 28);
    const auto m = preferredTopBarActionWidth ("MUTATE", 74, 92, 24);
    // Shrinks the caller's row, so what follows is laid out in the rest. The width is both text
    // buttons, the 34 px record button and two 10 px gaps: 150 + 90 + 34 + 20 = 294, just under
    // the limit of 300.
    const auto actionStrip = r.removeFromRight (juce::jmin (300, juce::jmin (g + m + 34 + 20, r.getWidth())));

    auto w = actionStrip;
    const auto generateCell = w.removeFromRight (juce::jmin (g, w.getWidth()));
    w.removeFromRight (juce::jmin (10, w.getWidth()));

    // The buttons start 15 px down and are at most 32 px high; in a strip 50 px high that leaves 3
    // px below them.
    const auto y0 = actionStrip.getY() + 15;
    Rect leftCell (w.getX(), y0, w.getWidth(), juce::jmin (32, juce::jmax (0, actionStrip.getBottom() - y0)));
    out.mutate = leftCell.removeFromRight (juce::jmin (m, leftCell.getWidth()));
    leftCell.removeFromRight (10);
    out.beatboxRecord = leftCell.removeFromRight (juce::jmin (34, leftCell.getWidth())).translated (1, 0);

    // The rectangle is returned, not stored, and the caller later hangs the full arrangement
    // toggle from its bottom edge.
    return { generateCell.getX(), y0, generateCell.getWidth(),
             juce::jmin (32, juce::jmax (0, generateCell.getBottom() - y0)) };
}

// The MODE / STYLE / MORPH TO / BLEND / FEEL / GROOVE columns of the generation row.
enum class GenerationColumn { mode, style, morph, blend, feel, groove };

// minimum is the floor for a narrow row, padding is added to the widest item's text to get the
// preferred width, and weight is the column's share when widths are distributed.
struct GenerationColumnSpec
{
    GenerationColumn column;
    int minimum, padding;
    float weight;
};

// N comes from the spec array, so the width arrays always match the number of columns in the
// chosen mode.
template <size_t N>
void layoutGenerationColumns (const FrameInput& in, const GenerationColumnSpec (&specs)[N], int gap, Rect c,
                              FrameLayout& out)
{
    using C = GenerationColumn;
    // These indices are the order of both text width arrays in FrameInput, so they must change
    // together. BLEND has no combo, and its -1 is turned into a width of 0 before any array is
    // read.
    const auto columnIndex = [] (C column) {
        switch (column)
        {
            case C::mode:   return 0;
            case C::style:  return 1;
            case C::morph:  return 2;
            case C::feel:   return 3;
            case C::groove: return 4;
            case C::blend:  break;
        }
        return -1;
    };
    const auto textWidth = [&] (C column) {
        const auto i = columnIndex (column);
        return i < 0 ? 0 : in.comboTextWidths[(size_t) i];
    };
    // A closed combo's text area is its width less 38 px (9 px each side and the 20 px arrow zone).
    const auto shownNeed = [&] (C column) {
        const auto i = columnIndex (column);
        // A shown text of 60 px needs 60 + 38 + 1 = 99 px. A width of 0 or less asks for nothing.
        return i < 0 || in.comboShownTextWidths[(size_t) i] <= 0 ? 0 : in.comboShownTextWidths[(size_t) i] + 38 + 1;
    };

    // The gaps come off first, so six columns with 4 px gaps share the width less 20.
    const auto available = juce::jmax (0, c.getWidth() - (int) (N - 1) * gap);
    std::array<int, N> minimums {}, preferred {};
    std::array<float, N> weights {};
    for (size_t i = 0; i < N; ++i)
    {
        minimums[i] = specs[i].minimum;
        weights[i] = specs[i].weight;
        // BLEND has no text to measure and takes 15% of the width, held to 66..78: 500 px gives 75
        // and 400 px gives 66. The other columns want their widest item plus padding.
        preferred[i] = specs[i].column == C::blend
                           ? juce::jmax (58, juce::jlimit (66, 78, juce::roundToInt (0.15f * (float) available)))
                           : juce::jmax (specs[i].minimum, textWidth (specs[i].column) + specs[i].padding);
    }
    // When the row is too narrow for every column's widest item, the texts the combos show now come first:
    // while they all fit, no column is narrowed below its shown text.
    int shownTotal = 0;
    std::array<int, N> shownMinimums {};
    for (size_t i = 0; i < N; ++i)
    {
        // The need is held between the column's floor and its preferred width. A STYLE column with
        // floor 84 and preferred 162 whose shown text needs 99 gets a minimum of 99.
        shownMinimums[i] = juce::jlimit (minimums[i], juce::jmax (minimums[i], preferred[i]), shownNeed (specs[i].column));
        shownTotal += shownMinimums[i];
    }
    // If the shown texts do not fit together, the plain floors stay in force for all columns.
    if (shownTotal <= available)
        minimums = shownMinimums;
    const auto widths = distributeControlWidths<N> (available, minimums, preferred, weights);

    for (size_t i = 0; i < N; ++i)
    {
        // The cut stops at what is left, so widths that add up to more than the row shorten the
        // last columns instead of leaving it.
        auto cell = takeLeft (c, widths[i]);
        if (i + 1 < N)
            takeLeft (c, gap);

        // The slider is a single rectangle without a caption, so it skips the caption and combo
        // split below.
        if (specs[i].column == C::blend)
        {
            cell.removeFromTop (11);
            out.blendSlider = cell.reduced (0, 2);
            continue;
        }
        const auto [caption, control] = captionedControlBounds (cell);
        switch (specs[i].column)
        {
            case C::mode:   out.modeCaption = caption;   out.modeCombo = control;   break;
            case C::style:  out.styleCaption = caption;  out.styleCombo = control;  break;
            case C::morph:  out.morphCaption = caption;  out.morphCombo = control;  break;
            case C::feel:   out.feelCaption = caption;   out.feelCombo = control;   break;
            case C::groove: out.grooveCaption = caption; out.grooveCombo = control; break;
            case C::blend:  break;
        }
    }
}

void layoutGenerationRow (const FrameInput& in, Rect c, FrameLayout& out)
{
    using C = GenerationColumn;
    // A closed combo's text gets its width less 38 px (9 px each side and the 20 px arrow zone), so a
    // column wants its widest item plus 40 (42 for the genre lists) to show every item whole.
    static const GenerationColumnSpec randomColumns[] { { C::mode, 66, 40, 0.8f }, { C::feel, 78, 40, 1.0f },
                                                        { C::groove, 86, 40, 1.2f } };
    static const GenerationColumnSpec singleColumns[] { { C::mode, 62, 40, 0.7f }, { C::style, 84, 42, 1.9f },
                                                        { C::feel, 72, 40, 1.0f }, { C::groove, 78, 40, 1.2f } };
    static const GenerationColumnSpec morphColumns[] { { C::mode, 54, 40, 0.6f },  { C::style, 64, 42, 1.9f },
                                                       { C::morph, 64, 42, 1.9f }, { C::blend, 58, 0, 0.7f },
                                                       { C::feel, 64, 40, 0.9f },  { C::groove, 68, 40, 1.0f } };
    // Floors and gaps together come to 242 px in mode 0, 392 in mode 2 and 314 in any other mode.
    // Mode 2 has the most columns, hence its tighter gap and lower floors.
    if (in.generationMode == 0)
        layoutGenerationColumns (in, randomColumns, 6, c, out);
    else if (in.generationMode == 2)
        layoutGenerationColumns (in, morphColumns, 4, c, out);
    else
        layoutGenerationColumns (in, singleColumns, 6, c, out);
}

void layoutBeatboxTray (const FrameInput& in, FrameLayout& out)
{
    // With the tray practically closed, or with no height for it, its rectangles are left unset.
    if (juce::jlimit (0.0f, 1.0f, in.beatboxTrayReveal) <= 0.02f || out.beatboxTrayArea.isEmpty())
        return;

    auto t = out.beatboxTrayArea.reduced (14, 6);
    auto panel = t.removeFromRight (juce::jmin (760, t.getWidth()));
    // Centres a 40 px panel vertically: a 60 px space puts it 10 px down. In a lower space the
    // panel takes the full height and starts at the top.
    panel = panel.withHeight (juce::jmin (40, t.getHeight())).withY (t.getY() + juce::jmax (0, (t.getHeight() - 40) / 2));
    out.beatboxTrayBounds = panel;

    auto k = panel.reduced (10, 6);
    out.captureIndicatorBounds = k.removeFromLeft (64).reduced (0, 2);
    k.removeFromLeft (10);

    const auto s = in.standalone;
    auto meter = juce::jmin (104, juce::jmax (76, k.getWidth() / 6));
    auto input = s ? 84 : 0;
    const auto statusMinimum = s ? 112 : 132;
    // This is everything but the status text and its 10 px gap; the input button counts in the
    // stand-alone alone. With 666 px left, the meter is 104, so the plug-in has 398 fixed and 258
    // for the status, the stand-alone 490 and 166.
    const auto fixed = meter + 8 + 92 + 8 + 88 + 8 + 90 + (s ? input + 8 : 0);
    auto status = k.getWidth() - fixed - 10;

    // The meter gives way first, down to 72, then the input button, down to 70. In the stand-alone
    // with 560 px, the status starts at 71, gains 21 from the meter and 14 from the button, and
    // ends at 106.
    if (status < statusMinimum)
    {
        const auto t1 = juce::jmin (statusMinimum - status, meter - 72);
        meter -= t1;
        status += t1;
        if (s && status < statusMinimum)
        {
            const auto t2 = juce::jmin (statusMinimum - status, input - 70);
            input -= t2;
            status += t2;
        }
    }
    // The status keeps at least 80 px even if the rest no longer fits; the buttons are cut after
    // it, so the load button is the first to shrink.
    status = juce::jmax (80, juce::jmin (k.getWidth(), status));

    out.beatboxStatus = takeLeft (k, status);
    takeLeft (k, 10);
    out.inputMeterBounds = takeLeft (k, meter).reduced (0, 3);
    takeLeft (k, 8);
    if (s)
    {
        out.inputButton = takeLeft (k, input);
        takeLeft (k, 8);
    }
    out.recordButton = takeLeft (k, 92);
    takeLeft (k, 8);
    out.captureLengthCombo = takeLeft (k, 88);
    takeLeft (k, 8);
    out.loadButton = takeLeft (k, 90);
}
} // namespace

// The footer is taken before the content, so a low window squeezes the content first. A 1200 x 800
// window with a 70 px top bar leaves 776 - 34 - 70 - 80 = 592 px of content height.
FrameAreas computeFrameAreas (Rect localBounds, float beatboxTrayReveal)
{
    FrameAreas areas;
    areas.windowArea = localBounds.reduced (12);
    auto rest = areas.windowArea;
    areas.titleStrip = rest.removeFromTop (34);
    areas.topBar = rest.removeFromTop (topBarHeightForBeatboxReveal (beatboxTrayReveal));
    areas.footer = rest.removeFromBottom (80);
    areas.content = rest;
    return areas;
}

// The steps depend on each other: the tray needs the area left under the top bar row, and the
// toggle needs the final position of GENERATE GROOVE.
FrameLayout computeFrameLayout (const FrameInput& in)
{
    FrameLayout out;
    const auto areas = computeFrameAreas (in.localBounds, in.beatboxTrayReveal);
    out.windowArea = areas.windowArea;
    out.titleStripBounds = areas.titleStrip;
    out.topBarArea = areas.topBar;
    out.footerArea = areas.footer;
    out.contentArea = areas.content;
    layoutTitleStrip (in, out);

    auto topBar = out.topBarArea;
    out.topBarRow = topBar.removeFromTop (70);
    // Whatever the bar has beyond its 70 px row belongs to the tray, so it grows as the bar does.
    out.beatboxTrayArea = topBar;
    auto r = out.topBarRow.reduced (14, 10);

    // The right end is reserved before anything is cut from the left, so the generation row in the
    // middle absorbs a narrow window.
    out.generateGroove = layoutTopBarActions (r, out);

    auto undoCell = takeLeft (r, 46);
    out.undoButton = undoCell.removeFromLeft (24).reduced (0, 6);
    undoCell.removeFromLeft (4);
    out.redoButton = undoCell.removeFromLeft (24).reduced (0, 6);

    takeLeft (r, 6);
    auto tabs = takeLeft (r, 220);
    // 54 + 64 + 44 + 40 plus three 6 px gaps is exactly the 220 px taken above; a change to the
    // tabs must keep that sum.
    const int tabWidths[] { 54, 64, 44, 40 };
    for (size_t i = 0; i < out.pageTabs.size(); ++i)
    {
        out.pageTabs[i] = tabs.removeFromLeft (tabWidths[i]).reduced (0, 6);
        if (i + 1 < out.pageTabs.size())
            tabs.removeFromLeft (6);
    }

    // Mode 2 drops the preset display, which hands its 78 px to the six columns.
    if (in.generationMode != 2)
    {
        takeLeft (r, 6);
        out.presetDisplay = takeLeft (r, 72).reduced (0, 6);
    }

    takeLeft (r, 6);
    out.generationRow = r.withTrimmedRight (9);
    layoutGenerationRow (in, out.generationRow, out);

    // The toggle lives in the gap under GENERATE GROOVE. In the full 70 px row the button ends at
    // 57, so room is min (11, 70 - 57 - 2) = 11, and the box is 9 raised to its floor of 10.
    const auto room = juce::jmin (11, juce::jmax (0, out.topBarRow.getBottom() - out.generateGroove.getBottom() - 2));
    const auto box = juce::roundToInt (juce::jlimit (10.0f, 14.0f, (float) room - 2.0f));
    const auto width = juce::jmin (out.generateGroove.getWidth(), box + in.fullArrangementTextWidth + 18);
    out.fullArrangementToggle = Rect (width, room).withCentre ({ out.generateGroove.getCentreX(),
                                                                 out.generateGroove.getBottom() + room / 2 });

    layoutBeatboxTray (in, out);
    out.pageContentArea = out.contentArea.reduced (18, 16);
    return out;
}

// Uses 20 px of the section for the header and 74 for the deck. Lifting the header moves it 3 px
// up, out of the section, without moving the deck; the kit buttons are placed from the lifted
// header and follow it.
LaneRowLayout computeLaneRow (Rect section, bool hasAllPrevious, bool hasAllNext, bool withRumble, bool liftHeader)
{
    LaneRowLayout row;
    row.header = section.removeFromTop (20);
    if (liftHeader)
        row.header = row.header.translated (0, -3);
    row.deck = section.removeFromTop (74);

    const auto count = (hasAllPrevious ? 1 : 0) + (hasAllNext ? 1 : 0);
    if (count > 0)
    {
        // Two buttons make a centred box of 2 * 54 + 6 = 114 px, one button a box of 54.
        auto box = row.header.withSizeKeepingCentre (count * 54 + juce::jmax (0, count - 1) * 6, row.header.getHeight())
                       .withTrimmedTop (1)
                       .withTrimmedBottom (1);
        if (hasAllPrevious)
            row.allPrevious = box.removeFromLeft (54);
        if (count == 2)
            box.removeFromLeft (6);
        if (hasAllNext)
            row.allNext = box.removeFromLeft (54);
    }

    const auto columns = 8 + (withRumble ? 1 : 0);
    const auto deck = row.deck;
    // A 1000 px deck with nine columns gives (1000 - 80) / 9 = 102 px each, 998 in total, so the
    // row starts 1 px in. The floor of 58 makes nine columns need at least 602 px.
    const auto columnWidth = juce::jmax (58, (deck.getWidth() - (columns - 1) * 10) / juce::jmax (1, columns));
    const auto total = columns * columnWidth + (columns - 1) * 10;
    auto x = deck.getX() + juce::jmax (0, (deck.getWidth() - total) / 2);

    // Advances the shared x on every call, so the order of the calls is the order of the columns
    // from left to right.
    const auto layoutColumn = [&] (LaneColumn& lane, bool withReroll) {
        auto column = Rect (x, deck.getY(), columnWidth, deck.getHeight()).reduced (1, 1);
        x += columnWidth + 10;

        // The lower strips are cut first and the pad takes the rest: of 72 px, 16 + 16 + 3 go and
        // 37 remain.
        auto browse = column.removeFromBottom (16);
        const auto pillStrip = column.removeFromBottom (16);
        column.removeFromBottom (3);
        lane.pad = column;

        // Toggles are filled from the right, so in a column without a reroll button solo and mute
        // move one place over.
        auto toggles = lane.pad.reduced (5, 4).removeFromTop (14);
        const auto toggle = [&toggles] { return toggles.removeFromRight (18).withSizeKeepingCentre (18, 14); };
        if (withReroll)
        {
            lane.reroll = toggle();
            toggles.removeFromRight (3);
        }
        lane.solo = toggle();
        toggles.removeFromRight (3);
        lane.mute = toggle();

        lane.pill = pillStrip.reduced (7, 0);
        // A 100 px column gives (100 - 8) / 3 = 30 px per button, and the 2 px left by the
        // division stay free on the right.
        const auto buttonWidth = juce::jmax (16, (browse.getWidth() - 8) / 3);
        lane.previous = takeLeft (browse, buttonWidth);
        takeLeft (browse, 4);
        lane.pick = takeLeft (browse, buttonWidth);
        takeLeft (browse, 4);
        lane.next = takeLeft (browse, buttonWidth);
    };

    for (auto& lane : row.lanes)
        layoutColumn (lane, true);
    if (withRumble)
        layoutColumn (row.rumble, false);
    return row;
}

// Cuts from the bottom up: lane deck, then the dock, and the stage is what remains, so opening the
// dock or the SHADOW bank lowers the stage.
SpaceLayout computeSpaceLayout (const SpaceInput& in)
{
    SpaceLayout out;
    auto content = in.pageContentArea;
    out.laneDeckArea = content.removeFromBottom (spaceLaneDeckHeightFor (in.shadowBankShown, false));
    if (in.page == galaxyPage && in.galaxyDockOpen)
        out.galaxyDockArea = content.removeFromBottom (112);
    out.stageArea = content;

    auto deckInner = out.laneDeckArea.reduced (12);
    const auto sectionHeight = spaceLaneDeckSectionHeightFor (true);
    out.coreSection = deckInner.removeFromTop (sectionHeight);
    out.coreRow = computeLaneRow (out.coreSection, true, true, true, true);
    // Without the rumble column eight lanes share the width, so their columns are wider than those
    // of CORE: 116 px against 102 in a 1000 px deck.
    if (in.shadowBankShown)
    {
        deckInner.removeFromTop (10);
        out.shadowSection = deckInner.removeFromTop (sectionHeight);
        out.shadowRow = computeLaneRow (out.shadowSection, true, true, false, true);
    }

    if (! out.galaxyDockArea.isEmpty())
    {
        auto d = out.galaxyDockArea.reduced (14, 12);
        auto row1 = d.removeFromTop (34);
        // The first row needs 914 px with its gaps; in a narrower dock the cuts run out from the
        // right, starting with the history button.
        const auto cell = [&row1] (int width) { return takeLeft (row1, width).reduced (0, 6); };
        const auto gap = [&row1] (int width) { takeLeft (row1, width); };
        out.searchField = cell (250);      gap (10);
        out.addFolder = cell (98);         gap (8);
        out.rescan = cell (78);            gap (8);
        out.loadToLane = cell (108);       gap (8);
        out.favoriteSelected = cell (116); gap (8);
        out.viewAll = cell (54);           gap (6);
        out.viewFavorites = cell (84);     gap (6);
        out.viewHistory = cell (72);

        d.removeFromTop (4);
        auto row2 = d.removeFromTop (30);
        out.contentOverride = takeLeft (row2, 196).reduced (0, 4);

        d.removeFromTop (2);
        auto row3 = d.removeFromTop (20);
        out.scanProgress = takeLeft (row3, 150).reduced (0, 4);
        takeLeft (row3, 8);
        out.scanStatus = takeLeft (row3, 210);
        takeLeft (row3, 8);
        out.midiRecord = takeLeft (row3, 88).reduced (0, 1);
        takeLeft (row3, 8);
        // The folder list takes what remains after the 472 px of progress, status, MIDI button and
        // gaps.
        out.folderList = row3;
    }

    // Other pages give the whole stage to the galaxy view and stop here, so the bridge rectangles
    // stay unset.
    if (in.page != bridgePage)
    {
        out.galaxyView = out.stageArea;
        return out;
    }

    out.bridgeStage = out.stageArea;
    out.hudColumn = bridgeHudBoundsForCanvas (out.stageArea.toFloat()).toNearestInt().reduced (14, 12);
    auto h = out.hudColumn;
    // The first 86 px of the column are left free of controls. From here to the end of rowB the
    // cuts add up to 262 px of height.
    h.removeFromTop (86);
    auto elevationRow = h.removeFromTop (20);
    out.rear = takeLeft (elevationRow, 70);
    takeLeft (elevationRow, 8);
    out.elevationReadout = takeLeft (elevationRow, 68);
    takeLeft (elevationRow, 6);
    // The slider takes whatever the 152 px of button, readout and gaps leave.
    out.elevationSlider = elevationRow;
    h.removeFromTop (6);
    out.movementToggle = h.removeFromTop (18);
    h.removeFromTop (8);
    auto rowA = h.removeFromTop (54);
    h.removeFromTop (6);
    auto rowB = h.removeFromTop (64);

    const auto columnA = rowA.getWidth() / 3;
    for (size_t i = 0; i < 3; ++i)
    {
        // The last cell takes the remainder, so no pixel is lost to the division: 200 px split
        // into 66, 66 and 68.
        auto cellA = i < 2 ? rowA.removeFromLeft (columnA) : rowA;
        out.movementLabels[i] = cellA.removeFromBottom (16);
        out.movementSliders[i] = cellA.reduced (6, 1);
    }

    rowB = rowB.reduced (16, 0);
    const auto columnB = rowB.getWidth() / 2;
    // The second row continues the same arrays at 3 and 4, after the three cells above.
    for (size_t i = 3; i < 5; ++i)
    {
        auto cellB = i == 3 ? rowB.removeFromLeft (columnB) : rowB;
        out.movementLabels[i] = cellB.removeFromBottom (14);
        out.movementSliders[i] = cellB.reduced (4, 0);
    }
    return out;
}
} // namespace editorlayout
