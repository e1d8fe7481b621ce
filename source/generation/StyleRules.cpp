/*
 * Decides whether a finished groove still counts as its style. The style is first mapped to one
 * hard rule, tested on fixed steps of the velocity grid; the THUMP lane, index 0, is then measured
 * against limits gathered from the style's low-end archetypes. The strictest check runs both in
 * that order and adds a per-step test, while the hit count can also be tested alone. No state is
 * kept here, so the archetype limits are gathered anew at each call.
 */
#include "generation/StyleRules.h"

#include "generation/ArchetypeBanks.h"
#include "generation/GrooveRun.h"

#include <algorithm>

namespace tolvane
{

StyleHardRule styleHardRuleFor (GenerationStyle style)
{
    using S = GenerationStyle;

    switch (style)
    {
        case S::House: case S::Disco:
            return StyleHardRule::FourOnTheFloor;
        case S::Reggae:
            return StyleHardRule::OneDrop;
        case S::HipHop: case S::BoomBap: case S::Pop: case S::Funk: case S::Rock: case S::Blues: case S::MinimalHipHop:
            return StyleHardRule::Backbeat;
        case S::Universal: case S::Trap: case S::Jazz: case S::Latin: case S::Afro: case S::World:
        default:
            return StyleHardRule::None;
    }
}

bool keepsStyleHardRule (GenerationStyle style, GenerationFeel feel, const LaneStepGrid& velocities)
{
    const auto& thump = velocities[0];
    // The louder of lanes 2 and 3 decides, so soft hits do not add up: 0.3 on both gives 0.3,
    // which misses 0.42.
    auto backbeat = [&] (size_t step) { return std::max (velocities[2][step], velocities[3][step]) >= styleRuleHitLevel; };

    switch (styleHardRuleFor (style))
    {
        case StyleHardRule::FourOnTheFloor:
            return thump[0] >= styleRuleHitLevel && thump[4] >= styleRuleHitLevel && thump[8] >= styleRuleHitLevel
                && thump[12] >= styleRuleHitLevel;
        case StyleHardRule::OneDrop:
            return thump[8] >= styleRuleHitLevel && thump[4] <= hitThreshold && thump[12] <= hitThreshold;
        case StyleHardRule::Backbeat:
            return feel == GenerationFeel::HalfTime ? backbeat (8) : backbeat (4) && backbeat (12);
        case StyleHardRule::None:
        default:
            return true;
    }
}

ThumpArchetypeRange thumpArchetypeRangeFor (GenerationStyle style)
{
    // The minimum starts at numSteps so that the first archetype can lower it. With an empty bank
    // it stays there with a maximum of 0, and no hit count fits.
    ThumpArchetypeRange range { numSteps, 0, 0 };

    for (const auto& archetype : lowEndArchetypeBankFor (style))
    {
        auto hits = 0;
        for (size_t s = 0; s < archetype.thumpWeights.size(); ++s)
        {
            if (archetype.thumpWeights[s] > 0.0f)
            {
                ++hits;
                // Bit s stands for step s, merged over the whole bank: hits on steps 0 and 8 set
                // the mask to 257.
                range.stepMask |= 1u << s;
            }
        }
        range.minHits = std::min (range.minHits, hits);
        range.maxHits = std::max (range.maxHits, hits);
    }

    return range;
}

bool thumpHitsWithinArchetypeRange (GenerationStyle style, const LaneStepGrid& velocities)
{
    const auto range = thumpArchetypeRangeFor (style);
    const auto hits = std::count_if (velocities[0].begin(), velocities[0].end(), [] (float v) { return v > hitThreshold; });
    return hits >= range.minHits && hits <= range.maxHits;
}

bool fitsStyleDefinition (GenerationStyle style, GenerationFeel feel, const LaneStepGrid& velocities)
{
    if (! keepsStyleHardRule (style, feel, velocities))
        return false;

    const auto range = thumpArchetypeRangeFor (style);
    auto hits = 0;

    for (size_t s = 0; s < numSteps; ++s)
    {
        if (velocities[0][s] > hitThreshold)
        {
            if ((range.stepMask & (1u << s)) == 0)
                return false;
            ++hits;
        }
    }

    return hits >= range.minHits && hits <= range.maxHits;
}

} // namespace tolvane
