/*
 * Filters audio in place with a speaker's impulse response, split into equal partitions so that no
 * block of delay is added. The first partition is convolved directly with each incoming segment;
 * the share of the later ones was already worked out with FFTs when the previous input block
 * filled up, so it only has to be added. The responses come from WAV assets that are trimmed,
 * resampled, levelled and cut into spectra once per sample rate, then shared. A convolution must
 * be prepared with the partition length of those responses before one is set, since preparing
 * drops the current response.
 */
#include "lab/LabSpeakerConvolution.h"

#include "lab/LabEffects.h"
#include "lab/LabFastMath.h"
#include "lab/LabRealFft.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <map>
#include <mutex>

namespace tolvane
{

namespace
{
    constexpr int vectorSlack = 32; // floats a segment's vector loops may read and write past its end
    constexpr int maxRingSize = 1024; // later partitions a convolution can hold

    // The transform spans two partitions, so this is the base-2 logarithm of twice the length: 256
    // gives 512 points and order 9.
    int orderOf (int partitionLength) noexcept
    {
        int order = 0;
        while ((1 << order) < 2 * partitionLength)
            ++order;
        return order;
    }

    // Interleaved bins 0..N/2 to the packed rows: bin 0 in re[0], bin N/2 in im[0].
    void packSpectrum (const float* bins, int half, float* re, float* im) noexcept
    {
        // The spectrum of a real signal has no imaginary part at bins 0 and N/2, so both fit in
        // one element and a row takes exactly 2 * half floats instead of 2 * half + 2.
        re[0] = bins[0];
        im[0] = bins[2 * half];
        for (int k = 1; k < half; ++k)
        {
            re[k] = bins[2 * k];
            im[k] = bins[2 * k + 1];
        }
    }

    void unpackSpectrum (const float* re, const float* im, int half, float* bins) noexcept
    {
        // The inverse transform gets the full layout back, so the imaginary parts dropped in
        // packing are written as zeros.
        bins[0] = re[0];
        bins[1] = 0.0f;
        bins[2 * half] = im[0];
        bins[2 * half + 1] = 0.0f;
        for (int k = 1; k < half; ++k)
        {
            bins[2 * k] = re[k];
            bins[2 * k + 1] = im[k];
        }
    }

    // out[i] = sum over k below taps of h[k] * x[i - k] for i below count, x[i] at window[offset + i]; taps in
    // rising k for every output, so the sum does not depend on where a segment starts. out must hold count
    // rounded up to 8, plus the window 8 readable floats past offset + count.
    TOLVANE_LAB_WIDE_VECTORS void firstPartition (const float* __restrict window, int offset, const float* __restrict h,
                                                  int taps, float* __restrict out, int count) noexcept
    {
        // Whole groups of eight keep the inner loop free of a remainder: a count of 5 computes 8
        // outputs, and the caller ignores the last three.
        const auto padded = (count + 7) & ~7;
        std::fill (out, out + padded, 0.0f);
        for (int k = 0; k < taps; ++k)
        {
            const auto tap = h[k];
            // Reaches back up to taps - 1 samples before offset. The caller passes an offset of at
            // least one partition and one partition of taps, so the read stays inside the window.
            const auto* x = window + offset - k;
            for (int i = 0; i < padded; ++i)
                out[i] += tap * x[i];
        }
    }

    // Bin by bin over the partitions: sum += input * response, in packed rows of `half` floats (bins 0 and N/2,
    // both real, share the first element). Sixteen bins at a time keep their sums in registers while the
    // partitions go by (each bin's sum still runs over the partitions in order).
    typedef float Lanes __attribute__ ((vector_size (8 * sizeof (float))));

    inline void load (Lanes& v, const float* p) noexcept
    {
        // Copying the bytes means the rows need no vector alignment.
        std::memcpy (&v, p, sizeof (v));
    }

    TOLVANE_LAB_WIDE_VECTORS void accumulatePartitions (const float* const* inputs, const LabConvolutionResponse& response,
                                                        int channel, int count, int half, float* __restrict sumRe,
                                                        float* __restrict sumIm) noexcept
    {
        // The two real bins are multiplied as plain numbers, apart from the loop below. Packed
        // values (2, 5) and (3, 1) must give 6 and 5, whereas a complex product would give 1 and
        // 17.
        float dc = 0.0f, nyquist = 0.0f;
        for (int p = 1; p <= count; ++p)
        {
            dc += inputs[p - 1][0] * response.spectrum (channel, p)[0];
            nyquist += inputs[p - 1][half] * response.spectrum (channel, p)[half];
        }

        for (int k = 0; k < half; k += 16) // half is a power of two, at least 32
        {
            const Lanes zero {};
            Lanes re0 = zero, im0 = zero, re1 = zero, im1 = zero;
            for (int p = 1; p <= count; ++p)
            {
                const auto* x = inputs[p - 1] + k;
                const auto* h = response.spectrum (channel, p) + k;
                Lanes xr0, xr1, xi0, xi1, hr0, hr1, hi0, hi1;
                load (xr0, x);
                load (xr1, x + 8);
                load (xi0, x + half);
                load (xi1, x + half + 8);
                load (hr0, h);
                load (hr1, h + 8);
                load (hi0, h + half);
                load (hi1, h + half + 8);
                // Complex product per bin: the real part is the difference of the like products,
                // the imaginary part the sum of the cross products.
                re0 += xr0 * hr0 - xi0 * hi0;
                im0 += xr0 * hi0 + xi0 * hr0;
                re1 += xr1 * hr1 - xi1 * hi1;
                im1 += xr1 * hi1 + xi1 * hr1;
            }
            std::memcpy (sumRe + k, &re0, sizeof (re0));
            std::memcpy (sumRe + k + 8, &re1, sizeof (re1));
            std::memcpy (sumIm + k, &im0, sizeof (im0));
            std::memcpy (sumIm + k + 8, &im1, sizeof (im1));
        }
        // Replaces element 0, where the loop treated bins 0 and N/2 as one complex number; it has
        // to come after the loop's stores.
        sumRe[0] = dc;
        sumIm[0] = nyquist;
    }
}

//==============================================================================
LabConvolutionResponse::LabConvolutionResponse (const juce::AudioBuffer<float>& source, int partitionLength)
    : channels (juce::jlimit (0, 2, source.getNumChannels())),
      length (source.getNumSamples()),
      partition (partitionLength)
{
    jassert (juce::isPowerOfTwo (partitionLength) && partitionLength >= 32 && partitionLength <= 1024);
    // A response that is empty, or whose transform cannot be prepared, ends with length 0, which
    // makes process leave the audio as it is.
    if (channels == 0 || length <= 0 || ! labfft::prepare())
    {
        channels = length = 0;
        return;
    }

    // Rounds up to whole partitions and leaves out the first, which is kept as plain taps. With
    // partitions of 256, a length of 600 gives 2 later ones and a length of 256 gives none.
    laterPartitions = (length + partition - 1) / partition - 1;
    const auto p = static_cast<size_t> (partition);
    // Zero filled, so a response shorter than one partition can still be convolved with a full
    // partition of taps.
    taps.assign (static_cast<size_t> (channels) * p, 0.0f);
    spectra.assign (static_cast<size_t> (channels * laterPartitions) * 2 * p, 0.0f);

    const auto order = orderOf (partition);
    std::vector<float> realRow (2 * p + labfft::alignmentSlack), complexRow (2 * p + 2 + labfft::alignmentSlack), scratch (4 * p);
    auto* real = labfft::alignedStart (realRow);
    auto* bins = labfft::alignedStart (complexRow);
    // The inverse transform is not scaled: the spectra carry its 1 / N (a power of two, so exactly).
    const auto scale = 1.0f / static_cast<float> (2 * partition);

    for (int c = 0; c < channels; ++c)
    {
        const auto* h = source.getReadPointer (c);
        std::copy (h, h + std::min (partition, length), taps.data() + static_cast<size_t> (c) * p);

        for (int later = 1; later <= laterPartitions; ++later)
        {
            // Only the first half receives taps. The zeros in the second half keep the circular
            // convolution from wrapping into the half of the result that finishBlock uses.
            std::fill (real, real + 2 * partition, 0.0f);
            for (int k = 0; k < partition && later * partition + k < length; ++k)
                real[k] = h[later * partition + k] * scale;
            labfft::forward (order, real, bins, scratch.data());
            // Rows lie channel by channel and, within a channel, by partition from 1 up; each
            // holds the real parts followed by the imaginary parts. The spectrum getter computes
            // the same index.
            auto* re = spectra.data() + static_cast<size_t> (c * laterPartitions + later - 1) * 2 * p;
            packSpectrum (bins, partition, re, re + partition);
        }
    }
}

// A mono response serves both channels, since the channel is limited to the last one present. The
// response must not be empty; process checks that before calling.
const float* LabConvolutionResponse::firstTaps (int channel) const noexcept
{
    return taps.data() + static_cast<size_t> (std::min (channel, channels - 1) * partition);
}

// p counts from 1 because partition 0 exists only as taps. With 2 later partitions of 256, channel
// 1 and p = 2 give row 3, which starts at float 1536.
const float* LabConvolutionResponse::spectrum (int channel, int p) const noexcept
{
    const auto index = static_cast<size_t> (std::min (channel, channels - 1) * laterPartitions + p - 1);
    return spectra.data() + index * 2 * static_cast<size_t> (partition);
}

//==============================================================================
const LabConvolutionResponse* LabSpeakerResponses::find (LabEffectType speaker) const noexcept
{
    // Used only if the effect turns out to be a speaker; other effects get null. The returned
    // pointer is valid no longer than this object.
    const auto index = static_cast<int> (speaker) - static_cast<int> (LabEffectType::PhoneSpeaker);
    return labEffectUsesImpulseResponse (speaker) ? &responses[static_cast<size_t> (index)] : nullptr;
}

// Decodes one asset into taps at the given rate: cut to the asset's maximum length, trimmed of
// silence, resampled if the rates differ, then scaled to a fixed energy. The order matters, as the
// scaling has to measure the taps that will really be used.
juce::AudioBuffer<float> makeLabSpeakerTaps (const LabImpulseResponseAsset& asset, double sampleRate)
{
    juce::WavAudioFormat wav;
    // The stream reads the asset's memory without copying it, and it is deleted even if no reader
    // can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (asset.data, asset.size, false), true));
    // A single tap of 1 is the fallback for an asset that cannot be read: convolving with it
    // passes the sound unchanged.
    juce::AudioBuffer<float> taps (1, 1);
    taps.setSample (0, 0, 1.0f);
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return taps;

    // The minimum is taken in 64 bits, before narrowing to int, so a long file cannot overflow the
    // frame count.
    const auto frames = static_cast<int> (std::min<juce::int64> (static_cast<juce::int64> (asset.maximumLength), reader->lengthInSamples));
    juce::AudioBuffer<float> file (juce::jlimit (1, 2, static_cast<int> (reader->numChannels)), frames);
    reader->read (file.getArrayOfWritePointers(), file.getNumChannels(), 0, frames);

    // Silence below -80 dB at both ends goes, over all channels alike.
    const auto threshold = juce::Decibels::decibelsToGain (-80.0f);
    int first = frames, trailing = frames;
    for (int c = 0; c < file.getNumChannels(); ++c)
    {
        const auto* x = file.getReadPointer (c);
        int lead = 0, tail = 0;
        while (lead < frames && std::abs (x[lead]) < threshold)
            ++lead;
        while (tail < frames && std::abs (x[frames - 1 - tail]) < threshold)
            ++tail;
        // The smallest lead and tail win, so channels are cut at the same places and keep their
        // relative timing: leads of 10 and 14 remove 10 frames from both. Only if every channel is
        // silent does first stay at frames.
        first = std::min (first, lead);
        trailing = std::min (trailing, tail);
    }
    if (first == frames)
        return juce::AudioBuffer<float> (file.getNumChannels(), 1); // silent: one silent tap

    juce::AudioBuffer<float> trimmed (file.getNumChannels(), std::max (1, frames - first - trailing));
    for (int c = 0; c < file.getNumChannels(); ++c)
        trimmed.copyFrom (c, 0, file, c, first, trimmed.getNumSamples());

    if (reader->sampleRate != sampleRate && sampleRate > 0.0)
    {
        // Source frames per output frame: a file at 44.1 kHz used at 48 kHz gives 0.91875, so 441
        // frames become 480 taps. At least one tap is kept.
        const auto ratio = reader->sampleRate / sampleRate;
        juce::MemoryAudioSource memory (trimmed, false);
        // The source lives on the stack, so the resampler is told not to delete it.
        juce::ResamplingAudioSource resampler (&memory, false, trimmed.getNumChannels());
        const auto resampledLength = juce::roundToInt (std::max (1.0, trimmed.getNumSamples() / ratio));
        resampler.setResamplingRatio (ratio);
        resampler.prepareToPlay (resampledLength, reader->sampleRate);
        taps.setSize (trimmed.getNumChannels(), resampledLength);
        resampler.getNextAudioBlock ({ &taps, 0, resampledLength });
    }
    else
    {
        taps.makeCopyOf (trimmed);
    }

    float loudest = 0.0f;
    for (int c = 0; c < taps.getNumChannels(); ++c)
    {
        float energy = 0.0f;
        for (int i = 0; i < taps.getNumSamples(); ++i)
            energy += taps.getSample (c, i) * taps.getSample (c, i);
        // The louder channel sets a single gain for both, which keeps their balance.
        loudest = std::max (loudest, energy);
    }
    // Brings the louder channel to a root energy of 0.125: an energy of 4 gives a gain of 0.0625.
    // Nearly silent taps are left alone, which avoids dividing by zero or applying a huge gain.
    if (loudest >= 1.0e-8f)
        taps.applyGain (0.125f / std::sqrt (loudest));
    return taps;
}

// The lock is held while the set is built, so two callers asking for the same rate get one shared
// set and the second waits. Building decodes files and allocates, so this belongs in preparation
// and not in the audio callback. Sets stay in the map for the life of the program.
std::shared_ptr<const LabSpeakerResponses> getLabSpeakerResponses (double sampleRate)
{
    static std::mutex mutex;
    static std::map<double, std::shared_ptr<const LabSpeakerResponses>> made;

    const std::lock_guard<std::mutex> lock (mutex);
    auto& entry = made[sampleRate];
    if (entry != nullptr)
        return entry;

    std::array<juce::AudioBuffer<float>, 6> taps;
    int longest = 1;
    for (size_t s = 0; s < taps.size(); ++s)
    {
        // Array position follows enum order from PhoneSpeaker, which is the index find looks up.
        const auto speaker = static_cast<LabEffectType> (static_cast<int> (LabEffectType::PhoneSpeaker) + static_cast<int> (s));
        taps[s] = makeLabSpeakerTaps (*getLabImpulseResponseAsset (speaker), sampleRate);
        longest = std::max (longest, taps[s].getNumSamples());
    }

    // Partitions near the square root of twice the longest response balance the direct first partition against
    // the number of spectra for the long responses, which cost the most (256 at 48 kHz).
    auto responses = std::make_shared<LabSpeakerResponses>();
    responses->sampleRate = sampleRate;
    // For example, a longest response of 20000 taps gives a root of 200 and partitions of 256. The
    // limits are powers of two themselves, so the result remains one.
    responses->partitionLength = juce::jlimit (64, 1024, juce::nextPowerOfTwo (juce::roundToInt (std::sqrt (2.0 * static_cast<double> (longest)))));
    // All six share one partition length, and the largest count of later partitions is recorded,
    // so a convolution sized once can switch between them without allocating.
    for (size_t s = 0; s < taps.size(); ++s)
    {
        responses->responses[s] = LabConvolutionResponse (taps[s], responses->partitionLength);
        responses->maxLaterPartitions = std::max (responses->maxLaterPartitions, responses->responses[s].getLaterPartitions());
    }

    entry = responses;
    return entry;
}

//==============================================================================
float* LabPartitionedConvolution::row (std::vector<float>& storage, size_t index, size_t rowLength) noexcept
{
    return storage.data() + index * rowLength;
}

void LabPartitionedConvolution::prepare (int partitionLength, int maxLaterPartitions)
{
    partition = partitionLength;
    order = orderOf (partitionLength);
    // At least one row is needed even for responses without later partitions, since finishBlock
    // takes the block number modulo ringSize and stores a spectrum each time.
    ringSize = juce::jlimit (1, maxRingSize, maxLaterPartitions);
    const auto p = static_cast<size_t> (partition);

    for (int c = 0; c < 2; ++c)
    {
        // Holds the previous input block, then the current one, then slack for the rounded-up
        // reads in firstPartition.
        window[static_cast<size_t> (c)].assign (2 * p + vectorSlack, 0.0f);
        later[static_cast<size_t> (c)].assign (p, 0.0f);
        inputSpectra[static_cast<size_t> (c)].assign (static_cast<size_t> (ringSize) * 2 * p, 0.0f);
    }
    transformReal.assign (2 * p + labfft::alignmentSlack, 0.0f);
    transformComplex.assign (2 * p + 2 + labfft::alignmentSlack, 0.0f);
    transformScratch.assign (4 * p, 0.0f);
    sumRe.assign (p, 0.0f);
    sumIm.assign (p, 0.0f);
    headOut.assign (p + vectorSlack, 0.0f);
    // An earlier response may have been cut for another partition length, so it has to be set
    // again after preparing.
    current = nullptr;
    reset();
}

void LabPartitionedConvolution::reset() noexcept
{
    // Spectra of blocks before the reset are never read again (see finishBlock), so only the windows clear.
    for (auto* rows : { &window, &later })
        for (auto& r : *rows)
            std::fill (r.begin(), r.end(), 0.0f);
    position = 0;
    blocks = 0;
}

// Keeps only the pointer, so the response must outlive its use here. The input history stays:
// without a reset, the first partition changes at once, while the later partitions' share still
// comes from the previous response until the current block is full.
void LabPartitionedConvolution::setResponse (const LabConvolutionResponse* response) noexcept
{
    current = response;
}

void LabPartitionedConvolution::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    numChannels = std::min (numChannels, 2);
    // A response cut for another partition length, or with more later partitions than the ring has
    // rows, would index past the buffers, so the audio is left unchanged instead.
    if (current == nullptr || current->getLength() == 0 || current->getPartitionLength() != partition
        || current->getLaterPartitions() > ringSize || numChannels <= 0)
        return;

    for (int done = 0; done < numSamples;)
    {
        // Segments stop at block boundaries, because the later share covers one block only. With
        // partitions of 256 and position 200, 100 samples are handled as 56, then 44 after
        // finishBlock.
        const auto count = std::min (numSamples - done, partition - position);
        processSegment (channels, numChannels, done, count);
        done += count;
        position += count;
        if (position == partition)
            finishBlock (numChannels);
    }
}

void LabPartitionedConvolution::processSegment (float* const* channels, int numChannels, int start, int count) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        auto& w = window[static_cast<size_t> (c)];
        auto* samples = channels[c] + start;
        // The input must be saved before the loop below overwrites it with output, as processing
        // is in place.
        std::copy (samples, samples + count, w.data() + partition + position);
        firstPartition (w.data(), partition + position, current->firstTaps (c), partition, headOut.data(), count);
        const auto* fromLater = later[static_cast<size_t> (c)].data() + position;
        for (int i = 0; i < count; ++i)
            samples[i] = headOut[static_cast<size_t> (i)] + fromLater[i];
    }
}

// A block of input is complete: the spectrum of the last two blocks joins the history, the later partitions'
// share of the next block is worked out from it and the blocks before it (overlap-save), and the current block
// becomes the previous one.
void LabPartitionedConvolution::finishBlock (int numChannels) noexcept
{
    const auto p = static_cast<size_t> (partition);
    const auto slot = static_cast<size_t> (blocks % ringSize);
    // Right after a reset there are fewer blocks than partitions: with 3 later partitions the
    // first blocks use 1, 2 and then 3. This limit is what keeps spectra from before the reset out
    // of the sum.
    const auto count = static_cast<int> (std::min<int64_t> (current->getLaterPartitions(), blocks + 1));
    auto* real = labfft::alignedStart (transformReal);
    auto* bins = labfft::alignedStart (transformComplex);

    for (int c = 0; c < numChannels; ++c)
    {
        auto& w = window[static_cast<size_t> (c)];
        auto& spectra = inputSpectra[static_cast<size_t> (c)];
        std::copy (w.data(), w.data() + 2 * p, real);
        labfft::forward (order, real, bins, transformScratch.data());
        auto* re = row (spectra, slot, 2 * p);
        packSpectrum (bins, partition, re, re + p);

        auto& share = later[static_cast<size_t> (c)];
        // Happens when the response fits in the first partition; clearing removes any share left
        // by a longer response.
        if (count <= 0)
        {
            std::fill (share.begin(), share.end(), 0.0f);
        }
        else
        {
            // Input block b - j + 1 meets later partition j.
            std::array<const float*, maxRingSize> inputs {};
            // Steps back through the ring from the newest block. With blocks = 5 and 4 rows, j =
            // 1, 2, 3 reads rows 1, 0 and 3. The ring has at least as many rows as later
            // partitions, so none of these has been overwritten yet.
            for (int j = 1; j <= count; ++j)
                inputs[static_cast<size_t> (j - 1)] = row (spectra, static_cast<size_t> ((blocks + 1 - j) % ringSize), 2 * p);
            accumulatePartitions (inputs.data(), *current, c, count, partition, sumRe.data(), sumIm.data());
            unpackSpectrum (sumRe.data(), sumIm.data(), partition, bins);
            labfft::inverse (order, bins, real, transformScratch.data());
            // Only the second half is valid output for the next block; the first half contains
            // samples wrapped round by the circular convolution.
            std::copy (real + p, real + 2 * p, share.begin());
        }

        // Comes after the transform, which needs both blocks. The next block's direct convolution
        // reaches back into these samples.
        std::copy (w.data() + p, w.data() + 2 * p, w.data());
    }

    position = 0;
    ++blocks;
}

} // namespace tolvane
