/*
 * Hand-built groove results are applied to a processor with three library samples to see which
 * lanes take them. Free lanes follow the result, a lane with a locked sound keeps its own, and a
 * result with assignment switched off leaves lane 2 as it was.
 */
#include "SampleLibraryFixture.h"

using namespace sampletest;

namespace
{
    using GrooveApply = LibraryFixture;
}

TEST_F (GrooveApply, AssignsDecodedSamplesOnlyToLanesWhoseSoundIsFree)
{
    const auto snare = addSample ("snare", render (0.2, noiseBurst (20.0)), SampleCategory::Snare);
    const auto clap = addSample ("clap", render (0.2, noiseBurst (30.0, 2)), SampleCategory::Clap);
    const auto kick = addSample ("kick", render (0.3, sampletest::kick()), SampleCategory::Kick);
    publish();

    ASSERT_TRUE (p.assignSampleToLaneInternal (DrumBank::Core, clap.id, 3, false, false, clap.id, 0));
    // Locked only once the clap is in place, so lane 3 has a sound to keep when the result offers
    // it the kick.
    p.setLaneLockMode (DrumBank::Core, 3, tolvane::LaneLockMode::Sound);

    Processor::GrooveGenerationResult result;
    result.assignSamples = true;
    result.sampleId[2] = snare.id;
    result.sampleId[3] = kick.id;
    result.sampleId[0] = kick.id;
    result.level.fill (0.5f);
    result.decay.fill (0.5f);
    result.tone.fill (0.5f);
    p.applyGrooveGenerationResult (DrumBank::Core, result, false);

    EXPECT_EQ (p.getAssignedSampleId (DrumBank::Core, 2), snare.id);
    EXPECT_EQ (p.getAssignedSampleId (DrumBank::Core, 0), kick.id);
    EXPECT_EQ (p.getAssignedSampleId (DrumBank::Core, 3), clap.id);
    // A matching id alone would not show that the lane also holds a sample to play.
    EXPECT_NE (p.getLaneSampleAssignment (DrumBank::Core, 2).sample, nullptr);

    // A variation's result assigns nothing; a fresh run gives lanes only samples of the library.
    result.assignSamples = false;
    result.sampleId[2] = clap.id;
    p.applyGrooveGenerationResult (DrumBank::Core, result, true);
    EXPECT_EQ (p.getAssignedSampleId (DrumBank::Core, 2), snare.id);

    // The picks are random, so the loop checks membership, not particular ids.
    p.randomizeGroove (false);
    for (const int lane : { 0, 2, 3 })
    {
        const auto id = p.getAssignedSampleId (DrumBank::Core, lane);
        EXPECT_TRUE (id == kick.id || id == snare.id || id == clap.id) << lane;
    }
}
