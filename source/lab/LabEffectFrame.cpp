// The effect processor of one Lab slot: effective controls, configuration changes with their fade-in, the
// dispatch to the effect families and the slot's meters.
#include "core/PluginProcessor.h"
#include "lab/LabEffects.h"
#include "lab/LabFastMath.h"

using namespace tolvane;

namespace
{
    // Amount and motion trims of every effect for Full Kit, Shells and the other targets.
    struct EffectTrim
    {
        // Indexed by targetColumn. Each trim multiplies the slot's 0..1 control on top of the
        // per-target factor, so the range is not capped at 1: Tilt at full amount on the third
        // column gives 1.0 x 1.0 x 1.06 = 1.06.
        float amount[3];
        float motion[3];
    };

    // Rows are looked up by the integer value of LabEffectType, so their order must follow that
    // enum. A surplus row fails to compile, but a missing one is zero-filled without an error and
    // would pin the last effect's amount and motion at 0.
    constexpr EffectTrim effectTrims[numLabEffectTypes] {
        { { 1.0f, 1.0f, 1.0f }, { 1.0f, 1.0f, 1.0f } },           // Off
        { { 0.86f, 0.96f, 0.96f }, { 0.84f, 0.94f, 1.0f } },      // Tape Heat
        { { 0.76f, 0.84f, 1.0f }, { 0.78f, 0.92f, 0.92f } },      // Motion Chorus
        { { 0.72f, 0.82f, 0.94f }, { 0.76f, 0.9f, 0.9f } },       // Phase Sweep
        { { 0.68f, 0.78f, 0.92f }, { 0.74f, 0.92f, 0.92f } },     // Flange Lift
        { { 0.66f, 0.76f, 0.92f }, { 0.7f, 0.88f, 0.88f } },      // Haze Delay
        { { 0.62f, 0.74f, 0.9f }, { 0.68f, 0.86f, 0.86f } },      // Bloom Verb
        { { 0.72f, 0.84f, 0.96f }, { 0.7f, 0.88f, 0.88f } },      // Width Drive
        { { 0.78f, 0.88f, 1.0f }, { 0.76f, 0.96f, 0.96f } },      // Pulse Gate
        { { 0.74f, 0.84f, 0.96f }, { 0.72f, 0.92f, 0.92f } },     // Orbit Filter
        { { 0.56f, 0.72f, 0.9f }, { 0.44f, 0.62f, 0.62f } },      // Phone Speaker
        { { 0.68f, 0.82f, 0.92f }, { 0.52f, 0.72f, 0.72f } },     // Laptop Speakers
        { { 0.64f, 0.84f, 0.96f }, { 0.48f, 0.66f, 0.66f } },     // Cassette Speaker
        { { 0.54f, 0.76f, 0.9f }, { 0.38f, 0.56f, 0.56f } },      // Gramophone
        { { 0.74f, 0.88f, 0.96f }, { 0.5f, 0.7f, 0.7f } },        // Monitor Cone
        { { 0.48f, 0.7f, 0.92f }, { 0.42f, 0.6f, 0.6f } },        // Tiny Speaker
        { { 0.94f, 1.0f, 1.06f }, { 1.0f, 1.0f, 1.0f } },         // Tilt
        { { 0.74f, 0.82f, 0.9f }, { 0.72f, 0.82f, 0.9f } },       // Spectral Filter
        { { 0.82f, 0.92f, 1.02f }, { 1.0f, 1.0f, 1.0f } },        // Noise
        { { 0.82f, 0.98f, 0.94f }, { 0.86f, 0.96f, 0.96f } },     // Thump Forge
        { { 0.78f, 0.88f, 0.94f }, { 0.82f, 0.92f, 0.92f } },     // Glue Latch
        { { 0.74f, 0.92f, 1.0f }, { 0.78f, 0.94f, 0.94f } },      // Smack Press
        { { 0.64f, 0.82f, 0.94f }, { 0.58f, 0.72f, 0.72f } },     // Valve Starve
        { { 0.58f, 0.76f, 0.92f }, { 0.52f, 0.68f, 0.68f } },     // Diode Raze
        { { 0.54f, 0.72f, 0.9f }, { 0.56f, 0.74f, 0.74f } },      // Fold Sear
        { { 0.46f, 0.66f, 0.86f }, { 0.62f, 0.9f, 0.9f } },       // Bit Rift
        { { 0.52f, 0.72f, 0.9f }, { 0.62f, 0.82f, 0.94f } },      // Pitch Veil
        { { 0.6f, 0.8f, 0.94f }, { 0.72f, 0.9f, 1.0f } },         // Comb Shrine
        { { 0.56f, 0.76f, 0.92f }, { 0.7f, 0.9f, 1.0f } },        // Grain Spill
        { { 0.52f, 0.72f, 0.9f }, { 0.66f, 0.86f, 0.98f } },      // Shift Burn
        { { 0.58f, 0.72f, 0.9f }, { 0.66f, 0.84f, 0.94f } },      // Backwash
        { { 0.76f, 0.92f, 0.88f }, { 0.74f, 0.9f, 0.94f } },      // Sub Anchor
        { { 0.68f, 0.84f, 0.92f }, { 0.7f, 0.88f, 0.96f } },      // Crosslash
        { { 0.78f, 0.94f, 0.96f }, { 0.76f, 0.92f, 0.98f } },     // Edge Split
        { { 0.54f, 0.7f, 0.88f }, { 0.6f, 0.8f, 0.92f } },        // Spring Riot
        { { 0.58f, 0.72f, 0.9f }, { 0.64f, 0.82f, 0.92f } },      // Duck Halo
        { { 0.5f, 0.68f, 0.88f }, { 0.62f, 0.8f, 0.94f } },       // Ice Lock
        { { 0.6f, 0.76f, 0.9f }, { 0.66f, 0.84f, 0.96f } },       // Brake Dive
        { { 0.58f, 0.74f, 0.92f }, { 0.64f, 0.84f, 0.98f } },     // Vowel Wire
        { { 0.56f, 0.74f, 0.92f }, { 0.7f, 0.88f, 1.0f } },       // Slice Vault
        { { 0.64f, 0.82f, 0.96f }, { 0.72f, 0.9f, 1.0f } },       // Quack Coil
        { { 0.54f, 0.7f, 0.88f }, { 0.62f, 0.8f, 0.92f } },       // Halo Lift
        { { 0.58f, 0.74f, 0.9f }, { 0.64f, 0.82f, 0.94f } },      // Gate Chapel
        { { 0.62f, 0.78f, 0.94f }, { 0.66f, 0.84f, 0.98f } },     // Prism Melt
        { { 0.72f, 0.9f, 0.94f }, { 0.72f, 0.9f, 0.96f } },       // Body Smith
        { { 0.74f, 0.88f, 0.96f }, { 0.76f, 0.92f, 1.0f } },      // Pump Fiction
        { { 0.58f, 0.74f, 0.92f }, { 0.66f, 0.84f, 0.98f } },     // Attack Cast
        { { 0.54f, 0.72f, 0.9f }, { 0.66f, 0.84f, 0.98f } },      // Chord Ash
        { { 0.56f, 0.76f, 0.92f }, { 0.68f, 0.86f, 0.98f } },     // Pitch Drop
        { { 0.66f, 0.82f, 0.96f }, { 0.72f, 0.9f, 1.0f } },       // Rotary Spin
        { { 0.74f, 0.88f, 0.98f }, { 0.78f, 0.92f, 1.0f } },      // Air Boost
        { { 0.78f, 0.92f, 0.98f }, { 0.72f, 0.88f, 0.96f } },     // Transient Soft
        { { 0.62f, 0.8f, 0.96f }, { 0.74f, 0.92f, 1.0f } },       // Step Sweep
        { { 0.64f, 0.84f, 0.96f }, { 0.7f, 0.9f, 1.0f } },        // Wire Rattle
        { { 0.6f, 0.76f, 0.92f }, { 0.72f, 0.9f, 1.0f } },        // Fade In
        { { 0.62f, 0.82f, 0.98f }, { 0.68f, 0.88f, 0.98f } },     // Top Bite
        { { 0.72f, 0.9f, 0.96f }, { 0.76f, 0.92f, 1.0f } },       // Sine Layer
        { { 0.56f, 0.72f, 0.9f }, { 0.64f, 0.82f, 0.94f } },      // Room Bounce
    };

    constexpr float targetAmountFactors[3] { 0.84f, 0.92f, 1.0f };
    constexpr float targetMotionFactors[3] { 0.72f, 0.84f, 1.0f };

    // The column order must match the order of the values in effectTrims and in both factor
    // arrays. LabEffectBlock::byTarget makes the same three-way choice for the effects.
    int targetColumn (LabTarget target) noexcept
    {
        return target == LabTarget::FullKit ? 0 : (target == LabTarget::Shells ? 1 : 2);
    }
}

namespace
{
    // Every family's effects, indexed by effect type; built once.
    using LabEffectIndex = std::array<LabEffectFunction, numLabEffectTypes>;

    // Flattens the family tables into one array, so that a lookup is a single index rather than a
    // search. Types that no table lists keep the null pointer from the value initialisation.
    LabEffectIndex buildLabEffectIndex() noexcept
    {
        LabEffectIndex index {};
        for (const auto& table : { labEffectsTapeModulation(), labEffectsDelaySpace(), labEffectsDynamics(), labEffectsDistortion(),
                                   labEffectsTiltNoise(), labEffectsPitchGrain(), labEffectsSliceMotion(), labEffectsLayerTone(),
                                   labEffectsSpeakers(), labEffectsSpectral() })
            for (size_t i = 0; i < table.size; ++i)
            {
                const auto type = static_cast<int> (table.entries[i].type);
                // Catches type 0, a type out of range and a type listed twice, in debug builds
                // only. In a release build the first two are skipped by the test below, while for
                // a duplicate the later table wins.
                jassert (type > 0 && type < numLabEffectTypes && index[static_cast<size_t> (type)] == nullptr);
                if (type > 0 && type < numLabEffectTypes)
                    index[static_cast<size_t> (type)] = table.entries[i].run;
            }
        return index;
    }

    // Filled during static initialisation, after which it is only read. Static objects in other
    // source files should not look up effects from their constructors, as they may run before this
    // and find null entries.
    const LabEffectIndex labEffectIndex = buildLabEffectIndex();
}

LabEffectFunction tolvane::findLabEffect (LabEffectType effect) noexcept
{
    // The cast to int lets the range test reject values outside the enum as well, so callers may
    // pass an unchecked number and need only handle null.
    const auto type = static_cast<int> (effect);
    return type >= 0 && type < numLabEffectTypes ? labEffectIndex[static_cast<size_t> (type)] : nullptr;
}

bool TolvaneAudioProcessor::labEffectIsAvailable (LabEffectType effect) noexcept
{
    return findLabEffect (effect) != nullptr;
}

void LabEffectBlock::copyDryInput() noexcept
{
    // Copies no more than all three lengths allow. Writing starts at index 0 for each part the
    // frame hands out, so sample i of dryInput belongs to sample i of the current part, not of the
    // whole host block.
    const auto count = std::min ({ n, dryInput.getNumSamples(), buffer.getNumSamples() });
    for (int c = 0; c < std::min (dryInput.getNumChannels(), buffer.getNumChannels()); ++c)
        dryInput.copyFrom (c, 0, buffer, c, 0, count);
}

float TolvaneAudioProcessor::readLabControl (const std::atomic<float>* ref, float fallback) noexcept
{
    const auto value = readRaw (ref, fallback);
    // The finite test has to come first: both comparisons in jlimit are false for NaN, so a NaN
    // would pass through it and into the control ramp. The fallback is returned as given, without
    // a clamp.
    return std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : fallback;
}

TolvaneAudioProcessor::LabEffectControls TolvaneAudioProcessor::getLabEffectControls (int slot, LabEffectType effect) const noexcept
{
    // This overload needs its own range check, because it indexes labSlotParameterRefs to find the
    // target before the other overload can test the slot.
    if (slot < 0 || slot >= numLabSlots)
        return {};

    return getLabEffectControls (slot, effect, getLabTargetForSlot (labSlotParameterRefs[static_cast<size_t> (slot)]));
}

TolvaneAudioProcessor::LabEffectControls TolvaneAudioProcessor::getLabEffectControls (int slot, LabEffectType effect,
                                                                                      LabTarget target) const noexcept
{
    if (slot < 0 || slot >= numLabSlots)
        return {};

    const auto& refs = labSlotParameterRefs[static_cast<size_t> (slot)];
    const auto column = targetColumn (target);
    const auto& trim = effectTrims[juce::jlimit (0, numLabEffectTypes - 1, static_cast<int> (effect))];
    // Tape Heat on Full Kit at the fallback controls gives an amount of 0.45 x 0.84 x 0.86 = 0.325
    // and a motion of 0.40 x 0.72 x 0.84 = 0.242. The product is never negative, which
    // processLabVoice relies on for its unset marker.
    return { readLabControl (refs.amount, 0.45f) * targetAmountFactors[column] * trim.amount[column],
             readLabControl (refs.motion, 0.40f) * targetMotionFactors[column] * trim.motion[column] };
}

void TolvaneAudioProcessor::processLabSlotBuffer (int slot, LabEffectType effect, juce::AudioBuffer<float>& buffer,
                                                  int numSamples, double bpm, const juce::AudioBuffer<float>* shapeSource)
{
    // These cases leave the buffer, the slot's runtime and its meters exactly as they were; in
    // particular the meters do not decay through this call while the effect is Off.
    if (slot < 0 || slot >= numLabSlots || numSamples <= 0 || effect == LabEffectType::Off || buffer.getNumChannels() <= 0)
        return;

    const auto& refs = labSlotParameterRefs[static_cast<size_t> (slot)];
    // Read once per block, so effect, target and routing stay the same for the whole of
    // processLabVoice even if a parameter changes meanwhile; the change is then seen at the next
    // block.
    const LabSlotConfig config { effect, getLabTargetForSlot (refs), getLabRoutingModeForSlot (refs) };
    const auto report = processLabVoice (slot, labSlotRuntime (slot), config, buffer, numSamples, bpm, shapeSource);
    const auto n = std::min (numSamples, buffer.getNumSamples());
    // Measured after processLabVoice, so the meters show the processed signal including its
    // fade-in. The length is clamped because numSamples may exceed the buffer.
    updateLabVisualState (slot, measureLabBuffer (buffer, std::min (2, buffer.getNumChannels()), n), report);
}

namespace
{
    constexpr int controlRampChunk = 16; // samples per step while amount or motion moves
    constexpr int levelLanes = 8;

    float moveTowards (float value, float target, float maxStep) noexcept
    {
        // Steps by at most maxStep and does not pass the target: from 0.2 towards 0.5 with a step
        // of 0.1 gives 0.3, and a remaining distance below the step is covered at once. maxStep
        // must not be negative, or the limits would cross.
        return value + juce::jlimit (-maxStep, maxStep, target - value);
    }

    void sanitise (juce::AudioBuffer<float>& buffer, int channels, int n) noexcept
    {
        for (int c = 0; c < channels; ++c)
        {
            auto* data = buffer.getWritePointer (c);
            // (finite when the magnitude's bits lie below the infinity's: a test without a branch, so the loop
            // runs on vectors)
            for (int i = 0; i < n; ++i)
            {
                uint32_t bits;
                // Copying the bytes is the defined way to read a float's bits; a pointer cast
                // would break the aliasing rules.
                std::memcpy (&bits, data + i, sizeof (bits));
                // The mask drops the sign, so negative infinity is caught too. 1.0f has the bits
                // 0x3f800000 and is kept, while infinity and every NaN reach 0x7f800000 or more
                // and become 0.
                data[i] = (bits & 0x7fffffffu) < 0x7f800000u ? data[i] : 0.0f;
            }
        }
    }

    // One linear fade-in over the whole de-click length, continued across blocks.
    void applyLabDeclick (const LabSlotRuntime& runtime, juce::AudioBuffer<float>& buffer, int channels, int n) noexcept
    {
        // Samples already faded in earlier blocks. With a length of 480 and 352 remaining, done is
        // 128 and the gain resumes at 128 / 480 = 0.267. The runtime is only read here, so input
        // and output of the same block can be faded from the same position before the caller
        // counts down.
        const auto done = runtime.declickLength - runtime.declickSamplesRemaining;
        const auto k = std::min (n, runtime.declickSamplesRemaining);
        const auto length = static_cast<float> (std::max (1, runtime.declickLength));
        for (int c = 0; c < channels; ++c)
        {
            auto* data = buffer.getWritePointer (c);
            for (int i = 0; i < k; ++i)
                data[i] *= static_cast<float> (done + i) / length;
        }
    }

    bool allFinite (const juce::AudioBuffer<float>& buffer, int channels, int n) noexcept
    {
        // Eight probes, so that the sums do not wait on one another; any infinity or NaN turns one into NaN.
        float probes[levelLanes] {};
        for (int c = 0; c < channels; ++c)
        {
            const auto* data = buffer.getReadPointer (c);
            int i = 0;
            // A finite sample times 0 is 0 or -0, whereas infinity or NaN gives NaN, which then
            // stays in its sum. This needs IEEE arithmetic: a compiler allowed to assume finite
            // values could fold the test away.
            for (; i + levelLanes <= n; i += levelLanes)
                for (int j = 0; j < levelLanes; ++j)
                    probes[j] += data[i + j] * 0.0f;
            for (; i < n; ++i)
                probes[0] += data[i] * 0.0f;
        }
        float probe = 0.0f;
        for (const auto p : probes)
            probe += p;
        return probe == 0.0f;
    }
}

TolvaneAudioProcessor::LabEffectReport TolvaneAudioProcessor::processLabVoice (int slot, LabSlotRuntime& runtime,
                                                                               const LabSlotConfig& config,
                                                                               juce::AudioBuffer<float>& buffer, int numSamples,
                                                                               double bpm, const juce::AudioBuffer<float>* shapeSource)
{
    if (config != runtime.activeConfig())
    {
        // This function only carries and clears fadeInput, so it is saved across the reset to let
        // a pending request for an input fade survive the configuration change that it belongs to.
        const auto fadeInput = runtime.fadeInput;
        runtime.reset();
        runtime.fadeInput = fadeInput;
        runtime.declickLength = runtime.declickSamplesRemaining = labDeclickSamples (runtime.sampleRate);
    }

    const auto n = std::min (numSamples, buffer.getNumSamples());
    const auto channels = std::min (2, buffer.getNumChannels());
    if (labDryInputBuffer.getNumSamples() < n || labDryInputBuffer.getNumChannels() < channels)
        prepareLabScratchBuffer (labDryInputBuffer, n); // only a caller outside the chain passes more than prepared

    // Must precede the effect: a single NaN written into a feedback memory would keep circulating
    // there long after the input had recovered.
    sanitise (buffer, channels, n);

    // Taking over from a playing configuration, the effect hears its input fade in too, so its delay lines never
    // start on a step.
    if (runtime.fadeInput)
    {
        applyLabDeclick (runtime, buffer, channels, n);
        // Compared before the countdown further down, so the flag stays set only if the fade
        // reaches into the next block: with 480 remaining and 128 samples it stays, with 96
        // remaining it clears.
        runtime.fadeInput = runtime.declickSamplesRemaining > n;
    }

    // Amount and motion move towards the slot's controls at most a full turn per de-click time, in short steps
    // whose delay times glide; a reset runtime starts at the controls.
    const auto controls = getLabEffectControls (slot, config.effect, config.target);
    // A negative amount marks controls not yet set, since effective amounts are at least 0.
    // Starting at the target avoids an audible sweep up from an arbitrary value.
    if (runtime.controlAmount < 0.0f)
    {
        runtime.controlAmount = controls.amount;
        runtime.controlMotion = controls.motion;
    }

    // With a de-click length of 480, a chunk of 16 samples may move a control by 16 / 480 = 0.033,
    // so a change of 0.3 takes about 9 chunks.
    const auto maxStepPerSample = 1.0f / static_cast<float> (labDeclickSamples (runtime.sampleRate));
    // A tempo that is not finite counts as 120 bpm, or 0.5 s per beat. The floor of 40 bpm covers
    // zero and negative tempos and limits a beat to 1.5 s, which bounds the times derived from it.
    const auto beatSeconds = static_cast<float> (60.0 / std::max (40.0, std::isfinite (bpm) ? bpm : 120.0));
    auto* run = findLabEffect (config.effect);
    LabEffectReport report;

    for (int offset = 0; offset < n && run != nullptr;)
    {
        const bool moving = runtime.controlAmount != controls.amount || runtime.controlMotion != controls.motion;
        // Once both controls rest, the remainder of the block goes out as one part, so a steady
        // slot costs a single effect call. A ramp that ends mid-block switches over at the next
        // chunk.
        const auto length = moving ? std::min (controlRampChunk, n - offset) : n - offset;
        const auto maxStep = maxStepPerSample * static_cast<float> (length);

        // Refers to the caller's samples from offset on, without copying them, so the effect
        // writes straight into the buffer while counting from 0.
        juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), channels, offset, length);
        juce::AudioBuffer<float> shapePart;
        // A source too short for this part is withheld rather than read past its end, so effects
        // must be able to work with a null shapeSource.
        if (shapeSource != nullptr && shapeSource->getNumSamples() >= offset + length)
            shapePart.setDataToReferTo (const_cast<float* const*> (shapeSource->getArrayOfReadPointers()), // read only
                                        shapeSource->getNumChannels(), offset, length);

        LabEffectBlock block { runtime, part, labDryInputBuffer, shapePart.getNumChannels() > 0 ? &shapePart : nullptr };
        block.n = length;
        block.channels = channels;
        block.sr = static_cast<float> (std::max (1.0, runtime.sampleRate));
        // Each part starts at the values where the previous one ended, stored again after the run,
        // so amountAt and motionAt form a continuous line across parts and blocks.
        block.a0 = runtime.controlAmount;
        block.m0 = runtime.controlMotion;
        block.a = moveTowards (runtime.controlAmount, controls.amount, maxStep);
        block.m = moveTowards (runtime.controlMotion, controls.motion, maxStep);
        block.target = config.target;
        block.insert = config.routing == LabRoutingMode::Insert;
        block.beatSeconds = beatSeconds;
        run (block);

        runtime.controlAmount = block.a;
        runtime.controlMotion = block.m;
        // Weights each part by its share of the block, so 16 of 64 samples count for a quarter and
        // the report does not depend on how the ramp split the block.
        const auto weight = static_cast<float> (length) / static_cast<float> (n);
        report.activity += block.activity * weight;
        report.movement += block.movement * weight;
        offset += length;
    }

    // An effect whose output or state has turned non-finite starts again from a reset, silent for this block.
    if (! allFinite (buffer, channels, n) || ! runtime.stateIsFinite())
    {
        // The runtime is tested as well as the output because a bad value in a memory may not have
        // reached the output yet. Returning here also skips the storing of the active
        // configuration below.
        runtime.reset();
        for (int c = 0; c < channels; ++c)
            buffer.clear (c, 0, n);
        return {};
    }

    if (runtime.declickSamplesRemaining > 0 && runtime.declickLength > 0)
    {
        applyLabDeclick (runtime, buffer, channels, n);
        // Counted down once per block and only after both fades have read the position; doing it
        // earlier would skip the start of the ramp. The minimum keeps the count from going below
        // 0.
        runtime.declickSamplesRemaining -= std::min (n, runtime.declickSamplesRemaining);
    }

    // Stored so that the comparison at the top finds no change on the next block; otherwise a new
    // configuration would reset the runtime and restart its fade every time.
    runtime.activeEffect = config.effect;
    runtime.activeTarget = config.target;
    runtime.activeRouting = config.routing;
    return report;
}

void TolvaneAudioProcessor::updateLabVisualState (int slot, const LabLevel& level, const LabEffectReport& report) noexcept
{
    auto& visual = labVisualStates[static_cast<size_t> (slot)];
    // Peak jumps up at once and falls by a factor of 0.84 per call, so 1.0 decays to 0.84 and then
    // 0.706. The decay counts blocks, not time, and the separate load and store assume a single
    // writing thread.
    visual.peak.store (std::max (juce::jlimit (0.0f, 1.0f, level.peak), 0.84f * visual.peak.load()));
    // Smoothed in both directions, unlike the peak. The factor of 2.2 makes an RMS of about 0.45
    // count as full scale.
    visual.energy.store (0.72f * visual.energy.load() + 0.28f * juce::jlimit (0.0f, 1.0f, 2.2f * level.rms));
    visual.activity.store (std::max (report.activity, 0.82f * visual.activity.load()));
    visual.movement.store (std::max (report.movement, 0.88f * visual.movement.load()));
}

TolvaneAudioProcessor::LabLevel TolvaneAudioProcessor::measureLabBuffer (const juce::AudioBuffer<float>& buffer, int channels,
                                                                         int numSamples) noexcept
{
    float peak = 0.0f;
    double sum = 0.0;
    for (int c = 0; c < channels; ++c)
        fastmath::addPeakAndSquares (buffer.getReadPointer (c), numSamples, peak, sum);
    // One RMS over all channels together: a constant 0.5 in one of two channels, the other silent,
    // gives the root of 0.25 / 2 = 0.354. The minimums of 1 make an empty buffer return zeros
    // instead of dividing by 0.
    const auto count = static_cast<double> (std::max (1, channels) * std::max (1, numSamples));
    return { peak, static_cast<float> (std::sqrt (sum / count)) };
}
