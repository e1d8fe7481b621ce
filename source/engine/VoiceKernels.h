#pragma once

#include "engine/VoiceMath.h"

// Marks a voice's render function whose loops run on wider vectors where the processor has them: GCC builds it
// three times (AVX-512, AVX2 and the baseline) and picks one when the program loads. No build fuses multiplies and
// adds (AVX-512 would, unless told not to), so all give the same results, bit for bit. Functions they call inline
// are marked forcedinline: one of different options is not otherwise inlined. Not under ThreadSanitizer: its
// instrumented resolver runs at load, before the sanitizer's runtime, and crashes.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && ! defined(__SANITIZE_THREAD__)
 #define TOLVANE_VOICE_WIDE_VECTORS \
     __attribute__ ((target_clones ("arch=x86-64-v4", "avx2", "default"), optimize ("fp-contract=off")))
#else
 #define TOLVANE_VOICE_WIDE_VECTORS
#endif

namespace tolvane
{
namespace
{
    // ExpEnvelope::fill, a decay as eight interleaved products, four to a vector (two vectors of SSE2 where wider
    // ones are missing), each multiplied by decay^8 (so the chain of dependent multiplications is half as long as
    // with four): the values differ from fill's by double rounding, a few 1e-16, and as floats almost never.
    forcedinline void fillEnvelope (ExpEnvelope& e, float* out, int count) noexcept
    {
       #if defined(__SSE2__) && defined(__GNUC__)
        if (e.index >= e.peak)
        {
            typedef double Doubles __attribute__ ((vector_size (32)));
            typedef float Floats __attribute__ ((vector_size (16)));
            const auto d = e.decay, d2 = d * d, d4 = d2 * d2, d8 = d4 * d4;
            const auto x = e.value, x4 = x * d4;
            Doubles low { x, x * d, x * d2, x * d2 * d }, high { x4, x4 * d, x4 * d2, x4 * d2 * d };
            const Doubles step { d8, d8, d8, d8 };
            int i = 0;
            for (; i + 8 <= count; i += 8)
            {
                const auto first = __builtin_convertvector (low, Floats), second = __builtin_convertvector (high, Floats);
                std::memcpy (out + i, &first, sizeof (first));
                std::memcpy (out + i + 4, &second, sizeof (second));
                low *= step;
                high *= step;
            }

            double rest[8];
            std::memcpy (rest, &low, sizeof (low));
            std::memcpy (rest + 4, &high, sizeof (high));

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
