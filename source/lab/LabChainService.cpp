// The Lab's parameters: readers for the audio thread, whole-slot writers for the message thread, audibility
// and the reported tail.
#include "core/PluginProcessor.h"

using namespace tolvane;

LabEffectType TolvaneAudioProcessor::getLabEffectTypeForSlot (const LabSlotParameterRefs& refs) noexcept
{
    // The raw value is a float; the number of effect types is passed along so that it can be
    // turned into an index of that enum.
    return static_cast<LabEffectType> (choiceIndexFromValue (readRaw (refs.effect, 0.0f), numLabEffectTypes));
}

LabTarget TolvaneAudioProcessor::getLabTargetForSlot (const LabSlotParameterRefs& refs) noexcept
{
    return static_cast<LabTarget> (choiceIndexFromValue (readRaw (refs.target, 0.0f), numLabTargets));
}

LabRoutingMode TolvaneAudioProcessor::getLabRoutingModeForSlot (const LabSlotParameterRefs& refs) noexcept
{
    return labRoutingModeFromChoiceValue (readRaw (refs.routing, 0.0f));
}

LabRoutingMode TolvaneAudioProcessor::getLabRoutingModeForSlot (int slot) const noexcept
{
    // The range is checked before the array is indexed; an unknown slot reports Parallel.
    if (slot < 0 || slot >= numLabSlots)
        return LabRoutingMode::Parallel;

    return getLabRoutingModeForSlot (labSlotParameterRefs[static_cast<size_t> (slot)]);
}

LabSpectralShapeSource TolvaneAudioProcessor::getLabSpectralShapeSourceForSlot (const LabSlotParameterRefs& refs) noexcept
{
    return labSpectralShapeSourceFromChoiceValue (readRaw (refs.shapeSource, 0.0f));
}

const TolvaneAudioProcessor::LabSlotParameterRefs& TolvaneAudioProcessor::getLabSlotParameterRefs (int slot) const
{
    // A reference has to be returned, so an index out of range is moved to the nearest slot: -1
    // gives slot 0.
    return labSlotParameterRefs[static_cast<size_t> (juce::jlimit (0, numLabSlots - 1, slot))];
}

bool TolvaneAudioProcessor::isLabEnabled() const
{
    return readRaw (globalParameterRefs.labEnable, 0.0f) > 0.5f;
}

void TolvaneAudioProcessor::setLabEnabled (bool on)
{
    writeParameterValue ("lab_enable", on ? 1.0f : 0.0f, false);
}

// A slot is audible when the chain and the slot are on, the mix is above 0.001 and an effect is chosen;
// a Shadow-target slot only while the Shadow bank plays.
bool TolvaneAudioProcessor::slotIsLabAudible (int slot) const
{
    if (slot < 0 || slot >= numLabSlots || ! isLabEnabled())
        return false;

    const auto& refs = labSlotParameterRefs[static_cast<size_t> (slot)];
    // A mix of NaN fails the "greater than" test and so counts as silent. The enable and mix
    // pointers are checked before they are read.
    if (refs.enable == nullptr || refs.enable->load() <= 0.5f || refs.mix == nullptr || ! (refs.mix->load() > 0.001f))
        return false;

    if (getLabEffectTypeForSlot (refs) == LabEffectType::Off)
        return false;

    // The Shadow bank's state matters to Shadow-target slots alone; other targets pass without
    // asking for it.
    return getLabTargetForSlot (refs) != LabTarget::Shadow || isShadowEnabled();
}

void TolvaneAudioProcessor::setLabSlotConfig (int slot, bool enable, LabEffectType effect, LabTarget target,
                                              LabRoutingMode routing, LabSpectralShapeSource shapeSource,
                                              float amount, float motion, float mix)
{
    if (slot < 0 || slot >= numLabSlots)
        return;

    // Parameter names count slots from 1 while the code counts from 0, so slot 0 writes to
    // "lab_slot_1_enable" and its siblings.
    const auto prefix = "lab_slot_" + juce::String (slot + 1) + "_";
    // Non-finite values become 0 before they reach the parameters; others are limited, so 1.3 is
    // written as 1.0.
    auto control = [] (float value) { return std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f; };

    writeParameterValue (prefix + "enable", enable ? 1.0f : 0.0f, false);
    // Enum values are limited to the existing choices, so a value cast from a stray integer cannot
    // select past the end of the list.
    writeParameterValue (prefix + "effect", static_cast<float> (juce::jlimit (0, numLabEffectTypes - 1, static_cast<int> (effect))), false);
    writeParameterValue (prefix + "target", static_cast<float> (juce::jlimit (0, numLabTargets - 1, static_cast<int> (target))), false);
    writeParameterValue (prefix + "routing", static_cast<float> (labRoutingModeToChoiceIndex (routing)), false);
    writeParameterValue (prefix + "shape_source", static_cast<float> (labSpectralShapeSourceToChoiceIndex (shapeSource)), false);
    writeParameterValue (prefix + "amount", control (amount), false);
    writeParameterValue (prefix + "motion", control (motion), false);
    writeParameterValue (prefix + "mix", control (mix), false);
}

// Turns the chain off. The slot runtimes belong to the audio thread, so their reset is requested here and
// carried out at the start of the next Lab pass.
void TolvaneAudioProcessor::clearLabChain()
{
    for (int slot = 0; slot < numLabSlots; ++slot)
    {
        setLabSlotConfig (slot, false, LabEffectType::Off, LabTarget::FullKit, LabRoutingMode::Parallel,
                          LabSpectralShapeSource::AutoShape, 0.0f, 0.0f, 0.0f);
        // setLabSlotConfig leaves the lock alone, so it is released separately; otherwise the next
        // roll would skip the cleared slot.
        writeParameterValue (makeLabSlotParameterId (slot, "lock"), 0.0f, false);
    }

    setLabEnabled (false);
    // The request is raised last, after the writes that switch the slots off, so that the reset
    // does not come ahead of them.
    labResetRequested.store (true);
}

// Returns the longest case that applies: 4 seconds if an audible slot has a delay, reverb or
// impulse response effect, 2 if other slots are audible, and 1.2 with none. The first long effect
// ends the search, as nothing exceeds 4.
double TolvaneAudioProcessor::getTailLengthSeconds() const
{
    bool anyAudible = false;

    for (int slot = 0; slot < numLabSlots; ++slot)
    {
        if (! slotIsLabAudible (slot))
            continue;

        anyAudible = true;
        const auto effect = getLabEffectTypeForSlot (labSlotParameterRefs[static_cast<size_t> (slot)]);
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
    // The four values are loaded one by one, so they may come from different passes; that is
    // enough for a display.
    return { state.peak.load(), state.energy.load(), state.activity.load(), state.movement.load() };
}

// Gives the Lab pass a silent buffer of at least the wanted size, and is called again before each
// use.
void TolvaneAudioProcessor::prepareLabScratchBuffer (juce::AudioBuffer<float>& buffer, int numSamples)
{
    const auto channels = getMainOutputChannelCount();

    // The size changes just when channels or samples fall short, so a buffer that already fits
    // costs no allocation on the audio thread. Old content is not kept, since it is cleared next.
    // The minimum of 32 samples matches the least capacity applyLabProcessing accepts.
    if (buffer.getNumChannels() < channels || buffer.getNumSamples() < numSamples)
        buffer.setSize (channels, juce::jmax (numSamples, 32), false, false, true);

    // Clearing is needed even when the size fits: the return buses are added to, and channels that
    // the dry bus lacks would otherwise keep the last pass.
    buffer.clear();
}
