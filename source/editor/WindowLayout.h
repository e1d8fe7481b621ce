#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The window layout as plain rectangles, computed from the window size and the editor's flags. The
// editor's resized() applies them to its controls; painting recomputes the same frame cuts.

namespace editorlayout
{
// Page indices, as the editor's Page: GALAXY 0, BRIDGE 1, ORBIT 2, LAB 3.
enum PageIndex : int { galaxyPage = 0, bridgePage = 1, orbitPage = 2, labPage = 3 };

// The frame's outer cuts, shared by the layout and the painting: the window area (local bounds reduced by
// 12), its 34 px title strip, the top bar (70 px plus the tray), the 80 px footer and the content between.
struct FrameAreas
{
    juce::Rectangle<int> windowArea, titleStrip, topBar, footer, content;
};

FrameAreas computeFrameAreas (juce::Rectangle<int> localBounds, float beatboxTrayReveal);

struct FrameInput
{
    juce::Rectangle<int> localBounds;
    bool standalone = false;
    float beatboxTrayReveal = 0.0f;
    int generationMode = 1;          // 0 Random, 1 Single (and any other value), 2 Morph
    juce::String transportText { "START" };
    // Widest item or shown text of the MODE, STYLE, MORPH TO, FEEL and GROOVE combos in the STYLE combo's
    // font, rounded (the layout adds each column's padding).
    std::array<int, 5> comboTextWidths {};
    // The same for the text each combo shows now; 0 leaves a column to the widest item alone.
    std::array<int, 5> comboShownTextWidths {};
    int fullArrangementTextWidth = 0; // rounded width of the toggle's text in font(8.8, bold, 0.03)
};

struct FrameLayout
{
    juce::Rectangle<int> windowArea, titleStripBounds, lockupBounds, standaloneDragBounds;
    juce::Rectangle<int> closeButton, minimiseButton, stripSettings, stripRender, stripMidi, stripTransport,
        galaxyDockButton;
    juce::Rectangle<int> topBarArea, topBarRow, beatboxTrayArea, footerArea, contentArea, pageContentArea;
    juce::Rectangle<int> undoButton, redoButton;
    std::array<juce::Rectangle<int>, 4> pageTabs;
    juce::Rectangle<int> presetDisplay, generationRow;
    juce::Rectangle<int> modeCaption, modeCombo, styleCaption, styleCombo, morphCaption, morphCombo, blendSlider,
        feelCaption, feelCombo, grooveCaption, grooveCombo;
    juce::Rectangle<int> generateGroove, mutate, beatboxRecord, fullArrangementToggle;
    juce::Rectangle<int> beatboxTrayBounds, captureIndicatorBounds, beatboxStatus, inputMeterBounds, inputButton,
        recordButton, captureLengthCombo, loadButton;
};

// Title strip, top bar, beatbox tray, footer and page content areas.
FrameLayout computeFrameLayout (const FrameInput& input);

// One column of lane controls in a lane row.
struct LaneColumn
{
    juce::Rectangle<int> pad, pill, previous, pick, next, reroll, mute, solo;
};

struct LaneRowLayout
{
    juce::Rectangle<int> header, deck, allPrevious, allNext;
    std::array<LaneColumn, 8> lanes;
    LaneColumn rumble; // empty unless the row has the RUMBLE column (it has no reroll)
};

// One bank's lane row inside a deck section: a 20 px header with "< ALL" / "ALL >" and a 74 px deck of
// 8 (or 9 with RUMBLE) columns, 10 px apart, at least 58 px wide, centred.
LaneRowLayout computeLaneRow (juce::Rectangle<int> section, bool hasAllPrevious, bool hasAllNext, bool withRumble,
                              bool liftHeader);

struct SpaceInput
{
    juce::Rectangle<int> pageContentArea;
    int page = galaxyPage;           // GALAXY or BRIDGE
    bool galaxyDockOpen = false;
    bool shadowBankShown = false;
};

struct SpaceLayout
{
    juce::Rectangle<int> laneDeckArea, galaxyDockArea, stageArea, coreSection, shadowSection;
    LaneRowLayout coreRow, shadowRow; // shadowRow is all empty while the Shadow bank is hidden
    // Galaxy dock (all empty unless GALAXY with the dock open).
    juce::Rectangle<int> searchField, addFolder, rescan, loadToLane, favoriteSelected, viewAll, viewFavorites,
        viewHistory, contentOverride, scanProgress, scanStatus, midiRecord, folderList;
    // Stage and the bridge's HUD column (HUD controls empty unless BRIDGE).
    juce::Rectangle<int> galaxyView, bridgeStage, hudColumn, rear, elevationReadout, elevationSlider, movementToggle;
    std::array<juce::Rectangle<int>, 5> movementSliders, movementLabels; // TIME, SIGN, AMT, L/R, F/B
};

// The GALAXY and BRIDGE page body: lane deck, Galaxy dock and stage with the bridge HUD.
SpaceLayout computeSpaceLayout (const SpaceInput& input);
} // namespace editorlayout
