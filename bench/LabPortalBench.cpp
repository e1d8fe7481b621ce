#include "EditorBenchSupport.h"
#include "views/LabPortals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

// The LAB page's moving pictures: one portal image per effect type, and a whole-window paint of LAB with
// three sounding effects (clouds, portals as the cache rebuilds them, the hover-free footer).

namespace
{
void labPortalBuild (benchmark::State& state)
{
    using namespace tolvane::portal;
    PortalRequest request;
    request.type = static_cast<TolvaneAudioProcessor::LabEffectType> (state.range (0));
    request.palette = labEffectPaletteForType (request.type);
    request.amount = 0.6f;
    request.motion = 0.4f;
    request.mix = 0.8f;
    request.visual = { 0.5f, 0.4f, 0.6f, 0.3f };
    request.active = true;

    double seconds = 1000.0;
    for (auto _ : state)
    {
        seconds += 0.05;
        benchmark::DoNotOptimize (makeLabPortalTexture (request, PortalTime::at (seconds)));
    }
}

void editorFullRepaintAtDefaultSizeLabThreeEffects (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    TolvaneAudioProcessor processor;
    editorbench::giveLibrary (processor, true); // without a library the editor keeps to GALAXY
    processor.setLabEnabled (true);
    processor.setLabSlotConfig (0, true, TolvaneAudioProcessor::LabEffectType::HazeDelay, TolvaneAudioProcessor::LabTarget::FullKit,
                                TolvaneAudioProcessor::LabRoutingMode::Parallel, TolvaneAudioProcessor::LabSpectralShapeSource::AutoShape,
                                0.7f, 0.4f, 0.6f);
    processor.setLabSlotConfig (1, true, TolvaneAudioProcessor::LabEffectType::SpectralFilter, TolvaneAudioProcessor::LabTarget::Topline,
                                TolvaneAudioProcessor::LabRoutingMode::Parallel, TolvaneAudioProcessor::LabSpectralShapeSource::Shells,
                                0.5f, 0.6f, 0.5f);
    processor.setLabSlotConfig (2, true, TolvaneAudioProcessor::LabEffectType::OrbitFilter, TolvaneAudioProcessor::LabTarget::Shadow,
                                TolvaneAudioProcessor::LabRoutingMode::Insert, TolvaneAudioProcessor::LabSpectralShapeSource::AutoShape,
                                0.3f, 0.8f, 0.9f);

    TolvaneAudioProcessorEditor editor (processor);
    editor.selectPage (TolvaneAudioProcessorEditor::LAB);
    editorbench::settlePage (editor, TolvaneAudioProcessorEditor::LAB);
    for (int i = 0; i < 60; ++i) // a second more of refresh: the tab highlight and the rest come to rest
        editor.timerCallback();

    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    // A window paints into an image it already has: its pages are touched here, outside the timing (a fresh
    // image's pages are only mapped in as the first paint writes them).
    image.clear (image.getBounds(), juce::Colours::black);
    // As in the window, each paint follows a refresh tick; the ticks are untimed and reported on their own
    // (tick_ms, tick_slowest_ms). The first two paints of a fresh editor are the cold ones: the first draws the
    // window directly, the second keeps it as a still (with the clouds' kept layers). They are timed with the
    // rest and reported on their own (cold_ms, the slower of the two; cold_first_ms and cold_second_ms each);
    // median_ms and slowest_ms are of the paints after them, among which are those that take up new portal
    // images.
    const auto msSince = [] (std::chrono::steady_clock::time_point start)
    { return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count(); };
    std::vector<double> paints, ticks;
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto tickStart = std::chrono::steady_clock::now();
        editor.timerCallback();
        ticks.push_back (msSince (tickStart));
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
        paints.push_back (msSince (start));
    }
    auto sortedTicks = ticks;
    std::sort (sortedTicks.begin(), sortedTicks.end());
    state.counters["tick_ms"] = sortedTicks.empty() ? 0.0 : sortedTicks[sortedTicks.size() / 2];
    state.counters["tick_slowest_ms"] = sortedTicks.empty() ? 0.0 : sortedTicks.back();
    const auto coldPaints = std::min<size_t> (2, paints.size());
    state.counters["cold_ms"] = paints.empty() ? 0.0 : *std::max_element (paints.begin(), paints.begin() + (long) coldPaints);
    state.counters["cold_first_ms"] = paints.empty() ? 0.0 : paints[0];
    state.counters["cold_second_ms"] = paints.size() < 2 ? 0.0 : paints[1];
    std::vector<double> warm (paints.begin() + (long) coldPaints, paints.end());
    std::sort (warm.begin(), warm.end());
    state.counters["median_ms"] = warm.empty() ? 0.0 : warm[warm.size() / 2];
    state.counters["slowest_ms"] = warm.empty() ? 0.0 : warm.back();
}
} // namespace

BENCHMARK (labPortalBuild)->DenseRange (0, 57)->Unit (benchmark::kMicrosecond);
BENCHMARK (editorFullRepaintAtDefaultSizeLabThreeEffects)->Unit (benchmark::kMillisecond);

