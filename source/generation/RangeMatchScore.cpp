/*
 * Scores one value against one range.
 */
#include "generation/RangeMatchScore.h"

#include <algorithm>
#include <utility>

namespace tolvane
{

float rangeMatchScore (float value, float low, float high) noexcept
{
    if (low > high)
        std::swap (low, high);

    if (value >= low && value <= high)
        return 1.0f;

    const auto distance = value < low ? low - value : value - high;
    // The 0.16 widens the falloff, so a zero-width range still scores 0.5 at distance 0.08.
    return std::clamp (1.0f - distance / std::max (0.001f, (high - low) + 0.16f), 0.0f, 1.0f);
}

} // namespace tolvane
