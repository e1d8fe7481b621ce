#pragma once

#include "library/LibraryTypes.h"
#include "library/SampleContentPrototypes.h"

#include <map>

namespace tolvane
{

// A new point carrying the path, the analysis and the features; every other field keeps its default.
SamplePoint makeSamplePointForContentAnalysis (const juce::String& path, const SampleFeatures& features,
                                               const SampleContentAnalysis& analysis);

// Replaces the analysis by the user's type for the path (confidence exactly 1) when the overrides hold one
// other than Unknown; returns whether it did.
bool applySampleContentOverrideIfPresent (const juce::String& path,
                                          const std::map<juce::String, SampleContentType>& overrides,
                                          const SampleFeatures& features, SampleContentAnalysis& analysis);

// The analysis of a type the user chose: that type's analysis with confidence exactly 1.
SampleContentAnalysis makeManualSampleContentAnalysis (SampleContentType type, const SampleFeatures& features);

// True when an analysis is too weak to keep without a second look at the given confidence bar.
bool isWeakSampleContentAnalysis (const SampleContentAnalysis& analysis, float confidenceBar) noexcept;

// The scan's second opinion for a file that is still weak at the 0.82 bar: the bank may relabel it.
// Returns whether the analysis changed.
bool applyPrototypeBankToWeakAnalysis (const juce::String& path, const SampleFeatures& features,
                                       SampleContentAnalysis& analysis, const SampleContentPrototypeBank& bank);

} // namespace tolvane
