#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <type_traits>

#if JUCE_USE_SSE_INTRINSICS
 #include <xmmintrin.h>
#endif

#if JUCE_USE_SSE_INTRINSICS && defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) \
    && ! defined(__SANITIZE_THREAD__)
 #include <immintrin.h>
 #define TOLVANE_WIDE_KERNELS 1
 #define TOLVANE_WIDE_BEGIN _Pragma ("GCC push_options") _Pragma ("GCC target (\"avx2\")")
 #define TOLVANE_WIDE_END _Pragma ("GCC pop_options")
#else
 #define TOLVANE_WIDE_KERNELS 0
#endif

namespace tolvane
{

#if JUCE_USE_SSE_INTRINSICS
// Runs recursive filters side by side, one per vector slot, in `groups` groups of four: the first
// count - count % 4 samples of each of the 4 x groups rows are loaded four at a time and transposed so that each
// vector holds one sample of four rows; step (group, x, index) gets them in sample order, the groups' steps of one
// sample interleaved so that their chains of dependent operations overlap; its results are transposed back into
// the rows. step keeps each group's filter state in vectors of its own. Returns how many samples were done; the
// rest are the caller's.
template <size_t groups, typename Step>
int runRowsSideBySide (float* const* rows, int count, Step&& step) noexcept
{
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        __m128 v[groups][4];

        for (size_t g = 0; g < groups; ++g)
        {
            for (size_t k = 0; k < 4; ++k)
                v[g][k] = _mm_loadu_ps (rows[4 * g + k] + i);

            _MM_TRANSPOSE4_PS (v[g][0], v[g][1], v[g][2], v[g][3]);
        }

        for (size_t k = 0; k < 4; ++k)
            for (size_t g = 0; g < groups; ++g)
                v[g][k] = step (g, v[g][k], i + static_cast<int> (k));

        for (size_t g = 0; g < groups; ++g)
        {
            _MM_TRANSPOSE4_PS (v[g][0], v[g][1], v[g][2], v[g][3]);

            for (size_t k = 0; k < 4; ++k)
                _mm_storeu_ps (rows[4 * g + k] + i, v[g][k]);
        }
    }

    return i;
}
#endif

// Kernels on eight-float vectors, for processors that have them: built for AVX2 alongside the baseline and chosen
// at run time by wideVectorsAvailable(). Code that uses them sits between TOLVANE_WIDE_BEGIN and TOLVANE_WIDE_END.
// They do the same operations on each value as the four-wide code, without fused multiply-adds, so the results are
// the same to the bit. Not under ThreadSanitizer, as with the voices' clones.
#if TOLVANE_WIDE_KERNELS
inline const bool wideVectorsPresent = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();

inline bool wideVectorsAvailable() noexcept { return wideVectorsPresent; }

TOLVANE_WIDE_BEGIN
// Eight vectors of eight floats transposed in place.
inline void transposeEight (__m256 (&v)[8]) noexcept
{
    const auto t0 = _mm256_unpacklo_ps (v[0], v[1]), t1 = _mm256_unpackhi_ps (v[0], v[1]);
    const auto t2 = _mm256_unpacklo_ps (v[2], v[3]), t3 = _mm256_unpackhi_ps (v[2], v[3]);
    const auto t4 = _mm256_unpacklo_ps (v[4], v[5]), t5 = _mm256_unpackhi_ps (v[4], v[5]);
    const auto t6 = _mm256_unpacklo_ps (v[6], v[7]), t7 = _mm256_unpackhi_ps (v[6], v[7]);
    const auto u0 = _mm256_shuffle_ps (t0, t2, 0x44), u1 = _mm256_shuffle_ps (t0, t2, 0xee);
    const auto u2 = _mm256_shuffle_ps (t1, t3, 0x44), u3 = _mm256_shuffle_ps (t1, t3, 0xee);
    const auto u4 = _mm256_shuffle_ps (t4, t6, 0x44), u5 = _mm256_shuffle_ps (t4, t6, 0xee);
    const auto u6 = _mm256_shuffle_ps (t5, t7, 0x44), u7 = _mm256_shuffle_ps (t5, t7, 0xee);
    v[0] = _mm256_permute2f128_ps (u0, u4, 0x20);
    v[1] = _mm256_permute2f128_ps (u1, u5, 0x20);
    v[2] = _mm256_permute2f128_ps (u2, u6, 0x20);
    v[3] = _mm256_permute2f128_ps (u3, u7, 0x20);
    v[4] = _mm256_permute2f128_ps (u0, u4, 0x31);
    v[5] = _mm256_permute2f128_ps (u1, u5, 0x31);
    v[6] = _mm256_permute2f128_ps (u2, u6, 0x31);
    v[7] = _mm256_permute2f128_ps (u3, u7, 0x31);
}

// runRowsSideBySide on 8 x groups rows, eight rows to a step's vector, eight samples at a time: a group's eight rows
// are transposed into vectors of one sample each, its steps run sample after sample and the results are transposed
// back, then the next group's. A group's eight samples fit in registers, and the processor overlaps one group's
// chain of steps with the next one's, as their states are apart.
template <size_t groups, typename Step>
int runRowsSideBySideWide (float* const* rows, int count, Step&& step) noexcept
{
    const auto whole = count / 8 * 8;

    for (int i = 0; i < whole; i += 8)
        for (size_t g = 0; g < groups; ++g)
        {
            __m256 v[8];
            for (size_t k = 0; k < 8; ++k)
                v[k] = _mm256_loadu_ps (rows[8 * g + k] + i);

            transposeEight (v);

            for (size_t k = 0; k < 8; ++k)
                v[k] = step (g, v[k], i + static_cast<int> (k));

            transposeEight (v);

            for (size_t k = 0; k < 8; ++k)
                _mm256_storeu_ps (rows[8 * g + k] + i, v[k]);
        }

    return whole;
}
TOLVANE_WIDE_END
#else
inline bool wideVectorsAvailable() noexcept { return false; }
#endif

// Recursive filters of one kind, one per row, run in place side by side: a row's value x becomes
// step (x, state, parameter), with the row's own state (read from and written back to *states[row]) and parameter.
// vectorStep does on four rows at once exactly what scalarStep does on one. Rows are taken four to a vector (spare
// rows fill the last vector) and up to four vectors at a time; samples past the last whole four run scalarStep.
template <typename VectorStep, typename ScalarStep>
void runChainsSideBySide (float* const* rows, float* const* states, const float* parameters, int count, int numSamples,
                          VectorStep&& vectorStep, ScalarStep&& scalarStep) noexcept
{
    constexpr int maxLength = 64, maxRows = 36;
    jassert (numSamples <= maxLength && count <= maxRows);
    numSamples = std::min (numSamples, maxLength);

    auto scalarRows = [&] (int first, int last, int from)
    {
        for (int r = first; r < last; ++r)
        {
            auto* row = rows[r];
            auto state = *states[r];
            const auto parameter = parameters[r];
            for (int i = from; i < numSamples; ++i)
                row[i] = scalarStep (row[i], state, parameter);
            *states[r] = state;
        }
    };

   #if JUCE_USE_SSE_INTRINSICS
    if (count < 2 || count > maxRows || numSamples < 4)
   #else
    juce::ignoreUnused (vectorStep);
   #endif
    {
        scalarRows (0, count, 0);
        return;
    }

   #if JUCE_USE_SSE_INTRINSICS

    // The rows padded to whole vectors.
    float spareRows[3][maxLength];
    float spareStates[3] {};
    float* all[maxRows + 3];
    float* allStates[maxRows + 3];
    float allParameters[maxRows + 3];
    const auto padded = (count + 3) / 4 * 4;

    for (int r = 0; r < padded; ++r)
    {
        const bool real = r < count;
        all[r] = real ? rows[r] : spareRows[r - count];
        if (! real)
            std::fill (all[r], all[r] + numSamples, 0.0f);
        allStates[r] = real ? states[r] : spareStates + (r - count);
        allParameters[r] = real ? parameters[r] : parameters[0];
    }

    auto runGroups = [&] (auto groupCount, int firstRow)
    {
        constexpr size_t groups = decltype (groupCount)::value;
        __m128 state[groups], parameter[groups];
        for (size_t g = 0; g < groups; ++g)
        {
            const auto r = static_cast<size_t> (firstRow) + 4 * g;
            state[g] = _mm_setr_ps (*allStates[r], *allStates[r + 1], *allStates[r + 2], *allStates[r + 3]);
            parameter[g] = _mm_loadu_ps (allParameters + r);
        }

        const auto done = runRowsSideBySide<groups> (all + firstRow, numSamples, [&] (size_t g, __m128 x, int)
        {
            return vectorStep (x, state[g], parameter[g]);
        });

        for (size_t g = 0; g < groups; ++g)
        {
            alignas (16) float values[4];
            _mm_store_ps (values, state[g]);
            for (size_t k = 0; k < 4; ++k)
                *allStates[static_cast<size_t> (firstRow) + 4 * g + k] = values[k];
        }

        return done;
    };

    for (int first = 0; first < padded;)
    {
        const auto groupsLeft = (padded - first) / 4;
        int done = 0;
        const auto rowsDone = 4 * std::min (4, groupsLeft);

        switch (std::min (4, groupsLeft))
        {
            case 4:  done = runGroups (std::integral_constant<size_t, 4>(), first); break;
            case 3:  done = runGroups (std::integral_constant<size_t, 3>(), first); break;
            case 2:  done = runGroups (std::integral_constant<size_t, 2>(), first); break;
            default: done = runGroups (std::integral_constant<size_t, 1>(), first); break;
        }

        // The samples past the last whole four, row by row.
        if (done < numSamples)
            scalarRows (first, std::min (count, first + rowsDone), done);
        first += rowsDone;
    }
   #endif
}

#if TOLVANE_WIDE_KERNELS
TOLVANE_WIDE_BEGIN
// Rows of one kind for runChainsSideBySideWide, as runChainsSideBySide takes them; vectorStep works on eight rows at
// once exactly as scalarStep on one.
template <typename VectorStep, typename ScalarStep>
struct ChainKind
{
    float* const* rows;
    float* const* states;
    const float* parameters;
    int count;
    VectorStep vectorStep;
    ScalarStep scalarStep;
};

template <typename VectorStep, typename ScalarStep>
ChainKind<VectorStep, ScalarStep> chainKind (float* const* rows, float* const* states, const float* parameters,
                                             int count, VectorStep vectorStep, ScalarStep scalarStep) noexcept
{
    return { rows, states, parameters, count, vectorStep, scalarStep };
}

// runChainsSideBySide on eight-float vectors, for rows of two kinds at once (either may have none): each kind's rows
// are padded to whole vectors with spare rows, and up to four vectors run side by side whatever their kinds, so
// that the chains of both kinds overlap. Samples past the last whole eight run the scalar steps.
template <typename KindA, typename KindB>
void runChainsSideBySideWide (const KindA& a, const KindB& b, int numSamples) noexcept
{
    constexpr int maxLength = 64, maxRows = 36, maxPadded = maxRows + 7;
    jassert (numSamples <= maxLength && a.count <= maxRows && b.count <= maxRows);
    numSamples = std::min (numSamples, maxLength);

    float spareRows[14][maxLength];
    float spareStates[14] {};
    float* rows[2 * maxPadded];
    float* states[2 * maxPadded];
    float parameters[2 * maxPadded];
    int total = 0, spares = 0;

    auto gather = [&] (const auto& kind)
    {
        const auto count = std::clamp (kind.count, 0, maxRows);
        const auto padded = (count + 7) / 8 * 8;
        for (int r = 0; r < padded; ++r, ++total)
        {
            if (r < count)
            {
                rows[total] = kind.rows[r];
                states[total] = kind.states[r];
                parameters[total] = kind.parameters[r];
                continue;
            }

            rows[total] = spareRows[spares];
            std::fill (rows[total], rows[total] + numSamples, 0.0f);
            states[total] = spareStates + spares;
            parameters[total] = kind.parameters[0];
            ++spares;
        }
        return padded / 8;
    };

    const auto groupsA = gather (a);
    const auto groups = groupsA + gather (b);
    int done = 0;

    auto runGroups = [&] (auto groupCount, int firstGroup)
    {
        constexpr size_t n = decltype (groupCount)::value;
        __m256 state[n], parameter[n];
        for (size_t g = 0; g < n; ++g)
        {
            alignas (32) float values[8];
            const auto first = 8 * (static_cast<size_t> (firstGroup) + g);
            for (size_t k = 0; k < 8; ++k)
                values[k] = *states[first + k];
            state[g] = _mm256_load_ps (values);
            parameter[g] = _mm256_loadu_ps (parameters + first);
        }

        done = runRowsSideBySideWide<n> (rows + 8 * firstGroup, numSamples, [&] (size_t g, __m256 x, int)
        {
            return static_cast<int> (g) + firstGroup < groupsA ? a.vectorStep (x, state[g], parameter[g])
                                                               : b.vectorStep (x, state[g], parameter[g]);
        });

        for (size_t g = 0; g < n; ++g)
        {
            alignas (32) float values[8];
            _mm256_store_ps (values, state[g]);
            const auto first = 8 * (static_cast<size_t> (firstGroup) + g);
            for (size_t k = 0; k < 8; ++k)
                *states[first + k] = values[k];
        }
    };

    for (int first = 0; first < groups; first += 4)
    {
        switch (std::min (4, groups - first))
        {
            case 4:  runGroups (std::integral_constant<size_t, 4>(), first); break;
            case 3:  runGroups (std::integral_constant<size_t, 3>(), first); break;
            case 2:  runGroups (std::integral_constant<size_t, 2>(), first); break;
            default: runGroups (std::integral_constant<size_t, 1>(), first); break;
        }
    }

    // The samples past the last whole eight, row by row.
    auto scalarRows = [&] (const auto& kind)
    {
        for (int r = 0; r < std::clamp (kind.count, 0, maxRows); ++r)
        {
            auto* row = kind.rows[r];
            auto state = *kind.states[r];
            for (int i = done; i < numSamples; ++i)
                row[i] = kind.scalarStep (row[i], state, kind.parameters[r]);
            *kind.states[r] = state;
        }
    };

    if (done < numSamples)
    {
        scalarRows (a);
        scalarRows (b);
    }
}
TOLVANE_WIDE_END
#endif

} // namespace tolvane
