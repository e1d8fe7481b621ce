/*
 * Places lane records as nodes around a listener and turns mouse drags on them back into pan,
 * depth and rear values. setLanes stores the records and starts flashes, buildNodeVisuals places
 * the nodes through the static geometry functions, and mouseDrag runs the same geometry backwards,
 * so a change to one direction needs the matching change in the other. mouseDown picks the lane on
 * which mouseDrag and mouseUp then work. A drag leaves the stored lanes alone and reports through
 * callbacks; the node follows once the edited records come back through setLanes.
 */
#include "views/CommandBridgeCanvas.h"

#include "editor/EditorDrawing.h"

#include <cmath>

using Canvas = TolvaneAudioProcessorEditor::CommandBridgeCanvas;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float dragThresholdPx = 3.0f;
constexpr float hitSlopPx = 10.0f;
}

Canvas::CommandBridgeCanvas()
{
    startTimerHz (60);
}

Canvas::~CommandBridgeCanvas() = default;

//============================================================================== records
// The editor hands the lanes over at every refresh; the stage repaints only when what it shows has changed.
void Canvas::setLanes (std::vector<LaneState> newLanes, bool shadowShown)
{
    // Compared before the move takes newLanes away. The trigger serial is part of the comparison,
    // so a new hit alone causes a repaint.
    const bool changed = newLanes != lanes || shadowShown != shadowLayerShown;
    lanes = std::move (newLanes);
    shadowLayerShown = shadowShown;

    for (const auto& state : lanes)
    {
        if (! tolvane::isValidLane (state.lane))
            continue;
        auto& lastSerial = lastTriggerSerials[bankIndex (state.bank)][state.lane];
        // Tested for difference, not for a greater value, so a serial that wraps to 0 still
        // flashes. Several hits between two refreshes give one flash, and the 0.45 floor lifts
        // soft ones: velocity 0.2 flashes at 0.45.
        if (state.triggerSerial != lastSerial)
        {
            pulses[bankIndex (state.bank)][state.lane] = juce::jmax (0.45f, state.triggerVelocity);
            lastSerial = state.triggerSerial;
        }
    }
    if (changed)
        repaint();
}

void Canvas::setPanMode (TolvaneAudioProcessor::PanMode mode)
{
    if (mode != panMode)
    {
        panMode = mode;
        repaint();
    }
}

void Canvas::setPageEntryProgress (float progress)
{
    progress = juce::jlimit (0.0f, 1.0f, progress);
    if (std::abs (progress - pageEntryProgress) > 0.0001f)
    {
        pageEntryProgress = progress;
        repaint();
    }
}

float Canvas::getPulse (DrumBank bank, int lane) const noexcept
{
    return tolvane::isValidLane (lane) ? pulses[bankIndex (bank)][lane] : 0.0f;
}

//============================================================================== geometry
juce::Rectangle<float> Canvas::getStageBounds (juce::Rectangle<float> bounds)
{
    return bridgeStageBoundsForCanvas (bounds);
}

juce::Rectangle<float> Canvas::getSpatialBounds (juce::Rectangle<float> stage, ViewMode mode)
{
    const auto inner = stage.reduced (10.0f);
    if (mode != ViewMode::ambisonic)
        return inner;
    const float side = juce::jmin (inner.getWidth(), inner.getHeight());
    return juce::Rectangle<float> (side, side).withCentre (inner.getCentre());
}

juce::Point<float> Canvas::getListenerPosition (juce::Rectangle<float> stage, ViewMode mode)
{
    const auto spatial = getSpatialBounds (stage, mode);
    if (mode == ViewMode::ambisonic)
        return spatial.getCentre();
    return { spatial.getCentreX(), spatial.getBottom() - 12.0f };
}

float Canvas::maxOrbitRadius (juce::Rectangle<float> stage, ViewMode mode)
{
    const auto spatial = getSpatialBounds (stage, mode);
    const float w = spatial.getWidth(), h = spatial.getHeight();
    if (mode == ViewMode::ambisonic)
        return juce::jmax (44.0f, 0.5f * juce::jmin (w, h) - 18.0f);
    return juce::jmax (54.0f, juce::jmin (0.5f * w - 10.0f, h - 18.0f));
}

float Canvas::minOrbitRadius (juce::Rectangle<float> stage, ViewMode mode)
{
    // A fraction of the outer radius, so inner stays below outer at any size, as the limits and
    // the division in mouseDrag need.
    return maxOrbitRadius (stage, mode) * (mode == ViewMode::ambisonic ? 0.2f : 0.24f);
}

float Canvas::orbitRadiusForDepth (juce::Rectangle<float> stage, float depth, ViewMode mode)
{
    const float inner = minOrbitRadius (stage, mode), outer = maxOrbitRadius (stage, mode);
    return inner + juce::jlimit (0.0f, 1.0f, depth) * (outer - inner);
}

float Canvas::stereoBiasContribution (const LaneState& state)
{
    return juce::jlimit (-0.32f, 0.32f, state.stereoBias * (0.1f + 0.22f * state.stereoWidth));
}

float Canvas::laneAngle (const LaneState& state, ViewMode mode)
{
    const float shownPan = juce::jlimit (-1.0f, 1.0f, state.pan + stereoBiasContribution (state));
    // The clamp keeps asin in its domain; beyond it the angle would be NaN. Pan 0.5 gives 30
    // degrees, and mouseDrag goes back with sin.
    float theta = std::asin (shownPan);
    if (mode == ViewMode::ambisonic && state.rearHemisphere)
    {
        // Mirrors the angle front to back: 30 degrees becomes 150, and -30 becomes 210, wrapped to
        // -150. The sine, and with it the pan, stays the same.
        theta = pi - theta;
        if (theta > pi)
            theta -= 2.0f * pi;
    }
    return theta;
}

std::vector<Canvas::NodeVisual> Canvas::buildNodeVisuals (juce::Rectangle<float> stage) const
{
    const auto mode = getViewMode();
    const auto listener = getListenerPosition (stage, mode);
    const float entryRadius = 0.44f * minOrbitRadius (stage, mode);

    std::vector<NodeVisual> nodes;
    nodes.reserve (lanes.size());
    for (const auto& state : lanes)
    {
        const bool shadow = state.bank == DrumBank::Shadow;
        const float theta = laneAngle (state, mode);
        const int staggerIndex = state.lane + (shadow ? 8 : 0);

        NodeVisual node;
        node.state = state;
        node.reveal = staggeredPageEntryReveal (pageEntryProgress, staggerIndex, 0.035f, 0.44f);
        const float eased = smoothStep01 (node.reveal);
        // The node sweeps out as it is revealed, from a tenth of its angle on entryRadius, inside
        // the inner ring, to its true angle and depth radius.
        const float shownAngle = theta * (0.1f + 0.9f * eased);
        const float distance = entryRadius + eased * (orbitRadiusForDepth (stage, state.depth, mode) - entryRadius);
        node.position = { listener.x + distance * std::sin (shownAngle), listener.y - distance * std::cos (shownAngle) };
        node.radius = state.selected ? 14.0f : (shadow ? 11.0f : 12.5f);
        node.pulse = juce::jlimit (0.0f, 1.0f, getPulse (state.bank, state.lane));
        nodes.push_back (std::move (node));
    }
    return nodes;
}

const Canvas::NodeVisual* Canvas::hitTestNode (const std::vector<NodeVisual>& nodes, juce::Point<float> point)
{
    // The result points into nodes, so it lasts only as long as the caller's vector. Where nodes
    // overlap, the nearest centre wins.
    const NodeVisual* best = nullptr;
    float bestDistance = 0.0f;
    for (const auto& node : nodes)
    {
        const float distance = node.position.getDistanceFrom (point);
        if (distance <= node.radius + hitSlopPx && (best == nullptr || distance < bestDistance))
        {
            best = &node;
            bestDistance = distance;
        }
    }
    return best;
}

const Canvas::NodeVisual* Canvas::getActiveNodeVisual (const std::vector<NodeVisual>& nodes) const
{
    for (const auto& node : nodes)
    {
        const bool held = draggingLaneValid() && node.state.bank == dragBank && node.state.lane == dragLane;
        if (held || node.state.selected)
            return &node;
    }
    return nodes.empty() ? nullptr : &nodes.front();
}

//============================================================================== dragging
void Canvas::mouseDown (const juce::MouseEvent& event)
{
    const auto nodes = buildNodeVisuals (getStageBounds (getLocalBounds().toFloat()));
    const auto* hit = hitTestNode (nodes, event.position);

    // Cleared before the hit test, so a press on empty stage leaves lane -1 and the drag events
    // after it do nothing.
    dragging = false;
    dragBank = DrumBank::Core;
    dragLane = -1;
    if (hit == nullptr)
        return;

    dragBank = hit->state.bank;
    dragLane = hit->state.lane;
    // Held from the press to the release, so a refresh during the drag cannot shift the value that
    // mouseDrag subtracts.
    dragStereoBias = stereoBiasContribution (hit->state);
    pressPosition = event.position;
    repaint();
    if (onLaneSelected != nullptr)
        onLaneSelected (dragBank, dragLane, event.getNumberOfClicks() >= 2);
}

void Canvas::mouseDrag (const juce::MouseEvent& event)
{
    if (! draggingLaneValid())
        return;

    // The distance is rounded first, so 2.6 px already starts a drag. Once started, it goes on
    // even if the pointer returns to the press point.
    if (! dragging && (float) juce::roundToInt (event.position.getDistanceFrom (pressPosition)) >= dragThresholdPx)
    {
        dragging = true;
        if (onLaneDragStarted != nullptr)
            onLaneDragStarted (dragBank, dragLane);
    }
    if (! dragging)
        return;

    const auto stage = getStageBounds (getLocalBounds().toFloat());
    const auto mode = getViewMode();
    const auto listener = getListenerPosition (stage, mode);
    const float outer = maxOrbitRadius (stage, mode), inner = minOrbitRadius (stage, mode);
    auto offset = event.position - listener;
    bool rear = false;
    float theta = 0.0f;

    if (mode == ViewMode::ambisonic)
    {
        const float length = offset.getDistanceFromOrigin();
        const float clamped = juce::jlimit (inner, outer, length);
        // At the listener itself there is no direction to scale, so the node goes straight up on
        // the inner ring.
        offset = length > 0.0001f ? offset * (clamped / length) : juce::Point<float> (0.0f, -inner);
        theta = std::atan2 (offset.x, -offset.y);
        rear = std::cos (theta) < 0.0f;
    }
    else
    {
        // A pointer level with or below the listener counts as 1 px above it, which keeps the
        // angle in the front half: 100 right and 50 down gives about 89 degrees.
        offset.y = juce::jmin (offset.y, -1.0f);
        theta = juce::jlimit (-pi * 0.5f, pi * 0.5f, std::atan2 (offset.x, -offset.y));
        const float clamped = juce::jlimit (inner, outer, offset.getDistanceFromOrigin());
        offset = { clamped * std::sin (theta), -clamped * std::cos (theta) };
    }

    const float depth = juce::jlimit (0.0f, 1.0f, (offset.getDistanceFromOrigin() - inner) / juce::jmax (1.0f, outer - inner));
    // Takes off what laneAngle adds, so the node lands under the pointer: at 30 degrees with a
    // bias of 0.1 the pan is 0.4, shown again at 0.5.
    const float pan = juce::jlimit (-1.0f, 1.0f, juce::jlimit (-1.0f, 1.0f, std::sin (theta)) - dragStereoBias);
    if (onLaneMoved != nullptr)
        onLaneMoved (dragBank, dragLane, pan, depth, rear);
}

void Canvas::mouseUp (const juce::MouseEvent&)
{
    // The drag is cleared before the callback runs, so isDragging is already false there; a press
    // that never passed the threshold reports no end.
    const bool ended = dragging;
    const auto bank = dragBank;
    const int lane = dragLane;
    dragLane = -1;
    dragging = false;
    dragStereoBias = 0.0f;
    repaint();
    if (ended && onLaneDragEnded != nullptr)
        onLaneDragEnded (bank, lane);
}
