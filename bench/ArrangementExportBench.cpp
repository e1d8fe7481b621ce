// Speed of the song exports: seconds of audio rendered (pre-roll and song) per second of wall time.
#include <benchmark/benchmark.h>

#include "BusyGroove.h"
#include "arrangement/ArrangementPass.h"

#include <juce_events/juce_events.h>

#include <unistd.h>

namespace
{
    // A 16-bar song at 120 bpm: every lane of both banks and the bass on every step, stereo (pan mode 0) or
    // binaural (1), 48 kHz, blocks of 512.
    void setUpBusySong (TolvaneAudioProcessor& p, const juce::File& folder, float panMode = 0.0f)
    {
        writeBusyGroove (p);
        setParameter (p, "pan_mode", panMode);

        while (p.getArrangementBarCount() < 16)
            p.addArrangementBar();

        p.setPlayConfigDetails (1, 2, 48000.0, 512);
        p.prepareToPlay (48000.0, 512);
        folder.createDirectory();
        p.setExportFolder (folder);
    }

    juce::File benchFolder()
    {
        // One folder per process: bench runs side by side must not delete each other's exports.
        return juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getChildFile ("meridune-export-bench-" + juce::String (static_cast<int> (getpid())));
    }

    void songMixExport (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        TolvaneAudioProcessor processor;
        const auto folder = benchFolder();
        setUpBusySong (processor, folder, static_cast<float> (state.range (0)));

        const tolvane::ArrangementPass song (48000.0, 120.0, 16);
        const tolvane::ArrangementPreroll preroll (song.totalSamples, 48000.0);
        double rendered = 0.0, songSeconds = 0.0;

        for (auto _ : state)
        {
            juce::File file;
            juce::String error;
            if (! processor.exportFullArrangementWav (file, error))
                state.SkipWithError (error.toRawUTF8());
            file.deleteFile();
            rendered += (preroll.samples + song.totalSamples) / 48000.0;
            songSeconds += song.totalSamples / 48000.0;
        }

        folder.deleteRecursively();
        state.counters["realTimeFactor"] = benchmark::Counter (rendered, benchmark::Counter::kIsRate);
        state.counters["songLengthFactor"] = benchmark::Counter (songSeconds, benchmark::Counter::kIsRate);
    }

    void seventeenStemExport (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        TolvaneAudioProcessor processor;
        const auto folder = benchFolder();
        setUpBusySong (processor, folder);

        for (auto _ : state)
        {
            juce::StringArray paths;
            juce::String error;
            if (! processor.exportArrangementStemWavs (paths, error) || paths.size() != 17)
                state.SkipWithError ("stem export failed");
            if (! paths.isEmpty())
                juce::File (paths[0]).getParentDirectory().deleteRecursively();
        }

        folder.deleteRecursively();
    }
}

// Argument: pan mode (0 Stereo, 1 Binaural).
BENCHMARK (songMixExport)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);
BENCHMARK (seventeenStemExport)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (2);
