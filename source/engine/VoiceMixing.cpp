#include "core/PluginProcessor.h"

using namespace tolvane;

namespace
{
    constexpr float audibleGain = 0.0001f;
    constexpr float reverbSilence = 1.0e-8f;
    // The room's float arithmetic settles into a faint residue around 3e-7 instead of decaying to zero;
    // below this the tail counts as finished.
    constexpr float reverbTailFloor = 1.0e-6f;

    float depthFraction (float depth) noexcept
    {
        return std::isfinite (depth) ? juce::jlimit (0.0f, 1.0f, depth) : 0.0f;
    }

    bool audible (float g0, float g1) noexcept
    {
        return std::max (std::abs (g0), std::abs (g1)) > audibleGain;
    }

    // Adds the first numSamples of source into destination's channels [first, first + count) from startSample,
    // with a linear gain ramp; channels beyond either buffer are skipped.
    void addRamped (juce::AudioBuffer<float>& destination, int firstChannel, int channelCount, int startSample,
                    const juce::AudioBuffer<float>& source, int numSamples, float g0, float g1)
    {
        if (! audible (g0, g1) || numSamples <= 0)
            return;

        const auto channels = juce::jmin (channelCount, source.getNumChannels(), destination.getNumChannels() - firstChannel);
        for (int ch = 0; ch < channels; ++ch)
            destination.addFromWithRamp (firstChannel + ch, startSample, source.getReadPointer (ch), numSamples, g0, g1);
    }

    // Makes sure a scratch buffer holds numSamples and clears just that much.
    void prepareScratch (juce::AudioBuffer<float>& scratch, int channels, int numSamples)
    {
        if (scratch.getNumChannels() < channels || scratch.getNumSamples() < numSamples)
            scratch.setSize (channels, juce::jmax (numSamples, 32), false, false, true);

        scratch.clear (0, numSamples);
    }
}

float tolvane::bridgeDryGainForDepth (float depth) noexcept     { return juce::jmap (depthFraction (depth), 1.0f, 0.48f); }
float tolvane::bridgeRoomSendForDepth (float depth) noexcept    { return juce::jmap (depthFraction (depth), 0.0f, 0.34f); }
float tolvane::bridgeLowPassCoeffForDepth (float depth) noexcept { return juce::jmap (depthFraction (depth), 0.82f, 0.055f); }

float tolvane::applyOnePoleLowPass (float x, float coeff, float& state) noexcept
{
    state += (x - state) * juce::jlimit (0.0001f, 1.0f, coeff);
    return state;
}

float tolvane::applyOnePoleHighPass (float x, float coeff, float& state) noexcept
{
    return x - applyOnePoleLowPass (x, coeff, state);
}

int TolvaneAudioProcessor::getDirectOutputBusIndexForLane (DrumBank bank, int lane)
{
    if (! isValidLane (lane))
        return -1;

    return isShadowBank (bank) ? 9 : lane + 1;
}

float TolvaneAudioProcessor::getShadowMix() const
{
    const auto mix = readRaw (globalParameterRefs.shadowMix, 0.0f);
    return std::isfinite (mix) ? juce::jlimit (0.0f, 1.0f, mix) : 0.0f;
}

void TolvaneAudioProcessor::applyBridgeDepthToScratch (juce::AudioBuffer<float>& scratch, int numSamples, float depth,
                                                       BridgeDepthLaneRuntime& state)
{
    if (numSamples <= 0)
        return;

    const auto d = depthFraction (depth);
    const auto coeff = bridgeLowPassCoeffForDepth (d);
    const auto dry = bridgeDryGainForDepth (d);
    const auto mix = 0.88f * d;
    const auto length = juce::jmin (numSamples, scratch.getNumSamples());

    if (scratch.getNumChannels() >= 2)
    {
        // Both channels in one pass: the two filters' chains of dependent steps then run side by side.
        auto* left = scratch.getWritePointer (0);
        auto* right = scratch.getWritePointer (1);
        auto leftFilter = state.lowPassState[0];   // in registers: the samples cannot alias them
        auto rightFilter = state.lowPassState[1];

        for (int i = 0; i < length; ++i)
        {
            const auto l = left[i], r = right[i];
            const auto lowLeft = applyOnePoleLowPass (l, coeff, leftFilter);
            const auto lowRight = applyOnePoleLowPass (r, coeff, rightFilter);
            left[i] = (l + mix * (lowLeft - l)) * dry;
            right[i] = (r + mix * (lowRight - r)) * dry;
        }

        state.lowPassState[0] = leftFilter;
        state.lowPassState[1] = rightFilter;
        return;
    }

    if (scratch.getNumChannels() == 1)
    {
        auto* data = scratch.getWritePointer (0);
        auto& filter = state.lowPassState[0];

        for (int i = 0; i < length; ++i)
        {
            const auto x = data[i];
            const auto low = applyOnePoleLowPass (x, coeff, filter);
            data[i] = (x + mix * (low - x)) * dry;
        }
    }
}

void TolvaneAudioProcessor::configureBridgeDepthReverb (juce::dsp::Reverb& reverb)
{
    juce::dsp::Reverb::Parameters parameters;
    parameters.roomSize = 0.34f;
    parameters.damping = 0.62f;
    parameters.wetLevel = 1.0f;
    parameters.dryLevel = 0.0f;
    parameters.width = 0.76f;
    parameters.freezeMode = 0.0f;
    reverb.setParameters (parameters);
}

// Runs the room on the send and adds it to the output. The room keeps running on silence while its tail
// still rings, and stops (with its state cleared) once the tail has died away. Returns whether it still rings.
bool TolvaneAudioProcessor::processBridgeDepthReverbSend (juce::AudioBuffer<float>& send, juce::dsp::Reverb& reverb,
                                                          juce::AudioBuffer<float>& output, int startSample,
                                                          int numSamples, bool tailRinging)
{
    if (numSamples < 1 || send.getNumSamples() < numSamples || send.getNumChannels() < 1)
        return tailRinging;

    const auto channels = juce::jmin (send.getNumChannels(), output.getNumChannels(), 2);
    float input = 0.0f;
    for (int ch = 0; ch < channels; ++ch)
        input += send.getMagnitude (ch, 0, numSamples);

    if (input <= reverbSilence && ! tailRinging)
        return false;

    juce::dsp::AudioBlock<float> block (send.getArrayOfWritePointers(), static_cast<size_t> (channels), 0,
                                        static_cast<size_t> (numSamples));
    reverb.process (juce::dsp::ProcessContextReplacing<float> (block));

    float tail = 0.0f;
    for (int ch = 0; ch < channels; ++ch)
    {
        output.addFrom (ch, startSample, send, ch, 0, numSamples);
        tail = std::max (tail, send.getMagnitude (ch, 0, numSamples));
    }

    // A short stretch can catch the tail at a zero crossing; only a stretch of some length decides it has died away.
    if (input <= reverbSilence && tail <= reverbTailFloor && numSamples >= 32)
    {
        reverb.reset();
        return false;
    }

    return true;
}

void TolvaneAudioProcessor::addToOutputBus (juce::AudioBuffer<float>& buffer, int busIndex,
                                            const juce::AudioBuffer<float>& source, int startSample, int numSamples,
                                            float gainStart, float gainEnd)
{
    const auto* bus = getBus (false, busIndex);
    if (bus == nullptr || ! bus->isEnabled())
        return;

    const auto first = getChannelIndexInProcessBlockBuffer (false, busIndex, 0);
    addRamped (buffer, first, bus->getNumberOfChannels(), startSample, source, numSamples, gainStart, gainEnd);
}

void TolvaneAudioProcessor::renderDrumVoice (juce::AudioBuffer<float>& buffer, DrumVoice& voice, DrumBank bank,
                                             int startSample, int numSamples, double ppq, float g0, float g1, bool labOn)
{
    if (voice.isIdle() || numSamples <= 0 || ! audible (g0, g1))
        return;

    prepareScratch (voiceScratchBuffer, getMainOutputChannelCount(), numSamples);
    voice.render (voiceScratchBuffer, 0, numSamples);

    const auto lane = voice.getLane();
    const auto depth = getLaneBridgePlacement (bank, lane, ppq).depth;
    applyBridgeDepthToScratch (voiceScratchBuffer, numSamples, depth,
                               bridgeDepthRuntimes[static_cast<size_t> (bankIndex (bank))][static_cast<size_t> (juce::jlimit (0, numLanes - 1, lane))]);

    if (const auto busIndex = getDirectOutputBusIndexForLane (bank, lane); busIndex > 0)
        addToOutputBus (buffer, busIndex, voiceScratchBuffer, startSample, numSamples, g0, g1);

    addToOutputBus (buffer, 0, voiceScratchBuffer, startSample, numSamples, g0, g1);

    if (const auto send = bridgeRoomSendForDepth (depth); send > audibleGain)
        addRamped (roomSendBuffer, 0, roomSendBuffer.getNumChannels(), 0, voiceScratchBuffer, numSamples, g0 * send, g1 * send);

    if (! labOn)
        return;

    auto addToLab = [&] (LabTarget target)
    {
        auto& dry = labDryBuses[static_cast<size_t> (labTargetIndex (target))];
        if (dry.getNumSamples() >= startSample + numSamples)
            addRamped (dry, 0, dry.getNumChannels(), startSample, voiceScratchBuffer, numSamples, g0, g1);
    };

    if (isShadowBank (bank))
    {
        addToLab (LabTarget::Shadow);
        return;
    }

    addToLab (LabTarget::FullKit);
    for (auto target : { LabTarget::Shells, LabTarget::Topline, LabTarget::FlexFx })
        if (labTargetMatchesLane (target, lane))
            addToLab (target);
}

void TolvaneAudioProcessor::renderActiveVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, double ppq)
{
    if (numSamples <= 0)
        return;

    const bool labOn = isLabEnabled();
    const auto channels = getMainOutputChannelCount();
    prepareScratch (roomSendBuffer, channels, numSamples);

    for (int lane = 0; lane < numLanes; ++lane)
        renderDrumVoice (buffer, coreDrumVoices[static_cast<size_t> (lane)], DrumBank::Core, startSample, numSamples, ppq,
                         1.0f, 1.0f, labOn);

    const auto g0 = shadowMixSmoother.getCurrentValue();
    shadowMixSmoother.skip (numSamples);
    const auto g1 = shadowMixSmoother.getCurrentValue();

    if (audible (g0, g1))
        for (int lane = 0; lane < numLanes; ++lane)
            renderDrumVoice (buffer, shadowDrumVoices[static_cast<size_t> (lane)], DrumBank::Shadow, startSample,
                             numSamples, ppq, g0, g1, labOn);

    if (! bassVoice.isIdle())
    {
        prepareScratch (voiceScratchBuffer, channels, numSamples);
        bassVoice.render (voiceScratchBuffer, 0, numSamples);
        addToOutputBus (buffer, getDirectOutputBusIndexForBass(), voiceScratchBuffer, startSample, numSamples, 1.0f, 1.0f);
        addToOutputBus (buffer, 0, voiceScratchBuffer, startSample, numSamples, 1.0f, 1.0f);

        if (labOn)
        {
            auto& dry = labDryBuses[static_cast<size_t> (labTargetIndex (LabTarget::FullKit))];
            if (dry.getNumSamples() >= startSample + numSamples)
                addRamped (dry, 0, dry.getNumChannels(), startSample, voiceScratchBuffer, numSamples, 1.0f, 1.0f);
        }
    }

    roomReverbRinging = processBridgeDepthReverbSend (roomSendBuffer, roomReverb, buffer, startSample, numSamples,
                                                      roomReverbRinging);
    bassDuckMeter.store (bassVoice.getDuckReduction());
}
