// The step grid over a real processor: rates and columns, the visible page, mouse gestures with their
// undo steps, tooltips, and PNG pictures of both banks.
#include "unit/EditorTestSupport.h"
#include "unit/PlaybackTestSupport.h"
#include "editor/EditorDrawing.h"
#include "views/StepGridSequencerComponent.h"

#include <gtest/gtest.h>

namespace
{
using Grid = StepGridSequencerComponent;
using Rate = Grid::StepRate;
using Type = Grid::HitTarget::Type;
using tolvane::DrumBank;

// Sets the song length and the slots some bars play, through the saved state as a host would.
void setSong (TolvaneAudioProcessor& p, int bars, std::initializer_list<std::pair<int, int>> barSlots)
{
    // The song is changed by a round trip: the current state is read out as XML, only the
    // arrangement attributes are edited, and the whole is loaded back. Bars that are not listed
    // keep the slot they had.
    juce::MemoryBlock block;
    p.getStateInformation (block);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    auto* song = xml->getChildByName ("SONG_ARRANGEMENT");
    ASSERT_NE (song, nullptr);
    song->setAttribute ("length", bars);
    // A listed bar may lie past the song length. With a length of 1 and the pair { 1, 2 }, bar 1
    // is not part of the song yet, but its slot is already stored for when the bar is added or
    // drawn as a ghost.
    for (const auto& [bar, slot] : barSlots)
        song->setAttribute ("b" + juce::String (bar), slot);
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    p.setStateInformation (block.getData(), (int) block.getSize());
    // A fatal assertion in a helper leaves only the helper, so the calling test runs on after a
    // failure here.
    ASSERT_EQ (p.getArrangementBarCount(), bars);
}

// Makes slot 2 a used Triplet slot (one THUMP hit on step 0).
void makeTripletSlot (TolvaneAudioProcessor& p, int slot = 2)
{
    // The hit makes the slot count as used, which a bar needs in order to play it.
    p.setStepVelocity (DrumBank::Core, slot, 0, 0, 0.9f);
    // The step grid of a slot is kept per bank. Both banks are set so that the Core and the Shadow
    // grid see the same Triplet slot.
    p.setPatternStepGrid (DrumBank::Core, slot, tolvane::PatternStepGrid::Triplet);
    p.setPatternStepGrid (DrumBank::Shadow, slot, tolvane::PatternStepGrid::Triplet);
}

// Puts the transport (stopped) at a song position in quarter notes.
void placeTransport (TolvaneAudioProcessor& p, double ppq)
{
    // The position reaches the grids by way of the processor: processing a block publishes the
    // step that the grids then read as their playhead. Setting the play head alone would not move
    // the view.
    playbacktest::TestPlayHead head;
    head.setStopped (120.0, ppq);
    p.setPlayHead (&head);
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
    // The play head is a local object, so the processor must let go of it before this function
    // returns, or it would keep a dangling pointer.
    p.setPlayHead (nullptr);
}

// Owns one processor with a grid for each bank. Both grids act on that same processor, so an edit
// made through one is visible in its getters and in the undo history at once.
class StepGridTest : public ::testing::Test
{
protected:
    // Gives both grids the same bounds and 32 columns, which is two bars at 1/16. Tests that need
    // a single bar set 16 themselves.
    void SetUp() override
    {
        playbacktest::prepare (*processor, 48000.0, 256);
        for (auto* grid : { &core, &shadow })
        {
            grid->setBounds (0, 0, 600, 600);
            grid->setVisibleStepCount (32);
        }
        // Only the Core grid reports its focus, so presses in the Shadow grid leave the list
        // unchanged.
        core.onBankFocused = [this] (DrumBank bank) { focused.push_back (bank); };
    }

    // The centre of a cell, arrow or button, as the grid lays it out now.
    juce::Point<float> cellCentre (Grid& grid, int row, int column) const
    {
        // Columns are counted from the start of the song, while the layout knows only the visible
        // page, so the page start is taken off first. With the page at 32, column 40 has index 8
        // and its centre lies 8.5 column widths into the cell area. Move the transport or change
        // the column count before asking for a point, since both can change the answer.
        const auto layout = grid.computeLayout();
        const int index = column - grid.getVisibleColumnStart();
        return { layout.cellArea.getX() + ((float) index + 0.5f) * layout.columnWidth,
                 layout.cellArea.getY() + ((float) row + 0.5f) * layout.rowHeight };
    }

    juce::Point<float> arrowCentre (Grid& grid, int column, bool up) const
    {
        const auto layout = grid.computeLayout();
        // The arrows share the x position of their column but sit in strips of their own, so y
        // comes from the strip and not from a row. The strips are empty in the Shadow grid.
        const auto strip = up ? layout.bassUpStrip : layout.bassDownStrip;
        const int index = column - grid.getVisibleColumnStart();
        return { layout.cellArea.getX() + ((float) index + 0.5f) * layout.columnWidth, strip.getCentreY() };
    }

    juce::Point<float> buttonCentre (Grid& grid, int row, Type type) const
    {
        const auto labels = grid.computeRowLabelLayout (grid.computeLayout(), row);
        if (type == Type::Mute)
            return labels.muteButton.getCentre();
        if (type == Type::Solo)
            return labels.soloButton.getCentre();
        if (type == Type::Reroll)
            return labels.rerollButton.getCentre();
        // Any other type, RowLabel among them, gives the middle of the row's name.
        return labels.textArea.getCentre();
    }

    void press (Grid& grid, juce::Point<float> at)
    {
        // Down and up at one point make a complete gesture without a drag. Leaving out the mouseUp
        // would keep the gesture open into the next press.
        grid.mouseDown (syntheticMouse (grid, at, at));
        grid.mouseUp (syntheticMouse (grid, at, at));
    }

    void hover (Grid& grid, juce::Point<float> at) { grid.mouseMove (syntheticMouse (grid, at, at)); }

    // Counts the undo steps by undoing until nothing is left, then redoes them all.
    int undoDepth()
    {
        // The depth includes whatever history the setup left behind, so tests take it before and
        // after an action and compare the difference. The limit of 60 ends the loop if undoing
        // never runs out, and redoing the same number of steps brings the state back to where it
        // was.
        int depth = 0;
        while (processor->canUndoStateChange() && depth < 60)
        {
            processor->undoStateChange();
            ++depth;
        }
        for (int i = 0; i < depth; ++i)
            processor->redoStateChange();
        return depth;
    }

    // The grids are built from *processor, so it must be declared before them: members are created
    // in this order and destroyed in reverse, which lets the processor outlive both grids.
    std::unique_ptr<TolvaneAudioProcessor> processor = std::make_unique<TolvaneAudioProcessor>();
    Grid core { *processor, DrumBank::Core };
    Grid shadow { *processor, DrumBank::Shadow };
    std::vector<DrumBank> focused;
};
} // namespace

//============================================================================== rates, counts and columns
TEST_F (StepGridTest, VisibleStepCountClampsToTheRate)
{
    // A separate grid is used because SetUp has already given the fixture's grids a count.
    Grid fresh (*processor, DrumBank::Core);
    EXPECT_EQ (fresh.getVisibleStepCount(), 8); // stored unclamped until the owner sets a count

    struct Case { Rate rate; int asked, shown; };
    // A count is rounded to the nearest multiple of 16 at 1/16, of 8 at 1/8 and of 4 at 1/4 and
    // 1/2, with ties going up, then held between one such multiple and 32. At 1/16, 23 is nearer
    // to 16, 24 is the tie and becomes 32, and 100 is cut to 32. At 1/4, 5 becomes 4, 6 becomes 8,
    // and 1 is raised to 4.
    const Case cases[] {
        { Rate::Sixteenth, 8, 16 }, { Rate::Sixteenth, 23, 16 }, { Rate::Sixteenth, 24, 32 }, { Rate::Sixteenth, 100, 32 },
        { Rate::Eighth, 4, 8 }, { Rate::Eighth, 11, 8 }, { Rate::Eighth, 12, 16 }, { Rate::Eighth, 29, 32 },
        { Rate::Quarter, 1, 4 }, { Rate::Quarter, 6, 8 }, { Rate::Quarter, 5, 4 }, { Rate::Quarter, 33, 32 },
        { Rate::Half, 2, 4 }, { Rate::Half, 10, 12 }, { Rate::Half, 31, 32 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Grid::clampVisibleStepCountForRate (c.rate, c.asked), c.shown)
            << Grid::getRateLabel (c.rate) << " asked " << c.asked;

    // 23 becomes 16 only under the 1/16 rule, as 1/8 would give 24, so this also shows that a new
    // grid starts at 1/16.
    fresh.setVisibleStepCount (23);
    EXPECT_EQ (fresh.getVisibleStepCount(), 16);
    fresh.setStepRate (Rate::Eighth); // 16 stays allowed at 1/8
    EXPECT_EQ (fresh.getVisibleStepCount(), 16);
    // Changing the rate clamps the stored count again. The count of 20 set next is a multiple of
    // 4, so it fits 1/4 but cannot survive the return to 1/8.
    fresh.setStepRate (Rate::Quarter);
    fresh.setVisibleStepCount (20);
    EXPECT_EQ (fresh.getVisibleStepCount(), 20);
    fresh.setStepRate (Rate::Eighth); // 20 is halfway between 16 and 24: it goes up
    EXPECT_EQ (fresh.getVisibleStepCount(), 24);

    for (auto rate : { Rate::Half, Rate::Quarter, Rate::Eighth, Rate::Sixteenth })
        EXPECT_EQ (Grid::getMaxVisibleStepCountForRate (rate), 32);
}

TEST_F (StepGridTest, ColumnsMapToBarsSlotsAndStepsAtEveryRate)
{
    // Bar 1 gets slot 2 and bar 0 stays on slot 0, so one song holds a Triplet bar beside a
    // Straight one.
    setSong (*processor, 2, { { 1, 2 } });
    makeTripletSlot (*processor);

    // Rate, columns per bar, then for the columns of bar 1 (the Triplet slot): storage step and usability.
    struct Case { Rate rate; int perBar; std::vector<int> steps; std::vector<bool> usable; };
    // The storage step is the column within the bar times 16 / columns per bar, so column 3 at 1/8
    // is step 6. A Triplet slot uses three of every four storage steps and leaves out those where
    // step % 4 is 2. Step 6 is therefore unusable, while 1/4 and 1/2 touch only multiples of 4 and
    // lose nothing.
    const Case cases[] {
        { Rate::Half, 2, { 0, 8 }, { true, true } },
        { Rate::Quarter, 4, { 0, 4, 8, 12 }, { true, true, true, true } },
        { Rate::Eighth, 8, { 0, 2, 4, 6, 8, 10, 12, 14 }, { true, false, true, false, true, false, true, false } },
        { Rate::Sixteenth, 16, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 },
          { true, true, false, true, true, true, false, true, true, true, false, true, true, true, false, true } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (Grid::getRateLabel (c.rate).toStdString());
        // Each grid has its own rate, so both must be switched for the Shadow checks below to use
        // the same column numbers.
        core.setStepRate (c.rate);
        shadow.setStepRate (c.rate);
        EXPECT_EQ (Grid::getColumnsPerBarForRate (c.rate), c.perBar);
        // The song has two bars, while the maximum counts all 16 that an arrangement can hold. At
        // 1/8 that is 16 and 128 columns.
        EXPECT_EQ (core.getTotalSongColumnCount(), 2 * c.perBar);
        EXPECT_EQ (core.getMaxSongColumnCount(), 16 * c.perBar);
        for (int k = 0; k < c.perBar; ++k)
        {
            // Bar 1 begins one full bar of columns into the song, so k alone addresses bar 0 and
            // perBar + k the same step of bar 1.
            const int column = c.perBar + k;
            EXPECT_EQ (core.getSongBarForColumn (column), 1);
            EXPECT_EQ (core.getPatternSlotForColumn (column), 2);
            EXPECT_EQ (core.getStorageStepForColumn (column), c.steps[(size_t) k]) << "column " << column;
            EXPECT_EQ (core.columnUsesTripletStep (column), (bool) c.usable[(size_t) k]) << "column " << column;
            EXPECT_EQ (shadow.getPatternSlotForColumn (column), 2);
            // Bar 0 plays the Straight slot 0: every column there is usable.
            EXPECT_EQ (core.getPatternSlotForColumn (k), 0);
            EXPECT_TRUE (core.columnUsesTripletStep (k));
        }
        // The last column of bar 1 is still in the song and the next one is not, which pins the
        // boundary to the exact column at every rate.
        EXPECT_TRUE (core.columnMapsToExistingArrangement (2 * c.perBar - 1));
        EXPECT_FALSE (core.columnMapsToExistingArrangement (2 * c.perBar));
        // A column before the song or past the 16-bar maximum is never usable, whatever slot is
        // involved.
        EXPECT_FALSE (core.columnUsesTripletStep (-1));
        EXPECT_FALSE (core.columnUsesTripletStep (16 * c.perBar));
    }

    // The Shadow grid asks the Shadow bank's grid of the slot.
    processor->setPatternStepGrid (DrumBank::Shadow, 2, tolvane::PatternStepGrid::Straight);
    shadow.setStepRate (Rate::Sixteenth);
    // Column 18 is storage step 2 of bar 1, a step that a Triplet slot leaves out. Shadow may use
    // it now that its slot is Straight, while Core is still Triplet and may not.
    EXPECT_TRUE (shadow.columnUsesTripletStep (16 + 2));
    EXPECT_FALSE (core.columnUsesTripletStep (16 + 2));
}

// The page is found from the playhead alone: the view jumps by whole pages of 32 columns, except
// at the end of the song, where the last page is pulled back so that it stays full.
TEST_F (StepGridTest, TheViewPagesWithThePlayheadOverAFiveBarSong)
{
    setSong (*processor, 5, {});
    EXPECT_EQ (core.getTotalSongColumnCount(), 80);

    struct Case { double ppq; int playhead, start; };
    // At 1/16 the playhead column is ppq * 4. 7.75 gives column 31, still on the first page, and
    // 8.0 gives 32, which starts the second. 17.5 gives 70, whose page would start at 64, but the
    // song has 80 columns, so the start is held at 80 - 32 = 48.
    const Case cases[] {
        { 0.0, 0, 0 }, { 7.75, 31, 0 }, { 8.0, 32, 32 }, { 10.0, 40, 32 }, { 17.5, 70, 48 }, { 19.75, 79, 48 },
    };
    for (const auto& c : cases)
    {
        placeTransport (*processor, c.ppq);
        EXPECT_EQ (core.getPlayheadAbsoluteColumn(), c.playhead) << c.ppq;
        EXPECT_EQ (core.getVisibleColumnStart(), c.start) << c.ppq;
    }

    // At 1/4 the playhead column is the quarter the step lies in; the song (20 columns) fits one page.
    core.setStepRate (Rate::Quarter);
    // 17.5 lies in quarter 17, which is the second quarter of bar 4.
    placeTransport (*processor, 17.5);
    EXPECT_EQ (core.getPlayheadAbsoluteColumn(), 4 * 4 + 1);
    EXPECT_EQ (core.getVisibleColumnStart(), 0);

    // A fresh processor has published no step: no playhead, first page.
    TolvaneAudioProcessor idle;
    Grid grid (idle, DrumBank::Core);
    grid.setVisibleStepCount (16);
    EXPECT_EQ (grid.getPlayheadAbsoluteColumn(), -1);
    EXPECT_EQ (grid.getVisibleColumnStart(), 0);
}

TEST_F (StepGridTest, RowsAndLayoutOfBothBanks)
{
    // Both banks have eight lanes. Core adds the RUMBLE row as row 8, and with it the arrow
    // strips.
    const auto coreLayout = core.computeLayout(), shadowLayout = shadow.computeLayout();
    EXPECT_EQ (coreLayout.rowCount, 9);
    EXPECT_EQ (shadowLayout.rowCount, 8);
    EXPECT_FALSE (coreLayout.bassUpStrip.isEmpty());
    EXPECT_TRUE (shadowLayout.bassUpStrip.isEmpty());
    EXPECT_TRUE (shadowLayout.bassDownStrip.isEmpty());
    // Columns and rows divide the cell area without a remainder or gaps. The cellCentre helper
    // relies on this when it multiplies a row or column by its size.
    EXPECT_FLOAT_EQ (coreLayout.columnWidth * 32.0f, coreLayout.cellArea.getWidth());
    EXPECT_FLOAT_EQ (coreLayout.rowHeight * 9.0f, coreLayout.cellArea.getHeight());
    EXPECT_TRUE (coreLayout.bounds.contains (coreLayout.cellArea));

    // A lane row has mute, solo and re-roll, and its name must end before the buttons begin. The
    // RUMBLE row has no re-roll, and a row past the last one has no buttons at all.
    const auto lane = core.computeRowLabelLayout (coreLayout, 3);
    EXPECT_TRUE (lane.hasButtons);
    EXPECT_GT (lane.rerollButton.getWidth(), 0.0f);
    EXPECT_LT (lane.textArea.getRight(), lane.buttonStrip.getX());
    const auto bass = core.computeRowLabelLayout (coreLayout, 8);
    EXPECT_TRUE (bass.hasButtons);
    EXPECT_TRUE (bass.rerollButton.isEmpty());
    EXPECT_FALSE (core.computeRowLabelLayout (coreLayout, 9).hasButtons);
    EXPECT_FALSE (shadow.computeRowLabelLayout (shadowLayout, 8).hasButtons);

    EXPECT_EQ (core.getRowLabel (8), "RUMBLE");
    EXPECT_EQ (core.getRowLabel (4), "TICK");
    EXPECT_EQ (shadow.getRowLabel (7), "TEXTURE");
    EXPECT_EQ (core.getRowColour (8), juce::Colour (0xff22d3ee));
    // The Shadow grid has no RUMBLE row, so it answers -1 for both the selected step and its slot.
    EXPECT_EQ (shadow.getSelectedBassStep(), -1);
    EXPECT_EQ (shadow.getSelectedBassPatternSlot(), -1);

    // The octave shown is note / 12 - 2, rounded down before the subtraction. 60 gives 5 - 2 = 3,
    // 47 gives 3 - 2 = 1, and 0 gives -2.
    EXPECT_EQ (midiNoteWithOctaveLabel (60), "C3");
    EXPECT_EQ (midiNoteWithOctaveLabel (36), "C1");
    EXPECT_EQ (midiNoteWithOctaveLabel (47), "B1");
    EXPECT_EQ (midiNoteWithOctaveLabel (0), "C-2");
    // Notes an octave apart share a hue, and a higher note is brighter.
    EXPECT_EQ (Grid::getBassNoteColour (36).getHue(), Grid::getBassNoteColour (48).getHue());
    EXPECT_GT (Grid::getBassNoteColour (84).getBrightness(), Grid::getBassNoteColour (36).getBrightness());
}

TEST_F (StepGridTest, ArrangementGrowsOnlyUpToSixteenBars)
{
    // A negative bar is ignored, so the count is still the four bars a new processor starts with.
    core.ensureArrangementBarVisible (-3);
    EXPECT_EQ (processor->getArrangementBarCount(), 4);
    // The argument is a bar index and not a count: making bar 5 visible takes six bars.
    core.ensureArrangementBarVisible (5);
    EXPECT_EQ (processor->getArrangementBarCount(), 6);
    setSong (*processor, 15, {});
    // Bar 20 would need 21 bars, so the song grows only as far as the limit of 16.
    core.ensureArrangementBarVisible (20);
    EXPECT_EQ (processor->getArrangementBarCount(), 16);
}

//============================================================================== editing
TEST_F (StepGridTest, ClickingPastTheSongEndAppendsABarAndOneUndoRestoresBoth)
{
    // Bar 1 has its slot stored although the song ends after bar 0, so the appended bar should
    // play slot 2.
    setSong (*processor, 1, { { 1, 2 } });
    processor->setStepVelocity (DrumBank::Core, 2, 5, 15, 0.5f); // slot 2 in use, so bar 1 plays it
    const int before = undoDepth();
    EXPECT_FALSE (core.columnMapsToExistingArrangement (24));

    // With 16 columns per bar, column 24 is step 8 of bar 1, just past the one-bar song. The press
    // has to add the bar first and then write into the slot that bar plays.
    press (core, cellCentre (core, 3, 24));

    EXPECT_EQ (processor->getArrangementBarCount(), 2);
    EXPECT_FLOAT_EQ (processor->getStepVelocity (DrumBank::Core, 2, 3, 8), 0.85f);
    // Slot 0 belongs to bar 0 and must stay empty. A hit here would mean the column had been
    // mapped to the wrong bar.
    EXPECT_FLOAT_EQ (processor->getStepVelocity (DrumBank::Core, 0, 3, 8), 0.0f);
    EXPECT_EQ (processor->getSelectedLane (DrumBank::Core), 3);
    EXPECT_EQ (focused, std::vector<DrumBank> { DrumBank::Core });
    // Growing the song and writing the hit share one snapshot. With two, a single undo would leave
    // an empty extra bar behind.
    EXPECT_EQ (undoDepth(), before + 1);

    processor->undoStateChange();
    EXPECT_EQ (processor->getArrangementBarCount(), 1);
    EXPECT_FLOAT_EQ (processor->getStepVelocity (DrumBank::Core, 2, 3, 8), 0.0f);
}

TEST_F (StepGridTest, ADragWritesOneValueAcrossLanesAsOneUndoStep)
{
    // The four cells of lanes 1 and 2 at steps 4 and 5 are all on before the drag, so the gesture
    // starts on a lit cell and its value is off.
    core.setVisibleStepCount (16);
    for (int step = 4; step <= 5; ++step)
        for (int lane = 1; lane <= 2; ++lane)
            processor->setStepVelocity (DrumBank::Core, 0, lane, step, 0.6f);
    const int before = undoDepth();

    // The value is chosen once, from the cell under the mouseDown, and then written to each cell
    // the drag enters. Cell 1/5 is visited twice in a row: a drag that toggled would turn it back
    // on.
    const auto start = cellCentre (core, 1, 4);
    core.mouseDown (syntheticMouse (core, start, start));
    for (const auto& [row, column] : { std::pair { 1, 5 }, std::pair { 1, 5 }, std::pair { 2, 5 }, std::pair { 2, 4 } })
        core.mouseDrag (syntheticMouse (core, cellCentre (core, row, column), start, 1, true));
    core.mouseUp (syntheticMouse (core, cellCentre (core, 2, 4), start, 1, true));

    for (int step = 4; step <= 5; ++step)
        for (int lane = 1; lane <= 2; ++lane)
            EXPECT_FLOAT_EQ (processor->getStepVelocity (DrumBank::Core, 0, lane, step), 0.0f) << lane << "/" << step;
    // The selection follows the drag and ends on the lane where the mouse was last.
    EXPECT_EQ (processor->getSelectedLane (DrumBank::Core), 2);
    EXPECT_EQ (undoDepth(), before + 1);

    processor->undoStateChange();
    EXPECT_FLOAT_EQ (processor->getStepVelocity (DrumBank::Core, 0, 2, 4), 0.6f);

    // A drag that starts on an off cell turns cells on, raising a quiet one to 0.85 and keeping a loud one.
    processor->setStepVelocity (DrumBank::Core, 0, 6, 1, 0.3f);
    processor->setStepVelocity (DrumBank::Core, 0, 6, 2, 0.95f);
    const auto from = cellCentre (core, 6, 0);
    core.mouseDown (syntheticMouse (core, from, from));
    core.mouseDrag (syntheticMouse (core, cellCentre (core, 6, 1), from, 1, true));
    core.mouseDrag (syntheticMouse (core, cellCentre (core, 6, 2), from, 1, true));
    core.mouseUp (syntheticMouse (core, cellCentre (core, 6, 2), from, 1, true));
    EXPECT_FLOAT_EQ (processor->getStepVelocity (DrumBank::Core, 0, 6, 0), 0.85f);
    EXPECT_FLOAT_EQ (processor->getStepVelocity (DrumBank::Core, 0, 6, 1), 0.85f);
    EXPECT_FLOAT_EQ (processor->getStepVelocity (DrumBank::Core, 0, 6, 2), 0.95f);
}

TEST_F (StepGridTest, ArrowsMoveABassStepBySemitonesOneUndoStepEach)
{
    core.setVisibleStepCount (16);
    // The root is read from the processor, so the checks below compare distances in semitones and
    // do not depend on the note itself.
    const int root = processor->getBassStepDisplayMidiNote (0, 3);
    const int before = undoDepth();

    // The step is silent at first. The press both turns it on at 0.78 and raises it by a semitone,
    // in one undo step, and selects its column.
    press (core, arrowCentre (core, 3, true));
    EXPECT_FLOAT_EQ (processor->getBassStepVelocity (0, 3), 0.78f);
    EXPECT_EQ (processor->getBassStepDisplayMidiNote (0, 3), root + 1);
    EXPECT_TRUE (core.isBassRowSelected());
    EXPECT_EQ (core.getSelectedBassStep(), 3);
    EXPECT_EQ (core.getSelectedBassPatternSlot(), 0);
    EXPECT_EQ (undoDepth(), before + 1);

    // Two presses down from root + 1 end at root - 1. Each press is its own gesture, which makes
    // three undo steps together with the first.
    press (core, arrowCentre (core, 3, false));
    press (core, arrowCentre (core, 3, false));
    EXPECT_EQ (processor->getBassStepDisplayMidiNote (0, 3), root - 1);
    EXPECT_EQ (undoDepth(), before + 3);

    // The offset stops at an octave; a press there still turns the step on.
    for (int i = 0; i < 16; ++i)
        press (core, arrowCentre (core, 3, true));
    // It takes 13 presses to get from one semitone below the root to an octave above it. The
    // remaining three leave the offset at 12.
    EXPECT_EQ (processor->getBassStepNoteOffset (0, 3), 12);

    // A RUMBLE cell press selects the column and writes the step; the Shadow grid has no arrows.
    press (core, cellCentre (core, 8, 9));
    EXPECT_EQ (core.getSelectedBassStep(), 9);
    EXPECT_FLOAT_EQ (processor->getBassStepVelocity (0, 9), 0.78f);
    // Both grids have the same bounds, so a point on a Core arrow can be tried in the Shadow grid,
    // where no strip lies under it.
    EXPECT_EQ (shadow.locateHitTarget (arrowCentre (core, 3, true)).type, Type::None);
}

TEST_F (StepGridTest, MuteSoloAndSelectionWorkWhileEditingIsOff)
{
    core.setVisibleStepCount (16);
    // Switching editing off blocks writes to the pattern, but mute, solo and selection stay
    // available and still take undo steps.
    core.setEditingEnabled (false);
    const int before = undoDepth();

    // The tooltip text is fixed when the mouse moves onto a target, so each check needs a hover
    // first.
    hover (core, buttonCentre (core, 2, Type::Mute));
    EXPECT_EQ (core.getTooltip(), "Mute STRIKE.");
    press (core, buttonCentre (core, 2, Type::Mute));
    EXPECT_TRUE (processor->isLaneMuted (DrumBank::Core, 2));
    EXPECT_EQ (core.getTooltip(), "Mute STRIKE."); // kept until the mouse moves to another target
    // Moving to Solo and back changes the hovered target twice, which makes the grid build the
    // Mute text again from the lane's new state.
    hover (core, buttonCentre (core, 2, Type::Solo));
    hover (core, buttonCentre (core, 2, Type::Mute));
    EXPECT_EQ (core.getTooltip(), "Unmute STRIKE.");

    press (core, buttonCentre (core, 8, Type::Mute));
    EXPECT_TRUE (processor->isBassMuted());
    EXPECT_TRUE (core.isBassRowSelected());
    // Pressing a button also selects its row, so soloing lane 5 takes the selection away from the
    // RUMBLE row.
    press (core, buttonCentre (core, 5, Type::Solo));
    EXPECT_TRUE (processor->isLaneSoloed (DrumBank::Core, 5));
    EXPECT_FALSE (core.isBassRowSelected());
    EXPECT_EQ (processor->getSelectedLane (DrumBank::Core), 5);
    // Two mutes and one solo make three undo steps.
    EXPECT_EQ (undoDepth(), before + 3);

    // Cells and arrows only select while editing is off.
    press (core, cellCentre (core, 4, 6));
    // The arrow press comes last, yet lane 4 stays the selected lane, because the RUMBLE selection
    // is held apart from the processor's selected lane.
    press (core, arrowCentre (core, 6, true));
    EXPECT_EQ (processor->getSelectedLane (DrumBank::Core), 4);
    EXPECT_FLOAT_EQ (processor->getStepVelocity (DrumBank::Core, 0, 4, 6), 0.0f);
    EXPECT_FLOAT_EQ (processor->getBassStepVelocity (0, 6), 0.0f);
    EXPECT_EQ (undoDepth(), before + 3);

    press (core, buttonCentre (core, 2, Type::Mute));
    EXPECT_FALSE (processor->isLaneMuted (DrumBank::Core, 2));
}

// A drag has taken its undo step at the mouseDown and may still be open when something else
// changes the pattern. Switching editing off must end it, or the two changes would run together in
// the history.
TEST_F (StepGridTest, SwitchingEditingOffDuringADragClosesItsUndoStep)
{
    core.setVisibleStepCount (16);
    const auto start = cellCentre (core, 0, 0);
    core.mouseDown (syntheticMouse (core, start, start));
    core.mouseDrag (syntheticMouse (core, cellCentre (core, 0, 1), start, 1, true));

    // A generation starts: the editor switches editing off, takes its snapshot and the groove lands.
    core.setEditingEnabled (false);
    // The snapshot has to follow the switch: by then the drag is closed, so this opens a new step
    // that holds only the groove.
    processor->captureUndoSnapshot();
    processor->setStepVelocity (DrumBank::Core, 0, 7, 9, 0.7f);

    // The mouse button is still held, but the gesture is over. Nothing is written while editing is
    // off, and switching it on again does not revive the drag, so column 3 stays empty as well.
    // Writing again takes a new mouseDown.
    core.mouseDrag (syntheticMouse (core, cellCentre (core, 0, 2), start, 1, true));
    core.setEditingEnabled (true);
    core.mouseDrag (syntheticMouse (core, cellCentre (core, 0, 3), start, 1, true));
    core.mouseUp (syntheticMouse (core, cellCentre (core, 0, 3), start, 1, true));
    EXPECT_FLOAT_EQ (processor->getStepVelocity (DrumBank::Core, 0, 0, 2), 0.0f);
    EXPECT_FLOAT_EQ (processor->getStepVelocity (DrumBank::Core, 0, 0, 3), 0.0f);

    // The groove and the drag are two undo steps, the groove's on top.
    processor->undoStateChange();
    // The first undo takes away only the groove, with the dragged cells still at 0.85. The second
    // clears both of those cells, which shows that the drag was one complete step.
    EXPECT_FLOAT_EQ (processor->getStepVelocity (DrumBank::Core, 0, 7, 9), 0.0f);
    EXPECT_FLOAT_EQ (processor->getStepVelocity (DrumBank::Core, 0, 0, 1), 0.85f);
    processor->undoStateChange();
    EXPECT_FLOAT_EQ (processor->getStepVelocity (DrumBank::Core, 0, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ (processor->getStepVelocity (DrumBank::Core, 0, 0, 1), 0.0f);
}

TEST_F (StepGridTest, RerollIsRefusedOnAPatternLockedLaneWithTheTooltipSaying)
{
    processor->setLaneLockMode (DrumBank::Core, 3, TolvaneAudioProcessor::LaneLockMode::Pattern);
    // The hit gives the refused re-roll something to leave untouched, and 0.7 differs from the
    // 0.85 that a cell press writes.
    processor->setStepVelocity (DrumBank::Core, 0, 3, 4, 0.7f);
    const int before = undoDepth();

    hover (core, buttonCentre (core, 3, Type::Reroll));
    EXPECT_EQ (core.getHoveredTarget().type, Type::Reroll);
    EXPECT_EQ (core.getTooltip(), "Release PAT lock and wait for generation to finish before re-rolling SLAP.");
    press (core, buttonCentre (core, 3, Type::Reroll));
    // A refused press still selects the lane, but it takes no snapshot, so the history does not
    // gain an empty step.
    EXPECT_EQ (processor->getSelectedLane (DrumBank::Core), 3);
    EXPECT_FLOAT_EQ (processor->getStepVelocity (DrumBank::Core, 0, 3, 4), 0.7f);
    EXPECT_EQ (undoDepth(), before);

    // An unlocked lane re-rolls in the edit slot as one undo step.
    hover (core, buttonCentre (core, 4, Type::Reroll));
    EXPECT_EQ (core.getTooltip(), "Re-roll the TICK pattern.");
    press (core, buttonCentre (core, 4, Type::Reroll));
    int hits = 0;
    // The test does not rely on which steps a re-roll fills, so it counts the audible ones and
    // asks for at least one.
    for (int step = 0; step < 16; ++step)
        hits += processor->getStepVelocity (DrumBank::Core, 0, 4, step) > 0.001f ? 1 : 0;
    EXPECT_GE (hits, 1);
    EXPECT_EQ (undoDepth(), before + 1);

    // Lane 5 is not locked. The same refusal text appears because editing is off, so one message
    // covers both reasons.
    core.setEditingEnabled (false);
    hover (core, buttonCentre (core, 5, Type::Reroll));
    EXPECT_EQ (core.getTooltip(), "Release PAT lock and wait for generation to finish before re-rolling SPARK.");
}

TEST_F (StepGridTest, TooltipsAndHitTargets)
{
    core.setVisibleStepCount (16);
    struct Case { juce::Point<float> at; Type type; int row; int column; const char* tooltip; };
    // The points are worked out from the layout of this moment, so the column count has to be set
    // before the table is built. Arrows report row 8 together with their column, names and buttons
    // have no column and report -1, and a miss reports -1 for both.
    const Case cases[] {
        { cellCentre (core, 2, 5), Type::Cell, 2, 5, "" },
        { arrowCentre (core, 7, true), Type::BassNoteUp, 8, 7, "Raise this RUMBLE step by one semitone." },
        { arrowCentre (core, 7, false), Type::BassNoteDown, 8, 7, "Lower this RUMBLE step by one semitone." },
        { buttonCentre (core, 0, Type::RowLabel), Type::RowLabel, 0, -1, "Focus the THUMP lane controls." },
        { buttonCentre (core, 8, Type::RowLabel), Type::RowLabel, 8, -1, "Focus the RUMBLE controls." },
        { buttonCentre (core, 1, Type::Solo), Type::Solo, 1, -1, "Solo KNOCK." },
        { buttonCentre (core, 8, Type::Solo), Type::Solo, 8, -1, "Solo RUMBLE." },
        { { 3.0f, 3.0f }, Type::None, -1, -1, "" },
    };
    for (const auto& c : cases)
    {
        const auto t = core.locateHitTarget (c.at);
        EXPECT_EQ (t.type, c.type) << c.tooltip;
        EXPECT_EQ (t.row, c.row) << c.tooltip;
        EXPECT_EQ (t.column, c.column) << c.tooltip;
        EXPECT_EQ (core.getTooltipForTarget (t), juce::String (c.tooltip));
    }

    // Every press focuses the bank, also one that hits nothing.
    press (core, { 3.0f, 3.0f });
    // The loop above only asked for targets and pressed nothing, so this press is the first entry
    // in the list.
    EXPECT_EQ (focused.size(), 1u);
    hover (core, cellCentre (core, 2, 5));
    // Leaving the grid clears the hovered target along with its text, so no tooltip of the last
    // cell stays behind.
    core.mouseExit (syntheticMouse (core, { -5.0f, -5.0f }, { -5.0f, -5.0f }));
    EXPECT_EQ (core.getHoveredTarget().type, Type::None);
    EXPECT_TRUE (core.getTooltip().isEmpty());
}

//============================================================================== pictures
namespace
{
// Average brightness of a small square around a point of a picture.
float brightnessAround (const juce::Image& image, juce::Point<float> centre)
{
    // The 5 x 5 pixels are averaged so that a single grid line or smoothed edge does not decide a
    // comparison. The centre should lie at least two pixels inside the image, because pixels
    // outside it read as black and pull the average down.
    float sum = 0.0f;
    int count = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx, ++count)
            sum += image.getPixelAt (juce::roundToInt (centre.x) + dx, juce::roundToInt (centre.y) + dy).getBrightness();
    return sum / (float) count;
}

// The whitest pixel of an area: the largest of each pixel's smallest colour channel.
int whitestIn (const juce::Image& image, juce::Rectangle<int> area)
{
    int whitest = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Taking the smallest channel keeps a strong tint from passing as white: a pure cyan
            // pixel is as bright as can be but counts as 0, while light grey text scores high in
            // all three channels.
            whitest = juce::jmax (whitest, (int) juce::jmin (c.getRed(), c.getGreen(), c.getBlue()));
        }
    return whitest;
}
} // namespace

TEST_F (StepGridTest, SnapshotsOfTheCoreAndShadowGrids)
{
    // Bar 0 plays the Triplet slot 2; the one-bar song leaves bar 1 as a ghost bar at 32 columns.
    setSong (*processor, 1, { { 0, 2 }, { 1, 0 } });
    makeTripletSlot (*processor);
    // The formula spreads hits unevenly over the lanes. In lane 0, step 5 gives 15 % 7 = 1 and is
    // set, while step 10 gives 30 % 7 = 2 but is left out because 10 % 4 is 2. The velocity rises
    // from 0.6 in lane 0 to 0.88 in lane 7, so the picture shows several levels.
    for (auto bank : { DrumBank::Core, DrumBank::Shadow })
        for (int lane = 0; lane < 8; ++lane)
            for (int step = 0; step < 16; ++step)
                if ((step * 3 + lane * 5) % 7 < 3 && step % 4 != 2) // the triplet grid's cells
                    processor->setStepVelocity (bank, 2, lane, step, 0.6f + 0.04f * (float) lane);
    // None of these steps is one that the Triplet slot leaves out, so all five can be seen.
    for (int step : { 0, 3, 7, 11, 12 })
        processor->setBassStepVelocity (2, step, 0.9f);
    // Different target notes give the steps different note colours and labels in the picture.
    processor->setBassStepTargetMidiNote (2, 3, 39);
    processor->setBassStepTargetMidiNote (2, 7, 43);
    processor->setBassStepTargetMidiNote (2, 12, 31);
    processor->setStepVelocity (DrumBank::Core, 0, 0, 4, 0.9f); // a hit in the ghost bar's slot
    // Mute and solo are set on different lanes in each bank, so that both button states appear in
    // both pictures.
    processor->setLaneMuteEnabled (DrumBank::Core, 2, true);
    processor->setLaneSoloEnabled (DrumBank::Core, 4, true);
    processor->setLaneMuteEnabled (DrumBank::Shadow, 1, true);
    processor->setLaneSoloEnabled (DrumBank::Shadow, 6, true);
    processor->setLaneLockMode (DrumBank::Core, 7, TolvaneAudioProcessor::LaneLockMode::Pattern);
    // A quarter holds three triplet steps, so 1.5 quarters is 4.5 and lies in step 4, the second
    // of its group. Groups start every four storage steps, which gives 4 + 1 = 5. A Straight slot
    // would have given column 6.
    placeTransport (*processor, 1.5); // triplet step 4 of bar 0: storage step 5, column 5

    press (core, buttonCentre (core, 1, Type::RowLabel)); // KNOCK is the selected lane
    press (core, cellCentre (core, 8, 3));                 // the RUMBLE step of column 3: off, selected
    press (core, cellCentre (core, 8, 3));                 // and on again at 0.9
    // One hovered cell and one hovered button put the hover look into each picture. The hovers
    // come after the presses so that they are the last thing the grids see.
    hover (core, cellCentre (core, 5, 9));
    hover (shadow, buttonCentre (shadow, 3, Type::Solo));

    const auto coreFile = saveSnapshot (core, "grid-core");
    const auto shadowFile = saveSnapshot (shadow, "grid-shadow");
    EXPECT_TRUE (coreFile.existsAsFile());
    EXPECT_TRUE (shadowFile.existsAsFile());

    // A close-up of the playhead, the Triplet columns and the RUMBLE arrows at twice the size.
    {
        const auto layout = core.computeLayout();
        // The area is rounded outwards to whole pixels, so a fractional edge is not cut off. The
        // scale of 2 then gives an image of about 660 x 400.
        const auto area = juce::Rectangle<float> (layout.labelColumn.getX(), layout.bounds.getY(), 330.0f, 200.0f)
                              .getSmallestIntegerContainer();
        const auto closeUp = core.createComponentSnapshot (area, true, 2.0f);
        auto file = coreFile.getSiblingFile ("grid-core-closeup.png");
        // A FileOutputStream appends to a file that exists, so without this the old picture would
        // stay at the front of the file and the new one would go unseen.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        juce::PNGImageFormat().writeImageToStream (closeUp, stream);
    }

    // At scale 1 a pixel has the same coordinates as a point of the component, so the layout
    // helpers can be used directly on the image.
    const auto image = core.createComponentSnapshot (core.getLocalBounds(), true, 1.0f);
    // An unusable Triplet column is shaded darker than a usable empty one; a ghost cell is darker than a
    // cell of the song; the info text names the steps and the rate.
    EXPECT_LT (brightnessAround (image, cellCentre (core, 5, 2)), brightnessAround (image, cellCentre (core, 5, 1)));
    EXPECT_LT (brightnessAround (image, cellCentre (core, 5, 17)), brightnessAround (image, cellCentre (core, 5, 1)));
    // The presses above all fell inside bar 0, so the song has not grown and bar 1 is still a
    // ghost.
    EXPECT_EQ (core.getTotalSongColumnCount(), 16);
    EXPECT_EQ (core.getPlayheadAbsoluteColumn(), 5);
    // The selected row's name is drawn in the bright text colour over its tinted box, not under it.
    const auto nameArea = core.computeRowLabelLayout (core.computeLayout(), 1).textArea.toNearestInt();
    // A name covered by the tinted box would lose its near-white pixels, so the whitest pixel of
    // the name area tells the two drawing orders apart.
    EXPECT_GT (whitestIn (image, nameArea), 215);
}

//============================================================================== in the editor
TEST_F (EditorFixture, GridViewOnOrbitFollowsTheRumbleSelection)
{
    // Shadow is enabled before the view is switched, as the test needs both grids on screen.
    processor->setShadowEnabled (true);
    editor->selectPage (TolvaneAudioProcessorEditor::ORBIT);
    // The click handler is called directly, then time is let pass and the layout is redone, so the
    // grids have their final bounds before any point is computed.
    EditorTestAccess::gridViewButton (*editor).onClick();
    tick (40);
    editor->resized();

    auto& coreGrid = EditorTestAccess::grid (*editor, DrumBank::Core);
    auto& shadowGrid = EditorTestAccess::grid (*editor, DrumBank::Shadow);
    // These are fatal because the presses below take their points from the layouts of visible
    // grids.
    ASSERT_TRUE (coreGrid.isVisible());
    ASSERT_TRUE (shadowGrid.isVisible());
    EXPECT_EQ (coreGrid.getStepRate(), Grid::StepRate::Sixteenth);
    EXPECT_EQ (coreGrid.getVisibleStepCount(), shadowGrid.getVisibleStepCount());

    // A RUMBLE cell press in the Core grid shows that step's controls for the slot its bar plays.
    const auto layout = coreGrid.computeLayout();
    // The half steps aim at the middle of column 5 in row 8, the RUMBLE row. The column is counted
    // from the left edge of the page, which is also the start of the song here.
    const juce::Point<float> rumbleCell { layout.cellArea.getX() + 5.5f * layout.columnWidth,
                                          layout.cellArea.getY() + 8.5f * layout.rowHeight };
    coreGrid.mouseDown (syntheticMouse (coreGrid, rumbleCell, rumbleCell));
    coreGrid.mouseUp (syntheticMouse (coreGrid, rumbleCell, rumbleCell));
    EXPECT_EQ (EditorTestAccess::orbitEditBank (*editor), DrumBank::Core);
    EXPECT_EQ (editor->getVisibleEditBassStep(), 5);
    // The slot comes from the bar that the pressed column belongs to. Column 5 lies in bar 0,
    // which plays slot 0.
    EXPECT_EQ (editor->getVisibleEditBassPatternSlot(), 0);

    // A press in the Shadow grid makes Shadow the edited bank, which hides the RUMBLE step controls.
    const auto shadowCell = shadowGrid.computeLayout().cellArea.getCentre();
    // Any press in a grid makes its bank the edited one, so the exact cell does not matter and the
    // middle of the cell area will do.
    shadowGrid.mouseDown (syntheticMouse (shadowGrid, shadowCell, shadowCell));
    shadowGrid.mouseUp (syntheticMouse (shadowGrid, shadowCell, shadowCell));
    EXPECT_EQ (EditorTestAccess::orbitEditBank (*editor), DrumBank::Shadow);
    EXPECT_EQ (editor->getVisibleEditBassStep(), -1);

    saveSnapshot (*editor, "grid-orbit-editor");
}
