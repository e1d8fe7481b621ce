// Listing the user's presets with 200 files of about 740 KB each in the preset folder (a large library's
// presets): time of one getUserPresetNames and of one save under a new name, in ms.
#include <benchmark/benchmark.h>

#include "core/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace
{
    // Points HOME at a fresh temporary folder for its lifetime. Declare it before the processor:
    // HOME is then moved before the processor exists, and the folder is deleted after the
    // processor is gone.
    struct PresetFolderFixture
    {
        juce::File home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("meridune-bench-presets", {}, false);
        // Read as a member initialiser, before the constructor body replaces HOME.
        juce::String previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});

        PresetFolderFixture()
        {
            home.createDirectory();
            ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        }

        ~PresetFolderFixture()
        {
            ::setenv ("HOME", previousHome.toRawUTF8(), 1);
            home.deleteRecursively();
        }

        // 200 presets; a long history list in each state makes every file about 740 KB.
        void fill (TolvaneAudioProcessor& processor)
        {
            auto tree = processor.createStateTree (true);
            // ValueTree handles share their data, so nodes appended through library also appear in
            // tree. At 740 KB a file, the 9000 nodes take about 82 bytes each.
            auto library = tree.getChildWithName ("SAMPLE_LIBRARY");
            for (int i = 0; i < 9000; ++i)
            {
                juce::ValueTree node ("FAVOURITE");
                node.setProperty ("path", "/Users/producer/Samples/Drums/One Shots/hit-" + juce::String (i) + ".wav", nullptr);
                library.appendChild (node, nullptr);
            }

            const auto folder = processor.getUserPresetFolder();
            folder.createDirectory();
            for (int i = 0; i < 200; ++i)
            {
                // One tree serves for all the files; just the name changes, so their sizes stay
                // nearly equal.
                tree.setProperty ("presetName", "Preset " + juce::String (i), nullptr);
                tree.createXml()->writeTo (folder.getChildFile ("Preset-" + juce::String (i) + ".meridunepreset"));
            }
        }
    };

    void BM_ListTwoHundredPresets (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        PresetFolderFixture fixture;
        TolvaneAudioProcessor processor (1);
        fixture.fill (processor);

        for (auto _ : state)
            benchmark::DoNotOptimize (processor.getUserPresetNames());

        // Shows that the files reached their intended size: about 740, or 0 if the first is
        // missing.
        state.counters["fileKB"] = static_cast<double> (processor.getUserPresetFolder().getChildFile ("Preset-0.meridunepreset").getSize()) / 1000.0;
    }

    void BM_SaveBesideTwoHundredPresets (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        PresetFolderFixture fixture;
        TolvaneAudioProcessor processor (1);
        fixture.fill (processor);

        // Counting up gives each save a new name, so none overwrites an earlier one, and the
        // folder grows by one file per successful save.
        int n = 0;
        for (auto _ : state)
        {
            juce::String error;
            processor.saveCurrentPreset ("New " + juce::String (n++), error);
        }
    }
}

// A fixed count spares the library's trial runs, each of which would write the 200 files, about
// 148 MB, again.
BENCHMARK (BM_ListTwoHundredPresets)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_SaveBesideTwoHundredPresets)->Unit (benchmark::kMillisecond)->Iterations (3);
