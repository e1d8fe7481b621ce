// A returning user for editor benchmarks: HOME points at a private temporary folder for the process (so no
// benchmark reads or writes the real user's files), the library lists one empty folder and the first-run
// tutorial is either finished or waiting to run.
#pragma once

#include "editor/PluginEditor.h"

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

// Lists one empty folder in the library and records whether the tutorial was finished.
inline void giveLibrary (TolvaneAudioProcessor& processor, bool tutorialFinished)
{
    const auto library = benchHome().getChildFile ("library");
    library.createDirectory();
    processor.addSampleFolder (library);
    saveTutorialCompletedFlag (tutorialFinished);
}
} // namespace editorbench
