/*
 * Reshapes the velocity and timing grids of a groove candidate in place, through three functions
 * that edit the same candidate. The first applies a rhythm mode: the context supplies density,
 * strength and backbeat lane, and one case per mode edits hits through add, dampen and thin or
 * shifts their timing directly. The second silences lane 4 wherever lane 5 sounds, and the third
 * pulls hits towards a beatbox capture. Only the mode pass uses the caller's random generator, so
 * reordering its draws changes the result.
 */
#include "generation/GrooveCandidates.h"

#include <algorithm>
#include <cmath>

namespace tolvane
{
namespace
{
    using R = GenerationRhythmMode;

    // A negative value would turn into a huge index, so lanes and steps must be range-checked
    // before they get here.
    size_t at (int i) { return static_cast<size_t> (i); }
    float clampTimingOffset (float x) { return juce::jlimit (-0.24f, 0.24f, x); }
    bool inRange (int lane, int step) { return isValidLane (lane) && isValidStep (step); }

    // Counts the half-open range from..to, so 0..8 and 8..16 split the bar without counting a step
    // twice. Bounds are clamped to 0..16 and an invalid lane counts as zero.
    int countLaneHits (const LaneStepGrid& velocity, int lane, int from, int to)
    {
        if (! isValidLane (lane))
            return 0;

        int count = 0;
        for (int s = juce::jlimit (0, 16, from); s < juce::jlimit (0, 16, to); ++s)
            if (velocity[at (lane)][at (s)] > hitThreshold)
                ++count;
        return count;
    }

    int countTopLayerHits (const LaneStepGrid& velocity, int from, int to)
    {
        return countLaneHits (velocity, 4, from, to) + countLaneHits (velocity, 5, from, to)
             + countLaneHits (velocity, 6, from, to) + countLaneHits (velocity, 7, from, to);
    }

    class RhythmPass
    {
    public:
        // A variation runs at strength 0.46, which shrinks added levels and timing targets and
        // makes dampen cut less deeply. The candidate and the generator are held by reference and
        // must outlive the pass.
        RhythmPass (const GrooveRunContext& context, GrooveCandidate& candidate, juce::Random& r)
            : c (candidate), random (r), d (context.density), str (context.variation ? 0.46f : 1.0f),
              P (context.primaryBackbeatLane), fourOnTheFloor (context.prepared.styleProfile.fourOnTheFloor)
        {
        }

        void run (R mode)
        {
            switch (mode)
            {
                case R::Straight:
                    for (int lane = 4; lane < 8; ++lane)
                        for (int s = 1; s < 16; s += 2)
                            dampen (lane, s, lane == 4 ? 0.48f : 0.36f);
                    for (int s = 0; s < 16; s += 2)
                        add (4, s, .3f + .16f * d, 0.0f);
                    add (P, 4, .74f, .008f * str);
                    add (P, 12, .74f, .008f * str);
                    break;

                case R::Triplet:
                    for (int b : { 0, 4, 8, 12 })
                    {
                        add (4, b, .28f + .14f * d, 0.0f);
                        add (4, b + 1, .26f + .12f * d, .082f * str);
                        add (4, b + 3, .24f + .12f * d, -.082f * str);
                        add (6, b + 3, .22f + .1f * d, -.07f * str);
                        dampen (4, b + 2, .22f);
                        dampen (6, b + 2, .18f);
                    }
                    // Runs after the adds above, so their hits shift a second time: at full
                    // strength a new lane 4 hit at step 1 goes from 0.082 to 0.52 * 0.082 + 0.084,
                    // about 0.127. The lane 1 hits below are added later and keep only their own
                    // offset.
                    forEveryHit ([this] (int lane, int s)
                    {
                        if (s % 4 == 1)      tim (lane, s) = clampTimingOffset (0.52f * tim (lane, s) + 0.084f * str);
                        else if (s % 4 == 3) tim (lane, s) = clampTimingOffset (0.52f * tim (lane, s) - 0.084f * str);
                    });
                    add (1, 3, .4f + .1f * d, -.05f * str);
                    add (1, 11, .4f + .1f * d, -.05f * str);
                    break;

                case R::Shuffle:
                    for (int s = 0; s < 16; s += 2)
                        add (4, s, .3f + .14f * d, s % 4 == 2 ? .066f * str : 0.0f);
                    add (5, 6, .46f + .1f * d, .052f * str);
                    add (5, 14, .46f + .1f * d, .052f * str);
                    // The new lane 5 hits are shifted again here: step 6 goes from 0.052 to about
                    // 0.097 at full strength when it had no earlier offset.
                    forEveryHit ([this] (int lane, int s)
                    {
                        if (s % 4 == 2)      tim (lane, s) = clampTimingOffset (0.52f * tim (lane, s) + 0.07f * str);
                        else if (s % 4 == 1) tim (lane, s) = clampTimingOffset (0.68f * tim (lane, s) - 0.016f * str);
                    });
                    thin (6, { 3, 7, 11, 15 }, .48f);
                    thin (7, { 3, 7, 11, 15 }, .4f);
                    break;

                case R::Broken:
                    // A four-on-the-floor style keeps lanes 0 and 1 untouched and gets only the
                    // lane 6 and 7 additions below.
                    if (! fourOnTheFloor)
                    {
                        // Empty steps draw no random number. At full strength a chosen hit keeps
                        // 18% of its velocity, so one below about 0.67 drops under 0.12 and is
                        // cleared.
                        for (int s : { 4, 8, 12 })
                            if (vel (0, s) > hitThreshold && random.nextFloat() < .42f * str)
                                dampen (0, s, .18f);

                        for (int s : { 3, 5, 7, 10, 11, 13, 15 })
                        {
                            // One draw decides whether the step fills, a second picks the lane. At
                            // density 0.5 the chance is 30%, and about two fills in three go to
                            // lane 0.
                            if (.22f + .16f * d > random.nextFloat())
                            {
                                const auto lane = random.nextFloat() >= .66f ? 1 : 0;
                                add (lane, s, .44f + .14f * d, s % 4 == 3 ? -.026f * str : .018f * str);
                            }
                        }
                    }
                    for (int s : { 3, 7, 11, 15 })
                        add (6, s, .24f + .1f * d, .01f * str);
                    for (int s : { 5, 13 })
                        add (7, s, .22f + .08f * d, -.014f * str);
                    break;

                case R::Sparse:
                    thin (4, { 0, 4, 8, 12 }, .22f);
                    thin (5, { 6, 14 }, .12f);
                    thin (6, { 3, 11, 15 }, .1f);
                    thin (7, { 7, 15 }, .08f);
                    // Lane 0 is not thinned, only raised to at least 0.78 at the start of each
                    // half at full strength.
                    add (0, 0, .78f, 0.0f);
                    add (0, 8, .78f, 0.0f);
                    break;

                case R::Busy:
                    for (int s = 0; s < 16; ++s)
                    {
                        if (s % 2 == 1 && .36f + .18f * d > random.nextFloat())
                            add (4, s, .24f + .1f * d, s % 4 == 1 ? .022f * str : -.014f * str);
                        // Before step 12 lane 6 may fill only the last step of a beat; from step
                        // 12 on, any step qualifies.
                        if ((s % 4 == 3 || s >= 12) && .28f + .18f * d > random.nextFloat())
                            add (6, s, .22f + .1f * d, .012f * str);
                    }
                    for (int s : { 6, 10, 14 })
                        add (5, s, .42f + .08f * d, .02f * str);
                    break;

                case R::CallResp:
                    for (int lane = 4; lane < 8; ++lane)
                    {
                        for (int i = 0; i < 8; ++i)
                        {
                            const auto a = vel (lane, i);
                            const auto b = vel (lane, i + 8);

                            // Where both halves hit, the answer is softened. Where only the call
                            // hits, it is copied about half the time, one step later for even
                            // steps, so step 2 answers at 11. The next pass of the loop reads that
                            // new value: if step 3 also hits, it finds the copy at 11 and dampens
                            // it.
                            if (a > hitThreshold && b > hitThreshold)
                                dampen (lane, i + 8, .34f);
                            else if (a > hitThreshold && random.nextFloat() < .52f)
                                add (lane, std::min (15, i + 8 + (i % 2 == 0 ? 1 : 0)), .86f * a, .72f * tim (lane, i) + .014f * str);
                        }
                    }
                    add (7, 15, .3f + .08f * d, -.018f * str);

                    // The count includes the step 15 hit just added on lane 7, so that line has to
                    // stay above this one. A difference of zero or one counts as balanced.
                    if (std::abs (countTopLayerHits (c.velocity, 0, 8) - countTopLayerHits (c.velocity, 8, 16)) < 2)
                        add (6, 15, .28f + .1f * d, -.014f * str);
                    break;

                case R::Turnaround:
                    for (int s = 12; s < 16; ++s)
                    {
                        // Only step 12 is left to chance, at 66%; steps 13 to 15 are filled on
                        // each run.
                        if (s == 12 && ! (random.nextFloat() < .66f))
                            continue;
                        add (6, s, .24f + .1f * d, s != 15 ? .014f * str : -.018f * str);
                    }
                    add (5, 14, .5f + .08f * d, .026f * str);
                    if (! fourOnTheFloor)
                        add (1, 15, .46f + .08f * d, -.03f * str);
                    break;

                case R::Auto:
                default:
                    break;
            }
        }

    private:
        float& vel (int lane, int s) { return c.velocity[at (lane)][at (s)]; }
        float& tim (int lane, int s) { return c.timing[at (lane)][at (s)]; }

        // The amount is the share of velocity kept at full strength; a variation adds 0.189, so
        // 0.36 becomes 0.549. Timing keeps 0.14 more than velocity, up to its full value, and a
        // hit that ends below 0.12 loses both.
        void dampen (int lane, int s, float amount)
        {
            if (! inRange (lane, s))
                return;

            const auto f = juce::jlimit (0.0f, 1.0f, (1.0f - str) * 0.35f + amount);
            vel (lane, s) *= f;
            tim (lane, s) *= juce::jlimit (0.0f, 1.0f, 0.14f + f);

            if (vel (lane, s) < 0.12f)
                vel (lane, s) = tim (lane, s) = 0.0f;
        }

        // Never lowers a velocity, but moves the timing even when the old velocity wins. At full
        // strength 58% of the old offset stays and the target is added: 0.1 with target 0.066
        // gives 0.124.
        void add (int lane, int s, float level, float timingTarget)
        {
            if (! inRange (lane, s))
                return;

            vel (lane, s) = std::max (vel (lane, s), juce::jlimit (0.0f, 1.0f, level * str));
            tim (lane, s) = clampTimingOffset (tim (lane, s) * (1.0f - 0.42f * str) + timingTarget * str);
        }

        // The listed steps are protected; each other hit survives with keepProbability. A rejected
        // hit is silenced at full strength, while a variation leaves 18.9% of it, so 0.8 stays at
        // about 0.15 and 0.6 is cleared.
        void thin (int lane, std::initializer_list<int> steps, float keepProbability)
        {
            for (int s = 0; s < 16; ++s)
                if (std::find (steps.begin(), steps.end(), s) == steps.end() && vel (lane, s) > hitThreshold
                    && random.nextFloat() > keepProbability)
                    dampen (lane, s, 0.0f);
        }

        template <typename Shift>
        void forEveryHit (Shift&& shift)
        {
            for (int lane = 0; lane < numLanes; ++lane)
                for (int s = 0; s < numSteps; ++s)
                    if (vel (lane, s) > hitThreshold)
                        shift (lane, s);
        }

        GrooveCandidate& c;
        juce::Random& random;
        const float d, str;
        const int P;
        const bool fourOnTheFloor;
    };

    // Settings for two lanes that compete for the same captured step. A score above onsetMinimum
    // can create a missing hit, base and slope turn the score into its velocity, and timingBlend
    // is the share of captured timing an existing hit takes at full steer.
    struct PairSteering
    {
        int a, b;
        float onsetMinimum, base, slope, timingBlend;
    };
}

void applyRhythmModePass (const GrooveRunContext& context, GrooveCandidate& candidate, juce::Random& random)
{
    RhythmPass (context, candidate, random).run (context.prepared.rhythmMode);
}

// Velocity and timing are cleared together so no offset is left on a silent step. Shuffle, for
// one, adds to both lanes at steps 6 and 14.
void clearTicksUnderOpenHats (GrooveCandidate& candidate)
{
    for (size_t s = 0; s < static_cast<size_t> (numSteps); ++s)
        if (candidate.velocity[5][s] > hitThreshold)
            candidate.velocity[4][s] = candidate.timing[4][s] = 0.0f;
}

void steerCandidateTowardsBeatbox (const GrooveRunContext& context, GrooveCandidate& candidate)
{
    const auto& capture = context.beatbox;
    const auto w = context.beatboxSteer;

    if (! capture.usable || w <= 0.0f)
        return;

    auto& v = candidate.velocity;
    auto& t = candidate.timing;

    constexpr PairSteering pairs[] { { 0, 1, 0.48f, 0.22f, 0.56f, 0.54f }, { 2, 3, 0.42f, 0.24f, 0.52f, 0.52f },
                                     { 4, 5, 0.34f, 0.16f, 0.44f, 0.42f }, { 6, 7, 0.38f, 0.16f, 0.40f, 0.40f } };

    for (const auto& pair : pairs)
    {
        for (size_t s = 0; s < static_cast<size_t> (numSteps); ++s)
        {
            const auto ca = capture.laneStepScores[at (pair.a)][s];
            const auto cb = capture.laneStepScores[at (pair.b)][s];
            const auto peak = std::max (ca, cb);

            if (peak < 0.18f)
                continue;

            // Lane b must beat lane a by more than 8%, so near ties go to a: 0.53 against 0.50
            // still picks a.
            const auto target = at (cb > 1.08f * ca ? pair.b : pair.a);
            const auto other = at (target == at (pair.a) ? pair.b : pair.a);
            const auto captureTiming = capture.laneStepTimingOffsets[target][s];

            // A hit is created only when both lanes are nearly silent, and it takes the captured
            // timing outright. For lanes 0 and 1 with peak 0.8 and full steer, (0.448 + 0.22) *
            // 0.92 gives about 0.61.
            if (peak > pair.onsetMinimum && std::max (v[at (pair.a)][s], v[at (pair.b)][s]) < 0.18f)
            {
                v[target][s] = std::max (v[target][s], juce::jlimit (0.18f, 0.96f, (peak * pair.slope + pair.base) * (0.7f + 0.22f * w)));
                t[target][s] = clampTimingOffset (captureTiming);
            }
            else if (v[target][s] > hitThreshold)
            {
                // An existing hit is blended, not replaced: 0.5 with peak 0.8 at full steer
                // becomes 0.4 + 0.272 = 0.672.
                v[target][s] = juce::jlimit (0.0f, 1.0f, v[target][s] * (1.0f - 0.2f * w) + 0.34f * peak * w);
                t[target][s] = clampTimingOffset (t[target][s] * (1.0f - pair.timingBlend * w) + captureTiming * pair.timingBlend * w);
            }

            // The losing lane is lowered only when the capture separates the two by more than
            // 0.18; a close call leaves both sounding.
            if (peak > 0.44f && capture.laneStepScores[target][s] - capture.laneStepScores[other][s] > 0.18f
                && v[other][s] > 0.18f)
            {
                v[other][s] *= 1.0f - 0.26f * w;
                if (v[other][s] < 0.12f)
                    v[other][s] = t[other][s] = 0.0f;
            }
        }
    }

    if (context.variation)
        return;

    for (size_t s = 0; s < static_cast<size_t> (numSteps); ++s)
    {
        // Where the capture is almost silent, louder hits on lanes 4 to 7 are eased back by up to
        // 24% at full steer. Variations return before this and keep them.
        if (capture.stepStrength[s] >= 0.08f)
            continue;

        for (size_t lane = 4; lane < 8; ++lane)
        {
            if (v[lane][s] <= 0.24f)
                continue;

            v[lane][s] *= 1.0f - 0.24f * w;
            if (v[lane][s] < 0.12f)
                v[lane][s] = t[lane][s] = 0.0f;
        }
    }
}

} // namespace tolvane
