// The Lab dice: rolls a chain for the unlocked slots from the generation settings and writes it as parameters.
#include "core/PluginProcessor.h"
#include "generation/GenerationSettings.h"
#include "lab/LabRandomiser.h"

using namespace tolvane;

// Locked slots are first counted as part of the chain, then recipes are searched for the remaining
// places and written to the unlocked slots. The lock is held to the end because the slot values
// are still drawn while writing.
void TolvaneAudioProcessor::randomizeLabChain()
{
    // The whole roll draws from the shared generator in its own order, never interleaved with another thread's draws.
    const juce::ScopedLock randomLock (processorRandomLock);
    auto& random = processorRandom;

    // The displayed tempo comes first, then the tempo parameter, then 120. NaN has to be replaced
    // before the limit, which would let it through.
    auto tempo = getDisplayTempo();
    if (! std::isfinite (tempo) || tempo <= 1.0)
        tempo = static_cast<double> (readRaw (globalParameterRefs.tempo, 120.0f));
    if (! std::isfinite (tempo))
        tempo = 120.0;
    tempo = juce::jlimit (64.0, 172.0, tempo);

    const auto prepared = prepareGenerationState (getGenerationMode(), getGenerationStyle(), getGenerationSubstyle(),
                                                  getGenerationMorphStyle(), getGenerationMorphSubstyle(), getGenerationFeel(),
                                                  getGenerationRhythmMode(), getGenerationMorphBlend(), tempo, random);
    LabRollContext context;
    context.style = prepared.style;
    context.feel = prepared.feel;
    context.shadowOn = isShadowEnabled();

    std::array<bool, numLabSlots> locked {};
    int lockedActiveCount = 0;
    for (int slot = 0; slot < numLabSlots; ++slot)
    {
        const auto& refs = labSlotParameterRefs[static_cast<size_t> (slot)];
        const auto effect = getLabEffectTypeForSlot (refs);
        const auto target = getLabTargetForSlot (refs);
        locked[static_cast<size_t> (slot)] = refs.lock != nullptr && refs.lock->load() > 0.5f;
        // Previous effects and targets are noted for every slot, but just the locked slots that
        // are on and have an effect add to the counts.
        context.previousEffects[static_cast<size_t> (slot)] = effect;
        context.previousTargets[static_cast<size_t> (slot)] = target;

        if (locked[static_cast<size_t> (slot)] && refs.enable != nullptr && refs.enable->load() > 0.5f && effect != LabEffectType::Off)
        {
            ++context.lockedEffectCounts[static_cast<size_t> (effect)];
            ++context.lockedTargetCounts[static_cast<size_t> (labTargetIndex (target))];
            ++lockedActiveCount;
        }
    }

    // With every slot locked there is nothing to roll. The chain is switched on if a locked slot
    // is active and otherwise keeps its state.
    if (locked[0] && locked[1] && locked[2])
    {
        setLabEnabled (isLabEnabled() || lockedActiveCount > 0);
        return;
    }

    auto macro = [this] (const RawParameter& ref, float fallback)
    {
        const auto value = ref != nullptr ? ref->load() : fallback;
        return juce::jlimit (0.0f, 1.0f, std::isfinite (value) ? value : fallback);
    };
    context.density = macro (globalParameterRefs.density, 0.58f);
    context.humanize = macro (globalParameterRefs.humanize, 0.35f);
    context.accent = macro (globalParameterRefs.accent, 0.52f);

    // Tells whether a locked slot already fills a role, so that the choice of roles below can take
    // it into account.
    auto lockedRole = [&] (bool (*family) (LabEffectType) noexcept)
    {
        for (int e = 1; e < numLabEffectTypes; ++e)
            if (context.lockedEffectCounts[static_cast<size_t> (e)] > 0 && family (static_cast<LabEffectType> (e)))
                return true;
        return false;
    };
    const auto lockedFoundation = lockedRole (isFoundationEffect);
    const auto lockedMovement = lockedRole (isMovementEffect);
    const auto lockedTexture = lockedRole (isTextureEffect);

    const auto pools = buildLabRecipePools (context);
    setLabEnabled (true);

    // Active locked slots use up places: 3 chosen with 1 locked leaves 2 to roll, and 1 chosen
    // with 2 locked gives -1, limited to 0.
    const auto activeCount = juce::jlimit (0, 3, chooseActiveSlotCount (context, random) - lockedActiveCount);
    const auto roles = chooseLabChainRoles (activeCount, lockedFoundation, lockedMovement, lockedTexture, context.hipHop());
    const auto best = searchLabChain (pools, roles, activeCount, context, random);

    int written = 0;
    // The chain's entries are packed while slots may be skipped, so written is the entry index.
    // With slot 0 locked and two entries, entry 0 goes to slot 1 and entry 1 to slot 2. Unlocked
    // slots left over are switched off, which clears their old effect.
    for (int slot = 0; slot < numLabSlots; ++slot)
    {
        if (locked[static_cast<size_t> (slot)])
            continue;

        const bool active = written < best.count;
        const auto recipe = active ? best.entries[static_cast<size_t> (written)] : SlotRecipe {};
        const auto values = active ? drawLabSlotValues (recipe, best.roles[static_cast<size_t> (written)], context, random)
                                   : LabSlotValues {};
        setLabSlotConfig (slot, active, active ? recipe.effect : LabEffectType::Off, recipe.target,
                          active ? routingForEffect (recipe.effect) : LabRoutingMode::Parallel, LabSpectralShapeSource::AutoShape,
                          values.amount, values.motion, values.mix);
        if (active)
            ++written;
    }
}
