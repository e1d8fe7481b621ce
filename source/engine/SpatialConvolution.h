#pragma once

#include "engine/Spatial.h"

namespace tolvane
{

// Past input samples of one binaural filter. Every sample is stored twice, one period apart, and new samples are
// written going backwards, so the newest samples always lie side by side in memory: history()[k] is the input of
// k samples ago, for k up to the period minus one (the 1024 taps plus a few pending outputs).
class BinauralHistoryRing
{
public:
    static constexpr size_t period = maxBinauralTaps + 16;

    void clear() noexcept;
    void push (float x) noexcept;
    const float* history() const noexcept { return samples.data() + newest; }

private:
    alignas (64) std::array<float, 2 * period> samples {};
    size_t newest = 0;
};

// The most outputs one call of binauralTapDotProducts computes.
constexpr int maxBinauralOutputsPerCall = 6;

// The filter sums of `outputs` (1..4) consecutive samples, the newest last: for output j the sums run over
// k < count of history[k + outputs - 1 - j] times leftTaps[k] and times rightTaps[k]. Taps from count up to the
// next multiple of 8 must be zero (the vectorised loop reads them). The order of additions is the same for every
// value of outputs and every instruction set, so the result does not depend on how a signal is cut into calls.
void binauralTapDotProducts (const float* history, const float* leftTaps, const float* rightTaps, int count,
                             int outputs, float* leftSums, float* rightSums) noexcept;

// The binaural filter of one input sample on one ring with one tap set, added to the outputs. With no taps the
// input goes to both outputs at 0.7071.
void applyBinauralFilter (BinauralHistoryRing& ring, const std::array<float, maxBinauralTaps>& leftTaps,
                          const std::array<float, maxBinauralTaps>& rightTaps, int tapCount, float x,
                          float& outLeft, float& outRight) noexcept;

// The history of a voice's binaural placement. Input frames are queued one at a time and filtered through the
// hit's tap sets (a PanRenderConfig) a few at a time (`flush`), which lets the filter share every tap load between
// several outputs. The result equals filtering each frame on its own.
class BinauralVoiceFilter
{
public:
    static constexpr int maxPending = maxBinauralOutputsPerCall;

    // Silent history, empty queue.
    void reset() noexcept;
    // Readies the tap sets of a new hit (count clamped to 0..1024, taps past it silenced) and silences the history.
    void start (PanRenderConfig& config) noexcept;
    // Readies new tap sets for the running signal, keeping the history (a placement changed mid-note).
    static void prepareTaps (PanRenderConfig& config) noexcept;

    int getPendingCount() const noexcept { return pending; }

    // Queue a mono value (first set), or a stereo pair: with paired sets the left value runs through the first set
    // and the right through the second, otherwise their mean runs through the first. Flush before the queue is full.
    void pushMono (float x) noexcept;
    void pushStereo (const PanRenderConfig& config, float left, float right) noexcept;

    // Adds the outputs of the queued frames, oldest first, to outLeft[i] and outRight[i], and empties the queue.
    // `config` is the one given to start().
    void flush (const PanRenderConfig& config, float* outLeft, float* outRight) noexcept;

private:
    std::array<BinauralHistoryRing, 2> rings;
    int pending = 0;
};

} // namespace tolvane
