/*
 * Pins the built-in archetype tables by size, by style mapping and by sampled values, then checks
 * the substyle scores computed from their entries. The lookups take a style and return a reference
 * to a bank, so the tests can compare addresses as well as contents. Entries are picked by
 * position, which means that reordering a bank breaks these tests even when its contents stay the
 * same.
 */
#include "generation/ArchetypeBanks.h"

#include <gtest/gtest.h>

using namespace tolvane;

namespace
{
    using GS = GenerationStyle;

    // One style per bank, in bank order: universal, hipHop, minimalHipHop, boomBap, trap, house, disco, pop.
    constexpr GS bankStyles[] { GS::Universal, GS::HipHop, GS::MinimalHipHop, GS::BoomBap, GS::Trap, GS::House,
                                GS::Disco, GS::Pop };
}

TEST (ArchetypeBanks, SizesPerFamilyAndRole)
{
    // The columns follow bankStyles, so index 4 is Trap: 5 low-end entries, 4 backbeat, 4 hat and
    // 4 ornament. A change in the order of bankStyles has to be made in all three arrays too.
    const size_t lowEnd[] { 15, 15, 8, 12, 5, 13, 10, 10 };
    const size_t backbeat[] { 6, 6, 4, 6, 4, 6, 5, 6 };
    const size_t tops[] { 4, 4, 4, 4, 4, 6, 5, 6 };

    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ (lowEndArchetypeBankFor (bankStyles[i]).size(), lowEnd[i]) << i;
        EXPECT_EQ (backbeatArchetypeBankFor (bankStyles[i]).size(), backbeat[i]) << i;
        EXPECT_EQ (hatArchetypeBankFor (bankStyles[i]).size(), tops[i]) << i;
        // Ornament banks are held to the same sizes as the hat banks, so adding an entry to just
        // one of the two fails here.
        EXPECT_EQ (ornamentArchetypeBankFor (bankStyles[i]).size(), tops[i]) << i;
    }

    // Styles map onto banks by family; Disco and Minimal HipHop have their own.
    const std::pair<GS, GS> mapping[] { { GS::Latin, GS::House }, { GS::Rock, GS::Pop }, { GS::Jazz, GS::BoomBap },
                                        { GS::Blues, GS::BoomBap }, { GS::Funk, GS::HipHop }, { GS::Reggae, GS::HipHop },
                                        { GS::Afro, GS::Universal }, { GS::World, GS::Universal },
                                        { static_cast<GS> (23), GS::Universal } };
    // Addresses are compared, not contents: a mapped style must return the very same bank object,
    // and an equal copy would fail. The value 23 stands outside the mapped styles and must fall
    // back to Universal.
    for (const auto& [style, bank] : mapping)
    {
        EXPECT_EQ (&lowEndArchetypeBankFor (style), &lowEndArchetypeBankFor (bank)) << int (style);
        EXPECT_EQ (&ornamentArchetypeBankFor (style), &ornamentArchetypeBankFor (bank)) << int (style);
    }
    EXPECT_NE (&hatArchetypeBankFor (GS::Disco), &hatArchetypeBankFor (GS::House));
    EXPECT_NE (&backbeatArchetypeBankFor (GS::MinimalHipHop), &backbeatArchetypeBankFor (GS::HipHop));
}

TEST (ArchetypeBanks, SpotValuesPerRole)
{
    const auto& lowUniversal = lowEndArchetypeBankFor (GS::Universal)[4];
    // The closing loop uses this same 0.24 as its ceiling for thump weights, so raising this entry
    // means raising that limit as well.
    EXPECT_FLOAT_EQ (lowUniversal.thumpWeights[7], 0.24f);
    EXPECT_FLOAT_EQ (lowUniversal.knockWeights[1], 0.22f);
    EXPECT_FLOAT_EQ (lowUniversal.weight, 1.06f);
    const auto& lowHouse = lowEndArchetypeBankFor (GS::House)[11];
    EXPECT_FLOAT_EQ (lowHouse.thumpWeights[6], 0.16f);
    EXPECT_FLOAT_EQ (lowHouse.thumpWeights[14], 0.16f);
    EXPECT_FLOAT_EQ (lowHouse.thumpTiming, 0.004f);
    const auto& lowTrap = lowEndArchetypeBankFor (GS::Trap)[1];
    EXPECT_FLOAT_EQ (lowTrap.knockTiming, -0.016f);
    EXPECT_FLOAT_EQ (lowTrap.weight, 1.12f);

    const auto& backUniversal = backbeatArchetypeBankFor (GS::Universal)[0];
    EXPECT_FLOAT_EQ (backUniversal.secondaryWeights[4], 0.14f);
    EXPECT_FLOAT_EQ (backUniversal.ghostWeights[3], 0.08f);
    EXPECT_FLOAT_EQ (backUniversal.ghostTiming, -0.004f);
    const auto& backHouse = backbeatArchetypeBankFor (GS::House)[5];
    EXPECT_FLOAT_EQ (backHouse.primaryWeights[8], 0.10f);
    EXPECT_FLOAT_EQ (backHouse.secondaryWeights[12], 0.14f);
    EXPECT_FLOAT_EQ (backHouse.secondaryTiming, 0.008f);
    EXPECT_FLOAT_EQ (backbeatArchetypeBankFor (GS::Pop)[3].ghostWeights[10], 0.08f);

    const auto& hatUniversal = hatArchetypeBankFor (GS::Universal)[1];
    EXPECT_FLOAT_EQ (hatUniversal.tickWeights[3], 0.18f);
    EXPECT_FLOAT_EQ (hatUniversal.sparkWeights[6], 0.18f);
    EXPECT_FLOAT_EQ (hatUniversal.extraWeights[12], 0.10f);
    EXPECT_FLOAT_EQ (hatUniversal.weight, 1.04f);
    EXPECT_FLOAT_EQ (hatArchetypeBankFor (GS::Disco)[2].weight, 1.12f);
    EXPECT_FLOAT_EQ (hatArchetypeBankFor (GS::Pop)[3].sparkWeights[14], 0.18f);

    const auto& ornamentHouse = ornamentArchetypeBankFor (GS::House)[5];
    EXPECT_FLOAT_EQ (ornamentHouse.glitchWeights[14], 0.16f);
    EXPECT_FLOAT_EQ (ornamentHouse.textureWeights[12], 0.14f);
    EXPECT_FLOAT_EQ (ornamentHouse.sharedWeights[15], 0.20f);
    EXPECT_FLOAT_EQ (ornamentHouse.weight, 1.06f);
    EXPECT_FLOAT_EQ (ornamentArchetypeBankFor (GS::Universal)[1].timing, 0.01f);
    EXPECT_FLOAT_EQ (ornamentArchetypeBankFor (GS::Disco)[2].sharedWeights[11], 0.20f);

    // Every archetype array holds weights, never velocities.
    for (auto style : bankStyles)
        for (const auto& a : lowEndArchetypeBankFor (style))
            for (auto v : a.thumpWeights)
                EXPECT_LE (v, 0.24f);
}

TEST (ArchetypeBanks, SubstyleScores)
{
    // A default fingerprint must favour nothing. The checks below use EXPECT_EQ, so the score has
    // to be exactly zero for each entry, with no rounding residue allowed.
    const GenerationSubstyleFingerprint neutral;
    for (auto style : bankStyles)
    {
        for (const auto& a : lowEndArchetypeBankFor (style))   EXPECT_EQ (substyleLowEndArchetypeScore (a, neutral), 0.0f);
        for (const auto& a : backbeatArchetypeBankFor (style)) EXPECT_EQ (substyleBackbeatArchetypeScore (a, neutral), 0.0f);
        for (const auto& a : hatArchetypeBankFor (style))      EXPECT_EQ (substyleHatArchetypeScore (a, neutral), 0.0f);
        for (const auto& a : ornamentArchetypeBankFor (style)) EXPECT_EQ (substyleOrnamentArchetypeScore (a, neutral), 0.0f);
    }

    GenerationSubstyleFingerprint syncopation;
    // Only this field leaves its default, so the expected score comes from the syncopation term
    // alone. Scores can be negative: the first Universal entry loses 0.64.
    syncopation.lowEndSyncopationWeight = 1.0f;
    EXPECT_FLOAT_EQ (substyleLowEndArchetypeScore (lowEndArchetypeBankFor (GS::Universal)[0], syncopation), -0.64f);

    GenerationSubstyleFingerprint drive;
    drive.hatDriveWeight = 1.0f;
    // The expected score is 0.24, for the Disco entry whose weight is pinned at 1.12 above.
    // EXPECT_FLOAT_EQ would allow only 4 ULPs, about 6e-8 at this size, so an absolute tolerance
    // of 1e-6 is used.
    EXPECT_NEAR (substyleHatArchetypeScore (hatArchetypeBankFor (GS::Disco)[2], drive), 2.0f * 0.12f, 1.0e-6f);
}
