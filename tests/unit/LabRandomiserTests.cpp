/*
 * Checks the random effect-chain roll in layers, from single score terms, through recipe pools and
 * role adaptation, to whole rolls written into a processor. The score and recipe tests pass
 * hand-built recipes and a context straight to free functions. The roll tests on a processor go
 * through parameters: style, locks and groove seed are set first, then randomizeLabChain runs,
 * then the parameters are read back. Seeds are fixed, so even the test of odds gives the same
 * result on each run.
 */
#include <gtest/gtest.h>

#include "LabTestSupport.h"
#include "lab/LabRandomiser.h"

using namespace labtest;
using namespace tolvane;
using testparams::rawValue;

namespace
{
    // Fields not set here keep the defaults of LabRollContext. Expected scores depend on these
    // three values, so changing them moves the numbers in the tests that use this context.
    LabRollContext boomBapLaidback()
    {
        LabRollContext context;
        context.style = GenerationStyle::BoomBap;
        context.feel = GenerationFeel::Laidback;
        context.density = 0.5f;
        return context;
    }

    // The amount, motion and mix ranges stay at their defaults; a test that depends on them sets
    // them on the returned recipe.
    SlotRecipe recipe (LabEffectType effect, LabTarget target, float weight)
    {
        SlotRecipe r;
        r.effect = effect;
        r.target = target;
        r.weight = weight;
        return r;
    }

    // Returns the first match as a pointer into the caller's vector, so the vector must outlive it
    // and stay unchanged. Null means no match, which callers assert against before reading.
    const SlotRecipe* find (const std::vector<SlotRecipe>& list, LabEffectType effect, LabTarget target)
    {
        for (const auto& r : list)
            if (r.effect == effect && r.target == target)
                return &r;
        return nullptr;
    }

    juce::String slotId (int slot, const char* key) { return makeLabSlotParameterId (slot, key); }

    void setStyle (Processor& p, GenerationStyle style, GenerationFeel feel, float density)
    {
        setParameter (p, "generation_mode", static_cast<float> (GenerationMode::Single));
        setParameter (p, "generation_style", static_cast<float> (style));
        setParameter (p, "generation_feel", static_cast<float> (feel));
        setParameter (p, "density", density);
    }

    // The three knob values differ from each other, so a mix-up between amount, motion and mix
    // would show. The Internal shape source differs from the AutoShape that a roll gives free
    // slots, which exposes a locked slot being overwritten.
    void lockSlot (Processor& p, int slot, bool enabled, LabEffectType effect, LabTarget target)
    {
        p.setLabSlotConfig (slot, enabled, effect, target, LabRoutingMode::Parallel, LabSpectralShapeSource::Internal, 0.33f, 0.44f, 0.55f);
        setParameter (p, slotId (slot, "lock"), 1.0f);
    }

    // Collects normalised values keyed by parameter ID, so two snapshots compare by ID and not by
    // parameter order. Parameters without an ID are skipped.
    std::map<juce::String, float> allValues (Processor& p)
    {
        std::map<juce::String, float> values;
        for (auto* parameter : p.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                values[withId->paramID] = withId->getValue();
        return values;
    }
}

TEST (LabRandomiserScores, AffinityTable)
{
    EXPECT_FLOAT_EQ (effectTargetAffinity (LabEffectType::GlueLatch, LabTarget::FullKit), 0.30f);
    EXPECT_FLOAT_EQ (effectTargetAffinity (LabEffectType::GlueLatch, LabTarget::Shadow), -0.04f);
    for (int t = 0; t < numLabTargets; ++t)
        EXPECT_EQ (effectTargetAffinity (LabEffectType::Off, static_cast<LabTarget> (t)), 0.0f);
    // Effect types run from 0 to 57, so 58 is one past the end and must score neutral instead of
    // reading outside the table.
    EXPECT_EQ (effectTargetAffinity (static_cast<LabEffectType> (58), LabTarget::FullKit), 0.0f);
}

TEST (LabRandomiserScores, RecipeScoreAndItsRepeatPenalty)
{
    const LabRollContext context;
    const auto glue = recipe (LabEffectType::GlueLatch, LabTarget::FullKit, 0.76f);
    LabCandidateCounts counts;
    EXPECT_NEAR (scoreRecipe (glue, ChainRole::Foundation, counts, context), 1.872f, 1.0e-5f);

    // One earlier use of both the same effect and the same target costs 1.83 in total, leaving
    // 0.042. A repeat is made unlikely, yet it still lies above the -0.55 limit used in the pool
    // test below.
    ++counts.effects[static_cast<size_t> (LabEffectType::GlueLatch)];
    ++counts.targets[static_cast<size_t> (LabTarget::FullKit)];
    EXPECT_NEAR (scoreRecipe (glue, ChainRole::Foundation, counts, context), 1.872f - 1.83f, 1.0e-5f);
}

TEST (LabRandomiserScores, EmptyChainScoresOnlyItsStyleTerms)
{
    const std::array<SlotRecipe, 3> empty {};
    EXPECT_NEAR (scoreChain (empty, 0, boomBapLaidback()), -0.42f, 1.0e-5f);
}

TEST (LabRandomiserScores, PoolOfUnusableRecipesGivesTheDefaultWithoutADraw)
{
    const LabRollContext context;
    std::vector<SlotRecipe> pool { recipe (LabEffectType::HazeDelay, LabTarget::FullKit, 0.5f),
                                   recipe (LabEffectType::BloomVerb, LabTarget::FullKit, 0.9f) };
    // Precondition for the draw: a score at or below -0.55 makes a recipe unusable. If scoring
    // changes lift either one over that limit, this fails first and explains why.
    for (const auto& r : pool)
        ASSERT_LE (scoreRecipe (r, ChainRole::Foundation, {}, context), -0.55f);

    // Both generators start alike, so equal next numbers after the draw prove that the fallback
    // consumed none. An extra number taken there would shift every later value of a seeded roll.
    juce::Random random (42), untouched (42);
    const auto drawn = drawRecipe (pool, ChainRole::Foundation, {}, context, random);
    EXPECT_EQ (drawn.effect, LabEffectType::Off);
    EXPECT_EQ (drawn.target, LabTarget::FullKit);
    EXPECT_EQ (random.nextInt(), untouched.nextInt());
    EXPECT_EQ (drawRecipe ({}, ChainRole::Movement, {}, context, random).effect, LabEffectType::Off);
}

TEST (LabRandomiserRecipes, StyleVariantWinsOverTheBaseBank)
{
    LabRollContext context;
    context.style = GenerationStyle::Trap;
    const auto pools = buildLabRecipePools (context);
    const auto* tape = find (pools.allRecipes, LabEffectType::TapeHeat, LabTarget::Shells);
    ASSERT_NE (tape, nullptr);
    // The default style holds this same pair with weight 0.74, as the next test shows, so 0.54 can
    // only come from the Trap variant.
    EXPECT_FLOAT_EQ (tape->amount.getStart(), 0.22f);
    EXPECT_FLOAT_EQ (tape->amount.getEnd(), 0.48f);
    EXPECT_FLOAT_EQ (tape->weight, 0.54f);
    // Compares every pair once. A variant must replace its base recipe; if it were merely
    // appended, the same effect and target would appear twice.
    for (size_t i = 0; i < pools.allRecipes.size(); ++i)
        for (size_t j = i + 1; j < pools.allRecipes.size(); ++j)
            EXPECT_FALSE (pools.allRecipes[i].effect == pools.allRecipes[j].effect && pools.allRecipes[i].target == pools.allRecipes[j].target);
}

TEST (LabRandomiserRecipes, RoleAndFeelAdaptTheRanges)
{
    LabRollContext context;
    context.feel = GenerationFeel::Laidback;
    auto tape = recipe (LabEffectType::TapeHeat, LabTarget::Shells, 0.74f);
    tape.amount = { 0.22f, 0.50f };
    tape.motion = { 0.08f, 0.18f };
    tape.mix = { 0.10f, 0.18f };
    const auto a = adaptRecipeToRole (tape, ChainRole::Foundation, context);
    EXPECT_EQ (a.target, LabTarget::Shells);
    // Foundation and Laidback together shift amount up by 0.02 at both ends (0.22 to 0.24, 0.50 to
    // 0.52) and motion down by 0.02. Mix is more than shifted: its width grows from 0.08 to 0.16.
    EXPECT_NEAR (a.amount.getStart(), 0.24f, 1.0e-5f);
    EXPECT_NEAR (a.amount.getEnd(), 0.52f, 1.0e-5f);
    EXPECT_NEAR (a.motion.getStart(), 0.06f, 1.0e-5f);
    EXPECT_NEAR (a.motion.getEnd(), 0.16f, 1.0e-5f);
    EXPECT_NEAR (a.mix.getStart(), 0.146f, 0.001f);
    EXPECT_NEAR (a.mix.getEnd(), 0.306f, 0.001f);

    const auto pools = buildLabRecipePools (context);
    const auto* pooled = find (pools.pools[static_cast<size_t> (ChainRole::Foundation)], LabEffectType::TapeHeat, LabTarget::Shells);
    ASSERT_NE (pooled, nullptr);
    // Adapting a recipe for a pool changes its ranges but leaves its weight alone.
    EXPECT_FLOAT_EQ (pooled->weight, 0.74f);

    // Role target rules.
    context.shadowOn = false;
    EXPECT_EQ (adaptRecipeToRole (recipe (LabEffectType::Tilt, LabTarget::Topline, 1.0f), ChainRole::Foundation, context).target, LabTarget::FullKit);
    EXPECT_EQ (adaptRecipeToRole (recipe (LabEffectType::BloomVerb, LabTarget::FullKit, 1.0f), ChainRole::Movement, context).target, LabTarget::FlexFx);
    EXPECT_EQ (adaptRecipeToRole (recipe (LabEffectType::HazeDelay, LabTarget::Shells, 1.0f), ChainRole::Texture, context).target, LabTarget::FlexFx);
    context.shadowOn = true;
    // The same Movement recipe went to FlexFx above while the shadow was off; only shadowOn
    // differs here.
    EXPECT_EQ (adaptRecipeToRole (recipe (LabEffectType::BloomVerb, LabTarget::FullKit, 1.0f), ChainRole::Movement, context).target, LabTarget::Shadow);
    EXPECT_EQ (adaptRecipeToRole (recipe (LabEffectType::WireRattle, LabTarget::Topline, 1.0f), ChainRole::Texture, context).target, LabTarget::Shells);
}

TEST (LabRandomiserRoll, SlotValuesKeepTheirRoleFloors)
{
    LabRollContext context;
    juce::Random random (5);
    for (int i = 0; i < 500; ++i)
    {
        auto r = recipe (LabEffectType::MotionChorus, LabTarget::Topline, 1.0f);
        // Amount can reach only 0.14 and motion only 0.08, both below the floors asserted
        // underneath, so those checks pass only if the floors are applied after the draw.
        r.amount = { 0.10f, 0.14f };
        r.motion = { 0.02f, 0.08f };
        r.mix = { 0.80f, 0.82f };
        const auto v = drawLabSlotValues (r, ChainRole::Movement, context, random);
        ASSERT_GE (v.amount, 0.22f);
        ASSERT_GE (v.motion, 0.30f);
        ASSERT_LE (v.mix, 0.92f);
        const auto pulse = drawLabSlotValues (recipe (LabEffectType::PulseGate, LabTarget::Shadow, 1.0f), ChainRole::Texture, context, random);
        ASSERT_GE (pulse.mix, 0.20f - 1.0e-6f);
    }
}

// 2,000 free rolls for Boom Bap, Laidback, density 0.5, and 1,000 more with slot 1 locked.
TEST (LabRandomiserRoll, RollsKeepLocksRoutingAndTheSlotCountOdds)
{
    // One processor serves all the rolls, so each starts from the slots the previous one left
    // behind, and stale values in a free slot would be caught.
    Processor p;
    setStyle (p, GenerationStyle::BoomBap, GenerationFeel::Laidback, 0.5f);
    int oneSlot = 0, unlockedRolls = 0;

    for (int seed = 0; seed < 3000; ++seed)
    {
        // Seeds 2, 5, 8 and so on lock slot 1, which gives 1,000 locked and 2,000 free rolls.
        const bool lockOne = seed % 3 == 2;
        // Clears the lock left by the previous roll; without this, seed 3 would still run with the
        // lock from seed 2 and count as a free roll.
        setParameter (p, slotId (1, "lock"), 0.0f);
        if (lockOne)
            lockSlot (p, 1, true, LabEffectType::HazeDelay, LabTarget::Shadow);
        // Switched off before each roll, so reading 1 afterwards proves that the roll turned it
        // on.
        setParameter (p, "lab_enable", 0.0f);
        p.debugSetGrooveSeed (seed);
        p.randomizeLabChain();

        ASSERT_EQ (rawValue (p, "lab_enable"), 1.0f);
        int enabled = 0;
        for (int slot = 0; slot < 3; ++slot)
        {
            if (lockOne && slot == 1)
            {
                ASSERT_EQ (rawValue (p, slotId (1, "effect")), static_cast<float> (LabEffectType::HazeDelay));
                ASSERT_NEAR (rawValue (p, slotId (1, "mix")), 0.55f, 0.001f);
                ASSERT_EQ (rawValue (p, slotId (1, "shape_source")), static_cast<float> (LabSpectralShapeSource::Internal));
                continue;
            }
            const auto effect = static_cast<LabEffectType> (juce::roundToInt (rawValue (p, slotId (slot, "effect"))));
            ASSERT_LE (rawValue (p, slotId (slot, "mix")), 0.92f + 0.001f);
            ASSERT_EQ (rawValue (p, slotId (slot, "shape_source")), static_cast<float> (LabSpectralShapeSource::AutoShape));
            if (rawValue (p, slotId (slot, "enable")) > 0.5f)
            {
                ++enabled;
                ASSERT_NE (effect, LabEffectType::Off);
                ASSERT_EQ (juce::roundToInt (rawValue (p, slotId (slot, "routing"))), static_cast<int> (routingForEffect (effect)));
            }
            else
            {
                ASSERT_EQ (effect, LabEffectType::Off);
            }
        }

        if (! lockOne)
        {
            ++unlockedRolls;
            oneSlot += enabled == 1 ? 1 : 0;
            ASSERT_TRUE (enabled == 1 || enabled == 2) << "seed " << seed << " enabled " << enabled;
        }
    }

    // With 2,000 free rolls the standard error of a 0.26 share is about 0.01, so the tolerance is
    // roughly three of them. The cast keeps the division from being done in integers.
    EXPECT_NEAR (static_cast<double> (oneSlot) / unlockedRolls, 0.26, 0.03);
}

TEST (LabRandomiserRoll, AllThreeLockedChangesOnlyTheLabSwitch)
{
    for (bool anyEnabled : { true, false })
    {
        Processor p;
        lockSlot (p, 0, anyEnabled, LabEffectType::Tilt, LabTarget::FullKit);
        // Slot 1 holds a real effect but is disabled, so the lab switch must follow the enable
        // flags and not the chosen effects. Only slot 0 varies between the two passes.
        lockSlot (p, 1, false, LabEffectType::Noise, LabTarget::Shells);
        lockSlot (p, 2, false, LabEffectType::Off, LabTarget::Shadow);
        setParameter (p, "lab_enable", 0.0f);
        const auto before = allValues (p);
        p.randomizeLabChain();
        const auto after = allValues (p);
        for (const auto& [id, value] : before)
        {
            if (id != "lab_enable")
            {
                ASSERT_EQ (after.at (id), value) << id;
            }
        }
        EXPECT_EQ (rawValue (p, "lab_enable"), anyEnabled ? 1.0f : 0.0f);
    }
}

TEST (LabRandomiserRoll, TwoLockedSlotsAndACountOfTwoSwitchTheThirdOff)
{
    Processor p;
    setStyle (p, GenerationStyle::Disco, GenerationFeel::Tight, 0.6f);
    lockSlot (p, 0, true, LabEffectType::Tilt, LabTarget::FullKit);
    lockSlot (p, 2, true, LabEffectType::HazeDelay, LabTarget::Shadow);
    // The free slot starts enabled, with an effect and all knobs at 0.5, so the zeros checked
    // below must have been written by the roll. The two locked slots already fill the count of
    // two.
    p.setLabSlotConfig (1, true, LabEffectType::Noise, LabTarget::Topline, LabRoutingMode::Insert, LabSpectralShapeSource::Internal, 0.5f, 0.5f, 0.5f);
    setParameter (p, "lab_enable", 0.0f);
    p.randomizeLabChain();

    EXPECT_EQ (rawValue (p, "lab_enable"), 1.0f);
    EXPECT_EQ (rawValue (p, slotId (1, "enable")), 0.0f);
    EXPECT_EQ (rawValue (p, slotId (1, "effect")), 0.0f);
    EXPECT_EQ (rawValue (p, slotId (1, "target")), 0.0f);
    EXPECT_EQ (rawValue (p, slotId (1, "routing")), 0.0f);
    EXPECT_EQ (rawValue (p, slotId (1, "shape_source")), 0.0f);
    for (auto key : { "amount", "motion", "mix" })
        EXPECT_EQ (rawValue (p, slotId (1, key)), 0.0f) << key;
    EXPECT_EQ (rawValue (p, slotId (0, "effect")), static_cast<float> (LabEffectType::Tilt));
}

TEST (LabRandomiserRoll, OneSeedGivesOneChain)
{
    Processor a, b;
    for (auto* p : { &a, &b })
    {
        setStyle (*p, GenerationStyle::Trap, GenerationFeel::Rolling, 0.7f);
        p->debugSetGrooveSeed (2029);
        p->randomizeLabChain();
    }
    // Compares every parameter with an ID exactly, not just the lab ones, so any dependence on
    // something other than the settings and the seed would show.
    EXPECT_EQ (allValues (a), allValues (b));
}
