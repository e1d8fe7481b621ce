#pragma once

#include "editor/PluginEditor.h"
#include "views/FrameDue.h"
#include "views/ShowingAtTick.h"
#include "views/GalaxyMath.h"
#include "views/GalaxyStarStamps.h"

// The GALAXY page's star map: the visible library samples as a slowly turning cloud. It never calls the
// processor: the editor feeds it through the setters and it reports choices through onSampleChosen.
// Message thread only. GalaxyCanvas.cpp (intake and view transform), GalaxyNavigation.cpp (gestures),
// GalaxyPainting.cpp (motion and painting).
class TolvaneAudioProcessorEditor::SpaceCanvas : public juce::Component,
                                                 public juce::Timer
{
public:
    using ProjectedSample = tolvane::galaxy::ProjectedStar;

    struct SampleHit
    {
        juce::int64 sampleId = -1;
    };

    enum class DragDirection : int { Left = 0, Right = 1, Up = 2, Down = 3 };

    explicit SpaceCanvas (TolvaneAudioProcessor& owner);
    ~SpaceCanvas() override;

    // (sample id, double click); -1 clears the selection.
    std::function<void (juce::int64 id, bool doubleClick)> onSampleChosen;
    // Whether a clock-driven repaint may happen now (see FrameDue).
    FrameDue isFrameDue;

    void setSamples (std::vector<SamplePoint> points, juce::int64 selectedId, int folders, bool isScanning,
                     uint64_t revision);
    void setScanState (bool isScanning, float progress);
    void setPageEntryProgress (float progress);
    void freezeMotionForNavigation();
    void resumeMotionForPresentation();

    juce::Point<float> getSampleDisplayPoint (juce::int64 id) const;
    juce::Rectangle<float> getTutorialFrameBounds() const;
    juce::Rectangle<float> getTutorialPlotBounds() const;

    const std::vector<SamplePoint>& getSamples() const noexcept { return samples; }
    juce::int64 getSelectedSampleId() const noexcept { return selectedSampleId; }
    float getPageEntryProgress() const noexcept { return pageEntryProgress; }

    // The clock of the motion and the twinkles, in seconds (the high-resolution counter by default).
    void setClock (std::function<double()> clockSeconds);
    // One tick of the motion at the given time; true when something moved. The canvas repaints the motion on
    // the first tick whose frame is due.
    bool advanceMotion (double nowSeconds);

    // "<n> visible  /  <n> folders  /  scanning".
    static juce::String statusText (size_t visibleCount, int folders, bool isScanning);
    // The selected sample's second line: its kind and its folder.
    static juce::String selectionDetailText (const SamplePoint& point);
    // The wordmark top left, or its name in text when drawWordmark draws nothing.
    static void drawCornerWordmark (juce::Graphics& g,
                                    const std::function<bool (juce::Graphics&, juce::Rectangle<float>)>& drawWordmark);

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify (const juce::MouseEvent& event, float scaleFactor) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;

private:
    friend struct GalaxyTestAccess;

    double now() const;
    juce::Rectangle<float> localArea() const { return getLocalBounds().toFloat(); }
    void updateAnimationTimerState();

    const std::vector<ProjectedSample>& getProjectedSamples (juce::Rectangle<float> bounds) const;
    const ProjectedSample* getProjectedSample (juce::int64 id, juce::Rectangle<float> bounds) const;
    juce::Point<float> currentPanOffset (juce::Rectangle<float> bounds) const;
    juce::Point<float> sampleToPoint (const SamplePoint& point, juce::Rectangle<float> bounds) const;
    const SamplePoint* getSelectedSample() const;

    SampleHit sampleHitForPosition (juce::Point<float> point, float radius) const;
    // A press against the stars of the last painted frame, the one the user aimed at while the cloud turned.
    SampleHit sampleHitInDrawnFrame (juce::Point<float> point, float minimumRadius) const;
    SampleHit sampleHitAlongSegment (juce::Point<float> from, juce::Point<float> to, float radius) const;
    static float distanceToSegment (juce::Point<float> point, juce::Point<float> start, juce::Point<float> end);
    static DragDirection directionForDelta (juce::Point<float> delta);
    juce::int64 nextSampleForDirection (DragDirection direction, juce::Rectangle<float> bounds) const;
    void applyZoomAtPosition (juce::Point<float> point, float factor);
    static float clampViewZoom (float zoom) { return juce::jlimit (1.0f, 3.0f, zoom); }
    void resetViewTransform();
    void chooseFromScrub (juce::int64 id);

    bool prepareFrameLayer (juce::Rectangle<float> bounds, float scale) const;
    void paintDust (juce::Rectangle<float> bounds, double t, float scale) const;
    void paintEmptyCloud (juce::Graphics& g, juce::Rectangle<float> plot, double t) const;
    void paintStars (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Rectangle<float> plot, float pulse,
                     float scale) const;
    void paintTexts (juce::Graphics& g) const;

    std::vector<SamplePoint> samples;
    std::vector<tolvane::galaxy::StarSeed> starSeeds; // per sample, computed once
    mutable std::vector<ProjectedSample> projectedSamples;
    mutable juce::Rectangle<int> projectedBounds;
    mutable bool projectionDirty = true;
    juce::int64 selectedSampleId = -1;
    uint64_t libraryRevision = 0;
    int folderCount = 0;
    bool scanning = false;
    bool motionFrozen = false;
    bool scrubbing = false;
    bool panning = false;
    bool viewResetClick = false;
    bool panMoved = false;
    float scanProgress = 0.0f;
    float cloudReveal = 0.0f;
    float cloudRevealTarget = 0.0f;
    float pageEntryProgress = 1.0f;
    float pitchAngle = -0.18f;
    float yawAngle = -0.62f;   // kept within one turn
    float rollAngle = 0.07f;   // kept within one turn
    float motionSpeed = 0.0f;  // rad/s of yaw
    bool animationTimerRunning = false;
    ShowingAtTick showingAtTick;
    std::function<double()> clock;
    bool motionRepaintPending = false;
    double lastTickSeconds = 0.0;
    double freezeReleaseStartSeconds = 0.0;
    juce::Point<float> lastScrubPosition, panStartMouse, panStartOffset;
    float viewZoom = 1.0f;
    juce::Point<float> panOffset;
    juce::Point<float> lastMousePosition;

    mutable juce::Image backdropLayer;              // backdrop and ambient glows, which only the size changes
    mutable juce::Image frameLayer;                 // backdrop, dust and cloud of the paint in progress
    mutable tolvane::galaxy::StarStamps starStamps; // their shapes, rendered once per size and sub-pixel place

    // The hittable stars as the last paint drew them: on-screen place (pan included) and drawn radius, in
    // far-to-near order; empty before the first paint of the current sample set.
    struct DrawnStar
    {
        juce::int64 sampleId;
        juce::Point<float> position;
        float radius;
    };
    mutable std::vector<DrawnStar> drawnStars;
};
