#pragma once

namespace tolvane
{

// How well a value fits a range, 0..1: 1 inside it (bounds included, swapped when reversed), falling
// linearly with the distance to the nearer bound outside it.
float rangeMatchScore (float value, float low, float high) noexcept;

} // namespace tolvane
