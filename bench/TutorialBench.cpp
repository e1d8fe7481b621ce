// The first run's cost per frame: the tutorial's part of one refresh tick (the held state, the overlay's
// layout and step 1's audition check) and one paint of the overlay over a window of 1120 x 740, at each tutorial step.
#include "EditorBenchSupport.h"
#include "views/EditorViews.h"

#include <benchmark/benchmark.h>

namespace
{
    using Editor = TolvaneAudioProcessorEditor;

    // An editor showing the tutorial step with this id (a library and an unfinished tutorial), or the
    // empty-library screen for 0, after a second of refresh.
    std::unique_ptr<Editor> editorAtStep (TolvaneAudioProcessor& processor, int stepId)
    {
        if (stepId > 0)
            editorbench::giveLibrary (processor, false);
        auto editor = std::make_unique<Editor> (processor);
        for (int i = 1; i < stepId; ++i)
        {
            processor.setShadowEnabled (false); // NEXT on step 20 then moves on without the demo
            editor->advanceTutorial();
        }
        for (int i = 0; i < 60; ++i)
            editor->timerCallback();
        return editor;
    }

    void tutorialTick (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        TolvaneAudioProcessor processor;
        auto editor = editorAtStep (processor, (int) state.range (0));

        for (auto _ : state)
        {
            editor->updateOnboardingState();
            editor->updateTutorialDemoAudition();
        }
    }

    void onboardingOverlayPaint (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        TolvaneAudioProcessor processor;
        auto editor = editorAtStep (processor, (int) state.range (0));

        Editor::OnboardingOverlay* overlay = nullptr;
        for (int i = 0; overlay == nullptr && i < editor->getNumChildComponents(); ++i)
            overlay = dynamic_cast<Editor::OnboardingOverlay*> (editor->getChildComponent (i));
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
