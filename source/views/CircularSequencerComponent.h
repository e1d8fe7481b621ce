#pragma once

#include "core/PluginProcessor.h"
#include "views/FrameDue.h"
#include "views/ShowingAtTick.h"
#include "views/CircularSequencerLayers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

// The ring sequencer of one bank: eight concentric lane rings (THUMP innermost), the RUMBLE ring outside
// them in the Core view, eight satellites around the rings and the playhead hand. It reads and writes the
// processor's pattern store directly and owns no pattern data. Message thread only.
class CircularSequencerComponent : public juce::Component,
                                   private juce::Timer
{
public:
    using DrumBank = TolvaneAudioProcessor::DrumBank;

    // How many positions a lane ring shows; the pattern itself is not changed.
    enum class LaneRate : int { Half = 0, Normal = 1, Double = 2 };

    // Computed on demand from the size and bank, never stored.
    struct Geometry
    {
        juce::Rectangle<float> bounds;
        juce::Point<float> centre;
        float innerRadius = 0.0f;          // lane 0's ring
        float outerLaneRadius = 0.0f;      // lane 7's ring
        float bassRadius = 0.0f;           // the RUMBLE ring (Core view only)
        float laneSpacing = 0.0f;
        float ringThickness = 0.0f;
        float outerRadius = 0.0f;          // end of the spokes and of the playhead hand
        float satelliteOrbitRadius = 0.0f;
        float satelliteRadius = 0.0f;
    };

    // What a point of the view hits: a satellite {lane, -1, satellite}, a RUMBLE step {-1, storage step, bass},
    // a lane step {lane, visual step}, a lane ring away from its steps {lane, -1, laneRing}, or nothing.
    struct HitTarget
    {
        int lane = -1;
        int step = -1;
        bool satellite = false;
        bool bass = false;
        bool laneRing = false;

        bool isValid() const noexcept { return lane >= 0 || bass; }
    };

    enum class DragMode : int
    {
        None = 0,
        PaintOn = 1,      // lane steps to 0.8
        Erase = 2,        // lane steps to 0
        VelocityDraw = 3, // lane steps to the pointer-radius velocity
        Nudge = 4,        // the pressed lane's nudge from the drag angle
        BassPaintOn = 5,  // bass steps to 0.88, auditioned
        BassErase = 6,    // bass steps to 0
        BassPitch = 7     // bass note offset from the vertical drag
    };

    CircularSequencerComponent (TolvaneAudioProcessor& owner, DrumBank bankToShow);
    ~CircularSequencerComponent() override;

    // Called with the bank when the user makes a lane of this view the selected lane (never for RUMBLE steps).
    std::function<void (DrumBank)> onBankFocused;
    // Whether a clock-driven repaint may happen now (see FrameDue).
    FrameDue isFrameDue;

    DrumBank getBank() const noexcept { return bank; }
    bool showsBassLayer() const noexcept { return bank == DrumBank::Core; }

    //============================================================================== rates
    void setLaneRates (const std::array<LaneRate, tolvane::numLanes>& rates);
    void setLaneRate (int lane, LaneRate rate);
    LaneRate getLaneRate (int lane) const noexcept;

    //============================================================================== editing state
    // Switching editing off closes an open gesture and its undo transaction; presses still select lanes,
    // audition satellites and select RUMBLE steps.
    void setEditingEnabled (bool enabled);
    bool isEditingEnabled() const noexcept { return editingEnabled; }
    int getSelectedBassStep() const noexcept { return selectedBassStep; }
    void setSelectedBassStep (int storageStep);

    //============================================================================== geometry and steps
    Geometry computeGeometry() const;
    float getLaneRadius (const Geometry& g, int lane) const noexcept;
    int getBasePatternStepCount() const noexcept;
    float getPatternGridSliceDegrees() const noexcept;
    int getVisualStepCount (int lane) const noexcept;
    float getStepBaseAngleDegrees (int lane, int visualStep) const noexcept;
    // The storage step (0..15) shown at a visual position of a lane ring.
    int visualStepToPatternStep (int lane, int visualStep) const noexcept;
    float getStepAngleDegrees (int lane, int visualStep) const noexcept;
    int getBassVisualStepCount() const noexcept;
    int bassVisualStepToStorageStep (int visualStep) const noexcept;
    float getBassStepBaseAngleDegrees (int visualStep) const noexcept;
    float getBassStepAngleDegrees (int storageStep) const noexcept;
    juce::Rectangle<float> getSatelliteBounds (int lane) const noexcept;

    static juce::Point<float> getPointOnCircle (juce::Point<float> centre, float radius, float angleDegrees) noexcept;
    float getAngleDegreesForPosition (juce::Point<float> position, juce::Point<float> centre) const noexcept;
    float getDistanceFromCenter (juce::Point<float> position, juce::Point<float> centre) const noexcept;

    juce::Colour getLaneColour (int lane) const noexcept;
    bool isLaneMuted (int lane) const noexcept;
    bool isLaneSoloed (int lane) const noexcept;

    //============================================================================== hit testing
    HitTarget hitTestPolarTarget (juce::Point<float> position) const;
    float velocityFromPointer (juce::Point<float> position, const Geometry& g, int lane) const noexcept;

    //============================================================================== painting
    // Redraws up to two cached ring pictures that are not on show (a ring as it looks dimmed or undimmed by hover),
    // so that a later hover change only copies pixels. The timer calls it between paints. Returns true while more
    // may be out of date.
    bool updateHiddenLayers();

    //============================================================================== component
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override;
    void updateAnimationTimerState();
    void rebuildSatelliteBounds (const Geometry& g);

    // How one lane is drawn this paint: its state flags and its display colour.
    struct LaneState
    {
        bool muted = false, silenced = false, dimmedByHover = false, selected = false, soloGlow = false;
        juce::Colour display;
    };

    // One step drawn this paint: a lane step (lane 0..7) or a RUMBLE step (lane -1).
    struct ActiveArc
    {
        int lane = -1;
        float angle = 0.0f, velocity = 0.0f;
        bool haloed = false;
    };

    // The RUMBLE ring's index among the rings (lanes 0..7 come first).
    static constexpr int bassRing = tolvane::numLanes;

    bool anyLaneSoloed() const noexcept;
    LaneState laneState (int lane, int selectedLane, bool anySolo, bool dimmedByHover) const;
    std::array<LaneState, tolvane::numLanes> computeLaneStates (int selectedLane, bool anySolo, bool anyHover) const;

    // An annulus of the cached picture and the rings [firstRing, endRing) drawn in it.
    struct RingBand
    {
        juce::Range<float> radii;
        int firstRing = 0, endRing = 0;
    };
    std::vector<RingBand> computeRingBands (const Geometry& geometry) const;
    bool refreshLayers (const Geometry& geometry, float scale, bool forShow);
    void paintBackground (juce::Graphics& g, const Geometry& geometry);
    void paintRingSlots (juce::Graphics& g, const Geometry& geometry, int ring, const LaneState& state, bool bassDimmed);
    void collectActiveArcs (std::vector<ActiveArc>& arcs) const;
    void paintRingSteps (juce::Graphics& g, const Geometry& geometry, int ring, const LaneState& state, bool bassDimmed);
    void paintPlayhead (juce::Graphics& g, const Geometry& geometry);
    void paintBassNoteLabel (juce::Graphics& g, const Geometry& geometry);
    void paintSatellites (juce::Graphics& g, const std::array<LaneState, tolvane::numLanes>& lanes);
    void paintSatellite (juce::Graphics& g, int lane, const LaneState& state, juce::Rectangle<float> bounds);

    void updateHighlightState (const HitTarget& target);
    void clearHighlightState();
    void focusLane (int lane);
    void beginGestureFromFirstDrag (const juce::MouseEvent& e);
    void beginBassGesture (int storageStep, bool rightButton, float startY);
    void handlePointer (const juce::MouseEvent& e, bool isDrag);
    void handleHit (const HitTarget& target, juce::Point<float> position, bool isDrag, bool rightButton);
    void handleNudge (juce::Point<float> position);
    void handleBassHit (int storageStep, juce::Point<float> position, bool isDrag, bool rightButton);
    void handleLaneStepHit (const HitTarget& target, juce::Point<float> position, bool isDrag, bool rightButton);
    void resetGesture();

    TolvaneAudioProcessor& processor;
    DrumBank bank;
    std::array<std::atomic<float>*, tolvane::numLanes> laneNudgeParams {};
    std::array<std::atomic<float>*, tolvane::numLanes> laneMuteParams {};
    std::array<std::atomic<float>*, tolvane::numLanes> laneSoloParams {};
    std::array<LaneRate, tolvane::numLanes> laneRates {};
    std::array<juce::Rectangle<float>, tolvane::numLanes> satelliteBounds {};

    DragMode dragMode = DragMode::None;
    juce::Point<int> lastEditedCell { -1, -1 };
    int selectedBassStep = -1;
    int dragBassStep = -1;
    int dragBassStartNote = 0;
    float bassDragStartY = 0.0f;
    HitTarget pressedTarget;
    juce::Point<float> mouseDownPosition;
    bool editArmed = false;
    int nudgeLane = -1;
    float nudgeStartAngle = 0.0f;
    float nudgeStartValue = 0.0f;
    float nudgeLastAngle = 0.0f;    // pointer angle at the previous nudge event
    float nudgeTravelDegrees = 0.0f; // unwrapped turn since the press, held within the nudge's range
    int hoveredLane = -1;
    bool hoveredBass = false;
    bool editingEnabled = true;

    // The rings as last drawn, band by band; the hand, the RUMBLE label and the satellites are drawn live over them.
    CircularSequencerLayers layers;
    std::vector<ActiveArc> activeArcs;

    // Each satellite as last drawn, in pixels at the paint's scale, with what it was drawn from.
    struct SatelliteStamp
    {
        juce::Image image;
        juce::Rectangle<int> area; // in component pixels
        std::vector<float> key;
    };
    std::array<SatelliteStamp, tolvane::numLanes> satelliteStamps;
    bool hiddenBandsStale = false; // a band variant not on show may lag behind; the timer redraws it a few at a time

    bool timerRunning = false;
    ShowingAtTick showingAtTick;
    int lastStep = -2;
    double lastPlayheadProgress = -1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CircularSequencerComponent)
};
