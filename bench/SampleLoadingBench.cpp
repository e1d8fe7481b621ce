// Assigning a sample: decode a file and find its root. Reported per file against a 5 ms budget for a 1 s,
// 48 kHz one-shot ("budgetRatio", shown in seconds by the library, is the time per file over 5 ms: below 1
// is within budget), for each pitch-search category, for a bass assignment's searches and for a cached path.
#include <benchmark/benchmark.h>

#include "library/LoadedSampleCache.h"
#include "library/SampleAnalysis.h"
#include "library/SampleDecoding.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
    constexpr double rate = 48000.0;
    constexpr double budgetSeconds = 0.005;

    // A 1 s one-shot at 48 kHz: a 70 Hz body with a falling pitch, a noise layer and a decay; mono or stereo.
    struct OneShotFile
    {
        juce::File file;

        explicit OneShotFile (int channels)
        {
            file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getNonexistentChildFile ("meridune-oneshot-", ".wav", false);
            juce::Random random (channels);
            const auto length = static_cast<int> (rate);
            juce::AudioBuffer<float> buffer (channels, length);
            for (int i = 0; i < length; ++i)
            {
                const double t = i / rate;
                const double phase = 2.0 * M_PI * (70.0 * t + 2.0 * (1.0 - std::exp (-20.0 * t)));
                const double value = std::exp (-4.0 * t) * (0.8 * std::sin (phase) + 0.15 * (2.0 * random.nextDouble() - 1.0));
                for (int ch = 0; ch < channels; ++ch)
                    buffer.setSample (ch, i, static_cast<float> (value * (ch == 0 ? 1.0 : 0.7)));
            }

            juce::WavAudioFormat wav;
            std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate,
                                                                                  static_cast<unsigned int> (channels), 24, {}, 0));
            stream.release();
            writer->writeFromAudioSampleBuffer (buffer, 0, length);
        }

        ~OneShotFile() { file.deleteFile(); }
    };

    void reportPerFile (benchmark::State& state)
    {
        state.counters["files/s"] = benchmark::Counter (static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
        // Seconds per file over the budget: the reciprocal rate scaled by 1 / budget.
        state.counters["budgetRatio"] = benchmark::Counter (static_cast<double> (state.iterations()) * budgetSeconds,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    // Decode and detect the root with one category's search, as a lane assignment does.
    void decodeAndDetectPitch (benchmark::State& state)
    {
        const OneShotFile oneShot (static_cast<int> (state.range (0)));
        const auto category = static_cast<tolvane::SampleCategory> (state.range (1));

        for (auto _ : state)
        {
            const auto sample = tolvane::decodeSampleFile (oneShot.file, tolvane::LoadedSampleCache::defaultByteBudget);
            benchmark::DoNotOptimize (tolvane::detectPitchFromLoadedSample (*sample, category));
        }

        reportPerFile (state);
    }

    // A tonal Bass-category bass assignment: its own search and then the five other categories.
    void decodeAndDetectBassRoot (benchmark::State& state)
    {
        using C = tolvane::SampleCategory;
        const OneShotFile oneShot (1);

        for (auto _ : state)
        {
            const auto sample = tolvane::decodeSampleFile (oneShot.file, tolvane::LoadedSampleCache::defaultByteBudget);
            for (auto category : { C::Bass, C::Tonal, C::Tom, C::Kick, C::FX, C::Unknown })
                benchmark::DoNotOptimize (tolvane::detectPitchFromLoadedSample (*sample, category));
        }

        reportPerFile (state);
    }

    // Decoding alone, for comparison with the searches above.
    void decodeOnly (benchmark::State& state)
    {
        const OneShotFile oneShot (static_cast<int> (state.range (0)));
        for (auto _ : state)
            benchmark::DoNotOptimize (tolvane::decodeSampleFile (oneShot.file, tolvane::LoadedSampleCache::defaultByteBudget));
        reportPerFile (state);
    }

    // A path already in the cache: a lookup and a shared reference.
    void cachedLookup (benchmark::State& state)
    {
        const OneShotFile oneShot (1);
        tolvane::LoadedSampleCache cache;
        const auto path = oneShot.file.getFullPathName();
        cache.insert (path, tolvane::decodeSampleFile (oneShot.file, tolvane::LoadedSampleCache::defaultByteBudget));

        for (auto _ : state)
            benchmark::DoNotOptimize (cache.find (path));
        reportPerFile (state);
    }
}

BENCHMARK (decodeAndDetectPitch)
    ->ArgNames ({ "channels", "category" })
    ->Args ({ 1, static_cast<int> (tolvane::SampleCategory::Kick) })
    ->Args ({ 2, static_cast<int> (tolvane::SampleCategory::Kick) })
    ->Args ({ 1, static_cast<int> (tolvane::SampleCategory::Bass) })
    ->Args ({ 1, static_cast<int> (tolvane::SampleCategory::Tonal) })
    ->Args ({ 1, static_cast<int> (tolvane::SampleCategory::Unknown) })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (decodeAndDetectBassRoot)->Unit (benchmark::kMillisecond);
BENCHMARK (decodeOnly)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (cachedLookup)->Unit (benchmark::kMicrosecond);
