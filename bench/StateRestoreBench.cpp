// Host restores of chunks with long library lists.
//
// A chunk with long library lists (40,000 history and 40,000 folder entries, about 2.5 MB):
// time of one setStateInformation on the message thread, in ms.
#include <benchmark/benchmark.h>

#include "core/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>

namespace
{
    // Starts from the state tree of a real processor and adds the long lists to it, so the chunk
    // has the rest of a normal state around them.
    juce::MemoryBlock longListChunk()
    {
        TolvaneAudioProcessor source (1);
        auto tree = source.createStateTree (true);
        // A ValueTree is a reference to shared data, so children appended here show up in the tree
        // that is written out below.
        auto library = tree.getChildWithName ("SAMPLE_LIBRARY");

        for (int i = 0; i < 40000; ++i)
        {
            juce::ValueTree folder ("FOLDER"), history ("HISTORY");
            // Both lists hold every path twice, in different patterns. Folders repeat side by side
            // (entries 0 and 1 are both folder-0), history entries 20,000 apart (5 and 20,005 are
            // both hit-5.wav), so each has 20,000 distinct paths.
            folder.setProperty ("path", "/samples/folder-" + juce::String (i / 2), nullptr);
            history.setProperty ("path", "/samples/hit-" + juce::String (i % 20000) + ".wav", nullptr);
            library.appendChild (folder, nullptr);
            library.appendChild (history, nullptr);
        }

        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), chunk);
        return chunk;
    }

    void BM_RestoreLongListChunk (benchmark::State& state)
    {
        // Declared first so that JUCE is set up before the processors exist and is shut down after
        // they are gone.
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto chunk = longListChunk();
        TolvaneAudioProcessor processor (1);

        // One processor takes all the restores, so from the second on it replaces a state that
        // already came from this chunk.
        for (auto _ : state)
            processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));

        state.counters["chunkMB"] = static_cast<double> (chunk.getSize()) / 1.0e6;
    }
}

BENCHMARK (BM_RestoreLongListChunk)->Unit (benchmark::kMillisecond)->Iterations (5);

// Host restore of a chunk with 40,000 ASSIGNMENT elements over the eight lanes, each naming one real sample
// without a stored pitch: time of one setStateInformation on the message thread, in ms.
namespace
{
    // Half a second of a decaying 110 Hz tone: 22,050 frames at 44.1 kHz, or 55 cycles.
    juce::File writeBenchSample()
    {
        const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("meridune-bench-assignment-" + juce::String (juce::Time::currentTimeMillis()) + ".wav");
        juce::AudioBuffer<float> tone (1, 22050);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 110.0f * static_cast<float> (i) / 44100.0f)
                                      * std::exp (-4.0f * static_cast<float> (i) / 44100.0f));

        juce::WavAudioFormat wav;
        // The writer takes over the released stream. It is destroyed at the end of the if
        // statement, which completes the file before its path is handed out.
        if (auto writer = std::unique_ptr<juce::AudioFormatWriter> (wav.createWriterFor (file.createOutputStream().release(), 44100.0, 1, 24, {}, 0)))
            writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
        return file;
    }

    void BM_RestoreManyAssignmentsChunk (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto sample = writeBenchSample();

        juce::MemoryBlock chunk;
        {
            // The inner scope ends the source processor before the one under test is made; the
            // chunk alone outlives it.
            TolvaneAudioProcessor source (1);
            auto tree = source.createStateTree (true);
            auto library = tree.getChildWithName ("SAMPLE_LIBRARY");
            for (int i = 0; i < 40000; ++i)
            {
                juce::ValueTree assignment ("ASSIGNMENT");
                // Lanes take turns, so each of the eight is assigned 5,000 times, always with the
                // same path.
                assignment.setProperty ("lane", i % 8, nullptr);
                assignment.setProperty ("path", sample.getFullPathName(), nullptr);
                assignment.setProperty ("category", "Tom", nullptr);
                library.appendChild (assignment, nullptr);
            }
            juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), chunk);
        }

        TolvaneAudioProcessor processor (1);
        for (auto _ : state)
            processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));

        state.counters["chunkMB"] = static_cast<double> (chunk.getSize()) / 1.0e6;
        // Deleted only after the last restore, because the assignments name this file and it has
        // to exist while they are restored.
        sample.deleteFile();
    }
}

// A fixed count keeps the library from choosing its own number of these long restores.
BENCHMARK (BM_RestoreManyAssignmentsChunk)->Unit (benchmark::kMillisecond)->Iterations (3);
