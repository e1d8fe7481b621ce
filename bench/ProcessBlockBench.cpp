// Real-time factor of the audio callback: seconds of audio rendered per second of CPU.
#include <benchmark/benchmark.h>

#include "core/PluginProcessor.h"

#include <juce_events/juce_events.h>

namespace
{
    void processBlockRealTimeFactor (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto blockSize = static_cast<int> (state.range (0));
        constexpr double sampleRate = 48000.0;

        TolvaneAudioProcessor processor;
        processor.setPlayConfigDetails (1, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;
        int64_t samples = 0;

        for (auto _ : state)
        {
            processor.processBlock (buffer, midi);
            samples += blockSize;
        }

        state.counters["realTimeFactor"] = benchmark::Counter (static_cast<double> (samples) / sampleRate,
                                                              benchmark::Counter::kIsRate);
    }
}

BENCHMARK (processBlockRealTimeFactor)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
