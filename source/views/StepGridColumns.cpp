// The step grid's object, rates, column mapping, visible page, layout and row identity.
#include "views/StepGridSequencerComponent.h"
#include "engine/StepTiming.h"

#include <array>

namespace
{
// The constructor and destructor both build their ids from this list through
// listenedParameterIds(), so a key added here is registered and removed together. A change to one
// of these parameters does no more than repaint the grid.
constexpr const char* listenedLaneKeys[] { "mute", "solo", "lock_mode", "lock" };
// The timer polls the playhead at this rate, but a tick repaints only when the playhead has
// reached another column.
constexpr int playheadTimerHz = 30;

// True when a storage step (clamped to 0..15) is one of the twelve cells of the triplet grid.
bool isTripletStorageStep (int storageStep) noexcept
{
    // The step goes to the triplet grid and back. A step without a triplet cell of its own comes
    // back as a different step, so the comparison fails.
    const auto step = juce::jlimit (0, tolvane::numSteps - 1, storageStep);
    const auto grid = tolvane::PatternStepGrid::Triplet;
    return tolvane::logicalGridStepToStorageStep (grid, tolvane::storageStepToLogicalGridStep (grid, step)) == step;
}
} // namespace

// Cells and bass arrows need a column, row controls need a row. A label or button target therefore
// carries column -1 and is still valid, while a None target is refused whatever its indices are.
bool StepGridSequencerComponent::HitTarget::isValid() const noexcept
{
    switch (type)
    {
        case Type::Cell:
        case Type::BassNoteUp:
        case Type::BassNoteDown:
            return column >= 0;
        case Type::RowLabel:
        case Type::Mute:
        case Type::Solo:
        case Type::Reroll:
            return row >= 0;
        case Type::None:
        default:
            return false;
    }
}

//============================================================================== lifetime
StepGridSequencerComponent::StepGridSequencerComponent (TolvaneAudioProcessor& owner, DrumBank bankToShow)
    : processor (owner), bank (bankToShow)
{
    auto& state = processor.getValueTreeState();
    for (const auto& id : listenedParameterIds())
        state.addParameterListener (id, this);
}

// Removes the same ids the constructor added. The state keeps plain listener pointers, so one left
// behind would be called after this component is gone.
StepGridSequencerComponent::~StepGridSequencerComponent()
{
    cancelPendingUpdate();
    auto& state = processor.getValueTreeState();
    for (const auto& id : listenedParameterIds())
        state.removeParameterListener (id, this);
}

// The result depends on the bank and must be the same at construction and destruction, or some
// listeners would never be removed.
juce::StringArray StepGridSequencerComponent::listenedParameterIds() const
{
    juce::StringArray ids;
    for (int lane = 0; lane < tolvane::numLanes; ++lane)
        for (const auto* key : listenedLaneKeys)
            ids.add (tolvane::makeLaneParameterId (bank, lane, key));
    return ids;
}

//============================================================================== rates and counts
int StepGridSequencerComponent::getColumnsPerBarForRate (StepRate rate) noexcept
{
    // The four counts divide a bar of 16 storage steps evenly, and getStorageStepForColumn()
    // relies on that. An unknown rate counts as Sixteenth, as it does in getRateLabel().
    switch (rate)
    {
        case StepRate::Half: return 2;
        case StepRate::Quarter: return 4;
        case StepRate::Eighth: return 8;
        case StepRate::Sixteenth:
        default: return 16;
    }
}

juce::String StepGridSequencerComponent::getRateLabel (StepRate rate)
{
    switch (rate)
    {
        case StepRate::Half: return "1/2";
        case StepRate::Quarter: return "1/4";
        case StepRate::Eighth: return "1/8";
        case StepRate::Sixteenth:
        default: return "1/16";
    }
}

// At Half a bar has 2 columns, so the floor of 4 shows two bars. At the other rates the minimum is
// one bar: 4, 8 or 16 columns.
int StepGridSequencerComponent::getMinimumVisibleStepCountForRate (StepRate rate) noexcept
{
    return juce::jmax (4, getColumnsPerBarForRate (rate));
}

// This equals the minimum, so the allowed counts are multiples of it and a page holds whole bars.
// paintColumns() needs that to find its bar starts.
int StepGridSequencerComponent::getVisibleStepIncrementForRate (StepRate rate) noexcept
{
    return juce::jmax (4, getColumnsPerBarForRate (rate));
}

// Sixteen bars at Half give 32 columns and the faster rates would give more, so the result is 32
// for the four rates. The painting code has fixed arrays of 32 columns, so raising this limit
// means enlarging them too.
int StepGridSequencerComponent::getMaxVisibleStepCountForRate (StepRate rate) noexcept
{
    return juce::jmin (32, 16 * getColumnsPerBarForRate (rate));
}

// Limits the count, then rounds it to the nearest increment, with halves going up. At Eighth, 11
// gives (11 + 4) / 8 = 1 and so 8 columns, while 12 gives 2 and so 16.
int StepGridSequencerComponent::clampVisibleStepCountForRate (StepRate rate, int count) noexcept
{
    const int low = getMinimumVisibleStepCountForRate (rate), high = getMaxVisibleStepCountForRate (rate);
    const int increment = getVisibleStepIncrementForRate (rate);
    const int limited = juce::jlimit (low, high, count);
    return juce::jlimit (low, high, ((limited + increment / 2) / increment) * increment);
}

void StepGridSequencerComponent::setVisibleStepCount (int count)
{
    const int clamped = clampVisibleStepCount (count);
    if (clamped == visibleStepCount)
        return;
    visibleStepCount = clamped;
    // The playhead column is -1 or higher, so this value matches none and the next timer tick
    // counts as a change.
    lastPlayheadColumn = std::numeric_limits<int>::min();
    repaint();
}

void StepGridSequencerComponent::setStepRate (StepRate rate)
{
    if (rate == stepRate)
        return;
    stepRate = rate;
    // A count allowed at the old rate may not fit the new one: 12 columns are valid at Quarter,
    // but Sixteenth takes 16 or 32.
    visibleStepCount = clampVisibleStepCount (visibleStepCount);
    lastPlayheadColumn = std::numeric_limits<int>::min();
    repaint();
}

//============================================================================== editing and selection
void StepGridSequencerComponent::setEditingEnabled (bool enabled)
{
    if (enabled == editingEnabled)
        return;
    editingEnabled = enabled;
    // A paint drag must not stay open across a generation: its transaction would swallow the new groove.
    if (! enabled && dragActive)
    {
        // Clearing dragActive as well keeps the later mouseUp() from ending the transaction a
        // second time, and makes further drag events do nothing.
        processor.endUndoTransaction();
        dragActive = false;
        lastDragCell = { -1, -1 };
    }
    repaint();
}

// Gives -1 without a bass row, without a selection, or when the selected column lies past the
// longest song at the current rate. Column 200 exists at Sixteenth (256 columns) but not at Eighth
// (128).
int StepGridSequencerComponent::getSelectedBassPatternSlot() const
{
    if (! showsBassRow() || selectedBassColumn < 0 || selectedBassColumn >= getMaxSongColumnCount())
        return -1;
    return getPatternSlotForColumn (selectedBassColumn);
}

int StepGridSequencerComponent::getSelectedBassStep() const
{
    if (! showsBassRow() || selectedBassColumn < 0 || selectedBassColumn >= getMaxSongColumnCount())
        return -1;
    return getStorageStepForColumn (selectedBassColumn);
}

//============================================================================== columns
int StepGridSequencerComponent::getTotalSongColumnCount() const
{
    // An empty arrangement still counts as one bar, so the total is never zero. Three bars at
    // Eighth give 24.
    return juce::jmax (1, processor.getArrangementBarCount()) * getColumnsPerBarForRate (stepRate);
}

// This is the limit for editing, not the current length: 16 bars, or 256 columns at Sixteenth.
// Columns between the current end and this limit can be clicked, and applyCellToggle() then adds
// the bars.
int StepGridSequencerComponent::getMaxSongColumnCount() const noexcept
{
    return getColumnsPerBarForRate (stepRate) * 16;
}

// Integer division turns small negative columns into bar 0 instead of an error, so callers that
// may hold -1 test for it first.
int StepGridSequencerComponent::getSongBarForColumn (int column) const noexcept
{
    return column / juce::jmax (1, getColumnsPerBarForRate (stepRate));
}

// The slot belongs to the bar, so columns of one bar share it. For a bar past the end, the edit
// methods extend the arrangement before they ask.
int StepGridSequencerComponent::getPatternSlotForColumn (int column) const
{
    return processor.getArrangementPatternSlot (getSongBarForColumn (column));
}

int StepGridSequencerComponent::getStorageStepForColumn (int column) const noexcept
{
    const int c = juce::jmax (1, getColumnsPerBarForRate (stepRate));
    // The column within its bar is spread over the 16 storage steps. At Eighth, column 13 is
    // column 5 of bar 1 and gives 5 * 2 = 10, so odd storage steps cannot be reached at that rate.
    return juce::jlimit (0, tolvane::numSteps - 1, (column % c) * (tolvane::numSteps / c));
}

// Answers whether a column can hold a step. It is true for slots on other grids and false only for
// a column out of range or one that a Triplet slot has no cell for. Presses, drags and writes ask
// it, and painting shades the columns it refuses.
bool StepGridSequencerComponent::columnUsesTripletStep (int column) const
{
    if (column < 0 || column >= getMaxSongColumnCount())
        return false;
    if (processor.getPatternStepGrid (bank, getPatternSlotForColumn (column)) != tolvane::PatternStepGrid::Triplet)
        return true;
    return isTripletStorageStep (getStorageStepForColumn (column));
}

// False for columns past the last bar, which appear when the arrangement is shorter than the page.
// They are painted as ghosts.
bool StepGridSequencerComponent::columnMapsToExistingArrangement (int column) const
{
    return getSongBarForColumn (column) < processor.getArrangementBarCount();
}

void StepGridSequencerComponent::ensureArrangementBarVisible (int bar)
{
    if (bar < 0)
        return;
    // The second test ends the loop at 16 bars, even when a higher bar is asked for. With two bars
    // present and bar 3 wanted (counted from 0), two are added.
    while (processor.getArrangementBarCount() <= bar && processor.getArrangementBarCount() < 16)
        processor.addArrangementBar();
}

int StepGridSequencerComponent::getPlayheadAbsoluteColumn() const
{
    const int bar = processor.getCurrentArrangementBar(), step = processor.getCurrentStep();
    if (bar < 0 || step < 0)
        return -1;
    // The current step is counted in the pattern's own grid, so it must become a storage step
    // before it can be compared with columns. The Core bank's mapping is used whichever bank this
    // grid shows.
    const int storage = processor.mapPatternGridStepToStorageStep (DrumBank::Core, processor.getCurrentPlaybackPatternSlot(), step);
    const int c = juce::jmax (1, getColumnsPerBarForRate (stepRate));
    // Several storage steps share a column at the slower rates. Bar 2 with storage step 7 at
    // Eighth gives 2 * 8 + 7 / 2 = 19.
    return bar * c + juce::jlimit (0, c - 1, storage / juce::jmax (1, tolvane::numSteps / c));
}

// The view turns whole pages instead of scrolling. Painting and hit testing both start from this
// column, so a click lands on the cell that is drawn there. A song that fits, or a stopped
// playhead, shows the first page.
int StepGridSequencerComponent::getVisibleColumnStart() const
{
    const int total = getTotalSongColumnCount();
    if (total <= visibleStepCount)
        return 0;
    const int playhead = getPlayheadAbsoluteColumn();
    if (playhead < 0)
        return 0;
    // The last page is pulled back so that it stays full. With 48 columns, 32 visible and the
    // playhead at 40, the page would start at 32 but is limited to 16.
    return juce::jlimit (0, juce::jmax (0, total - visibleStepCount), (playhead / visibleStepCount) * visibleStepCount);
}

//============================================================================== rows
juce::Colour StepGridSequencerComponent::getRowColour (int row) const
{
    // The bass row is answered before the lane table is used. Other rows are clamped, so a bad
    // index cannot read outside the table.
    if (isBassRow (row))
        return juce::Colour (0xff22d3ee);
    return TolvaneAudioProcessor::getLaneDescriptors()[(size_t) juce::jlimit (0, tolvane::numLanes - 1, row)].colour;
}

juce::String StepGridSequencerComponent::getRowLabel (int row) const
{
    if (isBassRow (row))
        return "RUMBLE";
    return TolvaneAudioProcessor::getLaneDescriptors()[(size_t) juce::jlimit (0, tolvane::numLanes - 1, row)].name;
}

juce::Colour StepGridSequencerComponent::getBassNoteColour (int midiNote)
{
    // The second modulo keeps negative notes in 0..11: -1 gives 11, not -1. Notes an octave apart
    // share a hue, and height shows as brightness: note 36 gets 0.72 + 0.2 * 48 / 96 = 0.82, and
    // from note 84 up it stays at 0.92.
    const int pitchClass = ((midiNote % 12) + 12) % 12;
    const float brightness = 0.72f + 0.2f * juce::jlimit (0.0f, 1.0f, (float) (midiNote + 12) / 96.0f);
    return juce::Colour::fromHSV ((float) pitchClass / 12.0f, 0.72f, brightness, 1.0f);
}

// The tooltip, the button's look and the press itself share this test, so the button looks enabled
// exactly when a press would act.
bool StepGridSequencerComponent::canTriggerLaneReroll (int row) const
{
    return isLaneRow (row) && editingEnabled && ! processor.isGrooveGenerationPending()
           && ! processor.isLanePatternLocked (bank, row);
}

//============================================================================== geometry
StepGridSequencerComponent::Layout StepGridSequencerComponent::computeLayout() const
{
    // Nothing is cached: painting and hit testing each compute the layout from the current size.
    // The rectangles are cut one after another from what remains, so changing the order of the
    // cuts moves everything after them.
    Layout layout;
    const auto local = getLocalBounds().toFloat();
    layout.bounds = local.reduced (juce::jlimit (2.0f, 8.0f, local.getWidth() * 0.0065f),
                                   juce::jlimit (2.0f, 8.0f, local.getHeight() * 0.0105f));
    // The content sits inside the panel's rounded outline, so corner cells never poke out of it.
    const float contentInset = juce::jlimit (4.0f, 7.0f, juce::jmin (layout.bounds.getWidth(), layout.bounds.getHeight()) * 0.01f);
    auto b = layout.bounds.reduced (contentInset);

    const float h = b.getHeight();
    const float titleHeight = juce::jlimit (20.0f, 30.0f, h * 0.056f);
    const float gap = juce::jlimit (2.0f, 6.0f, h * 0.012f);
    // Without a bass row the height is zero and the strips are never cut, so both keep their
    // initial value.
    const float arrowHeight = showsBassRow() ? juce::jlimit (12.0f, 18.0f, h * 0.038f) : 0.0f;
    const float headerHeight = juce::jlimit (24.0f, 34.0f, h * 0.082f);

    layout.titleBar = b.removeFromTop (titleHeight);
    b.removeFromTop (gap);
    if (showsBassRow())
    {
        layout.bassUpStrip = b.removeFromTop (arrowHeight);
        b.removeFromTop (gap * 0.65f);
    }
    layout.columnHeader = b.removeFromTop (headerHeight);
    b.removeFromTop (gap);
    if (showsBassRow())
    {
        // The gap is taken first and so ends up below the strip, which then touches the cells
        // directly.
        b.removeFromBottom (gap * 0.65f);
        layout.bassDownStrip = b.removeFromBottom (arrowHeight);
    }

    const float w = b.getWidth();
    const float labelWidth = juce::jlimit (142.0f, 188.0f, w * 0.18f);
    const float labelGap = juce::jlimit (6.0f, 14.0f, w * 0.014f);
    // The header and bass strips were cut before this and run the full width, labels included.
    // Code that places columns in them takes x from cellArea instead.
    layout.labelColumn = b.removeFromLeft (labelWidth);
    b.removeFromLeft (labelGap);
    layout.cellArea = b;

    layout.rowCount = showsBassRow() ? 9 : 8;
    layout.columnsPerBar = getColumnsPerBarForRate (stepRate);
    layout.rowHeight = layout.rowCount > 0 ? layout.cellArea.getHeight() / (float) layout.rowCount : 0.0f;
    // Sizes stay fractional: 600 pixels over 32 columns give 18.75. Painting rounds when it places
    // the cells.
    layout.columnWidth = visibleStepCount > 0 ? layout.cellArea.getWidth() / (float) visibleStepCount : 0.0f;
    layout.labelInsetX = juce::jlimit (10.0f, 16.0f, labelWidth * 0.105f);
    layout.labelInsetY = juce::jlimit (1.0f, 3.0f, layout.rowHeight * 0.08f);
    return layout;
}

StepGridSequencerComponent::RowLabelLayout StepGridSequencerComponent::computeRowLabelLayout (const Layout& layout,
                                                                                              int row) const
{
    RowLabelLayout result;
    if (row < 0 || row >= layout.rowCount)
        return result;

    // The y position comes from the cell area and uses the same row height, which keeps a label
    // level with its cells.
    const juce::Rectangle<float> r (layout.labelColumn.getX(), layout.cellArea.getY() + (float) row * layout.rowHeight,
                                    layout.labelColumn.getWidth() - 6.0f, layout.rowHeight);
    result.rowArea = r.reduced (0.0f, layout.labelInsetY);
    auto text = result.rowArea.reduced (layout.labelInsetX, 0.0f);

    // The bass row has mute and solo but no reroll.
    const int n = isBassRow (row) ? 2 : 3;
    const auto& area = result.rowArea;
    const float buttonHeight = juce::jlimit (14.0f, 21.0f, area.getHeight() * 0.62f);
    const float buttonWidth = juce::jlimit (16.0f, 26.0f, area.getWidth() * 0.12f);
    const float buttonGap = juce::jlimit (3.0f, 6.0f, area.getWidth() * 0.028f);
    const float marginX = juce::jlimit (4.0f, 7.0f, area.getWidth() * 0.03f);
    const float marginY = juce::jlimit (1.5f, 4.0f, area.getHeight() * 0.16f);

    // With three buttons of 20, gaps of 4 and margins of 5, the strip is 60 + 8 + 10 = 78 wide.
    const float stripWidth = buttonWidth * (float) n + buttonGap * (float) juce::jmax (0, n - 1) + 2.0f * marginX;
    const float stripHeight = buttonHeight + 2.0f * marginY;
    result.buttonStrip = { text.getRight() - stripWidth, area.getCentreY() - stripHeight * 0.5f, stripWidth, stripHeight };

    auto inner = result.buttonStrip.reduced (marginX, marginY);
    result.muteButton = inner.removeFromLeft (buttonWidth);
    inner.removeFromLeft (buttonGap);
    result.soloButton = inner.removeFromLeft (buttonWidth);
    // The bass row's reroll rectangle stays empty, and its zero width is what hit testing and
    // painting look for.
    if (! isBassRow (row))
    {
        inner.removeFromLeft (buttonGap);
        result.rerollButton = inner.removeFromLeft (buttonWidth);
    }

    result.hasButtons = true;
    // The name gets what is left of the buttons, with a small gap, so the text cannot run under
    // them.
    text.removeFromRight (stripWidth + juce::jmax (buttonGap, layout.labelInsetX * 0.45f));
    result.textArea = text;
    return result;
}

//============================================================================== timer and parameters
void StepGridSequencerComponent::updateAnimationTimerState()
{
    const bool showing = isShowing();
    if (showing != timerRunning)
    {
        if (showing)
        {
            // Forces a repaint at the first tick, because the playhead may have moved while the
            // grid was not showing.
            lastPlayheadColumn = std::numeric_limits<int>::min();
            startTimerHz (playheadTimerHz);
        }
        else
        {
            stopTimer();
        }
    }
    timerRunning = showing;
}

// isShowing() depends on this component's own flag and on its parents, so both events have to
// check the timer.
void StepGridSequencerComponent::visibilityChanged() { updateAnimationTimerState(); }
void StepGridSequencerComponent::parentHierarchyChanged() { updateAnimationTimerState(); }

void StepGridSequencerComponent::timerCallback()
{
    if (! showingAtTick (*this))
        return;
    const int column = getPlayheadAbsoluteColumn();
    // The column is stored only when the repaint happens. If the frame is not due yet, the
    // difference remains and the next tick tries again, so no move is lost.
    if (column != lastPlayheadColumn && isFrameDue())
    {
        lastPlayheadColumn = column;
        repaint();
    }
}

void StepGridSequencerComponent::parameterChanged (const juce::String&, float)
{
    // Parameter callbacks can arrive on the audio thread, where repaint() must not be called. The
    // async update moves the work to the message thread and merges a burst of changes into one
    // repaint.
    triggerAsyncUpdate();
}

void StepGridSequencerComponent::handleAsyncUpdate()
{
    repaint();
}
