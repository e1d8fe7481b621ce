/*
 * Turns mouse events on the ring view into selection changes and pattern edits. A press moves the
 * selection and arms editing without writing a step; the first drag past a small distance picks a
 * gesture mode from what was pressed, while a release without a gesture runs the press as a click
 * edit. Both routes meet in handleHit, which passes the target to the nudge, bass or lane-step
 * handler, and these write to the processor. The mode, pressed target and last edited cell carry a
 * gesture between events, and its writes lie inside an undo transaction.
 */
#include "views/CircularSequencerComponent.h"
#include "views/CircularSequencerMath.h"

using tolvane::rings::signedAngularDeltaDegrees;

namespace
{
// A step counts as on above this velocity, so a left press on it erases; at or below it the press
// paints.
constexpr float activeThreshold = 0.001f;
constexpr float dragThreshold = 3.5f;
constexpr float paintVelocity = 0.8f;
constexpr float bassPaintVelocity = 0.88f;
constexpr float auditionVelocity = 0.92f;
constexpr int bassCellRow = 8; // the row of bass cells in lastEditedCell
} // namespace

//============================================================================== hover
void CircularSequencerComponent::updateHighlightState (const HitTarget& target)
{
    // The bass ring has no lane number, so hovering it is stored as lane -1 plus the bass flag,
    // and both have to match before the repaint is skipped.
    const int lane = target.bass ? -1 : juce::jmax (-1, target.lane);
    if (lane == hoveredLane && target.bass == hoveredBass)
        return;
    hoveredLane = lane;
    hoveredBass = target.bass;
    repaint();
}

void CircularSequencerComponent::clearHighlightState()
{
    if (hoveredLane < 0 && ! hoveredBass)
        return;
    hoveredLane = -1;
    hoveredBass = false;
    repaint();
}

void CircularSequencerComponent::mouseMove (const juce::MouseEvent& e)
{
    updateHighlightState (hitTestPolarTarget (e.position));
}

void CircularSequencerComponent::mouseExit (const juce::MouseEvent&)
{
    clearHighlightState();
}

//============================================================================== gestures
void CircularSequencerComponent::focusLane (int lane)
{
    processor.setSelectedLane (bank, lane);
    if (onBankFocused)
        onBankFocused (bank);
}

void CircularSequencerComponent::mouseDown (const juce::MouseEvent& e)
{
    dragMode = DragMode::None;
    lastEditedCell = { -1, -1 };
    pressedTarget = hitTestPolarTarget (e.position);
    mouseDownPosition = e.position;
    editArmed = editingEnabled;
    updateHighlightState (pressedTarget);

    if (! pressedTarget.isValid())
        return;

    if (pressedTarget.satellite)
    {
        // The press is fully handled here. Disarming keeps a drag from starting a gesture and
        // keeps mouseUp from treating the press as a click, which would audition the lane a second
        // time.
        editArmed = false;
        processor.setSelectedLane (bank, pressedTarget.lane);
        processor.auditionLane (bank, pressedTarget.lane, auditionVelocity);
        if (onBankFocused)
            onBankFocused (bank);
    }
    else if (pressedTarget.bass)
    {
        // Selecting a RUMBLE step leaves the lane selection and the edited bank alone.
        selectedBassStep = pressedTarget.step;
    }
    else
    {
        selectedBassStep = -1;
        focusLane (pressedTarget.lane);
    }
    repaint();
}

void CircularSequencerComponent::mouseDrag (const juce::MouseEvent& e)
{
    updateHighlightState (hitTestPolarTarget (e.position));
    if (! editingEnabled)
        return;

    // Movement below the threshold leaves the mode at None, in which the handlers move the
    // selection but write no step, so a slightly shaky click is still a click when mouseUp sees
    // it.
    if (editArmed && dragMode == DragMode::None && pressedTarget.isValid()
        && e.position.getDistanceFrom (mouseDownPosition) >= dragThreshold)
        beginGestureFromFirstDrag (e);

    handlePointer (e, true);
}

// Chooses the mode from the pressed target, not from the step now under the pointer. A left drag
// on a lane is first tested for a turn around the centre, and the other modes are considered after
// that.
void CircularSequencerComponent::beginGestureFromFirstDrag (const juce::MouseEvent& e)
{
    const bool rightButton = e.mods.isRightButtonDown();
    const auto geometry = computeGeometry();
    const auto centre = geometry.centre;

    if (! pressedTarget.bass && ! rightButton)
    {
        const float a0 = getAngleDegreesForPosition (mouseDownPosition, centre);
        const float a1 = getAngleDegreesForPosition (e.position, centre);
        // Arc length in pixels is the turn in radians times the lane radius. At radius 100, a turn
        // of 0.1 gives 10 pixels: with a radial move of 4 the bar is max (5, 4.6) = 5 and the drag
        // nudges, with a radial move of 10 it is 11.5 and the drag paints or erases.
        const float tangential = std::abs (juce::degreesToRadians (signedAngularDeltaDegrees (a1, a0)))
                                 * juce::jmax (1.0f, getLaneRadius (geometry, pressedTarget.lane));
        const float radial = std::abs (getDistanceFromCenter (e.position, centre) - getDistanceFromCenter (mouseDownPosition, centre));

        // A bare ring has no step to paint, so a left drag there nudges whatever its direction.
        if (pressedTarget.laneRing || tangential > juce::jmax (5.0f, 1.15f * radial))
        {
            processor.beginUndoTransaction();
            dragMode = DragMode::Nudge;
            nudgeLane = pressedTarget.lane;
            nudgeStartAngle = a0;
            nudgeLastAngle = a0;
            nudgeTravelDegrees = 0.0f;
            const auto* parameter = laneNudgeParams[(size_t) nudgeLane];
            nudgeStartValue = parameter != nullptr ? juce::jlimit (-1.0f, 1.0f, parameter->load()) : 0.0f;
            return;
        }
    }

    // With a locked bass pattern no transaction is opened and the mode stays None, yet the drag
    // can still move the bass selection.
    const bool bassLocked = pressedTarget.bass && processor.isBassPatternLocked();
    if (! bassLocked)
        processor.beginUndoTransaction();

    if (pressedTarget.bass)
    {
        if (! bassLocked)
        {
            beginBassGesture (pressedTarget.step, rightButton, mouseDownPosition.y);
            // The pressed step is painted or erased by this same event, like the first lane step of a drag.
            lastEditedCell = { -1, -1 };
        }
    }
    else if (! pressedTarget.laneRing)
    {
        // The pressed step settles the mode for the whole sweep: starting on a step at 0.8 erases
        // the steps passed over, starting on a silent one paints them.
        const float velocity = processor.getStepVelocity (bank, pressedTarget.lane,
                                                          visualStepToPatternStep (pressedTarget.lane, pressedTarget.step));
        dragMode = rightButton ? DragMode::VelocityDraw : (velocity > activeThreshold ? DragMode::Erase : DragMode::PaintOn);
        lastEditedCell = { -1, -1 };
    }
}

// Records the step, its note and the height that pitch drags are measured from. The caller opens
// the undo transaction first, because a right-button gesture on a silent step already writes a
// velocity here.
void CircularSequencerComponent::beginBassGesture (int storageStep, bool rightButton, float startY)
{
    const float velocity = processor.getBassStepVelocity (storageStep);
    dragMode = rightButton ? DragMode::BassPitch : (velocity > activeThreshold ? DragMode::BassErase : DragMode::BassPaintOn);
    lastEditedCell = { bassCellRow, storageStep };
    dragBassStep = storageStep;
    dragBassStartNote = processor.getBassStepNoteOffset (storageStep);
    bassDragStartY = startY;
    if (dragMode == DragMode::BassPitch && velocity <= activeThreshold)
        processor.setBassStepVelocity (storageStep, bassPaintVelocity);
}

void CircularSequencerComponent::handlePointer (const juce::MouseEvent& e, bool isDrag)
{
    handleHit (hitTestPolarTarget (e.position), e.position, isDrag, e.mods.isRightButtonDown());
}

void CircularSequencerComponent::handleHit (const HitTarget& target, juce::Point<float> position, bool isDrag, bool rightButton)
{
    // A nudge follows the pointer wherever it goes, so this test comes before the target is
    // checked; otherwise leaving the rings would stop the turn.
    if (dragMode == DragMode::Nudge && nudgeLane >= 0)
    {
        handleNudge (position);
        return;
    }

    if (! target.isValid())
        return;

    if (target.satellite)
    {
        focusLane (target.lane);
        if (! isDrag)
            processor.auditionLane (bank, target.lane, auditionVelocity);
    }
    else if (target.laneRing)
    {
        selectedBassStep = -1;
        focusLane (target.lane);
    }
    else if (target.bass)
    {
        handleBassHit (target.step, position, isDrag, rightButton);
        return;
    }
    else
    {
        handleLaneStepHit (target, position, isDrag, rightButton);
        return;
    }
    repaint();
}

void CircularSequencerComponent::handleNudge (juce::Point<float> position)
{
    selectedBassStep = -1;
    focusLane (nudgeLane);

    // The turn is followed event by event, so a drag past half a turn keeps its direction; it is held
    // within the range the nudge can take, so turning back answers at once.
    const float angle = getAngleDegreesForPosition (position, computeGeometry().centre);
    nudgeTravelDegrees += signedAngularDeltaDegrees (angle, nudgeLastAngle);
    nudgeLastAngle = angle;
    // A quarter turn equals 1.0 of nudge. From a start value of 0.5 the travel is held between
    // -135 and 45 degrees, so the value stays between -1 and 1.
    nudgeTravelDegrees = juce::jlimit ((-1.0f - nudgeStartValue) * 90.0f, (1.0f - nudgeStartValue) * 90.0f, nudgeTravelDegrees);

    processor.setLaneNudgeFromUi (bank, nudgeLane, juce::jlimit (-1.0f, 1.0f, nudgeStartValue + nudgeTravelDegrees / 90.0f));
    repaint();
}

void CircularSequencerComponent::handleBassHit (int storageStep, juce::Point<float> position, bool isDrag, bool rightButton)
{
    selectedBassStep = storageStep;

    // Tested before a transaction is opened or a gesture begun, so a hit on a locked pattern
    // changes the selection and writes no step.
    if (processor.isBassPatternLocked())
    {
        dragMode = DragMode::None;
        lastEditedCell = { bassCellRow, storageStep };
        repaint();
        return;
    }

    if (! isDrag)
    {
        processor.beginUndoTransaction();
        beginBassGesture (storageStep, rightButton, position.y);
    }

    // Drag events repeat while the pointer stays on one step; without this test each would write
    // the step again and, when painting, sound it again. A click passes although beginBassGesture
    // has just recorded its step.
    const bool alreadyHandled = isDrag && lastEditedCell.y == storageStep;
    switch (dragMode)
    {
        case DragMode::BassPaintOn:
            if (! alreadyHandled)
            {
                const int note = processor.getBassStepNoteOffset (storageStep);
                processor.setBassStepVelocity (storageStep, bassPaintVelocity);
                processor.setBassStepNoteOffset (storageStep, note);
                processor.auditionBass (note, auditionVelocity);
            }
            break;
        case DragMode::BassErase:
            if (! alreadyHandled)
                processor.setBassStepVelocity (storageStep, 0.0f);
            break;
        case DragMode::BassPitch:
            if (dragBassStep >= 0)
            {
                // Twelve pixels make a semitone, and upward is positive because y grows downward:
                // from y 200 to 164 gives 3, so a start note of 2 becomes 5. The sum starts from
                // the pressed step's note even when the pointer has moved on to another step.
                const int semitones = juce::roundToInt ((bassDragStartY - position.y) / 12.0f);
                processor.setBassStepVelocity (storageStep, juce::jmax (0.72f, processor.getBassStepVelocity (storageStep)));
                processor.setBassStepNoteOffset (storageStep, juce::jlimit (-12, 12, dragBassStartNote + semitones));
            }
            break;
        // A drag that began on a lane step may cross the bass ring: it moves the bass selection
        // but leaves the bass pattern as it was.
        case DragMode::None:
        case DragMode::PaintOn:
        case DragMode::Erase:
        case DragMode::VelocityDraw:
        case DragMode::Nudge:
            break;
    }

    lastEditedCell = { bassCellRow, storageStep };
    repaint();
}

void CircularSequencerComponent::handleLaneStepHit (const HitTarget& target, juce::Point<float> position, bool isDrag, bool rightButton)
{
    selectedBassStep = -1;
    focusLane (target.lane);
    const int storageStep = visualStepToPatternStep (target.lane, target.step);

    if (! isDrag)
    {
        processor.beginUndoTransaction();
        const float velocity = processor.getStepVelocity (bank, target.lane, storageStep);
        dragMode = rightButton ? DragMode::VelocityDraw : (velocity > activeThreshold ? DragMode::Erase : DragMode::PaintOn);
        lastEditedCell = { -1, -1 };
    }

    const juce::Point<int> cell { target.lane, target.step };
    // Painting and erasing write a fixed value, so repeats within a cell are skipped. Velocity
    // drawing goes on, since its value follows the pointer's distance from the centre.
    if (dragMode != DragMode::VelocityDraw && lastEditedCell == cell)
        return;

    switch (dragMode)
    {
        case DragMode::PaintOn:
            processor.setStepVelocity (bank, target.lane, storageStep, paintVelocity);
            break;
        case DragMode::Erase:
            processor.setStepVelocity (bank, target.lane, storageStep, 0.0f);
            break;
        case DragMode::VelocityDraw:
            processor.setStepVelocity (bank, target.lane, storageStep, velocityFromPointer (position, computeGeometry(), target.lane));
            break;
        case DragMode::None:
        case DragMode::Nudge:
        case DragMode::BassPaintOn:
        case DragMode::BassErase:
        case DragMode::BassPitch:
            break;
    }

    lastEditedCell = cell;
    repaint();
}

void CircularSequencerComponent::mouseUp (const juce::MouseEvent& e)
{
    if (! editingEnabled)
    {
        pressedTarget = {};
        mouseDownPosition = {};
        editArmed = false;
        updateHighlightState (hitTestPolarTarget (e.position));
        return;
    }

    // No gesture began, so this was a click. The pressed target and position are used instead of
    // the release point, so a small slip onto a neighbouring step still edits the one pressed.
    if (editArmed && dragMode == DragMode::None && pressedTarget.isValid())
        handleHit (pressedTarget, mouseDownPosition, false, e.mods.isRightButtonDown());

    processor.endUndoTransaction();

    if (dragBassStep >= 0)
    {
        // A bass gesture ends by sounding the pressed step as it now stands, unless it is silent.
        // This has to come before resetGesture, which clears dragBassStep.
        const float velocity = processor.getEffectiveBassStepVelocity (dragBassStep);
        if (velocity > activeThreshold)
            processor.auditionBass (processor.getBassStepNoteOffset (dragBassStep), velocity);
    }

    resetGesture();
    updateHighlightState (hitTestPolarTarget (e.position));
}

// With editArmed false and no valid pressed target, a new gesture needs a new mouseDown, even if
// editing is switched off and on again while the button is held.
void CircularSequencerComponent::resetGesture()
{
    dragMode = DragMode::None;
    lastEditedCell = { -1, -1 };
    dragBassStep = -1;
    dragBassStartNote = 0;
    bassDragStartY = 0.0f;
    pressedTarget = {};
    mouseDownPosition = {};
    editArmed = false;
    nudgeLane = -1;
    nudgeStartAngle = 0.0f;
    nudgeStartValue = 0.0f;
    nudgeLastAngle = 0.0f;
    nudgeTravelDegrees = 0.0f;
}

void CircularSequencerComponent::setEditingEnabled (bool enabled)
{
    if (enabled == editingEnabled)
        return;
    editingEnabled = enabled;
    if (! enabled)
    {
        // Closes the gesture in progress: what it wrote so far is one undo step, and its later drag
        // events write nothing.
        processor.endUndoTransaction();
        resetGesture();
    }
    repaint();
}
