// The effect processor of one Lab slot: effective controls, configuration changes with their fade-in, the
// dispatch to the effect families and the slot's meters.
#include "core/PluginProcessor.h"
#include "lab/LabEffects.h"

using namespace tolvane;

namespace
{
    // Amount and motion trims of every effect for Full Kit, Shells and the other targets.
    struct EffectTrim
    {
        float amount[3];
        float motion[3];
    };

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

    int targetColumn (LabTarget target) noexcept
    {
        return target == LabTarget::FullKit ? 0 : (target == LabTarget::Shells ? 1 : 2);
    }
}

namespace
{
    // Every family's effects, indexed by effect type; built once.
    using LabEffectIndex = std::array<LabEffectFunction, numLabEffectTypes>;

    LabEffectIndex buildLabEffectIndex() noexcept
    {
        LabEffectIndex index {};
        for (const auto& table : { labEffectsTapeModulation(), labEffectsDynamics(), labEffectsDistortion(),
                                   labEffectsTiltNoise(), labEffectsLayerTone() })
            for (size_t i = 0; i < table.size; ++i)
            {
                const auto type = static_cast<int> (table.entries[i].type);
                jassert (type > 0 && type < numLabEffectTypes && index[static_cast<size_t> (type)] == nullptr);
                if (type > 0 && type < numLabEffectTypes)
                    index[static_cast<size_t> (type)] = table.entries[i].run;
            }
        return index;
    }

    const LabEffectIndex labEffectIndex = buildLabEffectIndex();
}

LabEffectFunction tolvane::findLabEffect (LabEffectType effect) noexcept
{
    const auto type = static_cast<int> (effect);
    return type >= 0 && type < numLabEffectTypes ? labEffectIndex[static_cast<size_t> (type)] : nullptr;
}

bool TolvaneAudioProcessor::labEffectIsAvailable (LabEffectType effect) noexcept
{
    return findLabEffect (effect) != nullptr;
}

void LabEffectBlock::copyDryInput() noexcept
{
    const auto count = std::min ({ n, dryInput.getNumSamples(), buffer.getNumSamples() });
    for (int c = 0; c < std::min (dryInput.getNumChannels(), buffer.getNumChannels()); ++c)
        dryInput.copyFrom (c, 0, buffer, c, 0, count);
}

float TolvaneAudioProcessor::readLabControl (const std::atomic<float>* ref, float fallback) noexcept
{
    const auto value = readRaw (ref, fallback);
    return std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : fallback;
}

TolvaneAudioProcessor::LabEffectControls TolvaneAudioProcessor::getLabEffectControls (int slot, LabEffectType effect) const noexcept
{
    if (slot < 0 || slot >= numLabSlots)
        return {};

    const auto& refs = labSlotParameterRefs[static_cast<size_t> (slot)];
    const auto column = targetColumn (getLabTargetForSlot (refs));
    const auto& trim = effectTrims[juce::jlimit (0, numLabEffectTypes - 1, static_cast<int> (effect))];
    return { readLabControl (refs.amount, 0.45f) * targetAmountFactors[column] * trim.amount[column],
             readLabControl (refs.motion, 0.40f) * targetMotionFactors[column] * trim.motion[column] };
}

void TolvaneAudioProcessor::processLabSlotBuffer (int slot, LabEffectType effect, juce::AudioBuffer<float>& buffer,
                                                  int numSamples, double bpm, const juce::AudioBuffer<float>* shapeSource)
{
    if (slot < 0 || slot >= numLabSlots || numSamples <= 0 || effect == LabEffectType::Off || buffer.getNumChannels() <= 0)
        return;

    auto& runtime = labSlotRuntimes[static_cast<size_t> (slot)];
    const auto& refs = labSlotParameterRefs[static_cast<size_t> (slot)];
    const auto target = getLabTargetForSlot (refs);
    const auto routing = getLabRoutingModeForSlot (refs);

    if (effect != runtime.activeEffect || target != runtime.activeTarget || routing != runtime.activeRouting)
    {
        runtime.reset();
        runtime.declickLength = runtime.declickSamplesRemaining = labDeclickSamples (runtime.sampleRate);
    }

    const auto n = std::min (numSamples, buffer.getNumSamples());
    const auto channels = std::min (2, buffer.getNumChannels());
    if (labDryInputBuffer.getNumSamples() < n || labDryInputBuffer.getNumChannels() < channels)
        prepareLabScratchBuffer (labDryInputBuffer, n); // only a caller outside the chain passes more than prepared

    const auto controls = getLabEffectControls (slot, effect);
    LabEffectBlock block { runtime, buffer, labDryInputBuffer, shapeSource };
    block.n = n;
    block.channels = channels;
    block.sr = static_cast<float> (std::max (1.0, runtime.sampleRate));
    block.a = controls.amount;
    block.m = controls.motion;
    block.target = target;
    block.insert = routing == LabRoutingMode::Insert;
    block.beatSeconds = static_cast<float> (60.0 / std::max (40.0, std::isfinite (bpm) ? bpm : 120.0));
    if (auto* run = findLabEffect (effect))
        run (block);

    // One linear fade-in over the whole de-click length, continued across blocks.
    if (runtime.declickSamplesRemaining > 0 && runtime.declickLength > 0)
    {
        const auto done = runtime.declickLength - runtime.declickSamplesRemaining;
        const auto k = std::min (n, runtime.declickSamplesRemaining);
        const auto length = static_cast<float> (runtime.declickLength);
        for (int c = 0; c < channels; ++c)
        {
            auto* data = buffer.getWritePointer (c);
            for (int i = 0; i < k; ++i)
                data[i] *= static_cast<float> (done + i) / length;
        }
        runtime.declickSamplesRemaining -= k;
    }

    runtime.activeEffect = effect;
    runtime.activeTarget = target;
    runtime.activeRouting = routing;

    const auto level = measureLabBuffer (buffer, channels, n);
    auto& visual = labVisualStates[static_cast<size_t> (slot)];
    visual.peak.store (std::max (juce::jlimit (0.0f, 1.0f, level.peak), 0.84f * visual.peak.load()));
    visual.energy.store (0.72f * visual.energy.load() + 0.28f * juce::jlimit (0.0f, 1.0f, 2.2f * level.rms));
    visual.activity.store (std::max (block.activity, 0.82f * visual.activity.load()));
    visual.movement.store (std::max (block.movement, 0.88f * visual.movement.load()));
}

TolvaneAudioProcessor::LabLevel TolvaneAudioProcessor::measureLabBuffer (const juce::AudioBuffer<float>& buffer, int channels,
                                                                         int numSamples) noexcept
{
    float peak = 0.0f;
    double sum = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        const auto* data = buffer.getReadPointer (c);
        for (int i = 0; i < numSamples; ++i)
        {
            peak = std::max (peak, std::abs (data[i]));
            sum += static_cast<double> (data[i]) * data[i];
        }
    }
    const auto count = static_cast<double> (std::max (1, channels) * std::max (1, numSamples));
    return { peak, static_cast<float> (std::sqrt (sum / count)) };
}
