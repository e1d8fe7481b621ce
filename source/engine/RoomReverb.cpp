/*
 * Adds a room sound to one or two channels in place: the scaled-down input feeds parallel combs,
 * their sum passes through four allpasses in turn, and the result is mixed with the dry signal.
 * setParameters sets targets; processStereo and processMono then work frame by frame while a value
 * is still moving, and in short stretches once all have settled. Both paths share the same delays,
 * indices and damping states, so a block can change from one to the other at any sample. A new
 * sample rate needs prepare, which sets the delay lengths and the stretch limit.
 */
#include "engine/RoomReverb.h"
#include "engine/LaneVectors.h"
#include "engine/VoiceKernels.h"

#include <algorithm>

namespace tolvane
{

namespace
{
    constexpr int combTunings[RoomReverb::numCombs] { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
    constexpr int allPassTunings[RoomReverb::numAllPasses] { 556, 441, 341, 225 };
    constexpr int stereoSpread = 23;
    constexpr double glideSeconds = 0.01;

    // Adding and removing 0.1 flushes values too small to matter to zero before they can turn denormal.
    inline float undenormalised (float x) noexcept
    {
        // Near 0.1 neighbouring floats lie about 7.5e-9 apart, so an x of 1e-10 is lost in the sum
        // and comes back as exactly 0. The two steps must not be merged, or they would cancel and
        // return x.
        x += 0.1f;
        x -= 0.1f;
        return x;
    }

    // One comb step after its delay's output: the damping filter, then the value fed back into the delay.
    inline float dampedFeed (float delayed, float& last, float input, float damp, float feedback) noexcept
    {
        // With damp 0.2 the state becomes 0.8 of the delayed value plus 0.2 of its old self, so
        // highs fade faster than lows on each trip round the loop. The vector kernels repeat this
        // arithmetic, guards included, and have to change with it.
        last = undenormalised (delayed * (1.0f - damp) + last * damp);
        return undenormalised (input + last * feedback);
    }

    // One allpass step: what goes into the delay, given its output; the stage's output is delayed - input.
    inline float allPassFeed (float input, float delayed) noexcept
    {
        return undenormalised (input + delayed * 0.5f);
    }

    int delayLength (int rate, int tuning) noexcept
    {
        // Integer division rounds down: a tuning of 1116 gives 1116 at 44100 Hz and 1214 at 48000
        // Hz. The minimum of 1 keeps advance from taking a remainder by zero. The product is an
        // int, so the rate must stay below about 1.3 MHz for the longest comb, 1617 + 23.
        return std::max (1, rate * tuning / 44100);
    }
}

RoomReverb::RoomReverb()
{
    // The targets come first because prepare snaps the smoothed values to them, so a new object
    // starts at the default setting without a glide.
    setParameters ({});
    prepare (44100.0);
}

void RoomReverb::prepare (double sampleRate)
{
    const auto rate = static_cast<int> (sampleRate);
    stretchLimit = maxStretch;

    auto size = [this] (DelayLine& line, int length)
    {
        line.data.assign (static_cast<size_t> (length), 0.0f);
        line.index = 0;
        // The shortest line is the allpass tuned to 225. At 44100 Hz it leaves the limit at 64; at
        // 8000 Hz it holds 40 samples, and stretches shrink to 40.
        stretchLimit = std::min (stretchLimit, length);
    };

    for (int j = 0; j < numCombs; ++j)
    {
        size (combs[static_cast<size_t> (j)], delayLength (rate, combTunings[j]));
        size (combs[static_cast<size_t> (numCombs + j)], delayLength (rate, combTunings[j] + stereoSpread));
    }

    for (int j = 0; j < numAllPasses; ++j)
    {
        size (allPasses[static_cast<size_t> (j)], delayLength (rate, allPassTunings[j]));
        size (allPasses[static_cast<size_t> (numAllPasses + j)], delayLength (rate, allPassTunings[j] + stereoSpread));
    }

    combLast = {};

    // Ends a glide in progress by jumping to its target, and sets the ramp length for later ones:
    // 441 samples at 44100 Hz.
    for (auto* value : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        value->reset (sampleRate, glideSeconds);
}

// The smoothed values are plain members without a lock, so this must not run at the same time as
// processing.
void RoomReverb::setParameters (const Parameters& parameters) noexcept
{
    const auto wet = parameters.wetLevel * 3.0f;
    dryGain.setTargetValue (parameters.dryLevel * 2.0f);
    // Width 1 gives wetGain1 the whole wet level and wetGain2 none, so each side hears only its
    // own filters. Width 0 gives both half, and the two sides get the same wet signal.
    wetGain1.setTargetValue (0.5f * wet * (1.0f + parameters.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - parameters.width));
    damping.setTargetValue (parameters.damping * 0.4f);
    // A roomSize of 0 to 1 maps to 0.7 to 0.98, with 0.84 as the default. Staying below 1 lets the
    // comb loops die away; a roomSize above about 1.07 would make them grow.
    feedback.setTargetValue (parameters.roomSize * 0.28f + 0.7f);
}

// The delay indices stay where they are, which makes no difference while every sample is zero. A
// glide under way also carries on.
void RoomReverb::reset() noexcept
{
    for (auto& line : combs)
        std::fill (line.data.begin(), line.data.end(), 0.0f);

    for (auto& line : allPasses)
        std::fill (line.data.begin(), line.data.end(), 0.0f);

    combLast = {};
}

bool RoomReverb::isGliding() const noexcept
{
    return damping.isSmoothing() || feedback.isSmoothing() || dryGain.isSmoothing() || wetGain1.isSmoothing()
        || wetGain2.isSmoothing();
}

// Moves all five values on by one sample, so it has to run once per frame. Mono does not use wet2,
// but if it were left behind here, isGliding would stay true and hold mono in the frame path.
RoomReverb::Gains RoomReverb::nextGains() noexcept
{
    Gains g;
    g.damp = damping.getNextValue();
    g.feedback = feedback.getNextValue();
    g.dry = dryGain.getNextValue();
    g.wet1 = wetGain1.getNextValue();
    g.wet2 = wetGain2.getNextValue();
    return g;
}

//============================================================================== one frame at a time, while gliding
void RoomReverb::processStereoFrame (float& left, float& right) noexcept
{
    const auto input = (left + right) * inputGain;
    const auto g = nextGains();
    float outL = 0.0f, outR = 0.0f;

    auto comb = [&] (size_t c)
    {
        auto& line = combs[c];
        auto& slot = line.data[static_cast<size_t> (line.index)];
        // A copy, because the write below replaces the value that is still to be returned.
        const auto delayed = slot;
        slot = dampedFeed (delayed, combLast[c], input, g.damp, g.feedback);
        line.advance (1);
        return delayed;
    };

    auto allPass = [this] (size_t a, float x)
    {
        auto& line = allPasses[a];
        auto& slot = line.data[static_cast<size_t> (line.index)];
        const auto delayed = slot;
        slot = allPassFeed (x, delayed);
        line.advance (1);
        return delayed - x;
    };

    for (size_t j = 0; j < numCombs; ++j)
    {
        outL += comb (j);
        outR += comb (numCombs + j);
    }

    for (size_t j = 0; j < numAllPasses; ++j)
    {
        outL = allPass (j, outL);
        outR = allPass (numAllPasses + j, outR);
    }

    const auto l = left, r = right;
    left = outL * g.wet1 + outR * g.wet2 + l * g.dry;
    right = outR * g.wet1 + outL * g.wet2 + r * g.dry;
}

// Runs the left channel's filters alone. The right channel's keep their contents and indices, and
// go on from there at the next stereo call.
void RoomReverb::processMonoFrame (float& sample) noexcept
{
    const auto input = sample * inputGain;
    const auto g = nextGains();
    float out = 0.0f;

    for (size_t j = 0; j < numCombs; ++j)
    {
        auto& line = combs[j];
        auto& slot = line.data[static_cast<size_t> (line.index)];
        const auto delayed = slot;
        slot = dampedFeed (delayed, combLast[j], input, g.damp, g.feedback);
        out += delayed;
        line.advance (1);
    }

    for (size_t j = 0; j < numAllPasses; ++j)
    {
        auto& line = allPasses[j];
        auto& slot = line.data[static_cast<size_t> (line.index)];
        const auto delayed = slot;
        slot = allPassFeed (out, delayed);
        line.advance (1);
        out = delayed - out;
    }

    sample = out * g.wet1 + sample * g.dry;
}

//============================================================================== a stretch at a time
namespace
{
   #if TOLVANE_WIDE_KERNELS
    TOLVANE_WIDE_BEGIN
    // dampedFeed on 8 x groups combs at once, eight to a vector, over as many samples as come in whole eights;
    // returns how many.
    template <size_t groups>
    int runCombFeedsWide (float* const* rows, float* lastValues, const float* input, int count, float damp,
                          float gain) noexcept
    {
        const auto keep = _mm256_set1_ps (1.0f - damp), dampV = _mm256_set1_ps (damp), gainV = _mm256_set1_ps (gain);
        const auto tenth = _mm256_set1_ps (0.1f);
        __m256 last[groups];

        for (size_t g = 0; g < groups; ++g)
            last[g] = _mm256_loadu_ps (lastValues + 8 * g);

        const auto done = runRowsSideBySideWide<groups> (rows, count, [&] (size_t g, __m256 delayed, int i)
        {
            // Each damping state depends on the sample before it, so a vector holds eight combs at
            // one sample i, not eight samples of one comb. That is why input[i] is spread over the
            // whole vector.
            auto l = _mm256_add_ps (_mm256_mul_ps (delayed, keep), _mm256_mul_ps (last[g], dampV));
            l = _mm256_sub_ps (_mm256_add_ps (l, tenth), tenth);
            last[g] = l;
            const auto feed = _mm256_add_ps (_mm256_set1_ps (input[i]), _mm256_mul_ps (l, gainV));
            return _mm256_sub_ps (_mm256_add_ps (feed, tenth), tenth);
        });

        for (size_t g = 0; g < groups; ++g)
            _mm256_storeu_ps (lastValues + 8 * g, last[g]);

        return done;
    }
    TOLVANE_WIDE_END
   #endif
}

// Runs the first combCount combs on a stretch no longer than any delay. Each comb's delayed values are added to
// sums[0] (the left channel's combs) or sums[1] (the right's), in comb order; the damping filters then run the
// combs side by side, and their feeds go back into the delays. A comb whose stretch does not reach the end of its
// delay runs in the delay itself; one that wraps runs on a copy.
template <size_t combCount>
forcedinline void RoomReverb::runCombs (const float* input, float* const* sums, int count) noexcept
{
    static_assert (combCount % 4 == 0);
    alignas (16) float taps[combCount][maxStretch];
    float* rows[combCount];
    jassert (count <= stretchLimit);

    // Calls visit (first delay index, first stretch index, length) for the stretch's part before and after the wrap.
    auto eachSegment = [count] (const DelayLine& line, auto&& visit)
    {
        // For a delay of 1116 at index 1100 and a count of 64, the first part is 16 samples from
        // 1100 and the second 48 from 0. Without a wrap the second part is empty.
        const auto first = std::min (count, line.size() - line.index);
        visit (line.index, 0, first);
        visit (0, first, count - first);
    };

    // Ending exactly at the delay's end is no wrap: index 1052 plus 64 gives 1116, so the comb
    // runs in place and advance brings the index back to 0.
    auto wraps = [count] (const DelayLine& line) { return line.index + count > line.size(); };

    for (size_t c = 0; c < combCount; ++c)
    {
        auto& line = combs[c];
        if (wraps (line))
        {
            rows[c] = taps[c];
            eachSegment (line, [&] (int from, int to, int length)
            {
                std::copy (line.data.data() + from, line.data.data() + from + length, taps[c] + to);
            });
        }
        else
        {
            rows[c] = line.data.data() + line.index;
        }
    }

    // Each channel's combs summed in comb order, the running sum of a sample held while its combs are added.
    for (size_t first = 0; first < combCount; first += numCombs)
    {
        // The rows still hold delayed values here. The filters below overwrite them with feeds, so
        // the sums have to be taken first.
        auto* sum = sums[first / numCombs];
        const auto* const* channelRows = rows + first;
        for (int i = 0; i < count; ++i)
        {
            auto s = sum[i];
            for (size_t c = 0; c < numCombs; ++c)
                s += channelRows[c][i];
            sum[i] = s;
        }
    }

    // One value serves the whole stretch, which works only because callers come here when nothing
    // glides; getNextValue then returns the target and moves nothing.
    const auto damp = damping.getNextValue();
    const auto gain = feedback.getNextValue();
    int done = 0;

   #if TOLVANE_WIDE_KERNELS
    if (combCount % 8 == 0 && wideVectorsAvailable())
        done = runCombFeedsWide<combCount / 8> (rows, combLast.data(), input, count, damp, gain);
    else
   #endif
    {
       #if JUCE_USE_SSE_INTRINSICS
        // dampedFeed, all combs at once, four to a vector.
        constexpr size_t groups = combCount / 4;
        // The same steps as the eight-wide kernel at half the width: eight combs make two groups,
        // sixteen make four.
        const auto keep = _mm_set1_ps (1.0f - damp), dampV = _mm_set1_ps (damp), gainV = _mm_set1_ps (gain);
        const auto tenth = _mm_set1_ps (0.1f);
        __m128 last[groups];

        for (size_t g = 0; g < groups; ++g)
            last[g] = _mm_loadu_ps (combLast.data() + 4 * g);

        done = runRowsSideBySide<groups> (rows, count, [&] (size_t g, __m128 delayed, int i)
        {
            auto l = _mm_add_ps (_mm_mul_ps (delayed, keep), _mm_mul_ps (last[g], dampV));
            l = _mm_sub_ps (_mm_add_ps (l, tenth), tenth);
            last[g] = l;
            const auto feed = _mm_add_ps (_mm_set1_ps (input[i]), _mm_mul_ps (l, gainV));
            return _mm_sub_ps (_mm_add_ps (feed, tenth), tenth);
        });

        for (size_t g = 0; g < groups; ++g)
            _mm_storeu_ps (combLast.data() + 4 * g, last[g]);
       #endif
    }

    // Finishes the samples the vectors left over, or does them all when no kernel is built in. It
    // carries on from combLast, which the kernels have stored back.
    for (size_t c = 0; c < combCount; ++c)
        for (int i = done; i < count; ++i)
            rows[c][i] = dampedFeed (rows[c][i], combLast[c], input[i], damp, gain);

    for (size_t c = 0; c < combCount; ++c)
    {
        auto& line = combs[c];
        // A row that points into the delay has already been written there, so just the copies go
        // back. The index moves afterwards, since eachSegment places both parts by the old one.
        if (rows[c] == taps[c])
            eachSegment (line, [&] (int from, int to, int length)
            {
                std::copy (taps[c] + to, taps[c] + to + length, line.data.data() + from);
            });
        line.advance (count);
    }
}

forcedinline void RoomReverb::runAllPasses (int channel, float* samples, int count) noexcept
{
    for (int j = 0; j < numAllPasses; ++j)
    {
        auto& line = allPasses[static_cast<size_t> (channel * numAllPasses + j)];
        const auto first = std::min (count, line.size() - line.index);

        // The delay and the stretch never overlap, so the loop runs in vectors.
        auto run = [] (float* __restrict delay, float* __restrict x, int length)
        {
            for (int i = 0; i < length; ++i)
            {
                const auto delayed = delay[i];
                // x[i] is needed for both the feed and the output, so the delay is written before
                // x[i] is replaced.
                delay[i] = allPassFeed (x[i], delayed);
                x[i] = delayed - x[i];
            }
        };

        run (line.data.data() + line.index, samples, first);
        run (line.data.data(), samples + first, count - first);
        line.advance (count);
    }
}

// Expects settled parameters and a count of at most stretchLimit. A larger count could overrun the
// stack buffers, or read delay slots before their feeds had been written.
TOLVANE_VOICE_WIDE_VECTORS void RoomReverb::processStereoStretch (float* left, float* right, int count) noexcept
{
    // The outputs start at zero because runCombs adds to what they hold.
    float input[maxStretch], outL[maxStretch] {}, outR[maxStretch] {};
    for (int i = 0; i < count; ++i)
        input[i] = (left[i] + right[i]) * inputGain;

    float* sums[] { outL, outR };
    runCombs<2 * numCombs> (input, sums, count);
    runAllPasses (0, outL, count);
    runAllPasses (1, outR, count);

    const auto dry = dryGain.getNextValue(), wet1 = wetGain1.getNextValue(), wet2 = wetGain2.getNextValue();
    for (int i = 0; i < count; ++i)
    {
        const auto l = left[i], r = right[i];
        left[i] = outL[i] * wet1 + outR[i] * wet2 + l * dry;
        right[i] = outR[i] * wet1 + outL[i] * wet2 + r * dry;
    }
}

TOLVANE_VOICE_WIDE_VECTORS void RoomReverb::processMonoStretch (float* samples, int count) noexcept
{
    float input[maxStretch], out[maxStretch] {};
    for (int i = 0; i < count; ++i)
        input[i] = samples[i] * inputGain;

    float* sums[] { out, out };
    runCombs<numCombs> (input, sums, count);
    runAllPasses (0, out, count);

    // The mono wet level is wetGain1 alone, so it follows the width: width 0 gives half the level
    // of width 1.
    const auto dry = dryGain.getNextValue(), wet1 = wetGain1.getNextValue();
    for (int i = 0; i < count; ++i)
        samples[i] = out[i] * wet1 + samples[i] * dry;
}

// The glide test is repeated at each step, so one block can use both paths. At 44100 Hz, a
// 512-sample block right after a parameter change takes 441 single frames, then stretches of 64
// and 7.
void RoomReverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        if (isGliding())
        {
            processStereoFrame (left[done], right[done]);
            ++done;
            continue;
        }

        const auto count = std::min (stretchLimit, numSamples - done);
        processStereoStretch (left + done, right + done, count);
        done += count;
    }
}

void RoomReverb::processMono (float* samples, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        if (isGliding())
        {
            processMonoFrame (samples[done]);
            ++done;
            continue;
        }

        const auto count = std::min (stretchLimit, numSamples - done);
        processMonoStretch (samples + done, count);
        done += count;
    }
}

} // namespace tolvane
