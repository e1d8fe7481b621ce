// Re-rolling one lane of the edit slot from an archetype of its role, on the calling (message) thread,
// with the generation settings, the slot's macros, a groove template and the slot's other lanes.
#include "core/PluginProcessor.h"
#include "engine/StepTiming.h"
#include "generation/ArchetypeBanks.h"

#include <algorithm>
#include <limits>
#include <vector>

using namespace tolvane;

namespace
{
float clamp01 (float value) noexcept { return juce::jlimit (0.0f, 1.0f, value); }

// The lane's role as the reroll reads it from one archetype, with the role's fixed parameters.
struct RerollRole
{
    // auxiliary stays all zero unless chooseRerollRole fills it, which it does for lanes 2 and 4
    // to 7, the same lanes whose step loop reads it.
    StepArray own {}, auxiliary {};
    // gain multiplies a step's chance of a hit, while threshold is a hard floor on its weight: a
    // step at or below it is dropped whatever its chance.
    float timingBias = 0.0f, gain = 1.0f, velocityScale = 1.0f, threshold = 0.06f;
    // minHits must not exceed maxHits, since the lane is first filled up to the one and then
    // trimmed down to the other.
    int minHits = 1, maxHits = 4, referenceLane = 0;
};

// Bit n is set when step n weighs strictly more than the threshold, so the mask keeps where the
// hits are and forgets how strong they are. It holds at most 32 steps.
uint32_t archetypeStepMask (const StepArray& weights, float threshold) noexcept
{
    uint32_t mask = 0;
    for (int step = 0; step < numSteps; ++step)
        if (weights[(size_t) step] > threshold)
            mask |= 1u << step;
    return mask;
}

// Steps shared by both masks over steps used by either, from 0 to 1. Steps {0, 4, 8} against {0,
// 8, 12} share 2 of 4 and give 0.5. Two empty masks give 0 instead of a division by zero.
float maskSimilarity (uint32_t a, uint32_t b) noexcept
{
    const auto either = __builtin_popcount (a | b);
    return either == 0 ? 0.0f : (float) __builtin_popcount (a & b) / (float) either;
}

// Up to max(6, 2 x count) draws; the first entry within the similarity limit wins, else the least similar.
template <typename MaskOf>
int pickDissimilarArchetype (juce::Random& random, int count, MaskOf maskOf, uint32_t current, float limit)
{
    // The largest float lets the first draw take the lead whatever its similarity.
    float bestSimilarity = std::numeric_limits<float>::max();
    int best = 0;
    // Draws are made with replacement, so an entry can come up twice and another not at all. A
    // bank of 2 gets 6 draws, one of 5 gets 10. count must be positive, as nextInt needs a range
    // that isn't empty.
    for (int attempt = 0; attempt < juce::jmax (6, 2 * count); ++attempt)
    {
        const int i = random.nextInt (count);
        const float similarity = maskSimilarity (maskOf (i), current);
        // On a near tie a coin decides, so the entry drawn first isn't favoured. The coin is drawn
        // only then, which shifts the later draws of the same generator.
        if (similarity < bestSimilarity || (std::abs (similarity - bestSimilarity) < 0.0001f && random.nextBool()))
        {
            best = i;
            bestSimilarity = similarity;
        }
        if (similarity <= limit)
            return i;
    }
    return best;
}

// The bank entry whose weights (one member of the entry) are least like the lane's current steps, as above.
template <typename Entry>
const Entry& pickDissimilarEntry (juce::Random& random, const std::vector<Entry>& bank, StepArray Entry::* weights,
                                  float maskThreshold, uint32_t current, float limit)
{
    // maskThreshold only decides what counts as a hit for this comparison; the role's own
    // threshold is applied later, step by step.
    const auto index = pickDissimilarArchetype (random, (int) bank.size(),
                                                [&] (int i) { return archetypeStepMask (bank[(size_t) i].*weights, maskThreshold); },
                                                current, limit);
    return bank[(size_t) index];
}

bool isHouseDiscoOrPop (GenerationStyle style) noexcept
{
    return style == GenerationStyle::House || style == GenerationStyle::Disco || style == GenerationStyle::Pop;
}

// Picks one bank entry and copies what the step loop needs into a RerollRole. Lanes go in pairs
// that share a bank: 0-1 low end, 2-3 backbeat, 4-5 hats, 6-7 ornaments. lane must be 0 to 7, as
// it indexes limits unchecked.
RerollRole chooseRerollRole (int lane, const PreparedGenerationState& prepared, PatternStepGrid grid,
                             juce::Random& random, uint32_t currentMask)
{
    const auto style = prepared.style;
    const auto& F = prepared.feelProfile;
    const auto& T = prepared.tempoProfile;
    const float maskThreshold = lane < 4 ? 0.06f : 0.05f;
    // Highest similarity at which a drawn entry is taken at once: lane 2 with 0.52 asks for the
    // most change, lane 4 with 0.72 for the least.
    const float limits[] { 0.54f, 0.64f, 0.52f, 0.60f, 0.72f, 0.60f, 0.58f, 0.58f };
    const float limit = limits[lane];
    RerollRole role;
    // Flipping the lowest bit gives the other lane of the pair, 4 for 5 and 5 for 4.
    role.referenceLane = lane ^ 1;

    if (lane <= 1)
    {
        // The pointer to member makes the search compare the same weights that are then copied
        // into own.
        const auto weights = lane == 0 ? &LowEndArchetype::thumpWeights : &LowEndArchetype::knockWeights;
        const auto& entry = pickDissimilarEntry (random, lowEndArchetypeBankFor (style), weights, maskThreshold, currentMask, limit);
        role.own = entry.*weights;
        role.timingBias = lane == 0 ? entry.thumpTiming : entry.knockTiming;
        role.gain = entry.weight * (lane == 0 ? 1.18f : 0.9f);
        role.velocityScale = lane == 0 ? 1.06f : 0.84f;
        role.threshold = lane == 0 ? 0.06f : 0.09f;
        role.minHits = lane == 0 ? 2 : 1;
        role.maxHits = lane == 0 ? 5 : 4;
    }
    else if (lane <= 3)
    {
        const auto weights = lane == 2 ? &BackbeatArchetype::primaryWeights : &BackbeatArchetype::secondaryWeights;
        const auto& entry = pickDissimilarEntry (random, backbeatArchetypeBankFor (style), weights, maskThreshold, currentMask, limit);
        role.own = entry.*weights;
        if (lane == 2)
            role.auxiliary = entry.ghostWeights;
        role.timingBias = lane == 2 ? entry.primaryTiming : entry.secondaryTiming;
        role.gain = lane == 2 ? 1.1f : (isHouseDiscoOrPop (style) ? 0.94f : 0.72f);
        role.velocityScale = lane == 2 ? 0.98f : 0.82f;
        role.threshold = 0.07f;
        role.minHits = 1;
        role.maxHits = lane == 2 ? 4 : 3;
    }
    else if (lane <= 5)
    {
        const auto weights = lane == 4 ? &HatArchetype::tickWeights : &HatArchetype::sparkWeights;
        const auto& entry = pickDissimilarEntry (random, hatArchetypeBankFor (style), weights, maskThreshold, currentMask, limit);
        role.own = entry.*weights;
        role.auxiliary = entry.extraWeights;
        role.timingBias = lane == 4 ? entry.tickTiming : entry.sparkTiming;
        // The densities of the feel and the tempo enter through gain, so they change the chance of
        // a hit but not its velocity. The ornament lanes do the same below.
        role.gain = entry.weight * (lane == 4 ? 1.04f : 0.7f) * F.hatDensity * T.hatDensity;
        role.velocityScale = lane == 4 ? 0.74f : 0.84f;
        role.threshold = lane == 4 ? 0.05f : 0.08f;
        role.minHits = lane == 4 ? (grid == PatternStepGrid::Triplet ? 3 : 4) : 1;
        role.maxHits = lane == 4 ? (style == GenerationStyle::Trap ? 12 : 10) : 4;
    }
    else
    {
        const auto weights = lane == 6 ? &OrnamentArchetype::glitchWeights : &OrnamentArchetype::textureWeights;
        const auto& entry = pickDissimilarEntry (random, ornamentArchetypeBankFor (style), weights, maskThreshold, currentMask, limit);
        role.own = entry.*weights;
        role.auxiliary = entry.sharedWeights;
        role.timingBias = entry.timing;
        role.gain = entry.weight * (lane == 6 ? 0.82f : 0.66f) * F.ornamentDensity * T.ornamentDensity;
        role.velocityScale = lane == 6 ? 0.70f : 0.62f;
        role.threshold = 0.08f;
        role.minHits = 1;
        role.maxHits = lane == 6 ? 4 : 3;
    }
    return role;
}

// Lane-wide adjustments of the pattern style and the rhythm mode.
void adjustRerollRole (RerollRole& role, int lane, PatternStyle patternStyle, GenerationRhythmMode rhythmMode)
{
    // Runs on the values chooseRerollRole has set. The gains of pattern style and rhythm mode
    // multiply: RollingKick in Busy mode gives lane 4 a factor of 1.14 x 1.1 = 1.254.
    const bool ornaments = lane >= 6, upper = lane >= 4;
    switch (patternStyle)
    {
        case PatternStyle::SyncopatedKick: if (lane >= 5) role.gain *= 1.04f; break;
        case PatternStyle::PushedKick:
        case PatternStyle::SplitBackbeat: if (ornaments) role.gain *= 1.08f; break;
        case PatternStyle::RollingKick:
            if (lane == 4) role.gain *= 1.14f;
            if (ornaments) role.gain *= 1.08f;
            break;
        case PatternStyle::FourOnTheFloor:
            if (lane == 0)
            {
                // The raised minimum still fits the maximum of 5 that lane 0 starts with.
                role.minHits = juce::jmax (role.minHits, 4);
                role.gain *= 1.06f;
            }
            if (lane == 4) role.gain *= 1.08f;
            break;
        case PatternStyle::HalfTime:
            if (lane <= 1) role.maxHits = juce::jmin (role.maxHits, 3);
            if (upper) role.gain *= 0.86f;
            break;
        case PatternStyle::StandardBackbeat:
        default: break;
    }

    switch (rhythmMode)
    {
        case GenerationRhythmMode::Triplet:
        case GenerationRhythmMode::Shuffle: if (upper) role.gain *= 1.04f; break;
        case GenerationRhythmMode::Broken: if (ornaments) role.gain *= 1.08f; break;
        case GenerationRhythmMode::Sparse:
            if (upper) role.gain *= 0.8f;
            // The outer jmax keeps the maximum from falling below the minimum: lane 7 goes from 3
            // to 1, just its minimum. The pattern style has to come first, since HalfTime cuts
            // lane 0 to 3 and Sparse then makes it 2; the other way round it would end at 3.
            role.maxHits = juce::jmax (role.minHits, role.maxHits - (upper ? 2 : 1));
            break;
        case GenerationRhythmMode::Busy: if (upper) role.gain *= 1.1f; break;
        case GenerationRhythmMode::CallResp: if (lane >= 5) role.gain *= 1.06f; break;
        case GenerationRhythmMode::Turnaround: if (ornaments) role.gain *= 1.14f; break;
        case GenerationRhythmMode::Auto:
        case GenerationRhythmMode::Straight:
        default: break;
    }
}

// The step factor of the pattern style and the rhythm mode.
float rerollStepFactor (int lane, int step, PatternStyle patternStyle, GenerationRhythmMode rhythmMode) noexcept
{
    const bool onBeat = step % 4 == 0, odd = step % 2 == 1, late = step >= 12;
    const bool upper = lane >= 4, ornaments = lane >= 6;
    // This factor comes on top of the lane-wide gain. A late step of lane 6 in Turnaround mode
    // gets 1.24 here and 1.14 from adjustRerollRole, together about 1.41.
    float k = 1.0f;
    switch (patternStyle)
    {
        case PatternStyle::SyncopatedKick: if (odd) k *= 1.1f; break;
        case PatternStyle::PushedKick:
        case PatternStyle::SplitBackbeat:
            if (odd) k *= 1.08f;
            if (ornaments && ! onBeat) k *= 1.06f;
            break;
        case PatternStyle::RollingKick:
            // Even steps are lowered here, so the odd ones stand out although the whole lane has
            // gained 1.14.
            if (lane == 4) k *= odd ? 1.06f : 0.96f;
            if (ornaments && late) k *= 1.12f;
            break;
        case PatternStyle::FourOnTheFloor:
            if (lane == 0 && onBeat) k *= 1.2f;
            if (lane == 4 && ! onBeat) k *= 1.08f;
            break;
        case PatternStyle::HalfTime:
            if (lane == 0 && (step == 0 || step == 8)) k *= 1.16f;
            if (lane == 2 && (step == 8 || step == 12)) k *= 1.12f;
            if (upper && ! onBeat) k *= 0.82f;
            break;
        case PatternStyle::StandardBackbeat:
        default: break;
    }
    switch (rhythmMode)
    {
        case GenerationRhythmMode::Triplet:
        case GenerationRhythmMode::Shuffle: if (odd) k *= 1.06f; break;
        case GenerationRhythmMode::Sparse: if (upper && ! onBeat) k *= 0.74f; break;
        case GenerationRhythmMode::Busy: if (upper && ! onBeat) k *= 1.08f; break;
        case GenerationRhythmMode::CallResp: if (! onBeat && step >= 8) k *= upper ? 1.1f : 1.04f; break;
        case GenerationRhythmMode::Turnaround: if (late) k *= ornaments ? 1.24f : 1.1f; break;
        case GenerationRhythmMode::Auto:
        case GenerationRhythmMode::Straight:
        case GenerationRhythmMode::Broken:
        default: break;
    }
    return k;
}
} // namespace

bool TolvaneAudioProcessor::rerollLanePattern (DrumBank bank, int lane)
{
    // The lane is checked first because the lock is looked up by it. A result of false means that
    // nothing was written, here and at the test for changes near the end.
    if (! isValidLane (lane) || isGrooveGenerationPending() || isLanePatternLocked (bank, lane))
        return false;

    const int slot = normalizePatternSlot (getActivePatternSlot());
    const auto grid = getPatternStepGrid (bank, slot);
    // One local generator serves every choice below, so adding, removing or reordering a draw
    // changes the lane that a given seed produces.
    juce::Random random ((juce::int64) nextSharedRandomInt());

    double tempo = getDisplayTempo();
    // A display tempo that isn't finite or is no more than 1 counts as absent and gives way to the
    // parameter, and that to 120 if it isn't finite either. The limit comes last because it would
    // let a NaN through.
    if (! std::isfinite (tempo) || tempo <= 1.0)
        tempo = (double) readRaw (globalParameterRefs.tempo, 120.0f);
    if (! std::isfinite (tempo))
        tempo = 120.0;
    tempo = juce::jlimit (64.0, 172.0, tempo);

    const auto prepared = prepareGenerationState (getGenerationMode(), getGenerationStyle(), getGenerationSubstyle(),
                                                  getGenerationMorphStyle(), getGenerationMorphSubstyle(),
                                                  getGenerationFeel(), getGenerationRhythmMode(),
                                                  getGenerationMorphBlend(), tempo, random);
    const auto& S = prepared.styleProfile;
    const auto& F = prepared.feelProfile;
    const auto& T = prepared.tempoProfile;

    const auto macros = getGrooveMacroState (bank, slot);
    // The macro counts for 72 percent and the middle of the style's range for 28. With a range of
    // 0.2 to 0.8 and a macro of 0.5 that is 0.36 + 0.14 = 0.50 before the offsets.
    const float density = juce::jlimit (S.densityMin, S.densityMax,
                                        0.72f * clamp01 (macros.density.load()) + 0.28f * (S.densityMin + S.densityMax) * 0.5f
                                            + F.densityOffset + T.densityOffset + prepared.densityBias);
    const float humanize = clamp01 (macros.humanize.load() + prepared.humanizeBias);
    const float accent = clamp01 (macros.accent.load() + prepared.accentBias);
    // Swing takes no macro here, only a fixed start and the bias. Unbiased, the map below gives
    // 0.62 + 0.24 x 0.8 = 0.812, before the tempo's spread.
    const float swing = clamp01 (0.24f + prepared.swingBias);
    const float swingTimingScale = juce::jmap (swing, 0.62f, 1.42f) * T.timingSpread;

    const auto accentTable = makeAccentPattern();
    const auto patternStyle = selectPatternStyleForProfile (random, S, F, T, density, prepared.fingerprint);

    const auto& templates = grooveTemplateBankFor (prepared.style);
    // Held by value, because morphing replaces it with a blend. The draw is spent in that case
    // too, so a morph takes three draws here.
    auto groove = templates[(size_t) random.nextInt ((int) templates.size())];
    if (prepared.morphing)
    {
        const auto& bankA = grooveTemplateBankFor (prepared.styleA);
        const auto& a = bankA[(size_t) random.nextInt ((int) bankA.size())];
        const auto& bankB = grooveTemplateBankFor (prepared.styleB);
        const auto& b = bankB[(size_t) random.nextInt ((int) bankB.size())];
        groove = blendGrooveTemplates (a, b, prepared.morphBlend);
    }

    // A snapshot of the lane before anything is written. Its mask steers the search away from the
    // present steps, and both arrays tell at the end whether there is a change to store.
    StepArray currentVelocity {}, currentTiming {};
    uint32_t currentMask = 0;
    for (int step = 0; step < numSteps; ++step)
    {
        currentVelocity[(size_t) step] = getStepVelocity (bank, slot, lane, step);
        currentTiming[(size_t) step] = getStepTimingOffset (bank, slot, lane, step);
        if (currentVelocity[(size_t) step] > 0.001f)
            currentMask |= 1u << step;
    }

    auto role = chooseRerollRole (lane, prepared, grid, random, currentMask);
    adjustRerollRole (role, lane, patternStyle, prepared.rhythmMode);

    const bool houseDiscoPop = isHouseDiscoOrPop (prepared.style);
    const auto isGridStep = [grid] (int step) { return isStorageStepOnGrid (grid, step); };

    // Candidates hold what an eligible step would play, velocity and timing what has been
    // accepted. With both kept, the minimum fill can bring back a step that lost its draw without
    // new random values.
    StepArray candidateVelocity {}, candidateTiming {}, priority {}, velocity {}, timing {};
    // Far enough back that the spacing test of lane 5 can't apply before the first accepted hit.
    int lastOpenHat = -100;
    for (int s = 0; s < numSteps; ++s)
    {
        // Steps off the grid keep their zeros, so the final write clears whatever the lane had
        // there.
        if (! isGridStep (s))
            continue;
        const auto i = (size_t) s;

        float a = role.own[i];
        const float x = role.auxiliary[i];
        // The auxiliary weight can raise a step but not lower it. On lane 2 it counts for 0.4
        // without humanize and 0.82 at full, so a ghost weight of 0.2 on an empty step gives 0.08
        // or 0.164.
        if (lane == 2) a = juce::jmax (a, x * (0.42f * humanize + 0.4f));
        if (lane == 4) a = juce::jmax (a, x * (0.44f * accent + 0.24f));
        if (lane == 5) a = juce::jmax (a, x * (0.22f * accent + 0.16f));
        if (lane >= 6) a = juce::jmax (a, x * (lane == 7 && s >= 12 ? 0.18f * T.activity + 0.68f : 0.26f));
        if (a <= 0.001f)
            continue;

        const float k = rerollStepFactor (lane, s, patternStyle, prepared.rhythmMode);

        // Reads the stored pattern, which this method leaves alone until the end, so the lane is
        // fitted to what the others hold now.
        const auto other = [&] (int otherLane) { return getStepVelocity (bank, slot, otherLane, s); };
        const float ref = other (role.referenceLane);
        const float low = juce::jmax (other (0), other (1)), back = juce::jmax (other (2), other (3));
        float interplay = 1.0f;
        if (lane <= 1 && ref > 0.64f) interplay *= lane == 0 ? 0.6f : 0.34f;
        if (lane == 2 && ref > 0.7f) interplay *= houseDiscoPop ? 0.7f : 0.48f;
        if (lane == 3 && ref > 0.64f) interplay *= houseDiscoPop ? 0.62f : 0.2f;
        if (lane == 4)
        {
            // The two penalties of lane 4 exclude each other, while those of lanes 5 to 7
            // multiply: lane 5 on a lane 4 hit and a strong backbeat is down to 0.36 x 0.58 =
            // 0.209.
            if (ref > 0.16f) interplay *= 0.52f;
            else if (low > 0.86f || back > 0.72f) interplay *= 0.82f;
        }
        if (lane == 5)
        {
            if (ref > 0.18f) interplay *= 0.36f;
            if (low > 0.82f || back > 0.64f) interplay *= 0.58f;
            // After an accepted hit at step 4, steps 5 and 6 are held back and step 7 is free
            // again.
            if (s - lastOpenHat < 3) interplay *= 0.48f;
        }
        if (lane >= 6)
        {
            if (low > 0.8f || back > 0.68f) interplay *= 0.56f;
            if (ref > 0.22f) interplay *= 0.52f;
        }

        const bool onBeat = s % 4 == 0, odd = s % 2 == 1;
        float p = clamp01 (a * role.gain * k * interplay);
        // nextFloat stays below 1, so a chance of 1 is sure to pass the draw.
        if (lane == 0 && s == 0 && a > 0.06f) p = 1.0f;
        if (lane == 0 && onBeat && a > 0.05f
            && (S.fourOnTheFloor || prepared.style == GenerationStyle::House || prepared.style == GenerationStyle::Disco))
            p = juce::jmax (p, 0.88f);
        // STRIKE's backbeat is certain: the style's backbeat steps and the archetype's own full hits (a half-time
        // entry of a style with beats 2 and 4), so a reroll never drops the backbeat.
        const bool backbeatStep = S.halfTimeBackbeat ? s == 8 : (s == 4 || s == 12);
        if (lane == 2 && a > 0.05f && (backbeatStep || role.own[i] > 0.2f))
            p = 1.0f;

        // Leaving here keeps the priority at zero, so neither the draw nor the minimum fill can
        // use the step. It also spends no random numbers.
        if (a <= role.threshold)
            continue;

        // A lane 2 step with little or no primary weight counts as a ghost: softer, and a touch
        // earlier in the timing below.
        const bool ghost = lane == 2 && role.own[i] < 0.08f;
        // On lane 0 a weight of 0.2 gives (0.48 + 0.18) x 1.06 = 0.70, and from about 0.31 on the
        // velocity stays at 0.98. The lane factors follow the limit, so they still tell at full
        // weight.
        float v = juce::jlimit (0.16f, 0.98f, (2.4f * a + 0.18f) * role.velocityScale);
        if (ghost) v *= 0.62f;
        if (lane == 3) v *= 0.92f;
        if (lane == 5) v *= 0.9f;
        if (lane >= 6) v *= 0.88f;
        candidateVelocity[i] = clampVelocity (v * juce::jmap (accent, 0.86f, accentTable[i])
                                              + (random.nextFloat() - 0.5f) * (0.12f * humanize + 0.03f));

        const float swingPush = odd ? swing : -0.12f * swing;
        const float swingOffset = swingPush * (0.84f * swing + 0.62f) * F.swingPush;
        float t = 0.0f;
        if (lane <= 1)
            t = groove.lowTiming[i] + S.lowTimingBias * (lane == 0 ? 1.0f : 0.72f) + swingOffset * (lane == 0 ? 0.18f : 0.16f);
        else if (lane <= 3)
            t = groove.backbeatTiming[i] + S.backbeatTimingBias + 0.24f * swingOffset + (ghost ? -0.01f : 0.0f);
        else if (lane <= 5)
            t = groove.hatTiming[i] + S.hatTimingBias + 0.46f * swingOffset + (lane == 5 ? 0.006f : 0.0f);
        else
            t = groove.ornamentTiming[i] + S.ornamentTimingBias + 0.3f * swingOffset + (lane == 7 ? 0.004f : 0.0f);
        // The role's bias is scaled along with the template's timing. The jitter is added
        // afterwards and stays within 0.015 either way, whatever the feel or tempo.
        t = (t + role.timingBias) * F.timingScale * T.timingScale * swingTimingScale;
        t += (random.nextFloat() - 0.5f) * humanize * 0.03f;
        candidateTiming[i] = juce::jlimit (-0.24f, 0.24f, t);

        // The weight counts again beside the chance: chance 1 with weight 0.3 ranks at 0.66,
        // chance 0.5 with weight 0.5 at 0.43.
        priority[i] = p * (0.36f + a);
        if (random.nextFloat() <= p)
        {
            velocity[i] = candidateVelocity[i];
            timing[i] = candidateTiming[i];
            // Only an accepted hit moves the mark, so a candidate that lost its draw doesn't hold
            // back its neighbours.
            if (lane == 5)
                lastOpenHat = s;
        }
    }

    // At least the role's minimum of hits, taken by priority; equal priorities keep step order, so a seed
    // gives one lane on every platform.
    std::vector<int> byPriority;
    for (int s = 0; s < numSteps; ++s)
        if (isGridStep (s) && priority[(size_t) s] > 0.0f)
            byPriority.push_back (s);
    std::stable_sort (byPriority.begin(), byPriority.end(), [&] (int a, int b) { return priority[(size_t) a] > priority[(size_t) b]; });
    int count = (int) std::count_if (velocity.begin(), velocity.end(), [] (float v) { return v > 0.001f; });
    // With too few candidates the loop runs out and the lane stays below its minimum.
    for (const int s : byPriority)
    {
        if (count >= role.minHits)
            break;
        if (velocity[(size_t) s] <= 0.001f)
        {
            velocity[(size_t) s] = candidateVelocity[(size_t) s];
            timing[(size_t) s] = candidateTiming[(size_t) s];
            ++count;
        }
    }

    // At most the role's maximum, dropping the weakest.
    std::vector<int> hits;
    for (int s = 0; s < numSteps; ++s)
        if (velocity[(size_t) s] > 0.001f)
            hits.push_back (s);
    if ((int) hits.size() > role.maxHits)
    {
        // Weakest first puts the surplus at the front: with 7 hits and a maximum of 5 the first 2
        // go. Of equal priorities the earlier step goes first.
        std::stable_sort (hits.begin(), hits.end(), [&] (int a, int b) { return priority[(size_t) a] < priority[(size_t) b]; });
        for (size_t n = 0; n < hits.size() - (size_t) role.maxHits; ++n)
        {
            velocity[(size_t) hits[n]] = 0.0f;
            timing[(size_t) hits[n]] = 0.0f;
        }
    }

    bool changed = false;
    // Timing counts on silent steps too, so a rest with a leftover offset is enough to have the
    // lane stored.
    for (int s = 0; s < numSteps; ++s)
        changed = changed || std::abs (velocity[(size_t) s] - currentVelocity[(size_t) s]) > 0.0001f
                  || std::abs (timing[(size_t) s] - currentTiming[(size_t) s]) > 0.0001f;
    if (! changed)
        return false;

    // Rests and off-grid steps are written as well, so nothing of the old lane remains.
    for (int s = 0; s < numSteps; ++s)
    {
        setStepVelocity (bank, slot, lane, s, velocity[(size_t) s]);
        setStepTimingOffset (bank, slot, lane, s, timing[(size_t) s]);
    }
    return true;
}
