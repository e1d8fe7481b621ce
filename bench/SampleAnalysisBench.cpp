// Throughput of the library scan's per-file work on generated one-shots: files per second, and seconds of
// audio analysed per second of CPU.
#include <benchmark/benchmark.h>

#include "library/SampleAnalysis.h"
#include "library/SampleClassificationRules.h"
#include "library/SampleFileWalk.h"
#include "library/SampleMapLayout.h"

#include <cmath>

namespace
{
    // Synthesis, the WAV header and the reported seconds of audio share this rate, so the lengths
    // counted in frames and those in seconds agree.
    constexpr double rate = 44100.0;
    constexpr int numOneShots = 32;

    // A deterministic one-shot: a pitched body, a noise layer and a decay that vary with the index.
    juce::AudioBuffer<float> makeOneShot (int index)
    {
        // The seed depends on the index alone, so a shot has the same noise on every run and
        // timings compare like with like.
        juce::Random random (index + 1);
        // Lengths run from 0.15 s to 0.70 s and wrap every twelve shots: index 11 gives 0.70 s,
        // index 12 gives 0.15 s again.
        const double seconds = 0.15 + 0.05 * (index % 12);
        const double hz = 40.0 + 37.0 * index;
        // The share of noise steps through 0, 1/3, 2/3 and 1, so every fourth shot has no pitched
        // body at all.
        const double noise = (index % 4) / 3.0;
        const double decay = 4.0 + 3.0 * (index % 7);
        const auto length = static_cast<int> (seconds * rate);

        juce::AudioBuffer<float> buffer (1 + index % 2, length);
        for (int i = 0; i < length; ++i)
        {
            const double t = i / rate;
            // The two weights add up to 1 and the decay starts at 1, so the value stays within -1
            // to 1 and the 0.8 below leaves headroom. Noise is drawn once per frame, which makes
            // both channels of a stereo shot identical.
            const double value = std::exp (-decay * t) * ((1.0 - noise) * std::sin (2.0 * M_PI * hz * t)
                                                          + noise * (2.0 * random.nextDouble() - 1.0));
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, static_cast<float> (0.8 * value));
        }
        return buffer;
    }

    struct OneShotFolder
    {
        // A name that does not exist yet keeps the recursive delete in the destructor to files
        // this object wrote.
        juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("meridune-bench-", "", false);
        double totalSeconds = 0.0;

        OneShotFolder()
        {
            root.createDirectory();
            juce::WavAudioFormat wav;
            for (int i = 0; i < numOneShots; ++i)
            {
                const auto buffer = makeOneShot (i);
                // Adds up to about 12.8 s over the 32 shots, or 0.4 s on average.
                totalSeconds += buffer.getNumSamples() / rate;
                auto file = root.getChildFile ("Shot " + juce::String (i) + ".wav");
                std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
                std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate,
                                                                                      static_cast<unsigned int> (buffer.getNumChannels()), 24, {}, 0));
                // The writer now owns the stream, so the first pointer must let go or the stream
                // would be deleted twice. The writer's destruction at the end of each pass
                // completes the file before the next one starts.
                stream.release();
                writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
            }
        }

        ~OneShotFolder() { root.deleteRecursively(); }
    };

    // Per file, as the scan does it: open, decode and measure, classify, place.
    void analyseOneShotFiles (benchmark::State& state)
    {
        const OneShotFolder folder;
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // The folder is walked once, before the timed loop, so finding the files is no part of the
        // result.
        const auto files = tolvane::findSampleFiles ({ folder.root.getFullPathName() });
        int64_t analysed = 0;

        for (auto _ : state)
        {
            for (const auto& file : files)
            {
                auto reader = tolvane::openSampleReader (formats, file);
                const auto features = tolvane::analyseSampleReader (*reader);
                // The category found here feeds the map position below, so the steps have to run
                // in this order.
                const auto analysis = tolvane::inferSampleContent (file.getFileNameWithoutExtension(), features);
                benchmark::DoNotOptimize (tolvane::computeSampleMapPosition (analysis.category, features, file.getFullPathName()));
                ++analysed;
            }
        }

        state.counters["files/s"] = benchmark::Counter (static_cast<double> (analysed), benchmark::Counter::kIsRate);
        // The total covers one pass over the folder, so it is scaled by the passes made: 320 files
        // analysed over 32 shots count as ten times the total.
        state.counters["realTimeFactor"] = benchmark::Counter (folder.totalSeconds * static_cast<double> (analysed) / numOneShots,
                                                              benchmark::Counter::kIsRate);
    }
}

BENCHMARK (analyseOneShotFiles)->Unit (benchmark::kMillisecond);
