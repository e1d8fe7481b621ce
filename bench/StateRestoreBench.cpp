// Host restore of a chunk with long library lists (40,000 history and 40,000 folder entries, about 2.5 MB):
// time of one setStateInformation on the message thread, in ms.
#include <benchmark/benchmark.h>

#include "core/PluginProcessor.h"

#include <juce_events/juce_events.h>

namespace
{
    juce::MemoryBlock longListChunk()
    {
        TolvaneAudioProcessor source (1);
        auto tree = source.createStateTree (true);
        auto library = tree.getChildWithName ("SAMPLE_LIBRARY");

        for (int i = 0; i < 40000; ++i)
        {
            juce::ValueTree folder ("FOLDER"), history ("HISTORY");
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
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto chunk = longListChunk();
        TolvaneAudioProcessor processor (1);

        for (auto _ : state)
            processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));

        state.counters["chunkMB"] = static_cast<double> (chunk.getSize()) / 1.0e6;
    }
}

BENCHMARK (BM_RestoreLongListChunk)->Unit (benchmark::kMillisecond)->Iterations (5);
