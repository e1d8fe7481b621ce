#pragma once

#include "core/Vocabulary.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace tolvane
{

struct LabImpulseResponseAsset;

// An impulse response of one or two channels cut into partitions of one length for uniformly partitioned
// convolution: the first partition's taps are summed directly, the later ones are kept as spectra of twice the
// partition length (overlap-save), so the convolution adds no latency.
class LabConvolutionResponse
{
public:
    LabConvolutionResponse() = default;
    // taps: one channel per response channel (only the first two are used); partitionLength a power of two,
    // 32 to 1024.
    LabConvolutionResponse (const juce::AudioBuffer<float>& taps, int partitionLength);

    int getNumChannels() const noexcept { return channels; }
    int getLength() const noexcept { return length; }
    int getPartitionLength() const noexcept { return partition; }
    int getLaterPartitions() const noexcept { return laterPartitions; }

    // The first partition's taps of a channel (partition length floats, silent past the response's end).
    const float* firstTaps (int channel) const noexcept;
    // Real and imaginary rows (partition length floats each, bin 0 in re[0] and the top bin in im[0]) of later
    // partition p (1 or more) of a channel, scaled for the unnormalised inverse transform.
    const float* spectrum (int channel, int p) const noexcept;

private:
    int channels = 0, length = 0, partition = 0, laterPartitions = 0;
    std::vector<float> taps;    // channel-major, partition floats each
    std::vector<float> spectra; // channel, then partition: re row then im row
};

// The six speaker responses made ready for one sample rate, shared read-only by every slot at that rate.
struct LabSpeakerResponses
{
    double sampleRate = 0.0;
    int partitionLength = 0;
    int maxLaterPartitions = 0;
    std::array<LabConvolutionResponse, 6> responses; // Phone Speaker .. Tiny Speaker

    const LabConvolutionResponse* find (LabEffectType speaker) const noexcept;
};

// The responses for a sample rate, made on first request and kept for the life of the process. Not for the audio
// thread: the first request for a rate decodes, resamples and transforms the six responses.
std::shared_ptr<const LabSpeakerResponses> getLabSpeakerResponses (double sampleRate);

// A speaker's embedded response at a sample rate: at most its maximum length of the file's first frames, one or
// two channels, leading and trailing silence (below -80 dB) trimmed, resampled to the rate and scaled so that its
// loudest channel has an energy of 1/64.
juce::AudioBuffer<float> makeLabSpeakerTaps (const LabImpulseResponseAsset& asset, double sampleRate);

// Zero-latency convolution of up to two channels, in place, through one of a set of prepared responses. Partitions
// fall on fixed multiples of the partition length counted from the last reset, so the result does not depend on
// how the signal is cut into calls. Switching the response keeps the input history: the new response's first
// partition applies from the next sample, its later ones from the next partition boundary. Nothing allocates
// after prepare.
class LabPartitionedConvolution
{
public:
    // Sizes the state for partitions of the given length and up to maxLaterPartitions (at most 1024) later
    // partitions.
    void prepare (int partitionLength, int maxLaterPartitions);
    void reset() noexcept;

    // The response the next samples run through (null: they pass unchanged). It must have the prepared partition
    // length and at most the prepared number of later partitions; otherwise the samples pass unchanged.
    void setResponse (const LabConvolutionResponse* response) noexcept;
    const LabConvolutionResponse* getResponse() const noexcept { return current; }
    int getCurrentIRSize() const noexcept { return current != nullptr ? current->getLength() : 0; }

    void process (float* const* channels, int numChannels, int numSamples) noexcept;

private:
    void processSegment (float* const* channels, int numChannels, int start, int count) noexcept;
    void finishBlock (int numChannels) noexcept;
    float* row (std::vector<float>& storage, size_t index, size_t rowLength) noexcept;

    const LabConvolutionResponse* current = nullptr;
    int partition = 0, order = 0, ringSize = 0, position = 0;
    int64_t blocks = 0; // whole partitions of input since the reset
    // Per channel: the previous and the current block of input (2 partitions, then vector slack).
    std::array<std::vector<float>, 2> window;
    // Per channel: the later partitions' share of the current block.
    std::array<std::vector<float>, 2> later;
    // Per channel: spectra of the last ringSize input windows, block b at b % ringSize (re row then im row).
    std::array<std::vector<float>, 2> inputSpectra;
    std::vector<float> transformReal, transformComplex, transformScratch, sumRe, sumIm, headOut;
};

} // namespace tolvane
