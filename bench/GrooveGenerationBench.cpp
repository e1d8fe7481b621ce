// Groove generation: time of one fresh run and one variation, and how long applying a groove holds the
// message thread (the message-manager lock), and a fresh run with the procedural candidates; a full-timeline
// request beside four fresh runs; Shadow assist and one lane reroll on the message thread; the kit stage over
// a library of 10,000 points with the time it holds the library lock; the groove decoder (one decode, a run
// with it, its load). Each benchmark reports the median and 95th percentile in ms.
#include <benchmark/benchmark.h>

#include "core/PluginProcessor.h"
#include "BinaryData.h"
#include "generation/GrooveCvaeModel.h"
#include "generation/KitSearch.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace
{
    using tolvane::DrumBank;

    // Random hits on every lane, scored by the kick: stands in for any candidate source of similar cost.
    tolvane::GrooveCandidateSource benchCandidateSource()
    {
        tolvane::GrooveCandidateSource source;
        source.procedural = [] (const tolvane::GrooveRunContext&, juce::Random& random)
        {
            tolvane::GrooveCandidate candidate;
            for (auto& lane : candidate.velocity)
                for (auto& v : lane)
                    v = random.nextFloat() < 0.35f ? 0.4f + 0.6f * random.nextFloat() : 0.0f;
            return candidate;
        };
        source.score = [] (const tolvane::GrooveRunContext&, tolvane::GrooveSeenGrids&,
                           const tolvane::GrooveCandidate& candidate, bool)
        {
            tolvane::GrooveCandidateScore score;
            for (auto v : candidate.velocity[0])
                score.total += v;
            return score;
        };
        return source;
    }

    template <typename Body>
    void measureMilliseconds (benchmark::State& state, Body&& body)
    {
        std::vector<double> times;

        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            body();
            times.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
        }

        std::sort (times.begin(), times.end());
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["p95_ms"] = times[std::min (times.size() - 1, (times.size() * 95) / 100)];
    }

    void grooveRun (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        TolvaneAudioProcessor p (1);
        p.setGrooveCandidateSource (benchCandidateSource());
        p.debugSetGrooveSeed (7);
        const auto variation = state.range (0) != 0;

        measureMilliseconds (state, [&] { p.runGrooveGeneration (DrumBank::Core, variation); });
    }

    // The processor's own candidates: procedural generator, rhythm pass and scoring, N candidates per run.
    void proceduralGrooveRun (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        TolvaneAudioProcessor p (1);
        p.debugSetGrooveSeed (11);
        if (auto* mode = p.getValueTreeState().getParameter ("generation_mode"))
            mode->setValueNotifyingHost (0.0f);   // Random mode: every run another style

        measureMilliseconds (state, [&] { p.runGrooveGeneration (DrumBank::Core, false); });
    }

    void applyHoldsMessageThread (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        TolvaneAudioProcessor p (1);

        TolvaneAudioProcessor::GrooveGenerationResult result;
        for (size_t lane = 0; lane < 8; ++lane)
        {
            for (size_t step = 0; step < 16; step += 2)
            {
                result.velocity[lane][step] = 0.8f;
                result.timing[lane][step] = 0.02f;
            }
            result.level[lane] = 0.8f;
            result.decay[lane] = 0.7f;
            result.tone[lane] = 0.5f;
            result.pan[lane] = 0.1f * static_cast<float> (lane % 3);
        }

        // On the message thread the lock is held for the whole apply: the time below is the hold time.
        measureMilliseconds (state, [&] { p.applyGrooveGenerationResult (DrumBank::Core, result, false); });
    }
}

namespace
{
    // The processor's own candidates in one style, so each request does comparable work.
    void chooseHouse (TolvaneAudioProcessor& p)
    {
        for (auto [id, value] : { std::pair { "generation_mode", 1.0f }, std::pair { "generation_style", 4.0f } })
            if (auto* parameter = p.getValueTreeState().getParameter (id))
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // A full-timeline request (one fresh run and three variations over three slots) and, for comparison, four
    // fresh runs in a row.
    void fullTimelineRequest (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        TolvaneAudioProcessor p (1);
        chooseHouse (p);
        p.debugSetGrooveSeed (5);
        const auto fullTimeline = state.range (0) != 0;

        if (auto* parameter = p.getValueTreeState().getParameter ("full_timeline_generation"))
            parameter->setValueNotifyingHost (fullTimeline ? 1.0f : 0.0f);

        measureMilliseconds (state, [&]
        {
            if (fullTimeline)
                p.requestGrooveGeneration (false);
            else
                for (int run = 0; run < 4; ++run)
                    p.requestGrooveGeneration (false);
        });
    }

    // A Core groove to answer, then the assist or a reroll of each lane in turn, on this (message) thread.
    void shadowAssistAndReroll (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        TolvaneAudioProcessor p (1);
        chooseHouse (p);
        p.debugSetGrooveSeed (9);
        p.requestGrooveGeneration (false);
        const auto reroll = state.range (0) != 0;
        int lane = 0, rewritten = 0;

        measureMilliseconds (state, [&]
        {
            if (reroll)
                rewritten += p.rerollLanePattern (DrumBank::Core, lane++ % 8) ? 1 : 0;
            else
                p.generateShadowAssist();
        });

        if (reroll)
            state.counters["rewritten"] = rewritten;
    }
}

BENCHMARK (grooveRun)->Arg (0)->Arg (1)->ArgName ("variation")->Iterations (200)->Unit (benchmark::kMillisecond);
BENCHMARK (proceduralGrooveRun)->Iterations (200)->Unit (benchmark::kMillisecond);
BENCHMARK (applyHoldsMessageThread)->Iterations (500)->Unit (benchmark::kMillisecond);
BENCHMARK (fullTimelineRequest)->Arg (1)->Arg (0)->ArgName ("fullTimeline")->Iterations (40)->Unit (benchmark::kMillisecond);
BENCHMARK (shadowAssistAndReroll)->Arg (0)->Arg (1)->ArgName ("reroll")->Iterations (300)->Unit (benchmark::kMillisecond);

//============================================================================== kit selection
// Publishes a hand-made library, as a finished scan would.
struct SampleLibraryTestAccess
{
    static void setPoints (TolvaneAudioProcessor& p, std::vector<tolvane::SamplePoint> points)
    {
        const juce::ScopedWriteLock lock (p.libraryLock);
        p.samplePoints = std::move (points);
    }
};

namespace
{
    constexpr int kitLibrarySize = 10000;

    // Ten thousand analysed points of every category, their files 24 small WAVs shared round-robin.
    struct KitLibrary
    {
        juce::TemporaryFile folderName;
        juce::File folder = folderName.getFile();
        std::vector<tolvane::SamplePoint> points;

        KitLibrary()
        {
            folder.createDirectory();
            juce::WavAudioFormat wav;
            juce::StringArray paths;

            for (int i = 0; i < 24; ++i)
            {
                const auto file = folder.getChildFile ("hit" + juce::String (i) + ".wav");
                juce::AudioBuffer<float> audio (1, 4410);
                for (int s = 0; s < audio.getNumSamples(); ++s)
                    audio.setSample (0, s, std::sin (0.02f * static_cast<float> ((i + 1) * s)) * std::exp (-0.001f * static_cast<float> (s)));
                std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), 44100.0, 1, 16, {}, 0));
                writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
                paths.add (file.getFullPathName());
            }

            static const char* words[] { "Kick", "Snare", "Clap", "Closed Hat", "Open Hat", "Perc", "Tom", "Bass",
                                         "Cymbal", "FX", "Tonal", "Vocal", "Loop", "Ambience", "Sample" };
            juce::Random random (42);
            points.resize (kitLibrarySize);

            for (int i = 0; i < kitLibrarySize; ++i)
            {
                auto& point = points[static_cast<size_t> (i)];
                const auto category = i % tolvane::numSampleCategories;
                point.id = i + 1;
                point.name = juce::String (words[category]) + "_" + juce::String (i).paddedLeft ('0', 5);
                point.path = paths[i % paths.size()];
                point.category = static_cast<tolvane::SampleCategory> (category);
                point.contentType = tolvane::SampleContentType::Unknown;
                point.x = random.nextFloat();
                point.y = random.nextFloat();
                for (int v = 1; v < tolvane::SampleFeatures::numValues; ++v)
                    point.features.setValue (v, random.nextFloat());
                point.features.duration = 0.05f + 1.5f * random.nextFloat();
                for (auto& e : point.features.embed)
                    e = random.nextFloat() * 2.0f - 1.0f;
            }
        }

        ~KitLibrary() { folder.deleteRecursively(); }
    };

    tolvane::GrooveRunContext kitRunContext (tolvane::GenerationStyle style)
    {
        tolvane::GrooveRunContext context;
        juce::Random random (3);
        context.prepared = tolvane::prepareGenerationState (tolvane::GenerationMode::Single, style, {}, style, {},
                                                            tolvane::GenerationFeel::Random, tolvane::GenerationRhythmMode::Auto,
                                                            0.5f, 120.0, random);
        context.candidateSwingFactor = 1.0f;
        return context;
    }

    // The kit stage alone (pools, search, repair, sound settings, history) over the 10,000 points.
    void kitStage (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const KitLibrary library;
        TolvaneAudioProcessor p (1);
        SampleLibraryTestAccess::setPoints (p, library.points);
        const auto context = kitRunContext (static_cast<tolvane::GenerationStyle> (state.range (0)));
        juce::Random random (5);
        tolvane::GrooveGenerationResult result;
        p.chooseGeneratedKit (context, random, result);   // the chosen files are cached from here on

        measureMilliseconds (state, [&] { p.chooseGeneratedKit (context, random, result); });
    }

    // What the stage does while it holds the library read lock: scoring every point into the pools.
    void kitPoolsUnderLibraryLock (benchmark::State& state)
    {
        const KitLibrary library;
        tolvane::KitChoiceContext context;
        context.run = tolvane::makeKitRunValues (static_cast<tolvane::GenerationStyle> (state.range (0)), nullptr, true, {});

        measureMilliseconds (state, [&] { benchmark::DoNotOptimize (tolvane::buildKitCandidatePools (context, library.points)); });
    }

    // A whole fresh run with the processor's own candidates and the 10,000-point library.
    void freshRunWithKit (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const KitLibrary library;
        TolvaneAudioProcessor p (1);
        SampleLibraryTestAccess::setPoints (p, library.points);
        p.debugSetGrooveSeed (13);
        if (auto* style = p.getValueTreeState().getParameter ("generation_style"))
            style->setValueNotifyingHost (style->convertTo0to1 (4.0f));

        measureMilliseconds (state, [&] { p.runGrooveGeneration (DrumBank::Core, false); });
    }
}

BENCHMARK (kitStage)->Arg (4)->Arg (3)->ArgName ("style")->Iterations (100)->Unit (benchmark::kMillisecond);
BENCHMARK (kitPoolsUnderLibraryLock)->Arg (4)->ArgName ("style")->Iterations (100)->Unit (benchmark::kMillisecond);
BENCHMARK (freshRunWithKit)->Iterations (50)->Unit (benchmark::kMillisecond);

// The groove decoder: one decode, a fresh run with the embedded decoder (2N candidates, most decoded), and
// the load of the embedded weights that the processor's constructor performs.
namespace
{
    std::unique_ptr<tolvane::GrooveCvaeModel> loadEmbeddedDecoder()
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource ("meridune_groove_cvae_json", size);
        auto model = std::make_unique<tolvane::GrooveCvaeModel>();
        model->loadFromBinaryJson (data, static_cast<size_t> (std::max (0, size)), nullptr);
        return model;
    }

    void decoderDecode (benchmark::State& state)
    {
        const auto model = loadEmbeddedDecoder();
        if (! model->isLoaded())
        {
            state.SkipWithError ("no embedded groove decoder");
            return;
        }

        juce::Random random (3);
        tolvane::GrooveCvaeCondition condition;
        condition.styleIndex = 8;
        condition.feelIndex = 1;
        condition.scalars = { 0.6f, 0.3f, 0.5f, 0.1f, 0.5f, 0.0f, 0.0f };

        measureMilliseconds (state, [&] { benchmark::DoNotOptimize (model->decode (random, condition)); });
    }

    void neuralGrooveRun (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        TolvaneAudioProcessor p (1);
        if (! p.hasGrooveDecoder())
        {
            state.SkipWithError ("no embedded groove decoder");
            return;
        }

        p.debugSetGrooveSeed (13);
        if (auto* mode = p.getValueTreeState().getParameter ("generation_mode"))
            mode->setValueNotifyingHost (0.0f);   // Random mode: every run another style

        measureMilliseconds (state, [&] { p.runGrooveGeneration (DrumBank::Core, false); });
    }

    void decoderLoad (benchmark::State& state)
    {
        measureMilliseconds (state, [&] { benchmark::DoNotOptimize (loadEmbeddedDecoder()); });
    }
}

BENCHMARK (decoderDecode)->Iterations (2000)->Unit (benchmark::kMillisecond);
BENCHMARK (neuralGrooveRun)->Iterations (100)->Unit (benchmark::kMillisecond);
BENCHMARK (decoderLoad)->Iterations (20)->Unit (benchmark::kMillisecond);
