/*
 * Opens both dialogs as real windows from the editor and checks how they end, either by their
 * close buttons or with the editor itself. The shared helper opens them, finds their contents and
 * gives each its own fake desktop. The tests then act and run the message loop before looking at
 * the windows, which they watch through pointers that turn null on deletion. Without an X display
 * the tests are skipped.
 */
#include "ExportDialogTestSupport.h"
#include "XDisplaySupport.h"

using Access = ExportDialogTestAccess;
using EditorAccess = EditorTestAccess;

namespace
{
    // Gives null both for a missing window and for content of another type, so the callers need a
    // single check.
    template <typename Content>
    Content* contentOf (juce::DialogWindow* window)
    {
        return window != nullptr ? dynamic_cast<Content*> (window->getContentComponent()) : nullptr;
    }

    class ExportDialogWindowTest : public EditorFixture
    {
    protected:
        // A skip or a fatal assertion in here leaves only this helper. Each test must therefore
        // check IsSkipped() and HasFatalFailure() afterwards, or it would go on with null
        // contents.
        void openBoth()
        {
            if (! ignoreXErrors())
                GTEST_SKIP() << "no X display";
            editor->openRenderDialog();
            editor->openMidiDialog();
            const auto windows = EditorAccess::openDialogs (*editor);
            ASSERT_EQ (windows.size(), 2u);
            // The list is in opening order: the export dialog first, the MIDI dialog second.
            exportWindow = windows[0];
            midiWindow = windows[1];
            exportContent = contentOf<ExportDialogContent> (windows[0]);
            midiContent = contentOf<MidiDialogContent> (windows[1]);
            ASSERT_NE (exportContent, nullptr);
            ASSERT_NE (midiContent, nullptr);
            exportContent->setDesktopServices (exportDesktop.services());
            midiContent->setDesktopServices (midiDesktop.services());
        }

        FakeDesktop exportDesktop, midiDesktop;
        // These become null when the window is deleted, which is how the tests see a close. The
        // raw content pointers do not, and must not be used once the windows are gone.
        juce::Component::SafePointer<juce::DialogWindow> exportWindow, midiWindow;
        ExportDialogContent* exportContent = nullptr;
        MidiDialogContent* midiContent = nullptr;
    };
}

TEST_F (ExportDialogWindowTest, LaunchersOpenBothDialogsAndCloseEndsThem)
{
    openBoth();
    if (IsSkipped() || HasFatalFailure())
        return;
    EXPECT_EQ (exportWindow->getName(), "Export WAV & MIDI");
    EXPECT_EQ (midiWindow->getName(), "MIDI Routing & Export");
    EXPECT_EQ (exportContent->getWidth(), 860);
    EXPECT_EQ (midiContent->getHeight(), 720);
    // Passing false asks whether a window is modal at all, not whether it is the frontmost modal
    // one.
    EXPECT_TRUE (exportWindow->isCurrentlyModal (false) || midiWindow->isCurrentlyModal (false));

    Access::close (*exportContent).onClick();
    Access::close (*midiContent).onClick();
    runMessageLoop();
    EXPECT_EQ (exportWindow.getComponent(), nullptr);
    EXPECT_EQ (midiWindow.getComponent(), nullptr);
}

TEST_F (ExportDialogWindowTest, EditorClosedWhileFolderChoosersWait)
{
    const auto before = processor->getExportFolder();
    openBoth();
    if (IsSkipped() || HasFatalFailure())
        return;
    Access::setFolder (*exportContent).onClick();
    Access::setFolder (*midiContent).onClick();
    ASSERT_NE (exportDesktop.pendingAnswer, nullptr);
    ASSERT_NE (midiDesktop.pendingAnswer, nullptr);

    // From here on the content pointers dangle. The pending answers are still callable because the
    // fake desktops belong to the fixture.
    editor.reset();
    runMessageLoop();
    EXPECT_EQ (exportWindow.getComponent(), nullptr);
    EXPECT_EQ (midiWindow.getComponent(), nullptr);

    // Late answers find no dialog and change nothing.
    const auto chosen = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("late-choice");
    // The folder really exists, so a refusal cannot come from the check that turns down missing
    // directories.
    ASSERT_TRUE (chosen.createDirectory());
    exportDesktop.answer (chosen);
    midiDesktop.answer (chosen);
    runMessageLoop();
    EXPECT_EQ (processor->getExportFolder(), before);
}
