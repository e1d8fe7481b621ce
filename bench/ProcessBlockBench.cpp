// Real-time factor of the audio callback: seconds of audio rendered per second of CPU.
#include <benchmark/benchmark.h>

#include "BusyGroove.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <limits>

namespace
{
    // A host that plays on at a steady tempo.
    struct SteadyPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            info.setPpqPosition (ppq);
            info.setIsPlaying (true);
            return info;
        }

        double bpm = 128.0, ppq = 0.0;
    };

    // A two-second bass sample: a decaying saw-like tone at 55 Hz, stereo.
    std::shared_ptr<tolvane::LoadedSample> makeBassSample (double sampleRate)
    {
        auto sample = std::make_shared<tolvane::LoadedSample>();
        const auto frames = static_cast<int> (2.0 * sampleRate);
        sample->buffer.setSize (2, frames);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < frames; ++i)
            {
                const auto t = i / sampleRate;
                const auto phase = std::fmod (55.0 * t + 0.01 * ch, 1.0);
                sample->buffer.setSample (ch, i, static_cast<float> ((2.0 * phase - 1.0) * std::exp (-0.8 * t) * 0.6));
            }
        sample->sampleRate = sampleRate;
        return sample;
    }

    // The bass plays its tone (mode -1) or a sample in Repitch (0), Stretch (1) or Loop (2), gliding legato between
    // notes of alternating pitch.
    void setBassMode (TolvaneAudioProcessor& p, int mode, double sampleRate)
    {
        setParameter (p, "bass_retrigger", 0.0f);
        setParameter (p, "bass_glide", 0.02f);
        setParameter (p, "bass_length", 1.2f);

        for (int step = 0; step < tolvane::numSteps; ++step)
            p.setBassStepNoteOffset (0, step, step % 3 == 0 ? 0 : (step % 3 == 1 ? 7 : -5));

        if (mode < 0)
            return;

        setParameter (p, "bass_mode", static_cast<float> (mode));
        TolvaneAudioProcessor::SampleAssignmentEdit edit (p);
        edit.bass().sample = makeBassSample (sampleRate);
        edit.bass().sampleId = 1;
    }

    void processBlockRealTimeFactor (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto blockSize = static_cast<int> (state.range (0));
        const auto groove = state.range (1);
        const bool busy = groove != 0;
        const auto bassMode = static_cast<int> (state.range (2));
        const auto panMode = static_cast<float> (state.range (3));
        constexpr double sampleRate = 48000.0;

        TolvaneAudioProcessor processor;
        setParameter (processor, "pan_mode", panMode);
        processor.setPlayConfigDetails (1, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        SteadyPlayHead playHead;
        if (busy)
        {
            writeBusyGroove (processor, groove == 2);
            if (groove == 1)
                setBassMode (processor, bassMode, sampleRate);
            processor.setPlayHead (&playHead);
        }

        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (8192);
        int64_t samples = 0;

        for (auto _ : state)
        {
            buffer.clear();
            midi.clear();
            processor.processBlock (buffer, midi);
            samples += blockSize;
            playHead.ppq += blockSize * playHead.bpm / (60.0 * sampleRate);
        }

        processor.setPlayHead (nullptr);
        state.counters["realTimeFactor"] = benchmark::Counter (static_cast<double> (samples) / sampleRate,
                                                              benchmark::Counter::kIsRate);
    }
}

namespace
{
    // Stereo noise that dies away within a quarter of a second, as a drum hit.
    std::shared_ptr<tolvane::LoadedSample> makeDrumSample (double sampleRate, int seed)
    {
        auto sample = std::make_shared<tolvane::LoadedSample>();
        const auto frames = static_cast<int> (0.25 * sampleRate);
        sample->buffer.setSize (2, frames);
        juce::Random random (seed);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < frames; ++i)
                sample->buffer.setSample (ch, i, (random.nextFloat() - 0.5f) * std::exp (-20.0f * static_cast<float> (i / sampleRate)));
        sample->sampleRate = sampleRate;
        sample->stereoWidth = 0.6f;
        return sample;
    }

    // The longest 64-sample block of a bar in which every lane of both banks and the bass hit together on every
    // step, binaural, on stereo samples (two tap sets per hit), played from a freshly prepared processor. Each
    // block's time is the least over the passes, so that a pass the shared machine interrupted does not count; the
    // counter reports the longest of these as a share of the block's duration.
    void worstBinauralBlock (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        constexpr double sampleRate = 48000.0;
        constexpr int blockSize = 64;

        TolvaneAudioProcessor processor;
        setParameter (processor, "pan_mode", 1.0f);
        processor.setPlayConfigDetails (1, 2, sampleRate, blockSize);
        writeBusyGroove (processor);
        setBassMode (processor, 0, sampleRate);
        {
            TolvaneAudioProcessor::SampleAssignmentEdit edit (processor);
            for (auto bank : { tolvane::DrumBank::Core, tolvane::DrumBank::Shadow })
                for (int lane = 0; lane < tolvane::numLanes; ++lane)
                {
                    const auto index = static_cast<int> (bank) * tolvane::numLanes + lane;
                    edit.lane (bank, lane).sample = makeDrumSample (sampleRate, 100 + index);
                    edit.lane (bank, lane).sampleId = 100 + index;
                }
        }

        SteadyPlayHead playHead;
        processor.setPlayHead (&playHead);
        const auto blocksPerBar = static_cast<size_t> (4.0 * 60.0 / playHead.bpm * sampleRate / blockSize);
        std::vector<double> least (blocksPerBar, std::numeric_limits<double>::max());
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (8192);

        for (auto _ : state)
        {
            state.PauseTiming();
            processor.prepareToPlay (sampleRate, blockSize);
            playHead.ppq = 0.0;
            state.ResumeTiming();

            for (auto& time : least)
            {
                buffer.clear();
                midi.clear();
                const auto start = std::chrono::steady_clock::now();
                processor.processBlock (buffer, midi);
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
                time = std::min (time, took.count());
                playHead.ppq += blockSize * playHead.bpm / (60.0 * sampleRate);
            }
        }

        processor.setPlayHead (nullptr);
        const auto longest = *std::max_element (least.begin(), least.end());
        state.counters["longestBlockShare"] = longest / (blockSize / sampleRate);
        state.counters["longestBlockMicroseconds"] = longest * 1.0e6;
    }
}

BENCHMARK (worstBinauralBlock)->Iterations (8)->Unit (benchmark::kMillisecond);

// Arguments: block size; the groove (0 an idle instrument, 1 every lane of both banks and the bass, 2 the eight Core
// lanes alone, all on every step); the bass's sound (-1 its tone, 0 Repitch, 1 Stretch, 2 Loop on a sample); pan mode
// (0 Stereo, 1 Binaural).
BENCHMARK (processBlockRealTimeFactor)
    ->ArgsProduct ({ { 64, 512 }, { 1 }, { -1, 0, 1, 2 }, { 0 } })
    ->Args ({ 64, 2, -1, 0 })->Args ({ 64, 2, -1, 1 })
    ->Args ({ 64, 1, -1, 1 })->Args ({ 64, 1, 1, 1 })
    ->Args ({ 64, 0, -1, 0 })->Args ({ 512, 0, -1, 0 })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
