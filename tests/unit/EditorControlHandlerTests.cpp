// The editor's ORBIT, GALAXY and lane-strip handlers driven through the real window: the undo step each
// gesture leaves, the generation lock, and the slot, song, scene, Shadow, Tune All, library and lane cases.
#include "EditorTestSupport.h"
#include "GenerationTestSupport.h"
#include "StateTestSupport.h"

#include <map>
#include <set>

namespace
{
using Access = EditorTestAccess;
using Bank = TolvaneAudioProcessor::DrumBank;
using Editor = TolvaneAudioProcessorEditor;
using LockMode = TolvaneAudioProcessor::LaneLockMode;

// A press and release at the centre, as a user's click; a disabled or hidden button ignores it.
void click (juce::Component& component, bool rightHalf = false)
{
    const auto bounds = component.getLocalBounds().toFloat();
    // The point lies at a quarter or at three quarters of the width, so either half of a split
    // control can be hit. On a control 40 wide that is x = 10 or x = 30.
    const juce::Point<float> at { bounds.getWidth() * (rightHalf ? 0.75f : 0.25f), bounds.getCentreY() };
    component.mouseDown (syntheticMouse (component, at, at));
    component.mouseUp (syntheticMouse (component, at, at));
}
} // namespace

// An editor over a processor whose library holds a few generated samples (published without a scan):
// pitched sines a few semitones apart and a noise burst with no root.
class ControlHandlers : public EditorFixture
{
protected:
    void SetUp() override { openInstance(); }

    // The processor must already exist when this is called, and the library must be in place
    // before the editor opens, so that its first refresh sees the samples.
    void openInstance()
    {
        // The scan thread is stopped before the folder is set, so that no scan competes with the
        // hand-made points published below.
        SampleLibraryTestAccess::stopScanThread (*processor);
        SampleLibraryTestAccess::setFolders (*processor, { folder.root.getFullPathName() });
        std::vector<tolvane::SamplePoint> points;
        for (int i = 0; i < 5; ++i)
            points.push_back (writeSample ("Tone " + juce::String (i), sampletest::sine (110.0 * std::pow (2.0, i / 12.0), 0.7, 8.0), 0.2f * (float) i));
        points.push_back (writeSample ("Noise", sampletest::noiseBurst (30.0), 2.0f));
        SampleLibraryTestAccess::setPoints (*processor, points);
        // The tests address samples by their place in this list: 0 to 4 are the tones and 5 is the
        // noise.
        samples = points;

        openEditor();
        // With the timer stopped only tick() refreshes the editor, so the number of refreshes in a
        // test is the number it asks for.
        Access::stopRefreshTimer (*editor);
        tick();
    }

    // A new processor and editor, for the next row of a table.
    void reopen()
    {
        // The editor works on the processor, so it has to be destroyed before the processor is
        // replaced.
        editor.reset();
        processor = std::make_unique<TolvaneAudioProcessor>();
        openInstance();
    }

    tolvane::SamplePoint writeSample (const juce::String& name, const sampletest::Shape& shape, float low)
    {
        const auto file = folder.root.getChildFile (name + ".wav");
        // This is EXPECT and not ASSERT because a fatal assertion cannot be used in a function
        // that returns a value.
        EXPECT_TRUE (sampletest::writeAudio (file, sampletest::render (0.25, shape)));
        tolvane::SamplePoint point;
        point.path = file.getFullPathName();
        // The id is derived from the path, so the path has to be filled in first. Every sample is
        // filed as a kick, the noise included.
        point.id = tolvane::sampleIdFromPath (point.path);
        point.name = name;
        point.folder = folder.root.getFileName();
        point.category = tolvane::SampleCategory::Kick;
        point.colour = tolvane::colourForCategory (point.category);
        point.features.low = low;
        return point;
    }

    void showPage (Editor::Page page)
    {
        editor->selectPage (page);
        tick (40); // past the page's entry animation
    }

    size_t undoDepth() { return StateTestAccess::undoDepth (*processor); }
    TolvaneAudioProcessor::HistorySnapshot snapshot() { return processor->captureHistorySnapshot(); }
    // This compares whole history snapshots, the same data that undo restores, so one call covers
    // everything a gesture might have touched.
    bool stateIs (const TolvaneAudioProcessor::HistorySnapshot& s) { return TolvaneAudioProcessor::historySnapshotsEqual (s, snapshot()); }

    Editor::LaneBankControls& lanes (Bank bank = Bank::Core) { return Access::lanes (*editor, bank); }
    juce::TextButton& slotButton (int slot) { return Access::slotButton (*editor, slot); }
    // The list's callback is called directly, without a visible row to click, so a test can choose
    // any sample by its id.
    void chooseSample (juce::int64 id, bool doubleClick) { Access::sampleList (*editor).onSampleChosen (id, doubleClick); }
    juce::int64 sampleId (int index) const { return samples[(size_t) index].id; }

    // The slots are switched on behind the editor's back, so the pattern controls have to be
    // updated before a slot button can be clicked. Callers do not name slot 0: with { 1 } alone
    // the song bar already steps between A and B.
    void enableSlots (std::initializer_list<int> slots)
    {
        for (int slot : slots)
            StateTestAccess::setSlotEnabled (*processor, slot, true);
        editor->updatePatternControls();
        tick();
    }

    sampletest::TempFolder folder;
    std::vector<tolvane::SamplePoint> samples;
};

//============================================================================== undo steps
TEST_F (ControlHandlers, EachGestureLeavesTheUndoStepsItsControlPromises)
{
    struct Row
    {
        const char* gesture;
        Editor::Page page;
        // setup runs before the undo depth is read and act after it, so steps counts what the
        // gesture adds and nothing that its preparation leaves behind.
        std::function<void()> setup, act;
        size_t steps;
    };
    auto nothing = [] {};
    // An ASSERT that fails in here leaves only the lambda, not the test, so the row would go on
    // without its lanes. Lane 0 is selected again at the end, so each row that uses this starts
    // from the same lane.
    auto assignLanes = [this]
    {
        ASSERT_TRUE (processor->assignSampleToLane (Bank::Core, sampleId (0), 0));
        ASSERT_TRUE (processor->assignSampleToLane (Bank::Core, sampleId (2), 1));
        processor->setSelectedLane (Bank::Core, 0);
    };

    // Rows that call onClick directly do so where the control may be disabled and would ignore a
    // click: the handler must then refuse by itself. The other rows go through click and so need
    // the control enabled and visible.
    const Row rows[] {
        { "slot switch", Editor::ORBIT, [this] { enableSlots ({ 1 }); }, [this] { click (slotButton (1)); }, 0 },
        { "starting a disabled slot", Editor::ORBIT, [this] { enableSlots ({ 1, 3 }); }, [this] { click (slotButton (2)); }, 1 },
        { "COPY", Editor::ORBIT, [this] { enableSlots ({ 1 }); }, [this] { click (Access::copyButton (*editor)); }, 0 },
        { "copy into another slot", Editor::ORBIT,
          [this] { enableSlots ({ 1 }); processor->setStepVelocity (Bank::Core, 0, 2, 5, 0.8f); },
          [this] { click (Access::copyButton (*editor)); click (slotButton (1)); }, 1 },
        { "copy into itself", Editor::ORBIT, [this] { enableSlots ({ 1 }); },
          [this] { click (Access::copyButton (*editor)); click (slotButton (0)); }, 0 },
        { "append", Editor::ORBIT, nothing, [this] { click (Access::appendButton (*editor)); }, 1 },
        { "song bar", Editor::ORBIT, [this] { enableSlots ({ 1 }); }, [this] { click (Access::songBar (*editor, 0)); }, 1 },
        { "song bar with one slot", Editor::ORBIT, nothing, [this] { click (Access::songBar (*editor, 0)); }, 0 },
        { "add bar", Editor::ORBIT, nothing, [this] { click (Access::addBarButton (*editor)); }, 1 },
        { "arm toggles, scene store, recall, erase", Editor::ORBIT, nothing,
          [this]
          {
              // The same slot button does three jobs in turn: it stores while STORE is armed,
              // recalls when nothing is armed and erases while CLEAR is armed. The whole round
              // must leave no undo step.
              click (Access::sceneStore (*editor));
              click (Access::sceneSlot (*editor, 0));
              tick();
              click (Access::sceneSlot (*editor, 0));
              click (Access::sceneClear (*editor));
              click (Access::sceneSlot (*editor, 0));
              ASSERT_FALSE (processor->hasSceneSnapshot (0));
          }, 0 },
        { "CLEAR", Editor::ORBIT, [this] { processor->setStepVelocity (Bank::Core, 0, 1, 4, 0.7f); },
          [this] { click (Access::clearGrooveButton (*editor)); }, 1 },
        { "CLEAR on an empty slot", Editor::ORBIT, nothing, [this] { click (Access::clearGrooveButton (*editor)); }, 0 },
        { "SHADOW", Editor::ORBIT, nothing, [this] { click (Access::shadowButton (*editor)); }, 0 },
        { "TUNE ALL", Editor::ORBIT, [this] { Access::tuneAllTargetBox (*editor).setSelectedId (8, juce::dontSendNotification); },
          [this] { click (Access::tuneAllButton (*editor)); }, 1 },
        { "TUNE ALL changing no lane", Editor::ORBIT,
          [this]
          {
              // Box id 8 stands for pitch class 6, since the ids run two ahead of the classes. The
              // lanes are put on that note beforehand, so the button finds nothing left to change
              // and must not leave an empty step.
              Access::tuneAllTargetBox (*editor).setSelectedId (8, juce::dontSendNotification);
              processor->tuneAllLanesToPitchClass (6, 0);
          },
          [this] { click (Access::tuneAllButton (*editor)); }, 0 },
        { "STYLE pick", Editor::ORBIT, nothing,
          [this] { Access::styleBox (*editor).setSelectedId (114, juce::sendNotificationSync); }, 0 },
        { "double click on a sample", Editor::GALAXY, nothing, [this] { chooseSample (sampleId (1), true); }, 1 },
        { "single click on a sample", Editor::GALAXY, nothing, [this] { chooseSample (sampleId (1), false); }, 0 },
        { "kit swap", Editor::GALAXY, assignLanes, [this] { click (lanes().kitNextButton); }, 1 },
        { "kit swap with every lane sound-locked", Editor::GALAXY,
          [this, assignLanes]
          {
              // The samples go in before the locks, so the swap has material to work with and only
              // the locks can stop it.
              assignLanes();
              for (int lane = 0; lane < tolvane::numLanes; ++lane)
                  processor->setLaneLockMode (Bank::Core, lane, LockMode::Sound);
          },
          [this] { lanes().kitNextButton.onClick(); }, 0 },
        { "lock half", Editor::GALAXY, nothing, [this] { click (*lanes().lockPills[2]); }, 1 },
        { "\">\"", Editor::GALAXY, assignLanes, [this] { click (lanes().nextSampleButtons[0]); }, 1 },
        { "\"<\" at the cycle's first entry", Editor::GALAXY, assignLanes, [this] { click (lanes().previousSampleButtons[0]); }, 0 },
        { "\"+\"", Editor::GALAXY, [this] { chooseSample (sampleId (3), false); tick(); }, [this] { click (lanes().assignSampleButtons[4]); }, 1 },
        { "\"+\" without selection", Editor::GALAXY, nothing, [this] { lanes().assignSampleButtons[4].onClick(); }, 0 },
        { "re-roll", Editor::GALAXY, nothing, [this] { click (lanes().rerollButtons[2]); }, 1 },
        { "re-roll of a pattern-locked lane", Editor::GALAXY, [this] { processor->setLaneLockMode (Bank::Core, 3, LockMode::Pattern); },
          [this] { lanes().rerollButtons[3].onClick(); }, 0 },
        { "lane knob drag", Editor::ORBIT, nothing,
          [this]
          {
              // The drag is made of several moves between one begin and one end. However many
              // values it passes through, it has to count as a single step.
              auto& knob = lanes().soundKnobs[(size_t) processor->getSelectedLane (Bank::Core)][0];
              beginSliderDrag (knob, 6, 8.0f);
              endSliderDrag (knob);
          }, 1 },
        { "lane combo", Editor::GALAXY, nothing, [this] { lanes().grooveBoxes[0].setSelectedId (4, juce::sendNotificationSync); }, 0 },
        { "M and S", Editor::GALAXY, nothing, [this] { click (lanes().muteToggles[1]); click (lanes().soloToggles[1]); }, 0 },
    };

    bool first = true;
    for (const auto& row : rows)
    {
        // The trace names the row in every failure below, which the line number alone could not do
        // in a loop.
        SCOPED_TRACE (row.gesture);
        // Every row but the first gets a new processor and editor; the first uses the instance
        // from SetUp. No row can inherit undo steps, armed buttons or locks from the one before.
        if (! first)
            reopen();
        first = false;

        showPage (row.page);
        row.setup();
        // The refresh has to see the prepared state before the gesture, or a control that setup
        // makes usable would still be disabled when it is clicked.
        tick();
        const auto depth = undoDepth();
        const auto before = snapshot();

        row.act();
        // The difference is unsigned. If the gesture removed a step it would wrap to a huge
        // number, which also fails the comparison.
        EXPECT_EQ (undoDepth() - depth, row.steps);
        // Rows with no step are not checked for an unchanged state, because some of them do change
        // something: a slot switch, for one, moves to another slot without an undo step.
        if (row.steps == 1)
        {
            EXPECT_FALSE (stateIs (before)) << "the gesture changed something";
            processor->undoStateChange();
            EXPECT_TRUE (stateIs (before)) << "one undo restores the state before the gesture";
        }
    }
}

//============================================================================== the generation lock
// While a generation waits to be applied (this thread dispatches no message, so the worker cannot take the
// message lock), the locked controls ignore clicks; afterwards one undo returns to the groove before it.
TEST_F (ControlHandlers, APendingGenerationLocksEveryEditingControlAndIsOneUndoStep)
{
    // These lines give the locked controls something to work on: a sample on lane 0, a hit for
    // CLEAR, a stored scene and a second slot. Without them an ignored click would look the same
    // as a click with nothing to do.
    ASSERT_TRUE (processor->assignSampleToLane (Bank::Core, sampleId (0), 0));
    processor->setStepVelocity (Bank::Core, 0, 0, 0, 0.9f);
    processor->storeSceneSnapshot (1);
    enableSlots ({ 1 });
    int choosers = 0;
    // The launcher is replaced by a counter, so no system dialog can open and a click that slipped
    // through the lock would still be noticed.
    editor->sampleFolderChooserLauncher = [&choosers] (auto) { ++choosers; };
    showPage (Editor::ORBIT);
    // This is taken as the last thing before the click, because the single undo at the end has to
    // return to exactly this state.
    const auto beforeGeneration = snapshot();

    click (Access::generateButton (*editor));
    ASSERT_TRUE (processor->isGrooveGenerationPending());
    ASSERT_TRUE (Access::editLocked (*editor)) << "locked by the click, before any tick";
    tick();
    // The reference is taken with the generation already pending. All the attempts below are
    // compared with it, on both pages.
    const auto locked = snapshot();
    const auto depth = undoDepth();
    const auto folders = processor->getSampleFolders();

    for (auto* control : std::initializer_list<juce::Component*> {
             &Access::clearGrooveButton (*editor), &slotButton (1), &Access::copyButton (*editor), &Access::appendButton (*editor),
             &Access::songBar (*editor, 0), &Access::addBarButton (*editor), &Access::sceneStore (*editor),
             &Access::sceneClear (*editor), &Access::sceneSlot (*editor, 1) })
        click (*control);
    // Shadow is off, so its assist button is hidden and a click would prove nothing. Calling the
    // handlers directly shows that they check the lock on their own.
    Access::shadowAssistButton (*editor).onClick();
    Access::tuneAllButton (*editor).onClick();
    // -1 means that no copy is in progress. Arming is a state of the editor that the history
    // snapshot does not reveal, so it needs its own check.
    EXPECT_EQ (Access::copySource (*editor), -1);
    EXPECT_FALSE (Access::sceneStoreArmed (*editor) || Access::sceneClearArmed (*editor));

    showPage (Editor::GALAXY);
    // Choosing a sample is still allowed under the lock. It also rules out a missing selection as
    // the reason why the load and assign buttons stay disabled.
    chooseSample (sampleId (2), false);
    tick();
    for (auto* control : std::initializer_list<juce::Component*> {
             &Access::addFolderButton (*editor), &Access::rescanButton (*editor), &Access::loadToLaneButton (*editor),
             &lanes().kitPreviousButton, &lanes().kitNextButton, &lanes().previousSampleButtons[0], &lanes().nextSampleButtons[0],
             &lanes().assignSampleButtons[0], &lanes().rerollButtons[0], lanes().lockPills[0].get() })
    {
        EXPECT_FALSE (control->isEnabled()) << control->getName();
        click (*control);
    }
    // The handlers hold too when reached without a click.
    lanes().nextSampleButtons[0].onClick();
    lanes().assignSampleButtons[0].onClick();
    lanes().rerollButtons[0].onClick();
    lanes().lockPills[0]->onLockHalfClicked (true);
    Access::rescanButton (*editor).onClick();

    chooseSample (sampleId (2), true);
    EXPECT_EQ (processor->getAssignedSampleId (Bank::Core, 0), sampleId (0)) << "a double click only auditions";
    EXPECT_EQ (Access::selectedSample (*editor), sampleId (2));

    // One comparison covers the clicks and the direct calls of both pages. The undo depth is
    // checked as well, since a handler might leave a step without changing anything.
    EXPECT_TRUE (stateIs (locked));
    EXPECT_EQ (undoDepth(), depth);
    EXPECT_EQ (choosers, 0);
    EXPECT_EQ (processor->getSampleFolders(), folders);
    EXPECT_TRUE (processor->hasSceneSnapshot (1));

    // Pumping messages finally lets the worker take the message lock and apply its result. The
    // tick after it is what lets the refresh unlock the controls.
    generationtest::pumpUntilIdle (*processor);
    ASSERT_FALSE (processor->isGrooveGenerationPending());
    tick();
    EXPECT_FALSE (Access::editLocked (*editor));
    EXPECT_TRUE (Access::rescanButton (*editor).isEnabled());
    processor->undoStateChange();
    EXPECT_TRUE (stateIs (beforeGeneration));
}

//============================================================================== slots, song and scenes
TEST_F (ControlHandlers, CopyModeCopiesTheCorePatternIntoTheChosenSlot)
{
    enableSlots ({ 1, 3 });
    showPage (Editor::ORBIT);
    ASSERT_TRUE (slotButton (2).isVisible()) << "C shows between the enabled slots";
    // The two hits are markers. The one in slot 0 of Core has to travel to slot 2, and the one
    // already in slot 2 of Shadow has to survive the copy.
    processor->setStepVelocity (Bank::Core, 0, 5, 3, 0.75f);
    processor->setStepVelocity (Bank::Shadow, 2, 6, 9, 0.5f);
    const auto before = snapshot();

    click (Access::copyButton (*editor));
    // The source is the slot that was active when COPY was pressed, here 0. The value returns to
    // -1 as soon as copy mode ends.
    EXPECT_EQ (Access::copySource (*editor), 0);
    EXPECT_EQ (Access::copyButton (*editor).getButtonText(), "CANCEL");
    click (slotButton (2));

    EXPECT_EQ (Access::copySource (*editor), -1);
    EXPECT_FLOAT_EQ (processor->getStepVelocity (Bank::Core, 2, 5, 3), 0.75f);
    EXPECT_FLOAT_EQ (processor->getStepVelocity (Bank::Shadow, 2, 6, 9), 0.5f) << "its Shadow pattern is kept";
    // The target was disabled before, so the copy also enables it and makes it active. The one
    // undo below must take back all three: pattern, enabling and active slot.
    EXPECT_TRUE (processor->isPatternSlotEnabled (2));
    EXPECT_EQ (processor->getActivePatternSlot(), 2);
    processor->undoStateChange();
    EXPECT_TRUE (stateIs (before));

    // COPY, then the source: copy mode ends and nothing is copied.
    tick();
    // This click makes slot 0 the active one, so the COPY that follows takes it as the source and
    // the next click on it really is a copy into itself.
    click (slotButton (0));
    const auto unchanged = snapshot();
    click (Access::copyButton (*editor));
    click (slotButton (0));
    EXPECT_EQ (Access::copySource (*editor), -1);
    EXPECT_EQ (Access::copyButton (*editor).getButtonText(), "COPY");
    EXPECT_TRUE (stateIs (unchanged));

    // Leaving ORBIT ends copy mode.
    click (Access::copyButton (*editor));
    ASSERT_EQ (Access::copySource (*editor), 0);
    showPage (Editor::GALAXY);
    EXPECT_EQ (Access::copySource (*editor), -1);
}

TEST_F (ControlHandlers, AppendSongBarsAndScenes)
{
    enableSlots ({ 1, 2 });
    // Slot 3 gets leftovers in both banks before it is switched off. Append has to clear them, or
    // the new slot would bring back an old pattern.
    processor->setStepVelocity (Bank::Core, 3, 1, 1, 0.6f);
    processor->setStepVelocity (Bank::Shadow, 3, 1, 2, 0.6f);
    showPage (Editor::ORBIT);

    // With slots 0 to 2 on and 3 off, slot 3 is the one that append has left to take.
    StateTestAccess::setSlotEnabled (*processor, 3, false);
    tick();
    click (Access::appendButton (*editor));
    EXPECT_EQ (processor->getActivePatternSlot(), 3);
    EXPECT_TRUE (processor->isPatternSlotEnabled (3));
    EXPECT_EQ (processor->getStepVelocity (Bank::Core, 3, 1, 1), 0.0f);
    EXPECT_EQ (processor->getStepVelocity (Bank::Shadow, 3, 1, 2), 0.0f);

    // Two slots: a bar steps A, B, A. A bar beyond the song ignores clicks.
    reopen();
    enableSlots ({ 1 });
    showPage (Editor::ORBIT);
    // The list starts with the text before any click, so two clicks give three entries and the
    // last one shows the step back from B to A.
    juce::StringArray shown { Access::songBar (*editor, 0).getButtonText() };
    for (int i = 0; i < 2; ++i)
    {
        click (Access::songBar (*editor, 0));
        shown.add (Access::songBar (*editor, 0).getButtonText());
    }
    const juce::StringArray steps { "A", "B", "A" };
    EXPECT_EQ (shown, steps) << shown.joinIntoString (" ");
    const int bars = processor->getArrangementBarCount();
    const auto before = snapshot();
    // Bars count from 0, so the bar count itself is the first index beyond the song. The handler
    // is then called directly too, since the click alone may be stopped by the button.
    click (Access::songBar (*editor, bars));
    Access::songBar (*editor, bars).onClick();
    EXPECT_TRUE (stateIs (before));

    // Scene 2 saved: STORE then CLEAR arms only CLEAR; S2 erases; CLEAR is then disabled.
    processor->storeSceneSnapshot (1);
    tick();
    click (Access::sceneStore (*editor));
    EXPECT_TRUE (Access::sceneStoreArmed (*editor));
    click (Access::sceneClear (*editor));
    EXPECT_TRUE (Access::sceneClearArmed (*editor));
    EXPECT_FALSE (Access::sceneStoreArmed (*editor));
    EXPECT_FALSE (Access::sceneStore (*editor).getToggleState());
    // The armed flags change with the click itself, but the word CHOOSE is written by the refresh,
    // so it can only be read after a tick.
    tick();
    EXPECT_EQ (Access::sceneClear (*editor).getButtonText(), "CHOOSE");
    click (Access::sceneSlot (*editor, 1));
    EXPECT_FALSE (processor->hasSceneSnapshot (1));
    EXPECT_FALSE (Access::sceneClearArmed (*editor));
    tick();
    EXPECT_FALSE (Access::sceneClear (*editor).isEnabled());
}

//============================================================================== Shadow
TEST_F (ControlHandlers, ShadowSwitchShowsItsControlsAndReturnsFocusToCore)
{
    showPage (Editor::ORBIT);
    auto controls = Access::namedControls (*editor);
    click (Access::shadowButton (*editor));
    tick();
    EXPECT_EQ (Access::shadowButton (*editor).getButtonText(), "SHADOW ON");
    for (const char* name : { "shadowBlend", "shadowAssist" })
        EXPECT_TRUE (controls[name]->isVisible()) << name;
    EXPECT_TRUE (Access::shadowBlendLabel (*editor).isVisible());

    // Both the ORBIT edit bank and the space target are moved to Shadow. Switching the layer off
    // must bring both back, or later edits would go to a bank that is no longer shown.
    Access::setOrbitEditBank (*editor, Bank::Shadow);
    Access::setSpaceTargetBank (*editor, Bank::Shadow);
    click (Access::shadowButton (*editor));
    EXPECT_FALSE (processor->isShadowEnabled());
    EXPECT_EQ (Access::orbitEditBank (*editor), Bank::Core);
    EXPECT_EQ (Access::spaceTargetBank (*editor), Bank::Core);
    EXPECT_FALSE (controls["shadowAssist"]->isVisible());
}

TEST_F (ControlHandlers, ShadowAssistIsOneUndoStep)
{
    showPage (Editor::ORBIT);
    click (Access::shadowButton (*editor));
    // The hits and the switch come before the snapshot and the depth, so the one step measured
    // below belongs to the assist alone.
    processor->setStepVelocity (Bank::Core, 0, 0, 0, 1.0f);
    processor->setStepVelocity (Bank::Core, 0, 2, 4, 1.0f);
    tick();
    const auto before = snapshot();
    const auto depth = undoDepth();

    click (Access::shadowAssistButton (*editor));
    EXPECT_EQ (undoDepth(), depth + 1);
    EXPECT_FALSE (stateIs (before));
    processor->undoStateChange();
    EXPECT_TRUE (stateIs (before));
}

//============================================================================== Tune All
TEST_F (ControlHandlers, TuneAllPutsEveryPitchedLaneOnTheChosenNote)
{
    showPage (Editor::ORBIT);
    // The boxes are set without notification. The tick is what carries the new choice into the
    // button's tooltip.
    Access::tuneAllTargetBox (*editor).setSelectedId (8, juce::dontSendNotification);   // F#
    Access::tuneAllOctaveBox (*editor).setSelectedId (5, juce::dontSendNotification);   // +1 OCT
    tick();
    EXPECT_TRUE (Access::tuneAllButton (*editor).getTooltip().contains ("F# at +1 oct")) << Access::tuneAllButton (*editor).getTooltip();
    click (Access::tuneAllButton (*editor));

    // An empty summary means a lane without a usable pitch, and such lanes are skipped. The count
    // afterwards keeps the test from passing when every lane was skipped.
    int pitched = 0;
    for (int lane = 0; lane < tolvane::numLanes; ++lane)
    {
        const auto summary = processor->getLanePitchSummary (Bank::Core, lane);
        if (summary.isNotEmpty())
        {
            ++pitched;
            EXPECT_TRUE (summary.endsWith (" F#")) << lane << ": " << summary;
        }
    }
    EXPECT_GT (pitched, 0);

    // Auto follows the selected lane: a lane without a root disables TUNE ALL, a synth lane keeps it on.
    Access::tuneAllTargetBox (*editor).setSelectedId (1, juce::dontSendNotification);
    // Sample 5 is the noise burst, the one made without a root note, so Auto has no note to tune
    // the other lanes to.
    ASSERT_TRUE (processor->assignSampleToLane (Bank::Core, sampleId (5), 6));
    tick (90);
    EXPECT_FALSE (Access::tuneAllButton (*editor).isEnabled());
    // The tolerance leaves room for an alpha kept in 8 bits: 0.48 * 255 = 122.4, stored as 122,
    // reads back as about 0.478.
    EXPECT_NEAR (Access::tuneAllButton (*editor).getAlpha(), 0.48f, 0.005f);
    EXPECT_EQ (Access::tuneAllButton (*editor).getTooltip(), "No reliable root note is available for this lane.");
    // Nothing was assigned to lane 2 in this test, so it still plays its synth voice and Auto can
    // take a note from it.
    processor->setSelectedLane (Bank::Core, 2);
    tick();
    EXPECT_TRUE (Access::tuneAllButton (*editor).isEnabled());
}

//============================================================================== library and galaxy
TEST_F (ControlHandlers, DroppedFoldersAreAddedOnceAndFilesAloneAreRefused)
{
    sampletest::TempFolder dropped;
    const auto file = folder.root.getChildFile ("Tone 0.wav").getFullPathName();
    auto& overlay = Access::onboarding (*editor);

    // A drop that holds no folder is refused as a whole and leaves the folder list at the one
    // entry from the set-up.
    EXPECT_FALSE (overlay.onFilesDropped ({ file }));
    EXPECT_EQ (processor->getSampleFolders().size(), 1);
    // The folder is named twice with a file in between. It must be added once, behind the folder
    // already in the list, and the file must not stop it.
    EXPECT_TRUE (overlay.onFilesDropped ({ dropped.root.getFullPathName(), file, dropped.root.getFullPathName() }));
    const juce::StringArray expected { folder.root.getFullPathName(), dropped.root.getFullPathName() };
    EXPECT_EQ (processor->getSampleFolders(), expected);
}

TEST_F (ControlHandlers, TheFirstDroppedFolderStartsTheWaitingTutorial)
{
    editor.reset();
    // This set-up avoids openInstance, because that would give the library a folder and leave the
    // tutorial nothing to wait for.
    processor = std::make_unique<TolvaneAudioProcessor>();
    SampleLibraryTestAccess::stopScanThread (*processor);
    // The flag has to be saved before the editor opens, since that is when the waiting state
    // asserted below must arise.
    saveTutorialCompletedFlag (false);
    firstRun = true;
    openEditor();
    ASSERT_TRUE (Access::tutorialWaiting (*editor));

    EXPECT_TRUE (Access::onboarding (*editor).isInterestedInFiles ({ folder.root.getFullPathName() }));
    EXPECT_TRUE (Access::onboarding (*editor).onFilesDropped ({ folder.root.getFullPathName() }));
    EXPECT_FALSE (Access::tutorialWaiting (*editor));
    EXPECT_TRUE (Access::tutorialActive (*editor));
    EXPECT_EQ (Access::tutorialStep (*editor), 0);
    // The flag is saved outside the processor and editor, so it is set back to completed.
    // Otherwise an editor opened later could start with the tutorial.
    saveTutorialCompletedFlag (true);
}

TEST_F (ControlHandlers, GalaxySelectionOverrideAndTheHiddenShadowBank)
{
    showPage (Editor::GALAXY);
    chooseSample (sampleId (1), false);
    EXPECT_EQ (Access::selectedSample (*editor), sampleId (1));
    // An id of -1 stands for a click that met no sample.
    Access::galaxy (*editor).onSampleChosen (-1, false);
    EXPECT_EQ (Access::selectedSample (*editor), -1) << "a click on empty space clears the selection";

    // The content override: a forced label, then AUTO DETECT; the refresh writing the box changes nothing.
    chooseSample (sampleId (1), false);
    tick();
    auto& box = Access::contentOverrideBox (*editor);
    // Box ids are the content type plus 2. Id 1 is AUTO DETECT, and 0 is what a JUCE combo box
    // uses for no selection, so the types can only start at 2.
    box.setSelectedId ((int) TolvaneAudioProcessor::SampleContentType::Snare + 2, juce::sendNotificationSync);
    EXPECT_EQ (processor->getSampleContentOverride (sampleId (1)), TolvaneAudioProcessor::SampleContentType::Snare);
    box.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (processor->getSampleContentOverride (sampleId (1)), TolvaneAudioProcessor::SampleContentType::Unknown);
    // The revision is read after the last real choice. If a refresh that writes the box also ran
    // its handler, the library would change on every tick and the revision would move.
    const auto revision = processor->getSampleLibraryRevision();
    tick (3);
    EXPECT_EQ (processor->getSampleLibraryRevision(), revision);
    EXPECT_EQ (box.getSelectedId(), 1);

    // With Shadow hidden a double click loads into Core even when the target is the Shadow bank.
    Access::setSpaceTargetBank (*editor, Bank::Shadow);
    processor->setSelectedLane (Bank::Core, 3);
    chooseSample (sampleId (4), true);
    EXPECT_EQ (processor->getAssignedSampleId (Bank::Core, 3), sampleId (4));
    for (int lane = 0; lane < tolvane::numLanes; ++lane)
        EXPECT_EQ (processor->getAssignedSampleId (Bank::Shadow, lane), 0) << lane;
}

//============================================================================== lane strips
TEST_F (ControlHandlers, LockPillHalvesFlipOneLockEach)
{
    showPage (Editor::GALAXY);
    struct Row { LockMode from; bool patternHalf; LockMode to; };
    // The pattern and sound locks are independent, and Both means that the two are on. A click
    // flips only its own half: from Both, the pattern half leaves Sound and the sound half leaves
    // Pattern.
    const Row rows[] { { LockMode::Off, true, LockMode::Pattern }, { LockMode::Off, false, LockMode::Sound },
                       { LockMode::Pattern, false, LockMode::Both }, { LockMode::Both, true, LockMode::Sound },
                       { LockMode::Both, false, LockMode::Pattern }, { LockMode::Sound, false, LockMode::Off } };
    for (const auto& row : rows)
    {
        processor->setLaneLockMode (Bank::Core, 5, row.from);
        tick();
        // PAT is the left half of the pill and SND the right, so the argument for the right half
        // is the negated pattern flag.
        click (*lanes().lockPills[5], ! row.patternHalf);
        EXPECT_EQ (processor->getLaneLockMode (Bank::Core, 5), row.to) << (int) row.from << (row.patternHalf ? " PAT" : " SND");
    }
}

TEST_F (ControlHandlers, LaneButtonsAssignOnSoundLockedLanesAndShadowStripsWaitForTheShadowLayer)
{
    showPage (Editor::GALAXY);
    processor->setLaneLockMode (Bank::Core, 2, LockMode::Sound);
    chooseSample (sampleId (3), false);
    tick();
    click (lanes().assignSampleButtons[2]);
    EXPECT_EQ (processor->getAssignedSampleId (Bank::Core, 2), sampleId (3)) << "\"+\" still assigns to a sound-locked lane";

    // Shadow off: the Shadow pad, sample buttons and re-roll do nothing even when reached.
    const auto before = snapshot();
    const int selected = processor->getSelectedLane (Bank::Shadow);
    auto& shadow = lanes (Bank::Shadow);
    // The handlers are called directly, because a disabled or hidden strip would ignore a click
    // and the test would not reach their own check.
    shadow.pads[6].onClick();
    shadow.assignSampleButtons[6].onClick();
    shadow.nextSampleButtons[6].onClick();
    shadow.rerollButtons[6].onClick();
    shadow.kitNextButton.onClick();
    EXPECT_TRUE (stateIs (before));
    EXPECT_EQ (processor->getSelectedLane (Bank::Shadow), selected);
    EXPECT_EQ (processor->getAssignedSampleId (Bank::Shadow, 6), 0);

    // The pad selects and previews its lane and becomes the Galaxy's target.
    click (lanes().pads[4]);
    EXPECT_EQ (processor->getSelectedLane (Bank::Core), 4);
    EXPECT_EQ (Access::spaceTargetBank (*editor), Bank::Core);
}

TEST_F (ControlHandlers, StripTogglesAndCombosAreBoundToTheirLaneParameters)
{
    showPage (Editor::GALAXY);
    click (lanes().muteToggles[0]);
    EXPECT_EQ (parameterValue ("lane0_mute"), 1.0f);
    // Combo ids count from 1 and the parameter from 0, so id 3 becomes 2. The strip of the other
    // bank writes to the parameter with the shadow_ prefix.
    lanes (Bank::Shadow).cutBoxes[7].setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (parameterValue ("shadow_lane7_choke"), 2.0f);
}

//============================================================================== pictures
TEST_F (ControlHandlers, Snapshots)
{
    enableSlots ({ 1, 3 });
    processor->storeSceneSnapshot (0);
    showPage (Editor::ORBIT);
    // Copy mode and an armed STORE can stand side by side, and the picture is meant to show both
    // at once.
    click (Access::copyButton (*editor));
    click (Access::sceneStore (*editor));
    tick (30);
    EXPECT_TRUE (saveSnapshot (*editor, "orbit-copy-mode-scene-armed").existsAsFile());

    showPage (Editor::GALAXY);
    // Setting the flag alone moves nothing, so the page state and the layout are brought up to
    // date by hand before the picture is taken.
    Access::setGalaxyDockOpen (*editor, true);
    editor->updatePageState();
    editor->resized();
    chooseSample (sampleId (2), false);
    processor->setLaneLockMode (Bank::Core, 1, LockMode::Both);
    ASSERT_TRUE (processor->assignSampleToLane (Bank::Core, sampleId (2), 1));
    tick (30);
    EXPECT_TRUE (saveSnapshot (*editor, "galaxy-dock-selection-locked-lane").existsAsFile());
    // Lane 1 holds both locks, and the pattern half is the one that forbids a re-roll. The direct
    // assignment above went through in spite of the sound half.
    EXPECT_FALSE (lanes().rerollButtons[1].isEnabled()) << "the locked lane cannot re-roll";
}

// The texts and fonts the constructor gives the lane strips, their column headers and the RUMBLE row, before
// any refresh writes the ones that follow the lanes.
TEST_F (EditorFixture, LaneStripsAndRumbleRowCarryTheirConstructionTooltipsAndFonts)
{
    const auto expectFont = [] (juce::Label& label, float height, float kerning, const juce::String& what) {
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), height) << what;
        EXPECT_TRUE (label.getFont().isBold()) << what;
        EXPECT_FLOAT_EQ (label.getFont().getExtraKerningFactor(), kerning) << what;
    };

    for (auto [bank, shadow] : { std::pair { Bank::Core, false }, std::pair { Bank::Shadow, true } })
    {
        auto& strips = Access::lanes (*editor, bank);
        // One lane stands for each bank, a different one for Core and Shadow, so a text bound to
        // the wrong bank shows up through its wording.
        const size_t lane = shadow ? 5 : 3;
        const auto pick = [shadow] (const char* core, const char* shadowText) { return juce::String (shadow ? shadowText : core); };
        EXPECT_EQ (strips.soundKnobs[lane][0].getTooltip(), pick ("Volume for this lane.", "Volume for this shadow lane."));
        EXPECT_EQ (strips.soundKnobs[lane][1].getTooltip(), pick ("Left or right placement.", "Left or right placement for this shadow lane."));
        // The knobs checked are 0, 1, 3 and 4. Index 2, which the header texts below call pitch,
        // is not compared here.
        EXPECT_EQ (strips.soundKnobs[lane][3].getTooltip(), pick ("Shorter or longer tail.", "Shorter or longer tail for this shadow lane."));
        EXPECT_EQ (strips.soundKnobs[lane][4].getTooltip(), pick ("Brighter or darker sound.", "Brighter or darker sound for this shadow lane."));
        EXPECT_EQ (strips.grooveBoxes[lane].getTooltip(),
                   pick ("Groove mode changes the lane rate or rhythmic subdivision inside the orbit.",
                         "Groove mode changes the shadow lane rate or rhythmic subdivision inside the shadow orbit."));
        EXPECT_EQ (strips.shiftKnobs[lane].getTooltip(),
                   pick ("Shift moves the lane earlier or later against the global grid.",
                         "Shift moves the shadow lane earlier or later against the global grid."));
        EXPECT_EQ (strips.chanceKnobs[lane].getTooltip(), pick ("How often this lane plays.", "How often this shadow lane plays."));
        EXPECT_EQ (strips.whenBoxes[lane].getTooltip(),
                   pick ("Choose which song moments this lane is allowed to play.",
                         "Choose which song moments this shadow lane is allowed to play."));
        EXPECT_EQ (strips.cutBoxes[lane].getTooltip(),
                   pick ("Lanes in the same CUT group stop each other.", "Shadow lanes in the same CUT group stop each other."));
    }

    // Column headers: the five knob headers, then GROOVE, SHIFT, CHANCE, WHEN and CUT (paired with their controls).
    const char* knobHeaderTooltips[] { "Volume for this lane.", "Left or right placement.", "Pitch up or down.",
                                       "Shorter or longer tail.", "Brighter or darker sound." };
    for (size_t k = 0; k < 5; ++k)
    {
        auto& caption = Access::laneCaption (*editor, k);
        EXPECT_EQ (caption.getTooltip(), knobHeaderTooltips[k]);
        expectFont (caption, 10.8f, 0.1f, caption.getText());
    }
    const std::map<juce::String, juce::String> headerTooltips {
        { "GROOVE", "Groove mode changes the lane rate or rhythmic subdivision inside the orbit." },
        { "SHIFT", "Shift moves the lane earlier or later against the global grid." },
        { "CHANCE", "Chance controls how often this lane plays." },
        { "WHEN", "When decides which song moments this lane is allowed to play." },
        { "CUT", "Lanes in the same CUT group stop each other." },
    };
    const std::map<juce::String, juce::String> rumbleTooltips {
        { "VOL", "Volume for the RUMBLE lane." },
        { "LEN", "How long the RUMBLE voice holds and decays. Max can use the full sample length." },
        { "TUNE", "Retune the RUMBLE lane in semitones." },
        { "ATTK", "Fade the RUMBLE in more slowly for softer swells and click-free 808 entries." },
        { "TONE", "Brighter or darker low-end color." },
        { "DRIVE", "Add harmonics and grit so the RUMBLE reads harder on speakers." },
        { "GLIDE", "Pitch glide time between triggered RUMBLE notes." },
        { "DUCK", "How much THUMP and KNOCK duck the RUMBLE layer." },
    };
    int headers = 0, rumbleCaptions = 0;
    // A control can appear in several pairs. The set lets only the first pair for each control
    // through, so a value read-out is not taken for the caption.
    std::set<juce::Component*> seen;
    for (const auto& [captionComponent, control] : Access::hudCaptionPairs (*editor))
    {
        // Each control's own caption comes first; the value read-outs standing over the captions follow.
        auto* caption = dynamic_cast<juce::Label*> (captionComponent);
        // The caption is entered before the control is looked up, so a read-out skipped here is
        // remembered too and cannot come back under another control.
        if (caption == nullptr || ! seen.insert (caption).second || ! seen.insert (control).second)
            continue;
        const auto text = caption->getText();
        for (size_t k = 0; k < 10; ++k)
            if (control == &Access::rumbleKnob (*editor, k))
            {
                // There are ten knobs but only eight texts in the table. A caption outside it has
                // its alignment and font checked and still counts towards the ten.
                if (rumbleTooltips.count (text) > 0)
                {
                    EXPECT_EQ (caption->getTooltip(), rumbleTooltips.at (text)) << text;
                    EXPECT_EQ (Access::rumbleKnob (*editor, k).getTooltip(), rumbleTooltips.at (text)) << text;
                }
                EXPECT_EQ (caption->getJustificationType(), juce::Justification::centred) << text;
                expectFont (*caption, 10.4f, 0.1f, "RUMBLE " + text);
                ++rumbleCaptions;
            }
        // The bass shift knob is left out, so that a caption reading SHIFT in its row is not
        // counted as a lane header or held to the lane's tooltip.
        if (headerTooltips.count (text) > 0 && control != &Access::bassShiftKnob (*editor))
        {
            EXPECT_EQ (caption->getTooltip(), headerTooltips.at (text)) << text;
            expectFont (*caption, 10.0f, 0.09f, text);
            ++headers;
        }
    }
    // The checks above run only for captions that are found. The exact counts make the test fail
    // when a caption is missing or renamed, instead of passing with nothing compared.
    EXPECT_EQ (headers, 5);
    EXPECT_EQ (rumbleCaptions, 10);

    auto& note = Access::bassNoteLabel (*editor);
    EXPECT_FLOAT_EQ (note.getFont().getHeight(), 12.0f);
    EXPECT_TRUE (note.getFont().isBold());
    EXPECT_EQ (note.getJustificationType(), juce::Justification::centred);
    const auto footer = Access::footerLabels (*editor);
    // Only the entries 3 to 5 of the footer are checked, so the list must hold at least six
    // labels.
    for (size_t i = 3; i < 6; ++i)
    {
        EXPECT_EQ (footer[i]->getJustificationType(), juce::Justification::centredLeft) << footer[i]->getText();
        expectFont (*footer[i], 9.2f, 0.08f, footer[i]->getText());
    }
}
