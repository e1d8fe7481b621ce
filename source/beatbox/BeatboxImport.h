#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tolvane
{
// A beatbox take read from an audio file: its channels mixed to mono at the rate it was asked for.
struct BeatboxFileTake
{
    std::vector<float> samples;
    double fileSeconds = 0.0; // the whole file's length
    bool cut = false;         // only the first cutSeconds were read
};

// The largest file a take is read from.
constexpr juce::int64 maxBeatboxImportBytes = juce::int64 (2) << 30;

// Reads a take from a regular audio file of bounded size, resampled to targetRate. A file longer than
// maxSeconds is read only for its first cutSeconds. Refused (false, the reason a short phrase) when the file is
// missing, not a regular file (a pipe or a device could block or never end), empty, too large, not audio this
// program reads, below 8 kHz, without audio, or cut short.
bool readBeatboxTakeFile (const juce::File& file, double targetRate, double maxSeconds, double cutSeconds,
                          BeatboxFileTake& take, juce::String& reason);

// Mono audio at one rate resampled to another, low-passed first when it goes down, so nothing above the new
// Nyquist frequency folds back into the take.
std::vector<float> resampleBeatboxTake (const std::vector<float>& samples, double fromRate, double toRate);

// The tempo a take is read at: the working tempo, or the raw "tempo" parameter when that is not finite or not
// above 1, within 64..172 BPM.
double beatboxReadingTempo (double workingTempo, double rawTempo) noexcept;
} // namespace tolvane
