/*
 * Walks lanes, a whole kit and the bass through cycles of similar samples and checks where each
 * walk starts, moves and stops. The tests fill a small library, set the features that decide
 * distance, and publish it before building cycles or assigning samples. An assignment remembers
 * its source sample and its index in that source's cycle, so repeated steps follow one fixed order
 * instead of bouncing between close neighbours. Locks, missing samples and the ends of a cycle
 * make a step return false.
 */
#include "SampleLibraryFixture.h"

using namespace sampletest;
using tolvane::DrumBank;
using tolvane::SampleCategory;
using tolvane::SampleContentType;

namespace
{
    using Access = SampleLibraryTestAccess;
}

// A library of short files whose features the tests set: distance from the first grows with the index.
struct SimilarityCycles : LibraryFixture
{
    // All samples share the same rendered audio, so the features set here are what tells them
    // apart. Call it before publish(), because it edits the library's list.
    tolvane::SamplePoint add (const juce::String& name, SampleCategory category, float low,
                              std::function<void (tolvane::SampleFeatures&)> shape = {})
    {
        auto point = addSample (name, render (0.05, sine (180.0, 0.5, 20.0)), category);
        point.features.low = low;
        // Runs after low is set, so a shape function can add further features or override low.
        if (shape)
            shape (point.features);
        // addSample handed back a copy; without this the list would keep the features it had
        // before the edits.
        points.back() = point;
        return point;
    }

    std::vector<juce::String> cycleNames (const std::vector<tolvane::SamplePoint>& cycle)
    {
        std::vector<juce::String> names;
        for (const auto& point : cycle)
            names.push_back (point.name);
        return names;
    }

    juce::String laneName (DrumBank bank, int lane) { return p.getAssignedSampleName (bank, lane); }
};

TEST_F (SimilarityCycles, PreferredCategoriesComeFirstAndTheWalkStopsAtBothEnds)
{
    const auto source = add ("K00", SampleCategory::Kick, 0.5f);
    add ("Cymbal Twin", SampleCategory::Cymbal, 0.5f);   // nearest, but not a THUMP category
    add ("Tom Far", SampleCategory::Tom, 0.6f);
    add ("Kick Near", SampleCategory::Kick, 0.55f);
    // These kicks run from 1.0 to 1.8 in low, all farther from the source than "Tom Far" at 0.6.
    // They bring the library to 21 samples, more than the 18 asked for below.
    for (int i = 0; i < 17; ++i)
        add ("Kick " + juce::String (10 + i), SampleCategory::Kick, 1.0f + 0.05f * static_cast<float> (i));
    publish();

    // The source takes index 0 and counts towards the limit of 18.
    const auto cycle = p.buildLaneSimilarityCycle (0, source.id, 18);
    ASSERT_EQ (cycle.size(), 18u);
    EXPECT_EQ (cycleNames (cycle)[0], "K00");
    EXPECT_EQ (cycleNames (cycle)[1], "Kick Near");
    // The tom is 0.1 away and comes before the farther kicks, so the preferred categories are
    // ranked together by distance. The cymbal at distance 0 still has to wait.
    EXPECT_EQ (cycleNames (cycle)[2], "Tom Far");
    // A limit above the library size gives the whole library, with the sample outside the
    // preferred categories last despite its zero distance.
    EXPECT_EQ (p.buildLaneSimilarityCycle (0, source.id, 40).back().name, "Cymbal Twin");
    // Lane 8 is past the last lane, id 99 is not in the library, and a limit of 0 leaves no room:
    // each gives an empty cycle.
    EXPECT_TRUE (p.buildLaneSimilarityCycle (8, source.id, 18).empty());
    EXPECT_TRUE (p.buildLaneSimilarityCycle (0, 99, 18).empty());
    EXPECT_TRUE (p.buildLaneSimilarityCycle (0, source.id, 0).empty());

    ASSERT_TRUE (p.assignSampleToLane (DrumBank::Core, source.id, 0));
    // A newly assigned sample is the source of its own cycle at index 0, so there is nothing
    // before it. A direction of 0 is refused too, and neither call changes the lane.
    EXPECT_FALSE (p.stepLaneSampleSimilarity (DrumBank::Core, 0, -1));
    EXPECT_FALSE (p.stepLaneSampleSimilarity (DrumBank::Core, 0, 0));
    EXPECT_EQ (laneName (DrumBank::Core, 0), "K00");

    ASSERT_TRUE (p.stepLaneSampleSimilarity (DrumBank::Core, 0, 1));
    auto record = p.getLaneSampleAssignment (DrumBank::Core, 0);
    EXPECT_EQ (record.name, "Kick Near");
    // The source stays the first sample, not the one now on the lane, which keeps later steps in
    // the same cycle.
    EXPECT_EQ (record.similaritySourceId, source.id);
    EXPECT_EQ (record.similarityIndex, 1);

    // Only the sign of the direction counts: sixteen calls with 5 move from index 1 to 17, one
    // place each. Moving five places at a time would reach the end far sooner.
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE (p.stepLaneSampleSimilarity (DrumBank::Core, 0, 5)) << i;
    record = p.getLaneSampleAssignment (DrumBank::Core, 0);
    EXPECT_EQ (record.similarityIndex, 17);
    EXPECT_EQ (record.name, cycle.back().name);
    // Index 17 is the last of 18, and the walk does not wrap round to the start.
    EXPECT_FALSE (p.stepLaneSampleSimilarity (DrumBank::Core, 0, 1));

    // Again one place back, from 17 to 16, not three.
    ASSERT_TRUE (p.stepLaneSampleSimilarity (DrumBank::Core, 0, -3));
    EXPECT_EQ (p.getLaneSampleAssignment (DrumBank::Core, 0).similarityIndex, 16);
}

TEST_F (SimilarityCycles, LostSourceRebuildsAroundTheCurrentSample)
{
    const auto source = add ("A", SampleCategory::Snare, 0.1f);
    const auto b = add ("B", SampleCategory::Snare, 0.2f);
    add ("C", SampleCategory::Snare, 0.25f);
    add ("D", SampleCategory::Snare, 0.6f);
    publish();

    ASSERT_TRUE (p.assignSampleToLane (DrumBank::Shadow, source.id, 2));
    ASSERT_TRUE (p.stepLaneSampleSimilarity (DrumBank::Shadow, 2, 1));
    EXPECT_EQ (laneName (DrumBank::Shadow, 2), "B");

    // Removes "A", the source the lane remembers, while "B" stays assigned.
    points.erase (points.begin());
    publish();
    ASSERT_TRUE (p.stepLaneSampleSimilarity (DrumBank::Shadow, 2, 1));
    const auto record = p.getLaneSampleAssignment (DrumBank::Shadow, 2);
    EXPECT_EQ (record.name, "C");
    // "B" becomes the new source at index 0, so the step lands on index 1: "C", 0.05 away, ahead
    // of "D" at 0.4.
    EXPECT_EQ (record.similaritySourceId, b.id);
    EXPECT_EQ (record.similarityIndex, 1);
}

TEST_F (SimilarityCycles, SingleSampleLibraryNeverSteps)
{
    const auto only = add ("Solo", SampleCategory::Kick, 0.4f);
    publish();
    ASSERT_TRUE (p.assignSampleToLane (DrumBank::Core, only.id, 0));
    ASSERT_TRUE (p.assignSampleToBassInternal (only.id, false));

    // The cycle holds just the source, so index 0 is both ends and neither direction has anywhere
    // to go. The kit and the bass report the same.
    EXPECT_FALSE (p.stepLaneSampleSimilarity (DrumBank::Core, 0, 1));
    EXPECT_FALSE (p.stepLaneSampleSimilarity (DrumBank::Core, 0, -1));
    EXPECT_FALSE (p.stepKitSampleSimilarity (DrumBank::Core, 1));
    EXPECT_FALSE (p.stepBassSampleSimilarity (1));
    EXPECT_FALSE (p.stepLaneSampleSimilarity (DrumBank::Core, 1, 1)); // no sample on the lane
}

TEST_F (SimilarityCycles, KitStepSkipsSoundLockedLanesAndKeepsTheSelection)
{
    const auto a = add ("A", SampleCategory::Perc, 0.1f);
    add ("B", SampleCategory::Perc, 0.2f);
    add ("C", SampleCategory::Perc, 0.3f);
    publish();

    for (int lane = 0; lane < 3; ++lane)
        ASSERT_TRUE (p.assignSampleToLaneInternal (DrumBank::Core, a.id, lane, false, false, 0, 0));
    // Lane 1 holds the same sample as its neighbours, so the lock alone explains why it stays on
    // "A".
    p.setLaneLockMode (DrumBank::Core, 1, tolvane::LaneLockMode::Sound);
    // Lane 4 is none of the lanes being stepped, so a selection that followed the last changed
    // lane would show.
    p.setSelectedLane (DrumBank::Core, 4);

    EXPECT_FALSE (p.stepKitSampleSimilarity (DrumBank::Core, 0));
    ASSERT_TRUE (p.stepKitSampleSimilarity (DrumBank::Core, 1));
    EXPECT_EQ (laneName (DrumBank::Core, 0), "B");
    EXPECT_EQ (laneName (DrumBank::Core, 1), "A");
    EXPECT_EQ (laneName (DrumBank::Core, 2), "B");
    // A lane without a sample is passed over, neither filled nor a reason for the kit step to
    // fail.
    EXPECT_EQ (laneName (DrumBank::Core, 3), "");
    EXPECT_EQ (p.getSelectedLane(), 4);
    // Neither the internal assignments nor the kit step may leave an entry in the sample history.
    EXPECT_TRUE (p.getSampleHistory().empty());
}

TEST_F (SimilarityCycles, BassPoolAndBassCycle)
{
    const auto bass = add ("Deep", SampleCategory::Bass, 0.8f, [] (auto& f) { f.sub = 0.5f; f.harmonicity = 0.4f; f.duration = 0.6f; f.tail = 0.5f; });
    const auto tonal = add ("Pad", SampleCategory::Tonal, 0.3f, [] (auto& f) { f.sub = 0.1f; f.harmonicity = 0.3f; f.duration = 0.5f; f.tail = 0.4f; });
    const auto yellow = add ("Yellow", SampleCategory::Kick, 0.0f);     // "low" inside the name: relaxed only
    add ("Snare", SampleCategory::Snare, 0.0f);                          // neither test
    publish();

    // The pool is ordered by score, with both strict matches before the relaxed one; the snare is
    // left out altogether.
    const auto pool = p.buildBassLibraryPool();
    ASSERT_EQ (pool.size(), 3u);
    EXPECT_EQ (pool[0].id, bass.id);
    EXPECT_EQ (pool[1].id, tonal.id);
    EXPECT_EQ (pool[2].id, yellow.id); // relaxed entries pay 0.18 on top of their score

    // Without a bass sample, forward takes the first pool entry and back the last.
    ASSERT_TRUE (p.stepBassSampleSimilarity (1));
    EXPECT_EQ (p.getAssignedBassSampleId(), bass.id);
    {
        // Puts the bass back to having no sample, so the backward start can be tested as well. The
        // edit object is a temporary and ends with its statement, before the next step runs.
        tolvane::LaneSampleAssignment empty;
        TolvaneAudioProcessor::SampleAssignmentEdit (p).bass() = empty;
    }
    // With nothing assigned, stepping back enters the pool at its last entry, "Yellow".
    ASSERT_TRUE (p.stepBassLibrarySample (-1));
    EXPECT_EQ (p.getAssignedBassSampleId(), yellow.id);
    EXPECT_FALSE (p.stepBassLibrarySample (1)); // the last entry is an end
    ASSERT_TRUE (p.stepBassLibrarySample (-1));
    EXPECT_EQ (p.getAssignedBassSampleId(), tonal.id);
    // A pool step makes the new sample its own source, so the cycle below starts from "Pad" rather
    // than from an earlier sample.
    EXPECT_EQ (p.getBassSampleAssignment().similaritySourceId, tonal.id);

    // Along the cycle of the current sample: the source first, then the strict candidates.
    const auto cycle = p.buildBassSimilarityCycle (tonal.id, 18);
    ASSERT_GE (cycle.size(), 3u);
    EXPECT_EQ (cycle[0].id, tonal.id);
    EXPECT_EQ (cycle[1].id, bass.id);
    ASSERT_TRUE (p.stepBassSampleSimilarity (1));
    EXPECT_EQ (p.getAssignedBassSampleId(), bass.id);
    // Unlike a pool step, a cycle step keeps the source and moves the index.
    EXPECT_EQ (p.getBassSampleAssignment().similaritySourceId, tonal.id);
    EXPECT_EQ (p.getBassSampleAssignment().similarityIndex, 1);
    EXPECT_FALSE (p.stepBassSampleSimilarity (0));

    // The bass is at cycle index 1 and first in the pool, so both moves below would have a target.
    // The lock is what makes them fail.
    p.setBassLockMode (tolvane::LaneLockMode::Both);
    EXPECT_FALSE (p.stepBassSampleSimilarity (-1));
    EXPECT_FALSE (p.stepBassLibrarySample (1));
}
