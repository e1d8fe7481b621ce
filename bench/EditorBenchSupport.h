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
} // namespace editorbench
