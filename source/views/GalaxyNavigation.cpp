/*
 * Turns mouse, wheel and pinch input on the canvas into sample choices, pans and zooms. A press
 * picks the gesture by setting scrubbing, panning or viewResetClick; dragging reads these flags to
 * decide what movement means, and the release clears them. Scrubbing looks for a star under the
 * pointer, then along the path just travelled, then steps to a neighbour in the drag direction.
 * Presses are tested against the last painted stars, drags against the current projection.
 */
#include "views/GalaxyCanvas.h"

#include <unordered_set>

using namespace tolvane::galaxy;

namespace
{
constexpr float pressHitRadius = 16.0f;
constexpr float scrubHitRadius = 20.0f;
constexpr float scrubPathRadius = 18.0f;
constexpr float scrubStepDistance = 18.0f;
} // namespace

// Returns the star nearest to the segment within radius, the limit included. Projected positions
// leave the pan out, so it is added before measuring. On equal distances the earlier star stays,
// because a later one has to be strictly closer.
TolvaneAudioProcessorEditor::SpaceCanvas::SampleHit
TolvaneAudioProcessorEditor::SpaceCanvas::sampleHitAlongSegment (juce::Point<float> from, juce::Point<float> to,
                                                                 float radius) const
{
    const auto bounds = localArea();
    const auto pan = currentPanOffset (bounds);
    SampleHit hit;
    float best = radius;
    for (const auto& star : getProjectedSamples (bounds))
    {
        if (star.visibility <= hittableVisibility)
            continue;
        const float distance = distanceToSegment (star.position + pan, from, to);
        if (distance <= radius && (hit.sampleId < 0 || distance < best))
        {
            hit.sampleId = star.sampleId;
            best = distance;
        }
    }
    return hit;
}

TolvaneAudioProcessorEditor::SpaceCanvas::SampleHit
TolvaneAudioProcessorEditor::SpaceCanvas::sampleHitForPosition (juce::Point<float> point, float radius) const
{
    return sampleHitAlongSegment (point, point, radius);
}

// The drawn frame may hold stars of samples since filtered out; those are passed over.
TolvaneAudioProcessorEditor::SpaceCanvas::SampleHit
TolvaneAudioProcessorEditor::SpaceCanvas::sampleHitInDrawnFrame (juce::Point<float> point, float minimumRadius) const
{
    if (drawnStars.empty())
        return sampleHitForPosition (point, minimumRadius);

    std::unordered_set<juce::int64> listed;
    for (const auto& sample : samples)
        listed.insert (sample.id);

    SampleHit hit;
    float best = 0.0f;
    for (const auto& star : drawnStars)
    {
        const float distance = point.getDistanceFrom (star.position);
        // Drawn positions already contain the pan. A star of radius 2.9 reaches 6.9 here, so a
        // minimum of 16 decides. The lookup in listed comes last and runs just for stars that
        // could win.
        if (distance <= juce::jmax (minimumRadius, star.radius + 4.0f) && (hit.sampleId < 0 || distance < best)
            && listed.count (star.sampleId) > 0)
        {
            hit.sampleId = star.sampleId;
            best = distance;
        }
    }
    return hit;
}

float TolvaneAudioProcessorEditor::SpaceCanvas::distanceToSegment (juce::Point<float> point, juce::Point<float> start,
                                                                   juce::Point<float> end)
{
    const auto d = end - start;
    const float lengthSquared = d.x * d.x + d.y * d.y;
    // A segment this short has no usable direction, and dividing by its squared length could
    // divide by zero.
    if (lengthSquared <= 0.0001f)
        return point.getDistanceFrom (start);

    const auto rel = point - start;
    // t is the projection onto the segment, held to its ends. From (0,0) to (10,0), the point
    // (14,3) gives 140 / 100 = 1.4, limited to 1, so the distance is measured to (10,0) and is 5.
    const float t = juce::jlimit (0.0f, 1.0f, (rel.x * d.x + rel.y * d.y) / lengthSquared);
    return point.getDistanceFrom (start + d * t);
}

TolvaneAudioProcessorEditor::SpaceCanvas::DragDirection
TolvaneAudioProcessorEditor::SpaceCanvas::directionForDelta (juce::Point<float> delta)
{
    // Ties count as horizontal, and a zero delta gives Right.
    if (std::abs (delta.x) >= std::abs (delta.y))
        return delta.x < 0.0f ? DragDirection::Left : DragDirection::Right;
    return delta.y < 0.0f ? DragDirection::Up : DragDirection::Down;
}

// Returns -1 when nothing is selected or no star lies in that direction.
juce::int64 TolvaneAudioProcessorEditor::SpaceCanvas::nextSampleForDirection (DragDirection direction,
                                                                              juce::Rectangle<float> bounds) const
{
    const auto* selected = getSelectedSample();
    if (selected == nullptr)
        return -1;

    const auto from = sampleToPoint (*selected, bounds);
    const bool horizontal = direction == DragDirection::Left || direction == DragDirection::Right;
    const float sign = (direction == DragDirection::Left || direction == DragDirection::Up) ? -1.0f : 1.0f;
    const juce::Point<float> forward = horizontal ? juce::Point<float> { sign, 0.0f } : juce::Point<float> { 0.0f, sign };
    const juce::Point<float> side = horizontal ? juce::Point<float> { 0.0f, 1.0f } : juce::Point<float> { 1.0f, 0.0f };

    const auto pan = currentPanOffset (bounds);
    juce::int64 bestId = -1;
    float bestScore = 0.0f;
    for (const auto& star : getProjectedSamples (bounds))
    {
        if (star.sampleId == selectedSampleId || star.visibility <= hittableVisibility)
            continue;
        const auto d = star.position + pan - from;
        const float along = d.x * forward.x + d.y * forward.y;
        if (along <= 5.0f)
            continue;
        const float across = std::abs (d.x * side.x + d.y * side.y);
        // The search area is a corridor 26 to either side that widens with distance: at 20 ahead
        // it allows 26, at 100 ahead 90.
        if (across > juce::jmax (26.0f, 0.9f * along))
            continue;
        // Sideways offset costs more than distance. A star 60 ahead and 10 aside scores 82 and
        // beats one 40 ahead and 30 aside, which scores 106.
        const float score = 2.2f * across + along;
        if (bestId < 0 || score < bestScore)
        {
            bestId = star.sampleId;
            bestScore = score;
        }
    }
    return bestId;
}

void TolvaneAudioProcessorEditor::SpaceCanvas::mouseDown (const juce::MouseEvent& event)
{
    if (samples.empty() || onSampleChosen == nullptr)
        return;

    const auto position = event.position;
    const auto hit = sampleHitInDrawnFrame (position, pressHitRadius);
    if (hit.sampleId >= 0)
    {
        // The gesture state is complete before the callback runs, which learns of a double click
        // by its second argument.
        freezeMotionForNavigation();
        scrubbing = event.getNumberOfClicks() <= 1;
        panning = viewResetClick = false;
        lastScrubPosition = lastMousePosition = position;
        repaint();
        onSampleChosen (hit.sampleId, event.getNumberOfClicks() > 1);
        return;
    }

    if (event.getNumberOfClicks() >= 2)
    {
        viewResetClick = true;
        resetViewTransform();
        scrubbing = panning = panMoved = false;
        lastMousePosition = position;
        return;
    }

    scrubbing = viewResetClick = panMoved = false;
    panning = true;
    panStartMouse = lastMousePosition = position;
    panStartOffset = panOffset;
    repaint();
}

void TolvaneAudioProcessorEditor::SpaceCanvas::chooseFromScrub (juce::int64 id)
{
    lastScrubPosition = lastMousePosition;
    if (onSampleChosen != nullptr)
        onSampleChosen (id, false);
}

void TolvaneAudioProcessorEditor::SpaceCanvas::mouseDrag (const juce::MouseEvent& event)
{
    const auto previous = lastMousePosition;
    lastMousePosition = event.position;
    repaint();

    if (panning)
    {
        if (event.getDistanceFromDragStart() > 3)
            panMoved = true;
        return;
    }

    if (! scrubbing || getSelectedSample() == nullptr)
        return;

    const auto pointer = lastMousePosition;
    // The second search catches stars that a fast drag jumped over. The star already selected is
    // passed over, so the path search or the step below can still find another.
    for (const auto hit : { sampleHitForPosition (pointer, scrubHitRadius),
                            sampleHitAlongSegment (previous, pointer, scrubPathRadius) })
    {
        if (hit.sampleId >= 0 && hit.sampleId != selectedSampleId)
        {
            chooseFromScrub (hit.sampleId);
            return;
        }
    }

    // When no neighbour is found, lastScrubPosition stays, so the travel keeps adding up and the
    // next event tries again.
    if (pointer.getDistanceFrom (lastScrubPosition) >= scrubStepDistance)
    {
        const auto next = nextSampleForDirection (directionForDelta (pointer - lastScrubPosition), localArea());
        if (next >= 0 && next != selectedSampleId)
            chooseFromScrub (next);
    }
}

void TolvaneAudioProcessorEditor::SpaceCanvas::mouseUp (const juce::MouseEvent&)
{
    // The release after a reset must not count as a click on empty space.
    if (viewResetClick)
    {
        viewResetClick = scrubbing = panning = panMoved = false;
        return;
    }

    if (panning)
    {
        panOffset = currentPanOffset (localArea());
        // A press that moved no more than 3 units is a click on empty space: it drops the
        // selection with id -1, or lets motion resume if there is none.
        if (! panMoved)
        {
            if (getSelectedSample() != nullptr && onSampleChosen != nullptr)
                onSampleChosen (-1, false);
            else
                resumeMotionForPresentation();
        }
    }

    scrubbing = panning = panMoved = false;
    repaint();
}

void TolvaneAudioProcessorEditor::SpaceCanvas::mouseWheelMove (const juce::MouseEvent& event,
                                                              const juce::MouseWheelDetails& wheel)
{
    if (samples.empty() || ! plotBoundsFor (localArea()).contains (event.position))
        return;

    const float delta = std::abs (wheel.deltaY) >= std::abs (wheel.deltaX) ? wheel.deltaY : wheel.deltaX;
    if (std::abs (delta) <= 0.0001f)
        return;

    // The exponential makes opposite wheel turns cancel: 0.1 zooms by 1.22 and -0.1 by 0.82. The
    // limit keeps one event between about 0.30 and 3.32.
    applyZoomAtPosition (event.position, std::exp (2.0f * juce::jlimit (-0.6f, 0.6f, delta)));
}

void TolvaneAudioProcessorEditor::SpaceCanvas::mouseMagnify (const juce::MouseEvent& event, float scaleFactor)
{
    if (samples.empty() || scaleFactor <= 0.0f || ! plotBoundsFor (localArea()).contains (event.position))
        return;

    applyZoomAtPosition (event.position, scaleFactor);
}

void TolvaneAudioProcessorEditor::SpaceCanvas::applyZoomAtPosition (juce::Point<float> point, float factor)
{
    const auto bounds = localArea();
    const auto plot = plotBoundsFor (bounds);
    if (factor <= 0.0f || plot.isEmpty())
        return;

    const float oldZoom = viewZoom;
    const float newZoom = clampViewZoom (oldZoom * factor);
    if (std::abs (newZoom - oldZoom) < 0.0001f)
        return;

    freezeMotionForNavigation();

    const auto anchor = plot.getConstrainedPoint (point);
    const auto pan = currentPanOffset (bounds);
    // Keeps the point under the pointer in place. From zoom 1 to 2 with no pan and the pointer 100
    // right of centre, rel is 100 and the new pan -100: a star there moves out to 200 and the pan
    // brings it back to 100. The pan limit can override this.
    const auto rel = (anchor - plot.getCentre()) - pan;
    viewZoom = newZoom;
    panOffset = clampPanOffset (pan + rel * (1.0f - newZoom / oldZoom), bounds, newZoom);
    projectionDirty = true;
    repaint();
}

void TolvaneAudioProcessorEditor::SpaceCanvas::resetViewTransform()
{
    if (std::abs (viewZoom - 1.0f) < 0.0001f && panOffset.getDistanceFromOrigin() < 0.5f)
        return;

    viewZoom = 1.0f;
    panOffset = {};
    projectionDirty = true;
    repaint();
}
