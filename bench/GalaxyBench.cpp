// One spinning frame of the galaxy at its default size (1060 x 362): the motion tick, the projection it
// invalidates and the whole paint into a software image, with 1,000 and 10,000 samples. Budget: 4 ms per
// frame for 10,000 stars.
#include <benchmark/benchmark.h>

#include "views/EditorViews.h"

#include <juce_events/juce_events.h>

namespace
{
std::vector<tolvane::SamplePoint> makeCloud (int count)
{
    juce::Random random (7);
    std::vector<tolvane::SamplePoint> points ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        auto& point = points[(size_t) i];
        point.id = 100 + i;
        point.category = (tolvane::SampleCategory) random.nextInt (14);
        point.colour = meriduneCategoryColour (point.category);
        point.x = random.nextFloat();
        point.y = random.nextFloat();
        for (auto* feature : { &point.features.onsets, &point.features.harmonicity, &point.features.tail,
                               &point.features.transient, &point.features.sub, &point.features.duration })
            *feature = random.nextFloat();
    }
    return points;
}

void galaxySpinningFrame (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    TolvaneAudioProcessor processor;
    TolvaneAudioProcessorEditor::SpaceCanvas canvas (processor);
    canvas.setBounds (0, 0, 1060, 362);
    double now = 100.0;
    canvas.setClock ([&now] { return now; });
    const auto cloud = makeCloud ((int) state.range (0));
    canvas.setSamples (cloud, cloud[5].id, 4, false, 1);
    for (int i = 0; i < 240; ++i) // reveal and spin settle
        canvas.advanceMotion (now += 1.0 / 60.0);

    juce::Image image (juce::Image::ARGB, 1060, 362, true);
    for (auto _ : state)
    {
        canvas.advanceMotion (now += 1.0 / 60.0);
        juce::Graphics g (image);
        canvas.paint (g);
    }
    state.counters["frames_per_second"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (galaxySpinningFrame)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond);
} // namespace
