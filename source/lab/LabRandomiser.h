#pragma once

#include "core/Vocabulary.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace tolvane
{

// One slot of a rolled Lab chain: an effect on a target with the ranges its controls are drawn from.
struct SlotRecipe
{
    LabEffectType effect = LabEffectType::Off;
    LabTarget target = LabTarget::FullKit;
    juce::Range<float> amount { 0.25f, 0.50f };
    juce::Range<float> motion { 0.18f, 0.52f };
    juce::Range<float> mix { 0.14f, 0.30f };
    float weight = 1.0f;
};

// The part a slot plays in a rolled chain.
enum class ChainRole : int { Foundation = 0, Movement, Texture };

// Effect families of the randomiser.
bool isSpaceEffect (LabEffectType e) noexcept;
bool isMotionEffect (LabEffectType e) noexcept;
bool isAggressiveEffect (LabEffectType e) noexcept;
bool isColourEffect (LabEffectType e) noexcept;
bool isFoundationEffect (LabEffectType e) noexcept;
bool isMovementEffect (LabEffectType e) noexcept;
bool isTextureEffect (LabEffectType e) noexcept;
LabRoutingMode routingForEffect (LabEffectType e) noexcept;

float effectTargetAffinity (LabEffectType effect, LabTarget target) noexcept;

// What one roll knows before its first candidate.
struct LabRollContext
{
    std::array<int, numLabEffectTypes> lockedEffectCounts {};
    std::array<int, numLabTargets> lockedTargetCounts {};
    std::array<LabEffectType, 3> previousEffects { LabEffectType::Off, LabEffectType::Off, LabEffectType::Off };
    std::array<LabTarget, 3> previousTargets { LabTarget::FullKit, LabTarget::FullKit, LabTarget::FullKit };
    GenerationStyle style = GenerationStyle::Universal;
    GenerationFeel feel = GenerationFeel::Random;
    bool shadowOn = false;
    float density = 0.58f, humanize = 0.35f, accent = 0.52f;

    bool hipHop() const noexcept;
};

// A candidate chain while it is built.
struct LabCandidateCounts
{
    std::array<int, numLabEffectTypes> effects {};
    std::array<int, numLabTargets> targets {};
    bool movementTargetKnown = false;
    LabTarget movementTarget = LabTarget::Topline;
};

// The merged recipe list and the three role pools of one roll.
struct LabRecipePools
{
    std::vector<SlotRecipe> allRecipes;
    std::array<std::vector<SlotRecipe>, 3> pools; // by ChainRole
};

void upsertRecipe (std::vector<SlotRecipe>& list, const SlotRecipe& recipe);
LabRecipePools buildLabRecipePools (const LabRollContext& context);
SlotRecipe adaptRecipeToRole (SlotRecipe recipe, ChainRole role, const LabRollContext& context);

float scoreRecipe (const SlotRecipe& recipe, ChainRole role, const LabCandidateCounts& counts, const LabRollContext& context) noexcept;
// Takes one number from random when the pool has a usable recipe; the default recipe (Off) otherwise.
SlotRecipe drawRecipe (const std::vector<SlotRecipe>& pool, ChainRole role, const LabCandidateCounts& counts,
                       const LabRollContext& context, juce::Random& random);
float scoreChain (const std::array<SlotRecipe, 3>& chain, int count, const LabRollContext& context) noexcept;
// The candidate total: 0.42 of the accepted recipe scores, the chain score and the role and target terms.
float scoreCandidate (const std::array<SlotRecipe, 3>& chain, const std::array<ChainRole, 3>& roles, int count,
                      float recipeScoreSum, const LabRollContext& context) noexcept;

int chooseActiveSlotCount (const LabRollContext& context, juce::Random& random);
float drawInRange (juce::Range<float> range, float bias, juce::Random& random);

// A rolled chain: the entries and roles of the best candidate and how many of them are used.
struct LabRolledChain
{
    std::array<SlotRecipe, 3> entries;
    std::array<ChainRole, 3> roles { ChainRole::Texture, ChainRole::Texture, ChainRole::Texture };
    int count = 0;
};

// The roles of a roll, the candidate search and the slot values; the writing is the processor's.
std::array<ChainRole, 3> chooseLabChainRoles (int activeCount, bool lockedFoundation, bool lockedMovement, bool lockedTexture,
                                              bool hipHop) noexcept;
LabRolledChain searchLabChain (const LabRecipePools& pools, const std::array<ChainRole, 3>& roles, int activeCount,
                               const LabRollContext& context, juce::Random& random);

struct LabSlotValues
{
    float amount = 0.0f, motion = 0.0f, mix = 0.0f;
};
LabSlotValues drawLabSlotValues (const SlotRecipe& recipe, ChainRole role, const LabRollContext& context, juce::Random& random);

} // namespace tolvane
