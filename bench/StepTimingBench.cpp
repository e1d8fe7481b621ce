// Cost of the per-step playback maths (effective velocity and timing offset) for a full bar of both
// banks and the bass, against one bar of audio at 48 kHz and 120 BPM.
#include <benchmark/benchmark.h>

#include "core/PluginProcessor.h"

#include <juce_events/juce_events.h>

namespace
{
    void stepTimingPerBar (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        TolvaneAudioProcessor processor;

        for (int lane = 0; lane < tolvane::numLanes; ++lane)
            for (int step = 0; step < tolvane::numSteps; ++step)
            {
                processor.setStepVelocity (tolvane::DrumBank::Core, 0, lane, step, 0.6f);
                processor.setStepTimingOffset (tolvane::DrumBank::Core, 0, lane, step, 0.1f);
            }

        // Raise humanize so the jitter path runs.
        if (auto* humanize = processor.getValueTreeState().getParameter ("humanize"))
            humanize->setValueNotifyingHost (1.0f);

        for (auto _ : state)
        {
            double sum = 0.0;

            for (const auto bank : { tolvane::DrumBank::Core, tolvane::DrumBank::Shadow })
                for (int lane = 0; lane < tolvane::numLanes; ++lane)
                    for (int step = 0; step < tolvane::numSteps; ++step)
                        sum += processor.getEffectiveStepVelocity (bank, 0, lane, step)
                               + processor.getLaneTimingOffsetPpqForPattern (bank, 0, lane, step);

            for (int step = 0; step < tolvane::numSteps; ++step)
                sum += processor.getEffectiveBassStepVelocity (0, step) + processor.getBassTimingOffsetPpqForPattern (0, step);

            benchmark::DoNotOptimize (sum);
        }

        // One bar at 120 BPM lasts 2 s: seconds of played bars covered per second of CPU.
        state.counters["realTimeFactor"] = benchmark::Counter (2.0 * static_cast<double> (state.iterations()),
                                                                   benchmark::Counter::kIsRate);
    }
}

BENCHMARK (stepTimingPerBar)->Unit (benchmark::kMicrosecond);
