#pragma once

#include "generation/GenerationSettings.h"

#include <cstdint>

namespace tolvane
{

// The rule every groove of a style keeps, whichever generator made it.
enum class StyleHardRule
{
    None,
    FourOnTheFloor, // THUMP on steps 0, 4, 8 and 12
    OneDrop,        // THUMP on step 8, never on 4 or 12
    Backbeat        // STRIKE or SLAP on steps 4 and 12; on step 8 under the Half-Time feel
};

StyleHardRule styleHardRuleFor (GenerationStyle style);

// The velocity a rule's kick or backbeat reaches at least.
constexpr float styleRuleHitLevel = 0.42f;

bool keepsStyleHardRule (GenerationStyle style, GenerationFeel feel, const LaneStepGrid& velocities);

// The fewest and most THUMP hits of the style's low-end archetypes, and every step on which one of them places THUMP.
struct ThumpArchetypeRange
{
    int minHits = 0, maxHits = 0;
    uint32_t stepMask = 0;
};

ThumpArchetypeRange thumpArchetypeRangeFor (GenerationStyle style);

// True when the groove has as many THUMP hits as one of the style's low-end archetypes.
bool thumpHitsWithinArchetypeRange (GenerationStyle style, const LaneStepGrid& velocities);

// A groove as the style defines it: it keeps the hard rule, and its THUMP hits fit the low-end archetypes (as many
// as one of them has, on steps where one of them plays).
bool fitsStyleDefinition (GenerationStyle style, GenerationFeel feel, const LaneStepGrid& velocities);

} // namespace tolvane
