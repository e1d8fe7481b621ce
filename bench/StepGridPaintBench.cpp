// Cost of one whole paint of the step grid at 600 x 600 into a software image (32 columns, a busy
// pattern, a Triplet bar), against a budget of 2 ms.
#include <benchmark/benchmark.h>

#include "views/StepGridSequencerComponent.h"

#include <juce_events/juce_events.h>

namespace
{
// Skips a cell when step plus lane divides by 3, so the rests shift from lane to lane: lane 0
// rests on steps 0, 3, 6 and lane 1 on 2, 5, 8. Velocity rises by 0.03 a lane from 0.5.
void fillBusyPattern (TolvaneAudioProcessor& p)
{
    for (int lane = 0; lane < tolvane::numLanes; ++lane)
        for (int step = 0; step < tolvane::numSteps; ++step)
            if ((step + lane) % 3 != 0)
                p.setStepVelocity (tolvane::DrumBank::Core, 0, lane, step, 0.5f + 0.03f * (float) lane);
    for (int step = 0; step < tolvane::numSteps; step += 2)
        p.setBassStepVelocity (0, step, 0.8f);
    p.setStepVelocity (tolvane::DrumBank::Core, 1, 0, 0, 0.9f);
    p.setPatternStepGrid (tolvane::DrumBank::Core, 1, tolvane::PatternStepGrid::Triplet);
}

void paintGrid (benchmark::State& state, tolvane::DrumBank bank)
{
    // Declared first so that it is destroyed last: the processor and the component need JUCE's GUI
    // set up for their whole life.
    const juce::ScopedJuceInitialiser_GUI juce;
    TolvaneAudioProcessor processor;
    fillBusyPattern (processor);
    StepGridSequencerComponent grid (processor, bank);
    grid.setBounds (0, 0, 600, 600);
    grid.setVisibleStepCount (32);

    juce::Image image (juce::Image::ARGB, 600, 600, true);
    for (auto _ : state)
    {
        // A fresh context for each paint, so no clip, colour or transform carries over from the
        // one before.
        juce::Graphics g (image);
        grid.paint (g);
    }
    // As a rate, the 2 ms budget reads as 500 paints per second.
    state.counters["paints_per_second"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}

void stepGridPaintCore600 (benchmark::State& state) { paintGrid (state, tolvane::DrumBank::Core); }
void stepGridPaintShadow600 (benchmark::State& state) { paintGrid (state, tolvane::DrumBank::Shadow); }
BENCHMARK (stepGridPaintCore600)->Unit (benchmark::kMillisecond);
BENCHMARK (stepGridPaintShadow600)->Unit (benchmark::kMillisecond);
} // namespace
