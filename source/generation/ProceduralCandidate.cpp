/*
 * Fills the velocity and timing planes of one groove candidate by layering hits and then thinning
 * them. Each generateProceduralCandidate() call makes a fresh ProceduralBuilder, whose constructor
 * turns the context into densities and flags, and build() runs the passes on the shared candidate.
 * Motif, recipe, hat and genre layers come first, the Euclidean and texture passes fill gaps by
 * reading what is there, then timing, masking, anchors and clean-up reshape the result. The passes
 * depend on that order, and repeatable output for a seed depends on the order of random draws.
 */
#include "generation/GrooveCandidates.h"
#include "generation/GrooveIngredients.h"

#include <algorithm>
#include <cmath>

namespace tolvane
{
namespace
{
    using GS = GenerationStyle;
    using F = GenerationFeel;
    using PS = PatternStyle;

    float clamp01 (float x) { return juce::jlimit (0.0f, 1.0f, x); }
    float jmap01 (float x, float a, float b) { return a + x * (b - a); }
    size_t at (int i) { return static_cast<size_t> (i); }

    // One sine cycle per period: with period 16, step 4 gives about 1, step 8 about 0 and step 12
    // about -1. Raising a period below 1 to 1 avoids a modulo by zero.
    float centeredPhase (int step, int period)
    {
        const auto p = std::max (1, period);
        return std::sin (6.2831855f * static_cast<float> (step % p) / static_cast<float> (p));
    }

    // Maps a drive into 0 to 1, with 0 giving 0.5, so texturePass() can multiply it by a ceiling
    // and use it as a probability.
    float sigmoid (float x) { return 1.0f / (1.0f + std::exp (-x)); }

    // One call of the procedural generator: its planes, its inputs and the local operations on them.
    class ProceduralBuilder
    {
    public:
        // Keeps references to the context, its prepared state and the generator, so they must
        // outlive the builder. The body only derives numbers and flags and draws nothing from
        // random.
        ProceduralBuilder (const GrooveRunContext& c, juce::Random& r)
            : context (c), random (r), prepared (c.prepared), style (c.prepared.style), feel (c.prepared.feel),
              sp (c.prepared.styleProfile), fp (c.prepared.feelProfile), tp (c.prepared.tempoProfile),
              d (c.density), h (c.humanize), P (c.primaryBackbeatLane), S (c.secondaryBackbeatLane)
        {
            const auto& t = c.traits;
            // Either measure on either lane of a pair is enough, so one long sample in lane 0 or 1
            // sets the flag.
            lowHeavy = std::max (t[0].sub, t[1].sub) > 0.18f || std::max (t[0].duration, t[1].duration) > 0.42f;
            backbeatLong = std::max (t[2].tail, t[3].tail) > 0.34f || std::max (t[2].duration, t[3].duration) > 0.34f;
            openHatLong = t[5].tail > 0.32f || t[5].duration > 0.34f || t[5].category == SampleCategory::OpenHat
                       || t[5].category == SampleCategory::Cymbal;
            textureLong = t[7].category == SampleCategory::FX || t[7].tail > 0.38f || t[7].duration > 0.48f;

            const auto swing = c.swing;
            // At d = 0.5 outside Trap the density maps to 0.61 and swing 0.5 multiplies by 1.01,
            // so neutral profile factors give about 0.62. The clamp bounds the product whatever
            // those factors are.
            hat = juce::jlimit (0.18f, 0.98f, jmap01 (d, 0.34f, style == GS::Trap ? 0.96f : 0.88f) * fp.hatDensity
                                                  * tp.hatDensity * jmap01 (swing, 0.94f, 1.08f));
            orn = juce::jlimit (0.08f, 0.78f, jmap01 (d, 0.12f, 0.58f) * fp.ornamentDensity * tp.ornamentDensity
                                                  * jmap01 (swing, 0.82f, 1.18f));
            const auto tempo = c.generationTempo;
            // These two flags cannot both be true: sixteenths need House, Rolling, or Trap at 132
            // or faster, and each of those fails the quarter test. With neither set, hatLayer()
            // uses every second step.
            sixteenthHats = (style == GS::Trap && (tempo >= 132.0 || feel == F::Rolling)) || (style == GS::House && d > 0.68f)
                         || (feel == F::Rolling && d > 0.74f);
            quarterHats = tempo < 84.0 && style != GS::House && feel != F::Rolling;
            act = tp.activity;
            g = fp.ghostAmount;
        }

        // Call once per builder: hits accumulate in the candidate member and nothing here resets
        // it, so a second call would layer onto the first result.
        GrooveCandidate build()
        {
            pattern = selectPatternStyleForProfile (random, sp, fp, tp, d, prepared.fingerprint);
            const auto& motifs = motifBankFor (style);
            const auto& motif = motifs[at (chooseSkeletonMotif (motifs, prepared.fingerprint, context.variation,
                                                                 fp.variety, random))];
            chooseTemplate();

            // The motif goes down first because some recipes prune it with keep() before adding
            // their own hits. When lowHeavy is set, each lane 1 motif hit survives with chance
            // 0.54 and is scaled by 0.76.
            placeMotifLane (0, motif.low, 1.0f, 1.0f);
            placeMotifLane (1, motif.lowSupport, lowHeavy ? 0.54f : 0.84f, lowHeavy ? 0.76f : 0.88f);
            placeMotifLane (P, motif.backbeat, 1.0f, 1.0f);
            placeMotifLane (S, motif.backbeatSupport, backbeatLong && style != GS::House && style != GS::Pop ? 0.4f : 0.8f,
                            backbeatLong ? 0.72f : 0.86f);

            patternRecipe();
            hatLayer();
            openHatLayer();
            genreLayer();

            // Placed before the Euclidean layer so these steps count as occupied there, and before
            // timingPass() so they receive its offsets.
            if (sp.fourOnTheFloor)
                for (int s : { 0, 4, 8, 12 })
                    hit (0, s, 0.94f);
            if (sp.halfTimeBackbeat)
                hit (P, 8, 0.94f);

            // Both fill passes need the main hits in place, since they skip occupied steps.
            // Masking follows timing because it judges levels the template has already adjusted.
            // Anchors then bring main beats back up, and clean-up runs last to settle the
            // collisions they cause.
            euclideanLayer();
            texturePass();
            timingPass();
            maskingPass();
            anchors();

            // Added after masking, so it can refill a lane 4 step that was silenced there, yet
            // cleanUpPass() still clears it when lane 5 sounds on step 0.
            if (style != GS::Reggae && (d > 0.4f || pattern == PS::RollingKick || pattern == PS::FourOnTheFloor
                                       || style == GS::Rock || style == GS::Disco))
                hit (4, 0, 0.4f);

            cleanUpPass();
            return candidate;
        }

    private:
        float& vel (int lane, int step) { return candidate.velocity[at (lane)][at (step)]; }
        float& tim (int lane, int step) { return candidate.timing[at (lane)][at (step)]; }
        static bool inRange (int lane, int step) { return isValidLane (lane) && isValidStep (step); }

        // When morphing, the first pick is replaced by a blend of one template from each source
        // style, but its draw still advances random, so skipping it would shift later draws.
        // nextInt() needs a positive bound, so no bank used here may be empty.
        void chooseTemplate()
        {
            const auto& bank = grooveTemplateBankFor (style);
            groove = bank[at (random.nextInt (static_cast<int> (bank.size())))];

            if (prepared.morphing)
            {
                const auto& bankA = grooveTemplateBankFor (prepared.styleA);
                const auto& a = bankA[at (random.nextInt (static_cast<int> (bankA.size())))];
                const auto& bankB = grooveTemplateBankFor (prepared.styleB);
                const auto& b = bankB[at (random.nextInt (static_cast<int> (bankB.size())))];
                groove = blendGrooveTemplates (a, b, prepared.morphBlend);
            }
        }

        // Adds by maximum, so repeated calls never lower a step: a stored 0.9 stays when the new
        // level is 0.7. Timing is untouched. The shaping call receives random and runs before the
        // range check, so swapping the two could alter the draw sequence.
        void hit (int lane, int step, float v)
        {
            const auto shaped = shapeStepVelocity (context, random, v, step, 0.08f);
            if (inRange (lane, step))
                vel (lane, step) = std::max (vel (lane, step), shaped);
        }

        // Draws one number before deciding, whatever p is. nextFloat() is below 1, so p = 1 always
        // passes and p = 0 never does.
        void maybe (int lane, int step, float p, float v)
        {
            if (clamp01 (p) > random.nextFloat())
                hit (lane, step, v);
        }

        void bb (int step, float v, float p2 = 0.0f, float v2 = 0.0f)
        {
            hit (P, step, v);
            if (p2 > 0.0f)
                maybe (S, step, p2, v2);
        }

        // A probability of at least 0.999 short-circuits the test and uses no draw. Below that
        // each active step is decided separately, so a motif lane can come through partly.
        void placeMotifLane (int lane, const StepArray& steps, float p, float scale)
        {
            const auto pc = clamp01 (p);
            for (int s = 0; s < numSteps; ++s)
                if (steps[at (s)] > hitThreshold && (pc >= 0.999f || pc >= random.nextFloat()))
                    hit (lane, s, steps[at (s)] * scale);
        }

        // Timing is reset with velocity, since hit() leaves timing alone and a later hit on this
        // step would otherwise inherit the old offset.
        void clear (int lane, int step)
        {
            if (inRange (lane, step))
                vel (lane, step) = tim (lane, step) = 0.0f;
        }

        // Only removes: listed steps keep what they hold, even silence, so callers add any
        // required hits afterwards.
        void keep (int lane, std::initializer_list<int> steps)
        {
            for (int s = 0; s < numSteps; ++s)
                if (std::find (steps.begin(), steps.end(), s) == steps.end())
                    clear (lane, s);
        }

        // Softens a step and drops it if little is left. Factor 0.4 turns 0.5 into 0.2 and keeps
        // 0.58 of its timing, but turns 0.3 into 0.12, which is under the 0.14 floor and cleared.
        // A factor of 0 or less clears at once.
        void scale (int lane, int step, float f)
        {
            if (! inRange (lane, step))
                return;

            if (f > 0.0f)
            {
                vel (lane, step) *= f;
                tim (lane, step) *= clamp01 (0.18f + f);
                if (vel (lane, step) >= 0.14f)
                    return;
            }

            clear (lane, step);
        }

        // The clamp applies to the accumulated sum, so repeated nudges cannot move a step beyond
        // 0.24 either way.
        void nudgeTiming (int lane, int step, float delta)
        {
            if (inRange (lane, step))
                tim (lane, step) = juce::jlimit (-0.24f, 0.24f, tim (lane, step) + delta);
        }

        // Adds the chosen pattern over the motif: hit() gives the fixed skeleton and maybe() the
        // variation. At d = 0.5 the step 4 kick of StandardBackbeat has chance 0.24 + 0.08 = 0.32.
        // In each use here the lambdas give heavy or long samples the lower chance, which limits
        // overlapping tails.
        void patternRecipe()
        {
            const auto lh = [this] (float heavy, float light) { return lowHeavy ? heavy : light; };
            const auto bl = [this] (float longValue, float shortValue) { return backbeatLong ? longValue : shortValue; };

            switch (pattern)
            {
                case PS::StandardBackbeat:
                    hit (0, 0, .98f); hit (0, 8, .92f); maybe (0, 4, .24f + .16f * d, .72f); maybe (0, 12, .28f + .18f * d, .72f);
                    maybe (1, 6, lh (.12f, .22f), .56f); maybe (1, 14, lh (.14f, .26f), .58f); bb (4, .86f);
                    bb (12, .92f, bl (.08f, .16f), .42f);
                    break;
                case PS::SyncopatedKick:
                    keep (S, { 15 }); hit (0, 0, .96f); hit (0, 8, .92f); maybe (0, 5, .34f + .14f * d, .7f);
                    maybe (0, 12, .28f + .1f * d, .68f); maybe (1, 10, lh (.14f, .26f), .54f); bb (4, .84f); bb (12, .9f);
                    maybe (2, 15, .24f + .22f * g + .12f * h, .34f);
                    break;
                case PS::PushedKick:
                    hit (0, 0, .96f); maybe (0, 3, .52f, .72f); hit (0, 8, .88f); maybe (0, 10, .38f + .1f * d, .64f);
                    maybe (1, 13, .34f, .56f); bb (4, .82f); bb (12, .88f); maybe (S, 11, .2f, .42f);
                    break;
                case PS::RollingKick:
                    keep (S, { 4, 12 }); hit (0, 0, .98f); maybe (0, 6, .46f + .1f * d, .72f); maybe (0, 10, .42f + .12f * d, .7f);
                    maybe (0, 14, .36f + .14f * d, .72f); maybe (1, 11, lh (.1f, .18f), .5f); bb (4, .86f); bb (12, .92f);
                    break;
                case PS::FourOnTheFloor:
                    // Pruning comes first so that motif hits between the beats do not blur the
                    // four kicks; step 15 may survive as a pickup.
                    keep (0, { 0, 4, 8, 12, 15 }); keep (1, { 15 }); keep (P, { 4, 12 }); keep (S, { 4, 12 });
                    hit (0, 0, .96f); hit (0, 4, .9f); hit (0, 8, .96f); hit (0, 12, .9f); maybe (1, 15, lh (.1f, .18f), .52f);
                    bb (4, .78f, bl (.08f, .18f), .46f); bb (12, .84f, bl (.1f, .22f), .5f);
                    if (style == GS::House || style == GS::Disco)
                    {
                        const auto house = style == GS::House;
                        if (feel == F::Laidback)
                        {
                            maybe (0, 6, house ? .28f : .34f, .66f); maybe (0, 14, house ? .3f : .38f, .68f);
                            maybe (0, 15, house ? .16f : .2f, .56f);
                        }
                        else if (feel == F::Swing)
                        {
                            maybe (0, 6, .38f, .68f); maybe (0, 10, .28f, .62f); maybe (0, 14, .42f, .7f);
                        }
                        else if (feel == F::Rolling)
                        {
                            maybe (0, 6, .28f, .64f); maybe (0, 10, .32f, .66f); maybe (0, 14, .36f, .68f);
                        }
                    }
                    break;
                case PS::HalfTime:
                    // The backbeat moves to step 8, so motif hits on 4 and 12 must go or they
                    // would compete with it.
                    keep (0, { 0, 6, 10 }); keep (1, { 6, 10 }); keep (P, { 8, 15 }); keep (S, { 8 }); hit (0, 0, .98f);
                    maybe (0, 6, .36f + .1f * d, .74f); maybe (0, 10, .26f + .1f * d, .68f); bb (8, .96f, bl (.08f, .16f), .5f);
                    maybe (2, 15, .22f + .18f * g, .34f);
                    break;
                case PS::SplitBackbeat:
                // Also the fallback for a pattern value without its own case, so a basic skeleton
                // is still placed.
                default:
                    hit (0, 0, .96f); maybe (0, 5, .4f, .68f); maybe (0, 9, .42f, .62f); maybe (1, 3, .3f, .54f);
                    maybe (1, 13, .34f, .5f); bb (4, .8f); maybe (S, 12, .4f, .6f);
                    break;
            }
        }

        void hatLayer()
        {
            if (sixteenthHats)
            {
                for (int s = 0; s < numSteps; ++s)
                    maybe (4, s, juce::jlimit (0.22f, 0.92f, hat * (s % 2 == 1 ? 0.56f : 0.76f) + (s % 4 == 3 ? 0.1f : 0.0f)),
                           0.32f + 0.18f * hat);
            }
            else if (quarterHats)
            {
                for (int s : { 0, 4, 8, 12 })
                    hit (4, s, 0.38f + 0.1f * hat);
                if (d > 0.52f)
                    for (int s : { 2, 10 })
                        maybe (4, s, 0.42f, 0.34f + 0.12f * hat);
            }
            else
            {
                for (int s = 0; s < numSteps; s += 2)
                    maybe (4, s, juce::jlimit (0.36f, 0.9f, 0.54f + 0.34f * hat), 0.4f + 0.16f * hat);
            }
        }

        void openHatLayer()
        {
            // A long lane 5 sample uses small fixed chances that ignore act, so a busy tempo
            // profile cannot pile up tails. A short one scales: at act = 1.2, House step 2 has
            // about 0.29 instead of 0.1.
            const auto o = openHatLong;
            if (style == GS::House)
            {
                maybe (5, 2, o ? .1f : .24f * act, .56f); maybe (5, 10, o ? .12f : .26f * act, .58f);
            }
            else if (pattern == PS::HalfTime)
            {
                maybe (5, 14, o ? .08f : .16f * act, .54f);
            }
            else
            {
                maybe (5, 6, o ? .08f : .14f * act, .54f); maybe (5, 14, o ? .1f : .22f * act, .58f);
            }
        }

        // Runs after hatLayer() because several styles prune lane 4 to their own grid with keep()
        // and then make that grid certain. Styles in the empty group at the end add nothing here.
        void genreLayer()
        {
            const auto o = openHatLong;
            const auto lh = [this] (float heavy, float light) { return lowHeavy ? heavy : light; };

            switch (style)
            {
                case GS::Disco:
                    for (int s : { 2, 6, 10, 14 }) maybe (5, s, o ? .12f : .24f * act, .56f);
                    for (int s : { 3, 7, 11, 15 }) maybe (6, s, .42f * orn, .32f + .12f * d);
                    maybe (7, 15, .34f * orn, .3f + .1f * d);
                    break;
                case GS::Funk:
                    maybe (1, 3, lh (.12f, .26f), .52f); maybe (1, 6, lh (.1f, .24f), .5f); maybe (1, 11, lh (.1f, .22f), .48f);
                    maybe (2, 3, .18f + .22f * g, .28f + .08f * h); maybe (2, 15, .24f + .26f * g, .3f + .08f * h);
                    maybe (6, 6, .38f * orn, .3f + .12f * d); maybe (6, 14, .42f * orn, .32f + .12f * d);
                    break;
                case GS::Rock:
                    keep (4, { 0, 2, 4, 6, 8, 10, 12, 14 });
                    for (int s : { 0, 2, 4, 6, 8, 10, 12, 14 }) hit (4, s, .38f + .1f * hat);
                    maybe (0, 10, .34f + .12f * d, .72f); maybe (1, 14, lh (.08f, .2f), .52f);
                    break;
                case GS::Jazz:
                    keep (4, { 0, 3, 6, 8, 11, 14 });
                    for (int s : { 0, 3, 6, 8, 11, 14 }) hit (4, s, .28f + .08f * hat);
                    maybe (5, 4, o ? .08f : .18f, .42f); maybe (5, 12, o ? .1f : .24f, .46f);
                    maybe (2, 3, .18f + .18f * g, .26f + .08f * h); maybe (2, 7, .16f + .2f * g, .24f + .08f * h);
                    maybe (6, 6, .34f * orn, .28f + .1f * d); maybe (6, 14, .38f * orn, .3f + .1f * d);
                    break;
                case GS::Blues:
                    keep (4, { 0, 3, 4, 7, 8, 11, 12, 15 });
                    for (int s : { 0, 3, 4, 7, 8, 11, 12, 15 }) hit (4, s, .3f + .1f * hat);
                    maybe (5, 6, o ? .08f : .16f, .46f); maybe (5, 14, o ? .1f : .2f, .48f);
                    maybe (2, 15, .22f + .2f * g, .28f + .08f * h);
                    break;
                case GS::Latin:
                    // Softens the first backbeat, for example from 0.86 to about 0.53. The Latin
                    // anchors hit only step 12 on this lane, so they do not undo it.
                    scale (P, 4, .62f); maybe (1, 3, lh (.1f, .24f), .5f); maybe (1, 7, lh (.12f, .26f), .52f);
                    maybe (1, 11, lh (.12f, .22f), .5f); maybe (6, 2, .44f * orn, .3f + .12f * d);
                    maybe (6, 6, .42f * orn, .3f + .12f * d); maybe (6, 10, .44f * orn, .3f + .12f * d);
                    maybe (7, 3, .34f * orn, .28f + .12f * d); maybe (7, 11, .36f * orn, .28f + .12f * d);
                    break;
                case GS::Afro:
                    scale (P, 4, .68f); maybe (1, 5, lh (.1f, .24f), .5f); maybe (1, 9, lh (.12f, .22f), .48f);
                    maybe (1, 13, lh (.12f, .24f), .5f); maybe (6, 2, .42f * orn, .3f + .12f * d);
                    maybe (6, 6, .44f * orn, .3f + .12f * d); maybe (6, 10, .46f * orn, .3f + .12f * d);
                    maybe (7, 3, .34f * orn, .28f + .12f * d); maybe (7, 7, .34f * orn, .28f + .12f * d);
                    maybe (7, 15, .38f * orn, .3f + .12f * d);
                    break;
                case GS::Reggae:
                    keep (4, { 2, 6, 10, 14 });
                    for (int s : { 2, 6, 10, 14 }) hit (4, s, .3f + .08f * hat);
                    // A fourOnTheFloor profile puts lane 0 hits back on 4 and 12 later in build(),
                    // so the repeated clearing in anchors() is needed as well.
                    clear (0, 4); clear (0, 12); clear (1, 4); clear (1, 12); clear (P, 4); clear (S, 4);
                    hit (0, 8, .88f); hit (P, 8, .92f); maybe (6, 3, .34f * orn, .28f + .1f * d);
                    maybe (6, 11, .38f * orn, .3f + .1f * d); maybe (5, 14, o ? .08f : .14f, .44f);
                    break;
                case GS::World:
                    maybe (1, 3, lh (.1f, .2f), .48f); maybe (1, 11, lh (.12f, .24f), .5f); maybe (6, 2, .4f * orn, .3f + .12f * d);
                    maybe (6, 6, .36f * orn, .3f + .12f * d); maybe (7, 7, .32f * orn, .28f + .1f * d);
                    maybe (7, 15, .38f * orn, .3f + .12f * d);
                    break;
                case GS::Universal: case GS::HipHop: case GS::BoomBap: case GS::Trap: case GS::House: case GS::Pop:
                case GS::MinimalHipHop:
                default:
                    break;
            }
        }

        void euclideanLayer()
        {
            // Varies the pulse count by -1, 0 or +1 and the rotation by 0 or 1, so a style with 5
            // pulses can get 4, 5 or 6.
            const auto pulses = sp.euclidPulses + random.nextInt (3) - 1;
            const auto rotation = sp.euclidRotation + random.nextInt (2);
            const auto mask = makeEuclideanMask (pulses, rotation);

            for (int s = 0; s < numSteps; ++s)
            {
                // Any level above zero on lanes 0, P or S blocks the step, even one below
                // hitThreshold. Lane 1 is not tested, so ornaments may coincide with it.
                if (! mask[at (s)] || vel (0, s) > 0.0f || vel (P, s) > 0.0f || vel (S, s) > 0.0f)
                    continue;

                maybe (6, s, orn * act * (s % 4 == 3 ? 1.02f : 0.76f), .32f + .18f * d);
                maybe (7, s, (textureLong ? .26f : .44f) * orn * act * (s >= 12 ? 1.12f : 0.82f), .3f + .16f * d);
            }
        }

        // Four running values remember earlier steps, and each step turns them into chances for
        // filling silent lanes. Steps must go in ascending order, because each state builds on the
        // one before.
        void texturePass()
        {
            float lowPulse = 0.0f, hatSway = 0.0f, backbeatPressure = 0.0f, ornamentDrive = 0.0f;
            float previousHatLevel = 0.0f, previousOrnamentLevel = 0.0f;
            const auto ghostSum = sp.ghostAmount + fp.ghostAmount;
            const auto ornamentSum = sp.ornamentAmount + fp.ornamentAmount;

            for (int s = 0; s < numSteps; ++s)
            {
                const auto low = std::max (vel (0, s), vel (1, s));
                const auto back = std::max (vel (2, s), vel (3, s));
                const auto onBeat = s % 4 == 0 ? 1.0f : 0.0f;
                const auto offbeat = s % 2 == 1 ? 1.0f : 0.0f;
                const auto phase = centeredPhase (s, 16);
                const auto late = s >= 12 ? 1.0f : 0.0f;

                // Each state is a decayed copy of itself plus current inputs, and tanh keeps it
                // within -1 to 1. At step 0 with a kick of 0.98, d = 0.5 and no backbeat, lowPulse
                // is tanh(0.35 + 0.11 + 0.28 - 0.12), about 0.55; the next step carries over 0.66
                // of that.
                lowPulse = std::tanh (0.66f * lowPulse + 0.36f * low + 0.22f * d + 0.28f * onBeat - 0.22f * back - 0.12f);
                hatSway = std::tanh (0.72f * hatSway + 0.46f * previousHatLevel + 0.32f * offbeat + 0.2f * phase - 0.2f * low
                                     + 0.24f * sp.hatMotion * fp.swingPush);
                backbeatPressure = std::tanh (0.7f * backbeatPressure + 0.52f * back + 0.22f * previousOrnamentLevel
                                              + 0.18f * late - 0.14f * offbeat + 0.42f * ghostSum - 0.08f);
                ornamentDrive = std::tanh (0.63f * ornamentDrive + 0.28f * late + 0.2f * d + 0.48f * ornamentSum * act
                                           - 0.18f * phase - 0.04f);

                // A drive is not yet a chance: each test below multiplies it by a lane ceiling. A
                // hatDrive of 0.7 with hat = 0.6 gives 0.7 * 0.544, about 0.38.
                const auto hatDrive = sigmoid (1.02f * hatSway + 0.54f * lowPulse + 0.34f * offbeat + 1.06f * d - 0.42f * back - 0.18f);
                const auto openDrive = sigmoid (0.76f * ornamentDrive + 0.52f * hatSway + 2.0f * sp.openHatAmount
                                                + (s % 4 == 2 ? 0.26f : -0.12f) - 0.18f * low);
                const auto ghostDrive = sigmoid (0.84f * backbeatPressure + 0.3f * ornamentDrive + 1.8f * ghostSum * tp.ghostScale
                                                 + (s % 4 == 3 ? 0.18f : -0.1f));
                const auto percussionDrive = sigmoid (0.72f * ornamentDrive + 0.24f * lowPulse + 0.7f * d + 0.36f * fp.variety
                                                      + (s % 4 == 1 ? 0.12f : 0.0f) - 0.2f);

                // The level test short-circuits, so a lane that already sounds costs no draw and
                // the number of draws depends on the pattern so far.
                if (vel (4, s) <= hitThreshold && hatDrive * juce::jlimit (0.16f, 0.74f, 0.34f + 0.34f * hat) > random.nextFloat())
                    hit (4, s, 0.3f + 0.18f * hat);

                if (vel (5, s) <= hitThreshold && openDrive * act * (0.12f + sp.openHatAmount) > random.nextFloat())
                    hit (5, s, 0.42f + 0.12f * d);

                // Both lanes must be silent, so a ghost hit does not land on an existing backbeat,
                // and the ceiling holds its chance to 0.24 at most.
                if (vel (2, s) <= hitThreshold && vel (3, s) <= hitThreshold
                    && ghostDrive * juce::jlimit (0.04f, 0.24f, ghostSum * tp.ghostScale) > random.nextFloat())
                    hit (2, s, 0.18f + 0.1f * h);

                if (vel (6, s) <= hitThreshold && percussionDrive * act * (0.08f + 0.44f * orn) > random.nextFloat())
                    hit (6, s, 0.26f + 0.14f * d);

                if (late > 0.0f && vel (7, s) <= hitThreshold
                    && percussionDrive * act * (0.06f + ornamentSum) > random.nextFloat())
                    hit (7, s, 0.24f + 0.12f * d);

                // Read after the fills, so a hit just placed on this step influences the next
                // step's states.
                previousHatLevel = std::max (vel (4, s), vel (5, s));
                previousOrnamentLevel = std::max (vel (6, s), vel (7, s));
            }
        }

        // Offsets sounding steps and applies the template's velocity shape. Silent steps are
        // skipped, so a hit that anchors() later adds on one gets no swing from here.
        void timingPass()
        {
            const auto swing = context.swing;
            const auto k = fp.timingScale * tp.timingScale * context.swingTimingScale;

            for (int s = 0; s < numSteps; ++s)
            {
                // Odd steps get the full push and even steps a small opposite one. At swing 0.5
                // and swingPush 1 that is 0.5 * 1.04 = 0.52 against about -0.06. Each lane then
                // takes its own share, from 0.16 on lane 1 to 0.46 on lanes 4 and 5.
                const auto push = (s % 2 == 1 ? swing : -0.12f * swing) * (0.62f + 0.84f * swing) * fp.swingPush;
                const auto i = at (s);

                for (int lane = 0; lane < numLanes; ++lane)
                {
                    auto& v = vel (lane, s);
                    if (v <= hitThreshold)
                        continue;

                    float offset = 0.0f;
                    if (lane == 0)
                    {
                        v = clamp01 (v);
                        offset = 0.18f * push + groove.lowTiming[i] + sp.lowTimingBias;
                    }
                    else if (lane == 1)
                    {
                        v = clamp01 (0.88f * v);
                        offset = 0.16f * push + groove.lowTiming[i] + 0.72f * sp.lowTimingBias;
                    }
                    else if (lane <= 3)
                    {
                        // Decided before v is rescaled, so the ghost factor and the 0.01 shift
                        // apply to the same hits.
                        const auto soft = v < 0.42f;
                        v = clamp01 (v * (soft ? groove.ghostVelocity[i] : 1.0f));
                        offset = 0.24f * push + groove.backbeatTiming[i] + sp.backbeatTimingBias - (soft ? 0.01f : 0.0f);
                    }
                    else if (lane <= 5)
                    {
                        v = clamp01 (v * groove.hatVelocity[i]);
                        offset = 0.46f * push + groove.hatTiming[i] + sp.hatTimingBias + (lane == 5 ? 0.006f : 0.0f);
                    }
                    else
                    {
                        v = clamp01 (v * groove.ornamentVelocity[i]);
                        offset = 0.3f * push + groove.ornamentTiming[i] + sp.ornamentTimingBias + (lane == 7 ? 0.004f : 0.0f);
                    }

                    nudgeTiming (lane, s, offset * k);
                }
            }
        }

        // Ducks levels directly instead of through scale(), so timing stays and there is no 0.14
        // floor.
        void maskingPass()
        {
            for (int s = 0; s < numSteps; ++s)
            {
                const auto backStrong = std::max (vel (2, s), vel (3, s)) > 0.64f;
                const auto lowStrong = std::max (vel (0, s), vel (1, s)) > 0.84f;

                // Reductions multiply: lane 4 at 0.5 under a strong backbeat and a strong low hit
                // falls to 0.5 * 0.66 * 0.78, about 0.26. Lane 5 is ducked before the test below,
                // so a weakened hit there may no longer silence lane 4.
                if (backStrong) { vel (4, s) *= 0.66f; vel (5, s) *= 0.56f; }
                if (lowStrong)  vel (4, s) *= 0.78f;

                if (vel (5, s) > hitThreshold)
                {
                    vel (4, s) = 0.0f;
                    // The bounds stop at the ends of the pattern without wrapping. The following
                    // step is visited next, so its lane 4 level can be cut again.
                    if (s > 0)  vel (4, s - 1) *= openHatLong ? 0.3f : 0.68f;
                    if (s < 15) vel (4, s + 1) *= 0.56f;
                }

                if (lowHeavy && vel (0, s) > 0.0f && vel (1, s) > 0.0f)
                    vel (1, s) *= 0.5f;
            }
        }

        // Restores main beats that masking weakened; stronger ones stay because hit() keeps the
        // maximum. Some styles have no certain beat on a lane: Jazz, for one, only tries its two
        // backbeats.
        void anchors()
        {
            switch (style)
            {
                case GS::House:
                case GS::Disco:
                    hit (0, 0, .98f); hit (0, 4, .92f); hit (0, 8, .94f); hit (0, 12, .9f); hit (P, 4, .82f); hit (P, 12, .88f);
                    break;
                case GS::Rock:
                    hit (0, 0, .98f); hit (0, 8, .92f); maybe (0, 10, .4f, .7f); hit (P, 4, .9f); hit (P, 12, .96f);
                    break;
                case GS::Jazz:
                    maybe (P, 4, .38f, .56f); maybe (P, 12, .58f, .62f);
                    break;
                case GS::Blues:
                    hit (0, 0, .92f); maybe (0, 8, .62f, .76f); hit (P, 4, .8f); hit (P, 12, .88f);
                    break;
                case GS::Latin:
                    hit (0, 0, .92f); hit (P, 12, .82f); maybe (S, 4, .24f, .4f);
                    break;
                case GS::Afro:
                    hit (0, 0, .92f); hit (0, 8, .82f); maybe (P, 12, .34f, .52f); maybe (S, 4, .2f, .38f);
                    break;
                case GS::Reggae:
                    // Softens the first kick instead of lifting it, for example from 0.9 to 0.5,
                    // which leaves step 8 as the strong point.
                    scale (0, 0, .56f); clear (0, 4); clear (0, 12); clear (1, 4); clear (1, 12); hit (0, 8, .88f);
                    clear (P, 4); clear (S, 4); hit (P, 8, .96f);
                    break;
                case GS::World:
                    hit (0, 0, .9f); hit (P, 12, .8f); maybe (S, 4, .28f, .42f);
                    break;
                case GS::MinimalHipHop:
                    hit (0, 0, .98f);
                    if (feel == F::HalfTime)
                    {
                        clear (P, 4); clear (S, 4); hit (P, 8, .94f); maybe (0, 10, .22f + .08f * d, .66f);
                    }
                    else
                    {
                        hit (P, 4, .82f); hit (P, 12, .88f); maybe (0, 8, .74f, .72f); maybe (1, 15, .2f + .06f * d, .5f);
                    }
                    // Pruning this late also removes lane 4 fills that texturePass() placed off
                    // the grid. A zero factor makes scale() act as clear().
                    keep (4, { 0, 4, 8, 12, 14 }); maybe (4, 14, .34f + .08f * d, .34f);
                    maybe (5, 14, openHatLong ? .06f : .14f, .42f); maybe (6, 15, .34f * orn, .26f + .1f * d); scale (7, 7, 0.0f);
                    break;
                case GS::Universal: case GS::HipHop: case GS::BoomBap: case GS::Trap: case GS::Pop: case GS::Funk:
                default:
                    hit (0, 0, .98f);
                    // The order decides a profile with both flags set: it gets four kicks and no
                    // step 8 backbeat from this case.
                    if (sp.fourOnTheFloor)
                    {
                        hit (0, 4, .92f); hit (0, 8, .94f); hit (0, 12, .9f);
                    }
                    else if (sp.halfTimeBackbeat)
                    {
                        hit (P, 8, .96f);
                    }
                    else
                    {
                        hit (P, 4, .86f); hit (P, 12, .92f);
                    }
                    break;
            }
        }

        // Settles collisions one step at a time. The strong flags and backLevel are taken before
        // any change to the step, so later rules still judge it by those levels after a lane has
        // been cut.
        void cleanUpPass()
        {
            for (int s = 0; s < numSteps; ++s)
            {
                const auto lowStrong = std::max (vel (0, s), vel (1, s)) > 0.82f;
                const auto backLevel = std::max (vel (2, s), vel (3, s));
                const auto backStrong = backLevel > 0.7f;

                // The louder low lane wins, with ties going to lane 0. Without lowHeavy, lane 1 at
                // 0.5 drops to 0.2 and stays, while 0.3 drops to 0.12 and is cleared.
                if (vel (0, s) > hitThreshold && vel (1, s) > hitThreshold)
                {
                    if (vel (0, s) >= vel (1, s))
                        scale (1, s, lowHeavy ? 0.0f : 0.4f);
                    else
                        scale (0, s, 0.62f);
                }

                if (vel (2, s) > 0.52f && vel (3, s) > 0.52f)
                {
                    // A tie makes lane 3 the weaker one. House and Pop keep it as a quieter layer,
                    // while other styles remove it.
                    const auto weaker = vel (2, s) >= vel (3, s) ? 3 : 2;
                    if (style == GS::House || style == GS::Pop)
                        scale (weaker, s, 0.52f);
                    else
                        clear (weaker, s);
                }

                if (vel (5, s) > hitThreshold)
                {
                    clear (4, s);
                    scale (6, s, lowStrong || backStrong ? 0.45f : 0.68f);
                    scale (7, s, lowStrong || backStrong || textureLong ? 0.35f : 0.56f);
                    // Softened before its own turn comes, so consecutive lane 5 hits thin out: a
                    // following 0.5 becomes 0.21, and 0.3 falls under the floor and is cleared.
                    if (s < 15 && vel (5, s + 1) > hitThreshold)
                        scale (5, s + 1, 0.42f);
                }

                // Step 0, fourOnTheFloor profiles and the last four steps of a Broken feel may
                // keep the collision. Elsewhere lane 1 is given up first; only without it is a
                // lane 0 hit above 0.92 softened, for example from 0.95 to 0.72.
                if (! sp.fourOnTheFloor && lowStrong && backStrong && s != 0 && ! (feel == F::Broken && s >= 12))
                {
                    scale (6, s, .32f);
                    scale (7, s, .24f);
                    if (vel (1, s) > hitThreshold)
                        clear (1, s);
                    else if (vel (0, s) > 0.92f)
                        scale (0, s, .76f);
                }

                // With lane 2 this low, a backLevel above 0.66 comes from lane 3, so the faint hit
                // would be covered.
                if (vel (2, s) > hitThreshold && vel (2, s) < 0.34f && backLevel > 0.66f)
                    clear (2, s);

                std::array<std::pair<float, int>, 4> top {{ { vel (4, s), 4 }, { vel (5, s), 5 }, { vel (6, s), 6 }, { vel (7, s), 7 } }};
                std::stable_sort (top.begin(), top.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });
                // On a strong step with levels 0.5, 0.3 and 0.15, the 0.5 stays, the 0.3 is
                // cleared and the 0.15 remains because it is not above 0.18. The stable sort gives
                // ties to the lower lane.
                const size_t keepCount = lowStrong || backStrong ? 1 : 2;

                for (size_t i = keepCount; i < top.size(); ++i)
                    if (top[i].first > 0.18f)
                        clear (top[i].second, s);
            }
        }

        const GrooveRunContext& context;
        juce::Random& random;
        const PreparedGenerationState& prepared;
        const GenerationStyle style;
        const GenerationFeel feel;
        const StyleProfile& sp;
        const FeelProfile& fp;
        const TempoProfile& tp;
        const float d, h;
        const int P, S;

        bool lowHeavy = false, backbeatLong = false, openHatLong = false, textureLong = false;
        bool sixteenthHats = false, quarterHats = false;
        float hat = 0.0f, orn = 0.0f, act = 1.0f, g = 0.0f;
        PatternStyle pattern = PatternStyle::StandardBackbeat;
        // Filled by chooseTemplate() and read by timingPass(), so the choice must come first.
        GrooveTemplate groove;
        GrooveCandidate candidate;
    };
}

// The builder is a temporary that lives until the statement ends, so the references it holds stay
// valid throughout. Between calls only the state of random carries over.
GrooveCandidate generateProceduralCandidate (const GrooveRunContext& context, juce::Random& random)
{
    return ProceduralBuilder (context, random).build();
}

} // namespace tolvane
