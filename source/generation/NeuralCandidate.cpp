/*
 * Builds a groove candidate from several decodes of a neural model and falls back to the
 * procedural generator when the model can't be used or the result is too thin. build decodes,
 * draws step shifts, chooses archetypes, mixes the decodes with the archetype weights lane by
 * lane, and then corrects the result with floor hits, hit targets and a clean-up. These steps
 * share the candidate, the shifts, the archetype pointers and one random generator, so their order
 * matters. The entry points at the end decide between the neural and the procedural path.
 */
#include "generation/NeuralCandidate.h"

#include "generation/GrooveCandidates.h"
#include "generation/NeuralCandidateBuilder.h"

#include <algorithm>
#include <cmath>

namespace tolvane
{
namespace
{
    using GS = GenerationStyle;
    using F = GenerationFeel;

    size_t at (int i) { return static_cast<size_t> (i); }
    float jmap01 (float x, float a, float b) { return a + x * (b - a); }

    // A lane needs a sum above its value here to be sure of a hit; density and feel lower it
    // during the mix.
    constexpr std::array<float, numLanes> laneBaseThresholds { 0.48f, 0.56f, 0.46f, 0.54f, 0.44f, 0.58f, 0.60f, 0.64f };

    // Where a lane's sums come from: decode, source lane, which shift (0 none, 1 low, 2 hat, 3 ornament), weight.
    struct Contribution
    {
        // decode indexes the builder's decodes and shift the shifted steps in mixDecodedLanes, so
        // both have to stay in step with those arrays.
        int decode, lane, shift;
        float weight;
    };

    const std::array<std::vector<Contribution>, numLanes>& laneContributions()
    {
        // The weights of each row add up to 1, so the mix stays in the range of the decoded
        // values. The first decode is used unshifted throughout and anchors the rhythm, while
        // shifted parts of the others vary it. The table is built once, on first use.
        static const std::array<std::vector<Contribution>, numLanes> table {{
            { { 0, 0, 0, 0.74f }, { 1, 0, 1, 0.18f }, { 1, 1, 1, 0.08f } },
            { { 0, 1, 0, 0.44f }, { 1, 1, 1, 0.28f }, { 1, 0, 1, 0.18f }, { 2, 1, 3, 0.10f } },
            { { 0, 2, 0, 0.72f }, { 1, 2, 0, 0.18f }, { 1, 3, 0, 0.10f } },
            { { 0, 3, 0, 0.40f }, { 1, 3, 0, 0.28f }, { 0, 2, 0, 0.16f }, { 1, 2, 0, 0.16f } },
            { { 0, 4, 0, 0.38f }, { 1, 4, 2, 0.42f }, { 2, 4, 3, 0.20f } },
            { { 0, 5, 0, 0.24f }, { 1, 5, 2, 0.44f }, { 2, 5, 3, 0.22f }, { 1, 4, 2, 0.10f } },
            { { 0, 6, 0, 0.20f }, { 1, 6, 3, 0.34f }, { 2, 6, 3, 0.30f }, { 2, 7, 2, 0.16f } },
            { { 0, 7, 0, 0.16f }, { 1, 7, 3, 0.34f }, { 2, 7, 3, 0.32f }, { 2, 6, 2, 0.18f } },
        }};
        return table;
    }

    // Hit, velocity and timing take the same weight from the same source step, so a borrowed hit
    // brings its own loudness and offset along.
    void mixDecodedStep (float& hit, float& velocity, float& timing, const GrooveCvaeDecodedPattern& decoded, int lane,
                         int step, float weight)
    {
        hit += weight * decoded.hitProbability[at (lane)][at (step)];
        velocity += weight * decoded.velocity[at (lane)][at (step)];
        timing += weight * decoded.timingOffset[at (lane)][at (step)];
    }
}

NeuralCandidateBuilder::NeuralCandidateBuilder (const GrooveRunContext& c, const GrooveCvaeModel& m, juce::Random& r)
    : context (c), model (m), random (r), style (c.prepared.style), feel (c.prepared.feel), varying (c.variation),
      primaryLane (c.primaryBackbeatLane), secondaryLane (c.secondaryBackbeatLane), backbeatStep (c.backbeatStep)
{
}

// The second modulo brings negative sums back into range. With 16 steps, step 14 shifted by 3
// becomes 1, and step 1 shifted by -3 becomes 14.
int NeuralCandidateBuilder::wrapStep (int step, int shift)
{
    return ((step + shift) % numSteps + numSteps) % numSteps;
}

//============================================================================== candidate operations
void NeuralCandidateBuilder::writeCandidateStep (int lane, int step, float velocity, float timing)
{
    // Bad positions are ignored, so callers may pass computed steps without a test.
    if (lane < 0 || lane >= numLanes || step < 0 || step >= numSteps)
        return;

    const auto v = std::isfinite (velocity) ? juce::jlimit (0.0f, 1.0f, velocity) : 0.0f;
    auto& cell = candidate.velocity[at (lane)][at (step)];
    // The louder velocity stays, so a write can't soften a hit; clearCandidateStep is the way to
    // remove one. The timing is replaced even when the old velocity wins.
    cell = std::max (cell, v);
    candidate.timing[at (lane)][at (step)] = std::isfinite (timing) ? juce::jlimit (-0.24f, 0.24f, timing) : 0.0f;
}

void NeuralCandidateBuilder::clearCandidateStep (int lane, int step)
{
    if (lane < 0 || lane >= numLanes || step < 0 || step >= numSteps)
        return;

    candidate.velocity[at (lane)][at (step)] = 0.0f;
    candidate.timing[at (lane)][at (step)] = 0.0f;
}

int NeuralCandidateBuilder::countLaneHits (int lane) const
{
    // Counts strictly above hitThreshold, the same test as hasHit. Neither this nor velocityAt
    // checks its indices.
    return static_cast<int> (std::count_if (candidate.velocity[at (lane)].begin(), candidate.velocity[at (lane)].end(),
                                            [] (float v) { return v > hitThreshold; }));
}

bool NeuralCandidateBuilder::hasHit (int lane, int step) const   { return velocityAt (lane, step) > hitThreshold; }
float NeuralCandidateBuilder::velocityAt (int lane, int step) const { return candidate.velocity[at (lane)][at (step)]; }
uint32_t NeuralCandidateBuilder::laneMask (int lane) const        { return laneHitMask (candidate.velocity, lane); }

bool NeuralCandidateBuilder::isStyle (std::initializer_list<GenerationStyle> styles) const
{
    return std::find (styles.begin(), styles.end(), style) != styles.end();
}

bool NeuralCandidateBuilder::isFeel (std::initializer_list<GenerationFeel> feels) const
{
    return std::find (feels.begin(), feels.end(), feel) != feels.end();
}

bool NeuralCandidateBuilder::isHipHopFamily() const { return isStyle ({ GS::HipHop, GS::BoomBap, GS::MinimalHipHop }); }

bool NeuralCandidateBuilder::sameStyle (const RecentGrooveSignature& s) const
{
    return s.styleChoice == generationStyleToChoiceIndex (style);
}

bool NeuralCandidateBuilder::sameFeel (const RecentGrooveSignature& s) const
{
    return s.feelChoice == generationFeelToChoiceIndex (feel);
}

//============================================================================== the call
GrooveCandidate NeuralCandidateBuilder::build()
{
    GrooveCvaeCondition condition;
    // The model is asked for HipHop in place of MinimalHipHop. The banks and factors further on
    // still see the builder's own style, and that is where the two differ.
    condition.styleIndex = generationStyleToChoiceIndex (style == GS::MinimalHipHop ? GS::HipHop : style);
    condition.feelIndex = generationFeelToChoiceIndex (feel);
    // The order of these scalars is part of the agreement with the model. Tempo maps 64 to 0 and
    // 172 to 1, so 118 gives 0.5.
    condition.scalars = { context.density, context.humanize, context.accent, context.swing,
                          static_cast<float> (juce::jlimit (0.0, 1.0, (context.generationTempo - 64.0) / 108.0)),
                          varying ? 1.0f : 0.0f, context.shadowEnabled ? 1.0f : 0.0f };

    // The condition is the same each time; only the random generator can make the decodes differ.
    for (auto& decoded : decodes)
        decoded = model.decode (random, condition);

    const auto& fp = context.prepared.feelProfile;
    const auto& tp = context.prepared.tempoProfile;
    const auto d = context.density;
    // At a density of 0.5 the map gives 0.71 for Trap and 0.67 otherwise, before feel and tempo.
    // The limit keeps the hats from vanishing or rising above their undamped level.
    hatDensityScale = juce::jlimit (0.28f, 1.0f, jmap01 (d, 0.42f, style == GS::Trap ? 1.0f : 0.92f) * fp.hatDensity
                                                     * tp.hatDensity);
    ornamentDensityScale = juce::jlimit (0.14f, 0.84f, jmap01 (d, 0.18f, 0.64f) * fp.ornamentDensity
                                                           * tp.ornamentDensity);

    // The mix needs the shifts and the archetype pointers, so both are set before it. Floor hits
    // come after it, because they look at what the mix has left open.
    drawShifts();
    chooseArchetypes();
    mixDecodedLanes();
    writeFloorHits();
    applyHitTargets();

    if (! (style == GS::House && feel == F::Tight))
        applyLowEndNovelty();

    // Last, so that it also settles clashes brought in by the hits added before it.
    cleanUp();
    return candidate;
}

void NeuralCandidateBuilder::drawShifts()
{
    const auto houseOrDisco = isStyle ({ GS::House, GS::Disco });
    const auto trap = style == GS::Trap;

    // The low lanes move by 2 steps or not at all, with a chance of one half for Trap and one
    // third elsewhere. House and Disco stay in place, which keeps their decoded low end on its
    // beats.
    lowShift = houseOrDisco ? 0 : trap ? (random.nextBool() ? 2 : 0) : (random.nextInt (3) == 0 ? 2 : 0);
    // A shift of 1 swaps odd and even steps, while the 2 of House and Disco keeps even steps even.
    hatShift = trap ? (random.nextBool() ? 1 : 0) : houseOrDisco ? (random.nextBool() ? 0 : 2)
                                                                : (random.nextInt (3) == 0 ? 1 : 0);
    ornamentShift = houseOrDisco ? (random.nextBool() ? 2 : 0) : trap ? (random.nextBool() ? 1 : 3)
                                                                     : (random.nextBool() ? 3 : 0);
}

void NeuralCandidateBuilder::mixDecodedLanes()
{
    const auto& fp = context.prepared.feelProfile;
    const auto& tp = context.prepared.tempoProfile;
    const auto d = context.density, swing = context.swing;
    const auto minimal = style == GS::MinimalHipHop;

    for (int lane = 0; lane < numLanes; ++lane)
    {
        for (int s = 0; s < numSteps; ++s)
        {
            // Slot 0 is the step itself; the others follow the order of Contribution::shift.
            const std::array<int, 4> shifted { s, wrapStep (s, lowShift), wrapStep (s, hatShift), wrapStep (s, ornamentShift) };
            auto h = 0.0f, v = 0.0f, t = 0.0f;

            for (const auto& c : laneContributions()[at (lane)])
                mixDecodedStep (h, v, t, decodes[at (c.decode)], c.lane, shifted[at (c.shift)], c.weight);

            // Role weights and lane densities.
            if (lane == thump || lane == knock)   h *= lowEnd->weight;
            // The factors from here to the steering act on the decoded part alone. The archetype
            // weights are added at full strength afterwards, so a damped lane can still follow its
            // archetype.
            if (lane == tick || lane == spark)    h *= hat->weight * hatDensityScale;
            if (lane == glitch || lane == texture) h *= ornament->weight * ornamentDensityScale;

            // Style factors.
            if (isHipHopFamily())
            {
                // For MinimalHipHop a decoded spark sum of 0.5 falls to 0.21, for the rest of the
                // family to 0.29.
                if (lane == spark)                      h *= minimal ? 0.42f : 0.58f;
                if (lane == tick && minimal)            h *= 0.86f;
                if (lane == glitch || lane == texture)  h *= minimal ? 0.38f : 0.50f;
            }
            else if (isStyle ({ GS::House, GS::Disco }))
            {
                if (lane == tick)    h *= 1.16f;
                if (lane == slap)    h *= 1.10f;
                if (lane == strike)  h *= 0.76f;
            }
            else if (style == GS::Trap)
            {
                if (lane == tick)    h *= 1.12f;
                if (lane == glitch)  h *= 0.88f;
            }

            // Archetype steering.
            const auto si = at (s);
            // primaryLane and secondaryLane come from the context, so the backbeat weights follow
            // the roles and not fixed lanes.
            if (lane == thump)              h += lowEnd->thumpWeights[si];
            else if (lane == knock)         h += lowEnd->knockWeights[si];
            else if (lane == primaryLane)   h += backbeat->primaryWeights[si] + 0.40f * backbeat->ghostWeights[si];
            else if (lane == secondaryLane) h += backbeat->secondaryWeights[si] + 0.18f * backbeat->ghostWeights[si];
            else if (lane == tick)          h += hat->tickWeights[si] + 0.42f * hat->extraWeights[si];
            else if (lane == spark)         h += hat->sparkWeights[si] + 0.14f * ornament->sharedWeights[si];
            else if (lane == glitch)        h += ornament->glitchWeights[si] + 0.34f * ornament->sharedWeights[si];
            else if (lane == texture)       h += ornament->textureWeights[si] + 0.44f * ornament->sharedWeights[si];

            // The thump threshold starts at 0.48 and density only lowers it, so 0.84 makes these
            // beats sure hits.
            if (style == GS::House && lane == thump && s % 4 == 0)
                h = std::max (h, 0.84f);

            // Thump at a density of 0.5 needs 0.48 - 0.05 = 0.43, or 0.39 with Rolling.
            auto threshold = laneBaseThresholds[at (lane)] - d * (lane < 4 ? 0.10f : 0.06f)
                           - (feel == F::Rolling ? 0.04f : 0.0f);
            if ((lane == glitch || lane == texture) && ! isStyle ({ GS::Trap, GS::House, GS::Disco }))
                threshold += 0.04f;

            // A sum below the threshold gets a second chance: 0.4 is still kept with a probability
            // of 0.448. The random number is drawn only in that case.
            if (h < threshold && random.nextFloat() > 1.12f * h)
                continue;

            // Velocity.
            auto velocity = (0.78f * v + 0.18f) * jmap01 (context.accent, 0.88f, context.accentTable[si]);
            velocity += (random.nextFloat() - 0.5f) * jmap01 (context.humanize, 0.02f, 0.12f);
            if (lane == thump || lane == knock)       velocity *= 1.04f;
            else if (lane == strike || lane == slap)  velocity *= 0.94f;
            else if (lane == glitch || lane == texture) velocity *= 0.88f;

            // Timing.
            const auto swingPush = (s % 2 == 1) ? swing : -0.12f * swing;
            // Odd steps move later and even ones slightly earlier. A swing of 0.5 gives an odd
            // step 0.5 x (0.36 + 0.54) = 0.45, times the feel's push and the small lane shares
            // below.
            const auto swingOffset = swingPush * (0.72f * swing + 0.54f) * fp.swingPush;
            // Only the decoded timing is scaled; the archetype's offsets are added afterwards as
            // they are.
            auto timing = t * fp.timingScale * tp.timingScale * context.swingTimingScale;

            // Soft hits on the two backbeat lanes also take a share of the ghost timing, judged by
            // the velocity just computed.
            if (lane == thump)              timing += lowEnd->thumpTiming;
            else if (lane == knock)         timing += lowEnd->knockTiming;
            else if (lane == primaryLane)   timing += backbeat->primaryTiming + (velocity < 0.46f ? 0.42f * backbeat->ghostTiming : 0.0f);
            else if (lane == secondaryLane) timing += backbeat->secondaryTiming + (velocity < 0.40f ? 0.22f * backbeat->ghostTiming : 0.0f);
            else if (lane == tick)          timing += hat->tickTiming;
            else if (lane == spark)         timing += hat->sparkTiming;
            else if (lane == glitch)        timing += ornament->timing;
            else if (lane == texture)       timing += ornament->timing + 0.006f;

            // Thump and knock get no swing offset, so the low end holds the pulse while the upper
            // lanes lean against it.
            if (lane == tick || lane == spark)         timing += 0.34f * swingOffset;
            else if (lane == glitch || lane == texture) timing += 0.24f * swingOffset;
            else if (lane == strike || lane == slap)   timing += 0.16f * swingOffset;

            writeCandidateStep (lane, s, velocity, timing);
        }
    }
}

void NeuralCandidateBuilder::writeFloorHits()
{
    if (isStyle ({ GS::House, GS::Disco }))
    {
        // The present timing is passed back in because a write replaces it. A beat already louder
        // than 0.88 keeps its velocity.
        for (int s = 0; s < numSteps; s += 4)
            writeCandidateStep (thump, s, 0.88f, candidate.timing[thump][at (s)]);
        return;
    }

    auto floorBackbeat = [this] (int step, float velocity)
    {
        // Either lane counts as a backbeat, so no second hit is stacked on one that is already at
        // 0.42 or more.
        if (std::max (velocityAt (strike, step), velocityAt (slap, step)) < 0.42f)
            writeCandidateStep (primaryLane, step, velocity, 0.02f);
    };

    floorBackbeat (backbeatStep, 0.82f);
    floorBackbeat (12, 0.84f);
}

void NeuralCandidateBuilder::cleanUp()
{
    for (int s = 0; s < numSteps; ++s)
    {
        // Both strengths are measured before anything on this step is cleared or scaled, so the
        // decisions below rest on the same picture.
        const auto lowStrong = std::max (velocityAt (thump, s), velocityAt (knock, s)) > 0.82f;
        const auto backbeatStrong = std::max (velocityAt (strike, s), velocityAt (slap, s)) > 0.64f;

        if (hasHit (spark, s))
            clearCandidateStep (tick, s);

        // The louder of two strong backbeat hits stays; at equal velocity strike stays and slap
        // goes.
        if (velocityAt (strike, s) > 0.52f && velocityAt (slap, s) > 0.52f)
            clearCandidateStep (velocityAt (strike, s) < velocityAt (slap, s) ? strike : slap, s);

        auto& tickVelocity = candidate.velocity[tick][at (s)];
        auto& sparkVelocity = candidate.velocity[spark][at (s)];

        // With a strong low hit as well, tick ends at 0.70 x 0.82 = 0.574 of its velocity.
        if (backbeatStrong)
        {
            tickVelocity *= 0.70f;
            sparkVelocity *= 0.60f;
        }

        if (lowStrong)
            tickVelocity *= 0.82f;

        // The top layer keeps its loudest one or two voices; equal velocities keep their lane order.
        std::array<int, 4> top { tick, spark, glitch, texture };
        // Ranked after the damping, so tick and spark compete with their reduced velocities.
        std::stable_sort (top.begin(), top.end(), [this, s] (int a, int b) { return velocityAt (a, s) > velocityAt (b, s); });

        // A strong low or backbeat hit leaves room for one top voice. Those beyond the limit are
        // cleared only above 0.16, so fainter ones may remain.
        const auto keep = (lowStrong || backbeatStrong) ? 1 : 2;
        for (size_t k = static_cast<size_t> (keep); k < top.size(); ++k)
            if (velocityAt (top[k], s) > 0.16f)
                clearCandidateStep (top[k], s);
    }
}

//============================================================================== entry points
GrooveCandidate generateNeuralCandidate (const GrooveRunContext& context, const GrooveCvaeModel* model,
                                         juce::Random& random)
{
    // The pointer is tested here because the builder takes the model by reference. Without a
    // usable model the random generator goes on to the procedural path untouched.
    if (model == nullptr || ! model->isLoaded())
        return generateProceduralCandidate (context, random);

    return keepNeuralOrFallBack (NeuralCandidateBuilder (context, *model, random).build(), context, random);
}

// Counts hits over all lanes and keeps the shaped candidate from 5 upwards. The fallback goes on
// with a generator that the neural attempt has already advanced, so it differs from a purely
// procedural run with the same seed.
GrooveCandidate keepNeuralOrFallBack (GrooveCandidate shaped, const GrooveRunContext& context, juce::Random& random)
{
    auto hits = 0;
    for (const auto& lane : shaped.velocity)
        hits += static_cast<int> (std::count_if (lane.begin(), lane.end(), [] (float v) { return v > hitThreshold; }));

    return hits >= 5 ? shaped : generateProceduralCandidate (context, random);
}

// The lambda holds the bare pointer, so the model has to outlive the returned source. Without a
// loaded model the source's neural entry stays as the procedural maker left it; a model loaded
// later needs a new source.
GrooveCandidateSource makeGrooveCandidateSource (const GrooveCvaeModel* model)
{
    auto source = makeProceduralCandidateSource();

    if (model != nullptr && model->isLoaded())
        source.neural = [model] (const GrooveRunContext& context, juce::Random& random)
        { return generateNeuralCandidate (context, model, random); };

    return source;
}

} // namespace tolvane
