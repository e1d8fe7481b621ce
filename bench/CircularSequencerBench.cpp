// Cost of painting the ring sequencer at 600 x 600 into a software image, against the 1/60 s frame
// budget: the Core view (eight lanes and the RUMBLE ring) and the Shadow view, both with a busy pattern.
// "Repaint" is the common case (transport running, nothing else changed: the cached picture is reused);
// "Edit" changes one step before every paint (a paint drag): only that ring is drawn again.
// "Restyle" changes a lane's rate, "Select" the selected lane, before every paint: those rings are drawn again.
// "Hover" moves the mouse onto a lane and off the view in turn: the rings are copied in from the cached plain and
// dimmed variants. "Solo" toggles a solo, which restyles every ring: the whole picture is drawn again.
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

    enum class Change { None, Step, Style, Select, Hover, Solo };

    juce::MouseEvent mouseAt (CircularSequencerComponent& view, juce::Point<float> position)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {},
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &view, &view, now, position, now, 0, false);
    }

    void paintRings (benchmark::State& state, TolvaneAudioProcessor::DrumBank bank, Change change)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        TolvaneAudioProcessor processor;
        fillBusyPattern (processor, bank);
        CircularSequencerComponent view (processor, bank);
        view.setSize (600, 600);
        view.setLaneRate (7, CircularSequencerComponent::LaneRate::Double);
        juce::Image image (juce::Image::ARGB, 600, 600, true);
        const auto geometry = view.computeGeometry();
        const auto hoverPoint = CircularSequencerComponent::getPointOnCircle (geometry.centre, view.getLaneRadius (geometry, 6),
                                                                              view.getStepBaseAngleDegrees (6, 2));
        bool half = false;
        for (auto _ : state)
        {
            if (change == Change::Step)
            {
                half = ! half;
                processor.setStepVelocity (bank, 3, 5, half ? 0.9f : 0.0f);
            }
            if (change == Change::Style)
            {
                half = ! half;
                view.setLaneRate (0, half ? CircularSequencerComponent::LaneRate::Half : CircularSequencerComponent::LaneRate::Normal);
            }
            if (change == Change::Select)
            {
                half = ! half;
                processor.setSelectedLane (bank, half ? 2 : 5);
            }
            if (change == Change::Hover)
            {
                half = ! half;
                if (half)
                    view.mouseMove (mouseAt (view, hoverPoint));
                else
                    view.mouseExit (mouseAt (view, {}));
            }
            if (change == Change::Solo)
            {
                half = ! half;
                if (auto* solo = processor.getValueTreeState().getParameter (tolvane::makeLaneParameterId (bank, 4, "solo")))
                    solo->setValueNotifyingHost (half ? 1.0f : 0.0f);
            }
            juce::Graphics g (image);
            view.paintEntireComponent (g, false);
        }
        state.counters["paints_per_second"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
    }

    using Bank = TolvaneAudioProcessor::DrumBank;
    void ringsRepaintCore600 (benchmark::State& state) { paintRings (state, Bank::Core, Change::None); }
    void ringsRepaintShadow600 (benchmark::State& state) { paintRings (state, Bank::Shadow, Change::None); }
    void ringsEditCore600 (benchmark::State& state) { paintRings (state, Bank::Core, Change::Step); }
    void ringsRestyleCore600 (benchmark::State& state) { paintRings (state, Bank::Core, Change::Style); }
    void ringsRestyleShadow600 (benchmark::State& state) { paintRings (state, Bank::Shadow, Change::Style); }
    void ringsSelectCore600 (benchmark::State& state) { paintRings (state, Bank::Core, Change::Select); }
    void ringsHoverCore600 (benchmark::State& state) { paintRings (state, Bank::Core, Change::Hover); }
    void ringsHoverShadow600 (benchmark::State& state) { paintRings (state, Bank::Shadow, Change::Hover); }
    void ringsSoloCore600 (benchmark::State& state) { paintRings (state, Bank::Core, Change::Solo); }
    BENCHMARK (ringsRepaintCore600)->Unit (benchmark::kMillisecond);
    BENCHMARK (ringsRepaintShadow600)->Unit (benchmark::kMillisecond);
    BENCHMARK (ringsEditCore600)->Unit (benchmark::kMillisecond);
    BENCHMARK (ringsRestyleCore600)->Unit (benchmark::kMillisecond);
    BENCHMARK (ringsRestyleShadow600)->Unit (benchmark::kMillisecond);
    BENCHMARK (ringsSelectCore600)->Unit (benchmark::kMillisecond);
    BENCHMARK (ringsHoverCore600)->Unit (benchmark::kMillisecond);
    BENCHMARK (ringsHoverShadow600)->Unit (benchmark::kMillisecond);
    BENCHMARK (ringsSoloCore600)->Unit (benchmark::kMillisecond);
}
