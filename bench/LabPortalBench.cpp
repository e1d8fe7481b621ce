#include "EditorBenchSupport.h"
#include "views/LabPortals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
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

// Haze Delay, Spectral Filter and Orbit Filter sounding in the three slots.
void chooseThreeEffects (TolvaneAudioProcessor& processor)
{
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
}

double msSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

double medianOf (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double largestOf (const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::max_element (values.begin(), values.end());
}

void editorFullRepaintAtDefaultSizeLabThreeEffects (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    TolvaneAudioProcessor processor;
    chooseThreeEffects (processor);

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
    state.counters["tick_ms"] = medianOf (ticks);
    state.counters["tick_slowest_ms"] = largestOf (ticks);
    const auto coldPaints = std::min<size_t> (2, paints.size());
    state.counters["cold_ms"] = paints.empty() ? 0.0 : *std::max_element (paints.begin(), paints.begin() + (long) coldPaints);
    state.counters["cold_first_ms"] = paints.empty() ? 0.0 : paints[0];
    state.counters["cold_second_ms"] = paints.size() < 2 ? 0.0 : paints[1];
    const std::vector<double> warm (paints.begin() + (long) coldPaints, paints.end());
    state.counters["median_ms"] = medianOf (warm);
    state.counters["slowest_ms"] = largestOf (warm);
}

// The LAB page opened from ORBIT, again and again, as the window sees it: a refresh tick and a paint every
// 1/60 s for the first 0.6 s after the tab is clicked (the cards slide in, the tab highlight eases over, the
// picture comes to rest), then ORBIT again, untimed. Each iteration is one opening. first_ms: the paint
// that follows the click, the slowest of any opening; opening_median_ms and opening_slowest_ms: every paint
// of the openings; tick_ms and tick_slowest_ms likewise of their ticks; first_opening_slowest_ms: the
// slowest paint of the process's first opening, whose text and images are drawn for the first time.
void editorLabPageOpening (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    TolvaneAudioProcessor processor;
    chooseThreeEffects (processor);

    TolvaneAudioProcessorEditor editor (processor);
    juce::Image image (juce::Image::ARGB, 1, 1, true);
    const auto paint = [&]
    {
        if (image.getWidth() != editor.getWidth() || image.getHeight() != editor.getHeight())
        {
            image = juce::Image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
            image.clear (image.getBounds(), juce::Colours::black); // its pages touched, as a window's are
        }
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    };
    const auto showOrbit = [&]
    {
        editor.selectPage (TolvaneAudioProcessorEditor::ORBIT);
        editorbench::settlePage (editor, TolvaneAudioProcessorEditor::ORBIT);
        for (int i = 0; i < 40; ++i) // the tab highlight comes to rest; ORBIT painted as a window would
        {
            editor.timerCallback();
            paint();
        }
    };
    showOrbit();

    constexpr auto frame = std::chrono::microseconds (16667);
    constexpr int framesPerOpening = 36;
    std::vector<double> firsts, paints, ticks, firstOpening;
    for (auto _ : state)
    {
        const auto opened = std::chrono::steady_clock::now();
        editor.selectPage (TolvaneAudioProcessorEditor::LAB);
        for (int f = 0; f < framesPerOpening; ++f)
        {
            if (f > 0)
            {
                state.PauseTiming();
                std::this_thread::sleep_until (opened + f * frame);
                state.ResumeTiming();
                const auto tickStart = std::chrono::steady_clock::now();
                editor.timerCallback();
                ticks.push_back (msSince (tickStart));
            }
            const auto start = std::chrono::steady_clock::now();
            paint();
            const auto took = msSince (start);
            paints.push_back (took);
            if (f == 0)
                firsts.push_back (took);
            if (firsts.size() == 1)
                firstOpening.push_back (took);
        }
        state.PauseTiming();
        showOrbit();
        state.ResumeTiming();
    }
    state.counters["first_ms"] = largestOf (firsts);
    state.counters["first_opening_slowest_ms"] = largestOf (firstOpening);
    state.counters["opening_median_ms"] = medianOf (paints);
    state.counters["opening_slowest_ms"] = largestOf (paints);
    state.counters["tick_ms"] = medianOf (ticks);
    state.counters["tick_slowest_ms"] = largestOf (ticks);
}
} // namespace

BENCHMARK (labPortalBuild)->DenseRange (0, 57)->Unit (benchmark::kMicrosecond);
BENCHMARK (editorFullRepaintAtDefaultSizeLabThreeEffects)->Unit (benchmark::kMillisecond);
BENCHMARK (editorLabPageOpening)->Unit (benchmark::kMillisecond)->Iterations (12);

