// Binaural placement at its worst: every voice binaural on a stereo sample (two tap sets) with the longest taps.
// Reported as a real-time factor (seconds of audio per second of CPU); its inverse is the share of one core.
#include <benchmark/benchmark.h>

#include "engine/Spatial.h"
#include "engine/SpatialConvolution.h"
#include "engine/Voices.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
    using namespace tolvane;

    constexpr double benchRate = 48000.0;
    constexpr int benchBlock = 256;
    constexpr int voiceCount = 17; // eight Core lanes, eight Shadow lanes and the bass

    // The filter as a plain ring with a sequential sum, for comparison.
    struct PlainRingFilter
    {
        // Starts as silence, so the first outputs see zeros for the samples before them. The index
        // masks below need the size to be a power of two.
        std::array<float, maxBinauralTaps> ring {};
        int write = 0;

        void process (const std::array<float, maxBinauralTaps>& left, const std::array<float, maxBinauralTaps>& right,
                      int count, float x, float& outLeft, float& outRight) noexcept
        {
            // The new sample is stored before the sum, so tap 0 meets the current input and tap k
            // the one k samples earlier.
            ring[static_cast<size_t> (write)] = x;
            float l = 0.0f, r = 0.0f;
            for (int k = 0; k < count; ++k)
            {
                // The mask wraps negative positions to the end of the ring: with write at 0, k = 1
                // gives -1, which becomes maxBinauralTaps - 1, the slot written just before the
                // wrap.
                const auto h = ring[static_cast<size_t> ((write - k) & (maxBinauralTaps - 1))];
                l += h * left[static_cast<size_t> (k)];
                r += h * right[static_cast<size_t> (k)];
            }
            write = (write + 1) & (maxBinauralTaps - 1);
            // Adds to the outputs rather than setting them, so that many voices can mix into one
            // block. The caller has to clear it first.
            outLeft += l;
            outRight += r;
        }
    };

    std::vector<PanRenderConfig> makeWorstCaseConfigs()
    {
        // Comes before the first placement, and callers build the configs before their timed loop,
        // so neither step counts in the results.
        ensureBinauralHrirSetsLoaded();
        std::vector<PanRenderConfig> configs (voiceCount);
        for (int v = 0; v < voiceCount; ++v)
        {
            // Pans are spread evenly from one side to the other: voice 0 at -1, voice 8 at 0 and
            // voice 16 at 1.
            makePanRenderConfig (configs[static_cast<size_t> (v)], -1.0f + 2.0f * static_cast<float> (v) / (voiceCount - 1),
                                 0.3f, 10.0f, v % 3 == 0, PanMode::Binaural, BinauralHrtfProfile::MitNormal, benchRate,
                                 true, 0.8f, 0.1f);
            // Overrides the length the placement chose, so every voice costs the full sum. The tap
            // arrays hold maxBinauralTaps values, so the longer count stays within them.
            configs[static_cast<size_t> (v)].tapCount = maxBinauralTaps;
        }
        return configs;
    }

    // Takes the frames of the mixed output, not frames times voices. A factor of 20 thus means
    // that the whole set of voices uses a twentieth of one core.
    void reportRealTime (benchmark::State& state, int64_t samples)
    {
        state.counters["realTimeFactor"] = benchmark::Counter (static_cast<double> (samples) / benchRate,
                                                              benchmark::Counter::kIsRate);
    }

    // The fixed seed gives every filter variant the same input, so their times differ by the
    // filter and not by the data.
    juce::AudioBuffer<float> makeNoiseInput()
    {
        juce::AudioBuffer<float> input (2, benchBlock);
        juce::Random random (7);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < benchBlock; ++n)
                input.setSample (ch, n, random.nextFloat() * 2.0f - 1.0f);
        return input;
    }

    // Times renderBlock (input, outLeft, outRight) over blocks of the same noise, into cleared outputs.
    template <typename RenderBlock>
    void runBlocks (benchmark::State& state, RenderBlock&& renderBlock)
    {
        const auto input = makeNoiseInput();
        juce::AudioBuffer<float> output (2, benchBlock);

        int64_t samples = 0;
        for (auto _ : state)
        {
            // The filters accumulate, so without this the output would grow from block to block.
            // The clearing is inside the timed part, equally for each variant.
            output.clear();
            auto* outLeft = output.getWritePointer (0);
            auto* outRight = output.getWritePointer (1);

            renderBlock (input, outLeft, outRight);

            // Exposing the pointer and then clobbering memory makes the compiler treat the written
            // samples as read, so it cannot drop the filtering as unused work.
            benchmark::DoNotOptimize (outLeft);
            benchmark::ClobberMemory();
            samples += benchBlock;
        }
        reportRealTime (state, samples);
    }

    // Turns a filter that handles one frame of one voice into a block renderer for runBlocks. A
    // voice finishes its whole block before the next begins, and the configs are built once, ahead
    // of the timing.
    template <typename Filter>
    void runWorstCase (benchmark::State& state, Filter&& filterSample)
    {
        const auto configs = makeWorstCaseConfigs();
        runBlocks (state, [&] (const juce::AudioBuffer<float>& input, float* outLeft, float* outRight)
        {
            for (int v = 0; v < voiceCount; ++v)
                for (int n = 0; n < benchBlock; ++n)
                    filterSample (v, configs[static_cast<size_t> (v)], input.getSample (0, n), input.getSample (1, n),
                                  outLeft[n], outRight[n]);
        });
    }

    void binauralWorstCaseOneByOne (benchmark::State& state)
    {
        // Two histories per voice, one for each channel of its stereo sample. They live outside
        // the lambda, so the past input carries over from block to block as in continuous playing.
        std::vector<BinauralHistoryRing> first (voiceCount), second (voiceCount);
        runWorstCase (state, [&] (int v, const PanRenderConfig& c, float l, float r, float& outL, float& outR)
        {
            // The left channel goes through taps 0 and 1 to the two ears and the right through
            // taps 2 and 3, all summed into the same outputs.
            applyBinauralFilter (first[static_cast<size_t> (v)], c.taps[0], c.taps[1], c.tapCount, l, outL, outR);
            applyBinauralFilter (second[static_cast<size_t> (v)], c.taps[2], c.taps[3], c.tapCount, r, outL, outR);
        });
    }

    // As a voice runs it: frames queued and filtered several at a time.
    void binauralWorstCaseQueued (benchmark::State& state)
    {
        auto configs = makeWorstCaseConfigs();
        std::vector<BinauralVoiceFilter> filters (voiceCount);
        // Each filter is started once with its own config before any frame is pushed, and then
        // runs on through all blocks.
        for (int v = 0; v < voiceCount; ++v)
            filters[static_cast<size_t> (v)].start (configs[static_cast<size_t> (v)]);

        runBlocks (state, [&] (const juce::AudioBuffer<float>& input, float* outLeft, float* outRight)
        {
            for (size_t v = 0; v < filters.size(); ++v)
                for (int n = 0; n < benchBlock; n += BinauralVoiceFilter::maxPending)
                {
                    // The second condition shortens the last group when the block is no multiple
                    // of maxPending: with 24, the group from frame 240 would hold 16 frames.
                    for (int j = 0; j < BinauralVoiceFilter::maxPending && n + j < benchBlock; ++j)
                        filters[v].pushStereo (configs[v], input.getSample (0, n + j), input.getSample (1, n + j));
                    // Empties the queue before the next group is pushed, so no more than
                    // maxPending frames ever wait. The offset n puts the results at the frames
                    // they were queued for.
                    filters[v].flush (configs[v], outLeft + n, outRight + n);
                }
        });
    }

    void binauralWorstCasePlainRing (benchmark::State& state)
    {
        // Same channel pairing, configs and input as the one-by-one variant, so the gap between
        // the two is down to the ring and its sum.
        std::vector<PlainRingFilter> first (voiceCount), second (voiceCount);
        runWorstCase (state, [&] (int v, const PanRenderConfig& c, float l, float r, float& outL, float& outR)
        {
            first[static_cast<size_t> (v)].process (c.taps[0], c.taps[1], c.tapCount, l, outL, outR);
            second[static_cast<size_t> (v)].process (c.taps[2], c.taps[3], c.tapCount, r, outL, outR);
        });
    }

    // The drum voices themselves: all sixteen (Core and Shadow) playing long stereo samples binaurally, with the
    // tap counts their placements really get at 48 kHz.
    void binauralDrumVoicesPlayingStereoSamples (benchmark::State& state)
    {
        ensureBinauralHrirSetsLoaded();
        auto sample = std::make_shared<LoadedSample>();
        // Four seconds, far beyond the 0.15 s after which the voices are restarted, so the end of
        // the sample is not reached.
        sample->buffer.setSize (2, 48000 * 4);
        juce::Random random (11);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < sample->buffer.getNumSamples(); ++i)
                sample->buffer.setSample (ch, i, random.nextFloat() - 0.5f);
        sample->sampleRate = benchRate;
        sample->stereoWidth = 0.7f;

        std::vector<DrumVoice> voices (16);
        // Starts all voices afresh on the one shared sample. It is used both before the loop and,
        // with the timer paused, within it.
        const auto restart = [&]
        {
            for (size_t v = 0; v < voices.size(); ++v)
            {
                LaneSnapshot snapshot;
                snapshot.level = 0.8f;
                snapshot.decay = 1.4f;
                snapshot.tone = 0.5f;
                // Sixteen even pan steps from -1 to 1, while the depth below cycles through 0,
                // 1/3, 2/3 and 1, so that the placements vary.
                snapshot.pan = -1.0f + 2.0f * static_cast<float> (v) / 15.0f;
                snapshot.depth = static_cast<float> (v % 4) / 3.0f;
                snapshot.elevation = 12.0f;
                // Voices v and v + 8 get the same lane number, as eight lanes serve sixteen
                // voices.
                voices[v].startSample (static_cast<int> (v % 8), snapshot, 1.0f, sample, PanMode::Binaural,
                                       BinauralHrtfProfile::MitNormal);
            }
        };

        // The voices learn the sample rate before their first start.
        for (auto& voice : voices)
            voice.prepare (benchRate);
        restart();

        juce::AudioBuffer<float> output (2, benchBlock);
        int64_t samples = 0, sinceStart = 0;
        for (auto _ : state)
        {
            // A hit may end at a quiet sample from 0.18 s on: start them again before that, outside the timed part.
            if (sinceStart > static_cast<int64_t> (benchRate * 0.15))
            {
                state.PauseTiming();
                restart();
                sinceStart = 0;
                state.ResumeTiming();
            }

            output.clear();
            for (auto& voice : voices)
                voice.render (output, 0, benchBlock);

            benchmark::DoNotOptimize (output.getReadPointer (0));
            samples += benchBlock;
            sinceStart += benchBlock;
        }
        reportRealTime (state, samples);
        // Checks on the measurement: 16 means that no voice had stopped by the end, so the load
        // was the full one, and a peak above zero shows that the last block held sound.
        state.counters["activeVoices"] = static_cast<double> (std::count_if (voices.begin(), voices.end(), [] (const DrumVoice& v) { return v.isActive(); }));
        state.counters["peak"] = output.getMagnitude (0, benchBlock);
    }

    // Placement of one stereo-sample hit (two tap sets), as done when a voice starts after the processor prepared
    // the set for its rate.
    void binauralPlacementPerHit (benchmark::State& state)
    {
        ensureBinauralHrirSetsLoaded();
        // Done ahead of the loop, so the timed part holds the placement alone and not the
        // preparation for the rate.
        prepareBinauralHrirSetForRate (BinauralHrtfProfile::MitNormal, benchRate);
        PanRenderConfig config;
        float pan = -1.0f;
        for (auto _ : state)
        {
            makePanRenderConfig (config, pan, 0.4f, 10.0f, false, PanMode::Binaural, BinauralHrtfProfile::MitNormal,
                                 benchRate, true, 0.8f, 0.1f);
            benchmark::DoNotOptimize (config.tapCount);
            // Sweeps the pan in steps of 0.01 and jumps back to -1 near the right end, so the time
            // is an average over about 200 directions rather than the cost of one.
            pan = pan > 0.99f ? -1.0f : pan + 0.01f;
        }
    }
}

BENCHMARK (binauralWorstCaseQueued)->Unit (benchmark::kMillisecond);
BENCHMARK (binauralWorstCaseOneByOne)->Unit (benchmark::kMillisecond);
BENCHMARK (binauralWorstCasePlainRing)->Unit (benchmark::kMillisecond);
BENCHMARK (binauralDrumVoicesPlayingStereoSamples)->Unit (benchmark::kMillisecond);
BENCHMARK (binauralPlacementPerHit)->Unit (benchmark::kMicrosecond);
