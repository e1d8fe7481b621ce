#include "core/PluginProcessor.h"

using namespace tolvane;

bool TolvaneAudioProcessor::isLabEnabled() const
{
    return readRaw (globalParameterRefs.labEnable, 0.0f) > 0.5f;
}

// A slot is audible when the chain and the slot are on, the mix is above 0.001 and an effect is chosen;
// a Shadow-target slot only while the Shadow bank plays.
bool TolvaneAudioProcessor::isLabSlotAudible (int slotIndex) const
{
    if (slotIndex < 0 || slotIndex >= numLabSlots || ! isLabEnabled())
        return false;

    const auto& refs = labSlotParameterRefs[static_cast<size_t> (slotIndex)];
    const auto effect = choiceIndexFromValue (readRaw (refs.effect, 0.0f), numLabEffectTypes);
    const auto target = static_cast<LabTarget> (choiceIndexFromValue (readRaw (refs.target, 0.0f), numLabTargets));

    if (readRaw (refs.enable, 0.0f) <= 0.5f || readRaw (refs.mix, 0.0f) <= 0.001f || effect == 0)
        return false;

    return target != LabTarget::Shadow || readRaw (globalParameterRefs.shadowEnable, 0.0f) > 0.5f;
}

double TolvaneAudioProcessor::getTailLengthSeconds() const
{
    bool anyAudible = false;

    for (int slot = 0; slot < numLabSlots; ++slot)
    {
        if (! isLabSlotAudible (slot))
            continue;

        anyAudible = true;
        const auto effect = static_cast<LabEffectType> (choiceIndexFromValue (readRaw (labSlotParameterRefs[static_cast<size_t> (slot)].effect, 0.0f),
                                                                              numLabEffectTypes));

        if (effect == LabEffectType::HazeDelay || effect == LabEffectType::BloomVerb || labEffectUsesImpulseResponse (effect))
            return 4.0;
    }

    return anyAudible ? 2.0 : 1.2;
}

TolvaneAudioProcessor::LabVisualState TolvaneAudioProcessor::getLabVisualState (int slot) const
{
    if (slot < 0 || slot >= numLabSlots)
        return {};

    const auto& state = labVisualStates[static_cast<size_t> (slot)];
    return { state.peak.load(), state.energy.load(), state.activity.load(), state.movement.load() };
}

void TolvaneAudioProcessor::prepareLabScratchBuffer (juce::AudioBuffer<float>& buffer, int numSamples)
{
    const auto channels = getMainOutputChannelCount();

    if (buffer.getNumChannels() < channels || buffer.getNumSamples() < numSamples)
        buffer.setSize (channels, juce::jmax (numSamples, 32), false, false, true);

    buffer.clear();
}

// The Lab effects arrive with the Lab chain; until then the dry buses the voices fill are not used and the
// main output passes unchanged.
void TolvaneAudioProcessor::applyLabProcessing (juce::AudioBuffer<float>&, int, int, double)
{
}
