// A first run through a real editor and processor: a user without sample folders who has never finished
// the tutorial, and the folder they will add.
#pragma once

#include "EditorTestSupport.h"
#include "editor/Tutorial.h"

namespace tutorialtest
{
    struct LibraryFolder
    {
        juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("meridune-first-run-" + juce::String ((int) ::getpid()))
                              .getNonexistentSibling();
        LibraryFolder()
        {
            root.createDirectory();
            root.getChildFile ("not-a-folder.wav").replaceWithText ("x");
        }
        ~LibraryFolder() { root.deleteRecursively(); }
        juce::String path() const { return root.getFullPathName(); }
        juce::String file() const { return root.getChildFile ("not-a-folder.wav").getFullPathName(); }
    };
} // namespace tutorialtest

// A user without sample folders who has never finished the tutorial; the library is never scanned.
class FirstRun : public EditorFixture
{
protected:
    using Editor = TolvaneAudioProcessorEditor;
    using Access = EditorTestAccess;
    using DrumBank = TolvaneAudioProcessor::DrumBank;

    void SetUp() override
    {
        firstRun = true;
        SampleLibraryTestAccess::stopScanThread (*processor);
        openEditor();
    }

    Editor::OnboardingOverlay& overlay() { return Access::onboarding (*editor); }

    void dropLibrary() { overlay().filesDropped ({ library.path() }, 400, 300); }

    void press (const juce::String& name)
    {
        auto& button = Access::cardButton (overlay(), name);
        ASSERT_TRUE (button.isVisible()) << name;
        if (button.isEnabled())
            button.onClick();
    }

    int stepId() { return Access::tutorialStep (*editor) + 1; }

    // NEXT until the step with this id shows (the Shadow demo of id 20 is let run out).
    void goToStep (int id)
    {
        while (Access::tutorialActive (*editor) && stepId() < id)
        {
            press ("NEXT");
            tick (Access::tutorialDemoActive (*editor) ? 60 : 1);
        }
        ASSERT_EQ (stepId(), id);
    }

    bool savedCompleted() { return readTutorialCompletedFlag (getEditorUiStateFile()); }

    tutorialtest::LibraryFolder library;
};

