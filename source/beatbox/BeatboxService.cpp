#include "core/PluginProcessor.h"
#include "beatbox/BeatboxStatus.h"

using namespace tolvane;

namespace
{
// Registers a message-side user of the capture buffer for its lifetime, unless the audio thread owns it for a take.
class BeatboxBufferHold
{
public:
    BeatboxBufferHold (std::atomic<int>& holdersIn, const std::atomic<bool>& writing) : holders (holdersIn)
    {
        holders.fetch_add (1);
        held = ! writing.load();
        if (! held)
            holders.fetch_sub (1);
    }

    ~BeatboxBufferHold()
    {
        if (held)
            holders.fetch_sub (1);
    }

    explicit operator bool() const noexcept { return held; }

private:
    std::atomic<int>& holders;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (BeatboxBufferHold)
};

constexpr int importChunkFrames = 32768;
} // namespace

//============================================================================== status
void TolvaneAudioProcessor::setBeatboxStatusText (const juce::String& text)
{
    const juce::ScopedLock lock (beatboxLock);
    beatboxStatusText = text;
    beatboxStatusTextSequence = beatboxStatusSequence.fetch_add (1) + 1;
}

void TolvaneAudioProcessor::setBeatboxAudioStatus (int code) noexcept
{
    const auto sequence = beatboxStatusSequence.fetch_add (1) + 1;
    beatboxAudioStatus.store ((sequence << 8) | (uint64_t) (code & 0xff));
}

juce::String TolvaneAudioProcessor::getBeatboxCaptureStatusText() const
{
    const juce::ScopedLock lock (beatboxLock);
    const auto posted = beatboxAudioStatus.load();
    if ((posted >> 8) > beatboxStatusTextSequence)
        return BeatboxStatus::text ((int) (posted & 0xff));
    return beatboxStatusText;
}

bool TolvaneAudioProcessor::shouldMuteGroovePlaybackForBeatboxCapture() const noexcept
{
    return isBeatboxCaptureRunning();
}

//============================================================================== prepare
// Sizes the 48-second capture buffer for the new rate and returns the capture to idle. The arm and stop
// requests, the bar settings and the capture rate stay.
void TolvaneAudioProcessor::resetBeatboxCaptureForPrepare()
{
    const auto rate = currentSampleRate.load();
    const auto captureLength = (int) std::max (48.0 * rate, 8.0 * rate);

    const juce::ScopedLock lock (beatboxLock);
    beatboxCaptureBuffer.setSize (1, captureLength, false, true, true);
    beatboxCaptureBuffer.clear();

    beatboxCapturedSamples.store (0);
    beatboxCaptureLength.store (0);
    beatboxCountInBeatsRemaining.store (0);
    beatboxCaptureProgress.store (0.0f);
    beatboxHasCapture.store (false);
    beatboxAutoGenerateRequested.store (false);
    beatboxCaptureState.store (0);
    beatboxMetronomePulseSerial.store (0);
    resetBeatboxTakeCounters();
    beatboxClickPhase = 0.0;
    beatboxBufferWriting.store (false);

    beatboxStatusText = "Beatbox capture idle.";
    beatboxStatusTextSequence = beatboxStatusSequence.fetch_add (1) + 1;
}

//============================================================================== import
// Reads a file into the capture. Refused (false, nothing changed) for a missing or unreadable file, a rate below
// 8000 Hz, a read that fails part-way, and while a take is requested, armed, counting in or recording.
bool TolvaneAudioProcessor::importBeatboxAudioFile (const juce::File& file)
{
    if (isBeatboxCaptureRunning() || ! file.existsAsFile())
        return false;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return false;

    const auto rate = reader->sampleRate;
    const auto channels = (int) reader->numChannels;
    if (! std::isfinite (rate) || rate < 8000.0 || channels < 1)
        return false;

    int limit = 0;
    {
        const juce::ScopedLock lock (beatboxLock);
        limit = beatboxCaptureBuffer.getNumSamples();
    }
    if (limit < 1)
        limit = (int) std::max (48.0 * rate, 8.0 * rate);

    const auto n = (int) std::min ((juce::int64) limit, reader->lengthInSamples);
    if (n <= 0)
        return false;

    // Uncompressed files whose data ends before the header says would read as silence: refuse them.
    const auto format = reader->getFormatName();
    if ((format == "WAV file" || format == "AIFF file") && reader->bitsPerSample > 0
        && file.getSize() < (juce::int64) n * channels * (juce::int64) (reader->bitsPerSample / 8))
        return false;

    std::vector<float> mono ((size_t) n);
    juce::AudioBuffer<float> chunk (channels, std::min (n, importChunkFrames));
    for (int start = 0; start < n; start += importChunkFrames)
    {
        const auto count = std::min (importChunkFrames, n - start);
        if (! reader->read (&chunk, 0, count, start, true, true))
            return false;

        auto* destination = mono.data() + start;
        juce::FloatVectorOperations::copyWithMultiply (destination, chunk.getReadPointer (0), 1.0f / (float) channels, count);
        for (int ch = 1; ch < channels; ++ch)
            juce::FloatVectorOperations::addWithMultiply (destination, chunk.getReadPointer (ch), 1.0f / (float) channels, count);
    }

    const BeatboxBufferHold hold (beatboxBufferHolders, beatboxBufferWriting);
    if (! hold || isBeatboxCaptureRunning())
        return false;

    const juce::ScopedLock lock (beatboxLock);
    if (beatboxCaptureBuffer.getNumChannels() != 1 || beatboxCaptureBuffer.getNumSamples() < n)
        beatboxCaptureBuffer.setSize (1, n);
    beatboxCaptureBuffer.clear();
    beatboxCaptureBuffer.copyFrom (0, 0, mono.data(), n);

    beatboxCaptureLength.store (n);
    beatboxCapturedSamples.store (n);
    beatboxCaptureSampleRate.store (std::max (8000.0, rate));
    beatboxTakeBars.store (juce::jlimit (1, 8, beatboxCaptureBars.load()));
    beatboxCountInBeatsRemaining.store (0);
    beatboxCaptureProgress.store (1.0f);
    beatboxHasCapture.store (true);
    beatboxAutoGenerateRequested.store (false);
    beatboxCaptureState.store (3);
    beatboxStopRequested.store (false);

    beatboxStatusText = "Imported beatbox audio: " + file.getFileName();
    beatboxStatusTextSequence = beatboxStatusSequence.fetch_add (1) + 1;
    return true;
}

//============================================================================== analysis
// Copies the capture under the lock (and a buffer hold, so no take writes it meanwhile); the analysis works on
// the copy. Any capture that is not whole and stable yields the defaults.
TolvaneAudioProcessor::BeatboxAnalysisResult TolvaneAudioProcessor::analyseBeatboxCaptureForGrid (double tempo,
                                                                                                  PatternStepGrid grid) const
{
    std::vector<float> samples;
    double rate = 0.0;
    int bars = 1;

    {
        const BeatboxBufferHold hold (beatboxBufferHolders, beatboxBufferWriting);
        const juce::ScopedLock lock (beatboxLock);
        const auto n = beatboxCaptureLength.load();
        if (! hold || ! beatboxHasCapture.load() || n < 256 || beatboxCaptureBuffer.getNumChannels() < 1
            || beatboxCaptureBuffer.getNumSamples() < n)
        {
            BeatboxAnalysisResult defaults;
            defaults.grid = grid;
            return defaults;
        }

        const auto* data = beatboxCaptureBuffer.getReadPointer (0);
        samples.assign (data, data + n);
        rate = beatboxCaptureSampleRate.load();
        bars = beatboxTakeBars.load();
    }

    return analyseBeatboxSamples (samples.data(), (int) samples.size(), rate, bars, tempo, grid);
}

TolvaneAudioProcessor::BeatboxAnalysisResult TolvaneAudioProcessor::analyseBeatboxCapture (double tempo) const
{
    return analyseBeatboxCaptureForGrid (tempo, PatternStepGrid::Straight);
}
