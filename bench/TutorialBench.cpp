// The first run's cost per frame: one tutorial tick (the held state, the overlay's layout and step 1's
// audition check) and one paint of the overlay over a window of 1120 x 740, at each tutorial step.
#include "EditorBenchSupport.h"
#include "views/EditorViews.h"

#include <benchmark/benchmark.h>

namespace
{
    void tutorialTick (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        TolvaneAudioProcessor processor;
        editorbench::giveLibrary (processor, false);
        TolvaneAudioProcessorEditor editor (processor);
        for (int i = 1; i < state.range (0); ++i)
        {
            processor.setShadowEnabled (false); // NEXT on step 20 then moves on without the demo
            editor.advanceTutorial();
        }
        for (int i = 0; i < 60; ++i)
            editor.timerCallback();

        for (auto _ : state)
            editor.updateTutorialTick();
    }

    void onboardingOverlayPaint (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        TolvaneAudioProcessor processor;
        const bool emptyScreen = state.range (0) == 0;
        if (! emptyScreen)
            editorbench::giveLibrary (processor, false);
        TolvaneAudioProcessorEditor editor (processor);
        for (int i = 1; i < state.range (0); ++i)
        {
            processor.setShadowEnabled (false); // NEXT on step 20 then moves on without the demo
            editor.advanceTutorial();
        }
        for (int i = 0; i < 60; ++i)
            editor.timerCallback();

        auto* overlay = dynamic_cast<TolvaneAudioProcessorEditor::OnboardingOverlay*> (editor.getChildComponent (editor.getNumChildComponents() - 1));
        for (int i = 0; overlay == nullptr && i < editor.getNumChildComponents(); ++i)
            overlay = dynamic_cast<TolvaneAudioProcessorEditor::OnboardingOverlay*> (editor.getChildComponent (i));
        if (overlay == nullptr || overlay->getWidth() != 1120 || overlay->getHeight() != 740)
        {
            state.SkipWithError ("no overlay at 1120 x 740");
            return;
        }

        juce::Image image (juce::Image::ARGB, overlay->getWidth(), overlay->getHeight(), true);
        for (auto _ : state)
        {
            juce::Graphics g (image);
            overlay->paintEntireComponent (g, true);
            benchmark::DoNotOptimize (image.getPixelAt (10, 10));
        }
    }
}

// 0 is the empty-library screen; 1 to 26 are the steps.
BENCHMARK (tutorialTick)->Arg (1)->Arg (4)->Arg (11)->Arg (22)->Arg (26)->Unit (benchmark::kMicrosecond);
BENCHMARK (onboardingOverlayPaint)->Arg (0)->Arg (1)->Arg (4)->Arg (11)->Arg (22)->Arg (26)->Unit (benchmark::kMillisecond);
