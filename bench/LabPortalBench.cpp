#include "EditorBenchSupport.h"
#include "views/LabPortals.h"

#include <benchmark/benchmark.h>

#include <chrono>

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

    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    // The first two paints of a fresh editor are slow by design: the first draws the window directly, the
    // second keeps it as a still (with the clouds' kept layers). They are timed with the rest and reported
    // on their own; slowest_ms is the slowest paint after them (the portal images' rebuilds).
    double cold = 0.0, slowest = 0.0;
    int paints = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
        const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        auto& longest = paints++ < 2 ? cold : slowest;
        longest = std::max (longest, ms);
    }
    state.counters["cold_ms"] = cold;
    state.counters["slowest_ms"] = slowest;
}
} // namespace

BENCHMARK (labPortalBuild)->DenseRange (0, 57)->Unit (benchmark::kMicrosecond);
BENCHMARK (editorFullRepaintAtDefaultSizeLabThreeEffects)->Unit (benchmark::kMillisecond);
