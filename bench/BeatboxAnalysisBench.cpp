// Time to read a full 48-second beatbox capture at 48 kHz on both step grids, as one transcription does.
#include <benchmark/benchmark.h>

#include "beatbox/BeatboxAnalysis.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

// 8 bars at 40 BPM: a decaying low thump on the beats and a noise tick on every off-beat sixteenth.
std::vector<float> makeCapture()
{
    std::vector<float> take ((size_t) (48.0 * rate), 0.0f);
    juce::Random random (99);
    const auto step = 60.0 * rate / 40.0 / 4.0;
    for (int s = 0; s * step < (double) take.size(); ++s)
        for (int i = 0; i < 4000 && (size_t) (s * step) + (size_t) i < take.size(); ++i)
        {
            const auto t = i / rate;
            const auto value = s % 4 == 0 ? 0.7 * std::sin (2.0 * M_PI * 60.0 * t) * std::exp (-t / 0.08)
                                          : (s % 2 == 1 ? 0.3 * (2.0 * random.nextDouble() - 1.0) * std::exp (-t / 0.015) : 0.0);
            take[(size_t) (s * step) + (size_t) i] += (float) value;
        }
    return take;
}

void BM_BeatboxAnalysisBothGrids (benchmark::State& state)
{
    const auto capture = makeCapture();
    for (auto _ : state)
    {
        const auto n = (int) capture.size();
        auto straight = tolvane::analyseBeatboxSamples (capture.data(), n, rate, 8, 40.0, tolvane::PatternStepGrid::Straight);
        auto triplet = tolvane::analyseBeatboxSamples (capture.data(), n, rate, 8, 40.0, tolvane::PatternStepGrid::Triplet);
        benchmark::DoNotOptimize (straight);
        benchmark::DoNotOptimize (triplet);
    }
    state.SetLabel ("48 s at 48 kHz, Straight + Triplet; target under 250 ms");
}
} // namespace

BENCHMARK (BM_BeatboxAnalysisBothGrids)->Unit (benchmark::kMillisecond);
