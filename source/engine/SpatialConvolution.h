#pragma once

#include "engine/SpatialSpectra.h"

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
    // push of values[0..count) in turn, count at most the period.
    void pushAll (const float* values, int count) noexcept;
    const float* history() const noexcept { return samples.data() + newest; }

private:
    alignas (64) std::array<float, 2 * period> samples {};
    size_t newest = 0;
};

// The filter sum of the newest sample: over k < count, history[k] times leftTaps[k] and times rightTaps[k]. Taps
// from count up to the next multiple of 8 must be zero (the vectorised loop reads them). The order of additions is
// the same for every instruction set.
void binauralTapDotProduct (const float* history, const float* leftTaps, const float* rightTaps, int count,
                            float& leftSum, float& rightSum) noexcept;

// The binaural filter of one input sample on one ring with one tap set, added to the outputs. With no taps the
// input goes to both outputs at 0.7071.
void applyBinauralFilter (BinauralHistoryRing& ring, const std::array<float, maxBinauralTaps>& leftTaps,
                          const std::array<float, maxBinauralTaps>& rightTaps, int tapCount, float x,
                          float& outLeft, float& outRight) noexcept;

// The binaural filter of one voice. Input frames are queued one at a time and filtered through the hit's tap sets
// (a PanRenderConfig) a few at a time (`flush`), which lets the direct sums share every tap load between several
// outputs. The first binauralPartitionLength taps are summed directly; the later ones run as uniformly partitioned
// convolution over the spectra of past input blocks, worked out once per partition length of input, so the filter
// adds no latency. Where blocks fall depends only on the number of frames since the start, never on how a signal
// is cut into calls, and the result equals filtering each frame on its own with the whole tap sets.
class BinauralVoiceFilter
{
public:
    static constexpr int maxPending = 8; // frames the first partition sums at once

    // Silent history and empty queue; the tap spectra stay.
    void reset() noexcept;
    // Readies the tap sets of a new hit (count clamped to 0..1024, taps past it silenced), works out their spectra
    // and silences the history.
    void start (PanRenderConfig& config) noexcept;
    // New tap sets for the running signal, keeping the history (a placement changed mid-note).
    void retune (PanRenderConfig& config) noexcept;
    int getPendingCount() const noexcept { return pending; }

    // Queue a mono value (first set), or a stereo pair: with paired sets the left value runs through the first set
    // and the right through the second, otherwise their mean runs through the first. Flush before the queue is full.
    void pushMono (float x) noexcept;
    void pushStereo (const PanRenderConfig& config, float left, float right) noexcept;

    // Adds the outputs of the queued frames, oldest first, to outLeft[i] and outRight[i], and empties the queue.
    // `config` is the one given to start() or retune().
    void flush (const PanRenderConfig& config, float* outLeft, float* outRight) noexcept;

    // Mono values through the first set, added to outLeft[i] and outRight[i]: the same outputs as pushing each and
    // flushing, without the queue, which must be empty.
    void addMonoFrames (const PanRenderConfig& config, const float* values, int count, float* outLeft,
                        float* outRight) noexcept;

private:
    static constexpr int inputBlocksKept = 16; // a power of two above maxBinauralSpectralPartitions

    // Clamps the tap count and silences the taps past it.
    static void prepareTaps (PanRenderConfig& config) noexcept;
    void makeTapSpectra (const PanRenderConfig& config) noexcept;
    void makeFirstPartitionPairs (const PanRenderConfig& config) noexcept;
    void beforePush() noexcept;
    void computeLaterPartitions (int64_t block) noexcept;
    void addFirstPartitions (const PanRenderConfig& config, int set, int count, float* outLeft,
                             float* outRight) const noexcept;
    void addLaterPartitions (int count, float* outLeft, float* outRight) const noexcept;

    std::array<BinauralHistoryRing, 2> rings;
    int pending = 0;
    int64_t pushed = 0;        // frames queued since the start
    int laterPartitions = 0;   // partitions after the first that hold taps
    bool pairedSpectra = false;
    // Spectra of the later partitions: first set left ear, first set right ear, second set left, second set right.
    std::array<std::array<BinauralSpectrum, maxBinauralSpectralPartitions>, 4> tapSpectra;
    // Spectra of the recent input blocks of each ring, block b at b % inputBlocksKept.
    std::array<std::array<BinauralSpectrum, inputBlocksKept>, 2> inputSpectra;
    // The spectra of the later partitions' sums, worked out anew at each block.
    std::array<BinauralSpectrum, 2> laterSums;
    // What the later partitions add to each frame of the current and of the previous block, by block parity.
    alignas (32) std::array<std::array<float, binauralPartitionLength>, 2> laterLeft {}, laterRight {};
    // The first partition of each set, tap by tap: eight copies of the left ear's tap, then eight of the right's.
    alignas (64) std::array<std::array<float, 16 * binauralPartitionLength>, 2> firstPartitionPairs {};
};

} // namespace tolvane
