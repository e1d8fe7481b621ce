#pragma once

#include "editor/GrainLayer.h"
#include "editor/LabCloudLayers.h"
#include "editor/OrbitPainting.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

// What the editor paints beneath its controls, from a snapshot of the editor's fields. The editor's paint
// fills an EditorPaintState and hands it to its EditorPaintCache, which paints the window in this order:
// frame, page decorations, Lab slot cards, footer divider. What moves on the LAB cards (clouds, the hover
// summary) is painted over it afterwards (LabPagePainting.h).

struct EditorPaintState
{
    juce::Rectangle<int> localBounds;
    int page = 0;                         // GALAXY 0, BRIDGE 1, ORBIT 2, LAB 3
    bool galaxyDockOpen = false;
    bool shadowBankShown = false;
    float beatboxTrayReveal = 0.0f;
    juce::Rectangle<float> tabSelectorTrack; // empty: no tab highlight
    float tabSelectorX = 0.0f, tabSelectorWidth = 0.0f;
    juce::Rectangle<int> titleStripBounds, lockupBounds;
    juce::Colour coreAccent;              // accent of the selected Core lane
    bool labEnabled = false;              // LAB: effect cards; else placeholders
    std::array<int, 3> labCardTypes {};   // LabEffectType of each slot's card
    std::array<bool, 3> labCardActive {};
    std::array<float, 3> labCardReveal { 1.0f, 1.0f, 1.0f }; // each card's page-entry reveal
    OrbitPaintInput orbit;                // ORBIT: labels, view titles and the lane sound HUD
    double timeSeconds = 0.0;             // the clock the grain twinkles with
};

// Background, window panel and glows, title strip with the lockup, top bar, tab highlight, footer and
// content panels, the seams between them and the corner brackets.
void paintEditorFrame (juce::Graphics& g, const EditorPaintState& state);
// The GALAXY and BRIDGE decorations: the Galaxy dock panel, the lane deck and its titled sections.
void paintSpacePageDecorations (juce::Graphics& g, const EditorPaintState& state);
// The 2 px track under the tab row, with the highlight from x over width on it; nothing when track is empty.
// Nothing else of the window reaches its pixels, so it may be drawn over the rest of the picture.
void paintTabHighlight (juce::Graphics& g, juce::Rectangle<float> track, float x, float width);
// The footer's thin divider line, on every page.
void paintFooterDivider (juce::Graphics& g, const EditorPaintState& state);
// Everything above, in order, with the Lab slot cards after the page decorations.
void paintEditorWindow (juce::Graphics& g, const EditorPaintState& state);

// The editor's painting kept between paints. Only the panels' grain moves with time, so the rest of the
// picture is kept as a still image, made once it has held still for two paints; each paint draws the grain
// of the moment into it (GrainLayer) and copies it. A picture painted directly takes each LAB card that is
// sliding in from the picture of it made when its slide began (LabSlideLayer). Grain that later painting (seams, text, the tab
// highlight, panels on panels) hides is left out, as it would be hidden.
class EditorPaintCache
{
public:
    void paint (juce::Graphics& g, const EditorPaintState& state);
    void clear();

    // Called by each refresh with whether anything the still shows is moving. Once a paint that drew the
    // window directly came while nothing moved, the still of what it painted is made here, ahead of the next
    // paint, which then only copies it: true when it was made.
    bool prepare (bool resting);

    using Grain = PanelGrain;

    // The still the last paint copied, or the one made since for what it painted, at one pixel per point with
    // the window's origin at its top left, and a number that changes whenever it is painted anew (between,
    // only grain outside the covers twinkles in it); null when that paint drew the window directly or at
    // another scale, and nothing was made since.
    const juce::Image* getPaintedStill() const noexcept { return stillPainted ? &still : nullptr; }
    juce::uint32 getStillGeneration() const noexcept { return stillGeneration; }
    // A LAB card's picture while it slides in.
    const LabSlideLayer& getLabSlide (int slot) const noexcept { return labSlides[(size_t) juce::jlimit (0, 2, slot)]; }
    // What the last paint painted; none before the first.
    const EditorPaintState* getLastState() const noexcept { return hasLastState ? &lastState : nullptr; }

private:
    void makeStill (const EditorPaintState& state, float scale);

    juce::Image still;
    float stillScale = 0.0f, lastScale = 0.0f;
    EditorPaintState stillState, lastState;
    bool hasLastState = false, stillPainted = false;
    bool resting = false, lastPaintResting = false;
    juce::uint32 stillGeneration = 0;
    std::vector<Grain> grains;
    std::vector<juce::Rectangle<float>> covers;
    GrainLayer grainLayer;
    std::array<LabSlideLayer, 3> labSlides; // the LAB cards, while they slide in
};
