#pragma once

#include <vector>

// Real transforms of 64 to 2048 points for the spectral filter and the speakers' convolution, shared by the whole
// process. With FFTW they run on plans made once for aligned, separate input and output rows, which lets FFTW use
// its SIMD kernels (the framework's FFTW engine plans in place and unaligned, which rules them out); FFTW runs one
// plan on different rows from several threads at once. Without FFTW the framework's transform does the work.
namespace tolvane::labfft
{
constexpr int minOrder = 6, maxOrder = 11;
// Extra floats a row needs so that an aligned start fits in it.
constexpr int alignmentSlack = 16;

// Makes the transforms of every order once (message thread); false when they could not be made.
bool prepare();
bool isReady (int order) noexcept;

// The first 64-byte aligned float of a row sized with alignmentSlack to spare; every row's aligned start has the
// same alignment, as the shared plans need.
float* alignedStart (std::vector<float>& row) noexcept;

// real[0..N) to the N / 2 + 1 bins, interleaved (re, im), in complex; scratch (2 N floats) serves the framework's
// transform only. Rows are aligned starts.
void forward (int order, const float* real, float* complex, float* scratch) noexcept;
// The N / 2 + 1 bins of complex (overwritten) back to N real samples in real, times N (unnormalised).
void inverse (int order, float* complex, float* real, float* scratch) noexcept;
} // namespace tolvane::labfft
