/*
 * Reads a beatbox take from an audio file as mono samples at a wanted rate, and picks the tempo to
 * read it at. readBeatboxTakeFile checks the file on disk, has openTakeReader check what the
 * decoder reports, then mixes it down in chunks and passes the result to resampleBeatboxTake. A
 * refusal returns false with a short text in reason. beatboxReadingTempo stands apart and shares
 * no state with the reading.
 */
#include "beatbox/BeatboxImport.h"

#include "library/MpegAudioCheck.h"
#include "library/SampleAnalysis.h"
#include "library/SampleFileWalk.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace tolvane
{
namespace
{
constexpr int readChunkFrames = 32768;
constexpr double minimumTakeRate = 8000.0;
constexpr int antiAliasOrder = 12;
constexpr double antiAliasShareOfNyquist = 0.8;

std::unique_ptr<juce::AudioFormatReader> openTakeReader (const juce::File& file, juce::String& reason)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    // The MP3 reader accepts any bytes in which it finds a frame sync.
    if (reader == nullptr || ! isPlausibleSampleReader (*reader)
        || (reader->getFormatName().startsWithIgnoreCase ("MP3") && ! looksLikeMpegAudioFile (file)))
    {
        reason = "it is not an audio file this program reads";
        return nullptr;
    }

    if (reader->sampleRate < minimumTakeRate)
    {
        reason = "its sample rate is below 8 kHz";
        return nullptr;
    }

    if (reader->lengthInSamples <= 0)
    {
        reason = "it holds no audio";
        return nullptr;
    }

    // An uncompressed file whose audio ends before its header says would read as silence.
    if (! isPlausibleSampleReader (*reader, file.getSize()))
    {
        reason = "the file is cut short";
        return nullptr;
    }

    return reader;
}
} // namespace

bool readBeatboxTakeFile (const juce::File& file, double targetRate, double maxSeconds, double cutSeconds,
                          BeatboxFileTake& take, juce::String& reason)
{
    // Cleared first, and samples is filled only at the very end, so a false return leaves it
    // empty.
    take = {};
    if (! file.exists())
    {
        reason = "the file was not found";
        return false;
    }

    if (! isRegularFile (file))
    {
        reason = "it is not a regular file";
        return false;
    }

    const auto size = file.getSize();
    if (size <= 0)
    {
        reason = "the file is empty";
        return false;
    }

    if (size > maxBeatboxImportBytes)
    {
        reason = "the file is larger than 2 GB";
        return false;
    }

    const auto reader = openTakeReader (file, reason);
    if (reader == nullptr)
        return false;

    const auto rate = reader->sampleRate;
    take.fileSeconds = (double) reader->lengthInSamples / rate;
    take.cut = take.fileSeconds > maxSeconds;
    // fileSeconds keeps the full length even when the take is cut. With a maximum of 30 seconds
    // and a cut of 16, a 40-second file at 44100 Hz yields 705600 frames, while a 30-second file
    // is read whole.
    const auto wanted = take.cut ? (juce::int64) std::ceil (cutSeconds * rate) : reader->lengthInSamples;
    const auto frames = (int) juce::jlimit<juce::int64> (0, (juce::int64) std::ceil (maxSeconds * rate),
                                                         std::min (wanted, reader->lengthInSamples));

    const auto channels = (int) reader->numChannels;
    const auto gain = 1.0f / (float) channels;
    std::vector<float> mono ((size_t) frames);
    // One chunk is decoded at a time, so the multichannel data in memory stays small; 70000 frames
    // are read as 32768, 32768 and 4464.
    juce::AudioBuffer<float> chunk (channels, std::max (1, std::min (frames, readChunkFrames)));

    for (int start = 0; start < frames; start += readChunkFrames)
    {
        const auto count = std::min (readChunkFrames, frames - start);
        if (! reader->read (&chunk, 0, count, start, true, true))
        {
            reason = "the file is cut short";
            return false;
        }

        auto* destination = mono.data() + start;
        juce::FloatVectorOperations::copyWithMultiply (destination, chunk.getReadPointer (0), gain, count);
        for (int ch = 1; ch < channels; ++ch)
            juce::FloatVectorOperations::addWithMultiply (destination, chunk.getReadPointer (ch), gain, count);
    }

    take.samples = resampleBeatboxTake (mono, rate, targetRate);
    return true;
}

std::vector<float> resampleBeatboxTake (const std::vector<float>& samples, double fromRate, double toRate)
{
    // The negated comparisons also catch a rate that is not a number. Such input comes back
    // unchanged, as do equal rates.
    if (samples.empty() || ! (fromRate > 0.0) || ! (toRate > 0.0) || fromRate == toRate)
        return samples;

    auto source = samples;
    // Lowering the rate would fold content above the new Nyquist limit back into the audible
    // range, so it is filtered out first. Raising the rate needs no such step.
    if (toRate < fromRate)
    {
        // Going from 48000 to 16000 Hz puts the cutoff at 6400, below the new limit of 8000, which
        // leaves the filter room to fall off.
        const auto cutoff = (float) (0.5 * toRate * antiAliasShareOfNyquist);
        // The design returns second-order sections, six for order 12. They run one after another
        // over the whole signal, each with fresh state.
        for (auto& coefficients : juce::dsp::FilterDesign<float>::designIIRLowpassHighOrderButterworthMethod (cutoff, fromRate,
                                                                                                             antiAliasOrder))
        {
            juce::dsp::IIR::Filter<float> filter (coefficients);
            for (auto& x : source)
                x = filter.processSample (x);
        }
    }

    const auto ratio = fromRate / toRate;
    // Rounded down so the output does not ask for more input than there is: 48000 samples at a
    // ratio of 3 give 16000.
    const auto count = (int) std::floor ((double) source.size() / ratio);
    std::vector<float> out ((size_t) std::max (0, count));
    juce::LagrangeInterpolator interpolator;
    // The final 0 turns wrapping off, so the end of the take is not blended with its start.
    interpolator.process (ratio, source.data(), out.data(), (int) out.size(), (int) source.size(), 0);
    return out;
}
double beatboxReadingTempo (double workingTempo, double rawTempo) noexcept
{
    // The working tempo wins when it is finite and above 1, even outside the range below: 50
    // becomes 64. With a working tempo of 0 and a raw one of 200 the result is 172, and 120 is
    // used when the chosen tempo is not finite.
    const auto tempo = std::isfinite (workingTempo) && workingTempo > 1.0 ? workingTempo : rawTempo;
    return juce::jlimit (64.0, 172.0, std::isfinite (tempo) ? tempo : 120.0);
}
} // namespace tolvane
