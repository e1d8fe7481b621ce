#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <type_traits>

#if JUCE_USE_SSE_INTRINSICS
 #include <xmmintrin.h>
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
        scalarRows (first, std::min (count, first + rowsDone), done);
        first += rowsDone;
    }
   #endif
}

} // namespace tolvane
