#pragma once

#include "engine/Spatial.h"

namespace tolvane
{

// Past input samples of one binaural filter. Every sample is stored twice, half a buffer apart, and new samples
// are written going backwards, so that the newest sample and the 1023 before it always lie side by side in
// memory: history()[k] is the input of k samples ago.
class BinauralHistoryRing
{
public:
    void clear() noexcept;
    void push (float x) noexcept;
    const float* history() const noexcept { return samples.data() + newest; }

private:
    alignas (64) std::array<float, 2 * maxBinauralTaps> samples {};
    size_t newest = 0;
};

// Sums history[k] * leftTaps[k] and history[k] * rightTaps[k] over k < count (count 0..1024). Taps from count up
// to the next multiple of 16 must be zero: the vectorised loop reads them.
void binauralTapDotProducts (const float* history, const float* leftTaps, const float* rightTaps, int count,
                             float& leftSum, float& rightSum) noexcept;

// The binaural filter of one input sample on one ring with one tap set, added to the outputs. With no taps the
// input goes to both outputs at 0.7071.
inline void applyBinauralFilter (BinauralHistoryRing& ring, const std::array<float, maxBinauralTaps>& leftTaps,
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
    binauralTapDotProducts (ring.history(), leftTaps.data(), rightTaps.data(), tapCount, leftSum, rightSum);
    outLeft += leftSum;
    outRight += rightSum;
}

} // namespace tolvane
