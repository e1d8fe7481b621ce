/*
 * Takes in the samples and view settings of the star cloud and turns them into screen positions.
 * Setters store new state, mark the projection dirty where it affects star positions, and ask for
 * a repaint. The projection is computed lazily by the first reader that needs it and shared by
 * later lookups. Pan is added after projection, so moving the view sideways does not recompute the
 * stars.
 */
#include "views/GalaxyCanvas.h"

using namespace tolvane::galaxy;

TolvaneAudioProcessorEditor::SpaceCanvas::SpaceCanvas (TolvaneAudioProcessor&)
    : clock ([] { return animationClockSeconds(); })
{
    // Starts from the present, so the first tick does not measure time from zero.
    lastTickSeconds = now();
}

TolvaneAudioProcessorEditor::SpaceCanvas::~SpaceCanvas()
{
    stopTimer();
}

double TolvaneAudioProcessorEditor::SpaceCanvas::now() const
{
    return clock();
}

void TolvaneAudioProcessorEditor::SpaceCanvas::setClock (std::function<double()> clockSeconds)
{
    clock = clockSeconds != nullptr ? std::move (clockSeconds) : [] { return animationClockSeconds(); };
    // A new clock may count from another origin, so the old tick time cannot be compared with it.
    lastTickSeconds = now();
}

void TolvaneAudioProcessorEditor::SpaceCanvas::setSamples (std::vector<SamplePoint> points, juce::int64 selectedId,
                                                           int folders, bool isScanning, uint64_t revision)
{
    // These comparisons need the old values and must come before the assignments below.
    const bool selectionChanged = selectedId != selectedSampleId;
    const bool revisionChanged = revision != libraryRevision;
    const bool scanStarted = ! scanning && isScanning;

    // Stars from the last paint may no longer match the new set, so presses find none of them
    // until the next paint.
    if (revisionChanged || points.size() != samples.size())
        drawnStars.clear();
    samples = std::move (points);
    // Seeds are matched to samples by the projection, so they must be rebuilt with each new set.
    starSeeds = makeStarSeeds (samples);
    selectedSampleId = selectedId;
    folderCount = folders;
    scanning = isScanning;
    libraryRevision = revision;
    projectionDirty = true;

    // A scan that starts along with a new revision hides the cloud and returns the view to its
    // starting pose; other updates keep the user's zoom and pan.
    if (revisionChanged && scanStarted)
    {
        motionFrozen = false;
        cloudReveal = cloudRevealTarget = 0.0f;
        pitchAngle = -0.16f;
        yawAngle = -0.62f;
        rollAngle = 0.07f;
        motionSpeed = 0.92f;
        viewZoom = 1.0f;
        panOffset = {};
    }

    // A selection change during a scrub restarts the stroke at the current mouse position.
    if (selectionChanged && scrubbing)
        lastScrubPosition = lastMousePosition;

    repaint();
}

void TolvaneAudioProcessorEditor::SpaceCanvas::setScanState (bool isScanning, float progress)
{
    progress = juce::jlimit (0.0f, 1.0f, progress);
    // The difference is taken from the last stored progress, so tiny steps that are skipped still
    // add up until one gets through.
    if (isScanning == scanning && std::abs (progress - scanProgress) < 0.0001f)
        return;

    scanning = isScanning;
    scanProgress = progress;
    repaint();
}

void TolvaneAudioProcessorEditor::SpaceCanvas::setPageEntryProgress (float progress)
{
    progress = juce::jlimit (0.0f, 1.0f, progress);
    if (std::abs (progress - pageEntryProgress) <= 0.0001f)
        return;

    pageEntryProgress = progress;
    projectionDirty = true;
    repaint();
}

void TolvaneAudioProcessorEditor::SpaceCanvas::freezeMotionForNavigation()
{
    motionFrozen = true;
    freezeReleaseStartSeconds = 0.0;
    motionSpeed = 0.0f;
    projectionDirty = true;
    repaint();
}

void TolvaneAudioProcessorEditor::SpaceCanvas::resumeMotionForPresentation()
{
    // motionSpeed is left as it is, so after a freeze the motion starts from zero speed.
    motionFrozen = false;
    freezeReleaseStartSeconds = 0.0;
    repaint();
}

// Returns (-1, -1) for an unknown id, which callers must tell apart from a real place.
juce::Point<float> TolvaneAudioProcessorEditor::SpaceCanvas::getSampleDisplayPoint (juce::int64 id) const
{
    const auto bounds = localArea();
    if (const auto* star = getProjectedSample (id, bounds))
        return star->position + currentPanOffset (bounds);
    return { -1.0f, -1.0f };
}

juce::Rectangle<float> TolvaneAudioProcessorEditor::SpaceCanvas::getTutorialFrameBounds() const
{
    return frameBoundsFor (localArea());
}

juce::Rectangle<float> TolvaneAudioProcessorEditor::SpaceCanvas::getTutorialPlotBounds() const
{
    return plotBoundsFor (localArea());
}

const std::vector<TolvaneAudioProcessorEditor::SpaceCanvas::ProjectedSample>&
TolvaneAudioProcessorEditor::SpaceCanvas::getProjectedSamples (juce::Rectangle<float> bounds) const
{
    const auto rounded = bounds.toNearestInt();
    // Anything that changes an input of the projection must set projectionDirty, since only the
    // flag and the rounded bounds are checked here.
    if (! projectionDirty && projectedBounds == rounded)
        return projectedSamples;

    projectionDirty = false;
    projectedBounds = rounded;

    ProjectionInput view;
    view.pitch = pitchAngle;
    view.yaw = yawAngle;
    view.roll = rollAngle;
    view.frozen = motionFrozen;
    view.zoom = viewZoom;
    view.cloudReveal = cloudReveal;
    view.pageEntry = pageEntryProgress;
    view.selectedId = selectedSampleId;
    projectSamples (samples, starSeeds, view, bounds, projectedSamples);
    return projectedSamples;
}

// The pointer refers into the shared projection buffer, so use it before anything can project
// again.
const TolvaneAudioProcessorEditor::SpaceCanvas::ProjectedSample*
TolvaneAudioProcessorEditor::SpaceCanvas::getProjectedSample (juce::int64 id, juce::Rectangle<float> bounds) const
{
    for (const auto& star : getProjectedSamples (bounds))
        if (star.sampleId == id)
            return &star;
    return nullptr;
}

juce::Point<float> TolvaneAudioProcessorEditor::SpaceCanvas::currentPanOffset (juce::Rectangle<float> bounds) const
{
    // Measured from the press rather than summed per event: start offset (10, 0), press at (100,
    // 50) and mouse at (130, 60) give (40, 10) before clamping.
    if (panning)
        return clampPanOffset (panStartOffset + (lastMousePosition - panStartMouse), bounds, viewZoom);
    return clampPanOffset (panOffset, bounds, viewZoom);
}

juce::Point<float> TolvaneAudioProcessorEditor::SpaceCanvas::sampleToPoint (const SamplePoint& point,
                                                                            juce::Rectangle<float> bounds) const
{
    if (const auto* star = getProjectedSample (point.id, bounds))
        return star->position + currentPanOffset (bounds);
    // Unlike getSampleDisplayPoint, a sample without a star gets the plot centre, a usable place
    // on the canvas.
    return plotBoundsFor (bounds).getCentre() + currentPanOffset (bounds);
}

const TolvaneAudioProcessor::SamplePoint* TolvaneAudioProcessorEditor::SpaceCanvas::getSelectedSample() const
{
    for (const auto& point : samples)
        if (point.id == selectedSampleId)
            return &point;
    // Null when nothing is selected or the selected id is not among the current samples.
    return nullptr;
}
