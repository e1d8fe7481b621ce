// One paint of the bridge stage at its default size (1060 x 362) with sixteen lanes, a selected lane's
// grained HUD and a live flash, in both views. Budget: 2 ms per paint.
#include <benchmark/benchmark.h>

#include "views/EditorViews.h"

#include <juce_events/juce_events.h>

namespace
{
using Canvas = TolvaneAudioProcessorEditor::CommandBridgeCanvas;

// Lanes come out bank by bank, so bank 1 lane 3 sits at index 11.
std::vector<Canvas::LaneState> sixteenLanes()
{
    std::vector<Canvas::LaneState> lanes;
    for (int bank = 0; bank < 2; ++bank)
        for (int lane = 0; lane < 8; ++lane)
        {
            Canvas::LaneState state;
            state.bank = (TolvaneAudioProcessor::DrumBank) bank;
            state.lane = lane;
            state.laneName = TolvaneAudioProcessor::getLaneDescriptors()[(size_t) lane].name;
            state.accent = laneAccentColourForLane (lane);
            // Pan climbs from -0.8 at lane 0 to 0.74 at lane 7, and depth from 0.1 to 0.8, which
            // spreads the lanes over the stage.
            state.pan = -0.8f + 0.22f * (float) lane;
            state.depth = 0.1f + 0.1f * (float) lane;
            state.rearHemisphere = bank == 1;
            state.level = 0.8f;
            state.stereoBias = 0.3f;
            state.stereoWidth = 0.5f;
            state.selected = bank == 0 && lane == 2;
            state.triggerSerial = (uint32_t) (lane + 1);
            state.triggerVelocity = 0.9f;
            lanes.push_back (state);
        }
    return lanes;
}

void bridgeStagePaint (benchmark::State& state)
{
    // Declared before the canvas so that JUCE is still up when the canvas is destroyed.
    const juce::ScopedJuceInitialiser_GUI juce;
    Canvas canvas;
    canvas.stopTimer();
    canvas.setBounds (0, 0, 1060, 362);
    canvas.setPanMode ((TolvaneAudioProcessor::PanMode) state.range (0));
    // The lanes are handed over once, before the loop, so building them is not timed.
    canvas.setLanes (sixteenLanes(), true);

    juce::Image image (juce::Image::ARGB, 1060, 362, true);
    for (auto _ : state)
    {
        // Each paint goes over the last one, as the image is cleared only on creation.
        juce::Graphics g (image);
        canvas.paint (g);
    }
    // kIsRate divides the count by the elapsed time: 2 ms per paint reads as 500.
    state.counters["paints_per_second"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (bridgeStagePaint)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
} // namespace
