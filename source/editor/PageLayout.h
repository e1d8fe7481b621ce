#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <utility>

// The ORBIT and LAB page bodies and the footer as plain rectangles, computed from the areas the frame
// layout hands over and the editor's flags. A control a page does not use keeps empty bounds.

namespace editorlayout
{
using Rect = juce::Rectangle<int>;

//============================================================================== ORBIT
// Core and Shadow circular-sequencer squares in an area (at least 240 px alone, 220 px each side by side).
std::pair<Rect, Rect> splitOrbitAreas (Rect area, bool shadowShown);
// Core and Shadow step-grid areas: the area, or two halves around a gap of 14 % (124..168 px).
std::pair<Rect, Rect> splitStepGridAreas (Rect area, bool shadowShown);

// ORBIT's rows, shared by the layout and the painting.
struct OrbitRows
{
    Rect sceneTitleRow, sceneRow, viewTitleRow, middle, hudRow, songRow;
};
OrbitRows computeOrbitRows (Rect pageContentArea);
// The sequencer view areas of a middle area, Core first (the Shadow one empty while it is hidden).
std::pair<Rect, Rect> orbitViewAreas (Rect middle, bool gridView, bool shadowShown);
// The HUD panel: up to 1040 px wide, 52 px high, centred in the HUD row.
Rect orbitHudPanel (const OrbitRows& rows);
// The HUD's title line (dot and title): the top 17 px of its 300 px column, less the right 252 px (bass HUD)
// or 238 px (lane HUD), and never reaching the first control of the HUD's own top strip.
Rect orbitHudTitleLine (Rect hudPanel, bool bassHud);

struct OrbitInput
{
    Rect pageContentArea;
    bool gridView = false;       // RINGS when false
    bool shadowShown = false;
    bool shadowHud = false;      // the HUD follows the Shadow bank (only while it is shown)
    bool bassHud = false;        // a RUMBLE step is selected in the visible Core view
    int visibleSlotCount = 1;    // groove-slot buttons shown, 1..9
    bool showAddSlot = true, showCopy = false;
    int barCount = 4;            // song bars, 1..16
};

struct OrbitLayout
{
    OrbitRows rows;
    Rect middle; // the sequencer views' area: the rows' middle area without its top 4 px
    // Scene row, left block.
    Rect sceneStore, sceneClear, shadowAssist;
    std::array<Rect, 4> scenes;
    // Scene row, right block.
    Rect grooveClear, rings, grid, gridSize, addSlot, copy, shadowButton;
    std::array<Rect, 9> slots;
    // Sequencer views and SHADOW BLEND.
    Rect coreRings, shadowRings, coreGrid, shadowGrid, blendLabel, blendKnob;
    // Song row.
    std::array<Rect, 16> songBars;
    Rect addBar;
    // HUD: panel, top strip and detail strip.
    Rect hudPanel, tuneAllOctave, tuneAllNote, tuneAll;
    Rect stepUpOctave, stepDownOctave, stepNext, stepNote, stepPrevious, rumbleReadout;
    // Lane HUD: VOL, PAN, TUNE, DECAY, TONE, then GROOVE, SHIFT, CHANCE, WHEN, CUT.
    std::array<Rect, 5> laneKnobCaptions, laneKnobs;
    Rect grooveCaption, shiftCaption, chanceCaption, whenCaption, cutCaption;
    Rect grooveCombo, shiftKnob, chanceKnob, whenCombo, cutCombo;
    // Bass HUD: ten RUMBLE knobs, the step SHIFT, MODE and CLEAN.
    std::array<Rect, 10> rumbleCaptions, rumbleKnobs;
    Rect stepShiftCaption, stepShiftKnob, modeCaption, modeCombo, retrigCaption, cleanToggle;
};

OrbitLayout computeOrbitLayout (const OrbitInput& input);

//============================================================================== LAB
struct LabInput
{
    Rect pageContentArea;
    bool labEnabled = false;
    std::array<bool, 3> spectral {}; // the slot's effect is the spectral filter (it shows the shape source)
};

struct LabSlotLayout
{
    Rect title, lock, on, effect, target, routing, shapeSource;
    std::array<Rect, 3> captions, knobs; // AMOUNT, MOTION, MIX
};

struct LabLayout
{
    Rect grooveClear, enableLab, diceChain, clearLab, cardArea;
    std::array<Rect, 3> cards;
    std::array<LabSlotLayout, 3> slots; // all empty while the Lab is off
};

LabLayout computeLabLayout (const LabInput& input);

//============================================================================== footer
struct FooterInput
{
    Rect footerArea;
    int page = 0; // GALAXY 0, BRIDGE 1, ORBIT 2, LAB 3
    // ORBIT: the width each global knob's cell needs (its caption and read-out at their minimum scale,
    // the 42 px knob; TEMPO with its "1/2" button); 0 asks for nothing beyond the row's own widths.
    std::array<int, 6> knobNeeds {};
};

struct FooterLayout
{
    Rect outputMeter;
    std::array<int, 6> knobCellWidths {};
    std::array<Rect, 6> knobCaptions, knobs; // both labels of a knob share its caption row
    Rect halfTempo;
    Rect kickDuck, duckAuto, duckLabel, duckAmount, attackLabel, duckAttack, releaseLabel, duckRelease;
    Rect grooveLabel, grooveCombo;
    Rect panLabel, hrtfLabel, panCombo, hrtfCombo, diceMovement;
};

// The Part's widths of the ORBIT global knobs for the room they share, with a knob short of its need given
// the missing pixels from the others in proportion to their surplus over their own need.
std::array<int, 6> orbitGlobalKnobWidths (int total, const std::array<int, 6>& needs);

FooterLayout computeFooterLayout (const FooterInput& input);
} // namespace editorlayout
