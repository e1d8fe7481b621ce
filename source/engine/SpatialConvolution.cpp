#include "engine/SpatialConvolution.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
 #include <immintrin.h>
#endif

namespace tolvane
{

void BinauralHistoryRing::clear() noexcept
{
    samples.fill (0.0f);
    newest = 0;
}

void BinauralHistoryRing::push (float x) noexcept
{
    newest = newest == 0 ? period - 1 : newest - 1;
    samples[newest] = x;
    samples[newest + period] = x;
}

void BinauralHistoryRing::pushAll (const float* values, int count) noexcept
{
    jassert (count >= 0 && static_cast<size_t> (count) <= period);

    // Each stretch down to the wrap at once: value i lands just below the one before it.
    for (auto left = static_cast<size_t> (juce::jmax (0, count)); left > 0;)
    {
        const auto top = newest == 0 ? period : newest;
        const auto n = std::min (left, top);
        auto* lower = samples.data() + (top - n);
        auto* upper = lower + period;
        for (size_t i = 0; i < n; ++i)
        {
            lower[n - 1 - i] = values[i];
            upper[n - 1 - i] = values[i];
        }

        newest = top - n;
        values += n;
        left -= n;
    }
}

//==============================================================================
namespace
{
   #if defined(__GNUC__) && (defined(__x86_64__) || defined(__aarch64__))
    // Eight float lanes: two SSE registers, or one AVX register where the processor has it.
    typedef float Lanes8 __attribute__ ((vector_size (32)));
   #else
    struct Lanes8
    {
        float v[8];
        float operator[] (int i) const noexcept { return v[i]; }
        Lanes8& operator+= (const Lanes8& o) noexcept { for (int i = 0; i < 8; ++i) v[i] += o.v[i]; return *this; }
        Lanes8 operator* (const Lanes8& o) const noexcept { Lanes8 r; for (int i = 0; i < 8; ++i) r.v[i] = v[i] * o.v[i]; return r; }
    };
   #endif

   #if defined(__GNUC__)
    #define TOLVANE_ALWAYS_INLINE __attribute__ ((always_inline)) inline
   #else
    #define TOLVANE_ALWAYS_INLINE inline
   #endif

    // Lane i of the accumulator sums the products of the taps k = i (mod 8) in rising k; the lanes are then added
    // pairwise in a fixed order. With `keepInRegister` each history vector is loaded once for both ears rather
    // than folded into both multiplications as a memory operand.
    template <bool keepInRegister>
    TOLVANE_ALWAYS_INLINE void dotProducts (const float* history, const float* left, const float* right, size_t blocks,
                                            float& leftSum, float& rightSum) noexcept
    {
        Lanes8 accLeft {}, accRight {};

        for (size_t block = 0; block < blocks; ++block)
        {
            const auto k = block * 8;
            Lanes8 tapsLeft, tapsRight, h;
            std::memcpy (&tapsLeft, left + k, sizeof (Lanes8));
            std::memcpy (&tapsRight, right + k, sizeof (Lanes8));
            std::memcpy (&h, history + k, sizeof (Lanes8));
           #if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__)
            if constexpr (keepInRegister)
                asm ("" : "+x" (h));
           #endif
            accLeft += h * tapsLeft;
            accRight += h * tapsRight;
        }

        const auto& l = accLeft;
        const auto& r = accRight;
        leftSum = ((l[0] + l[4]) + (l[1] + l[5])) + ((l[2] + l[6]) + (l[3] + l[7]));
        rightSum = ((r[0] + r[4]) + (r[1] + r[5])) + ((r[2] + r[6]) + (r[3] + r[7]));
    }

    // The first partition for up to eight queued frames at once: lane i is the output of the frame i frames before
    // the newest. Each output sums its taps in rising order into four partial sums (taps k = u mod 4), added in a
    // fixed order, so a frame's output does not depend on how many frames share the call. With `keepInRegister`
    // each history vector is loaded once for both ears.
    template <bool keepInRegister>
    TOLVANE_ALWAYS_INLINE void firstPartitionSums (const float* history, const float* left, const float* right,
                                                    size_t taps, float* newestFirstLeft, float* newestFirstRight) noexcept
    {
       #if defined(__GNUC__) && (defined(__x86_64__) || defined(__aarch64__))
        Lanes8 accLeft[4] {}, accRight[4] {};
        for (size_t k = 0; k < taps; k += 4)
            for (size_t u = 0; u < 4; ++u)
            {
                Lanes8 h;
                std::memcpy (&h, history + k + u, sizeof (Lanes8));
               #if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__)
                if constexpr (keepInRegister)
                    asm ("" : "+x" (h));
               #endif
                accLeft[u] += h * left[k + u];
                accRight[u] += h * right[k + u];
            }

        const Lanes8 sumLeft = (accLeft[0] + accLeft[1]) + (accLeft[2] + accLeft[3]);
        const Lanes8 sumRight = (accRight[0] + accRight[1]) + (accRight[2] + accRight[3]);
        std::memcpy (newestFirstLeft, &sumLeft, sizeof (Lanes8));
        std::memcpy (newestFirstRight, &sumRight, sizeof (Lanes8));
       #else
        for (size_t i = 0; i < 8; ++i)
        {
            float accLeft[4] {}, accRight[4] {};
            for (size_t k = 0; k < taps; k += 4)
                for (size_t u = 0; u < 4; ++u)
                {
                    accLeft[u] += history[i + k + u] * left[k + u];
                    accRight[u] += history[i + k + u] * right[k + u];
                }

            newestFirstLeft[i] = (accLeft[0] + accLeft[1]) + (accLeft[2] + accLeft[3]);
            newestFirstRight[i] = (accRight[0] + accRight[1]) + (accRight[2] + accRight[3]);
        }
       #endif
    }

   #if defined(__x86_64__) && defined(__GNUC__)
    __attribute__ ((target ("avx2,fma")))
    void firstPartitionSumsAvx2 (const float* history, const float* left, const float* right, size_t taps,
                                 float* newestFirstLeft, float* newestFirstRight) noexcept
    {
        firstPartitionSums<true> (history, left, right, taps, newestFirstLeft, newestFirstRight);
    }
   #endif

   #if defined(__x86_64__) && defined(__GNUC__)
    // firstPartitionSums with both ears in one register: lanes 0-7 the left ear's eight frames, lanes 8-15 the
    // right's, multiplied by each tap's pair laid out in advance (eight copies of the left ear's tap, eight of the
    // right's). Lane for lane the same multiply-adds in the same order, so the same sums, bit for bit.
    __attribute__ ((target ("avx512f,avx512vl,avx512dq,avx512bw,avx2,fma")))
    void firstPartitionSumsAvx512 (const float* history, const float* pairs, size_t taps, float* newestFirstLeft,
                                   float* newestFirstRight) noexcept
    {
        __m512 acc[4] { _mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps() };
        for (size_t k = 0; k < taps; k += 4)
            for (size_t u = 0; u < 4; ++u)
            {
                const auto h = _mm512_broadcast_f32x8 (_mm256_loadu_ps (history + k + u));
                acc[u] = _mm512_fmadd_ps (h, _mm512_loadu_ps (pairs + 16 * (k + u)), acc[u]);
            }

        const auto sum = _mm512_add_ps (_mm512_add_ps (acc[0], acc[1]), _mm512_add_ps (acc[2], acc[3]));
        _mm256_storeu_ps (newestFirstLeft, _mm512_castps512_ps256 (sum));
        _mm256_storeu_ps (newestFirstRight, _mm512_extractf32x8_ps (sum, 1));
    }
   #endif

   #if defined(__x86_64__) && defined(__GNUC__)
    // firstPartitionSums for 32 frames, newest first, sixteen to a register: each tap's values are loaded once for
    // both registers. Lane for lane the same multiply-adds in the same order, so the same sums, bit for bit.
    __attribute__ ((target ("avx512f,avx512vl,avx512dq,avx512bw,avx2,fma")))
    void firstPartitionSums32Avx512 (const float* history, const float* left, const float* right, size_t taps,
                                     float* newestFirstLeft, float* newestFirstRight) noexcept
    {
        __m512 newerLeft[4], newerRight[4], olderLeft[4], olderRight[4];
        for (size_t u = 0; u < 4; ++u)
            newerLeft[u] = newerRight[u] = olderLeft[u] = olderRight[u] = _mm512_setzero_ps();

        // The older frames' history at tap k is the newer frames' at tap k + 16: each window of the history is
        // loaded once, for tap j of the newer frames and tap j - 16 of the older ones.
        for (size_t j = 0; j < taps + 16; j += 4)
            for (size_t u = 0; u < 4; ++u)
            {
                const auto window = _mm512_loadu_ps (history + j + u);
                if (j < taps)
                {
                    newerLeft[u] = _mm512_fmadd_ps (window, _mm512_set1_ps (left[j + u]), newerLeft[u]);
                    newerRight[u] = _mm512_fmadd_ps (window, _mm512_set1_ps (right[j + u]), newerRight[u]);
                }
                if (j >= 16)
                {
                    olderLeft[u] = _mm512_fmadd_ps (window, _mm512_set1_ps (left[j + u - 16]), olderLeft[u]);
                    olderRight[u] = _mm512_fmadd_ps (window, _mm512_set1_ps (right[j + u - 16]), olderRight[u]);
                }
            }

        _mm512_storeu_ps (newestFirstLeft, _mm512_add_ps (_mm512_add_ps (newerLeft[0], newerLeft[1]),
                                                          _mm512_add_ps (newerLeft[2], newerLeft[3])));
        _mm512_storeu_ps (newestFirstLeft + 16, _mm512_add_ps (_mm512_add_ps (olderLeft[0], olderLeft[1]),
                                                               _mm512_add_ps (olderLeft[2], olderLeft[3])));
        _mm512_storeu_ps (newestFirstRight, _mm512_add_ps (_mm512_add_ps (newerRight[0], newerRight[1]),
                                                           _mm512_add_ps (newerRight[2], newerRight[3])));
        _mm512_storeu_ps (newestFirstRight + 16, _mm512_add_ps (_mm512_add_ps (olderRight[0], olderRight[1]),
                                                                _mm512_add_ps (olderRight[2], olderRight[3])));
    }
   #endif

    // Adds the first partition's outputs of `count` queued frames, oldest first. The taps are read up to the next
    // multiple of 8, where they are silent.
    void addFirstPartition (const float* history, const float* left, const float* right, const float* pairs, int taps,
                            int count, float* outLeft, float* outRight) noexcept
    {
        juce::ignoreUnused (pairs); // read only by the AVX-512 sums
        alignas (32) float newestFirstLeft[8], newestFirstRight[8];
        const auto padded = static_cast<size_t> ((taps + 7) / 8 * 8);

       #if defined(__x86_64__) && defined(__GNUC__)
        if (binauralCodeUsesAvx512())
            firstPartitionSumsAvx512 (history, pairs, padded, newestFirstLeft, newestFirstRight);
        else if (binauralCodeUsesAvx2())
            firstPartitionSumsAvx2 (history, left, right, padded, newestFirstLeft, newestFirstRight);
        else
       #endif
            firstPartitionSums<false> (history, left, right, padded, newestFirstLeft, newestFirstRight);

        for (int j = 0; j < count; ++j)
        {
            outLeft[j] += newestFirstLeft[count - 1 - j];
            outRight[j] += newestFirstRight[count - 1 - j];
        }
    }

   #if defined(__x86_64__) && defined(__GNUC__)
    __attribute__ ((target ("avx2")))
    void dotProductsAvx2 (const float* history, const float* left, const float* right, size_t blocks,
                          float& leftSum, float& rightSum) noexcept
    {
        dotProducts<true> (history, left, right, blocks, leftSum, rightSum);
    }
   #endif
}

void binauralTapDotProduct (const float* history, const float* leftTaps, const float* rightTaps, int count,
                            float& leftSum, float& rightSum) noexcept
{
    const auto blocks = (static_cast<size_t> (juce::jlimit (0, maxBinauralTaps, count)) + 7) / 8;

   #if defined(__x86_64__) && defined(__GNUC__)
    if (binauralCodeUsesAvx2())
        return dotProductsAvx2 (history, leftTaps, rightTaps, blocks, leftSum, rightSum);
   #endif

    dotProducts<false> (history, leftTaps, rightTaps, blocks, leftSum, rightSum);
}

void applyBinauralFilter (BinauralHistoryRing& ring, const std::array<float, maxBinauralTaps>& leftTaps,
                          const std::array<float, maxBinauralTaps>& rightTaps, int tapCount, float x,
                          float& outLeft, float& outRight) noexcept
{
    if (tapCount <= 0)
    {
        outLeft += 0.70710678f * x;
        outRight += 0.70710678f * x;
        return;
    }

    ring.push (x);
    float leftSum = 0.0f, rightSum = 0.0f;
    binauralTapDotProduct (ring.history(), leftTaps.data(), rightTaps.data(), tapCount, leftSum, rightSum);
    outLeft += leftSum;
    outRight += rightSum;
}

//==============================================================================
void BinauralVoiceFilter::reset() noexcept
{
    pending = 0;

    // Nothing has been queued since the last reset (a voice placed in stereo): all is still silent.
    if (pushed == 0)
        return;

    for (auto& ring : rings)
        ring.clear();

    for (auto& ring : inputSpectra)
        for (auto& spectrum : ring)
            spectrum.clear();

    for (auto* later : { &laterLeft, &laterRight })
        for (auto& block : *later)
            block.fill (0.0f);

    pushed = 0;
}

void BinauralVoiceFilter::start (PanRenderConfig& config) noexcept
{
    prepareTaps (config);
    makeFirstPartitionPairs (config);
    makeTapSpectra (config);
    reset();
}

void BinauralVoiceFilter::retune (PanRenderConfig& config) noexcept
{
    prepareTaps (config);
    makeFirstPartitionPairs (config);
    makeTapSpectra (config);

    // The current block's later partitions were worked out with the old taps; on a block boundary the next frame
    // works them out anyway.
    if (pushed % binauralPartitionLength != 0)
        computeLaterPartitions (pushed / binauralPartitionLength);
}

void BinauralVoiceFilter::prepareTaps (PanRenderConfig& config) noexcept
{
    config.tapCount = juce::jlimit (0, maxBinauralTaps, config.tapCount);
    config.paired = config.paired && config.tapCount > 0;

    // The vectorised sums read up to the next multiple of 8: those taps must be silent.
    const auto padded = static_cast<size_t> (juce::jmin (maxBinauralTaps, (config.tapCount + 7) / 8 * 8));
    for (auto& set : config.taps)
        std::fill (set.begin() + config.tapCount, set.begin() + static_cast<std::ptrdiff_t> (padded), 0.0f);
}

void BinauralVoiceFilter::makeFirstPartitionPairs (const PanRenderConfig& config) noexcept
{
    if (! binauralCodeUsesAvx512())
        return;

    // Up to the padded end of the partition, where prepareTaps has silenced the taps.
    const auto taps = static_cast<size_t> (juce::jmin (binauralPartitionLength, (config.tapCount + 7) / 8 * 8));
    for (size_t set = 0; set < (config.paired ? 2u : 1u); ++set)
    {
        auto* pairs = firstPartitionPairs[set].data();
        for (size_t k = 0; k < taps; ++k)
        {
            std::fill (pairs + 16 * k, pairs + 16 * k + 8, config.taps[2 * set][k]);
            std::fill (pairs + 16 * k + 8, pairs + 16 * k + 16, config.taps[2 * set + 1][k]);
        }
    }
}

void BinauralVoiceFilter::makeTapSpectra (const PanRenderConfig& config) noexcept
{
    constexpr auto length = binauralPartitionLength;
    // The inverse transform is not scaled: the taps carry its 1 / N (a power of two, so exactly).
    constexpr auto scale = 1.0f / static_cast<float> (binauralTransformLength);

    laterPartitions = juce::jlimit (0, maxBinauralSpectralPartitions, (config.tapCount + length - 1) / length - 1);
    pairedSpectra = config.paired;

    alignas (32) std::array<float, binauralTransformLength> left {}, right {};
    for (size_t set = 0; set < (pairedSpectra ? 2u : 1u); ++set)
        for (int partition = 1; partition <= laterPartitions; ++partition)
        {
            const auto& leftTaps = config.taps[2 * set];
            const auto& rightTaps = config.taps[2 * set + 1];

            for (int k = 0; k < length; ++k)
            {
                const auto tap = partition * length + k;
                const bool used = tap < config.tapCount;
                left[static_cast<size_t> (k)] = used ? leftTaps[static_cast<size_t> (tap)] * scale : 0.0f;
                right[static_cast<size_t> (k)] = used ? rightTaps[static_cast<size_t> (tap)] * scale : 0.0f;
            }

            const auto index = static_cast<size_t> (partition - 1);
            forwardBinauralSpectra (left.data(), right.data(), tapSpectra[2 * set][index], tapSpectra[2 * set + 1][index]);
        }
}

// On a block boundary: the spectrum of the last two input blocks joins the history, and the later partitions'
// share of the new block is worked out from it and the blocks before it (overlap-save).
void BinauralVoiceFilter::beforePush() noexcept
{
    if (pushed == 0 || pushed % binauralPartitionLength != 0)
        return;

    const auto block = pushed / binauralPartitionLength;
    const auto slot = static_cast<size_t> ((block - 1) & (inputBlocksKept - 1));

    // The rings hold the last two blocks newest first. Only paired sets read the second ring's spectra; otherwise
    // it is left out of the transform.
    forwardBinauralSpectraNewestFirst (rings[0].history(), pairedSpectra ? rings[1].history() : nullptr,
                                       inputSpectra[0][slot], inputSpectra[1][slot]);
    computeLaterPartitions (block);
}

void BinauralVoiceFilter::computeLaterPartitions (int64_t block) noexcept
{
    auto& toLeft = laterLeft[static_cast<size_t> (block & 1)];
    auto& toRight = laterRight[static_cast<size_t> (block & 1)];

    // Input block b - p meets partition p. Blocks before the start are silent: the partitions that meet them add
    // nothing and are left out, so a hit's first blocks sum only the partitions its input has reached.
    const auto reached = static_cast<int> (std::clamp<int64_t> (block, 0, laterPartitions));
    if (reached <= 0)
    {
        toLeft.fill (0.0f);
        toRight.fill (0.0f);
        return;
    }

    // Only the first `reached` entries are set and read.
    std::array<const BinauralSpectrum*, maxBinauralSpectralPartitions> firstInputs, secondInputs;
    for (int partition = 1; partition <= reached; ++partition)
    {
        const auto slot = static_cast<size_t> ((block - partition) & (inputBlocksKept - 1));
        firstInputs[static_cast<size_t> (partition - 1)] = &inputSpectra[0][slot];
        secondInputs[static_cast<size_t> (partition - 1)] = &inputSpectra[1][slot];
    }

    auto& sumLeft = laterSums[0];
    auto& sumRight = laterSums[1];
    sumBinauralPartitions (firstInputs.data(), tapSpectra[0].data(), tapSpectra[1].data(), reached, sumLeft, sumRight);
    if (pairedSpectra)
        accumulateBinauralPartitions (secondInputs.data(), tapSpectra[2].data(), tapSpectra[3].data(), reached,
                                      sumLeft, sumRight);

    // Overlap-save: the second half of the inverse is the new block's share.
    inverseBinauralSpectraLaterHalves (sumLeft, sumRight, toLeft.data(), toRight.data());
}

void BinauralVoiceFilter::pushMono (float x) noexcept
{
    jassert (pending < maxPending);
    beforePush();
    rings[0].push (x);
    ++pushed;
    pending = juce::jmin (pending + 1, maxPending);
}

void BinauralVoiceFilter::pushStereo (const PanRenderConfig& config, float left, float right) noexcept
{
    if (! config.paired)
    {
        pushMono ((left + right) * 0.5f);
        return;
    }

    jassert (pending < maxPending);
    beforePush();
    rings[0].push (left);
    rings[1].push (right);
    ++pushed;
    pending = juce::jmin (pending + 1, maxPending);
}

void BinauralVoiceFilter::flush (const PanRenderConfig& config, float* outLeft, float* outRight) noexcept
{
    const auto count = pending;
    pending = 0;

    if (count <= 0)
        return;

    if (config.tapCount <= 0)
    {
        const auto* history = rings[0].history();
        for (int j = 0; j < count; ++j)
        {
            const auto x = history[count - 1 - j];
            outLeft[j] += 0.70710678f * x;
            outRight[j] += 0.70710678f * x;
        }
        return;
    }

    // The first partition, summed directly.
    static_assert (maxPending <= 8, "the first partition's sums hold eight frames");
    addFirstPartitions (config, 0, count, outLeft, outRight);

    if (config.paired)
        addFirstPartitions (config, 1, count, outLeft, outRight);

    addLaterPartitions (count, outLeft, outRight);
}

// The first partition of the last `count` frames pushed into the set's ring, eight frames at a time.
void BinauralVoiceFilter::addFirstPartitions (const PanRenderConfig& config, int set, int count, float* outLeft,
                                              float* outRight) const noexcept
{
    const auto s = static_cast<size_t> (set);
    const auto* history = rings[s].history();
    const auto directTaps = juce::jmin (config.tapCount, binauralPartitionLength);
    auto end = count;

   #if defined(__x86_64__) && defined(__GNUC__)
    // Longer runs 32 frames at a time.
    if (count > 8 && binauralCodeUsesAvx512())
    {
        const auto padded = static_cast<size_t> ((directTaps + 7) / 8 * 8);
        for (; end > 8; end -= 32)
        {
            alignas (64) float newestFirstLeft[32], newestFirstRight[32];
            firstPartitionSums32Avx512 (history + (count - end), config.taps[2 * s].data(), config.taps[2 * s + 1].data(),
                                        padded, newestFirstLeft, newestFirstRight);
            const auto n = std::min (32, end);
            auto* toLeft = outLeft + end - n;
            auto* toRight = outRight + end - n;
            for (int j = 0; j < n; ++j)
            {
                toLeft[j] += newestFirstLeft[n - 1 - j];
                toRight[j] += newestFirstRight[n - 1 - j];
            }
        }
    }
   #endif

    for (; end > 0; end -= 8)
    {
        const auto n = std::min (8, end);
        addFirstPartition (history + (count - end), config.taps[2 * s].data(), config.taps[2 * s + 1].data(),
                           firstPartitionPairs[s].data(), directTaps, n, outLeft + end - n, outRight + end - n);
    }
}

// The later partitions of the last `count` frames, worked out at the block boundaries: they lie in one block or two.
void BinauralVoiceFilter::addLaterPartitions (int count, float* outLeft, float* outRight) const noexcept
{
    for (int j = 0; j < count;)
    {
        const auto frame = pushed - count + j;
        const auto block = static_cast<size_t> ((frame / binauralPartitionLength) & 1);
        const auto index = static_cast<int> (frame % binauralPartitionLength);
        const auto run = std::min (count - j, binauralPartitionLength - index);
        const auto* fromLeft = laterLeft[block].data() + index;
        const auto* fromRight = laterRight[block].data() + index;
        for (int i = 0; i < run; ++i)
        {
            outLeft[j + i] += fromLeft[i];
            outRight[j + i] += fromRight[i];
        }
        j += run;
    }
}

void BinauralVoiceFilter::addMonoFrames (const PanRenderConfig& config, const float* values, int count,
                                         float* outLeft, float* outRight) noexcept
{
    jassert (pending == 0);
    pending = 0;

    for (int done = 0; done < count;)
    {
        // A run within one block: its later partitions are worked out when it starts.
        const auto run = std::min (count - done, binauralPartitionLength - static_cast<int> (pushed % binauralPartitionLength));
        beforePush();
        rings[0].pushAll (values + done, run);
        pushed += run;

        auto* toLeft = outLeft + done;
        auto* toRight = outRight + done;
        if (config.tapCount <= 0)
        {
            for (int i = 0; i < run; ++i)
            {
                toLeft[i] += 0.70710678f * values[done + i];
                toRight[i] += 0.70710678f * values[done + i];
            }
        }
        else
        {
            addFirstPartitions (config, 0, run, toLeft, toRight);
            addLaterPartitions (run, toLeft, toRight);
        }

        done += run;
    }
}

} // namespace tolvane
