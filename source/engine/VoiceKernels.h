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
    // ExpEnvelope::fill, a decay as eight interleaved products, two to a vector, each multiplied by decay^8 (so the
    // chain of dependent multiplications is half as long as with four): the values differ from fill's by double
    // rounding, a few 1e-16, and as floats almost never.
    forcedinline void fillEnvelope (ExpEnvelope& e, float* out, int count) noexcept
    {
       #if defined(__SSE2__)
        if (e.index >= e.peak)
        {
            const auto d = e.decay, d2 = d * d, d4 = d2 * d2, d8 = d4 * d4;
            const auto x = e.value, x4 = x * d4;
            __m128d v[4] { _mm_setr_pd (x, x * d), _mm_setr_pd (x * d2, x * d2 * d),
                           _mm_setr_pd (x4, x4 * d), _mm_setr_pd (x4 * d2, x4 * d2 * d) };
            const auto step = _mm_set1_pd (d8);
            int i = 0;
            for (; i + 8 <= count; i += 8)
            {
                _mm_storeu_ps (out + i, _mm_movelh_ps (_mm_cvtpd_ps (v[0]), _mm_cvtpd_ps (v[1])));
                _mm_storeu_ps (out + i + 4, _mm_movelh_ps (_mm_cvtpd_ps (v[2]), _mm_cvtpd_ps (v[3])));
                for (auto& pair : v)
                    pair = _mm_mul_pd (pair, step);
            }

            alignas (16) double rest[8];
            for (size_t k = 0; k < 4; ++k)
                _mm_store_pd (rest + 2 * k, v[k]);

            const auto left = count - i;
            for (int k = 0; k < left; ++k)
                out[i + k] = static_cast<float> (rest[k]);

            e.value = rest[left];
            e.index += count;
            return;
        }
       #endif
        e.fill (out, count);
    }
}
} // namespace tolvane
