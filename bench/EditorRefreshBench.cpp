// One refresh tick of the editor with nothing changing, and a full paint of the window at its default size.
#include "EditorBenchSupport.h"

#include <benchmark/benchmark.h>

namespace
{
    void editorRefreshTickWithoutChange (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        TolvaneAudioProcessor processor;
        editorbench::giveLibrary (processor, true);
        TolvaneAudioProcessorEditor editor (processor);
        editor.selectPage (TolvaneAudioProcessorEditor::ORBIT);
        for (int i = 0; i < 60; ++i)
            editor.timerCallback();

        for (auto _ : state)
            editor.timerCallback();

        state.counters["ticks_per_second"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
    }

    void editorFullRepaintAtDefaultSize (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        TolvaneAudioProcessor processor;
        editorbench::giveLibrary (processor, true);
        TolvaneAudioProcessorEditor editor (processor);
        editor.selectPage (static_cast<TolvaneAudioProcessorEditor::Page> (state.range (0)));
        for (int i = 0; i < 60; ++i)
            editor.timerCallback();

        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        for (auto _ : state)
        {
            juce::Graphics g (image);
            editor.paintEntireComponent (g, true);
            benchmark::DoNotOptimize (image.getPixelAt (10, 10));
        }
    }
}

BENCHMARK (editorRefreshTickWithoutChange)->Unit (benchmark::kMicrosecond);
BENCHMARK (editorFullRepaintAtDefaultSize)->Arg (0)->Arg (1)->Arg (2)->Arg (3)->Unit (benchmark::kMillisecond);
