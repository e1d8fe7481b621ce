// Shadow assist: the Shadow layer answers the Core lanes; locked Shadow lanes keep what they have.
#include "SampleLibraryFixture.h"

#include <set>

using namespace sampletest;
using tolvane::DrumBank;
using tolvane::LaneChokeGroup;
using tolvane::LaneCondition;
using tolvane::SampleCategory;
using testparams::rawValue;
using testparams::setParameter;
using Processor = TolvaneAudioProcessor;

namespace
{
    using LockMode = TolvaneAudioProcessor::LaneLockMode;

    // One expected hit; velocity and timing are final values, already scaled and offset, not
    // factors.
    struct Hit
    {
        int step;
        float velocity, timing;
    };

    // The hits of a lane, in step order.
    std::vector<std::pair<int, std::pair<float, float>>> laneHits (Processor& p, DrumBank bank, int slot, int lane)
    {
        // A velocity at or below 0.001 counts as a rest, so a step cleared to zero never shows up
        // as a hit.
        std::vector<std::pair<int, std::pair<float, float>>> hits;
        for (int step = 0; step < 16; ++step)
            if (const auto v = p.getStepVelocity (bank, slot, lane, step); v > 0.001f)
                hits.push_back ({ step, { v, p.getStepTimingOffset (bank, slot, lane, step) } });
        return hits;
    }

    // Compares the whole lane, so a stray extra hit fails just as a missing one does. Pass an
    // empty list to require a silent lane.
    void expectLane (Processor& p, int lane, const std::vector<Hit>& expected, const std::string& context, int slot = 0)
    {
        const auto hits = laneHits (p, DrumBank::Shadow, slot, lane);
        // The size must match before the loop indexes expected by the positions in hits. A failed
        // ASSERT leaves this helper but not the calling test, so later lanes are still checked.
        ASSERT_EQ (hits.size(), expected.size()) << context << " lane " << lane;
        for (size_t i = 0; i < hits.size(); ++i)
        {
            EXPECT_EQ (hits[i].first, expected[i].step) << context << " lane " << lane;
            EXPECT_NEAR (hits[i].second.first, expected[i].velocity, 1.0e-5f) << context << " lane " << lane;
            EXPECT_NEAR (hits[i].second.second, expected[i].timing, 1.0e-5f) << context << " lane " << lane;
        }
    }

    // Goes through the parameter id rather than a getter, so the value compared is the raw one the
    // parameter holds.
    float laneRaw (Processor& p, DrumBank bank, int lane, const char* key)
    {
        return rawValue (p, tolvane::makeLaneParameterId (bank, lane, key));
    }

    // The seven settings the assist gives a Shadow lane.
    struct ShadowSettings
    {
        // The aggregate initialisers in readSettings and in the tests fill these by position, so
        // reordering the floats would swap values without a compile error.
        float probability, pan, nudge, level, tone;
        LaneCondition condition;
        LaneChokeGroup choke;
    };

    ShadowSettings readSettings (Processor& p, int lane)
    {
        return { laneRaw (p, DrumBank::Shadow, lane, "probability"), laneRaw (p, DrumBank::Shadow, lane, "pan"),
                 laneRaw (p, DrumBank::Shadow, lane, "nudge"), laneRaw (p, DrumBank::Shadow, lane, "level"),
                 laneRaw (p, DrumBank::Shadow, lane, "tone"), p.getLaneCondition (DrumBank::Shadow, lane),
                 p.getLaneChokeGroup (DrumBank::Shadow, lane) };
    }

    // Checks each setting on its own, so one run reports all that differ. The tolerance of 1e-4 is
    // wider than the 1e-5 used for hits.
    void expectSettings (Processor& p, int lane, const ShadowSettings& expected, const std::string& context)
    {
        const auto actual = readSettings (p, lane);
        const auto where = context + " lane " + std::to_string (lane);
        EXPECT_NEAR (actual.probability, expected.probability, 1.0e-4f) << where;
        EXPECT_NEAR (actual.pan, expected.pan, 1.0e-4f) << where;
        EXPECT_NEAR (actual.nudge, expected.nudge, 1.0e-4f) << where;
        EXPECT_NEAR (actual.level, expected.level, 1.0e-4f) << where;
        EXPECT_NEAR (actual.tone, expected.tone, 1.0e-4f) << where;
        EXPECT_EQ (actual.condition, expected.condition) << where;
        EXPECT_EQ (actual.choke, expected.choke) << where;
    }

    // The order here is pan, level, tone, nudge, which differs from ShadowSettings; all four are
    // floats, so a swapped argument still compiles.
    void setCoreSound (Processor& p, int lane, float pan, float level, float tone, float nudge)
    {
        p.setLanePanValue (DrumBank::Core, lane, pan);
        p.setLaneLevelValue (DrumBank::Core, lane, level);
        p.setLaneToneValue (DrumBank::Core, lane, tone);
        p.setLaneNudgeValue (DrumBank::Core, lane, nudge);
    }
}

TEST (ShadowAssist, RulesAnswerTheCoreLanes)
{
    struct Case
    {
        std::string name;
        std::vector<std::tuple<int, int, float>> core;   // lane, step, velocity
        // Shadow lanes that must match exactly. A lane left out is not checked, which matters for
        // lanes 6 and 7: without Core hits on their ornament steps their content is drawn at
        // random.
        std::vector<std::pair<int, std::vector<Hit>>> shadow;
    };
    // Velocities are the Core velocity times a factor. A kick of 0.8 on step 6 gives 0.8 * 0.54 =
    // 0.432 on lane 0 and 0.8 * 0.48 = 0.384 one step later on lane 1; the kick on step 0 gives
    // neither. A backbeat of 0.9 gives 0.9 * 0.24 = 0.216 a step early and 0.9 * 0.52 = 0.468 on
    // the step. Hats answer on the odd steps 1 and 7, not on 2 and 8. Ornaments have a floor: 0.3
    // * 0.46 = 0.138 is raised to 0.22.
    const std::vector<Case> cases {
        { "kick ghosts", { { 0, 0, 0.8f }, { 0, 6, 0.8f }, { 0, 10, 0.5f } },
          { { 0, { { 6, 0.432f, 0.02f }, { 10, 0.27f, 0.02f } } }, { 1, { { 7, 0.384f, -0.02f }, { 11, 0.24f, -0.02f } } } } },
        { "kick on 15 wraps", { { 0, 15, 1.0f } }, { { 0, {} }, { 1, { { 0, 0.48f, -0.02f } } } } },
        { "backbeat pickups", { { 2, 4, 0.9f }, { 3, 12, 0.5f } },
          { { 2, { { 3, 0.216f, -0.03f }, { 4, 0.468f, 0.01f }, { 11, 0.12f, -0.03f }, { 12, 0.26f, 0.01f } } },
            { 3, { { 4, 0.36f, 0.0f } } } } },
        { "hats", { { 4, 1, 0.5f }, { 4, 2, 0.9f }, { 5, 7, 0.5f }, { 5, 8, 0.5f } },
          { { 4, { { 1, 0.28f, 0.04f } } }, { 5, { { 7, 0.26f, 0.03f } } } } },
        // Every ornament step carries a Core hit, so nothing is left to chance.
        { "ornaments", { { 6, 2, 0.3f }, { 6, 6, 1.0f }, { 7, 10, 0.5f }, { 7, 14, 0.1f }, { 7, 7, 0.25f }, { 6, 15, 1.0f } },
          { { 6, { { 2, 0.22f, 0.02f }, { 6, 0.46f, 0.02f }, { 10, 0.23f, 0.02f }, { 14, 0.22f, 0.02f } } },
            { 7, { { 7, 0.18f, -0.02f }, { 15, 0.4f, -0.02f } } } } },
    };

    for (const auto& c : cases)
    {
        // A new processor for each case keeps one case's Shadow hits and samples out of the next.
        Processor p;
        p.debugSetGrooveSeed (3);
        for (const auto& [lane, step, velocity] : c.core)
            p.setStepVelocity (DrumBank::Core, 0, lane, step, velocity);

        p.generateShadowAssist();

        // The test never switches the layer on itself, so the assist has to leave it enabled.
        EXPECT_TRUE (p.isShadowEnabled()) << c.name;
        for (const auto& [lane, hits] : c.shadow)
            expectLane (p, lane, hits, c.name);
    }
}

TEST (ShadowAssist, EmptyOrnamentsAreDrawnAtTheirRates)
{
    // Seeds spread over the generator's range; neighbouring small seeds start with correlated draws.
    juce::Random seeds (2026);
    // With 2000 runs the standard deviation of a 0.42 rate is about 0.011, so the 0.03 tolerance
    // leaves some 2.7 deviations. Fewer runs would need a wider tolerance.
    constexpr int runs = 2000;
    std::array<int, 16> glitch {}, texture {};

    // One processor serves all runs, so each run must also clear the ornaments of the run before.
    // If they stayed, the measured rates would climb towards 1.
    Processor p;
    for (int run = 0; run < runs; ++run)
    {
        p.debugSetGrooveSeed (seeds.nextInt64());
        p.generateShadowAssist();
        for (int step = 0; step < 16; ++step)
        {
            // Core is empty here, so a drawn ornament has just its floor velocity: 0.22 on lane 6
            // and 0.18 on lane 7.
            if (const auto v = p.getStepVelocity (DrumBank::Shadow, 0, 6, step); v > 0.001f)
            {
                EXPECT_NEAR (v, 0.22f, 1.0e-6f);
                ++glitch[(size_t) step];
            }
            if (const auto v = p.getStepVelocity (DrumBank::Shadow, 0, 7, step); v > 0.001f)
            {
                EXPECT_NEAR (v, 0.18f, 1.0e-6f);
                ++texture[(size_t) step];
            }
        }
    }

    for (int step = 0; step < 16; ++step)
    {
        const auto g = (float) glitch[(size_t) step] / runs, t = (float) texture[(size_t) step] / runs;
        // Lane 6 may draw on steps 2, 6, 10 and 14. Elsewhere the count must be exactly zero, so
        // an exact float comparison is fine.
        if (step % 4 == 2)
            EXPECT_NEAR (g, 0.42f, 0.03f) << step;
        else
            EXPECT_EQ (g, 0.0f) << step;
        // Lane 7 draws on the last step of each half of the pattern, at a lower rate than lane 6.
        if (step == 7 || step == 15)
            EXPECT_NEAR (t, 0.34f, 0.03f) << step;
        else
            EXPECT_EQ (t, 0.0f) << step;
    }
}

TEST (ShadowAssist, LaneSettingsFollowTheCoreLanesWithinTheirRanges)
{
    using C = LaneCondition;
    using K = LaneChokeGroup;
    // These tables are indexed by lane. Condition, choke and probability do not depend on Core;
    // the offsets and scales below are applied to the Core lane's own value.
    const std::array<C, 8> conditions { C::Every2Bars, C::EvenBars, C::Always, C::OddBars, C::Always, C::Every2Bars, C::OddBars, C::FillBar };
    const std::array<K, 8> chokes { K::Off, K::Off, K::Off, K::Off, K::Hats, K::Hats, K::Off, K::Off };
    const std::array<float, 8> probability { 0.62f, 0.58f, 0.74f, 0.70f, 0.82f, 0.72f, 0.66f, 0.52f };
    const std::array<float, 8> panOffset { 0.0f, 0.0f, -0.2f, 0.2f, -0.2f, 0.2f, -0.2f, 0.2f };
    const std::array<float, 8> nudgeOffset { 0.03f, 0.03f, 0.03f, 0.03f, 0.08f, 0.08f, 0.03f, 0.03f };
    const std::array<float, 8> levelScale { 0.72f, 0.72f, 0.76f, 0.76f, 0.66f, 0.66f, 0.66f, 0.66f };
    const std::array<float, 8> toneOffset { 0.04f, 0.04f, 0.04f, 0.04f, 0.12f, 0.12f, 0.12f, 0.12f };

    struct Core
    {
        std::string name;
        float pan, level, tone, nudge;
    };
    // "middle" stays inside every range, while the other two push against the limits. For "high",
    // lane 3 pan is 0.95 + 0.2 = 1.15, held at 1, and nudge is 0.98 + 0.03 = 1.01, held at 1. For
    // "low", lane 2 pan is -0.95 - 0.2 = -1.15, held at -1.
    for (const auto& core : { Core { "middle", 0.1f, 0.5f, 0.5f, 0.1f }, Core { "high", 0.95f, 1.0f, 0.95f, 0.98f },
                              Core { "low", -0.95f, 0.0f, 0.0f, -1.0f } })
    {
        Processor p;
        for (int lane = 0; lane < 8; ++lane)
            setCoreSound (p, lane, core.pan, core.level, core.tone, core.nudge);

        p.generateShadowAssist();

        for (size_t lane = 0; lane < 8; ++lane)
        {
            // Lanes 0 and 1 stay centred whatever the Core pan is, so their zero offsets must not
            // be read as "same as Core": with Core at 0.95 the result is still 0.
            const auto pan = lane < 2 ? 0.0f : juce::jlimit (-1.0f, 1.0f, core.pan + panOffset[lane]);
            // Level is scaled rather than offset, so a silent Core lane gives a silent Shadow lane
            // and a factor below 1 needs no upper limit.
            expectSettings (p, (int) lane,
                            { probability[lane], pan, juce::jlimit (-1.0f, 1.0f, core.nudge + nudgeOffset[lane]),
                              core.level * levelScale[lane], juce::jlimit (0.0f, 1.0f, core.tone + toneOffset[lane]),
                              conditions[lane], chokes[lane] },
                            core.name);
        }
        // The two banks are compared with each other, so the test does not depend on which lane is
        // selected at the start.
        EXPECT_EQ (p.getSelectedLane (DrumBank::Shadow), p.getSelectedLane (DrumBank::Core));
    }
}

TEST (ShadowAssist, FullTimelineDerivesEveryEnabledSlot)
{
    for (const bool fullTimeline : { true, false })
    {
        Processor p;
        setParameter (p, "full_timeline_generation", fullTimeline ? 1.0f : 0.0f);
        for (int slot : { 0, 1, 2 })
            p.setStepVelocity (DrumBank::Core, slot, 0, 6, 0.5f);
        // The active slot is not the first one, so a run that always derived slot 0 would fail
        // when the setting is off.
        p.setActivePatternSlot (1);

        p.generateShadowAssist();

        for (int slot : { 0, 1, 2 })
        {
            // With the setting on, all three slots are derived; with it off, slot 1 alone is, and
            // slots 0 and 2 must stay silent.
            const auto derived = fullTimeline || slot == 1;
            const auto context = std::string (fullTimeline ? "on" : "off") + " slot " + std::to_string (slot);
            // The kick of 0.5 on step 6 gives 0.5 * 0.54 = 0.27 on lane 0 and 0.5 * 0.48 = 0.24 on
            // step 7 of lane 1.
            expectLane (p, 0, derived ? std::vector<Hit> { { 6, 0.27f, 0.02f } } : std::vector<Hit> {}, context, slot);
            expectLane (p, 1, derived ? std::vector<Hit> { { 7, 0.24f, -0.02f } } : std::vector<Hit> {}, context, slot);
        }
    }
}

TEST (ShadowAssist, SameSeedGivesTheSameLayer)
{
    // Flattens the first slot's steps and all lane settings into one vector. Each call builds its
    // own processor, so the seed is the sole difference between two calls.
    auto layer = [] (int64_t seed)
    {
        Processor p;
        // Puts hits on steps 0, 3, 6, 9, 12 and 15 of lanes 0, 3, 6, 1, 4 and 7. Ornament steps 2,
        // 10 and 14 on lane 6 and step 7 on lane 7 get no Core hit, so the seed has something to
        // decide.
        for (int step = 0; step < 16; step += 3)
            p.setStepVelocity (DrumBank::Core, 0, step % 8, step, 0.7f);
        // The seed goes in just before the assist runs, so nothing else can use up draws in
        // between.
        p.debugSetGrooveSeed (seed);
        p.generateShadowAssist();
        std::vector<float> values;
        for (int lane = 0; lane < 8; ++lane)
        {
            for (int step = 0; step < 16; ++step)
            {
                values.push_back (p.getStepVelocity (DrumBank::Shadow, 0, lane, step));
                values.push_back (p.getStepTimingOffset (DrumBank::Shadow, 0, lane, step));
            }
            for (const auto* key : { "probability", "pan", "nudge", "level", "tone", "condition", "choke" })
                values.push_back (laneRaw (p, DrumBank::Shadow, lane, key));
        }
        return values;
    };

    // Exact equality is meant: the same seed must repeat the same arithmetic, not just come close.
    EXPECT_EQ (layer (123456789), layer (123456789));

    // The drawn ornament steps differ between seeds.
    std::set<std::vector<float>> layers;
    juce::Random seeds (99);
    for (int i = 0; i < 8; ++i)
        layers.insert (layer (seeds.nextInt64()));
    // Two seeds may well draw the same ornaments, so the test asks for more than one distinct
    // layer among eight, not for eight.
    EXPECT_GT (layers.size(), 1u);
}

// A library with kicks for the sample steps and a hat for the sound-locked lane.
struct ShadowAssistLibrary : LibraryFixture
{
    // Kept in order of their low feature, 0.5 to 0.9, so kicks[1] is the nearest neighbour of
    // kicks[0] and kicks[2] comes next.
    std::vector<tolvane::SamplePoint> kicks;
    tolvane::SamplePoint hat;

    void SetUp() override
    {
        LibraryFixture::SetUp();
        for (int i = 0; i < 5; ++i)
        {
            auto point = addSample ("Kick " + juce::String (i), render (0.05, sine (60.0 + 10.0 * i, 0.5, 20.0)), SampleCategory::Kick);
            point.features.low = 0.5f + 0.1f * (float) i;
            // The point is a copy, so the changed feature has to be written back to the library's
            // list before publish().
            points.back() = point;
            kicks.push_back (point);
        }
        hat = addSample ("Hat", render (0.05, sine (6000.0, 0.3, 60.0)), SampleCategory::ClosedHat);
        publish();
        // Two Core lanes get samples; the rest stay without one, as does the whole Shadow bank.
        ASSERT_TRUE (p.assignSampleToLane (DrumBank::Core, kicks[0].id, 0));
        ASSERT_TRUE (p.assignSampleToLane (DrumBank::Core, hat.id, 4));
    }

    juce::String shadowSampleName (int lane) { return p.getAssignedSampleName (DrumBank::Shadow, lane); }
};

TEST_F (ShadowAssistLibrary, LockedShadowLanesKeepWhatTheyHave)
{
    p.setStepVelocity (DrumBank::Core, 0, 2, 4, 0.9f);
    p.setStepVelocity (DrumBank::Core, 0, 2, 12, 0.9f);
    p.setStepVelocity (DrumBank::Core, 0, 4, 3, 0.8f);
    // Two kinds of lock are tested side by side: lane 2 protects its pattern and settings, lane 4
    // its sample.
    p.setLaneLockMode (DrumBank::Shadow, 2, LockMode::Pattern);
    p.setLaneLockMode (DrumBank::Shadow, 4, LockMode::Sound);
    // The values differ from what the assist would give lane 2, such as 0.33 against a probability
    // of 0.74, so an overwrite cannot go unnoticed.
    p.setLaneProbabilityValue (DrumBank::Shadow, 2, 0.33f);
    p.setLaneConditionValue (DrumBank::Shadow, 2, LaneCondition::FirstBar);
    p.setLaneChokeGroupValue (DrumBank::Shadow, 2, LaneChokeGroup::GroupB);
    p.setLanePanValue (DrumBank::Shadow, 2, 0.5f);
    p.setLaneNudgeValue (DrumBank::Shadow, 2, -0.5f);
    p.setLaneLevelValue (DrumBank::Shadow, 2, 0.2f);
    p.setLaneToneValue (DrumBank::Shadow, 2, 0.9f);
    // Read back instead of using the literals above, so any rounding by the parameters is on both
    // sides of the comparison.
    const auto kept = readSettings (p, 2);

    p.generateShadowAssist();

    // Seeding copied Core everywhere else: samples and the derived lanes.
    EXPECT_TRUE (laneHits (p, DrumBank::Shadow, 0, 2).empty());
    expectSettings (p, 2, kept, "pattern-locked");
    // Id 0 means no sample: the lock keeps the lane empty even though Core lane 4 has the hat to
    // copy.
    EXPECT_EQ (p.getAssignedSampleId (DrumBank::Shadow, 4), 0);
    // A sound lock does not protect the steps: the Core hat on step 3 still gives 0.8 * 0.56 =
    // 0.448.
    expectLane (p, 4, { { 3, 0.448f, 0.04f } }, "sound-locked");
    // Seeding copies kicks[0] from Core, then the assist steps one place along the similarity
    // cycle to kicks[1].
    EXPECT_EQ (shadowSampleName (0), kicks[1].name);
    // Shadow lane 3 answers Core lane 2, giving 0.9 * 0.4 = 0.36, even though Shadow lane 2 itself
    // is locked.
    expectLane (p, 3, { { 4, 0.36f, 0.0f }, { 12, 0.36f, 0.0f } }, "seeded");
}

TEST_F (ShadowAssistLibrary, ExistingShadowContentIsNotSeededAndSamplesStepEachRun)
{
    // The step grid serves as a marker: it reaches Shadow when Core is copied, so it tells whether
    // seeding took place.
    p.setPatternStepGrid (DrumBank::Core, 0, tolvane::PatternStepGrid::Triplet);

    p.generateShadowAssist();
    EXPECT_EQ (p.getPatternStepGrid (DrumBank::Shadow, 0), tolvane::PatternStepGrid::Triplet);
    EXPECT_EQ (shadowSampleName (0), kicks[1].name);

    // Shadow now holds samples: a second run copies nothing, but steps the samples again.
    p.setPatternStepGrid (DrumBank::Shadow, 0, tolvane::PatternStepGrid::Straight);
    // Core moves to the far end of the kicks, so a second copy would show up as a sample near
    // kicks[4] instead of kicks[2].
    p.assignSampleToLane (DrumBank::Core, kicks[4].id, 0);
    p.generateShadowAssist();
    EXPECT_EQ (p.getPatternStepGrid (DrumBank::Shadow, 0), tolvane::PatternStepGrid::Straight);
    EXPECT_EQ (shadowSampleName (0), kicks[2].name);
}

TEST_F (ShadowAssistLibrary, ShadowStepsAloneAlsoPreventSeeding)
{
    // One step on a lane without a sample is enough to count as content.
    p.setStepVelocity (DrumBank::Shadow, 0, 6, 3, 0.5f);
    p.setPatternStepGrid (DrumBank::Core, 0, tolvane::PatternStepGrid::Triplet);

    p.generateShadowAssist();

    EXPECT_EQ (p.getPatternStepGrid (DrumBank::Shadow, 0), tolvane::PatternStepGrid::Straight);
    // With no copy from Core there is no sample to step, so the lanes stay at id 0.
    EXPECT_EQ (p.getAssignedSampleId (DrumBank::Shadow, 0), 0);
    EXPECT_EQ (p.getAssignedSampleId (DrumBank::Shadow, 4), 0);
}
