/*
 * Bends step velocities by how far the density, humanize and accent controls have moved from the
 * values stored for each bank and slot. The stored state is the reference point: a macro delta is
 * the current control minus the stored value, so the scales stay at 1 while the two agree. Lane
 * steps weight the deltas through getLaneMacroInfluence, whereas bass steps use the Core slot's
 * deltas directly. The humanize delta also feeds the timing code.
 */
#include "core/PluginProcessor.h"

#include <cmath>

using namespace tolvane;

namespace
{
    constexpr float defaultDensity = 0.72f;
    constexpr float defaultHumanize = 0.35f;
    constexpr float defaultAccent = 0.55f;

    float clampUnit (float value, float fallback) noexcept
    {
        // NaN fails both comparisons and would pass through jlimit unchanged, so finiteness is
        // tested first.
        return std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : fallback;
    }

    float clampDelta (float value) noexcept
    {
        return std::isfinite (value) ? juce::jlimit (-1.0f, 1.0f, value) : 0.0f;
    }

    size_t bankIdx (DrumBank bank) noexcept { return static_cast<size_t> (bankIndex (bank)); }
    size_t slotIdx (int slot) noexcept { return static_cast<size_t> (normalizePatternSlot (slot)); }
}

TolvaneAudioProcessor::GrooveMacroState TolvaneAudioProcessor::getGrooveMacroState (DrumBank bank, int slot) const noexcept
{
    return grooveMacroStates[bankIdx (bank)][slotIdx (slot)];
}

void TolvaneAudioProcessor::setGrooveMacroState (DrumBank bank, int slot, const GrooveMacroState& state) noexcept
{
    auto& stored = grooveMacroStates[bankIdx (bank)][slotIdx (slot)];
    // The three fields are stored one after another, so a concurrent reader can see a new density
    // beside an old accent.
    stored.density.store (clampUnit (state.density.load(), defaultDensity));
    stored.humanize.store (clampUnit (state.humanize.load(), defaultHumanize));
    stored.accent.store (clampUnit (state.accent.load(), defaultAccent));
}

TolvaneAudioProcessor::GrooveMacroState TolvaneAudioProcessor::getCurrentGrooveMacroState() const noexcept
{
    return { clampUnit (readRaw (globalParameterRefs.density, defaultDensity), defaultDensity),
             clampUnit (readRaw (globalParameterRefs.humanize, defaultHumanize), defaultHumanize),
             clampUnit (readRaw (globalParameterRefs.accent, defaultAccent), defaultAccent) };
}

void TolvaneAudioProcessor::setGrooveMacroStateToCurrent (DrumBank bank, int slot) noexcept
{
    // Right after this the slot's three deltas are 0, as long as no control moves.
    setGrooveMacroState (bank, slot, getCurrentGrooveMacroState());
}

float TolvaneAudioProcessor::getMacroDensityDelta (DrumBank bank, int slot) const noexcept
{
    // With density at 0.9 and a stored 0.72 the delta is 0.18; two values within 0..1 keep it
    // within -1..1.
    return clampUnit (readRaw (globalParameterRefs.density, defaultDensity), defaultDensity)
           - grooveMacroStates[bankIdx (bank)][slotIdx (slot)].density.load();
}

float TolvaneAudioProcessor::getMacroHumanizeDelta (DrumBank bank, int slot) const noexcept
{
    return clampUnit (readRaw (globalParameterRefs.humanize, defaultHumanize), defaultHumanize)
           - grooveMacroStates[bankIdx (bank)][slotIdx (slot)].humanize.load();
}

float TolvaneAudioProcessor::getMacroAccentDelta (DrumBank bank, int slot) const noexcept
{
    return clampUnit (readRaw (globalParameterRefs.accent, defaultAccent), defaultAccent)
           - grooveMacroStates[bankIdx (bank)][slotIdx (slot)].accent.load();
}

tolvane::LaneMacroInfluence TolvaneAudioProcessor::getLaneMacroInfluence (DrumBank bank, int slot, int lane) const noexcept
{
    return { clampDelta (getMacroDensityDelta (bank, slot)), clampDelta (getMacroHumanizeDelta (bank, slot)),
             clampDelta (getMacroAccentDelta (bank, slot)),   laneDensityMacroWeight (lane),
             laneHumanMacroWeight (lane),                      laneAccentMacroWeight (lane) };
}

// Playback velocity of a drum step: the stored velocity bent by the macro deltas of its slot. The macros
// only change loudness; a silent step stays silent.
float TolvaneAudioProcessor::getEffectiveStepVelocity (DrumBank bank, int slot, int lane, int storageStep) const noexcept
{
    const auto v = getStepVelocity (bank, slot, lane, storageStep);

    // Written as a negated comparison so that a NaN velocity also returns 0.
    if (! (v > 0.001f))
        return 0.0f;

    const auto m = getLaneMacroInfluence (bank, slot, lane);
    const auto dD = m.density, dA = m.accent, wD = m.densityWeight, wH = m.humanWeight, wA = m.accentWeight;
    const auto up = m.humanizeUp(), down = m.humanizeDown();

    // Quiet steps react more than loud ones: with dD 0.5 and wD 1, v 0.2 gives 1 + 0.5 * 0.796 =
    // 1.398, but v 1 gives only 1.09.
    const auto densityScale = juce::jlimit (laneDensityMinimumScale (lane), 1.55f, 1.0f + dD * wD * (0.95f - 0.77f * v));
    const auto accentScale = juce::jlimit (0.7f, 1.35f, 1.0f + dA * wA * accentStepBias (storageStep) * 1.75f);
    const auto humanScale = juce::jlimit (0.86f, 1.12f, 1.0f + up * wH * (0.1f - 0.06f * v) - down * wH * (0.14f - 0.08f * v));

    auto result = v * densityScale * accentScale * humanScale;

    // This lift is added rather than multiplied and shrinks to nothing at v 1: dD 0.5, wD 1 and v
    // 0.2 add 0.012. A negative density delta adds nothing.
    if (lane >= 4)
        result += juce::jmax (0.0f, dD) * wD * 0.03f * (1.0f - v);

    // The scales can multiply up to 1.55 * 1.35 * 1.12, about 2.34, so the result has to be
    // clamped again.
    return clampVelocity (result);
}

float TolvaneAudioProcessor::getEffectiveStepVelocity (DrumBank bank, int lane, int storageStep) const noexcept
{
    return getEffectiveStepVelocity (bank, activePatternSlot.load(), lane, storageStep);
}

// Playback velocity of a bass step, bent by the macro deltas of the Core slot.
float TolvaneAudioProcessor::getEffectiveBassStepVelocity (int slot, int storageStep) const noexcept
{
    const auto v = getBassStepVelocity (slot, storageStep);

    if (! (v > 0.001f))
        return 0.0f;

    const auto dD = clampDelta (getMacroDensityDelta (DrumBank::Core, slot));
    const auto dH = clampDelta (getMacroHumanizeDelta (DrumBank::Core, slot));
    const auto dA = clampDelta (getMacroAccentDelta (DrumBank::Core, slot));

    // For dD -1 and v 0.2 the sum is 0.552 and the floor lifts it to 0.64; at v 1 it is 0.84.
    const auto densityScale = juce::jlimit (0.64f, 1.3f, 1.0f + dD * (0.52f - 0.36f * v));
    const auto accentScale = juce::jlimit (0.78f, 1.22f, 1.0f + dA * accentStepBias (storageStep) * 1.4f);
    // At most one of the two jmax terms is above zero, so with dH within -1..1 this runs from 0.94
    // to 1.07.
    const auto humanScale = juce::jlimit (0.9f, 1.1f, 1.0f + 0.07f * juce::jmax (0.0f, dH) - 0.06f * juce::jmax (0.0f, -dH));

    return clampVelocity (v * densityScale * accentScale * humanScale);
}

float TolvaneAudioProcessor::getEffectiveBassStepVelocity (int storageStep) const noexcept
{
    return getEffectiveBassStepVelocity (activePatternSlot.load(), storageStep);
}
