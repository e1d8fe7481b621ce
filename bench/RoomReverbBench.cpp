// Real-time factor of the room of the depth stage on 64-sample stereo blocks at 48 kHz: ours (0), and
// juce::Reverb (1), which renders the same, for comparison.
#include <benchmark/benchmark.h>

#include "core/PluginProcessor.h"
#include "engine/RoomReverb.h"

namespace
{
    void roomReverbRealTimeFactor (benchmark::State& state)
    {
        constexpr double sampleRate = 48000.0;
        constexpr int blockSize = 64;
        const bool juceReverb = state.range (0) != 0;

        tolvane::RoomReverb room;
        room.prepare (sampleRate);
        TolvaneAudioProcessor::configureBridgeDepthReverb (room);
        // The same room for the framework's reverb: room size, damping, wet, dry, width, no freeze.
        juce::Reverb reference;
        reference.setSampleRate (sampleRate);
        reference.setParameters ({ 0.34f, 0.62f, 1.0f, 0.0f, 0.76f, 0.0f });

        juce::AudioBuffer<float> input (2, blockSize), block (2, blockSize);
        juce::Random random (5);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                input.setSample (ch, i, 0.2f * (random.nextFloat() - 0.5f));

        int64_t samples = 0;
        for (auto _ : state)
        {
            block.makeCopyOf (input, true);
            if (juceReverb)
                reference.processStereo (block.getWritePointer (0), block.getWritePointer (1), blockSize);
            else
                room.processStereo (block.getWritePointer (0), block.getWritePointer (1), blockSize);
            benchmark::DoNotOptimize (block.getReadPointer (0));
            samples += blockSize;
        }

        state.counters["realTimeFactor"] = benchmark::Counter (static_cast<double> (samples) / sampleRate,
                                                              benchmark::Counter::kIsRate);
    }
}

BENCHMARK (roomReverbRealTimeFactor)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
