#pragma once

#include "library/LibraryTypes.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <utility>

namespace tolvane
{

float clamp01 (float value) noexcept;

// Duration in seconds mapped to 0..1, reaching 1 at 1.6 s.
float normalizedDuration (float seconds) noexcept;

// Sums over left/right frames behind the stereo bias (right-minus-left RMS balance, -1..1) and width
// (side share of the energy, times 1.35, 0..1).
struct StereoBalanceSums
{
    float sumL2 = 0.0f, sumR2 = 0.0f, sumM2 = 0.0f, sumS2 = 0.0f;

    void add (const float* left, const float* right, int count) noexcept;
    float bias (int frames) const noexcept;
    float width() const noexcept;
};

// Bounds a reader's header must respect before anything is read or allocated from it.
constexpr int maxSampleReaderChannels = 64;
constexpr double minSampleReaderRate = 1000.0;
constexpr double maxSampleReaderRate = 768000.0;

// True when the reader's channel count, rate and length are within sane bounds. When the file size is
// known (above 0) an uncompressed reader whose claimed audio data would not fit in the file is refused
// as truncated.
bool isPlausibleSampleReader (const juce::AudioFormatReader& reader, int64_t fileSizeInBytes = 0);

// Opens a reader for the file with the manager's formats; a file no format opens or whose header fails
// isPlausibleSampleReader gives nullptr.
std::unique_ptr<juce::AudioFormatReader> openSampleReader (juce::AudioFormatManager& formats, const juce::File& file);

// The twenty descriptors and the embedding of the first two seconds of the reader's audio.
// An implausible reader gives a record of zeros.
SampleFeatures analyseSampleReader (juce::AudioFormatReader& reader);

// The root note of a decoded sample as {MIDI note, confidence}; {-1, 0} when none is found.
std::pair<int, float> detectPitchFromLoadedSample (const LoadedSample& sample, SampleCategory category);

} // namespace tolvane
