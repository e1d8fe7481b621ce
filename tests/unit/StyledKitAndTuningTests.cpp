#include "SampleLibraryFixture.h"

#include "generation/RangeMatchScore.h"
#include "library/StyledKit.h"

#include <map>

using namespace sampletest;
using tolvane::DrumBank;
using tolvane::GenerationStyle;
using tolvane::SampleCategory;

namespace
{
    using Access = SampleLibraryTestAccess;
}

TEST (StyledKit, RangeMatchAndStyleScores)
{
    EXPECT_EQ (tolvane::rangeMatchScore (0.3f, 0.5f, 0.1f), 1.0f);
    EXPECT_EQ (tolvane::rangeMatchScore (0.5f, 0.1f, 0.5f), 1.0f);
    EXPECT_NEAR (tolvane::rangeMatchScore (0.7f, 0.1f, 0.5f), 1.0f - 0.2f / 0.56f, 1.0e-6f);
    EXPECT_EQ (tolvane::rangeMatchScore (5.0f, 0.1f, 0.5f), 0.0f);

    // A House kick: short and hard scores the shortFit and hitAttack weights on top of snap and low end;
    // a one-second sample of the same shape loses exactly the shortFit part.
    tolvane::SamplePoint hit;
    hit.features.transient = 1.0f;
    hit.features.crest = 1.0f;
    hit.features.duration = 0.2f;
    const auto shortScore = tolvane::styleSampleScore (GenerationStyle::House, 0, hit);
    EXPECT_GE (shortScore, 0.52f);
    hit.features.duration = 1.0f;
    EXPECT_NEAR (shortScore - tolvane::styleSampleScore (GenerationStyle::House, 1, hit), 0.28f, 1.0e-6f);

    // Out-of-list styles rate as Universal; lanes outside 0..7 rate 0.
    EXPECT_EQ (tolvane::styleSampleScore (static_cast<GenerationStyle> (40), 5, hit),
               tolvane::styleSampleScore (GenerationStyle::Universal, 5, hit));
    EXPECT_EQ (tolvane::styleSampleScore (GenerationStyle::Trap, 8, hit), 0.0f);
}

using StyledKitChoice = LibraryFixture;

TEST_F (StyledKitChoice, DrawsOnlyFromTheBestFourteen)
{
    juce::Random random (7);
    EXPECT_EQ (p.chooseStyledSampleForLane (0, GenerationStyle::Trap, {}, random), 0);

    const auto only = addPoint ("/lib/Only Hat.wav", SampleCategory::ClosedHat);
    publish();
    EXPECT_EQ (p.chooseStyledSampleForLane (0, GenerationStyle::Trap, { only.id }, random), only.id);
    EXPECT_EQ (p.chooseStyledSampleForLane (8, GenerationStyle::Trap, {}, random), 0);

    // Thirty kicks whose low end falls with the index: the first fourteen are the best for a Trap kick.
    points.clear();
    std::set<int64_t> best;
    for (int i = 0; i < 30; ++i)
    {
        auto point = addPoint ("/lib/Kick " + juce::String (i) + ".wav", SampleCategory::Kick);
        points.back().features.sub = 1.0f - 0.03f * static_cast<float> (i);
        if (i < 14)
            best.insert (point.id);
    }
    publish();

    std::map<int64_t, int> draws;
    for (int i = 0; i < 2800; ++i)
        ++draws[p.chooseStyledSampleForLane (0, GenerationStyle::Trap, {}, random)];

    EXPECT_EQ (draws.size(), 14u);
    for (const auto& [id, count] : draws)
    {
        EXPECT_EQ (best.count (id), 1u);
        EXPECT_NEAR (count, 200, 60);
    }

    // Avoiding the best kick and favouring another moves them across the cut.
    const auto topId = points[0].id;
    Access::addFavourite (p, points[14].path);
    publish();
    draws.clear();
    for (int i = 0; i < 1400; ++i)
        ++draws[p.chooseStyledSampleForLane (0, GenerationStyle::Trap, { topId }, random)];
    EXPECT_EQ (draws.count (topId), 0u);
    EXPECT_GT (draws[points[14].id], 0);
}

struct KitTuning : LibraryFixture
{
    // A pitched Tonal sample on a Core lane, detected at the given MIDI note.
    void assignPitched (int lane, double hz, int expectedNote)
    {
        const auto point = addSample ("Tone " + juce::String (lane), render (0.8, sine (hz, 0.8, 1.5)), SampleCategory::Tonal);
        publish();
        ASSERT_TRUE (p.assignSampleToLaneInternal (DrumBank::Core, point.id, lane, false, false, 0, 0));
        ASSERT_EQ (p.getLaneSampleAssignment (DrumBank::Core, lane).detectedPitchMidi, expectedNote);
    }

    float tune (int lane) { return testparams::rawValue (p, "lane" + juce::String (lane) + "_tune"); }
};

TEST_F (KitTuning, RootsAndSummaries)
{
    int note = 0;
    ASSERT_TRUE (p.getLaneDominantMidiNote (0, note));
    EXPECT_EQ (note, 31);
    ASSERT_TRUE (p.getLaneDominantMidiNote (DrumBank::Shadow, 4, note));
    EXPECT_EQ (note, 70);
    EXPECT_FALSE (p.getLaneDominantMidiNote (DrumBank::Core, 8, note));

    EXPECT_EQ (p.getLanePitchSummary (DrumBank::Core, 0), "ROOT G");
    p.setLaneTuneValue (DrumBank::Core, 0, 2.0f);
    EXPECT_EQ (p.getLanePitchSummary (DrumBank::Core, 0), "ROOT G  ->  A");
    p.setLaneTuneValue (DrumBank::Core, 0, 12.0f);
    EXPECT_EQ (p.getLanePitchSummary (DrumBank::Core, 0), "ROOT G");

    // A sample without a root gives the lane none.
    const auto hat = addSample ("Hat", render (0.3, sine (440.0)), SampleCategory::ClosedHat);
    publish();
    ASSERT_TRUE (p.assignSampleToLaneInternal (DrumBank::Core, hat.id, 3, false, false, 0, 0));
    EXPECT_FALSE (p.getLaneDominantMidiNote (3, note));
    EXPECT_EQ (p.getLanePitchSummary (DrumBank::Core, 3), "");

    EXPECT_EQ (TolvaneAudioProcessor::midiNoteToPitchClass (-1), "B");
    EXPECT_EQ (TolvaneAudioProcessor::midiNoteToPitchClass (61), "C#");
    EXPECT_EQ (TolvaneAudioProcessor::semitoneShiftToPitchClass (60, 6), 6);
    EXPECT_EQ (TolvaneAudioProcessor::semitoneShiftToPitchClass (66, 0), -6);
    EXPECT_EQ (TolvaneAudioProcessor::semitoneShiftToPitchClass (62, 0), -2);
    EXPECT_EQ (TolvaneAudioProcessor::semitoneShiftToPitchClass (71, 0), 1);
}

TEST_F (KitTuning, TunesRootedLanesAndReportsNoChangeWhenNothingWouldChange)
{
    assignPitched (1, 293.665, 62);  // D
    assignPitched (2, 369.994, 66);  // F#
    const auto hat = addSample ("Hat", render (0.3, sine (440.0)), SampleCategory::ClosedHat);
    publish();
    ASSERT_TRUE (p.assignSampleToLaneInternal (DrumBank::Core, hat.id, 3, false, false, 0, 0));
    p.setLaneTuneValue (DrumBank::Core, 3, 5.0f);

    ASSERT_TRUE (p.tuneAllLanesToPitchClass (12, 0)); // class 0, C
    EXPECT_FLOAT_EQ (tune (1), -2.0f);
    EXPECT_FLOAT_EQ (tune (2), -6.0f);
    EXPECT_FLOAT_EQ (tune (0), 5.0f);   // THUMP's built-in G
    EXPECT_FLOAT_EQ (tune (3), 5.0f);   // no root: left alone
    EXPECT_FLOAT_EQ (testparams::rawValue (p, "shadow_lane1_tune"), 0.0f);
    EXPECT_FALSE (p.tuneAllLanesToPitchClass (0, 0));

    // An octave shift of 5 counts as 3: the D lane wants 34, beyond the +-12 range, and lands on C an
    // octave nearer at a time (10), never on the range's end (12, another D). Once every lane holds what
    // it would store, tuning again changes nothing and says so.
    ASSERT_TRUE (p.tuneAllLanesToPitchClass (0, 5));
    EXPECT_FLOAT_EQ (tune (1), 10.0f);
    EXPECT_FLOAT_EQ (tune (2), 6.0f);
    EXPECT_FLOAT_EQ (tune (0), 5.0f);
    EXPECT_FALSE (p.tuneAllLanesToPitchClass (0, 3));

    // To the selected lane's sounding class: lane 2 sounds F# + 6 = C.
    p.setSelectedLane (DrumBank::Core, 2);
    ASSERT_TRUE (p.tuneAllLanesToSelectedLane (0));
    EXPECT_FLOAT_EQ (tune (1), -2.0f);
    EXPECT_FLOAT_EQ (tune (2), -6.0f);
    p.setSelectedLane (DrumBank::Core, 3);
    EXPECT_FALSE (p.tuneAllLanesToSelectedLane (0));
}

TEST_F (KitTuning, BassStepNotes)
{
    int root = 0;
    ASSERT_TRUE (p.getAssignedBassRootMidiNote (root));
    EXPECT_EQ (root, 36);
    EXPECT_EQ (p.getAssignedBassPitchSummary(), "ROOT C");

    p.setBassStepNoteOffset (2, 5, 7);
    EXPECT_EQ (p.getBassStepDisplayMidiNote (2, 5), 43);
    EXPECT_EQ (p.getBassStepDisplayMidiNote (2, 16), 36);

    const std::pair<int, int> targets[] { { 60, 12 }, { 70, 12 }, { 30, -6 }, { 10, -12 } };
    for (const auto& [midi, offset] : targets)
    {
        p.setBassStepTargetMidiNote (4, 3, midi);
        EXPECT_EQ (p.getBassStepNoteOffset (4, 3), offset) << midi;
    }

    // A bass sample with a root moves the reference; one without a root shows "?".
    const auto f2 = addSample ("Bass F", render (1.0, sine (87.307, 0.8, 1.0)), SampleCategory::Bass);
    const auto air = addSample ("Air", render (0.5, silence()), SampleCategory::Bass);
    publish();
    ASSERT_TRUE (p.assignSampleToBassInternal (f2.id, false));
    EXPECT_EQ (p.getAssignedBassPitchSummary(), "ROOT F");
    p.setBassStepTargetMidiNote (0, 0, 48);
    EXPECT_EQ (p.getBassStepNoteOffset (0, 0), 7);
    EXPECT_EQ (p.getBassStepDisplayMidiNote (0, 0), 48);

    ASSERT_TRUE (p.assignSampleToBassInternal (air.id, false));
    EXPECT_FALSE (p.getAssignedBassRootMidiNote (root));
    EXPECT_EQ (p.getAssignedBassPitchSummary(), "ROOT ?");
    EXPECT_EQ (p.getBassStepDisplayMidiNote (0, 0), 43); // 36 stands in for the unknown root
}

// One tuning is one undo step that restores every lane it changed; a tuning that changes nothing records none.
TEST_F (KitTuning, TuningIsOneUndoStepAndNothingToChangeRecordsNone)
{
    assignPitched (1, 293.665, 62); // D
    ASSERT_TRUE (p.tuneAllLanesToPitchClass (0, 0));
    ASSERT_TRUE (p.canUndoStateChange());
    p.undoStateChange();
    EXPECT_FALSE (p.canUndoStateChange());
    for (int lane = 0; lane < 8; ++lane)
        EXPECT_FLOAT_EQ (tune (lane), 0.0f) << lane;

    p.redoStateChange();
    EXPECT_FLOAT_EQ (tune (1), -2.0f);
    ASSERT_TRUE (p.canUndoStateChange());
    p.undoStateChange();
    p.redoStateChange();
    EXPECT_FALSE (p.tuneAllLanesToPitchClass (0, 0));
    EXPECT_FALSE (p.canRedoStateChange());
    p.undoStateChange();
    EXPECT_FALSE (p.canUndoStateChange()); // the refused tuning added no step of its own
}
