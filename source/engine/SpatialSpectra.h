#pragma once

#include "engine/Spatial.h"

namespace tolvane
{

// The binaural filter sums its first taps directly and runs the rest in partitions of this many taps, each through
// spectra of twice that length (overlap-save), so the filter adds no latency.
constexpr int binauralPartitionLength = 64;
constexpr int binauralTransformLength = 2 * binauralPartitionLength;
// Partitions after the first of the longest tap set.
constexpr int maxBinauralSpectralPartitions = maxBinauralTaps / binauralPartitionLength - 1;

// Half spectrum of a real block of binauralTransformLength samples: one bin of each mirror pair (k, N - k) in re and
// im, in the transform's own order, with the real values of bin 0 in re[0] and of bin N/2 in im[0] (both have no
// imaginary part), so loops over it run in whole vectors; bin by bin products of spectra need no other order.
struct BinauralSpectrum
{
    static constexpr int bins = binauralTransformLength / 2;

    alignas (64) std::array<float, bins> re {};
    alignas (64) std::array<float, bins> im {};

    void clear() noexcept
    {
        re.fill (0.0f);
        im.fill (0.0f);
    }
};

// Whether the filter's loops run their AVX2 and FMA forms on this processor.
bool binauralCodeUsesAvx2() noexcept;
// Whether they run their AVX-512 forms, which give the same results as the AVX2 forms.
bool binauralCodeUsesAvx512() noexcept;

// The spectra of two real blocks of binauralTransformLength samples, made by one complex transform; `b` may be null
// for a silent second block.
void forwardBinauralSpectra (const float* a, const float* b, BinauralSpectrum& spectrumA,
                             BinauralSpectrum& spectrumB) noexcept;
// The same for blocks given newest first: a[t] and b[t] are elements binauralTransformLength - 1 - t.
void forwardBinauralSpectraNewestFirst (const float* a, const float* b, BinauralSpectrum& spectrumA,
                                        BinauralSpectrum& spectrumB) noexcept;

// The second halves of the two real blocks whose spectra are given, times binauralTransformLength (the inverse is not
// scaled), into a[0..binauralPartitionLength) and b[0..binauralPartitionLength); the first halves are not worked out.
void inverseBinauralSpectraLaterHalves (const BinauralSpectrum& spectrumA, const BinauralSpectrum& spectrumB,
                                        float* a, float* b) noexcept;

// Bin by bin, over count partitions p: toLeft += inputs[p] * lefts[p] and toRight += inputs[p] * rights[p].
void accumulateBinauralPartitions (const BinauralSpectrum* const* inputs, const BinauralSpectrum* lefts,
                                   const BinauralSpectrum* rights, int count, BinauralSpectrum& toLeft,
                                   BinauralSpectrum& toRight) noexcept;
// The same sums into toLeft and toRight from zero, whatever they held: toLeft = sum of inputs[p] * lefts[p], and so
// on, the same values as accumulating into silent spectra.
void sumBinauralPartitions (const BinauralSpectrum* const* inputs, const BinauralSpectrum* lefts,
                            const BinauralSpectrum* rights, int count, BinauralSpectrum& toLeft,
                            BinauralSpectrum& toRight) noexcept;

} // namespace tolvane
