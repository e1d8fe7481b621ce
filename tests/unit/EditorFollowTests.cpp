// The refresh follows the processor: Tune All, preset name, the tutorial demo, lane rows and RUMBLE row, the
// RUMBLE step HUD, scenes, the galaxy's colours and the bridge stage's lane records.
#include "EditorTestSupport.h"
#include "SampleTestSupport.h"

#include <thread>

namespace juce { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }

namespace
{
using Access = EditorTestAccess;
using Editor = TolvaneAudioProcessorEditor;
using Bank = TolvaneAudioProcessor::DrumBank;
using LockMode = TolvaneAudioProcessor::LaneLockMode;
using Category = tolvane::SampleCategory;
using namespace tolvane::palette;

// A sine under a falling envelope, as a kick with a clear pitch. At t = 0.1 the envelope is
// exp(-0.9), about 0.41, so the peak has dropped from 0.8 to about 0.33.
juce::AudioBuffer<float> thump (double pitchHz)
{
    return sampletest::render (0.4, [pitchHz] (double t, int)
                               { return (float) (0.8 * std::sin (juce::MathConstants<double>::twoPi * pitchHz * t) * std::exp (-t * 9.0)); });
}

// Noise between -0.5 and 0.5 under a falling envelope; a larger `decay` gives a shorter sound. At
// t = 0.1, 18 leaves about 17 % of the level and 60 about 0.2 %. The fixed seed makes the same
// audio on every run.
juce::AudioBuffer<float> hiss (double decay, int seed)
{
    juce::Random random (seed);
    // `random` is captured by reference so that its sequence moves on from sample to sample.
    return sampletest::render (0.3, [&random, decay] (double t, int) { return (random.nextFloat() * 2.0f - 1.0f) * 0.5f * (float) std::exp (-t * decay); });
}

// An editor over a processor whose library holds three samples in a temporary folder.
class EditorLibraryFixture : public EditorFixture
{
protected:
    // The order matters: the scan thread is stopped before the library is planted, so a background
    // scan cannot replace the points, and `editor` is used only after the base SetUp.
    void SetUp() override
    {
        SampleLibraryTestAccess::stopScanThread (*processor);
        kick = addSample ("deep kick", thump (55.0), Category::Kick);
        snare = addSample ("crack snare", hiss (18.0, 3), Category::Snare);
        hat = addSample ("tight hat", hiss (60.0, 4), Category::ClosedHat);
        SampleLibraryTestAccess::setPoints (*processor, points);
        SampleLibraryTestAccess::setFolders (*processor, { folder.root.getFullPathName() });
        EditorFixture::SetUp();
        // Forced, because planting points through the test access does not move the library
        // revision that an unforced refresh goes by.
        editor->refreshVisibleSamples (true);
        editor->refreshFolderPanel();
    }

    // Writes a real WAV file and appends a matching point to `points`, returning its id. The
    // processor does not see the point until `points` is handed to setPoints.
    juce::int64 addSample (const juce::String& name, const juce::AudioBuffer<float>& audio, Category category)
    {
        const auto file = folder.root.getChildFile (name + ".wav");
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE (sampletest::writeAudio (file, audio));
        tolvane::SamplePoint point;
        point.path = file.getFullPathName();
        point.id = tolvane::sampleIdFromPath (point.path);
        point.name = name;
        point.folder = folder.root.getFileName();
        point.category = category;
        // Set by hand, not measured from the audio, so that the bridge test can look for these
        // exact numbers.
        point.features.stereoBias = 0.25f;
        point.features.stereoWidth = 0.5f;
        points.push_back (point);
        return point.id;
    }

    sampletest::TempFolder folder;
    std::vector<tolvane::SamplePoint> points;
    // The ids come from the file paths, so they differ with the temporary folder and must be read
    // from here, not written into a test.
    juce::int64 kick = 0, snare = 0, hat = 0;
};

juce::Colour fill (juce::Button& button) { return button.findColour (juce::TextButton::buttonColourId); }
} // namespace

//============================================================================== top bar
TEST_F (EditorFixture, ModeResyncLaysOutOnceAndPresetReadsInit)
{
    tick (2);
    EXPECT_EQ (Access::presetDisplay (*editor).getText(), "-- INIT --");

    const auto relayouts = Access::relayouts (*editor);
    setParameter ("generation_mode", 2.0f);
    // Puts the box out of step with the parameter without telling the editor, so the refresh has
    // something to correct.
    Access::generationModeBox (*editor).setSelectedId (1, juce::dontSendNotification);
    tick (4);
    // Box ids are one above the parameter value, so mode 2 is id 3.
    EXPECT_EQ (Access::generationModeBox (*editor).getSelectedId(), 3);
    // Four ticks ran, but only the one that found the mismatch may lay out; a second layout would
    // mean the resync repeats itself.
    EXPECT_EQ (Access::relayouts (*editor) - relayouts, 1u);
}

TEST_F (EditorFixture, TuneAllSaysWhatItWouldRetuneTo)
{
    auto& button = Access::tuneAllButton (*editor);
    auto& key = Access::tuneAllTargetBox (*editor);
    auto& octave = Access::tuneAllOctaveBox (*editor);

    // Id 1 follows the selected lane and the twelve notes come after it from C at 2, so G, seven
    // semitones up, is 9.
    key.setSelectedId (9, juce::dontSendNotification); // G
    // The octave is the id less 4: 6 reads as +2 and 4, used further down, as 0.
    octave.setSelectedId (6, juce::dontSendNotification);
    tick();
    EXPECT_TRUE (button.isEnabled());
    EXPECT_EQ (button.getTooltip(), "Retune every confidently pitched lane to G at +2 oct.");
    EXPECT_EQ (key.getTooltip(), "Tune All will retune pitched lanes to G.");
    EXPECT_EQ (octave.getTooltip(), "Tune All octave target: +2 oct.");

    key.setSelectedId (1, juce::dontSendNotification);
    octave.setSelectedId (4, juce::dontSendNotification);
    processor->setSelectedLane (Bank::Core, 0);
    tick();
    int note = 0;
    // The tooltip checked next names the lane's note, which it can do only if the lane has one.
    ASSERT_TRUE (processor->getLaneDominantMidiNote (Bank::Core, 0, note)) << "THUMP's synth has a note";
    EXPECT_EQ (button.getTooltip(), "Retune every confidently pitched lane to THUMP's note at 0 oct. "
                                        + processor->getLanePitchSummary (Bank::Core, 0));
    EXPECT_EQ (key.getTooltip(), "Tune All follows the selected lane's detected note.");
    EXPECT_EQ (button.getAlpha(), 1.0f);

    // A lane without a known root and no chosen key leaves nothing to tune to.
    for (int lane = 0; lane < tolvane::numLanes; ++lane)
        if (! processor->getLaneDominantMidiNote (Bank::Core, lane, note))
        {
            // The key box still stands at "follow the lane", so this lane's missing note alone
            // decides the outcome. One such lane is enough, hence the break.
            processor->setSelectedLane (Bank::Core, lane);
            tick();
            EXPECT_FALSE (button.isEnabled());
            EXPECT_EQ (button.getAlpha(), 0.48f);
            EXPECT_EQ (button.getTooltip(), "No reliable root note is available for this lane.");
            break;
        }
}

TEST_F (EditorFixture, TutorialDemoEndsAfterPointNineTwoSecondsAndTheLastStepDismisses)
{
    SampleLibraryTestAccess::setFolders (*processor, { "/tutorial/needs/a/library" });
    Access::startTutorialDemo (*editor, 19, clockSeconds);
    // A tick advances the clock by 1/60 s: 55 ticks make 0.917 s, just short of 0.92, and the 56th
    // makes 0.933 s and ends the demo.
    tick (55); // 0.917 s
    EXPECT_TRUE (Access::tutorialDemoActive (*editor));
    tick();
    EXPECT_FALSE (Access::tutorialDemoActive (*editor));
    // The end of a demo also moves the tutorial on by one step, here from 19 to 20.
    EXPECT_EQ (Access::tutorialStep (*editor), 20);

    Access::startTutorialDemo (*editor, 25, clockSeconds);
    tick (56);
    EXPECT_FALSE (Access::tutorialActive (*editor)) << "index 26 is past the last step";
}

//============================================================================== lane rows
TEST_F (EditorLibraryFixture, LaneRowsShowSamplesCategoriesAndLocks)
{
    // Shadow has to be on for its whole-kit swaps to be enabled; turning it off later in the test
    // shows the other side.
    setParameter ("shadow_enable", 1.0f);
    ASSERT_TRUE (processor->assignSampleToLane (Bank::Core, kick, 0));
    ASSERT_TRUE (processor->assignSampleToLane (Bank::Core, snare, 1));
    ASSERT_TRUE (processor->assignSampleToLane (Bank::Shadow, hat, 0));
    processor->setLaneLockMode (Bank::Core, 1, LockMode::Sound);
    tick();

    auto& core = Access::lanes (*editor, Bank::Core);
    auto& shadow = Access::lanes (*editor, Bank::Shadow);
    // The category is read back from the processor, so the expected colour follows what the lane
    // really holds.
    const auto kickColour = meriduneCategoryColour (processor->getAssignedSampleCategory (Bank::Core, 0));
    const auto hatColour = meriduneCategoryColour (processor->getAssignedSampleCategory (Bank::Shadow, 0));
    // A pad with a sample leans toward its category colour, by 34 % on Core and 30 % on Shadow. A
    // synth lane leans toward its own accent at 35 % opacity, and more weakly: 12 % and 10 %.
    EXPECT_EQ (fill (core.pads[0]), coolButtonAltColour.interpolatedWith (kickColour, 0.34f));
    EXPECT_EQ (fill (core.pads[2]), coolButtonAltColour.interpolatedWith (laneAccentColourForLane (2).withAlpha (0.35f), 0.12f));
    EXPECT_EQ (fill (shadow.pads[0]), coolButtonAltColour.interpolatedWith (hatColour, 0.30f));
    EXPECT_EQ (fill (shadow.pads[1]), coolButtonAltColour.interpolatedWith (laneAccentColourForLane (1).withAlpha (0.35f), 0.10f));
    EXPECT_EQ (core.pads[0].getTooltip(), "deep kick");
    EXPECT_EQ (core.pads[2].getTooltip(), "Synth lane");
    EXPECT_EQ (shadow.pads[1].getTooltip(), "Shadow synth lane");

    // The sound-locked lane keeps its own swaps but does not count toward the whole-kit swaps.
    EXPECT_TRUE (core.previousSampleButtons[1].isEnabled());
    EXPECT_TRUE (core.nextSampleButtons[1].isEnabled());
    EXPECT_EQ (core.previousSampleButtons[1].getTooltip(), "Previous similar swap for crack snare");
    // Lane 2 has no sample, so there is nothing to find a similar one to.
    EXPECT_FALSE (core.previousSampleButtons[2].isEnabled());
    EXPECT_EQ (core.nextSampleButtons[2].getTooltip(), "Assign a library sample first.");
    EXPECT_EQ (core.lockPills[1]->getMode(), LockMode::Sound);
    EXPECT_EQ (core.lockPills[1]->getTooltip(), "Sound lock is active. Click SND to unlock sample changes or PAT to also lock the pattern.");
    // Lane 0 is still free to change, and one such lane keeps the whole-kit swaps on. Once it is
    // locked too, no Core lane with a sample is left and they go off.
    EXPECT_TRUE (core.kitPreviousButton.isEnabled());
    processor->setLaneLockMode (Bank::Core, 0, LockMode::Both);
    tick();
    EXPECT_FALSE (core.kitPreviousButton.isEnabled());
    EXPECT_FALSE (core.kitNextButton.isEnabled());
    // Both includes the pattern lock, which is what holds the re-roll; a Sound lock is about the
    // sample.
    EXPECT_FALSE (core.rerollButtons[0].isEnabled());
    EXPECT_EQ (core.rerollButtons[0].getTooltip(), "Pattern or Both lock is active. Release PAT to re-roll this lane.");
    // The banks are counted apart: the locks on Core leave the Shadow swaps alone.
    EXPECT_TRUE (shadow.kitNextButton.isEnabled());

    setParameter ("shadow_enable", 0.0f);
    tick();
    EXPECT_FALSE (shadow.kitNextButton.isEnabled()) << "Shadow off disables the Shadow whole-kit swaps";

    // A selected galaxy sample turns "+" into its assign button.
    Access::selectSample (*editor, snare);
    tick();
    // Lane 4 has no sample of its own; the galaxy selection alone enables its button.
    EXPECT_TRUE (core.assignSampleButtons[4].isEnabled());
    EXPECT_EQ (core.assignSampleButtons[4].getTooltip(), "Assign crack snare to TICK");
    // The Shadow tooltip follows the selection even though Shadow was switched off above.
    EXPECT_EQ (shadow.assignSampleButtons[4].getTooltip(), "Assign crack snare to shadow TICK");
}

TEST_F (EditorLibraryFixture, RumbleRowFollowsItsLockAndFolders)
{
    auto buttons = Access::rumbleBrowseButtons (*editor);
    tick();
    for (auto* button : buttons)
        EXPECT_TRUE (button->isEnabled());
    EXPECT_EQ (buttons[0]->getTooltip(), "Pick a low-end sample from the library for RUMBLE.");
    EXPECT_EQ (Access::rumblePad (*editor).getTooltip(), "RUMBLE uses the internal synth until you assign a sample.");

    setParameter (tolvane::makeBassParameterId ("lock_mode"), 2.0f);
    tick();
    // Confirms that lock mode 2 holds the sound before the buttons are judged by it.
    ASSERT_TRUE (processor->isBassSoundLocked());
    for (auto* button : buttons)
    {
        EXPECT_FALSE (button->isEnabled());
        // A locked button also loses its tint and goes back to the plain button colour.
        EXPECT_EQ (fill (*button), coolButtonColour);
    }
    EXPECT_EQ (buttons[0]->getTooltip(), "Sound or Both lock is active. Release SND to browse other RUMBLE samples.");
    EXPECT_EQ (buttons[1]->getTooltip(), "Sound or Both lock is active. Release SND to pick a new RUMBLE sample.");

    // The lock is released first, so that the empty folder list is the one remaining reason for
    // the buttons to be off.
    setParameter (tolvane::makeBassParameterId ("lock_mode"), 0.0f);
    // The sample points stay planted; the row goes by the folders, not by whether points exist.
    SampleLibraryTestAccess::setFolders (*processor, {});
    tick();
    EXPECT_FALSE (buttons[2]->isEnabled());
    EXPECT_EQ (buttons[2]->getTooltip(), "Add or rescan sample folders to browse RUMBLE samples.");
}

//============================================================================== RUMBLE step HUD and scenes
TEST_F (EditorFixture, RumbleStepHudShowsTheStepItEdits)
{
    editor->selectPage (Editor::ORBIT);
    // Step 5 of pattern slot 0 gets a value of its own for velocity, note and timing, so a HUD
    // showing another step would be caught.
    processor->setBassStepVelocity (0, 5, 0.9f);
    processor->setBassStepNoteOffset (0, 5, 7);
    processor->setBassStepTimingOffset (0, 5, 0.12f);
    Access::coreRings (*editor).setSelectedBassStep (5);
    // The undo history must be empty here, or the same check after the ticks could not tell
    // whether the HUD added to it.
    ASSERT_FALSE (processor->canUndoStateChange());
    tick (3);
    // Note 43 is 3 * 12 + 7: the remainder 7 is G, and octave 3 less 2 gives 1.
    EXPECT_EQ (Access::bassNoteLabel (*editor).getText(), "G1") << "root 36 + 7";
    EXPECT_NEAR (Access::bassShiftKnob (*editor).getValue(), 0.12, 1.0e-6);
    EXPECT_TRUE (Access::rumblePad (*editor).getToggleState());
    EXPECT_FALSE (Access::lanes (*editor, Bank::Core).soundKnobs[0][0].isVisible()) << "the HUD's knobs take their place";
    EXPECT_FALSE (processor->canUndoStateChange()) << "the SHIFT write adds no undo entry";
    // Showing a step writes its value into the knob; that must not come back to the processor as a
    // changed timing.
    EXPECT_FLOAT_EQ (processor->getBassStepTimingOffset (0, 5), 0.12f);
    tick (60);
    saveSnapshot (*editor, "orbit-rumble-step-hud");

    // Pending generation locks SHIFT, START and END, not the note buttons.
    Access::generateButton (*editor).onClick();
    tick();
    EXPECT_FALSE (Access::bassShiftKnob (*editor).isEnabled());
    EXPECT_FALSE (Access::rumbleKnob (*editor, 6).isEnabled());
    EXPECT_FALSE (Access::rumbleKnob (*editor, 7).isEnabled());
    for (auto* button : Access::bassNoteButtons (*editor))
        EXPECT_TRUE (button->isEnabled());
    // Nothing pumps messages while a test body runs, so the loop does it by hand until the pending
    // generation has finished. Passing true makes the call return at once on an empty queue. With
    // a sleep of 1 ms a round, the wait is bounded at about 20 s or a little more.
    for (int i = 0; i < 20000 && processor->isGrooveGenerationPending(); ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        juce::dispatchNextMessageOnSystemQueue (true);
    }

    // With the Shadow bank edited there is no HUD.
    setParameter ("shadow_enable", 1.0f);
    // The HUD edits the Core side's RUMBLE, so moving the edit to Shadow must clear the label,
    // SHIFT and the pad's toggle although step 5 is still selected in the Core rings.
    Access::setOrbitEditBank (*editor, Bank::Shadow);
    tick();
    EXPECT_EQ (Access::bassNoteLabel (*editor).getText(), "");
    EXPECT_FALSE (Access::bassShiftKnob (*editor).isEnabled());
    EXPECT_FALSE (Access::rumblePad (*editor).getToggleState());
}

TEST_F (EditorFixture, GridBassCellInABarShowsTheSlotThatBarPlays)
{
    processor->setActivePatternSlot (3);
    // Only slot 3 gets this offset, which tells it apart from the active slot 0 in the label at
    // the end.
    processor->setBassStepNoteOffset (3, 2, 4);
    processor->setActivePatternSlot (0);
    processor->cycleArrangementPatternSlot (1);
    // The rest depends on bar 1 playing slot 3 while slot 0 is active, so the test stops if the
    // cycling led elsewhere.
    ASSERT_EQ (processor->getArrangementPatternSlot (1), 3);

    editor->selectPage (Editor::ORBIT);
    Access::setOrbitViewMode (*editor, 1);
    // The view mode was set through the test access, so the page state and the layout are brought
    // up to date by hand before the grid is measured.
    editor->updatePageState();
    editor->resized();
    auto& grid = Access::grid (*editor, Bank::Core);
    grid.setVisibleStepCount (32);
    // Taken after the step count is set, since the column width depends on how many steps are
    // shown.
    const auto layout = grid.computeLayout();
    // Bar 1, step 2 is absolute step 18 with 16 steps to a bar; the first visible column is taken
    // off to get the column on screen.
    const int column = 16 + 2 - grid.getVisibleColumnStart();
    // The halves aim at the middle of the cell. Rows 0 to 7 are the drum lanes, so 8.5 is the
    // centre of the bass row below them.
    const juce::Point<float> at { layout.cellArea.getX() + ((float) column + 0.5f) * layout.columnWidth,
                                  layout.cellArea.getY() + (8.5f) * layout.rowHeight };
    grid.mouseDown (syntheticMouse (grid, at, at));
    // Press and release at the same point make a click, not a drag.
    grid.mouseUp (syntheticMouse (grid, at, at));
    ASSERT_TRUE (grid.isBassRowSelected());
    tick();
    EXPECT_EQ (editor->getVisibleEditBassPatternSlot(), 3);
    // 36 + 4 is note 40, E1, from the slot that bar 1 plays and not from the active one.
    EXPECT_EQ (Access::bassNoteLabel (*editor).getText(), midiNoteWithOctaveLabel (36 + 4));
}

TEST_F (EditorFixture, SceneSlotsShowWhatTheyHold)
{
    editor->selectPage (Editor::ORBIT);
    tick (120);
    // With no scene stored there is nothing to erase.
    EXPECT_FALSE (Access::sceneClear (*editor).isEnabled());
    EXPECT_EQ (Access::sceneStore (*editor).getButtonText(), "SAVE");
    EXPECT_EQ (Access::sceneClear (*editor).getButtonText(), "ERASE");

    // Slots count from 0 here and from 1 in the tooltips, so this is "Scene 2".
    processor->storeSceneSnapshot (1);
    tick();
    struct Row { size_t slot; float alpha; juce::Colour fill; juce::Colour text; const char* tooltip; };
    // One empty and one stored slot side by side, so a refresh that styled all slots alike would
    // fail on one of the rows.
    const Row rows[] {
        { 0, 0.58f, coolButtonColour, dimTextColour, "Scene 1 is empty. Arm Save to capture the current state here." },
        { 1, 1.0f, juce::Colour (0xff1d4ed8u).withAlpha (0.24f), textColour, "Scene 2 is saved. Click to load it, or arm Save or Erase first." },
    };
    for (const auto& row : rows)
    {
        auto& slot = Access::sceneSlot (*editor, row.slot);
        // For example 0.58 is stored as 148 of 255 and reads back as 0.5804, so an exact
        // comparison would fail.
        EXPECT_NEAR (slot.getAlpha(), row.alpha, 0.005f); // alpha is kept in 8 bits
        EXPECT_EQ (fill (slot), row.fill);
        EXPECT_EQ (slot.findColour (juce::TextButton::textColourOffId), row.text);
        EXPECT_EQ (slot.getTooltip(), row.tooltip);
    }
    EXPECT_TRUE (Access::sceneClear (*editor).isEnabled());

    Access::armSceneClear (*editor, true);
    tick();
    // Arming changes the label and tooltip alone; the scene is erased only when a slot is then
    // chosen.
    EXPECT_EQ (Access::sceneClear (*editor).getButtonText(), "CHOOSE");
    EXPECT_EQ (Access::sceneClear (*editor).getTooltip(), "Choose a saved scene slot to erase.");
}

TEST (MidiNoteWithOctaveLabel, NamesNotesWithSixtyAsC3)
{
    // The octave is the note divided by 12, rounded down, less 2. 23 and 24 sit on either side of
    // an octave change, and 127 is 10 * 12 + 7, so G8 is the top of the MIDI range.
    for (auto [note, text] : { std::pair { 0, "C-2" }, std::pair { 23, "B-1" }, std::pair { 24, "C0" }, std::pair { 36, "C1" },
                               std::pair { 43, "G1" }, std::pair { 60, "C3" }, std::pair { 61, "C#3" }, std::pair { 69, "A3" },
                               std::pair { 127, "G8" } })
        EXPECT_EQ (midiNoteWithOctaveLabel (note), text) << note;
}

//============================================================================== galaxy and bridge
TEST_F (EditorLibraryFixture, GalaxyColoursSamplesByCategoryAndFindsOnlyListedOnes)
{
    const auto& samples = Access::visibleSamples (*editor);
    ASSERT_EQ (samples.size(), 3u);
    for (const auto& point : samples)
        EXPECT_EQ (point.colour, meriduneCategoryColour (point.category)) << point.name;

    // -1 stands for no selection and must find nothing, just like an id that is not in the list.
    EXPECT_EQ (Access::findKnownSample (*editor, -1), nullptr);
    ASSERT_NE (Access::findKnownSample (*editor, hat), nullptr);
    EXPECT_EQ (Access::findKnownSample (*editor, hat)->name, "tight hat");
    EXPECT_EQ (Access::findKnownSample (*editor, 12345), nullptr);
}

TEST_F (EditorLibraryFixture, GalaxyQueriesOnlyOnChangeAndKeepsTheSelectedSampleControlsTrue)
{
    // Unforced, with the revision and search unchanged, the library is not asked again.
    SampleLibraryTestAccess::setPoints (*processor, { points[0] });
    editor->refreshVisibleSamples (false);
    // The library now holds one point, but the editor still shows the three it read before: proof
    // that it did not ask again.
    EXPECT_EQ (Access::visibleSamples (*editor).size(), 3u);
    // A search that differs by a space alone is a new search.
    Access::searchField (*editor).setText (" ", juce::dontSendNotification);
    editor->refreshVisibleSamples (false);
    // The new search makes the editor read the library, and the single planted point appears.
    EXPECT_EQ (Access::visibleSamples (*editor).size(), 1u);
    Access::searchField (*editor).setText ({}, juce::dontSendNotification);
    SampleLibraryTestAccess::addFavourite (*processor, points[0].path);
    // Type 0 is a real override, not the absence of one; code that tests the value for zero would
    // lose it.
    SampleLibraryTestAccess::setOverride (*processor, points[0].path, static_cast<tolvane::SampleContentType> (0));
    SampleLibraryTestAccess::setPoints (*processor, points);
    editor->refreshVisibleSamples (true);

    // A selected favourite with an override of content type 0.
    Access::selectSample (*editor, kick);
    editor->refreshVisibleSamples (true);
    EXPECT_EQ (Access::favouriteButton (*editor).getButtonText(), "UNFAVORITE");
    // Id 1 means no override and the types start at 2, so type 0 shows as id 2.
    EXPECT_EQ (Access::contentOverrideBox (*editor).getSelectedId(), 2);
    EXPECT_TRUE (Access::loadToLaneButton (*editor).isEnabled());

    // The edit lock holds LOAD TO LANE and the override, not the favourite button.
    editor->updateGenerationEditLock (true);
    // A forced refresh updates these controls too, so it must respect the lock and not switch them
    // back on.
    editor->refreshVisibleSamples (true);
    EXPECT_FALSE (Access::loadToLaneButton (*editor).isEnabled());
    EXPECT_FALSE (Access::contentOverrideBox (*editor).isEnabled());
    EXPECT_TRUE (Access::favouriteButton (*editor).isEnabled());
    editor->updateGenerationEditLock (false);

    // FAVORITES drops a selected sample that is not one.
    Access::selectSample (*editor, snare);
    Access::favouritesFilterButton (*editor).onClick();
    // The snare is not a favourite, so the filter takes it out of the view and the selection goes
    // with it; the controls that need a sample follow.
    EXPECT_EQ (Access::selectedSample (*editor), -1);
    EXPECT_FALSE (Access::loadToLaneButton (*editor).isEnabled());
    EXPECT_FALSE (Access::favouriteButton (*editor).isEnabled());
    EXPECT_EQ (Access::favouriteButton (*editor).getButtonText(), "FAVORITE SELECTED");
    EXPECT_FALSE (Access::contentOverrideBox (*editor).isEnabled());
    EXPECT_EQ (Access::contentOverrideBox (*editor).getSelectedId(), 1);
    EXPECT_EQ (Access::contentOverrideBox (*editor).getTooltip(), "Select a sample to override its detected label.");

    // Folders re-ordered reach the folder panel.
    SampleLibraryTestAccess::setFolders (*processor, { "/b", "/a" });
    // Both lists hold the same two folders, so a comparison by count or content alone would miss
    // the change of order.
    editor->refreshFolderPanel();
    SampleLibraryTestAccess::setFolders (*processor, { "/a", "/b" });
    editor->refreshFolderPanel();
    EXPECT_EQ (Access::folderPanelFolders (*editor), juce::StringArray ({ "/a", "/b" }));
}

TEST_F (EditorLibraryFixture, BridgeRecordsCarrySampleLevelAndStereo)
{
    setParameter ("shadow_enable", 1.0f);
    ASSERT_TRUE (processor->assignSampleToLane (Bank::Core, kick, 0));
    ASSERT_TRUE (processor->assignSampleToLane (Bank::Shadow, snare, 3));
    processor->setSelectedLane (Bank::Shadow, 3);
    // The selected lane and the bank targeted in the space view are both set to Shadow, so that
    // lane 3 there is the one marked.
    Access::setSpaceTargetBank (*editor, Bank::Shadow);
    tick();

    const auto& lanes = Access::bridgeLanes (*editor);
    // Core's eight lanes come first and Shadow's eight after them, so Shadow lane 3 is at 8 + 3.
    ASSERT_EQ (lanes.size(), 16u);
    EXPECT_EQ (lanes[0].sampleName, "deep kick");
    EXPECT_TRUE (lanes[0].hasSample);
    EXPECT_FLOAT_EQ (lanes[0].stereoBias, 0.25f);
    EXPECT_FLOAT_EQ (lanes[0].stereoWidth, 0.5f);
    EXPECT_FLOAT_EQ (lanes[0].level, processor->debugGetLaneSnapshot (Bank::Core, 0).level);
    EXPECT_FALSE (lanes[1].hasSample);
    // A lane without a sample has no stereo values to carry, so they stay at zero.
    EXPECT_EQ (lanes[1].stereoWidth, 0.0f);
    int selected = 0;
    for (const auto& lane : lanes)
        selected += lane.selected ? 1 : 0;
    // Counts over both banks: Core lane 3 must not be marked along with its Shadow twin.
    EXPECT_EQ (selected, 1);
    EXPECT_TRUE (lanes[8 + 3].selected);
    // The selected lane's accent is moved 30 % toward a light colour.
    EXPECT_EQ (lanes[8 + 3].accent, laneAccentColourForLane (3).interpolatedWith (juce::Colour (0xffefe7ddu), 0.3f));

    // A still tick looks nothing up: the stereo values stay until the library revision moves.
    SampleLibraryTestAccess::setPoints (*processor, {});
    tick();
    // The library is empty by now, so 0.25 can only be the value kept from the earlier lookup.
    EXPECT_FLOAT_EQ (Access::bridgeLanes (*editor)[0].stereoBias, 0.25f);

    // A sample gone from the library keeps its lane's sample, with no stereo values.
    folder.root.getChildFile ("more").createDirectory();
    processor->addSampleFolder (folder.root.getChildFile ("more")); // a library change: the revision moves
    tick();
    // The lane keeps its sample and name apart from the library; the stereo values are looked up
    // there and fall to zero when the point is gone.
    EXPECT_TRUE (Access::bridgeLanes (*editor)[0].hasSample);
    EXPECT_EQ (Access::bridgeLanes (*editor)[0].sampleName, "deep kick");
    EXPECT_EQ (Access::bridgeLanes (*editor)[0].stereoBias, 0.0f);
}

TEST (BridgeTexts, ElevationAndMovementLabels)
{
    // The plus sign depends on the value before rounding: 0.0 gives "+0", while -0.4 rounds to
    // zero but gets neither a plus nor a minus.
    for (auto [degrees, text] : { std::pair { 12.6f, "ELEV +13 deg" }, std::pair { 0.0f, "ELEV +0 deg" },
                                  std::pair { -0.4f, "ELEV 0 deg" }, std::pair { -20.0f, "ELEV -20 deg" } })
        EXPECT_EQ (bridgeElevationText (degrees), text) << degrees;

    // The first value is a position in a list of lengths, where 2 is one bar; the last three are
    // fractions shown as percentages, so 0.55 reads 55 %.
    const double defaults[] { 2.0, 0.0, 0.55, 0.72, 0.46 };
    const char* texts[] { "TIME 1 BAR", "SIGN ORBIT", "AMT 55%", "L/R 72%", "F/B 46%" };
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ (bridgeMovementLabelText (i, defaults[i]), texts[i]);
    // Positions outside the list are held to its ends: 7 gives the longest length and -1 the
    // shortest.
    EXPECT_EQ (bridgeMovementLabelText (0, 7.0), "TIME 4 BAR");
    EXPECT_EQ (bridgeMovementLabelText (0, -1.0), "TIME 1/4 BAR");
}

//============================================================================== main road
// Samples scanned from a folder, GENERATE GROOVE, the generation's result, one tick: the lane pads show the kit.
TEST_F (EditorFixture, GeneratedKitShowsInTheLanePadsOnTheFirstTickAfterIt)
{
    sampletest::TempFolder folder;
    for (int i = 0; i < 4; ++i)
    {
        // Every file differs from the others: kicks at 45, 53, 61 and 69 Hz, and noises with their
        // own seeds and decays. Twelve files in all.
        ASSERT_TRUE (sampletest::writeAudio (folder.root.getChildFile ("kick " + juce::String (i) + ".wav"), thump (45.0 + 8.0 * i)));
        ASSERT_TRUE (sampletest::writeAudio (folder.root.getChildFile ("snare " + juce::String (i) + ".wav"), hiss (20.0 + 3.0 * i, i)));
        ASSERT_TRUE (sampletest::writeAudio (folder.root.getChildFile ("hat " + juce::String (i) + ".wav"), hiss (70.0 + 5.0 * i, 10 + i)));
    }
    processor->addSampleFolder (folder.root);
    // "Not scanning" may also be true before the scan has begun, so the wait asks for the folder
    // and all 12 points as well.
    ASSERT_TRUE (sampletest::waitFor ([this] { return processor->getSampleFolders().size() == 1 && ! processor->isSampleLibraryScanning()
                                                      && processor->getSamplePoints ({}, TolvaneAudioProcessor::SpaceViewFilter::All).size() == 12; },
                                      20000));
    tick();

    Access::generateButton (*editor).onClick();
    for (int i = 0; i < 20000 && processor->isGrooveGenerationPending(); ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        juce::dispatchNextMessageOnSystemQueue (true);
    }
    // Tells a finished generation from a wait that ran out of time, before the result is looked
    // at.
    ASSERT_FALSE (processor->isGrooveGenerationPending());
    // A single tick on purpose: the pads must show the new kit on the first refresh after the
    // result.
    tick();

    auto& core = Access::lanes (*editor, Bank::Core);
    int assigned = 0;
    for (int lane = 0; lane < tolvane::numLanes; ++lane)
    {
        const auto l = (size_t) lane;
        const auto name = processor->getAssignedSampleName (Bank::Core, lane);
        // Id 0 means the lane kept its synth; such lanes are skipped, since the checks below are
        // about samples.
        if (processor->getAssignedSampleId (Bank::Core, lane) == 0)
            continue;
        ++assigned;
        EXPECT_EQ (core.pads[l].getTooltip(), name);
        EXPECT_EQ (fill (core.pads[l]), coolButtonAltColour.interpolatedWith (
                                            meriduneCategoryColour (processor->getAssignedSampleCategory (Bank::Core, lane)), 0.34f));
        EXPECT_TRUE (core.previousSampleButtons[l].isEnabled());
        EXPECT_TRUE (core.nextSampleButtons[l].isEnabled());
    }
    // Without this the test would pass with no sample assigned, as the loop would have skipped
    // every lane.
    EXPECT_GE (assigned, 2) << "the generated kit put library samples on the lanes";
    saveSnapshot (*editor, "lane-rows-after-generation");
}
