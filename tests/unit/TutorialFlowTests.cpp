// The first run through a real editor and processor: the empty-library screen, folder intake, the 26 steps
// and what each holds, the Shadow Assist demo, completion, restart, and the user's Shadow switch given back
// however a run ends.
#include "RepaintRecorder.h"
#include "TutorialTestSupport.h"

TEST_F (FirstRun, NoFoldersShowsTheEmptyScreenOnGalaxyWhichSwallowsClicks)
{
    tick();
    EXPECT_TRUE (overlay().isVisible());
    EXPECT_TRUE (overlay().isEmptyStateActive());
    EXPECT_FALSE (overlay().isTutorialActive());
    EXPECT_TRUE (Access::tutorialWaiting (*editor));

    // Both flags start as the opposite of what is expected, so a call that left them alone would
    // fail.
    bool self = false, children = false;
    overlay().getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
    EXPECT_TRUE (children);
    // getComponentAt finds nothing in an invisible component, so the editor has to be shown before
    // the hit test.
    editor->setVisible (true);
    auto* hit = editor->getComponentAt (editor->getLocalBounds().getCentre().translated (0, 160));
    EXPECT_TRUE (hit == &overlay() || overlay().isParentOf (hit));

    // With no folders the page change is refused: the editor stays on Galaxy and the empty screen
    // stays up.
    editor->selectPage (Editor::ORBIT);
    EXPECT_EQ (editor->getCurrentPage(), Editor::GALAXY);
    EXPECT_TRUE (overlay().isEmptyStateActive());
}

// Still, the empty screen repaints nothing but the window's clock frames, and so with the in-window folder
// chooser open over it: no control is switched off and on again at each tick, and the chooser keeps its place
// (above the overlay, under the window's own buttons) without being restacked: each restacking repaints it, and
// a message loop busy painting holds the user's input back.
TEST_F (FirstRun, TheStillEmptyScreenAndAnOpenChooserRepaintOnlyTheClockFrames)
{
    editor->setVisible (true);
    auto& recorder = RepaintRecorder::install (*editor);
    // The record button's own area, with 6 px around it, is exempt from the stray check.
    const auto breathing = Access::beatboxRecordButton (*editor).getBoundsInParent().expanded (6);
    // Lets 120 ticks pass so that earlier changes settle, then records 60 more. Repaints of the
    // whole window are counted, and any other area outside the exempt one is returned as text with
    // the child found there, so a failure names the culprit.
    const auto strayRepaints = [&]
    {
        tick (120);
        recorder.areas.clear();
        tick (60);
        std::string stray;
        int windowFrames = 0;
        for (const auto& area : recorder.areas)
        {
            if (area == editor->getLocalBounds())
                ++windowFrames;
            else if (! breathing.contains (area))
                stray += (area.toString() + describeChildAt (*editor, area) + "\n").toStdString();
        }
        // One window frame for every fourth tick: 60 / 4 = 15. A lower count would mean the clock
        // stalled, a higher one that something else repaints the whole window.
        EXPECT_EQ (windowFrames, 15);
        return stray;
    };
    EXPECT_EQ (strayRepaints(), "");

    // Declared before the dialog, which refers to it and must be destroyed first.
    juce::FileBrowserComponent browser (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                        library.root, nullptr, nullptr);
    juce::FileChooserDialogBox chooser ("Add Sample Folder", {}, browser, false, juce::Colours::black, editor.get());
    editor->addAndMakeVisible (chooser);
    chooser.setBounds (260, 120, 600, 500);
    EXPECT_EQ (strayRepaints(), "");
    // A higher child index is drawn further in front, so these two checks place the chooser
    // between the overlay and the close button after all those ticks.
    EXPECT_GT (editor->getIndexOfChildComponent (&chooser), editor->getIndexOfChildComponent (&overlay()));
    EXPECT_LT (editor->getIndexOfChildComponent (&chooser), editor->getIndexOfChildComponent (&Access::closeButton (*editor)));
    editor->removeChildComponent (&chooser);
}

TEST_F (FirstRun, AddDrumLibraryFiresOnlyWhenReleasedOverItAndTheChosenFolderStartsTheTutorial)
{
    int chooserOpened = 0;
    // Replaces the real folder dialog and answers at once, so the folder has been added by the
    // time mouseUp returns.
    editor->sampleFolderChooserLauncher = [&] (std::function<void (const juce::File&)> chosen)
    {
        ++chooserOpened;
        chosen (library.root);
    };

    auto& button = Access::emptyStateButton (overlay());
    EXPECT_EQ (button.getButtonText(), "ADD DRUM LIBRARY");
    const auto inside = button.getLocalBounds().getCentre().toFloat();
    // One full button height below the centre, hence half a height past the lower edge.
    const auto outside = inside.translated (0.0f, (float) button.getHeight());

    // Pressing on the button and letting go outside it must neither open the chooser nor start the
    // tutorial.
    button.mouseDown (syntheticMouse (button, inside, inside));
    button.mouseUp (syntheticMouse (button, outside, inside, 1, true));
    EXPECT_EQ (chooserOpened, 0);
    EXPECT_FALSE (Access::tutorialActive (*editor));

    button.mouseDown (syntheticMouse (button, inside, inside));
    button.mouseUp (syntheticMouse (button, inside, inside));
    EXPECT_EQ (chooserOpened, 1);
    EXPECT_EQ (processor->getSampleFolders(), juce::StringArray { library.path() });
    EXPECT_TRUE (Access::tutorialActive (*editor));
    EXPECT_EQ (stepId(), 1);

    // "ADD FOLDER" of the Galaxy dock runs the same chooser.
    Access::addFolderButton (*editor).onClick();
    EXPECT_EQ (chooserOpened, 2);
}

TEST_F (FirstRun, ADraggedFolderLightsTheScreenAndItsDropStartsStepOne)
{
    // A file alone does not light the screen, while one folder among the dragged items is enough.
    // Leaving clears the light again.
    overlay().fileDragEnter ({ library.file() }, 400, 300);
    EXPECT_FALSE (overlay().isFileDropActive());
    overlay().fileDragMove ({ library.path(), library.file() }, 410, 300);
    EXPECT_TRUE (overlay().isFileDropActive());
    overlay().fileDragExit ({});
    EXPECT_FALSE (overlay().isFileDropActive());

    // A drop without a usable folder changes nothing: the library stays empty and the empty screen
    // stays up.
    overlay().filesDropped ({ library.file(), "relative/path" }, 400, 300);
    EXPECT_TRUE (processor->getSampleFolders().isEmpty());
    EXPECT_TRUE (overlay().isEmptyStateActive());

    // Lights the screen first, so that the drop itself has to clear the light.
    overlay().fileDragEnter ({ library.path() }, 400, 300);
    dropLibrary();
    EXPECT_FALSE (overlay().isFileDropActive());
    EXPECT_EQ (processor->getSampleFolders(), juce::StringArray { library.path() });
    EXPECT_TRUE (Access::tutorialActive (*editor));
    EXPECT_FALSE (overlay().isEmptyStateActive());
    EXPECT_TRUE (overlay().isTutorialActive());
    EXPECT_EQ (overlay().getTitleText(), "Browse The Galaxy");
    EXPECT_EQ (overlay().getProgressText(), "1 / 26");
    EXPECT_FALSE (Access::cardButton (overlay(), "BACK").isEnabled());
    EXPECT_TRUE (Access::cardButton (overlay(), "NEXT").isEnabled());

    // During the tutorial only the card's buttons take clicks.
    bool self = true, children = false;
    // The flags again start as the opposite of the expected values. Clicks now pass through the
    // overlay to the controls beneath, unlike on the empty screen.
    overlay().getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);

    // There is no step before the first, so BACK leaves the step at 1.
    press ("BACK");
    EXPECT_EQ (stepId(), 1);
}

// Walks through all 26 steps with NEXT. At each one it first disturbs the banks, the Shadow switch
// and the page, lets one tick pass and then checks what the step has restored.
TEST_F (FirstRun, EveryStepHoldsItsPageAndState)
{
    dropLibrary();
    tick();

    for (int id = 1; id <= tutorialStepCount; ++id)
    {
        SCOPED_TRACE (id);
        ASSERT_EQ (stepId(), id);

        // The user pulls the other way; the next tick puts the step's state back.
        Access::setOrbitEditBank (*editor, DrumBank::Shadow);
        Access::setSpaceTargetBank (*editor, DrumBank::Shadow);
        // Flipped instead of set to a fixed value, because some steps hold the switch on and
        // others hold it off.
        processor->setShadowEnabled (! processor->isShadowEnabled());
        // Picks a page the step does not use: Lab for most steps, but Bridge for 21 to 23, which
        // belong on Lab themselves.
        editor->selectPage (id >= 21 && id <= 23 ? Editor::BRIDGE : Editor::LAB);
        tick();

        // Steps 1 to 8 are on Galaxy, 9 to 20 on Orbit, 21 to 23 on Lab and 24 to 26 on Orbit
        // again.
        const auto page = id <= 8 ? Editor::GALAXY : id >= 21 && id <= 23 ? Editor::LAB : Editor::ORBIT;
        EXPECT_EQ (editor->getCurrentPage(), page);
        EXPECT_TRUE (Access::tabButton (*editor, page).getToggleState());
        if (page == Editor::GALAXY)
        {
            EXPECT_EQ (Access::galaxyDockOpen (*editor), id >= 3 && id <= 6) << "dock";
        }
        EXPECT_EQ (processor->isShadowEnabled(), id >= 17 && id <= 20);
        EXPECT_EQ (Access::shadowLayerShown (*editor), id >= 17 && id <= 20);
        EXPECT_EQ (Access::beatboxTrayOpen (*editor), id == 24);
        // The edited bank is checked only for steps 10 to 16, 20 and 24 to 26; the other steps
        // make no demand on it here.
        if ((id >= 10 && id <= 16) || id == 20 || id >= 24)
        {
            EXPECT_EQ (Access::orbitEditBank (*editor), DrumBank::Core) << "edited bank";
        }
        if (id <= 7)
        {
            EXPECT_EQ (Access::spaceTargetBank (*editor), DrumBank::Core) << "galaxy target bank";
        }

        EXPECT_EQ (overlay().getTitleText(), juce::String (getTutorialStepDescriptor (id - 1).title));
        EXPECT_EQ (overlay().getProgressText(), juce::String (id) + " / 26");
        EXPECT_EQ (Access::cardButton (overlay(), "BACK").isEnabled(), id > 1);
        // Hidden controls make no holes: the Lab slots' routing selectors show only while the Lab is on.
        EXPECT_EQ (overlay().getHighlightRects().empty(), id == 23 && ! processor->isLabEnabled());
        EXPECT_TRUE (overlay().getLocalBounds().contains (overlay().getTutorialCardBounds()));

        press ("NEXT");
        // NEXT on step 20 starts the demo instead of moving on, because Shadow is on there. The
        // demo ends on its 56th tick, so 60 ticks carry the loop to step 21.
        if (Access::tutorialDemoActive (*editor))
            tick (60);
    }

    EXPECT_FALSE (Access::tutorialActive (*editor));
}

// Follows the demo along its timeline, with 60 ticks to the second: the switch goes off by tick
// 37, and step 21 begins on tick 56.
TEST_F (FirstRun, ShadowAssistDemoSwitchesShadowOffThenShowsLab)
{
    dropLibrary();
    goToStep (20);
    tick();
    ASSERT_TRUE (processor->isShadowEnabled());

    press ("NEXT");
    // The step number stays at 20 while the demo runs; only its end moves the tutorial on.
    EXPECT_TRUE (Access::tutorialDemoActive (*editor));
    EXPECT_EQ (stepId(), 20);

    tick (35); // 0.58 s: still on, the cursor pressing the switch
    EXPECT_TRUE (processor->isShadowEnabled());
    EXPECT_TRUE (overlay().getDemoCursor().visible);
    EXPECT_TRUE (overlay().getDemoCursor().pressed);
    // Both the switch being pressed and SHADOW ASSIST have holes.
    const auto& holes = overlay().getHighlightRects();
    // The cast gives both entries the type juce::Component*, which the braced list needs to deduce
    // a single element type.
    for (auto* control : { (juce::Component*) &Access::shadowButton (*editor), Access::namedControls (*editor)["shadowAssist"] })
    {
        const auto bounds = control->getBounds().toFloat();
        EXPECT_TRUE (std::any_of (holes.begin(), holes.end(), [&] (auto hole) { return hole.contains (bounds); }));
    }

    tick (2); // 0.62 s
    EXPECT_FALSE (processor->isShadowEnabled());
    EXPECT_FALSE (overlay().getDemoCursor().pressed);

    // The card's buttons have no effect during the demo: NEXT does not cut it short and BACK does
    // not return to step 19.
    press ("NEXT");
    press ("BACK");
    EXPECT_EQ (stepId(), 20);
    EXPECT_EQ (editor->getCurrentPage(), Editor::ORBIT);

    tick (18); // 0.92 s is not yet reached
    EXPECT_EQ (stepId(), 20);
    tick();
    EXPECT_EQ (stepId(), 21);
    EXPECT_FALSE (Access::tutorialDemoActive (*editor));
    EXPECT_EQ (editor->getCurrentPage(), Editor::LAB);
    // Shadow stays off after the demo, which is also the state steps 21 to 23 hold.
    EXPECT_FALSE (processor->isShadowEnabled());
}

TEST_F (FirstRun, NextOnStep20WithShadowOffMovesOnAtOnce)
{
    dropLibrary();
    goToStep (20);
    // No tick may come between this and NEXT, since a tick on step 20 would switch Shadow on again
    // and the demo would start.
    processor->setShadowEnabled (false);
    press ("NEXT");
    EXPECT_FALSE (Access::tutorialDemoActive (*editor));
    EXPECT_EQ (stepId(), 21);
}

TEST_F (FirstRun, NextOnTheLastStepSavesCompletionAndANewEditorDoesNotStart)
{
    dropLibrary();
    goToStep (26);
    press ("NEXT");

    // Completion is checked both through the helper and in the text of the state file, which pins
    // the attribute's name and value.
    EXPECT_TRUE (savedCompleted());
    EXPECT_TRUE (getEditorUiStateFile().loadFileAsString().contains ("tutorialComplete=\"1\""));
    EXPECT_FALSE (overlay().isVisible());
    EXPECT_EQ (editor->getCurrentPage(), Editor::GALAXY);

    // Once the run is over, no step pulls the page back.
    editor->selectPage (Editor::ORBIT);
    EXPECT_EQ (editor->getCurrentPage(), Editor::ORBIT);

    // The old editor is destroyed before the next one opens on the same processor. The library
    // still has its folder, so only the saved completion keeps the tutorial from starting.
    editor.reset();
    openEditor();
    tick();
    EXPECT_TRUE (Access::tutorialCompleted (*editor));
    EXPECT_FALSE (Access::tutorialActive (*editor));
    EXPECT_FALSE (overlay().isVisible());
}

TEST_F (FirstRun, RestartSavesNotCompletedAndStartsAtStepOne)
{
    dropLibrary();
    goToStep (5);
    // SKIP saves completion just as the last NEXT does, which gives the restart something to undo.
    press ("SKIP");
    EXPECT_TRUE (savedCompleted());

    editor->restartTutorial();
    // The saved flag is cleared as soon as the tutorial restarts, not when the new run ends.
    EXPECT_FALSE (savedCompleted());
    EXPECT_TRUE (getEditorUiStateFile().loadFileAsString().contains ("tutorialComplete=\"0\""));
    EXPECT_TRUE (Access::tutorialActive (*editor));
    EXPECT_EQ (stepId(), 1);
    EXPECT_TRUE (overlay().isTutorialActive());
}

TEST_F (FirstRun, ACompletedUserWhoEmptiesAndRefillsTheLibraryGetsNoTutorial)
{
    dropLibrary();
    press ("SKIP");
    processor->removeSampleFolder (library.path());
    tick();
    EXPECT_TRUE (overlay().isEmptyStateActive());
    // The empty screen returns for a completed user too, but no tutorial is waiting behind it, so
    // refilling the library only hides the screen.
    EXPECT_FALSE (Access::tutorialWaiting (*editor));

    dropLibrary();
    EXPECT_FALSE (Access::tutorialActive (*editor));
    EXPECT_FALSE (overlay().isVisible());
}

TEST_F (FirstRun, RemovingTheLastFolderSuspendsTheRunAndRefillingStartsOver)
{
    dropLibrary();
    // Step 9 is on Orbit, so the return to Galaxy below is a real page change.
    goToStep (9);
    processor->removeSampleFolder (library.path());
    tick();
    EXPECT_FALSE (Access::tutorialActive (*editor));
    // The run was neither finished nor skipped, so the tutorial waits for a new folder; it then
    // starts at step 1, not at step 9.
    EXPECT_TRUE (Access::tutorialWaiting (*editor));
    EXPECT_EQ (editor->getCurrentPage(), Editor::GALAXY);
    EXPECT_TRUE (overlay().isEmptyStateActive());

    dropLibrary();
    EXPECT_EQ (stepId(), 1);
}

// Whichever way a run ends, the Shadow switch is the user's again, on or off as it was before the run.
TEST_F (FirstRun, TheUsersShadowSwitchComesBackHoweverTheRunEnds)
{
    enum class End { lastNext, skip, skipDuringDemo, restart, lastFolderRemoved, editorClosed };
    const std::pair<End, const char*> ends[] { { End::lastNext, "last NEXT" }, { End::skip, "SKIP" },
                                               { End::skipDuringDemo, "SKIP during the demo" }, { End::restart, "Restart" },
                                               { End::lastFolderRemoved, "last folder removed" },
                                               { End::editorClosed, "editor closed" } };

    // Runs each of the six endings with the switch off and on beforehand, twelve runs in all, each
    // with a new processor and editor.
    for (const bool before : { false, true })
        for (const auto& [end, name] : ends)
        {
            SCOPED_TRACE (juce::String (name) + (before ? ", Shadow on before" : ", Shadow off before"));
            // The editor works on the processor, so it has to go before the processor is replaced.
            editor.reset();
            processor = std::make_unique<TolvaneAudioProcessor>();
            SampleLibraryTestAccess::stopScanThread (*processor);
            // Earlier runs saved completion here; with the file left in place, the tutorial would
            // not start again.
            getEditorUiStateFile().deleteFile();
            // Set before the editor opens and the run begins, so that this is the value the
            // tutorial has to give back.
            processor->setShadowEnabled (before);
            openEditor();
            dropLibrary();

            // The tutorial holds the switch on through steps 17 to 20 and off elsewhere; most runs end where
            // it is held the other way.
            const int step = end == End::lastNext ? 26 : end == End::skipDuringDemo ? 20 : before ? 9 : 18;
            // With Shadow on beforehand, step 9 holds it off; with Shadow off, step 18 holds it
            // on. A run that forgot to restore the switch would then leave the wrong value.
            goToStep (step);
            tick();
            ASSERT_EQ (processor->isShadowEnabled(), step >= 17 && step <= 20);

            switch (end)
            {
                case End::lastNext: press ("NEXT"); break;
                case End::skip: press ("SKIP"); break;
                case End::skipDuringDemo:
                    press ("NEXT");
                    // 40 ticks lie between the switch going off, by tick 37, and the end of the
                    // demo on tick 56.
                    tick (40); // the demo has switched Shadow off
                    ASSERT_FALSE (processor->isShadowEnabled());
                    press ("SKIP");
                    break;
                case End::restart:
                    // The restart happens while the switch is at the tutorial's value. Taking that
                    // for the user's own would make the later SKIP give back the wrong one.
                    editor->restartTutorial();
                    tick();
                    press ("SKIP");
                    break;
                case End::lastFolderRemoved:
                    processor->removeSampleFolder (library.path());
                    tick();
                    break;
                case End::editorClosed:
                    editor.reset();
                    // Closing the editor must give the value back by itself, before another editor
                    // opens.
                    EXPECT_EQ (processor->isShadowEnabled(), before);
                    openEditor(); // the next editor runs the tutorial again and gives back the user's value
                    tick();
                    press ("SKIP");
                    break;
            }

            EXPECT_EQ (processor->isShadowEnabled(), before);
            // A few more ticks show that nothing still holds the switch after the run has ended.
            tick (3);
            EXPECT_EQ (processor->isShadowEnabled(), before);
        }
}
