#include "core/PluginProcessor.h"

using namespace tolvane;

int TolvaneAudioProcessor::getMainOutputChannelCount() const
{
    return juce::jmax (2, getChannelCountOfBus (false, 0));
}

void TolvaneAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const auto rate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 44100.0;
    const auto preparedBlockSize = juce::jmax (32, samplesPerBlock);
    currentSampleRate.store (rate);
    currentBlockSize.store (samplesPerBlock);

    for (auto* voices : { &coreDrumVoices, &shadowDrumVoices })
        for (auto& voice : *voices)
            voice.prepare (rate);

    bassVoice.prepare (rate);
    prepareBinauralPlacement();

    const auto channels = getMainOutputChannelCount();
    voiceScratchBuffer.setSize (channels, preparedBlockSize);
    labScratchBufferA.setSize (channels, preparedBlockSize);
    labScratchBufferB.setSize (channels, preparedBlockSize);
    roomSendBuffer.setSize (channels, preparedBlockSize);

    for (auto* buses : { &labDryBuses, &labWorkBuffersA, &labWorkBuffersB })
        for (auto& bus : *buses)
            bus.setSize (channels, preparedBlockSize);

    captureInputBuffer.setSize (1, preparedBlockSize);

    for (auto& runtime : labSlotRuntimes)
    {
        runtime.prepare (rate, preparedBlockSize);
        runtime.reset();
    }

    roomReverb.prepare ({ rate, static_cast<juce::uint32> (preparedBlockSize), 2 });
    roomReverb.reset();

    resetBeatboxCaptureForPrepare();
}

void TolvaneAudioProcessor::releaseResources()
{
    voiceScratchBuffer.setSize (0, 0);
    labScratchBufferA.setSize (0, 0);
    labScratchBufferB.setSize (0, 0);
    roomSendBuffer.setSize (0, 0);
}

// Playback arrives with the sequencer; until then every output is silent.
void TolvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const juce::ScopedLock lock (renderLock);

    buffer.clear();
    midi.clear();
}
