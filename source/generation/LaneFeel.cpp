/*
 * Gives each lane a groove number and a timing nudge that suit a style, a feel, the density and
 * the swing. The feel sets the starting grooves and jittered nudges, the style then shifts the
 * nudges and redraws or replaces some grooves, and low or high swing finally remaps grooves. These
 * steps share one builder and must keep their order, since later ones read the grooves left by
 * earlier ones. They also share one random generator, so adding, removing or moving a draw changes
 * the later results for the same seed. Two finished settings can be blended lane by lane.
 */
#include "generation/GenerationSettings.h"

namespace tolvane
{
namespace
{
    using S = GenerationStyle;
    using F = GenerationFeel;

    // Scales the style's nudge deltas, not the feel's own base nudges: Tight shrinks them to 0.68
    // of their size, Laidback stretches them to 1.18.
    float feelNudgeFactor (F feel)
    {
        switch (feel)
        {
            case F::Tight:    return 0.68f;
            case F::Laidback: return 1.18f;
            case F::Swing:    return 1.08f;
            case F::Broken:   return 0.96f;
            case F::Rolling:  return 0.9f;
            case F::HalfTime: return 1.12f;
            case F::Random:
            default:          return 1.0f;
        }
    }

    float clampNudge (float nudge) { return juce::jlimit (-maxGeneratedNudge, maxGeneratedNudge, nudge); }

    // Nudge deltas of lanes 0..7 per style (Universal for anything unknown).
    const std::array<std::array<float, numLanes>, 16> styleNudgeDeltas {{
        {{ -0.006f, -0.003f, 0.014f, 0.01f, 0.004f, 0.008f, 0.008f, 0.01f }},    // Universal
        {{ -0.01f, -0.006f, 0.024f, 0.016f, 0.008f, 0.014f, 0.012f, 0.014f }},   // Hip Hop
        {{ -0.014f, -0.008f, 0.034f, 0.022f, 0.012f, 0.02f, 0.018f, 0.016f }},   // Boom Bap
        {{ -0.014f, -0.008f, 0.006f, 0.012f, -0.012f, -0.004f, 0.004f, 0.008f }}, // Trap
        {{ -0.002f, 0.001f, 0.008f, 0.016f, 0.012f, 0.02f, 0.01f, 0.012f }},     // House
        {{ -0.004f, -0.002f, 0.01f, 0.006f, 0.002f, 0.008f, 0.006f, 0.008f }},   // Pop
        {{ -0.004f, 0.002f, 0.012f, 0.018f, 0.014f, 0.024f, 0.014f, 0.016f }},   // Disco
        {{ -0.01f, -0.006f, 0.026f, 0.02f, 0.01f, 0.016f, 0.018f, 0.02f }},      // Funk
        {{ -0.006f, -0.002f, 0.012f, 0.008f, -0.004f, 0.004f, 0.004f, 0.006f }}, // Rock
        {{ -0.014f, -0.006f, 0.032f, 0.022f, 0.018f, 0.024f, 0.022f, 0.024f }},  // Jazz
        {{ -0.012f, -0.004f, 0.026f, 0.018f, 0.014f, 0.018f, 0.016f, 0.018f }},  // Blues
        {{ -0.006f, -0.002f, 0.018f, 0.016f, 0.01f, 0.016f, 0.02f, 0.024f }},    // Latin
        {{ -0.006f, -0.002f, 0.016f, 0.014f, 0.012f, 0.018f, 0.024f, 0.026f }},  // Afro
        {{ -0.02f, -0.01f, 0.036f, 0.024f, 0.012f, 0.018f, 0.02f, 0.02f }},      // Reggae
        {{ -0.008f, -0.002f, 0.018f, 0.014f, 0.01f, 0.014f, 0.02f, 0.022f }},    // World
        {{ -0.018f, -0.01f, 0.04f, 0.028f, 0.012f, 0.018f, 0.016f, 0.018f }},    // Minimal HipHop
    }};

    // Collects the settings while the steps run. It keeps a reference to the caller's generator,
    // which must outlive it, and limits each nudge it writes to the allowed range.
    class LaneFeelBuilder
    {
    public:
        LaneFeelBuilder (juce::Random& r, float scale) : random (r), nudgeScale (scale) {}

        // Replaces both the groove and the nudge of the lane. The jitter reaches 0.018 either way,
        // so a base of 0.06 gives 0.042 to 0.078 before limiting.
        void set (int lane, int groove, float base)
        {
            settings.grooves[idx (lane)] = groove;
            settings.nudges[idx (lane)] = jitterNudge (random, base, 0.018f);
        }

        // Chosen when the groove is given in braces. The groove is drawn before the jitter, so the
        // call uses two random values instead of one.
        void set (int lane, std::initializer_list<int> pool, float base)
        {
            set (lane, chooseGrooveFromPool (random, pool), base);
        }

        // Adds to the nudge already there, so it must follow set, which would overwrite it.
        // Limiting happens at both steps: what set cut off is gone before the delta is added.
        void addNudge (int lane, float delta)
        {
            settings.nudges[idx (lane)] = clampNudge (settings.nudges[idx (lane)] + delta * nudgeScale);
        }

        // Gives direct access to the groove, so style rules can change it without touching the
        // nudge or using a random value.
        int& groove (int lane) { return settings.grooves[idx (lane)]; }
        void draw (int lane, std::initializer_list<int> pool) { groove (lane) = chooseGrooveFromPool (random, pool); }

        juce::Random& random;
        float nudgeScale;
        LaneFeelSettings settings;

    private:
        static size_t idx (int lane) { return static_cast<size_t> (lane); }
    };

    // Lays down the base that the later steps adjust. Its lane nudges follow the feel: in Laidback
    // and HalfTime lanes 0 and 1 have negative bases, while lanes 2 and 3 have the largest
    // positive ones.
    void applyFeelSection (LaneFeelBuilder& b, F feel, float density, float swing)
    {
        switch (feel)
        {
            case F::Tight:
                b.set (0, 0, -0.02f); b.set (1, 0, -0.012f); b.set (2, 0, 0.014f); b.set (3, 0, 0.01f);
                b.set (4, 0, -0.014f); b.set (5, 0, -0.004f); b.set (6, 0, 0.0f); b.set (7, 0, 0.004f);
                break;
            case F::Laidback:
                b.set (0, 0, -0.028f); b.set (1, 0, -0.014f); b.set (2, 0, 0.06f); b.set (3, 0, 0.042f);
                b.set (4, { 2, 1 }, 0.016f); b.set (5, { 1, 3 }, 0.026f); b.set (6, { 1, 3 }, 0.02f);
                b.set (7, { 2, 1 }, 0.024f);
                break;
            case F::Swing:
                // Swing deepens the base of lane 0, from -0.0176 at swing 0 to -0.0264 at swing 1.
                b.set (0, 0, -0.022f * (0.8f + 0.4f * swing)); b.set (1, 0, -0.012f); b.set (2, 2, 0.034f);
                b.set (3, 1, 0.026f); b.set (4, { 1, 2, 4 }, 0.018f); b.set (5, { 1, 3 }, 0.026f);
                b.set (6, { 3, 1 }, 0.024f); b.set (7, { 4, 1 }, 0.028f);
                break;
            case F::Broken:
                b.set (0, { 0, 7 }, -0.01f); b.set (1, { 0, 7 }, -0.004f); b.set (2, { 0, 2 }, 0.024f);
                b.set (3, { 0, 1 }, 0.016f); b.set (4, { 9, 4, 8 }, 0.01f); b.set (5, { 3, 9 }, 0.018f);
                b.set (6, { 9, 8 }, 0.014f); b.set (7, { 9, 8, 4 }, 0.02f);
                break;
            case F::Rolling:
                b.set (0, 0, -0.01f); b.set (1, 0, -0.004f); b.set (2, { 0, 1 }, 0.018f); b.set (3, { 0, 1 }, 0.014f);
                b.set (4, { 3, 4, 1 }, 0.012f); b.set (5, { 3, 1, 4 }, 0.02f);
                // The two lanes switch pools at different densities: at 0.65 lane 6 already draws
                // from { 4, 5, 9 } while lane 7 still draws from { 3, 4 }.
                if (density > 0.62f) b.set (6, { 4, 5, 9 }, 0.022f); else b.set (6, { 3, 9 }, 0.022f);
                if (density > 0.68f) b.set (7, { 4, 6, 9 }, 0.028f); else b.set (7, { 3, 4 }, 0.028f);
                break;
            case F::HalfTime:
                b.set (0, 0, -0.03f); b.set (1, 0, -0.016f); b.set (2, 0, 0.068f); b.set (3, 0, 0.046f);
                b.set (4, { 13, 3 }, 0.012f); b.set (5, { 3, 13 }, 0.024f); b.set (6, { 0, 13, 9 }, 0.018f);
                b.set (7, { 0, 13, 9 }, 0.026f);
                break;
            // Sets nothing, so the lanes keep the builder's initial values until the style deltas
            // and style grooves are applied.
            case F::Random:
            default:
                break;
        }
    }

    // Changes grooves only; the nudges from the feel and the style deltas stay. Styles that draw
    // or assign a lane discard the feel's groove there, while Trap and Pop react to what the feel
    // chose.
    void applyStyleGrooves (LaneFeelBuilder& b, S style, F feel)
    {
        switch (style)
        {
            case S::Trap:
                // Only grooves 5 and 6 are redrawn, which the Rolling feel can give to lanes 6 and
                // 7 at high density.
                for (int lane = 4; lane < 8; ++lane)
                    if (b.groove (lane) == 5 || b.groove (lane) == 6)
                        b.draw (lane, { 1, 9, 7 });
                break;
            case S::House:
                // Lanes 0, 1 and 3 go to groove 0 under any feel, so Swing loses its groove 1 on
                // lane 3 but keeps groove 2 on lane 2.
                b.groove (0) = 0; b.groove (1) = 0; b.groove (3) = 0;
                if (feel == F::Tight) { b.groove (4) = 3; b.groove (5) = 3; }
                if (feel == F::HalfTime) { b.groove (4) = 1; b.groove (5) = 3; }
                break;
            case S::Pop:
                // Replaces groove 8, which the Broken feel can draw for lanes 4, 6 and 7, with a
                // fixed 4 and no random draw.
                for (int lane = 4; lane < 8; ++lane)
                    if (b.groove (lane) == 8)
                        b.groove (lane) = 4;
                break;
            case S::Disco:
                b.groove (0) = 0; b.groove (1) = 0; b.draw (4, { 3, 4, 1 }); b.draw (5, { 3, 1 });
                break;
            case S::Funk:
                b.draw (4, { 1, 4, 2 }); b.draw (5, { 1, 3 }); b.draw (6, { 4, 9, 1 }); b.draw (7, { 4, 8, 1 });
                break;
            case S::Rock:
                b.groove (4) = 0; b.groove (5) = 0; b.draw (6, { 0, 1 }); b.draw (7, { 0, 1 });
                break;
            case S::Jazz:
                b.draw (4, { 2, 1, 4 }); b.draw (5, { 1, 3 }); b.draw (6, { 4, 2, 9 }); b.draw (7, { 4, 1, 8 });
                break;
            case S::Blues:
                b.draw (4, { 1, 2, 3 }); b.draw (5, { 3, 1 });
                break;
            case S::Latin:
                b.draw (4, { 4, 1, 9 }); b.draw (5, { 3, 1 }); b.draw (6, { 9, 4, 8 }); b.draw (7, { 9, 4, 5 });
                break;
            case S::Afro:
                b.draw (4, { 4, 1, 9 }); b.draw (5, { 3, 1, 4 }); b.draw (6, { 9, 8, 4 }); b.draw (7, { 9, 5, 4 });
                break;
            case S::Reggae:
                b.draw (4, { 3, 13, 1 }); b.draw (5, { 3, 13 }); b.draw (6, { 4, 13, 9 }); b.draw (7, { 4, 13, 9 });
                break;
            case S::World:
                b.draw (4, { 3, 4, 1 }); b.draw (5, { 3, 1 }); b.draw (6, { 9, 4, 8 }); b.draw (7, { 9, 4, 5 });
                break;
            case S::MinimalHipHop:
                b.draw (4, { 0, 1, 13 }); b.draw (5, { 13, 3, 1 }); b.draw (6, { 13, 1, 0 }); b.draw (7, { 13, 1, 0 });
                break;
            case S::Universal:
            case S::HipHop:
            case S::BoomBap:
            default:
                break;
        }
    }

    // Maps a groove once and must not be repeated on its own result: 9 becomes 3, but a second
    // pass would turn that 3 into 1. Grooves not listed, such as 0 and 1, pass through.
    int simplifiedLaneGroove (int groove)
    {
        switch (groove)
        {
            case 2: case 7:                 return 0;
            case 3: case 4: case 13:        return 1;
            case 5: case 6: case 8: case 9: return 3;
            default:                        return groove;
        }
    }

    // The counterpart for high swing. The groove is read once, so a 0 that becomes 1 is not moved
    // on to 2 or 4; grooves such as 9 and 13 stay as they are.
    void varyLaneGroove (LaneFeelBuilder& b, int lane)
    {
        switch (b.groove (lane))
        {
            case 0: b.draw (lane, { 1, 3 }); break;
            case 1: b.draw (lane, { 2, 4 }); break;
            case 3: b.draw (lane, { 4, 2 }); break;
            default: break;
        }
    }
}

int chooseGrooveFromPool (juce::Random& random, std::initializer_list<int> pool)
{
    // nextInt needs a bound above zero, so an empty pool gives groove 0 without using a random
    // value.
    if (pool.size() == 0)
        return 0;

    return *(pool.begin() + random.nextInt (static_cast<int> (pool.size())));
}

// Centres the random value on zero, so the offset runs from -amount up to just under +amount, then
// limits the sum.
float jitterNudge (juce::Random& random, float base, float amount)
{
    return clampNudge (base + (random.nextFloat() - 0.5f) * amount * 2.0f);
}

LaneFeelSettings makeLaneFeelSettings (GenerationStyle style, GenerationFeel feel, float density, float swing,
                                       juce::Random& random)
{
    // The style's number is also its row in the delta table, so the rows must keep the enum's
    // order. A number outside 0 to 15 uses row 0 and the Universal groove rules.
    const auto styleIndex = static_cast<int> (style);
    const auto knownStyle = styleIndex >= 0 && styleIndex < 16;
    const auto safeStyle = knownStyle ? style : S::Universal;

    // Swing takes the scale from 0.58 to 1.38 times the feel factor. Laidback at swing 0.5 gives
    // 1.18 * 0.98, about 1.16, so Boom Bap's 0.034 on lane 2 adds about 0.039.
    LaneFeelBuilder b (random, feelNudgeFactor (feel) * (0.58f + 0.8f * juce::jlimit (0.0f, 1.0f, swing)));
    // Both limits are strict: a swing of exactly 0.28 or 0.72, or anything between, leaves the
    // grooves as the style set them.
    const auto lowSwing = swing < 0.28f;
    const auto highSwing = swing > 0.72f;

    applyFeelSection (b, feel, density, swing);

    const auto& deltas = styleNudgeDeltas[static_cast<size_t> (knownStyle ? styleIndex : 0)];
    for (int lane = 0; lane < numLanes; ++lane)
        b.addNudge (lane, deltas[static_cast<size_t> (lane)]);

    // Runs after the feel section, whose grooves some styles inspect, and before the swing step,
    // which remaps the style's choices too.
    applyStyleGrooves (b, safeStyle, feel);

    if (lowSwing)
    {
        for (int lane = 4; lane < 8; ++lane)
            b.groove (lane) = simplifiedLaneGroove (b.groove (lane));

        // Lanes 2 and 3 lose only groove 2, as set by the Swing feel on lane 2; a groove 1 on lane
        // 3 stays.
        for (int lane = 2; lane < 4; ++lane)
            if (b.groove (lane) == 2)
                b.groove (lane) = 0;
    }
    else if (highSwing)
    {
        // Also changes grooves a style has fixed: Rock's 0 on lanes 4 and 5 becomes 1 or 3 here.
        for (int lane = 4; lane < 8; ++lane)
            varyLaneGroove (b, lane);

        if (feel == F::Swing || feel == F::Laidback || safeStyle == S::House)
        {
            if (b.groove (4) == 0)
                b.draw (4, { 1, 3 });
            if (b.groove (5) == 0)
                b.draw (5, { 1, 4 });
        }
    }

    for (auto& nudge : b.settings.nudges)
        nudge = clampNudge (nudge);

    return b.settings;
}

// Mixes two settings: each groove is taken whole from one side, since groove numbers cannot be
// averaged, while nudges are blended.
LaneFeelSettings blendLaneFeelSettings (const LaneFeelSettings& a, const LaneFeelSettings& b, float t,
                                        juce::Random& random)
{
    LaneFeelSettings result;

    for (size_t lane = 0; lane < static_cast<size_t> (numLanes); ++lane)
    {
        // Drawn per lane, so lanes can take grooves from different sides. At t = 0 all come from
        // a, at t = 1 all from b, and at 0.25 each lane has about a one in four chance of b.
        const auto r = random.nextFloat();
        result.grooves[lane] = t > r ? b.grooves[lane] : a.grooves[lane];
        result.nudges[lane] = clampNudge (blendScalar (a.nudges[lane], b.nudges[lane], t));
    }

    return result;
}

} // namespace tolvane
