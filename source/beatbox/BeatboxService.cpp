#include "core/PluginProcessor.h"

using namespace tolvane;

juce::String TolvaneAudioProcessor::getBeatboxStatusText() const
{
    const juce::ScopedLock lock (beatboxLock);
    return beatboxStatusText;
}

bool TolvaneAudioProcessor::shouldMuteGroovePlaybackForBeatboxCapture() const noexcept
{
    const auto state = beatboxCaptureState.load();
    return beatboxStartPending.load() || state == 1 || state == 2;
}

// Sizes the 48-second capture buffer for the new rate and returns the capture to idle.
void TolvaneAudioProcessor::resetBeatboxCaptureForPrepare()
{
    const auto captureLength = static_cast<int> (std::ceil (48.0 * currentSampleRate.load()));
    beatboxCaptureBuffer.setSize (1, captureLength);
    beatboxCaptureBuffer.clear();

    beatboxCapturedSamples.store (0);
    beatboxCountInSamples.store (0);
    beatboxProgress.store (0.0f);
    beatboxCaptureState.store (0);
    beatboxStartPending.store (false);
    beatboxMetronomePulseSerial.store (0);

    const juce::ScopedLock lock (beatboxLock);
    beatboxStatusText = "Beatbox capture idle.";
}

// The capture's audio-thread step arrives with beatbox capture; until then the input is only metered.
void TolvaneAudioProcessor::processBeatboxCapture (const juce::AudioBuffer<float>&, juce::AudioBuffer<float>&, int,
                                                   double, const PlayPosition&, bool)
{
}

// The capture's analysis arrives with beatbox capture; until then there is never a usable capture.
TolvaneAudioProcessor::BeatboxAnalysisResult TolvaneAudioProcessor::analyseBeatboxCapture (double) const
{
    return {};
}
