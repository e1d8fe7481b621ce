/*
 * Pins down the editor's geometry by calling the layout functions directly, with no editor or
 * window created. Most checks compare exact pixel rectangles, so a deliberate change of a margin
 * or height means updating the numbers here. The frame is computed first, and its page content
 * area is then the input for the GALAXY or BRIDGE body, so a shift in the frame also moves the
 * body's expected values. A separate sweep names the placed controls and tests them for overflow
 * and overlap across sizes, modes and pages, where exact numbers would be too many to list.
 */
#include <gtest/gtest.h>

#include "editor/WindowLayout.h"

#include <string>
#include <vector>

using namespace editorlayout;

namespace
{
using Rect = juce::Rectangle<int>;

// The defaults describe the plainest case: inside a host, tray closed, generation mode 1. Tests
// override only what they are about.
FrameInput frameInput (int width, int height, float reveal = 0.0f, bool standalone = false, int mode = 1)
{
    FrameInput in;
    in.localBounds = { 0, 0, width, height };
    in.beatboxTrayReveal = reveal;
    in.standalone = standalone;
    in.generationMode = mode;
    in.transportText = "STOP";
    // Text widths are fixed numbers instead of font measurements, so the expected pixels do not
    // depend on the fonts of the machine running the test.
    in.comboTextWidths = { 50, 140, 120, 60, 70 };
    in.fullArrangementTextWidth = 80;
    return in;
}

SpaceLayout spaceLayout (const FrameLayout& frame, int page, bool dock, bool shadow)
{
    // Only the page content area passes from the frame to the body. Tray height and window size
    // therefore reach the body through that rectangle alone.
    return computeSpaceLayout ({ frame.pageContentArea, page, dock, shadow });
}

struct Named
{
    std::string name;
    Rect bounds;
};

// Builds names such as "Core lane 2 pad" and "Core lane 2 M". isDesignedOverlay matches on these
// endings, so renaming a part here means changing the suffixes there too.
void addLaneRow (std::vector<Named>& controls, const std::string& bank, const LaneRowLayout& row)
{
    controls.push_back ({ bank + " < ALL", row.allPrevious });
    controls.push_back ({ bank + " ALL >", row.allNext });
    const auto addColumn = [&] (const std::string& name, const LaneColumn& c) {
        for (const auto& [part, r] : { std::pair<const char*, Rect> { "pad", c.pad }, { "pill", c.pill },
                                       { "<", c.previous }, { "+", c.pick }, { ">", c.next }, { "reroll", c.reroll },
                                       { "M", c.mute }, { "S", c.solo } })
            controls.push_back ({ name + " " + part, r });
    };
    // Lanes are numbered from 0 in the names, matching the array index.
    for (size_t i = 0; i < row.lanes.size(); ++i)
        addColumn (bank + " lane " + std::to_string (i), row.lanes[i]);
    // The RUMBLE column goes through the same helper. Parts that a row lacks have empty bounds and
    // drop out in the sweep.
    addColumn (bank + " RUMBLE", row.rumble);
}

// Every control the frame and the GALAXY/BRIDGE body place, by name (empty bounds are left out later).
std::vector<Named> controlsOf (const FrameLayout& f, const SpaceLayout& s)
{
    // The sweep sees only what is listed here. A control added to the layout but not to this list
    // would go unchecked for overlap.
    std::vector<Named> c {
        { "X", f.closeButton }, { "-", f.minimiseButton }, { "strip SETTINGS", f.stripSettings },
        { "strip RENDER", f.stripRender }, { "MIDI", f.stripMidi }, { "STOP", f.stripTransport },
        { "GALAXY DOCK", f.galaxyDockButton }, { "undo", f.undoButton }, { "redo", f.redoButton },
        { "GALAXY", f.pageTabs[0] }, { "BRIDGE", f.pageTabs[1] }, { "ORBIT", f.pageTabs[2] }, { "LAB", f.pageTabs[3] },
        { "preset", f.presetDisplay }, { "MODE caption", f.modeCaption }, { "MODE", f.modeCombo },
        { "STYLE caption", f.styleCaption }, { "STYLE", f.styleCombo }, { "MORPH caption", f.morphCaption },
        { "MORPH TO", f.morphCombo }, { "BLEND", f.blendSlider }, { "FEEL caption", f.feelCaption },
        { "FEEL", f.feelCombo }, { "GROOVE caption", f.grooveCaption }, { "GROOVE", f.grooveCombo },
        { "GENERATE GROOVE", f.generateGroove }, { "MUTATE", f.mutate }, { "mic", f.beatboxRecord },
        { "FULL ARRANGEMENT", f.fullArrangementToggle }, { "status", f.beatboxStatus }, { "INPUT", f.inputButton },
        { "RECORD", f.recordButton }, { "length", f.captureLengthCombo }, { "LOAD", f.loadButton },
        { "search", s.searchField }, { "ADD FOLDER", s.addFolder }, { "RESCAN", s.rescan },
        { "LOAD TO LANE", s.loadToLane }, { "FAVORITE SELECTED", s.favoriteSelected }, { "ALL", s.viewAll },
        { "FAVORITES", s.viewFavorites }, { "HISTORY", s.viewHistory }, { "override", s.contentOverride },
        { "progress", s.scanProgress }, { "scan status", s.scanStatus }, { "MIDI REC", s.midiRecord },
        { "folders", s.folderList }, { "REAR", s.rear }, { "ELEV", s.elevationReadout },
        { "elevation", s.elevationSlider }, { "MOVEMENT", s.movementToggle },
    };
    for (size_t i = 0; i < 5; ++i)
    {
        c.push_back ({ "movement slider " + std::to_string (i), s.movementSliders[i] });
        c.push_back ({ "movement label " + std::to_string (i), s.movementLabels[i] });
    }
    // Both rows are always added; when the shadow row is not shown its bounds are empty.
    addLaneRow (c, "Core", s.coreRow);
    addLaneRow (c, "Shadow", s.shadowRow);
    return c;
}

// The mute, solo and reroll toggles sit on their lane pad by design.
bool isDesignedOverlay (const Named& a, const Named& b)
{
    // Maps a toggle to the pad it belongs to: "Core lane 2 M" becomes "Core lane 2 pad". The
    // length test keeps a name shorter than the suffix from being cut.
    const auto padOf = [] (const std::string& n) {
        for (const auto* suffix : { " M", " S", " reroll" })
            if (n.size() > std::string (suffix).size() && n.compare (n.size() - std::string (suffix).size(), std::string::npos, suffix) == 0)
                return n.substr (0, n.size() - std::string (suffix).size()) + " pad";
        // A name without one of the suffixes gives an empty result, which equals no control's
        // name, so no exemption follows.
        return std::string();
    };
    // Both orders are tried, as the caller's pair may come either way round. Only a toggle and its
    // own pad are exempt: mute over solo, or a toggle over another lane's pad, still counts as a
    // collision.
    return padOf (a.name) == b.name || padOf (b.name) == a.name;
}

// Turns a rectangle into x, y, width, height, in that order, so that it compares with a braced
// list and a failure prints plain numbers.
std::vector<int> r (Rect x) { return { x.getX(), x.getY(), x.getWidth(), x.getHeight() }; }
} // namespace

TEST (EditorLayout, FrameAtDefaultSize)
{
    // The window sits 12 px inside the bounds: 1120 - 24 = 1096 and 740 - 24 = 716. Stacked from y
    // 12 come the strip (34), top bar (70), content (532) and footer (80), which add up to 716.
    // Page content is inset by a further 18 px at the sides and 16 px at top and bottom.
    const auto f = computeFrameLayout (frameInput (1120, 740));
    struct Row { const char* name; Rect actual; std::vector<int> expected; };
    const Row rows[] {
        { "window", f.windowArea, { 12, 12, 1096, 716 } },
        { "content", f.contentArea, { 12, 116, 1096, 532 } },
        { "title strip", f.titleStripBounds, { 12, 12, 1096, 34 } },
        { "top bar", f.topBarArea, { 12, 46, 1096, 70 } },
        { "footer", f.footerArea, { 12, 648, 1096, 80 } },
        { "page content", f.pageContentArea, { 30, 132, 1060, 500 } },
        { "undo", f.undoButton, { 26, 62, 24, 38 } },
        { "redo", f.redoButton, { 54, 62, 18, 38 } },
        { "GALAXY", f.pageTabs[0], { 78, 62, 54, 38 } },
        { "BRIDGE", f.pageTabs[1], { 138, 62, 64, 38 } },
        { "ORBIT", f.pageTabs[2], { 208, 62, 44, 38 } },
        { "LAB", f.pageTabs[3], { 258, 62, 40, 38 } },
        { "preset", f.presetDisplay, { 304, 62, 72, 38 } },
        { "tray closed", f.beatboxTrayBounds, { 0, 0, 0, 0 } },
    };
    for (const auto& row : rows)
        EXPECT_EQ (r (row.actual), row.expected) << row.name;

    // The preset ends at 304 + 72 = 376, and the row starts 6 px after it.
    EXPECT_EQ (f.generationRow.getX(), 382);
    EXPECT_EQ (f.generationRow.getY(), 56);
    EXPECT_EQ (f.generationRow.getHeight(), 50);
    for (const auto& b : { f.generateGroove, f.mutate, f.beatboxRecord })
    {
        EXPECT_EQ (b.getY(), 71);
        EXPECT_EQ (b.getHeight(), 32);
    }
    // The toggle touches the button above it, as 71 + 32 = 103. It ends at 114, below the
    // generation row's end at 106 but still within the top bar, which ends at 116.
    EXPECT_EQ (f.fullArrangementToggle.getY(), 103);
    EXPECT_EQ (f.fullArrangementToggle.getHeight(), 11);
    EXPECT_EQ (f.fullArrangementToggle.getCentreX(), f.generateGroove.getCentreX());

    // Inside a host: no stand-alone buttons or drag area; the lockup starts at least 24 px into the strip.
    EXPECT_TRUE (f.closeButton.isEmpty() && f.minimiseButton.isEmpty() && f.stripTransport.isEmpty());
    EXPECT_TRUE (f.standaloneDragBounds.isEmpty());
    EXPECT_GE (f.lockupBounds.getX(), 12 + 24);
    EXPECT_LE (f.lockupBounds.getRight(), f.galaxyDockButton.getX() - 12);
    // At this width the lockup can be centred in the strip while keeping its distance from the
    // controls beside it.
    EXPECT_EQ (f.lockupBounds.getCentreX(), f.titleStripBounds.getCentreX());
    EXPECT_EQ (f.stripMidi.getX() - f.galaxyDockButton.getRight(), 20);
}

TEST (EditorLayout, BeatboxTrayOpen)
{
    // Host and stand-alone results stand side by side, because only the status, meter and INPUT
    // differ between them.
    struct Row { const char* name; Rect host, standalone; std::vector<int> hostExpected, standaloneExpected; };
    // A full reveal adds 52 px to the top bar (70 to 122). Page content starts 52 px lower and
    // shrinks from 500 to 448, while the footer stays put. The tray itself is 40 px high, with 6
    // px above and below it in that row.
    const auto host = computeFrameLayout (frameInput (1120, 740, 1.0f, false));
    const auto alone = computeFrameLayout (frameInput (1120, 740, 1.0f, true));
    const Row rows[] {
        { "tray", host.beatboxTrayBounds, alone.beatboxTrayBounds, { 334, 122, 760, 40 }, { 334, 122, 760, 40 } },
        { "capture indicator", host.captureIndicatorBounds, alone.captureIndicatorBounds, { 344, 130, 64, 24 },
          { 344, 130, 64, 24 } },
        { "status", host.beatboxStatus, alone.beatboxStatus, { 418, 128, 258, 28 }, { 418, 128, 166, 28 } },
        { "input meter", host.inputMeterBounds, alone.inputMeterBounds, { 686, 131, 104, 22 }, { 594, 131, 104, 22 } },
        { "INPUT", host.inputButton, alone.inputButton, { 0, 0, 0, 0 }, { 706, 128, 84, 28 } },
        { "RECORD", host.recordButton, alone.recordButton, { 798, 128, 92, 28 }, { 798, 128, 92, 28 } },
        { "length", host.captureLengthCombo, alone.captureLengthCombo, { 898, 128, 88, 28 }, { 898, 128, 88, 28 } },
        { "LOAD", host.loadButton, alone.loadButton, { 994, 128, 90, 28 }, { 994, 128, 90, 28 } },
        { "top bar", host.topBarArea, alone.topBarArea, { 12, 46, 1096, 122 }, { 12, 46, 1096, 122 } },
        { "footer", host.footerArea, alone.footerArea, { 12, 648, 1096, 80 }, { 12, 648, 1096, 80 } },
        { "page content", host.pageContentArea, alone.pageContentArea, { 30, 184, 1060, 448 }, { 30, 184, 1060, 448 } },
    };
    // INPUT exists only stand-alone. Its 84 px plus an 8 px gap move the meter left by 92 (686 to
    // 594), and the status gives up the same amount (258 to 166). RECORD and the controls after it
    // do not move.
    for (const auto& row : rows)
    {
        EXPECT_EQ (r (row.host), row.hostExpected) << row.name << " (host)";
        EXPECT_EQ (r (row.standalone), row.standaloneExpected) << row.name << " (stand-alone)";
    }

    // The stand-alone strip: X left of "-", the lockup 12 px right of "-", a drag area, STOP 20 px left of MIDI.
    EXPECT_LT (alone.closeButton.getRight(), alone.minimiseButton.getX());
    EXPECT_GE (alone.lockupBounds.getX(), alone.minimiseButton.getRight() + 12);
    EXPECT_FALSE (alone.standaloneDragBounds.isEmpty());
    EXPECT_EQ (alone.stripMidi.getX() - alone.stripTransport.getRight(), 20);

    // A reveal of 0.02 gives a 1 px tray row but no tray; 0.03 lays the tray out with no height.
    const auto barely = computeFrameLayout (frameInput (1120, 740, 0.02f));
    EXPECT_EQ (barely.beatboxTrayArea.getHeight(), 1);
    EXPECT_TRUE (barely.beatboxTrayBounds.isEmpty() && barely.recordButton.isEmpty());
    const auto slightly = computeFrameLayout (frameInput (1120, 740, 0.03f));
    EXPECT_EQ (slightly.beatboxTrayArea.getHeight(), 2);
    // The tray's inner margins use up the 2 px row, so the button's height must come out as 0 and
    // not go negative.
    EXPECT_EQ (slightly.recordButton.getHeight(), 0);
}

TEST (EditorLayout, GenerationModes)
{
    // Mode 0 has no style to choose, mode 1 has one style, and mode 2 has two with a blend between
    // them. A control that a mode does not use must have empty bounds.
    const auto random = computeFrameLayout (frameInput (1120, 740, 0.0f, false, 0));
    EXPECT_TRUE (random.styleCombo.isEmpty() && random.morphCombo.isEmpty() && random.blendSlider.isEmpty());
    EXPECT_FALSE (random.modeCombo.isEmpty() || random.feelCombo.isEmpty() || random.grooveCombo.isEmpty());
    const auto single = computeFrameLayout (frameInput (1120, 740, 0.0f, false, 1));
    EXPECT_TRUE (single.morphCombo.isEmpty() && single.blendSlider.isEmpty());
    EXPECT_FALSE (single.styleCombo.isEmpty());
    const auto morph = computeFrameLayout (frameInput (1120, 740, 0.0f, false, 2));
    // Mode 2 needs the room for its extra columns, so the preset goes and the row starts at 304,
    // where the preset would stand, instead of 382: 78 px gained. The gap between columns also
    // drops from 6 to 4.
    EXPECT_TRUE (morph.presetDisplay.isEmpty());
    EXPECT_EQ (morph.generationRow.getX(), 304);
    EXPECT_EQ (morph.styleCombo.getX() - morph.modeCombo.getRight(), 4);
    EXPECT_EQ (single.styleCombo.getX() - single.modeCombo.getRight(), 6);
    // Captions sit on the top 10 px, the combos below them are 32 px high.
    EXPECT_EQ (r (single.modeCaption), (std::vector<int> { single.modeCombo.getX() + 4, 56, single.modeCombo.getWidth() - 4, 10 }));
    EXPECT_EQ (single.modeCombo.getY(), 71);
    EXPECT_EQ (single.modeCombo.getHeight(), 32);
    // The columns fill the row exactly.
    EXPECT_EQ (morph.grooveCombo.getRight(), morph.generationRow.getRight());
    EXPECT_EQ (single.grooveCombo.getRight(), single.generationRow.getRight());
}

TEST (EditorLayout, GalaxyAndBridgeAtDefaultSize)
{
    const auto f = computeFrameLayout (frameInput (1120, 740));
    struct Row { const char* name; Rect actual; std::vector<int> expected; };

    // The body is built up from the bottom of the page content, at y 632: lane deck, then dock if
    // shown, and the stage takes what is left. The deck is 138 px high, so the plain stage gets
    // 500 - 138 = 362. The 112 px dock reduces that to 250.
    const auto plain = spaceLayout (f, galaxyPage, false, false);
    const auto shadow = spaceLayout (f, galaxyPage, false, true);
    const auto dock = spaceLayout (f, galaxyPage, true, false);
    const auto dockShadow = spaceLayout (f, galaxyPage, true, true);
    // The dock is asked for on purpose here. BRIDGE must ignore it and keep the full 362 px stage,
    // as the rows for the missing dock and search check.
    const auto bridge = spaceLayout (f, bridgePage, true, false);
    // In the dock's lowest line the progress bar, scan status, MIDI REC and folders differ in
    // height but share the centre line y 473. In the HUD, 224 px split into three columns gives
    // 74, 74 and 76, the last one taking the remainder; the L/R and F/B columns are 96 px each,
    // centred with 16 px to spare on either side.
    const Row rows[] {
        { "deck", plain.laneDeckArea, { 30, 494, 1060, 138 } },
        { "core section", plain.coreSection, { 42, 506, 1036, 114 } },
        { "stage", plain.stageArea, { 30, 132, 1060, 362 } },
        { "bridge stage", bridge.stageArea, { 30, 132, 1060, 362 } },
        { "shadow deck", shadow.laneDeckArea, { 30, 370, 1060, 262 } },
        { "shadow: core section", shadow.coreSection, { 42, 382, 1036, 114 } },
        { "shadow section", shadow.shadowSection, { 42, 506, 1036, 114 } },
        { "shadow stage", shadow.stageArea, { 30, 132, 1060, 238 } },
        { "dock", dock.galaxyDockArea, { 30, 382, 1060, 112 } },
        { "dock stage", dock.stageArea, { 30, 132, 1060, 250 } },
        { "search", dock.searchField, { 44, 400, 250, 22 } },
        { "ADD FOLDER", dock.addFolder, { 304, 400, 98, 22 } },
        { "RESCAN", dock.rescan, { 410, 400, 78, 22 } },
        { "LOAD TO LANE", dock.loadToLane, { 496, 400, 108, 22 } },
        { "FAVORITE SELECTED", dock.favoriteSelected, { 612, 400, 116, 22 } },
        { "ALL", dock.viewAll, { 736, 400, 54, 22 } },
        { "FAVORITES", dock.viewFavorites, { 796, 400, 84, 22 } },
        { "HISTORY", dock.viewHistory, { 886, 400, 72, 22 } },
        { "override", dock.contentOverride, { 44, 436, 196, 22 } },
        { "progress", dock.scanProgress, { 44, 468, 150, 10 } },
        { "scan status", dock.scanStatus, { 202, 464, 210, 18 } },
        { "MIDI REC", dock.midiRecord, { 420, 465, 88, 16 } },
        { "folders", dock.folderList, { 516, 464, 560, 18 } },
        { "dock + shadow", dockShadow.galaxyDockArea, { 30, 258, 1060, 112 } },
        { "dock + shadow stage", dockShadow.stageArea, { 30, 132, 1060, 126 } },
        { "bridge: no dock", bridge.galaxyDockArea, { 0, 0, 0, 0 } },
        { "bridge: no search", bridge.searchField, { 0, 0, 0, 0 } },
        { "HUD", bridge.hudColumn, { 834, 180, 224, 278 } },
        { "REAR", bridge.rear, { 834, 266, 70, 20 } },
        { "ELEV", bridge.elevationReadout, { 912, 266, 68, 20 } },
        { "elevation", bridge.elevationSlider, { 986, 266, 72, 20 } },
        { "MOVEMENT", bridge.movementToggle, { 834, 292, 224, 18 } },
        { "TIME label", bridge.movementLabels[0], { 834, 356, 74, 16 } },
        { "TIME", bridge.movementSliders[0], { 840, 319, 62, 36 } },
        { "SIGN", bridge.movementSliders[1], { 914, 319, 62, 36 } },
        { "AMT label", bridge.movementLabels[2], { 982, 356, 76, 16 } },
        { "AMT", bridge.movementSliders[2], { 988, 319, 64, 36 } },
        { "L/R label", bridge.movementLabels[3], { 850, 428, 96, 14 } },
        { "L/R", bridge.movementSliders[3], { 854, 378, 88, 50 } },
        { "F/B", bridge.movementSliders[4], { 950, 378, 88, 50 } },
        { "galaxy view on BRIDGE", bridge.galaxyView, { 0, 0, 0, 0 } },
        { "bridge stage on GALAXY", plain.bridgeStage, { 0, 0, 0, 0 } },
        { "HUD on GALAXY", plain.rear, { 0, 0, 0, 0 } },
    };
    for (const auto& row : rows)
        EXPECT_EQ (r (row.actual), row.expected) << row.name;

    // A second lane row costs its own 114 px plus a 10 px gap, and the stage pays for it.
    EXPECT_EQ (shadow.stageArea.getHeight() + 124, plain.stageArea.getHeight());
    // With the shadow row off, its lanes must be empty and not merely hidden behind other
    // controls.
    EXPECT_TRUE (plain.shadowRow.lanes[3].pad.isEmpty() && plain.shadowRow.allNext.isEmpty());
    EXPECT_EQ (plain.galaxyView, plain.stageArea);
}

TEST (EditorLayout, LaneRows)
{
    // The section starts at y 100, not 0, so a row that ignored its origin would fail.
    const Rect section (0, 100, 1000, 114);
    const auto core = computeLaneRow (section, true, true, true, true);
    EXPECT_EQ (r (core.header), (std::vector<int> { 0, 97, 1000, 20 }));
    // 9 columns of 102 px, 998 px in all, starting 1 px in; each column keeps a 1 px margin.
    EXPECT_EQ (r (core.lanes[0].pad), (std::vector<int> { 2, 121, 100, 37 }));
    // Columns are 10 px apart, so each starts 102 + 10 = 112 px after the one before. RUMBLE is
    // the ninth, at 1 + 8 * 112 = 897, and its pad begins 1 px further in.
    EXPECT_EQ (core.lanes[1].pad.getX(), 2 + 112);
    EXPECT_EQ (core.rumble.pad.getX(), 1 + 8 * 112 + 1);
    EXPECT_EQ (core.lanes[0].pad.getHeight(), 37);
    EXPECT_TRUE (core.rumble.reroll.isEmpty());
    // The two ALL buttons form a pair around the header's centre at x 500, with 6 px between them:
    // 443 + 54 = 497 and 503.
    EXPECT_EQ (r (core.allPrevious), (std::vector<int> { 443, 98, 54, 18 }));
    EXPECT_EQ (r (core.allNext), (std::vector<int> { 503, 98, 54, 18 }));

    const auto lane = core.lanes[2];
    // The toggles are laid from the pad's right edge inwards: reroll, then solo, then mute. A
    // change in reroll's width therefore moves the other two.
    EXPECT_EQ (lane.reroll.getRight(), lane.pad.getRight() - 5);
    EXPECT_EQ (lane.reroll.getY(), lane.pad.getY() + 4);
    EXPECT_EQ (lane.solo.getRight(), lane.reroll.getX() - 3);
    EXPECT_EQ (lane.mute.getRight(), lane.solo.getX() - 3);
    // The pill keeps 7 px free on both sides, hence 100 - 14.
    EXPECT_EQ (r (lane.pill), (std::vector<int> { lane.pad.getX() + 7, lane.pad.getBottom() + 3, 100 - 14, 16 }));
    // Three buttons share the pad's width with two 4 px gaps. The division is whole: 92 / 3 gives
    // 30.
    EXPECT_EQ (lane.previous.getWidth(), (100 - 8) / 3);
    EXPECT_EQ (lane.pick.getX(), lane.previous.getRight() + 4);

    // Without RUMBLE eight columns share the width: 8 * 116 plus 7 gaps of 10 is 998, again
    // leaving 1 px at each side.
    const auto shadowRow = computeLaneRow (section, true, true, false, true);
    EXPECT_EQ (shadowRow.lanes[0].pad.getWidth(), 116 - 2);
    EXPECT_TRUE (shadowRow.rumble.pad.isEmpty());

    // Too narrow: 58 px columns from the deck's left edge, running past its end.
    const auto narrow = computeLaneRow ({ 10, 0, 500, 114 }, false, true, true, false);
    EXPECT_EQ (narrow.lanes[0].pad.getX(), 11);
    EXPECT_EQ (narrow.lanes[0].pad.getWidth(), 56);
    EXPECT_EQ (narrow.lanes[0].previous.getWidth(), 16);
    EXPECT_GT (narrow.rumble.pad.getRight(), 510);
    // With ALL > standing alone, it takes the header's centre itself instead of the right half of
    // a pair.
    EXPECT_EQ (narrow.allNext.getCentreX(), narrow.header.getCentreX());
    EXPECT_TRUE (narrow.allPrevious.isEmpty());
}

TEST (EditorLayout, EveryControlInsideAndApartAtEverySize)
{
    // The smallest size tested, the default one and a large one. Rounding and minimum widths act
    // differently at each.
    const std::pair<int, int> sizes[] { { 1040, 680 }, { 1120, 740 }, { 1600, 920 } };
    for (const auto& [width, height] : sizes)
        for (const auto standalone : { false, true })
            for (const auto reveal : { 0.0f, 1.0f })
                for (const auto mode : { 0, 1, 2 })
                {
                    const auto f = computeFrameLayout (frameInput (width, height, reveal, standalone, mode));
                    // Each entry is page, dock, shadow. The dock is combined only with GALAXY,
                    // because BRIDGE does not show it.
                    for (const auto& [page, dock, shadow] : { std::tuple { galaxyPage, false, false },
                                                              std::tuple { galaxyPage, true, false },
                                                              std::tuple { galaxyPage, true, true },
                                                              std::tuple { galaxyPage, false, true },
                                                              std::tuple { bridgePage, false, false },
                                                              std::tuple { bridgePage, false, true } })
                    {
                        // The context names the full combination, since one failing expectation
                        // among 216 layouts would otherwise be impossible to place.
                        const auto context = std::to_string (width) + "x" + std::to_string (height)
                                             + (standalone ? " stand-alone" : " host") + " reveal " + std::to_string (reveal)
                                             + " mode " + std::to_string (mode) + " page " + std::to_string (page)
                                             + (dock ? " dock" : "") + (shadow ? " shadow" : "");
                        std::vector<Named> shown;
                        // Empty bounds mean that a control is absent in this combination. They are
                        // dropped so that they are not measured against the window or against
                        // other controls.
                        for (auto& c : controlsOf (f, spaceLayout (f, page, dock, shadow)))
                            if (! c.bounds.isEmpty())
                                shown.push_back (c);

                        const Rect window (0, 0, width, height);
                        for (size_t i = 0; i < shown.size(); ++i)
                        {
                            EXPECT_TRUE (window.contains (shown[i].bounds)) << shown[i].name << " " << context;
                            // Starting at i + 1 tests each pair once and never a control against
                            // itself.
                            for (size_t j = i + 1; j < shown.size(); ++j)
                            {
                                if (! isDesignedOverlay (shown[i], shown[j]))
                                {
                                    // Controls that merely share an edge do not intersect, so
                                    // buttons may touch, as GENERATE GROOVE and the toggle below
                                    // it do.
                                    EXPECT_FALSE (shown[i].bounds.intersects (shown[j].bounds))
                                        << shown[i].name << " / " << shown[j].name << " " << context;
                                }
                            }
                        }
                    }
                }
}

TEST (EditorLayout, SmallestWindow)
{
    // Strip, top bar and footer keep their heights, so the 60 px lost against the default come out
    // of the content: 532 becomes 472.
    const auto f = computeFrameLayout (frameInput (1040, 680));
    EXPECT_EQ (r (f.topBarArea), (std::vector<int> { 12, 46, 1016, 70 }));
    EXPECT_EQ (r (f.footerArea), (std::vector<int> { 12, 588, 1016, 80 }));
    EXPECT_EQ (r (f.contentArea), (std::vector<int> { 12, 116, 1016, 472 }));
    // The dock is on to squeeze the stage. Page content ends at 572, the deck starts at 572 - 138
    // = 434 and the dock at 434 - 112 = 322, which leaves 190 px above it.
    const auto s = spaceLayout (f, galaxyPage, true, false);
    EXPECT_EQ (r (s.laneDeckArea), (std::vector<int> { 30, 434, 980, 138 }));
    EXPECT_EQ (r (s.galaxyDockArea), (std::vector<int> { 30, 322, 980, 112 }));
    EXPECT_EQ (r (s.coreSection), (std::vector<int> { 42, 446, 956, 114 }));
}
