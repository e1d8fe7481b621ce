// Groove generation: time of one fresh run and one variation, and how long applying a groove holds the
// message thread (the message-manager lock), and a fresh run with the procedural candidates; a full-timeline
// request beside four fresh runs; Shadow assist and one lane reroll on the message thread. Each benchmark
// reports the median and 95th percentile in ms.
#include <benchmark/benchmark.h>

#include "core/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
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
        int lane = 0;

        measureMilliseconds (state, [&]
        {
            if (reroll)
                p.rerollLanePattern (DrumBank::Core, lane++ % 8);
            else
                p.generateShadowAssist();
        });
    }
}

BENCHMARK (grooveRun)->Arg (0)->Arg (1)->ArgName ("variation")->Iterations (200)->Unit (benchmark::kMillisecond);
BENCHMARK (proceduralGrooveRun)->Iterations (200)->Unit (benchmark::kMillisecond);
BENCHMARK (applyHoldsMessageThread)->Iterations (500)->Unit (benchmark::kMillisecond);
BENCHMARK (fullTimelineRequest)->Arg (1)->Arg (0)->ArgName ("fullTimeline")->Iterations (40)->Unit (benchmark::kMillisecond);
BENCHMARK (shadowAssistAndReroll)->Arg (0)->Arg (1)->ArgName ("reroll")->Iterations (300)->Unit (benchmark::kMillisecond);
