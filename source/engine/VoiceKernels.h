#pragma once

#include "engine/VoiceMath.h"

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

// Marks a voice's render function whose loops run on wider vectors where the processor has them: GCC builds it
// twice (AVX2 and the baseline) and picks one when the program loads. Neither build fuses multiplies and adds, so
// both give the same results, bit for bit. Not under ThreadSanitizer: its instrumented resolver runs at load,
// before the sanitizer's runtime, and crashes.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && ! defined(__SANITIZE_THREAD__)
 #define TOLVANE_VOICE_WIDE_VECTORS __attribute__ ((target_clones ("avx2", "default")))
#else
 #define TOLVANE_VOICE_WIDE_VECTORS
#endif

namespace tolvane
{
namespace
{
    // ExpEnvelope::fill, with the four interleaved products of a decay two to a vector: the same products and
    // conversions, so the same values.
    inline void fillEnvelope (ExpEnvelope& e, float* out, int count) noexcept
    {
       #if defined(__SSE2__)
        if (e.index >= e.peak)
        {
            const auto d2 = e.decay * e.decay, d4 = d2 * d2;
            auto low = _mm_setr_pd (e.value, e.value * e.decay);
            auto high = _mm_setr_pd (e.value * d2, e.value * d2 * e.decay);
            const auto step = _mm_set1_pd (d4);
            int i = 0;
            for (; i + 4 <= count; i += 4)
            {
                _mm_storeu_ps (out + i, _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high)));
                low = _mm_mul_pd (low, step);
                high = _mm_mul_pd (high, step);
            }

            alignas (16) double v[4];
            _mm_store_pd (v, low);
            _mm_store_pd (v + 2, high);
            const auto rest = count - i;
            for (int k = 0; k < rest; ++k)
                out[i + k] = static_cast<float> (v[k]);

            e.value = v[rest];
            e.index += count;
            return;
        }
       #endif
        e.fill (out, count);
    }
}
} // namespace tolvane
