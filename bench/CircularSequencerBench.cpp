// Cost of painting the ring sequencer at 600 x 600 into a software image, against the 1/60 s frame
// budget: the Core view (eight lanes and the RUMBLE ring) and the Shadow view, both with a busy pattern.
#include <benchmark/benchmark.h>

#include "views/CircularSequencerComponent.h"

#include <juce_events/juce_events.h>

namespace
{
    void fillBusyPattern (TolvaneAudioProcessor& p, TolvaneAudioProcessor::DrumBank bank)
    {
        for (int lane = 0; lane < tolvane::numLanes; ++lane)
            for (int step = 0; step < tolvane::numSteps; ++step)
                if ((step + lane) % 3 != 1)
                    p.setStepVelocity (bank, lane, step, 0.4f + 0.04f * (float) ((step * 7 + lane) % 15));
        for (int step = 0; step < tolvane::numSteps; step += 2)
            p.setBassStepVelocity (step, 0.8f);
    }

    void paintRings (benchmark::State& state, TolvaneAudioProcessor::DrumBank bank)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        TolvaneAudioProcessor processor;
        fillBusyPattern (processor, bank);
        CircularSequencerComponent view (processor, bank);
        view.setSize (600, 600);
        view.setLaneRate (7, CircularSequencerComponent::LaneRate::Double);
        juce::Image image (juce::Image::ARGB, 600, 600, true);
        for (auto _ : state)
        {
            juce::Graphics g (image);
            view.paintEntireComponent (g, false);
        }
        state.counters["paints_per_second"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
    }

    void ringsPaintCore600 (benchmark::State& state) { paintRings (state, TolvaneAudioProcessor::DrumBank::Core); }
    void ringsPaintShadow600 (benchmark::State& state) { paintRings (state, TolvaneAudioProcessor::DrumBank::Shadow); }
    BENCHMARK (ringsPaintCore600)->Unit (benchmark::kMillisecond);
    BENCHMARK (ringsPaintShadow600)->Unit (benchmark::kMillisecond);
}
