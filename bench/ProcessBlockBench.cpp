// Real-time factor of the audio callback: seconds of audio rendered per second of CPU.
#include <benchmark/benchmark.h>

#include "core/PluginProcessor.h"

#include <juce_events/juce_events.h>

namespace
{
    // A host that plays on at a steady tempo.
    struct SteadyPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            info.setPpqPosition (ppq);
            info.setIsPlaying (true);
            return info;
        }

        double bpm = 128.0, ppq = 0.0;
    };

    void setParameter (TolvaneAudioProcessor& p, const char* id, float value)
    {
        if (auto* parameter = p.getValueTreeState().getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Every lane of both banks and the bass on every step.
    void writeBusyGroove (TolvaneAudioProcessor& p)
    {
        using tolvane::DrumBank;
        setParameter (p, "shadow_enable", 1.0f);
        setParameter (p, "shadow_mix", 0.8f);

        for (auto bank : { DrumBank::Core, DrumBank::Shadow })
            for (int lane = 0; lane < tolvane::numLanes; ++lane)
                for (int step = 0; step < tolvane::numSteps; ++step)
                    p.setStepVelocity (bank, 0, lane, step, 0.35f + 0.04f * static_cast<float> (step));

        for (int step = 0; step < tolvane::numSteps; ++step)
            p.setBassStepVelocity (0, step, 0.8f);
    }

    void processBlockRealTimeFactor (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto blockSize = static_cast<int> (state.range (0));
        const bool busy = state.range (1) != 0;
        constexpr double sampleRate = 48000.0;

        TolvaneAudioProcessor processor;
        processor.setPlayConfigDetails (1, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        SteadyPlayHead playHead;
        if (busy)
        {
            writeBusyGroove (processor);
            processor.setPlayHead (&playHead);
        }

        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (8192);
        int64_t samples = 0;

        for (auto _ : state)
        {
            buffer.clear();
            midi.clear();
            processor.processBlock (buffer, midi);
            samples += blockSize;
            playHead.ppq += blockSize * playHead.bpm / (60.0 * sampleRate);
        }

        processor.setPlayHead (nullptr);
        state.counters["realTimeFactor"] = benchmark::Counter (static_cast<double> (samples) / sampleRate,
                                                              benchmark::Counter::kIsRate);
    }
}

// Arguments: block size, busy groove (every lane of both banks and the bass playing) or an idle instrument.
BENCHMARK (processBlockRealTimeFactor)->Args ({ 64, 1 })->Args ({ 512, 1 })->Args ({ 64, 0 })->Args ({ 512, 0 })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
