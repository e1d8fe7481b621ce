/*
 * Reduces velocity grids to hit flags and bit masks, sizes a run's candidate pool and shapes
 * single step velocities. Grids and masks share one threshold, so both agree on what counts as a
 * hit. The signature builder takes its masks from the lane helpers, while the count and the
 * shaping read their settings from the run context. Nothing here keeps state; the only side effect
 * is advancing the caller's random generator.
 */
#include "generation/GrooveRun.h"

namespace tolvane
{
namespace
{
    template <size_t Cells>
    std::array<uint8_t, Cells> hitGrid (const LaneStepGrid& velocities)
    {
        std::array<uint8_t, Cells> grid {};
        for (size_t cell = 0; cell < Cells; ++cell)
            grid[cell] = velocities[cell / numSteps][cell % numSteps] > hitThreshold ? 1 : 0;
        return grid;
    }
}

// Step 0 is the lowest bit, so hits on steps 0 and 4 give 17. An invalid lane gives 0 and thus
// adds nothing to a group mask.
uint32_t laneHitMask (const LaneStepGrid& velocities, int lane)
{
    if (! isValidLane (lane))
        return 0;

    uint32_t mask = 0;
    for (int step = 0; step < numSteps; ++step)
        if (velocities[static_cast<size_t> (lane)][static_cast<size_t> (step)] > hitThreshold)
            mask |= 1u << step;
    return mask;
}

// ORs the lanes together, so a step hit in several lanes counts once and the lane is lost.
uint32_t laneGroupHitMask (const LaneStepGrid& velocities, std::initializer_list<int> lanes)
{
    uint32_t mask = 0;
    for (auto lane : lanes)
        mask |= laneHitMask (velocities, lane);
    return mask;
}

KitHitGrid kitHitGrid (const LaneStepGrid& velocities)               { return hitGrid<128> (velocities); }
FoundationHitGrid foundationHitGrid (const LaneStepGrid& velocities) { return hitGrid<64> (velocities); }
LowEndHitGrid lowEndHitGrid (const LaneStepGrid& velocities)         { return hitGrid<32> (velocities); }

// Hits come from the velocities argument; of the candidate, only the archetype indices are read.
RecentGrooveSignature makeRecentGrooveSignature (const LaneStepGrid& velocities, const PreparedGenerationState& prepared,
                                                 const GrooveCandidate& archetypes)
{
    RecentGrooveSignature signature;
    signature.styleChoice = generationStyleToChoiceIndex (prepared.style);
    signature.feelChoice = generationFeelToChoiceIndex (prepared.feel);
    signature.rhythmChoice = generationRhythmModeToChoiceIndex (prepared.rhythmMode);
    signature.lowEndArchetype = archetypes.lowEndArchetype;
    signature.backbeatArchetype = archetypes.backbeatArchetype;
    signature.hatArchetype = archetypes.hatArchetype;
    signature.ornamentArchetype = archetypes.ornamentArchetype;

    for (int lane = 0; lane < 4; ++lane)
        signature.laneMasks[static_cast<size_t> (lane)] = laneHitMask (velocities, lane);

    signature.thumpMask = laneHitMask (velocities, 0);
    signature.knockMask = laneHitMask (velocities, 1);
    signature.backbeatMask = laneGroupHitMask (velocities, { 2, 3 });
    signature.hatMask = laneGroupHitMask (velocities, { 4, 5 });
    signature.ornamentMask = laneGroupHitMask (velocities, { 6, 7 });
    return signature;
}

int grooveCandidateCount (const GrooveRunContext& context)
{
    const auto variety = context.prepared.feelProfile.variety;
    const auto scale = context.prepared.tempoProfile.candidateScale;
    const auto sf = context.candidateSwingFactor;

    // With variety 0.5, swing factor 1 and scale 1, a variation gets 8 + 7 = 15 candidates and a
    // full run 12 + 11 = 23.
    if (context.variation)
        return juce::jlimit (8, 18, 8 + juce::roundToInt ((10.0f * variety + 2.0f * sf) * scale));

    return juce::jlimit (12, 28, 12 + juce::roundToInt ((14.0f * variety + 4.0f * sf) * scale));
}

float shapeStepVelocity (const GrooveRunContext& context, juce::Random& random, float velocity, int step, float spread)
{
    const auto accentForStep = context.accentTable[static_cast<size_t> (juce::jlimit (0, numSteps - 1, step))];
    // At accent 0 every step is scaled by 0.86; at accent 1 the table value applies in full.
    const auto a = juce::jmap (context.accent, 0.0f, 1.0f, 0.86f, accentForStep);
    const auto r = random.nextFloat();
    // The draw is centred, so it can raise or lower the velocity, and some spread remains even at
    // humanize 0.
    return juce::jlimit (0.0f, 1.0f, velocity * a + (r - 0.5f) * spread * juce::jmap (context.humanize, 0.0f, 1.0f, 0.05f, 0.28f));
}

} // namespace tolvane
