/*
 * Works out a pan position for each drum lane from the style, the feel, the sample traits and how
 * much the lane plays. placeGeneratedPans forms one overall width, scales a small base value per
 * lane by activity and sound, and gives the result the sign of the style tilt or its opposite.
 * Lanes it does not assign stay at 0. A variation then mixes the new layout into the current pans.
 */
#include "generation/GenerationSettings.h"
#include "library/SampleAnalysis.h"

namespace tolvane
{
namespace
{
    using S = GenerationStyle;
    using F = GenerationFeel;
}

float panTiltForStyle (GenerationStyle style)
{
    return style == S::Trap || style == S::House || style == S::Pop || style == S::Disco ? 1.0f : -1.0f;
}

float panWidthForStyle (GenerationStyle style)
{
    switch (style)
    {
        case S::HipHop:        return 0.82f;
        case S::BoomBap:       return 0.78f;
        case S::Trap:          return 1.10f;
        case S::House:         return 1.08f;
        case S::Pop:           return 0.90f;
        case S::Disco:         return 1.02f;
        case S::MinimalHipHop: return 0.72f;
        case S::Universal:
        case S::Funk: case S::Rock: case S::Jazz: case S::Blues: case S::Latin: case S::Afro: case S::Reggae:
        case S::World:
        default:               return 0.92f;
    }
}

float panWidthForFeel (GenerationFeel feel)
{
    switch (feel)
    {
        case F::Tight:    return 0.74f;
        case F::Laidback: return 0.88f;
        case F::Swing:    return 0.96f;
        case F::Broken:   return 1.08f;
        case F::Rolling:  return 1.04f;
        case F::HalfTime: return 0.84f;
        case F::Random:
        default:          return 1.0f;
    }
}

std::array<float, numLanes> placeGeneratedPans (const GeneratedPanInputs& in)
{
    const auto tilt = panTiltForStyle (in.style);
    const auto drive = clamp01 (0.48f * in.humanize + 0.34f * in.swing + 0.18f * in.density);
    // drive lies in 0 to 1, so the first factor runs from 0.68 to 1.18. Trap with Broken at full
    // drive gives 1.18 * 1.10 * 1.08, about 1.40.
    const auto amount = (0.68f + 0.5f * drive) * panWidthForStyle (in.style) * panWidthForFeel (in.feel);

    auto traits = [&in] (int lane) -> const LaneTraits& { return in.traits[static_cast<size_t> (lane)]; };

    auto laneVelocitySum = [&in] (int lane)
    {
        float sum = 0.0f;
        if (in.velocities != nullptr && isValidLane (lane))
            for (auto v : (*in.velocities)[static_cast<size_t> (lane)])
                sum += v;
        return sum;
    };

    auto lanePanSpread = [&] (int lane, float base)
    {
        const auto& t = traits (lane);
        // A lane without hits, or null velocities, gives activity 0 and so a centred pan. A sum of
        // 4.5 or more gives the full spread.
        const auto activity = clamp01 (laneVelocitySum (lane) / 4.5f);
        // Low or long samples stay near the centre: a sub of 0.3125 is enough to fill the clamp
        // and leave a weight of 0.16.
        const auto weight = 1.0f - 0.84f * clamp01 (3.2f * t.sub + 1.1f * t.tail);
        const auto brightness = 0.82f + 0.30f * clamp01 (0.3f * t.transient + 1.2f * t.high + 0.4f * t.onsets);
        return juce::jlimit (0.0f, 0.42f, base * amount * activity * weight * brightness);
    };

    std::array<float, numLanes> pans {};
    auto pan = [&pans] (int lane) -> float& { return pans[static_cast<size_t> (lane)]; };

    const auto primary = in.primaryBackbeatLane;
    const auto secondary = in.secondaryBackbeatLane;

    // The backbeat lanes come first, so if one of them is lane 4 to 7, the placement further down
    // overwrites it.
    if (isValidLane (primary) && traits (primary).category == SampleCategory::Clap)
        pan (primary) = juce::jlimit (-0.1f, 0.1f, -tilt * lanePanSpread (primary, 0.06f));

    if (isValidLane (secondary) && laneVelocitySum (secondary) > 0.55f)
        pan (secondary) = juce::jlimit (-0.14f, 0.14f, -tilt * lanePanSpread (secondary, 0.1f));

    pan (4) = tilt * lanePanSpread (4, 0.18f);

    const auto& spark = traits (5);
    pan (5) = -tilt * lanePanSpread (5, spark.category == SampleCategory::Cymbal || spark.duration > 0.42f ? 0.3f : 0.26f);

    pan (6) = -tilt * lanePanSpread (6, 0.2f);

    const auto& texture = traits (7);
    const auto wide = texture.category == SampleCategory::FX || texture.tail > 0.34f || texture.duration > 0.44f
                   || texture.high > 0.42f;
    pan (7) = tilt * lanePanSpread (7, wide ? 0.3f : 0.22f);

    if (texture.sub > 0.12f || texture.category == SampleCategory::Kick)
        pan (7) *= 0.25f;

    // A current pan of 0.2 and a new one of -0.2 give 0.128 - 0.072 = 0.056. Lanes left at 0 above
    // keep 0.64 of their current pan.
    if (in.variation)
        for (size_t lane = 0; lane < pans.size(); ++lane)
            pans[lane] = juce::jlimit (-1.0f, 1.0f, 0.64f * in.currentPans[lane] + 0.36f * pans[lane]);

    return pans;
}

} // namespace tolvane
