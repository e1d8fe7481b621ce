// The step grid's mouse: hit testing, hover and tooltips, paint drags over cells, bass arrows, mute,
// solo and lane reroll. Every edit gesture is one undo transaction.
#include "views/StepGridSequencerComponent.h"

namespace
{
using Type = StepGridSequencerComponent::HitTarget::Type;

// Velocity given to a lane step that is turned on. It is a floor: a higher stored value is kept.
constexpr float laneOnVelocity = 0.85f;
constexpr float bassOnVelocity = 0.78f;
// Audition floor for bass edits. It lies above bassOnVelocity, so a step just raised to 0.78 is
// heard at 0.82.
constexpr float bassAuditionVelocity = 0.82f;
constexpr float rerollAuditionVelocity = 0.92f;

// Needs a positive column width and at least one visible column. With left at 200 and a width of
// 20, x = 259 gives index 2. The clamp matters at the right edge, where the division gives
// visibleCount itself.
int columnIndexAt (float x, float left, float columnWidth, int visibleCount)
{
    return juce::jlimit (0, visibleCount - 1, (int) std::floor ((x - left) / columnWidth));
}
} // namespace

//============================================================================== hit testing
StepGridSequencerComponent::HitTarget StepGridSequencerComponent::locateHitTarget (juce::Point<float> p) const
{
    // Labels are tested first, then the bass strips, then the cells. Column indices are relative
    // to the page, so start is added and targets carry song columns, which stay meaningful when
    // the page turns.
    const auto layout = computeLayout();
    const int start = getVisibleColumnStart();

    if (layout.labelColumn.contains (p))
    {
        const int row = juce::jlimit (0, layout.rowCount - 1,
                                      (int) std::floor ((p.y - layout.cellArea.getY()) / juce::jmax (1.0f, layout.rowHeight)));
        const auto labels = computeRowLabelLayout (layout, row);
        // Labels are inset vertically, so a point between two of them fails here. It also lies
        // left of the cells, so it ends as no target.
        if (labels.rowArea.contains (p))
        {
            auto type = Type::RowLabel;
            // The buttons lie inside the label, so they are tested before the result stays
            // RowLabel. The width test skips the bass row's empty reroll rectangle.
            if (labels.hasButtons && labels.muteButton.contains (p))
                type = Type::Mute;
            else if (labels.hasButtons && labels.soloButton.contains (p))
                type = Type::Solo;
            else if (labels.hasButtons && labels.rerollButton.getWidth() > 0.0f && labels.rerollButton.contains (p))
                type = Type::Reroll;
            return { type, row, -1 };
        }
    }

    // The right edge is included, unlike in Rectangle::contains(), and columnIndexAt() clamps it
    // to the last column. The zero width test protects the division there.
    const bool withinColumns = p.x >= layout.cellArea.getX() && p.x <= layout.cellArea.getRight() && layout.columnWidth > 0.0f;
    if (showsBassRow() && withinColumns)
    {
        const int column = start + columnIndexAt (p.x, layout.cellArea.getX(), layout.columnWidth, visibleStepCount);
        if (layout.bassUpStrip.contains (p))
            return { Type::BassNoteUp, bassRow, column };
        if (layout.bassDownStrip.contains (p))
            return { Type::BassNoteDown, bassRow, column };
    }

    if (layout.cellArea.contains (p) && layout.columnWidth > 0.0f && layout.rowHeight > 0.0f)
    {
        // The clamp covers rounding at the bottom edge, where the quotient could reach rowCount.
        const int row = juce::jlimit (0, layout.rowCount - 1, (int) std::floor ((p.y - layout.cellArea.getY()) / layout.rowHeight));
        const int column = start + columnIndexAt (p.x, layout.cellArea.getX(), layout.columnWidth, visibleStepCount);
        return { Type::Cell, row, column };
    }

    return {};
}

//============================================================================== hover and tooltips
void StepGridSequencerComponent::setHoveredTarget (const HitTarget& target)
{
    // Mouse moves arrive many times within one target. Stopping here avoids a repaint for each of
    // them.
    if (target.sameAs (hoveredTarget))
        return;
    hoveredTarget = target;
    setTooltip (getTooltipForTarget (target));
    repaint();
}

void StepGridSequencerComponent::clearHoveredTarget()
{
    if (hoveredTarget.type == Type::None)
        return;
    hoveredTarget = {};
    setTooltip ({});
    repaint();
}

juce::String StepGridSequencerComponent::getTooltipForTarget (const HitTarget& target) const
{
    // Past this point the target type decides which index may be relied on: row controls have no
    // column.
    if (! target.isValid())
        return {};

    const auto name = getRowLabel (target.row);
    const bool bass = isBassRow (target.row);
    switch (target.type)
    {
        case Type::BassNoteUp:
            return "Raise this RUMBLE step by one semitone.";
        case Type::BassNoteDown:
            return "Lower this RUMBLE step by one semitone.";
        case Type::RowLabel:
            return bass ? juce::String ("Focus the RUMBLE controls.") : "Focus the " + name + " lane controls.";
        case Type::Mute:
            return ((bass ? processor.isBassMuted() : processor.isLaneMuted (bank, target.row)) ? "Unmute " : "Mute ")
                   + name + ".";
        case Type::Solo:
            return ((bass ? processor.isBassSoloed() : processor.isLaneSoloed (bank, target.row)) ? "Remove solo from "
                                                                                                   : "Solo ")
                   + name + ".";
        // The blocked text is chosen by the same test that decides whether a press re-rolls, so it
        // appears whenever the button would do nothing.
        case Type::Reroll:
            return canTriggerLaneReroll (target.row)
                       ? "Re-roll the " + name + " pattern."
                       : "Release PAT lock and wait for generation to finish before re-rolling " + name + ".";
        case Type::None:
        case Type::Cell:
        default:
            return {};
    }
}

void StepGridSequencerComponent::mouseMove (const juce::MouseEvent& event)
{
    setHoveredTarget (locateHitTarget (event.position));
}

void StepGridSequencerComponent::mouseExit (const juce::MouseEvent&)
{
    clearHoveredTarget();
}

//============================================================================== gestures
void StepGridSequencerComponent::mouseDown (const juce::MouseEvent& event)
{
    // The bank takes focus on any press inside the component, even one that hits no target.
    if (onBankFocused)
        onBankFocused (bank);

    const auto target = locateHitTarget (event.position);
    // A press can come without a move before it, as on a touch screen, so the hover state is
    // brought up to date here.
    setHoveredTarget (target);
    if (! target.isValid())
        return;

    switch (target.type)
    {
        case Type::BassNoteUp:
        case Type::BassNoteDown:
            if (! editingEnabled || ! showsBassRow())
                return;
            // An arrow press opens and closes its transaction at once. It never sets dragActive,
            // so mouseUp() has nothing to end.
            processor.beginUndoTransaction();
            adjustBassColumnNote (target.column, target.type == Type::BassNoteUp ? 1 : -1);
            processor.endUndoTransaction();
            break;
        case Type::Cell:
            pressCell (target);
            break;
        case Type::RowLabel:
        case Type::Mute:
        case Type::Solo:
        case Type::Reroll:
            pressRowControl (target);
            break;
        case Type::None:
        default:
            return;
    }
    // Also reached when pressCell() refused to edit, because the press may still have changed the
    // selected row.
    repaint();
}

void StepGridSequencerComponent::pressRowControl (const HitTarget& target)
{
    const int row = target.row;
    if (isBassRow (row))
    {
        // A press on mute or solo selects the row as well, just as a press on its name does.
        bassRowSelected = true;
        if (target.type == Type::Mute || target.type == Type::Solo)
        {
            // The transaction is opened only around a real change, not for a press that merely
            // selects the row.
            processor.beginUndoTransaction();
            if (target.type == Type::Mute)
                processor.setBassMuteEnabled (! processor.isBassMuted());
            else
                processor.setBassSoloEnabled (! processor.isBassSoloed());
            processor.endUndoTransaction();
        }
        return;
    }

    bassRowSelected = false;
    processor.setSelectedLane (bank, row);
    if (target.type == Type::Mute || target.type == Type::Solo)
    {
        processor.beginUndoTransaction();
        if (target.type == Type::Mute)
            processor.setLaneMuteEnabled (bank, row, ! processor.isLaneMuted (bank, row));
        else
            processor.setLaneSoloEnabled (bank, row, ! processor.isLaneSoloed (bank, row));
        processor.endUndoTransaction();
    }
    else if (target.type == Type::Reroll && canTriggerLaneReroll (row))
    {
        processor.beginUndoTransaction();
        const bool rerolled = processor.rerollLanePattern (bank, row);
        processor.endUndoTransaction();
        // The lane is auditioned after its transaction has ended, and only if the reroll reports
        // success.
        if (rerolled)
            processor.auditionLane (bank, row, rerollAuditionVelocity);
    }
}

void StepGridSequencerComponent::pressCell (const HitTarget& target)
{
    const int row = target.row;
    // The selection moves before the editing test below, so a row can still be chosen while
    // editing is off.
    if (isBassRow (row))
    {
        bassRowSelected = true;
        selectedBassColumn = target.column;
    }
    else
    {
        bassRowSelected = false;
        processor.setSelectedLane (bank, row);
    }

    if (! editingEnabled || ! columnUsesTripletStep (target.column))
        return;

    const int slot = getPatternSlotForColumn (target.column), step = getStorageStepForColumn (target.column);
    // The decision uses the stored velocity, while painting shows the effective one.
    const float stored = isBassRow (row) ? processor.getBassStepVelocity (slot, step)
                                         : processor.getStepVelocity (bank, slot, row, step);
    // The first cell decides for the whole gesture: pressing a step stored at 0.6 makes the drag
    // erase, pressing an empty one makes it draw. Velocities up to 0.001 count as off, as in the
    // painting.
    dragTurnsOn = ! (stored > 0.001f);
    dragActive = true;
    lastDragCell = { row, target.column };
    // This transaction stays open across the drag, so the whole stroke is undone at once.
    // mouseUp() closes it, or setEditingEnabled (false) if that comes first.
    processor.beginUndoTransaction();
    applyCellToggle (row, target.column, dragTurnsOn);
}

void StepGridSequencerComponent::mouseDrag (const juce::MouseEvent& event)
{
    if (! dragActive || ! editingEnabled)
        return;
    const auto target = locateHitTarget (event.position);
    // The pointer may cross labels, strips or columns without a triplet cell. They are skipped
    // without ending the stroke, which goes on at the next usable cell.
    if (target.type != Type::Cell || ! target.isValid() || ! columnUsesTripletStep (target.column))
        return;
    const juce::Point<int> cell { target.row, target.column };
    // Drag events within the same cell write nothing. Returning to an earlier cell writes the same
    // on or off state again, since dragTurnsOn is fixed.
    if (cell == lastDragCell)
        return;
    lastDragCell = cell;
    applyCellToggle (target.row, target.column, dragTurnsOn);
    repaint();
}

void StepGridSequencerComponent::mouseUp (const juce::MouseEvent&)
{
    // Only a cell press leaves a transaction open, so releases after arrows and row controls must
    // not end one.
    if (dragActive)
        processor.endUndoTransaction();
    dragActive = false;
    lastDragCell = { -1, -1 };
}

//============================================================================== writes
void StepGridSequencerComponent::applyCellToggle (int row, int column, bool turnOn)
{
    if (column < 0 || column >= getMaxSongColumnCount() || ! columnUsesTripletStep (column))
        return;

    // The bar has to exist before the slot is looked up on the next line. This is how drawing past
    // the end makes the song longer.
    ensureArrangementBarVisible (getSongBarForColumn (column));
    const int slot = getPatternSlotForColumn (column), step = getStorageStepForColumn (column);

    if (isBassRow (row))
    {
        bassRowSelected = true;
        selectedBassColumn = column;
        const float stored = processor.getBassStepVelocity (slot, step);
        // Turning on never lowers a step: one stored at 0.9 stays there, an empty one gets 0.78.
        // Turning off writes zero.
        processor.setBassStepVelocity (slot, step, turnOn ? juce::jmax (bassOnVelocity, stored) : 0.0f);
        return;
    }

    bassRowSelected = false;
    processor.setSelectedLane (bank, row);
    const float stored = processor.getStepVelocity (bank, slot, row, step);
    processor.setStepVelocity (bank, slot, row, step, turnOn ? juce::jmax (laneOnVelocity, stored) : 0.0f);
}

// Moving the note of a silent step also turns it on, because the velocity is raised to at least
// bassOnVelocity. Columns that cannot hold a step are left alone.
void StepGridSequencerComponent::adjustBassColumnNote (int column, int semitoneDelta)
{
    if (! showsBassRow() || column < 0 || column >= getMaxSongColumnCount() || ! columnUsesTripletStep (column))
        return;

    ensureArrangementBarVisible (getSongBarForColumn (column));
    const int slot = getPatternSlotForColumn (column), step = getStorageStepForColumn (column);
    const float stored = processor.getBassStepVelocity (slot, step);
    // At the ends of the MIDI range the note stays put: 127 raised by one is still 127. The step
    // is written and auditioned all the same.
    const int note = juce::jlimit (0, 127, processor.getBassStepDisplayMidiNote (slot, step) + semitoneDelta);
    const float velocity = juce::jmax (bassOnVelocity, stored);

    bassRowSelected = true;
    selectedBassColumn = column;
    processor.setBassStepVelocity (slot, step, velocity);
    processor.setBassStepTargetMidiNote (slot, step, note);
    // The offset is read back after the new note has been set, so the audition plays the changed
    // pitch.
    processor.auditionBass (processor.getBassStepNoteOffset (slot, step), juce::jmax (bassAuditionVelocity, velocity));
}
