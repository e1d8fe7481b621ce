#include "core/PluginProcessor.h"
#include "generation/KitSearch.h"
#include "library/LibraryQueries.h"

#include <gtest/gtest.h>

using namespace tolvane;

namespace
{
    SamplePoint makePoint (int64_t id, const juce::String& name, SampleCategory category,
                           SampleContentType type = SampleContentType::Unknown)
    {
        SamplePoint point;
        point.id = id;
        point.name = name;
        point.category = category;
        point.contentType = type;
        return point;
    }

    KitRunValues runValues (GenerationStyle style, const SamplePoint* bass = nullptr, bool stereo = true,
                            std::array<float, numLanes> pans = {})
    {
        return makeKitRunValues (style, bass, stereo, pans);
    }

    float fit (const KitRunValues& run, int lane, const SamplePoint& point)
    {
        return laneFitScore (run, lane, point, makeKitSampleFlags (point), laneCategoryRank (lane, point.category));
    }

    SamplePoint bassSample()
    {
        auto bass = makePoint (900, "Sub Bass", SampleCategory::Bass, SampleContentType::Bass808);
        bass.features.sub = 0.8f;
        bass.features.low = 0.6f;
        bass.features.tail = 0.5f;
        return bass;
    }
}

TEST (KitSampleRules, NameWordsMatchAsSubstrings)
{
    struct Case
    {
        const char* name;
        bool KitSampleFlags::*flag;
        bool expected;
    };

    const Case cases[] {
        { "Snare_Rim-01", &KitSampleFlags::snare, true },
        { "Snare_Rim-01", &KitSampleFlags::rim, true },
        { "prime", &KitSampleFlags::rim, true },          // "rim" inside a longer word
        { "Big Tom Oneshot", &KitSampleFlags::oneShot, true },
        { "Perc Hit", &KitSampleFlags::oneShot, true },
        { "Perchit", &KitSampleFlags::oneShot, false },  // " hit" keeps its blank
        { "Amen_Break_01", &KitSampleFlags::loopy, true },
        { "Amen_Break01", &KitSampleFlags::loopy, false },
        { "Ride Bell", &KitSampleFlags::cymbal, true },
        { "HH closed", &KitSampleFlags::hat, true },
        { "808 Long", &KitSampleFlags::bassy, true },
        { "Side-Stick", &KitSampleFlags::snare, true },
        { "Sidestick", &KitSampleFlags::snare, true },
        { "Vox Chop", &KitSampleFlags::fx, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (makeKitSampleFlags (makePoint (1, c.name, SampleCategory::Unknown)).*c.flag, c.expected) << c.name;

    // Types and categories raise flags without any name.
    EXPECT_TRUE (makeKitSampleFlags (makePoint (1, "a", SampleCategory::Unknown, SampleContentType::Rim)).snare);
    EXPECT_TRUE (makeKitSampleFlags (makePoint (1, "a", SampleCategory::Vocal)).fx);
    auto looped = makePoint (1, "a", SampleCategory::Perc);
    looped.loop = true;
    EXPECT_TRUE (makeKitSampleFlags (looped).loopy);
}

TEST (KitSampleRules, LaneFitExclusionsAndHatFit)
{
    const auto run = runValues (GenerationStyle::House);
    const auto rim = makePoint (1, "Snare_Rim-01", SampleCategory::Unknown);
    const bool excluded[numLanes] { true, true, false, false, true, true, false, false };

    for (int lane = 0; lane < numLanes; ++lane)
    {
        const auto score = fit (run, lane, rim);
        EXPECT_EQ (score <= -999.0f, excluded[lane]) << "lane " << lane << " fit " << score;
    }

    struct HatCase
    {
        float tail, expected;
    };
    for (const auto c : { HatCase { 0.1f, 0.56f }, HatCase { 0.25f, 0.28f } })
    {
        auto hat = makePoint (2, "Closed Hat", SampleCategory::ClosedHat, SampleContentType::ClosedHat);
        hat.features.duration = 0.3f;
        hat.features.tail = c.tail;
        hat.features.high = 0.5f;
        EXPECT_NEAR (fit (run, 4, hat), c.expected, 1.0e-5f) << c.tail;
    }
}

TEST (KitSampleRules, BassGuardsAndClash)
{
    auto glitch = makePoint (3, "Perc 1", SampleCategory::Perc);
    glitch.features.sub = 0.15f;

    const auto bass = bassSample();
    const auto withBass = runValues (GenerationStyle::HipHop, &bass);
    const auto withoutBass = runValues (GenerationStyle::HipHop);

    EXPECT_LE (fit (withBass, 6, glitch), -999.0f);
    EXPECT_GT (fit (withoutBass, 6, glitch), -999.0f);

    auto heavy = makePoint (4, "Kick", SampleCategory::Kick, SampleContentType::Kick);
    heavy.features.sub = 0.9f;
    heavy.features.low = 0.9f;
    heavy.features.tail = 0.9f;
    heavy.features.duration = 1.2f;

    for (int lane = 0; lane < numLanes; ++lane)
    {
        EXPECT_EQ (bassClashPenalty (withoutBass, lane, heavy), 0.0f) << lane;
        EXPECT_GT (fit (withoutBass, lane, glitch), -999.0f) << lane;   // no guard without a bass
    }

    EXPECT_GT (bassClashPenalty (withBass, 0, heavy), 1.0f);
    EXPECT_EQ (bassClashPenalty (withBass, 2, heavy), 0.0f);
}

TEST (KitSampleRules, PansOfBinauralModeAndMapCentre)
{
    const std::array<float, numLanes> pans { -0.9f, 0.1f, 0.2f, -0.3f, 0.4f, -0.5f, 0.6f, 0.7f };
    const auto binaural = runValues (GenerationStyle::Trap, nullptr, false, pans);
    auto point = makePoint (5, "Hat", SampleCategory::ClosedHat);
    point.x = 0.9f;
    point.features.high = 1.0f;

    for (int lane = 0; lane < numLanes; ++lane)
        EXPECT_EQ (proposedLanePan (binaural, lane, point), pans[static_cast<size_t> (lane)]);

    const auto stereo = runValues (GenerationStyle::Trap);
    const auto odd = makePoint (7, "Clap", SampleCategory::Clap);
    const auto even = makePoint (8, "Clap", SampleCategory::Clap);
    EXPECT_NEAR (proposedLanePan (stereo, 3, odd), 0.042f, 1.0e-6f);
    EXPECT_NEAR (proposedLanePan (stereo, 3, even), -0.042f, 1.0e-6f);
    EXPECT_EQ (proposedLanePan (stereo, 0, odd), 0.0f);
    EXPECT_LT (proposedLanePan (stereo, 4, point), 0.0f);
    EXPECT_GT (proposedLanePan (stereo, 5, point), 0.0f);
}

TEST (KitSampleRules, SoundSettingsStayInRangeAndCentreTone)
{
    SamplePoint loud, quiet;
    for (int i = 0; i < SampleFeatures::numValues; ++i)
        loud.features.setValue (i, 1.0f);
    loud.features.duration = 7.0f;
    loud.features.tail = 1.0f;
    quiet.features.tail = 1.0f;

    for (int style = 0; style < 16; ++style)
    {
        const auto run = runValues (static_cast<GenerationStyle> (style));
        for (int lane = 0; lane < numLanes; ++lane)
        {
            for (const auto* point : { &loud, &quiet })
            {
                const auto s = laneSoundSettings (run, lane, *point);
                EXPECT_GE (s.level, 0.18f);
                EXPECT_LE (s.decay, 1.4f);
                EXPECT_GE (s.tone, 0.0f);
                EXPECT_LE (s.tone, 1.0f);
            }
        }
    }

    // Brightness with no low end and no centroid is 0.2 + 0.54 x high. The voice's tone filter plays a sample as
    // recorded at 1 and only darkens below it: a sample at each lane's House target, or darker, plays as recorded;
    // one 0.2 brighter is darkened by 0.22.
    const float targets[numLanes] { 0.5f, 0.4f, 0.48f, 0.54f, 0.66f, 0.62f, 0.54f, 0.52f };
    const auto house = runValues (GenerationStyle::House);
    for (int lane = 0; lane < numLanes; ++lane)
    {
        SamplePoint atTarget, darker, brighter;
        atTarget.features.high = (targets[lane] - 0.2f) / 0.54f;
        darker.features.high = (targets[lane] - 0.2f - 0.1f) / 0.54f;
        brighter.features.high = (targets[lane] - 0.2f + 0.2f) / 0.54f;
        EXPECT_NEAR (laneSoundSettings (house, lane, atTarget).tone, 1.0f, 1.0e-5f) << lane;
        EXPECT_NEAR (laneSoundSettings (house, lane, darker).tone, 1.0f, 1.0e-5f) << lane;
        EXPECT_NEAR (laneSoundSettings (house, lane, brighter).tone, 0.78f, 1.0e-5f) << lane;
    }
}

// A lane's level is its share of the lane's loudest level, applied to the built-in sound's level, for a file that
// peaks at full scale; a quieter file is lifted by what it lacks, up to 1; a point with no measured peak counts as
// full scale, and a wide stereo file's mono peak reads 3 dB low.
TEST (KitSampleRules, SoundLevelsFollowTheBuiltInKitAndTheFilePeak)
{
    const auto run = runValues (GenerationStyle::Rock);
    SamplePoint loudest;
    loudest.features.transient = 1.0f;   // TICK: 0.28 + 0.12 x transient + 0.1 x bright - 0.08 x tail
    loudest.features.high = 1.0f;
    loudest.features.centroid = 1.0f;

    struct Case { float peak, width, level; };
    const Case cases[] {
        { 1.0f, 0.0f, 0.82f },          // full scale: TICK's loudest plays at the built-in TICK level
        { 0.0f, 0.0f, 0.82f },          // no measured peak
        { 0.9f, 0.0f, 0.82f / 0.9f },   // 0.9 dB under: lifted
        { 0.6f, 0.0f, 1.0f },           // lifted to the ceiling
        { 0.708f, 0.4f, 0.82f },        // wide stereo: its mono mix reads 3 dB under its channels
        { 0.6f, 0.4f, 0.82f * 0.708f / 0.6f },
    };
    for (const auto& c : cases)
    {
        auto point = loudest;
        point.features.peak = c.peak;
        point.features.stereoWidth = c.width;
        EXPECT_NEAR (laneSoundSettings (run, 4, point).level, c.level, 1.0e-4f) << c.peak << " " << c.width;
    }

    // Half TICK's loudest level of a full-scale file: half the built-in level.
    SamplePoint dull;
    dull.features.peak = 1.0f;
    dull.features.tail = 1.0f;   // 0.28 - 0.08 + 0.1 x 0.2 (bright of no high, no centroid, no low) = 0.22
    EXPECT_NEAR (laneSoundSettings (run, 4, dull).level, 0.82f * 0.22f / 0.5f, 1.0e-4f);
}

TEST (KitSearch, HistoryCountsCostTheScoresTheyShould)
{
    auto kick = makePoint (11, "Kick", SampleCategory::Kick, SampleContentType::Kick);
    kick.features.sub = 0.5f;
    const std::vector<SamplePoint> library { kick };

    KitChoiceContext fresh;
    fresh.run = runValues (GenerationStyle::House);
    const auto before = buildKitCandidatePools (fresh, library);

    // Three of the last kits held it on THUMP, one of them also on KNOCK (counted once for that kit).
    std::deque<KitHistoryEntry> history (5, KitHistoryEntry {});
    for (size_t kit = 0; kit < 3; ++kit)
        history[kit][0] = kick.id;
    history[1][1] = kick.id;

    auto used = fresh;
    used.history = countKitHistory (history);
    EXPECT_EQ (used.history.laneCount (0, kick.id), 3);
    EXPECT_EQ (used.history.kitCount (kick.id), 3);
    const auto after = buildKitCandidatePools (used, library);

    ASSERT_EQ (before[0].size(), 1u);
    ASSERT_EQ (before[1].size(), 1u);
    EXPECT_NEAR (before[0][0].score - after[0][0].score, 2.42f + 0.64f, 1.0e-5f);
    EXPECT_NEAR (before[1][0].score - after[1][0].score, 0.62f + 0.64f, 1.0e-5f);
}

TEST (KitSearch, TiesOrderByIdAndPoolsKeepTheBest)
{
    ScoredSampleCandidate a, b;
    a.point.id = 20;
    b.point.id = 10;

    struct Case
    {
        float scoreA, scoreB;
        bool aFirst;
    };
    for (const auto c : { Case { 1.0f, 1.0f, false }, Case { 1.0f + 0.9e-6f, 1.0f, false },
                          Case { 1.0f + 4.0e-6f, 1.0f, true }, Case { 0.5f, 1.0f, false } })
    {
        a.score = c.scoreA;
        b.score = c.scoreB;
        EXPECT_EQ (compareScoredCandidates (a, b), c.aFirst) << c.scoreA << " " << c.scoreB;
    }

    // Sixty kicks of rising weight: THUMP's pool holds the best 48, best first; a locked lane has no pool.
    std::vector<SamplePoint> library;
    for (int i = 0; i < 60; ++i)
    {
        library.push_back (makePoint (100 + i, "Kick " + juce::String (i), SampleCategory::Kick, SampleContentType::Kick));
        library.back().features.rms = 0.01f * static_cast<float> (i);
    }
    KitChoiceContext context;
    context.run = runValues (GenerationStyle::Trap);
    context.soundLocked[1] = true;
    const auto pools = buildKitCandidatePools (context, library);

    ASSERT_EQ (pools[0].size(), maxKitPoolSize);
    EXPECT_EQ (pools[0].front().point.id, 159);
    EXPECT_EQ (pools[0].back().point.id, 112);
    EXPECT_TRUE (pools[1].empty());
    EXPECT_TRUE (pools[2].empty());   // kicks never fit a snare lane
}

TEST (KitSearch, PickFromPoolPrefersUnusedEntries)
{
    const auto poolOf = [] (int size)
    {
        KitCandidatePool pool (static_cast<size_t> (size));
        for (int i = 0; i < size; ++i)
            pool[static_cast<size_t> (i)].point.id = 1 + i;
        return pool;
    };

    juce::Random first (1);
    EXPECT_EQ (pickFromPool ({}, {}, first), nullptr);

    // Two entries, both used: one of them is still handed out.
    KitIdSet both;
    both.insert (1);
    both.insert (2);
    const auto two = poolOf (2);
    std::set<int64_t> handed;
    for (int seed = 0; seed < 50; ++seed)
    {
        juce::Random random (seed);
        const auto* entry = pickFromPool (two, both, random);
        ASSERT_NE (entry, nullptr);
        handed.insert (entry->point.id);
    }
    EXPECT_EQ (handed.size(), 2u);

    // Three entries, two used: the unused one mostly, else after eight refusals the first.
    const auto three = poolOf (3);
    int unused = 0;
    for (int seed = 0; seed < 300; ++seed)
    {
        juce::Random random (seed);
        const auto id = pickFromPool (three, both, random)->point.id;
        EXPECT_TRUE (id == 3 || id == 1) << id;
        unused += id == 3 ? 1 : 0;
    }
    EXPECT_GT (unused, 180);

    KitIdSet all = both;
    all.insert (3);
    juce::Random random (9);
    EXPECT_EQ (pickFromPool (three, all, random)->point.id, 1);
}

TEST (KitSearch, IterationCountFollowsVarietyAndSwing)
{
    EXPECT_EQ (kitSearchIterations (0.0f, 0.0f), 72);
    EXPECT_EQ (kitSearchIterations (0.5f, 1.0f), 72 + 24 + 28);
    EXPECT_EQ (kitSearchIterations (3.0f, 1.22f), 192);
    EXPECT_EQ (kitSearchIterations (-1.0f, 0.0f), 64);
}
