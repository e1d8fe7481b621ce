#pragma once

#include "library/LibraryTypes.h"

#include <array>

namespace tolvane
{

// Tonal, Vocal, Loop and Ambience: categories that are not drum hits.
bool isNonDrumSampleCategory (SampleCategory category) noexcept;

// Every content type but Unknown is one a user can choose.
bool isManualSampleContentType (SampleContentType type) noexcept;

// Copies the analysis into the point (category, type, confidence, flags, colour); the map position is
// left to the caller.
void applyContentAnalysisToPoint (SamplePoint& point, const SampleContentAnalysis& analysis);
SampleFeatures makeSampleFeaturesFromPoint (const SamplePoint& point);

// The four categories that suit a lane, most typical first; Unknown four times for a lane outside 0..7.
std::array<SampleCategory, 4> preferredCategoriesForLane (int lane) noexcept;

// The position 0..3 of the category among the lane's preferred categories, 99 when absent.
int laneCategoryRank (int lane, SampleCategory category) noexcept;

} // namespace tolvane
