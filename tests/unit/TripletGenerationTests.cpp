// A Triplet run scores and writes only the cells a Triplet slot plays.
#include "TestParameters.h"

#include "generation/GrooveCandidates.h"

#include <memory>

using namespace tolvane;
using testparams::setParameter;

namespace
{
    constexpr TolvaneAudioProcessor::RuntimeMode isolatedMode = 1;

    // True for steps 2, 6, 10 and 14, the third cell of each group of four.
    bool isUnplayedTripletStep (int step) { return step % 4 == 2; }

    // The parameters take values in their own range, so the enum values are passed as plain
    // floats.
    void chooseTriplet (TolvaneAudioProcessor& p, GenerationStyle style)
    {
        setParameter (p, "generation_mode", 1.0f);
        setParameter (p, "generation_style", static_cast<float> (style));
        setParameter (p, "generation_rhythm_mode", static_cast<float> (GenerationRhythmMode::Triplet));
    }
}

TEST (TripletGeneration, CandidatesAreScoredWithoutUnplayedCells)
{
    TolvaneAudioProcessor p (isolatedMode);
    chooseTriplet (p, GenerationStyle::Universal);

    auto source = makeProceduralCandidateSource();
    // The counters are shared pointers because the scoring function is copied along with the
    // source; each copy then counts into the same integers the test reads.
    auto scored = std::make_shared<int> (0);
    auto unplayed = std::make_shared<int> (0);
    // Kept before source.score is replaced, so the wrapper can hand each candidate on to the
    // original scoring and leave the result unchanged.
    const auto score = source.score;
    source.score = [=] (const GrooveRunContext& context, GrooveSeenGrids& seen, const GrooveCandidate& candidate, bool neural)
    {
        ++*scored;
        for (const auto& lane : candidate.velocity)
            for (int step = 0; step < 16; ++step)
                if (isUnplayedTripletStep (step) && lane[(size_t) step] != 0.0f)
                    ++*unplayed;
        return score (context, seen, candidate, neural);
    };
    p.setGrooveCandidateSource (source);
    p.debugSetGrooveSeed (11);

    p.requestGrooveGeneration (false);

    // Without this check a run that scored nothing would pass, as the count of unplayed cells
    // would also be zero.
    EXPECT_GT (*scored, 0);
    EXPECT_EQ (*unplayed, 0);
}

TEST (TripletGeneration, WrittenGroovesLeaveUnplayedCellsEmpty)
{
    TolvaneAudioProcessor p (isolatedMode);
    int hits = 0;

    // The same processor serves all four styles, so each run writes over the slot the previous one
    // filled, and a leftover hit in an unplayed cell would be caught.
    for (auto style : { GenerationStyle::HipHop, GenerationStyle::House, GenerationStyle::Trap, GenerationStyle::Jazz })
    {
        chooseTriplet (p, style);
        p.debugSetGrooveSeed (static_cast<int64_t> (style) * 7919 + 1);
        p.requestGrooveGeneration (false);
        ASSERT_EQ (p.getPatternStepGrid (DrumBank::Core, 0), PatternStepGrid::Triplet);

        for (int lane = 0; lane < 8; ++lane)
            for (int step = 0; step < 16; ++step)
            {
                const auto velocity = p.getStepVelocity (DrumBank::Core, 0, lane, step);
                if (isUnplayedTripletStep (step))
                {
                    EXPECT_EQ (velocity, 0.0f) << "style " << (int) style << " lane " << lane << " step " << step;
                    EXPECT_EQ (p.getStepTimingOffset (DrumBank::Core, 0, lane, step), 0.0f);
                }
                hits += velocity > 0.001f ? 1 : 0;
            }

        // The last signature belongs to the run just made. In 0x4444 bits 2, 6, 10 and 14 are set,
        // the same steps isUnplayedTripletStep picks.
        const auto signature = p.copyRecentSignatures (DrumBank::Core).back();
        EXPECT_EQ (signature.thumpMask & 0x4444u, 0u) << (int) style;
        EXPECT_EQ (signature.hatMask & 0x4444u, 0u) << (int) style;
    }

    // Counted over all styles together, to show that the grooves are not simply empty.
    EXPECT_GT (hits, 0);
}
