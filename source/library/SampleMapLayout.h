#pragma once

#include "library/LibraryTypes.h"

namespace tolvane
{

// The frame of one category's cluster on the sample map (map coordinates 0..1 on both axes).
struct SpaceClusterLayout
{
    juce::Point<float> centre;
    juce::Point<float> xAxis;
    juce::Point<float> yAxis;
    float xScale = 0.0f;
    float yScale = 0.0f;
};

// The fixed frame of a category; any value outside the known categories gets the Unknown frame.
SpaceClusterLayout clusterLayoutForCategory (SampleCategory category);

// Places local coordinates in the cluster frame, adds the path's jitter and blends towards the global
// position; both coordinates end in 0..1.
juce::Point<float> applyClusterLayout (const SpaceClusterLayout& layout, float x, float y, const juce::String& path);

// A value in 0..1 (both ends reachable) hashed from the text with the salt appended in decimal.
float hashToUnit (const juce::String& text, int salt);

// A sample's map position from its category, its features and its path; deterministic across runs.
juce::Point<float> computeSampleMapPosition (SampleCategory category, const SampleFeatures& features,
                                             const juce::String& path);

} // namespace tolvane
