/*
 * Turns a style, a feel and a tempo into the numeric profiles that shape a groove, and blends two
 * profiles into one. Style and feel are looked up in constant tables by enum value. A tempo
 * profile starts as a copy of one of five bands, which is then shifted by style and by feel. The
 * blend functions interpolate numbers with a clamped position and take flags whole from one side.
 * No call leaves state behind for the next.
 */
#include "generation/GenerationSettings.h"

#include <cmath>

namespace tolvane
{
namespace
{
    using S = GenerationStyle;
    using F = GenerationFeel;

    // The values go into StyleProfile by position, so their order must stay equal to the order of
    // its fields. Many neighbours are plain floats, and swapping two of them would still compile.
    StyleProfile makeStyle (S style, PatternStyleWeights weights, float densityMin, float densityMax, float hatMotion,
                            float lowBias, float backbeatBias, float hatBias, float ornamentBias, float ghost,
                            float ornament, float openHat, int pulses, int rotation, bool fourOnTheFloor,
                            bool halfTimeBackbeat)
    {
        return { style, weights, densityMin, densityMax, hatMotion, lowBias, backbeatBias, hatBias, ornamentBias,
                 ghost, ornament, openHat, pulses, rotation, fourOnTheFloor, halfTimeBackbeat };
    }

    // styleProfileFor uses the enum value as the row number and does not look at the style stored
    // in the row, so the rows must keep the order of the enum. The seven weights of a row add up
    // to 1, except for MinimalHipHop with 0.94, so a sum of 1 is not a rule of this table.
    const std::array<StyleProfile, 16> styleProfiles {{
        makeStyle (S::Universal, { 0.2f, 0.15f, 0.13f, 0.15f, 0.14f, 0.1f, 0.13f }, 0.3f, 0.88f, 0.2f, -0.006f, 0.01f, -0.002f, 0.006f, 0.12f, 0.1f, 0.16f, 3, 0, false, false),
        makeStyle (S::HipHop, { 0.28f, 0.25f, 0.18f, 0.08f, 0.05f, 0.1f, 0.06f }, 0.34f, 0.78f, 0.28f, -0.014f, 0.02f, -0.005f, 0.01f, 0.18f, 0.14f, 0.12f, 4, 1, false, false),
        makeStyle (S::BoomBap, { 0.18f, 0.36f, 0.2f, 0.04f, 0.02f, 0.16f, 0.04f }, 0.3f, 0.72f, 0.42f, -0.018f, 0.028f, -0.004f, 0.014f, 0.26f, 0.16f, 0.1f, 3, 1, false, false),
        makeStyle (S::Trap, { 0.08f, 0.06f, 0.08f, 0.6f, 0.02f, 0.08f, 0.08f }, 0.54f, 0.96f, 0.16f, -0.01f, 0.01f, -0.014f, 0.008f, 0.12f, 0.24f, 0.18f, 5, 3, false, false),
        makeStyle (S::House, { 0.04f, 0.06f, 0.04f, 0.02f, 0.76f, 0.04f, 0.04f }, 0.58f, 0.94f, 0.06f, -0.004f, 0.006f, 0.0f, 0.008f, 0.08f, 0.12f, 0.26f, 4, 2, true, false),
        makeStyle (S::Pop, { 0.4f, 0.1f, 0.1f, 0.08f, 0.24f, 0.04f, 0.04f }, 0.34f, 0.76f, 0.08f, -0.006f, 0.012f, -0.002f, 0.006f, 0.08f, 0.1f, 0.18f, 3, 0, false, false),
        makeStyle (S::Disco, { 0.06f, 0.06f, 0.04f, 0.03f, 0.7f, 0.06f, 0.05f }, 0.54f, 0.92f, 0.08f, -0.004f, 0.008f, 0.0f, 0.01f, 0.1f, 0.14f, 0.26f, 4, 2, true, false),
        makeStyle (S::Funk, { 0.18f, 0.2f, 0.18f, 0.16f, 0.1f, 0.1f, 0.08f }, 0.36f, 0.84f, 0.18f, -0.01f, 0.018f, -0.004f, 0.01f, 0.18f, 0.14f, 0.18f, 4, 1, false, false),
        makeStyle (S::Rock, { 0.28f, 0.18f, 0.12f, 0.06f, 0.24f, 0.06f, 0.06f }, 0.34f, 0.82f, 0.1f, -0.006f, 0.012f, -0.002f, 0.006f, 0.1f, 0.1f, 0.16f, 4, 0, false, false),
        makeStyle (S::Jazz, { 0.12f, 0.22f, 0.18f, 0.1f, 0.12f, 0.14f, 0.12f }, 0.26f, 0.7f, 0.34f, -0.018f, 0.03f, -0.004f, 0.014f, 0.26f, 0.18f, 0.08f, 3, 1, false, false),
        makeStyle (S::Blues, { 0.18f, 0.22f, 0.18f, 0.08f, 0.12f, 0.14f, 0.08f }, 0.28f, 0.74f, 0.28f, -0.016f, 0.026f, -0.004f, 0.012f, 0.22f, 0.16f, 0.1f, 3, 1, false, false),
        makeStyle (S::Latin, { 0.1f, 0.1f, 0.08f, 0.18f, 0.18f, 0.18f, 0.18f }, 0.44f, 0.9f, 0.16f, -0.004f, 0.012f, 0.0f, 0.01f, 0.14f, 0.16f, 0.24f, 4, 2, false, false),
        makeStyle (S::Afro, { 0.12f, 0.12f, 0.1f, 0.18f, 0.16f, 0.16f, 0.16f }, 0.4f, 0.88f, 0.18f, -0.006f, 0.016f, -0.002f, 0.01f, 0.16f, 0.14f, 0.22f, 4, 2, false, false),
        makeStyle (S::Reggae, { 0.18f, 0.18f, 0.14f, 0.08f, 0.2f, 0.1f, 0.12f }, 0.24f, 0.74f, 0.2f, -0.012f, 0.024f, -0.004f, 0.01f, 0.18f, 0.14f, 0.14f, 3, 1, false, false),
        makeStyle (S::World, { 0.12f, 0.12f, 0.1f, 0.18f, 0.14f, 0.16f, 0.18f }, 0.34f, 0.86f, 0.18f, -0.008f, 0.018f, -0.002f, 0.01f, 0.16f, 0.14f, 0.2f, 4, 2, false, false),
        makeStyle (S::MinimalHipHop, { 0.16f, 0.24f, 0.08f, 0.02f, 0.0f, 0.4f, 0.04f }, 0.18f, 0.56f, 0.34f, -0.018f, 0.034f, -0.008f, 0.018f, 0.1f, 0.08f, 0.08f, 2, 1, false, true),
    }};

    // The rows follow the enum order too. These weights are signed shifts, unlike the shares in
    // the style table. The Random row holds 0 for weights, offsets and amounts and 1 for densities
    // and timing, and it also serves as the fallback for a feel out of range.
    const std::array<FeelProfile, 7> feelProfiles {{
        { F::Random, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f },
        { F::Tight, { 0.24f, -0.06f, -0.08f, -0.06f, 0.12f, -0.04f, -0.14f }, -0.02f, 0.86f, 0.84f, -0.04f, -0.06f, 0.58f, 0.74f, 0.02f },
        { F::Laidback, { -0.04f, 0.18f, 0.04f, -0.02f, -0.08f, 0.18f, -0.02f }, -0.03f, 0.9f, 0.88f, 0.04f, 0.08f, 0.92f, 1.12f, 0.08f },
        { F::Swing, { -0.06f, 0.38f, 0.02f, -0.06f, 0.08f, 0.04f, -0.04f }, 0.0f, 1.0f, 0.94f, 0.04f, 0.04f, 1.22f, 1.16f, 0.06f },
        { F::Broken, { -0.08f, 0.04f, 0.3f, -0.04f, -0.1f, 0.02f, 0.18f }, 0.0f, 0.94f, 1.14f, 0.1f, 0.06f, 0.94f, 1.18f, 0.18f },
        { F::Rolling, { -0.08f, 0.14f, 0.06f, 0.16f, 0.12f, -0.02f, 0.02f }, 0.04f, 1.18f, 1.1f, 0.06f, 0.02f, 1.08f, 1.08f, 0.12f },
        { F::HalfTime, { -0.02f, 0.04f, -0.02f, -0.06f, -0.16f, 0.44f, -0.04f }, -0.08f, 0.78f, 0.92f, 0.08f, 0.06f, 0.84f, 1.1f, 0.1f },
    }};

    TempoProfile makeTempoBand (PatternStyleWeights weights, float densityOffset, float hatDensity,
                                float ornamentDensity, float activity, float ghostScale, float timingScale,
                                float timingSpread, float candidateScale, int hatMin, int hatMax, int ornamentMax,
                                bool busy)
    {
        TempoProfile band;
        band.patternStyleWeights = weights;
        band.densityOffset = densityOffset;
        band.hatDensity = hatDensity;
        band.ornamentDensity = ornamentDensity;
        band.activity = activity;
        band.ghostScale = ghostScale;
        band.timingScale = timingScale;
        band.timingSpread = timingSpread;
        band.candidateScale = candidateScale;
        band.hatHitsMin = hatMin;
        band.hatHitsMax = hatMax;
        band.ornamentHitsMax = ornamentMax;
        // Pushed kicks start out allowed in all bands; tempoProfileFor withdraws them for some
        // styles in the fastest one. The adjustments leave allowSplitBackbeat alone, so it stays
        // false in the profiles tempoProfileFor returns.
        band.allowPushedKick = true;
        band.allowSplitBackbeat = false;
        band.allowBusyPatterns = busy;
        return band;
    }

    // Bands start at 64, 82, 96, 118 and 136 BPM.
    const std::array<TempoProfile, 5> tempoBands {{
        makeTempoBand ({ 0.12f, 0.04f, -0.02f, -0.24f, -0.18f, 0.26f, -0.42f }, -0.1f, 0.72f, 0.68f, 0.72f, 1.16f, 1.1f, 1.06f, 1.12f, 4, 8, 3, false),
        makeTempoBand ({ 0.08f, 0.06f, 0.0f, -0.14f, -0.08f, 0.14f, -0.26f }, -0.04f, 0.86f, 0.82f, 0.84f, 1.08f, 1.06f, 1.04f, 1.06f, 5, 9, 4, false),
        makeTempoBand ({ 0.02f, 0.04f, 0.02f, 0.0f, 0.0f, 0.02f, -0.12f }, 0.0f, 1.0f, 0.96f, 0.96f, 1.0f, 1.0f, 1.0f, 1.0f, 6, 11, 4, true),
        makeTempoBand ({ 0.08f, 0.0f, -0.04f, 0.1f, 0.12f, -0.1f, -0.22f }, 0.04f, 1.08f, 0.98f, 1.02f, 0.92f, 0.96f, 0.96f, 1.06f, 8, 13, 5, true),
        makeTempoBand ({ 0.1f, -0.02f, -0.12f, 0.18f, 0.14f, -0.18f, -0.36f }, 0.06f, 1.14f, 1.0f, 1.08f, 0.82f, 0.92f, 0.92f, 1.1f, 10, 15, 4, true),
    }};

    // Lower bounds are inclusive: 95.9 falls in band 1 and 96.0 in band 2. The tempo must be a
    // real number, because NaN fails all four comparisons and would land in the fastest band.
    size_t tempoBandIndex (double bpm)
    {
        if (bpm < 82.0)  return 0;
        if (bpm < 96.0)  return 1;
        if (bpm < 118.0) return 2;
        if (bpm < 136.0) return 3;
        return 4;
    }

    // Weights are changed by adding, densities and scales by multiplying. Trap at 140 BPM ends
    // with w[3] = 0.18 + 0.16 = 0.34 and hatDensity = 1.14 * 1.08, about 1.23. Nothing is clamped,
    // so weights can be negative: House at 70 BPM has w[6] = -0.42 - 0.12 = -0.54.
    void applyStyleTempoAdjustments (TempoProfile& p, S style, double bpm)
    {
        auto& w = p.patternStyleWeights;

        switch (style)
        {
            case S::HipHop:
                w[1] += 0.06f; w[3] -= 0.10f; w[4] -= 0.08f; p.ornamentDensity *= 0.92f;
                break;
            case S::BoomBap:
                // The share for w[5] changes at 90 BPM, inside band 1, so two tempos of the same
                // band can differ: 85 BPM gives 0.14 + 0.08 = 0.22 and 92 BPM gives 0.14 + 0.02 =
                // 0.16.
                w[1] += 0.10f; w[5] += bpm < 90.0 ? 0.08f : 0.02f; w[3] -= 0.18f; w[4] -= 0.12f;
                p.ornamentDensity *= 0.88f;
                break;
            case S::Trap:
                // The two tests have different limits. From 100 up to 120 BPM both weights get
                // their smaller share, 0.08 and 0.04.
                w[3] += bpm >= 120.0 ? 0.16f : 0.08f; w[5] += bpm < 100.0 ? 0.12f : 0.04f; w[4] -= 0.12f;
                // This overrides the band: the two slowest bands forbid busy patterns, yet Trap
                // gets them at any tempo.
                p.hatDensity *= 1.08f; p.activity *= 1.08f; p.allowBusyPatterns = true;
                break;
            case S::House:
                w[4] += 0.22f; w[0] += 0.06f; w[5] -= 0.16f; w[6] -= 0.12f;
                p.hatDensity *= 1.06f; p.ornamentDensity *= 0.92f;
                break;
            case S::Pop:
                w[0] += 0.10f; w[1] += 0.04f; w[2] -= 0.06f; w[6] -= 0.16f;
                p.ornamentDensity *= 0.86f; p.activity *= 0.92f;
                break;
            case S::Disco:
                w[4] += 0.20f; w[1] += 0.08f; w[0] += 0.04f; w[5] -= 0.10f;
                p.hatDensity *= 1.1f; p.ornamentDensity *= 1.02f; p.activity *= 1.06f;
                break;
            case S::Funk:
                w[1] += 0.12f; w[2] += 0.10f; w[3] += 0.06f; w[4] -= 0.12f;
                p.hatDensity *= 1.02f; p.ornamentDensity *= 1.1f; p.ghostScale *= 1.08f; p.activity *= 1.04f;
                break;
            case S::Rock:
                w[0] += 0.16f; w[4] += 0.10f; w[1] -= 0.04f; w[3] -= 0.12f; w[5] -= 0.08f;
                // The reverse of Trap: busy patterns are off even in the three faster bands, which
                // allow them.
                p.ornamentDensity *= 0.84f; p.activity *= 0.88f; p.allowBusyPatterns = false;
                break;
            case S::Jazz:
                w[1] += 0.22f; w[2] += 0.08f; w[4] -= 0.16f; w[3] -= 0.08f; w[5] += 0.08f;
                p.hatDensity *= 0.9f; p.ornamentDensity *= 1.12f; p.ghostScale *= 1.18f; p.timingSpread *= 1.1f;
                break;
            case S::Blues:
                w[1] += 0.18f; w[5] += 0.10f; w[4] -= 0.10f; w[3] -= 0.04f;
                p.hatDensity *= 0.92f; p.ornamentDensity *= 0.96f; p.ghostScale *= 1.1f; p.timingSpread *= 1.08f;
                break;
            case S::Latin:
                w[2] += 0.18f; w[3] += 0.10f; w[1] += 0.06f; w[4] -= 0.08f;
                p.ornamentDensity *= 1.18f; p.activity *= 1.1f; p.hatDensity *= 1.02f; p.allowBusyPatterns = true;
                break;
            case S::Afro:
                w[2] += 0.14f; w[3] += 0.12f; w[1] += 0.08f; w[4] -= 0.08f;
                p.ornamentDensity *= 1.22f; p.activity *= 1.08f; p.hatDensity *= 1.04f; p.ghostScale *= 1.04f;
                break;
            case S::Reggae:
                w[5] += 0.20f; w[1] += 0.10f; w[4] -= 0.18f; w[3] -= 0.10f;
                p.hatDensity *= 0.82f; p.ornamentDensity *= 1.02f; p.timingScale *= 1.08f; p.timingSpread *= 1.14f;
                p.activity *= 0.92f;
                break;
            case S::World:
                w[2] += 0.12f; w[3] += 0.08f; w[1] += 0.10f; w[4] -= 0.04f;
                p.ornamentDensity *= 1.14f; p.activity *= 1.06f; p.ghostScale *= 1.04f;
                break;
            case S::MinimalHipHop:
                w[1] += 0.10f; w[3] -= 0.18f; w[4] -= 0.22f; w[5] += 0.18f; w[6] -= 0.10f;
                p.hatDensity *= 0.78f; p.ornamentDensity *= 0.72f; p.activity *= 0.84f; p.ghostScale *= 0.9f;
                // No other style or feel changes candidateScale. At 70 BPM it becomes 1.12 * 1.1 =
                // 1.232.
                p.timingScale *= 1.1f; p.timingSpread *= 1.12f; p.candidateScale *= 1.1f; p.allowBusyPatterns = false;
                break;
            case S::Universal:
            default:
                break;
        }
    }

    // Uses the same scheme of adding and multiplying. No field is added to in one pass and
    // multiplied in the other, so the order of the style and feel passes matters for float
    // rounding at most.
    void applyFeelTempoAdjustments (TempoProfile& p, F feel, double bpm)
    {
        auto& w = p.patternStyleWeights;

        switch (feel)
        {
            case F::Tight:
                p.activity *= 0.84f; p.ghostScale *= 0.84f; p.timingScale *= 0.88f; p.timingSpread *= 0.88f;
                break;
            case F::Laidback:
                p.hatDensity *= 0.94f; p.ghostScale *= 1.14f; p.timingScale *= 1.08f; p.timingSpread *= 1.08f;
                break;
            case F::Swing:
                w[1] += 0.12f; w[0] -= 0.04f; p.timingSpread *= 1.1f;
                break;
            case F::Broken:
                w[2] += bpm < 132.0 ? 0.12f : 0.04f; w[6] -= 0.08f; p.activity *= 1.04f;
                break;
            case F::Rolling:
                // The gain on w[3] starts at 112 BPM, inside band 2, which runs from 96 up to 118.
                p.hatDensity *= 1.1f; p.activity *= 1.06f; w[3] += bpm >= 112.0 ? 0.08f : 0.0f;
                break;
            case F::HalfTime:
                // The offset comes on top of the band's own: at 70 BPM it is -0.1 - 0.04 = -0.14.
                // The densityOffset in the feel table is a separate value and is not included
                // here.
                w[5] += 0.22f; w[3] -= 0.06f; p.densityOffset -= 0.04f; p.hatDensity *= 0.84f; p.activity *= 0.88f;
                break;
            case F::Random:
            default:
                break;
        }
    }

    // Matters from 136 BPM up; below that the flag set by makeTempoBand stands for all styles.
    bool fastBandAllowsPushedKick (S style)
    {
        return style == S::Trap || style == S::House || style == S::Disco || style == S::Latin || style == S::Afro
            || style == S::World;
    }
}

const StyleProfile& styleProfileFor (GenerationStyle style)
{
    const auto index = static_cast<int> (style);
    // The result is a reference into the table, so it stays valid after the call. A value outside
    // 0 to 15 gives the Universal row. The 16 must grow with the table, or a new row could not be
    // reached.
    return styleProfiles[static_cast<size_t> (index >= 0 && index < 16 ? index : 0)];
}

const FeelProfile& feelProfileFor (GenerationFeel feel)
{
    const auto index = static_cast<int> (feel);
    return feelProfiles[static_cast<size_t> (index >= 0 && index < 7 ? index : 0)];
}

TempoProfile tempoProfileFor (double tempo, GenerationStyle style, GenerationFeel feel)
{
    // A tempo that is not finite, or is 1 or less, becomes 120, while other extremes are clamped:
    // 0 gives 120, 20 gives 64 and 200 gives 172. The finite test also keeps NaN away from
    // tempoBandIndex.
    const auto bpm = juce::jlimit (64.0, 172.0, std::isfinite (tempo) && tempo > 1.0 ? tempo : 120.0);
    const auto band = tempoBandIndex (bpm);

    // This has to be a copy, since the adjustments below modify it in place and the table is
    // shared by all calls.
    auto profile = tempoBands[band];
    profile.bpm = bpm;

    if (band == 4)
        profile.allowPushedKick = fastBandAllowsPushedKick (style);

    applyStyleTempoAdjustments (profile, style, bpm);
    applyFeelTempoAdjustments (profile, feel, bpm);
    return profile;
}

// A position outside 0 to 1 does not extrapolate: 0.25 and 0.5 at t = 1.5 give 0.5.
float blendScalar (float a, float b, float t)
{
    return a + (b - a) * juce::jlimit (0.0f, 1.0f, t);
}

// Keeps the tempo in double precision. An int converts equally well to float and double, so
// integer fields must be cast before a call or the choice of overload is ambiguous.
double blendScalar (double a, double b, float t)
{
    return a + (b - a) * static_cast<double> (juce::jlimit (0.0f, 1.0f, t));
}

StyleProfile blendStyleProfiles (const StyleProfile& a, const StyleProfile& b, float t, GenerationStyle style)
{
    StyleProfile r;
    // The label comes from the caller, since a mix belongs to neither input alone.
    r.style = style;
    r.patternStyleWeights = blendArray (a.patternStyleWeights, b.patternStyleWeights, t);
    r.densityMin = blendScalar (a.densityMin, b.densityMin, t);
    r.densityMax = blendScalar (a.densityMax, b.densityMax, t);
    r.hatMotion = blendScalar (a.hatMotion, b.hatMotion, t);
    r.lowTimingBias = blendScalar (a.lowTimingBias, b.lowTimingBias, t);
    r.backbeatTimingBias = blendScalar (a.backbeatTimingBias, b.backbeatTimingBias, t);
    r.hatTimingBias = blendScalar (a.hatTimingBias, b.hatTimingBias, t);
    r.ornamentTimingBias = blendScalar (a.ornamentTimingBias, b.ornamentTimingBias, t);
    r.ghostAmount = blendScalar (a.ghostAmount, b.ghostAmount, t);
    r.ornamentAmount = blendScalar (a.ornamentAmount, b.ornamentAmount, t);
    r.openHatAmount = blendScalar (a.openHatAmount, b.openHatAmount, t);
    // Whole numbers are blended as floats and then rounded. HipHop to Trap at t = 0.3 gives 4.3
    // pulses, so 4, and a rotation of 1.6, so 2. The limit holds the pulses within 0 to 16
    // whatever the inputs contain.
    r.euclidPulses = juce::jlimit (0, 16, juce::roundToInt (blendScalar (static_cast<float> (a.euclidPulses),
                                                                         static_cast<float> (b.euclidPulses), t)));
    r.euclidRotation = juce::roundToInt (blendScalar (static_cast<float> (a.euclidRotation),
                                                      static_cast<float> (b.euclidRotation), t));
    // A flag has no middle value, so both switch to b together once t reaches 0.5.
    const auto fromB = t >= 0.5f;
    r.fourOnTheFloor = fromB ? b.fourOnTheFloor : a.fourOnTheFloor;
    r.halfTimeBackbeat = fromB ? b.halfTimeBackbeat : a.halfTimeBackbeat;
    return r;
}

// Has no integers or flags to handle, so the blend has no rounding and no switch point at 0.5.
FeelProfile blendFeelProfiles (const FeelProfile& a, const FeelProfile& b, float t, GenerationFeel feel)
{
    FeelProfile r;
    r.feel = feel;
    r.patternStyleWeights = blendArray (a.patternStyleWeights, b.patternStyleWeights, t);
    r.densityOffset = blendScalar (a.densityOffset, b.densityOffset, t);
    r.hatDensity = blendScalar (a.hatDensity, b.hatDensity, t);
    r.ornamentDensity = blendScalar (a.ornamentDensity, b.ornamentDensity, t);
    r.ornamentAmount = blendScalar (a.ornamentAmount, b.ornamentAmount, t);
    r.ghostAmount = blendScalar (a.ghostAmount, b.ghostAmount, t);
    r.swingPush = blendScalar (a.swingPush, b.swingPush, t);
    r.timingScale = blendScalar (a.timingScale, b.timingScale, t);
    r.variety = blendScalar (a.variety, b.variety, t);
    return r;
}

TempoProfile blendTempoProfiles (const TempoProfile& a, const TempoProfile& b, float t)
{
    // Bands 1 and 3 at t = 0.4 give hat limits of 6.2 and 10.6, so 6 and 11. Both limits use the
    // same t, so the minimum stays at or below the maximum if it does so in both inputs.
    auto blendInt = [t] (int x, int y)
    {
        return juce::roundToInt (blendScalar (static_cast<float> (x), static_cast<float> (y), t));
    };

    TempoProfile r;
    // No band is looked up for the blended tempo, so the other fields can differ from what
    // tempoProfileFor returns at that bpm.
    r.bpm = blendScalar (a.bpm, b.bpm, t);
    r.patternStyleWeights = blendArray (a.patternStyleWeights, b.patternStyleWeights, t);
    r.densityOffset = blendScalar (a.densityOffset, b.densityOffset, t);
    r.hatDensity = blendScalar (a.hatDensity, b.hatDensity, t);
    r.ornamentDensity = blendScalar (a.ornamentDensity, b.ornamentDensity, t);
    r.activity = blendScalar (a.activity, b.activity, t);
    r.ghostScale = blendScalar (a.ghostScale, b.ghostScale, t);
    r.timingScale = blendScalar (a.timingScale, b.timingScale, t);
    r.timingSpread = blendScalar (a.timingSpread, b.timingSpread, t);
    r.candidateScale = blendScalar (a.candidateScale, b.candidateScale, t);
    r.hatHitsMin = blendInt (a.hatHitsMin, b.hatHitsMin);
    r.hatHitsMax = blendInt (a.hatHitsMax, b.hatHitsMax);
    r.ornamentHitsMax = blendInt (a.ornamentHitsMax, b.ornamentHitsMax);
    const auto fromB = t >= 0.5f;
    r.allowPushedKick = fromB ? b.allowPushedKick : a.allowPushedKick;
    r.allowSplitBackbeat = fromB ? b.allowSplitBackbeat : a.allowSplitBackbeat;
    r.allowBusyPatterns = fromB ? b.allowBusyPatterns : a.allowBusyPatterns;
    return r;
}

} // namespace tolvane
