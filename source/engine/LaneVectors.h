#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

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

} // namespace tolvane
