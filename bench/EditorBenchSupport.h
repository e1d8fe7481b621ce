// Editor benchmarks run with HOME pointing at a private temporary folder of the process, so none reads or
// writes the real user's files (the tutorial flag among them).
#pragma once

#include "editor/PluginEditor.h"
#include "unit/SampleTestSupport.h"

#include <cstdlib>
#include <unistd.h>

namespace editorbench
{
inline const juce::File& benchHome()
{
    static const juce::File home = []
    {
        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("meridune-bench-home-" + juce::String ((int) ::getpid()));
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        std::atexit ([] { juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("meridune-bench-home-" + juce::String ((int) ::getpid()))
                              .deleteRecursively(); });
        return folder;
    }();
    return home;
}

// Every benchmark of the program, editor or not, runs in the private HOME from its start.
inline const bool benchHomeInPlace = ! benchHome().getFullPathName().isEmpty();

// Lists one folder in the library, which is never scanned, and records whether the tutorial was finished.
inline void giveLibrary (TolvaneAudioProcessor& processor, bool tutorialFinished)
{
    SampleLibraryTestAccess::stopScanThread (processor);
    SampleLibraryTestAccess::setFolders (processor, juce::StringArray { benchHome().getChildFile ("library").getFullPathName() });
    saveTutorialCompletedFlag (tutorialFinished);
}
// Refreshes the editor until the page's entry animation (and on LAB each slot card's) has run its course, at
// most three seconds, so a timed paint sees the page at rest.
inline void settlePage (TolvaneAudioProcessorEditor& editor, TolvaneAudioProcessorEditor::Page page)
{
    const auto settled = [&]
    {
        return editor.getPageEntryReveal (page) >= 1.0f
               && (page != TolvaneAudioProcessorEditor::LAB || editor.getLabSlotPageEntryReveal (2) >= 1.0f);
    };
    const auto deadline = juce::Time::getMillisecondCounter() + 3000;
    while (! settled() && juce::Time::getMillisecondCounter() < deadline)
    {
        editor.timerCallback();
        juce::Thread::sleep (10);
    }
    editor.timerCallback();
}
} // namespace editorbench
