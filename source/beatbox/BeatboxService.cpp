#include "core/PluginProcessor.h"
#include "beatbox/BeatboxImport.h"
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
// Reads a file into the capture, at the processor's rate. A file longer than the capture holds is cut to the
// capture's bars at the working tempo, and the status says so. Refused (false, the previous capture kept) while a
// take is requested, armed, counting in or recording, and, with the reason as the status, for a file that cannot
// be read or holds no hit.
bool TolvaneAudioProcessor::importBeatboxAudioFile (const juce::File& file)
{
    if (isBeatboxCaptureRunning())
        return false;

    const auto name = file.getFileName();
    auto refuse = [this] (const juce::String& reason)
    {
        setBeatboxStatusText (BeatboxStatus::importRefused + reason + ".");
        return false;
    };

    const auto rate = std::max (8000.0, currentSampleRate.load());
    int capacity = 0;
    {
        const juce::ScopedLock lock (beatboxLock);
        capacity = beatboxCaptureBuffer.getNumSamples();
    }
    if (capacity < 1)
        capacity = (int) std::max (48.0 * rate, 8.0 * rate);

    // Whole bars of the capture at the tempo a take is counted in: at most 8 bars at 40 BPM, 48 seconds.
    const auto bars = juce::jlimit (1, 8, beatboxCaptureBars.load());
    const auto tempo = std::max (40.0, getDisplayTempo());
    const auto maxSeconds = capacity / rate;
    const auto barSeconds = std::min (maxSeconds, bars * 4.0 * 60.0 / tempo);

    BeatboxFileTake take;
    juce::String reason;
    if (! readBeatboxTakeFile (file, rate, maxSeconds, barSeconds, take, reason))
        return refuse (reason);

    const auto n = (int) std::min<size_t> (take.samples.size(), (size_t) capacity);
    const auto reading = analyseBeatboxSamples (take.samples.data(), n, rate, bars,
                                                beatboxReadingTempo (getDisplayTempo(), (double) readRaw (globalParameterRefs.tempo, 120.0f)),
                                                PatternStepGrid::Straight);
    if (reading.sampleCount < 1)
        return refuse ("the file is too short for a take");
    if (reading.hits.empty())
        return refuse ("no hit was found in it");

    const BeatboxBufferHold hold (beatboxBufferHolders, beatboxBufferWriting);
    if (! hold || isBeatboxCaptureRunning())
        return false;

    const juce::ScopedLock lock (beatboxLock);
    if (beatboxCaptureBuffer.getNumChannels() != 1 || beatboxCaptureBuffer.getNumSamples() < n)
        beatboxCaptureBuffer.setSize (1, n);
    beatboxCaptureBuffer.clear();
    beatboxCaptureBuffer.copyFrom (0, 0, take.samples.data(), n);

    beatboxCaptureLength.store (n);
    beatboxCapturedSamples.store (n);
    beatboxCaptureSampleRate.store (rate);
    beatboxTakeBars.store (bars);
    beatboxCountInBeatsRemaining.store (0);
    beatboxCaptureProgress.store (1.0f);
    beatboxHasCapture.store (true);
    beatboxAutoGenerateRequested.store (false);
    beatboxCaptureState.store (3);
    beatboxStopRequested.store (false);

    beatboxStatusText = ! take.cut ? "Imported beatbox audio: " + name
                                   : BeatboxStatus::importCut + juce::String (bars) + (bars == 1 ? " bar of " : " bars of ") + name
                                         + " (the file runs " + juce::String (juce::roundToInt (take.fileSeconds))
                                         + " s, a capture holds " + juce::String (juce::roundToInt (maxSeconds)) + " s).";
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
