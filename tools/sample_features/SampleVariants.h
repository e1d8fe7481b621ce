// Variants of a recorded sound that model how producers' samples differ from the original: other
// equalisation, compression and saturation, a short room or plate, pitch and speed, trimmed starts and
// fade-outs, added noise, fewer bits and a lower sample rate.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace tolvane::training
{

struct SampleVariant
{
    juce::AudioBuffer<float> audio; // at most the first `keepSeconds` of the variant
    double sampleRate = 44100.0;
    double seconds = 0.0; // length of the whole variant
};

// One variant of `source` (at `rate`), fully determined by `seed`. Only the first keepSeconds are built.
SampleVariant makeSampleVariant (const juce::AudioBuffer<float>& source, double rate, juce::int64 seed,
                                 double keepSeconds);

// A reader over a buffer in memory, so a variant is analysed exactly as a file would be.
class BufferAudioReader : public juce::AudioFormatReader
{
public:
    BufferAudioReader (const juce::AudioBuffer<float>& buffer, double rate);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    const juce::AudioBuffer<float>& buffer;
};

} // namespace tolvane::training
