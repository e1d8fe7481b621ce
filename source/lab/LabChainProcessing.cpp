// The Lab pass: three slots over the target buses, level compensation, crowd-aware wet gains, tails and the
// return into the main output.
#include "core/PluginProcessor.h"
#include "lab/LabFastMath.h"

using namespace tolvane;

namespace
{
    // How much of a slot's wet base crowds each bus, by the slot's target (rows) and the bus (columns).
    constexpr float crowdOverlap[numLabTargets][numLabTargets] {
        { 1.0f, 0.86f, 0.84f, 0.74f, 0.0f },
        { 0.72f, 1.0f, 0.0f, 0.0f, 0.0f },
        { 0.68f, 0.0f, 1.0f, 0.48f, 0.0f },
        { 0.54f, 0.0f, 0.62f, 1.0f, 0.0f },
        { 0.0f, 0.0f, 0.0f, 0.0f, 1.0f },
    };

    bool effectIn (LabEffectType effect, std::initializer_list<int> set) noexcept
    {
        return std::find (set.begin(), set.end(), static_cast<int> (effect)) != set.end();
    }

    // The families hold the numeric values of LabEffectType, so renumbering that enum means
    // updating these lists and the ones written inline below.
    const std::initializer_list<int> dynamicsFamily { 20, 21, 31, 32, 33, 40, 44, 45, 50, 51, 56 };
    const std::initializer_list<int> distortionFamily { 22, 23, 24, 25, 29 };

    bool isSpeakerEffect (LabEffectType effect) noexcept { return labEffectUsesImpulseResponse (effect); }

    // The wet trim's family factors, each for Full Kit, Shells and the other targets.
    struct FamilyTrim
    {
        std::initializer_list<int> effects;
        float factors[3];
    };

    float familyTrim (LabEffectType effect, int column) noexcept
    {
        static const FamilyTrim families[] {
            { { 5, 6, 30, 34, 35, 36, 41, 42, 57 }, { 0.94f, 0.98f, 1.0f } },                  // space
            { { 17 }, { 0.92f, 0.97f, 1.0f } },                                               // spectral
            { dynamicsFamily, { 0.90f, 0.96f, 1.0f } },                                       // dynamics
            { distortionFamily, { 0.84f, 0.92f, 1.0f } },                                     // distortion
            { { 19, 31, 33, 44, 45, 55 }, { 0.94f, 1.0f, 1.0f } },                            // punch
            { { 26, 27, 38, 47, 48 }, { 0.88f, 0.94f, 1.0f } },                               // pitch
            { { 37, 39, 43, 46, 49, 52, 53, 54 }, { 0.94f, 0.98f, 1.0f } },                   // slicing
            { { 10, 11, 12, 13, 14, 15 }, { 0.96f, 0.99f, 1.0f } },                           // speaker
            { { 10, 13, 15 }, { 0.92f, 1.0f, 1.0f } },                                        // small speaker
            { { 2, 3, 4, 7, 8, 9, 39, 46, 48, 49, 52, 54 }, { 0.94f, 1.0f, 1.0f } },          // modulation
        };

        // Families overlap and their factors multiply. Effect 31 is in both dynamics and punch, so
        // on Full Kit it gets 0.90 * 0.94 = 0.846; an effect in no family keeps 1.0.
        float trim = 1.0f;
        for (const auto& family : families)
            if (effectIn (effect, family.effects))
                trim *= family.factors[column];
        return trim;
    }

    bool bypassesCompensation (LabEffectType effect) noexcept
    {
        return effectIn (effect, { 5, 6, 28, 30, 34, 35, 36, 37, 39, 41, 42, 46, 47, 48, 49, 53, 54, 57 });
    }

    // The compensation gain of an audible slot from the RMS before and after its effect.
    float compensationGain (LabEffectType effect, float rmsBefore, float rmsAfter) noexcept
    {
        // The test is written as a negated "greater than" so that a NaN level also ends here with
        // unity gain. Near-silence does too, which keeps the division below away from tiny values.
        if (bypassesCompensation (effect) || ! (rmsBefore > 0.00001f && rmsAfter > 0.00001f))
            return 1.0f;

        // The square root corrects half of the level change in decibels, and the limits then
        // narrow it. An effect that halves the RMS gives sqrt(2) = 1.414, limited to 1.14; if it
        // is in the dynamics family, the result is 1.06. The first matching line wins, so the
        // order matters for an effect in more than one list.
        const auto g = juce::jlimit (0.9f, 1.14f, std::sqrt (rmsBefore / rmsAfter));
        if (effect == LabEffectType::SpectralFilter)                            return juce::jlimit (0.92f, 1.10f, g);
        if (effectIn (effect, dynamicsFamily))                                  return juce::jlimit (0.92f, 1.06f, g);
        if (effectIn (effect, { 37, 38, 43, 47, 48, 49, 52, 53, 54, 55 }))      return juce::jlimit (0.90f, 1.08f, g);
        if (effectIn (effect, distortionFamily))                                return juce::jlimit (0.88f, 1.02f, g);
        if (isSpeakerEffect (effect))                                           return juce::jlimit (0.92f, 1.08f, g);
        return g;
    }

    int targetColumn (LabTarget target) noexcept
    {
        // The column picks the entry in FamilyTrim::factors and in the limit, boost and damping
        // tables of labWetGain; those arrays must keep this order.
        return target == LabTarget::FullKit ? 0 : (target == LabTarget::Shells ? 1 : 2);
    }

    bool busCarriesSignal (const juce::AudioBuffer<float>& bus, int numSamples) noexcept
    {
        if (bus.getNumChannels() <= 0 || bus.getNumSamples() < numSamples || numSamples <= 0)
            return false;

        double sum = 0.0;
        for (int c = 0; c < bus.getNumChannels(); ++c)
            sum += fastmath::sumOfMagnitudes (bus.getReadPointer (c), numSamples);
        // The sum becomes an average per sample and channel, so the 0.0032 threshold (about -50 dB
        // relative to 1.0) does not depend on block length or channel count.
        return sum / (bus.getNumChannels() * numSamples) >= 0.0032;
    }
}

float TolvaneAudioProcessor::labWetGain (LabEffectType effect, LabTarget target, LabRoutingMode routing, float wetBase,
                                         float crowd) noexcept
{
    // Crowd includes the slot's own wet base. Below the column's limit the gain is boosted, above
    // 1.0 it is damped, and in between neither applies. Example: Full Kit, Insert, wet base 0.5,
    // crowd 1.5, no family: trim 1.02 * 0.98 = 0.9996, damping 1 / (0.5 * 0.40 + 1) = 0.833, lift
    // 1.04, which gives about 0.433.
    const auto column = targetColumn (target);
    const auto trim = 1.02f * (column == 0 ? 0.98f : (column == 1 ? 1.0f : 1.02f)) * familyTrim (effect, column);
    const float boostLimits[3] { 0.98f, 0.92f, 0.88f };
    const float boosts[3] { 1.10f, 1.06f, 1.04f };
    const float dampings[3] { 0.40f, 0.28f, 0.22f };
    const auto boost = crowd < boostLimits[column] ? boosts[column] : 1.0f;
    const auto damping = crowd > 1.0f ? 1.0f / ((crowd - 1.0f) * dampings[column] + 1.0f) : 1.0f;
    const auto insertLift = routing == LabRoutingMode::Insert ? 1.04f : 1.0f;
    return juce::jlimit (0.0f, 1.0f, wetBase * trim * boost * damping * insertLift);
}

float TolvaneAudioProcessor::labWetBase (float mix) noexcept
{
    // A NaN or infinite mix counts as 0, because limiting alone would let a NaN through. The
    // exponent below 1 lifts middle settings: a mix of 0.5 becomes about 0.55, while 0 and 1 stay
    // where they are.
    const auto m = std::isfinite (mix) ? juce::jlimit (0.0f, 1.0f, mix) : 0.0f;
    return juce::jlimit (0.0f, 1.0f, std::pow (m, 0.86f));
}

void TolvaneAudioProcessor::decayLabVisualState (int slot) noexcept
{
    // Only the audio thread writes these and the editor only shows them: no ordering is needed, and a value that
    // has reached zero stays as it is.
    auto decay = [] (std::atomic<float>& value, float factor)
    {
        if (const auto v = value.load (std::memory_order_relaxed); v != 0.0f)
            value.store (v * factor, std::memory_order_relaxed);
    };

    // The factors apply once per call, not per unit of time, so the speed of the fall depends on
    // the length of the passes.
    auto& visual = labVisualStates[static_cast<size_t> (slot)];
    decay (visual.peak, 0.88f);
    decay (visual.energy, 0.84f);
    decay (visual.activity, 0.80f);
    decay (visual.movement, 0.90f);
}

void TolvaneAudioProcessor::resetLabSlotRuntimes() noexcept
{
    // Both runtimes of a slot are reset, the current one and the one fading out, so no old tail
    // survives.
    for (auto& voices : labSlotVoices)
        for (auto& runtime : voices.runtimes)
            runtime.reset();
}

const juce::AudioBuffer<float>* TolvaneAudioProcessor::resolveLabShapeSource (int slot, LabTarget target, int numSamples) const noexcept
{
    // The buses are read as they stand in the middle of the pass, so the shape source already
    // contains the Insert work of earlier slots.
    const auto source = getLabSpectralShapeSourceForSlot (labSlotParameterRefs[static_cast<size_t> (slot)]);
    auto carrying = [&] (LabTarget bus) -> const juce::AudioBuffer<float>*
    {
        const auto& buffer = labProcessedBuses[static_cast<size_t> (labTargetIndex (bus))];
        return busCarriesSignal (buffer, numSamples) ? &buffer : nullptr;
    };

    if (source == LabSpectralShapeSource::Internal)
        return nullptr;

    // After Internal and AutoShape are ruled out, the source's value is one above that of its
    // LabTarget. A chosen bus without signal gives nullptr; it does not fall back to the automatic
    // order.
    if (source != LabSpectralShapeSource::AutoShape)
        return carrying (static_cast<LabTarget> (static_cast<int> (source) - 1));

    using T = LabTarget;
    // Each row lists the buses to try for one target, in order of preference; the first one
    // carrying signal is taken.
    static constexpr LabTarget autoOrder[numLabTargets][3] {
        { T::Shadow, T::FlexFx, T::Topline },  { T::Topline, T::Shadow, T::FlexFx }, { T::Shells, T::Shadow, T::FullKit },
        { T::Topline, T::Shadow, T::Shells },  { T::FullKit, T::Topline, T::Shells },
    };

    for (auto candidate : autoOrder[labTargetIndex (target)])
        if (auto* bus = carrying (candidate))
            return bus;

    return nullptr;
}

// Runs the chain over [startSample, startSample + numSamples) of out; the dry buses hold the same stretch from
// their sample 0. Stretches longer than the working buffers are processed in sub-blocks, so no buffer grows and no
// effect engine runs past the block size it was prepared with.
void TolvaneAudioProcessor::applyLabProcessing (juce::AudioBuffer<float>& out, int startSample, int numSamples, double bpm)
{
    if (numSamples <= 0)
        return;

    // The exchange reads and clears the flag in one step, so a request made just after it is kept
    // for the next call.
    if (labResetRequested.exchange (false))
        resetLabSlotRuntimes();

    // The smallest working buffer sets the limit. Index 0 stands for its whole bus array, so the
    // buses of an array must be prepared to the same length.
    auto capacity = labSlotBuffer.getNumSamples();
    for (const auto* buffer : { &labDryInputBuffer, &labProcessedBuses[0], &labReturnBuses[0] })
        capacity = std::min (capacity, buffer->getNumSamples());

    if (capacity < 32)
        return; // not prepared: the output passes unchanged

    // With a capacity of 512 and a block size of 128, a stretch of 300 samples runs as 128, 128
    // and 44. The lower bound of 32 keeps the loop advancing even if the block size is 0.
    const auto chunk = std::min (capacity, std::max (32, currentBlockSize.load()));
    for (int offset = 0; offset < numSamples; offset += chunk)
        runLabPass (out, startSample + offset, offset, std::min (chunk, numSamples - offset), bpm);
}

namespace
{
    // A runtime still sounding: running an effect with a tail to play or a wet gain above silence.
    bool labRuntimeRings (const LabSlotRuntime& runtime) noexcept
    {
        return runtime.isRunning() && (runtime.tailSamplesRemaining >= 1 || runtime.wetGain > 0.0001f);
    }
}

// One pass over n samples. It finds the slots that sound, sums their crowding, copies the dry
// buses into the processed ones, runs the slots in order and finally adds the result to out.
// outStart counts within out and busStart within the dry buses; the working buffers start at 0.
void TolvaneAudioProcessor::runLabPass (juce::AudioBuffer<float>& out, int outStart, int busStart, int n, double bpm)
{
    std::array<bool, numLabSlots> audible {};
    bool anyActive = false;

    for (int slot = 0; slot < numLabSlots; ++slot)
    {
        auto& voices = labSlotVoices[static_cast<size_t> (slot)];
        // Audibility is read once per slot and kept, so a parameter that changes during the pass
        // cannot give its later steps a different answer.
        audible[static_cast<size_t> (slot)] = slotIsLabAudible (slot);
        anyActive = anyActive || audible[static_cast<size_t> (slot)] || labRuntimeRings (voices.current())
                 || labRuntimeRings (voices.outgoing());
    }

    if (! anyActive)
    {
        for (int slot = 0; slot < numLabSlots; ++slot)
        {
            // Nothing is audible or ringing, so a runtime still marked as running is cleared here,
            // and out stays untouched.
            for (auto& runtime : labSlotVoices[static_cast<size_t> (slot)].runtimes)
                if (runtime.isRunning())
                    runtime.reset();
            decayLabVisualState (slot);
        }
        return;
    }

    std::array<float, numLabTargets> crowd {};
    for (int slot = 0; slot < numLabSlots; ++slot)
    {
        if (! audible[static_cast<size_t> (slot)])
            continue;

        const auto& refs = labSlotParameterRefs[static_cast<size_t> (slot)];
        const auto row = labTargetIndex (getLabTargetForSlot (refs));
        const auto w = labWetBase (readRaw (refs.mix, 0.45f));
        // With a wet base of 0.5 in a row 0 slot and in a row 1 slot, bus 0 gets 0.5 + 0.5 * 0.72
        // = 0.86 and bus 1 gets 0.5 * 0.86 + 0.5 = 0.93. Slots that are only fading out do not
        // count. The sum must be complete before the first voice runs, since it affects every
        // audible slot's gain.
        for (int bus = 0; bus < numLabTargets; ++bus)
            crowd[static_cast<size_t> (bus)] += w * crowdOverlap[row][bus];
    }

    for (int bus = 0; bus < numLabTargets; ++bus)
    {
        const auto& dry = labDryBuses[static_cast<size_t> (bus)];
        auto& processed = labProcessedBuses[static_cast<size_t> (bus)];
        prepareLabScratchBuffer (processed, n);
        prepareLabScratchBuffer (labReturnBuses[static_cast<size_t> (bus)], n);
        // A dry bus too short for this stretch is marked unusable; its processed copy stays silent
        // and runLabVoice drops voices aimed at it.
        labBusUsable[static_cast<size_t> (bus)] = dry.getNumChannels() > 0 && dry.getNumSamples() >= busStart + n;
        labBusTouched[static_cast<size_t> (bus)] = false;

        if (labBusUsable[static_cast<size_t> (bus)])
            for (int c = 0; c < std::min (dry.getNumChannels(), processed.getNumChannels()); ++c)
                processed.copyFrom (c, 0, dry, c, busStart, n);
    }

    for (int slot = 0; slot < numLabSlots; ++slot)
    {
        auto& voices = labSlotVoices[static_cast<size_t> (slot)];
        const auto& refs = labSlotParameterRefs[static_cast<size_t> (slot)];
        const bool isAudible = audible[static_cast<size_t> (slot)];
        const LabSlotConfig wanted { getLabEffectTypeForSlot (refs), getLabTargetForSlot (refs), getLabRoutingModeForSlot (refs) };

        // A new configuration never cuts the old one off: the old one fades out as a tail while the new one fades in.
        if (isAudible && voices.current().isRunning() && voices.current().activeConfig() != wanted)
            voices.retireCurrent();

        // The outgoing voice runs first, with its own old configuration. Its crowd is 0 because a
        // tail scales its last wet gain and does not look at crowding.
        auto& outgoing = voices.outgoing();
        if (outgoing.isRunning())
            runLabVoice (slot, outgoing, outgoing.activeConfig(), false, 0.0f, n, bpm);

        auto& live = voices.current();
        // A slot that has gone silent keeps the configuration it was sounding with, so its tail
        // stays on the old bus and effect even if the parameters have moved on.
        const auto config = isAudible ? wanted : live.activeConfig();
        runLabVoice (slot, live, config, isAudible, crowd[static_cast<size_t> (labTargetIndex (config.target))], n, bpm);
    }

    for (int bus = 0; bus < numLabTargets; ++bus)
    {
        if (! labBusTouched[static_cast<size_t> (bus)])
            continue;

        const auto& dry = labDryBuses[static_cast<size_t> (bus)];
        const auto& processed = labProcessedBuses[static_cast<size_t> (bus)];
        const auto& returns = labReturnBuses[static_cast<size_t> (bus)];
        // The smallest channel count is used because the loop below reads or writes the same
        // channel index in these buffers.
        const auto channels = std::min ({ out.getNumChannels(), std::max (1, labSlotBuffer.getNumChannels()), dry.getNumChannels(),
                                          processed.getNumChannels(), returns.getNumChannels() });

        for (int c = 0; c < channels; ++c)
        {
            auto* destination = out.getWritePointer (c, outStart);
            const auto* p = processed.getReadPointer (c);
            const auto* d = dry.getReadPointer (c, busStart);
            const auto* r = returns.getReadPointer (c);
            // Just the change is added, so what out already holds stays in place. With dry 0.5,
            // processed 0.3 and return 0.1, out moves by -0.1.
            for (int i = 0; i < n; ++i)
                destination[i] += (p[i] - d[i]) + r[i];
        }
    }
}

// Runs one voice of a slot: copies the bus, processes the copy, matches its level, then blends it
// into the bus or adds it to the return. An inaudible voice goes the same way with falling gains
// until its tail runs out.
void TolvaneAudioProcessor::runLabVoice (int slot, LabSlotRuntime& runtime, const LabSlotConfig& config, bool audible, float crowd,
                                         int n, double bpm)
{
    // The visual state belongs to the slot, not to the voice, so the outgoing voice must not
    // update it or decay it a second time.
    const bool isLive = &runtime == &labSlotRuntime (slot);
    const bool hasTail = labRuntimeRings (runtime);

    // A voice that has just become inaudible gets a short tail, started once; later passes find it
    // above 0 and count it down. Becoming audible again cancels it.
    if (audible)
        runtime.tailSamplesRemaining = 0;
    else if (hasTail && runtime.tailSamplesRemaining < 1)
        runtime.tailSamplesRemaining = labDeclickSamples (runtime.sampleRate);

    auto silence = [&]
    {
        if (isLive)
            decayLabVisualState (slot);
    };

    if (! audible && runtime.tailSamplesRemaining <= 0)
    {
        if (runtime.isRunning())
            runtime.reset();
        silence();
        return;
    }

    const auto busIndex = static_cast<size_t> (labTargetIndex (config.target));
    auto& bus = labProcessedBuses[busIndex];

    // Without a usable bus there is nothing to fade into, so the voice ends at once.
    if (! labBusUsable[busIndex] || bus.getNumSamples() < n || bus.getNumChannels() <= 0)
    {
        runtime.reset();
        silence();
        return;
    }

    if (! labEffectIsAvailable (config.effect))
    {
        silence();
        return;
    }

    prepareLabScratchBuffer (labSlotBuffer, n);
    const auto channels = std::min (bus.getNumChannels(), labSlotBuffer.getNumChannels());
    // The bus is copied because the blend below needs the signal from before the effect. Since it
    // is read after earlier slots have written to it, Insert slots on the same bus work in series.
    for (int c = 0; c < channels; ++c)
        labSlotBuffer.copyFrom (c, 0, bus, c, 0, n);

    const auto before = measureLabBuffer (labSlotBuffer, channels, n);
    const auto* shapeSource = config.effect == LabEffectType::SpectralFilter ? resolveLabShapeSource (slot, config.target, n) : nullptr;
    const auto report = processLabVoice (slot, runtime, config, labSlotBuffer, n, bpm, shapeSource);
    const auto after = measureLabBuffer (labSlotBuffer, channels, n);
    // The level is taken before compensation and wet gain, so the display follows the effect's own
    // output.
    if (isLive)
        updateLabVisualState (slot, after, report);

    // In a tail both gains fall linearly to their rest values over the remaining tail.
    const auto tailLength = static_cast<float> (std::max (1, runtime.tailSamplesRemaining));
    // Dividing by what remains makes the steps add up to a straight line. With 480 samples left
    // and n = 128 the factor is 352 / 480; the next pass gives 224 / 352, together 224 / 480. A
    // tail shorter than the pass ends at 0.
    const auto fade = std::max (0.0f, tailLength - static_cast<float> (n)) / tailLength;
    const auto lastGain = runtime.compensationGain;
    const auto gain = audible ? compensationGain (config.effect, before.rms, after.rms) : 1.0f + (lastGain - 1.0f) * fade;

    // The ramp starts from the gain the last pass ended on, so a new compensation value causes no
    // jump; two unity gains need no work.
    if (lastGain != 1.0f || gain != 1.0f)
        for (int c = 0; c < channels; ++c)
            labSlotBuffer.applyGainRamp (c, 0, n, lastGain, gain);
    runtime.compensationGain = gain;

    const auto oldWet = runtime.wetGain;
    const auto& refs = labSlotParameterRefs[static_cast<size_t> (slot)];
    const auto wet = audible ? labWetGain (config.effect, config.target, config.routing, labWetBase (readRaw (refs.mix, 0.45f)), crowd)
                             : oldWet * fade;
    runtime.wetGain = wet;

    // A parallel voice leaves the bus as it was, so later slots on it do not hear this effect; its
    // output meets them in the final sum.
    if (config.routing == LabRoutingMode::Parallel)
    {
        auto& returns = labReturnBuses[busIndex];
        for (int c = 0; c < std::min (channels, returns.getNumChannels()); ++c)
            returns.addFromWithRamp (c, 0, labSlotBuffer.getReadPointer (c), n, oldWet, wet);
    }
    else
    {
        // Dividing by n - 1 lands exactly on the new gain at the last sample: from 0.2 to 0.6 over
        // 5 samples the step is 0.1. A single sample has no ramp and takes the new gain directly.
        const auto step = n > 1 ? (wet - oldWet) / static_cast<float> (n - 1) : 0.0f;
        const auto first = n > 1 ? oldWet : wet;
        for (int c = 0; c < channels; ++c)
        {
            auto* signal = bus.getWritePointer (c);
            const auto* wetSignal = labSlotBuffer.getReadPointer (c);
            // A crossfade, not an addition: bus 0.4, effect 0.8 and gain 0.25 give 0.5.
            for (int i = 0; i < n; ++i)
                signal[i] += (first + step * static_cast<float> (i)) * (wetSignal[i] - signal[i]);
        }
    }
    labBusTouched[busIndex] = true;

    if (! audible)
    {
        // The count drops after the gains have been worked out, because the fade above needs the
        // length that was left at the start of the pass.
        runtime.tailSamplesRemaining = std::max (0, runtime.tailSamplesRemaining - n);
        if (runtime.tailSamplesRemaining < 1)
            runtime.reset();
    }
}
