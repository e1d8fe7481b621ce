/*
 * Runs one groove generation, from reading the parameters to writing the steps. A context with
 * tempo, profiles, macros, lane settings and the current pattern is built first; the run then
 * picks a kit, settles each lane's groove and nudge, draws and judges candidates, and places pans
 * for the winner. The outcome is gathered in a result and written to the project only at the end,
 * under the message-manager lock and the state lock. One random generator passes through almost
 * every stage, so adding, dropping or moving a draw changes what later stages produce. Lane locks
 * are honoured in the result and tested again at writing.
 */
#include "core/PluginProcessor.h"

#include "engine/StepTiming.h"
#include "generation/StyleRules.h"
#include "library/SampleAnalysis.h"

#include <cmath>
#include <limits>

using namespace tolvane;

namespace
{
    // Infinities are replaced as well as NaN, so an infinite parameter gives the fallback and not
    // the nearer end of its range.
    float finiteOr (float value, float fallback) { return std::isfinite (value) ? value : fallback; }
    // The replacement must come before the limit: comparisons with NaN are false, so jlimit alone
    // would hand a NaN through.
    float clampFinite (float value, float lo, float hi, float fallback) { return juce::jlimit (lo, hi, finiteOr (value, fallback)); }
    // The mixes passed in have weights that sum to 1 (0.6 and 0.4, 0.78 and 0.22), so this limit
    // acts only when one of the mixed timings was itself beyond 0.24.
    float clampTiming (float value) { return juce::jlimit (-0.24f, 0.24f, value); }
    float clampNudge (float value) { return juce::jlimit (-maxGeneratedNudge, maxGeneratedNudge, value); }
    size_t idx (int value) { return static_cast<size_t> (value); }

    // At slow tempos the fine upper-lane grooves give way to plain swing.
    int simplifyUpperLaneGroove (int grooveChoice, double generationTempo)
    {
        // Below 96 the choices 5 to 9 become 1 and 13 becomes 3, while 4 or 10 pass unchanged. The
        // caller applies this before a lane's stored choice can take over, so a stored groove is
        // not simplified.
        if (generationTempo >= 96.0)
            return grooveChoice;
        if (grooveChoice >= 5 && grooveChoice <= 9)
            return 1;
        return grooveChoice == 13 ? 3 : grooveChoice;
    }

    int choosePrimaryBackbeatLane (const GrooveRunContext& context)
    {
        // Needs the traits of the chosen samples, so it must run after the kit stage and the
        // lookup that sets known. Apart from House, lane 2 leads if its sample was found,
        // otherwise lane 3.
        if (context.prepared.style == GenerationStyle::House)
            return 3;
        return context.traits[2].known ? 2 : 3;
    }

    void clearStepsOffGrid (GrooveCandidate& candidate, PatternStepGrid grid)
    {
        for (int step = 0; step < numSteps; ++step)
        {
            if (isStorageStepOnGrid (grid, step))
                continue;

            for (int lane = 0; lane < numLanes; ++lane)
            {
                // Timing is cleared along with velocity, in every lane, so no offset stays behind
                // in a cell without a hit.
                candidate.velocity[idx (lane)][idx (step)] = 0.0f;
                candidate.timing[idx (lane)][idx (step)] = 0.0f;
            }
        }
    }

    // A variation stays close to the current pattern: kept hits are blended, new hits are thinned.
    void blendCandidateWithCurrent (const GrooveRunContext& context, GrooveCandidate& candidate, juce::Random& random)
    {
        for (int lane = 0; lane < numLanes; ++lane)
        {
            for (int step = 0; step < numSteps; ++step)
            {
                const auto c = context.currentVelocity[idx (lane)][idx (step)];
                const auto ct = context.currentTiming[idx (lane)][idx (step)];
                auto& v = candidate.velocity[idx (lane)][idx (step)];
                auto& t = candidate.timing[idx (lane)][idx (step)];
                // n and nt are copies of the candidate's values, needed because v and t are
                // references that the branches below overwrite.
                const auto n = v;
                const auto nt = t;

                if (c > hitThreshold && n > hitThreshold)
                {
                    // The weights sum to 1.08, so a hit present in both patterns goes in slightly
                    // stronger: 0.5 and 0.5 give 0.54 before shaping.
                    v = shapeStepVelocity (context, random, 0.62f * c + 0.46f * n, step, 0.06f);
                    t = clampTiming (0.6f * ct + 0.4f * nt);
                }
                else if (c > hitThreshold)
                {
                    // The chance of keeping a hit grows as the tempo falls: 0.8 at 96 and above,
                    // about 0.84 at 64, the lowest generation tempo.
                    const auto keep = juce::jlimit (0.68f, 0.88f, 0.8f + 0.0012f * static_cast<float> (96.0 - std::min (context.generationTempo, 96.0)));

                    if (random.nextFloat() < keep)
                    {
                        v = shapeStepVelocity (context, random, c, step, 0.05f);
                        t = clampTiming (0.78f * ct + 0.22f * nt);
                    }
                    else if (random.nextFloat() < 0.16f + 0.1f * context.density)
                    {
                        // Only hits that failed the first draw get here. At density 0.5 and tempo
                        // 120, 0.2 x 0.21 or about 4 percent of the current hits are removed; the
                        // others that failed stay exactly as they were.
                        v = 0.0f;
                        t = 0.0f;
                    }
                    else
                    {
                        v = c;
                        t = ct;
                    }
                }
                else if (n > hitThreshold)
                {
                    // A hit that only the candidate has survives with a chance of 0.34 to 0.58,
                    // for example 0.46 at density 0.5. Cells silent in both patterns match no
                    // branch and keep the candidate's values.
                    if (random.nextFloat() >= 0.34f + 0.24f * context.density)
                    {
                        v = 0.0f;
                        t = 0.0f;
                    }
                }
            }
        }
    }
}

// Collects what the run works from. The order counts: the prepared profiles supply the density
// range and the offsets, so they come before the macros, and the beatbox pull comes before the
// swing factors because those are derived from the pulled swing.
TolvaneAudioProcessor::GrooveRunContext TolvaneAudioProcessor::readGrooveRunContext (DrumBank bank, bool variation,
                                                                                    juce::Random& random) const
{
    GrooveRunContext context;
    context.bank = bank;
    context.variation = variation;

    // Working tempo; an unusable value falls back to the tempo parameter, then to 120.
    auto tempo = getDisplayTempo();
    if (! std::isfinite (tempo) || tempo <= 1.0)
        tempo = static_cast<double> (readRaw (globalParameterRefs.tempo, 120.0f));
    if (! std::isfinite (tempo) || tempo <= 1.0)
        tempo = 120.0;
    // A tempo such as 40 is usable but is raised to 64, and 200 is lowered to 172; only values up
    // to 1 and non-finite ones are replaced by a fallback.
    context.generationTempo = juce::jlimit (64.0, 172.0, tempo);

    const auto mode = getGenerationMode();
    const auto style = getGenerationStyle();
    const auto substyle = getGenerationSubstyle();
    const auto morphStyle = getGenerationMorphStyle();
    const auto morphSubstyle = getGenerationMorphSubstyle();
    const auto feel = getGenerationFeel();
    const auto rhythmMode = getGenerationRhythmMode();
    const auto morphBlend = getGenerationMorphBlend();
    context.prepared = prepareGenerationState (mode, style, substyle, morphStyle, morphSubstyle, feel, rhythmMode,
                                               morphBlend, context.generationTempo, random);

    const auto& prepared = context.prepared;
    const auto& S = prepared.styleProfile;
    const auto& F = prepared.feelProfile;
    const auto& T = prepared.tempoProfile;

    const auto densityParameter = clamp01 (finiteOr (readRaw (globalParameterRefs.density, 0.72f), 0.72f));
    // The parameter counts for 72 percent and the middle of the style's range for 28. With a
    // parameter of 0.5 and a range of 0.3 to 0.9 this is 0.36 + 0.168 = 0.528, then the feel,
    // tempo and bias offsets are added and the sum is held in the style's range.
    context.density = juce::jlimit (S.densityMin, S.densityMax,
                                    0.72f * densityParameter + 0.28f * (S.densityMin + S.densityMax) * 0.5f
                                        + F.densityOffset + T.densityOffset + prepared.densityBias);
    context.humanize = clamp01 (finiteOr (readRaw (globalParameterRefs.humanize, 0.35f), 0.35f) + prepared.humanizeBias);
    context.accent = clamp01 (finiteOr (readRaw (globalParameterRefs.accent, 0.55f), 0.55f) + prepared.accentBias);
    // No swing parameter is read here: the base is fixed and only the prepared bias and a beatbox
    // capture move it.
    context.swing = clamp01 (0.24f + prepared.swingBias);

    // For a Shadow bank no capture is analysed and context.beatbox keeps its default state.
    if (! isShadowBank (bank))
        context.beatbox = analyseBeatboxCapture (context.generationTempo);

    const auto& capture = context.beatbox;
    // A usable capture counts for at least 0.28 when its confidence is 0 or more: confidence 0.5
    // gives 0.56 and 1 gives 0.84. An unusable one gives exactly 0, which skips the pull below
    // and, later, the storing of a macro state.
    context.beatboxWeight = capture.usable ? juce::jlimit (0.0f, 0.88f, 0.28f + 0.56f * capture.confidence) : 0.0f;

    if (context.beatboxWeight > 0.0f)
    {
        const auto w = context.beatboxWeight;
        // Moves a value the share w of the way to its target: density 0.5 with target 0.7 and
        // weight 0.56 becomes 0.612. Each target is limited first, so the result stays in the
        // range its macro already had.
        auto pull = [w] (float& value, float target) { value += w * (target - value); };
        pull (context.density, juce::jlimit (S.densityMin, S.densityMax, capture.suggestedDensity));
        pull (context.humanize, clamp01 (capture.suggestedHumanize));
        pull (context.accent, clamp01 (capture.suggestedAccent));
        pull (context.swing, clamp01 (capture.suggestedSwing));
    }

    const auto swing = context.swing;
    context.swingTimingScale = (0.62f + 0.8f * swing) * T.timingSpread;
    context.candidateSwingFactor = juce::jlimit (0.82f, 1.22f, (0.84f + 0.32f * swing) * T.candidateScale);
    context.scoringSwingFit = juce::jlimit (0.84f, 1.12f, (0.78f + 0.32f * swing) * T.timingSpread);
    // This follows a different curve from beatboxWeight: at confidence 0.5 it is 0.65, not 0.56.
    context.beatboxSteer = capture.usable ? clamp01 (0.34f + 0.62f * capture.confidence) : 0.0f;
    context.accentTable = makeAccentPattern();
    context.shadowEnabled = isShadowEnabled();

    for (int lane = 0; lane < numLanes; ++lane)
    {
        auto& state = context.lanes[idx (lane)];
        const auto& refs = getLaneParameterRefs (bank, lane);
        state.sampleId = getAssignedSampleId (bank, lane);
        state.patternLocked = isLanePatternLocked (bank, lane);
        state.soundLocked = isLaneSoundLocked (bank, lane);
        state.pan = clampFinite (readRaw (refs.pan, 0.0f), -1.0f, 1.0f, 0.0f);
        state.level = clampFinite (readRaw (refs.level, 0.0f), 0.0f, 1.0f, 0.0f);
        state.decay = clampFinite (readRaw (refs.decay, 0.06f), 0.06f, 1.4f, 0.06f);
        state.tone = clampFinite (readRaw (refs.tone, 0.0f), 0.0f, 1.0f, 0.0f);
        // The finite check must come before rounding, since a NaN has no integer value; the limit
        // then keeps the choice within 0 to 14.
        state.grooveChoice = juce::jlimit (0, 14, juce::roundToInt (finiteOr (readRaw (refs.groove, 0.0f), 0.0f)));
        state.nudge = clampFinite (readRaw (refs.nudge, 0.0f), -1.0f, 1.0f, 0.0f);

        for (int step = 0; step < numSteps; ++step)
        {
            // These copies serve the variation blend, the summary masks and the restoring of
            // locked lanes, so all three refer to the same pattern.
            context.currentVelocity[idx (lane)][idx (step)] = getStepVelocity (bank, lane, step);
            context.currentTiming[idx (lane)][idx (step)] = getStepTimingOffset (bank, lane, step);
        }
    }

    return context;
}

// The stages depend on each other in this order: the kit gives the sample traits, the traits give
// the backbeat lane, and the context must be complete before the first candidate is drawn.
void TolvaneAudioProcessor::runGrooveGeneration (DrumBank bank, bool variation)
{
    juce::Random random (static_cast<int64_t> (nextSharedRandomInt()));
    auto context = readGrooveRunContext (bank, variation, random);
    const auto& prepared = context.prepared;

    GrooveGenerationResult result;
    // A variation keeps the samples, yet shapeSounds is set for both kinds of run, so levels,
    // decays and tones are written either way.
    result.assignSamples = ! variation;
    result.shapeSounds = true;

    // Lanes start from their current sound; the kit stage writes samples, levels, decays and tones.
    for (int lane = 0; lane < numLanes; ++lane)
    {
        const auto& state = context.lanes[idx (lane)];
        result.pan[idx (lane)] = state.pan;
        result.level[idx (lane)] = state.level;
        result.decay[idx (lane)] = state.decay;
        result.tone[idx (lane)] = state.tone;
    }

    // The lookup below takes its ids from what this leaves in result.sampleId, so the two cannot
    // be swapped.
    chooseGeneratedKit (context, random, result);

    for (int lane = 0; lane < numLanes; ++lane)
    {
        SamplePoint point;
        const auto id = result.sampleId[idx (lane)];

        // An id of 0 or less, or one with no sample point, leaves the lane's traits untouched and
        // does not mark them known.
        if (id > 0 && findSamplePointById (id, point))
        {
            auto& traits = context.traits[idx (lane)];
            traits.category = point.category;
            traits.duration = point.features.duration;
            traits.tail = point.features.tail;
            traits.sub = point.features.sub;
            traits.onsets = point.features.onsets;
            traits.transient = point.features.transient;
            traits.high = point.features.high;
            traits.known = true;
        }
    }

    // Lane feel.
    auto laneFeel = makeLaneFeelSettings (prepared.style, prepared.feel, context.density, context.swing, random);

    if (prepared.morphing)
    {
        // Style B draws from a generator of its own, so the main sequence is advanced only by
        // style A and the blend. The laneFeel made above is replaced here, but its draws have
        // already moved the main sequence.
        juce::Random second (static_cast<int64_t> (nextSharedRandomInt()));
        const auto a = makeLaneFeelSettings (prepared.styleA, prepared.feel, context.density, context.swing, random);
        const auto b = makeLaneFeelSettings (prepared.styleB, prepared.feel, context.density, context.swing, second);
        laneFeel = blendLaneFeelSettings (a, b, prepared.morphBlend, random);
    }

    for (int lane = 0; lane < numLanes; ++lane)
    {
        const auto& state = context.lanes[idx (lane)];
        auto groove = laneFeel.grooves[idx (lane)];
        auto nudge = laneFeel.nudges[idx (lane)];

        if (lane >= 4)
            groove = simplifyUpperLaneGroove (groove, context.generationTempo);

        // Lanes 4 and up get a tenth less nudge: 0.2 with a timing spread of 1.1 becomes 0.198
        // before the limit.
        nudge = clampNudge (nudge * (lane >= 4 ? 0.9f : 1.0f) * prepared.tempoProfile.timingSpread);

        if (state.patternLocked)
        {
            groove = state.grooveChoice;
            nudge = state.nudge;
        }

        if (variation)
        {
            // A stored groove returns in about half of the variations, and a stored 0 never
            // displaces the new choice. The number is drawn only when the stored choice is above
            // 0, so the later random sequence depends on it.
            if (state.grooveChoice > 0 && random.nextFloat() < 0.52f)
                groove = state.grooveChoice;

            // The stored nudge weighs more than the new one: 0.1 stored and 0.3 new give 0.058 +
            // 0.126 = 0.184.
            nudge = clampNudge (0.58f * state.nudge + 0.42f * nudge);
        }

        result.grooveChoice[idx (lane)] = groove;
        result.nudge[idx (lane)] = nudge;
    }

    // Backbeat lanes and the summaries the scoring compares against.
    context.primaryBackbeatLane = choosePrimaryBackbeatLane (context);
    context.secondaryBackbeatLane = context.primaryBackbeatLane == 2 ? 3 : 2;
    // The backbeat is expected at step 8 for the half-time feel and at step 4 for all other feels.
    context.backbeatStep = prepared.feel == GenerationFeel::HalfTime ? 8 : 4;
    context.currentKitGrid = kitHitGrid (context.currentVelocity);
    context.currentFoundationGrid = foundationHitGrid (context.currentVelocity);
    context.currentLowEndGrid = lowEndHitGrid (context.currentVelocity);
    context.currentThumpMask = laneHitMask (context.currentVelocity, 0);
    context.currentKnockMask = laneHitMask (context.currentVelocity, 1);
    context.currentBackbeatMask = laneGroupHitMask (context.currentVelocity, { 2, 3 });
    context.currentHatMask = laneGroupHitMask (context.currentVelocity, { 4, 5 });
    context.currentOrnamentMask = laneGroupHitMask (context.currentVelocity, { 6, 7 });
    context.recentSignatures = copyRecentSignatures (bank);

    // Candidates.
    const auto& source = grooveCandidateSource;
    const auto neuralUsable = static_cast<bool> (source.neural);
    const auto count = grooveCandidateCount (context);
    // With a neural source the number of candidates doubles, so the procedural ones add to the
    // neural set and do not take its places.
    const auto total = neuralUsable ? 2 * count : count;

    // The grid the slot will play: candidates are scored without the cells it never plays.
    const auto grid = patternStepGridForRhythmMode (prepared.rhythmMode);

    // All calls of judge share this object, which lets the scoring compare a candidate with those
    // judged before it. The reserved sizes are no limit: the extra draws below may go beyond them.
    GrooveSeenGrids seen;
    seen.kit.reserve (idx (total));
    seen.foundation.reserve (idx (total));
    seen.lowEnd.reserve (idx (total));

    GrooveCandidate best;
    auto bestTotal = std::numeric_limits<float>::lowest();
    auto bestStyleFit = 0;
    auto anyScored = false;

    auto judge = [&] (bool neural)
    {
        // The order of the steps is fixed: a variation is blended first so that shaping works on
        // the blend, and the grid is cleared last so that hits which either step leaves in
        // unplayed cells count neither for the score nor for the style checks.
        auto candidate = neural ? source.neural (context, random) : source.procedural (context, random);

        if (variation)
            blendCandidateWithCurrent (context, candidate, random);

        if (source.shape)
            source.shape (context, candidate, random);

        clearStepsOffGrid (candidate, grid);

        const auto score = source.score ? source.score (context, seen, candidate, neural) : GrooveCandidateScore {};

        // Leaves before anyScored is set, so a run made up of skipped candidates is still seen as
        // having no winner.
        if (score.skipped)
            return;

        // A candidate that breaks its style's hard rule never wins over one that keeps it; next, THUMP hits as
        // many as the style's low-end archetypes have win over more or fewer.
        const auto styleFit = (keepsStyleHardRule (prepared.style, prepared.feel, candidate.velocity) ? 2 : 0)
                            + (thumpHitsWithinArchetypeRange (prepared.style, candidate.velocity) ? 1 : 0);
        // The hard rule is worth 2 and the THUMP range 1, so a candidate with only the first beats
        // one with only the second whatever their totals. Totals decide between equal fits, and on
        // an equal total the earlier candidate stays.
        const auto better = styleFit != bestStyleFit ? styleFit > bestStyleFit : score.total > bestTotal;

        if (! anyScored || better)
        {
            best = candidate;
            bestTotal = score.total;
            bestStyleFit = styleFit;
        }

        anyScored = true;
    };

    for (int i = 0; i < total; ++i)
    {
        // The first count candidates are all neural; each later one is neural with a chance of
        // 0.72. With a count of 10 that makes 20 candidates, about 17 of them neural. Without a
        // procedural source the remaining turns are passed over.
        const auto neural = neuralUsable && (i < count || random.nextFloat() < 0.72f);

        if (neural || source.procedural)
            judge (neural);
    }

    // A run in which every candidate was skipped draws procedural candidates, which are never too close, until
    // one is scored; without them it keeps the current groove rather than writing an empty one.
    for (int extra = 0; ! anyScored && source.procedural && extra < count; ++extra)
        judge (false);

    // While the winner breaks its style's hard rule or has more or fewer THUMP hits than the style's archetypes,
    // the run draws procedural candidates (at most its candidate count more).
    for (int extra = 0; anyScored && bestStyleFit < 3 && source.procedural && extra < count; ++extra)
        judge (false);

    const auto keepCurrent = ! anyScored;

    if (keepCurrent)
    {
        // The pans and the signature are computed from best even when no candidate won, so it must
        // hold the real pattern by then.
        best.velocity = context.currentVelocity;
        best.timing = context.currentTiming;
    }

    // Pans, pattern, macros.
    GeneratedPanInputs pans;
    // This is a pointer to best.velocity, not a copy: best must stay alive and unchanged until
    // placeGeneratedPans has returned.
    pans.velocities = &best.velocity;
    pans.traits = context.traits;
    pans.style = prepared.style;
    pans.feel = prepared.feel;
    pans.humanize = context.humanize;
    pans.swing = context.swing;
    pans.density = context.density;
    pans.primaryBackbeatLane = context.primaryBackbeatLane;
    pans.secondaryBackbeatLane = context.secondaryBackbeatLane;
    pans.variation = variation;
    for (int lane = 0; lane < numLanes; ++lane)
        pans.currentPans[idx (lane)] = context.lanes[idx (lane)].pan;
    // Replaces the pans copied in at the start; sound-locked lanes get theirs back in the loop
    // below.
    result.pan = placeGeneratedPans (pans);

    result.velocity = best.velocity;
    result.timing = best.timing;

    if (context.beatboxWeight > 0.0f)
    {
        // Stored only when a capture pulled the macros. Otherwise hasMacroState is not set here,
        // and the apply step records the current macros instead.
        result.macroState = GrooveMacroState (context.density, context.humanize, context.accent);
        result.hasMacroState = true;
    }

    for (int lane = 0; lane < numLanes; ++lane)
    {
        const auto& state = context.lanes[idx (lane)];

        // Only the id and the pan are put back. The level, decay and tone of such a lane may
        // differ in the result, but the apply step does not write them while the lane is locked.
        if (state.soundLocked)
        {
            result.sampleId[idx (lane)] = state.sampleId;
            result.pan[idx (lane)] = state.pan;
        }

        // Groove and nudge go back together with the steps, so a kept pattern also keeps the feel
        // it was played with.
        if (state.patternLocked || keepCurrent)
        {
            result.grooveChoice[idx (lane)] = state.grooveChoice;
            result.nudge[idx (lane)] = state.nudge;
            result.velocity[idx (lane)] = context.currentVelocity[idx (lane)];
            result.timing[idx (lane)] = context.currentTiming[idx (lane)];
        }
    }

    // Remember the groove so later runs avoid repeating it.
    {
        // Built after the locked lanes are restored, so it describes the pattern as it will be
        // stored, and before the lock is taken, which then covers only the queue.
        const auto signature = makeRecentGrooveSignature (result.velocity, prepared, best);
        const juce::ScopedLock lock (recentGrooveLock);
        auto& queue = recentGrooveSignatures[idx (bankIndex (bank))];
        queue.push_back (signature);

        while (queue.size() > maxRecentGrooveSignatures)
            queue.pop_front();
    }

    result.stepGrid = static_cast<int> (grid);

    applyGrooveGenerationResult (bank, result, variation);
}

// Files are read and their root notes detected here, before the message-manager lock is taken.
TolvaneAudioProcessor::DecodedLaneSamples TolvaneAudioProcessor::decodeGeneratedLaneSamples (DrumBank bank,
                                                                                          const GrooveGenerationResult& result)
{
    // Lanes that need no new sample keep an empty entry; the apply step recognises them by their
    // null sample.
    DecodedLaneSamples decoded;

    if (! result.assignSamples)
        return decoded;

    for (int lane = 0; lane < numLanes; ++lane)
    {
        const auto id = result.sampleId[idx (lane)];
        auto& entry = decoded[idx (lane)];

        // A lane that already has this sample is not loaded again. The lookup stands last because
        // it also fills entry.point, which the loading below reads.
        if (id <= 0 || id == getAssignedSampleId (bank, lane) || ! findSamplePointById (id, entry.point))
            continue;

        entry.sample = loadSampleFromPath (entry.point.path);

        if (entry.sample != nullptr)
            entry.pitch = detectPitchFromLoadedSample (*entry.sample, entry.point.category);
    }

    return decoded;
}

void TolvaneAudioProcessor::applyGrooveGenerationResult (DrumBank bank, const GrooveGenerationResult& result, bool)
{
    // Files are decoded first, so the message thread waits only for the assignments.
    auto decoded = decodeGeneratedLaneSamples (bank, result);

    // Passing the current thread lets the wait end when that thread is told to exit. Without this,
    // a message thread waiting for the worker to stop and a worker waiting for the message thread
    // would block each other.
    const juce::MessageManagerLock messageLock (juce::Thread::getCurrentThread());

    if (! messageLock.lockWasGained())
        return;

    // A state applied since the request replaced the project the groove was made for: it is dropped.
    const juce::ScopedLock stateLock (stateApplyLock);
    // Tested with stateApplyLock already held, and the lock is kept through all the writes that
    // follow.
    if (isGrooveResultStale())
        return;

    // The slot is the one active now, which may differ from the slot that was active when the run
    // began.
    const auto slot = normalizePatternSlot (getActivePatternSlot());

    // A negative stepGrid means that no grid was chosen, and the slot keeps its own.
    if (result.stepGrid >= 0)
        patternStepGrids[idx (bankIndex (bank))][idx (slot)].store (result.stepGrid);

    if (result.hasMacroState)
        setGrooveMacroState (bank, slot, result.macroState);
    else
        setGrooveMacroStateToCurrent (bank, slot);

    if (result.assignSamples)
        for (int lane = 0; lane < numLanes; ++lane)
            if (auto& entry = decoded[idx (lane)]; entry.sample != nullptr && ! isLaneSoundLocked (bank, lane))
                storeLaneSampleAssignment (bank, lane, entry.point, std::move (entry.sample), entry.pitch, entry.point.id, 0);

    for (int lane = 0; lane < numLanes; ++lane)
    {
        const auto l = idx (lane);

        // The locks are read afresh and not taken from the context, so a lane locked while the run
        // was working is still left alone.
        if (! isLaneSoundLocked (bank, lane))
        {
            setLanePanValue (bank, lane, result.pan[l]);

            if (result.assignSamples || result.shapeSounds)
            {
                setLaneLevelValue (bank, lane, result.level[l]);
                setLaneDecayValue (bank, lane, result.decay[l]);
                setLaneToneValue (bank, lane, result.tone[l]);
            }
        }

        if (! isLanePatternLocked (bank, lane))
        {
            setLaneGrooveChoiceValue (bank, lane, result.grooveChoice[l]);
            setLaneNudgeValue (bank, lane, result.nudge[l]);

            for (int step = 0; step < numSteps; ++step)
            {
                setStepVelocity (bank, lane, step, result.velocity[l][idx (step)]);
                setStepTimingOffset (bank, lane, step, result.timing[l][idx (step)]);
            }
        }
    }
}
