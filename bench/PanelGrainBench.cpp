// Cost of one grained panel at 1000 x 1000 px (fill, about 2,800 twinkling dots, outline) into a
// software image, against the 1/60 s frame budget of the editor's refresh.
#include <benchmark/benchmark.h>

#include "editor/EditorDrawing.h"

#include <juce_events/juce_events.h>

namespace
{
    void panelGrain1000 (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        juce::Image image (juce::Image::ARGB, 1000, 1000, true);
        double t = 1000.0;
        for (auto _ : state)
        {
            juce::Graphics g (image);
            drawRoundedPanelAt (g, { 0.0f, 0.0f, 1000.0f, 1000.0f }, 22.0f, juce::Colour (0xff0e1626),
                                juce::Colour (0x1fdae5ff), true, 2101, 0.74f, t);
            t += 1.0 / 15.0;
        }
        state.counters["panels_per_second"] = benchmark::Counter ((double) state.iterations(),
                                                                  benchmark::Counter::kIsRate);
    }
    BENCHMARK (panelGrain1000)->Unit (benchmark::kMillisecond);

    // The same panel without grain: what the dots add.
    void panelPlain1000 (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        juce::Image image (juce::Image::ARGB, 1000, 1000, true);
        for (auto _ : state)
        {
            juce::Graphics g (image);
            drawRoundedPanelAt (g, { 0.0f, 0.0f, 1000.0f, 1000.0f }, 22.0f, juce::Colour (0xff0e1626),
                                juce::Colour (0x1fdae5ff), false, 2101, 0.74f, 0.0);
        }
    }
    BENCHMARK (panelPlain1000)->Unit (benchmark::kMillisecond);
}

#include "editor/WindowLayout.h"
#include "editor/FramePainting.h"

namespace
{
    // The editor's own painting beneath its controls at the default 1120 x 740 (GALAXY, dock open, Shadow shown).
    void editorFramePaintDefaultSize (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        editorlayout::FrameInput in;
        in.localBounds = { 0, 0, 1120, 740 };
        const auto frame = editorlayout::computeFrameLayout (in);

        EditorPaintState paintState;
        paintState.localBounds = in.localBounds;
        paintState.galaxyDockOpen = true;
        paintState.shadowBankShown = true;
        paintState.titleStripBounds = frame.titleStripBounds;
        paintState.lockupBounds = frame.lockupBounds;
        paintState.coreAccent = laneAccentColourForLane (0);
        paintState.timeSeconds = 100.0;

        // Through the editor's paint cache, as the window paints; the grain moves on every paint.
        EditorPaintCache cache;
        juce::Image image (juce::Image::ARGB, 1120, 740, true);
        for (auto _ : state)
        {
            juce::Graphics g (image);
            cache.paint (g, paintState);
            paintState.timeSeconds += 1.0 / 15.0;
        }
    }
    BENCHMARK (editorFramePaintDefaultSize)->Unit (benchmark::kMillisecond);
}
