#pragma once

#include "core/Vocabulary.h"

#include <array>

namespace tolvane
{

// The analysis of a beatbox capture on the straight sixteen-step grid.
struct BeatboxAnalysisResult
{
    bool usable = false;            // the confidence is above 0.18
    float confidence = 0.0f;
    float suggestedDensity = 0.72f, suggestedHumanize = 0.35f, suggestedAccent = 0.55f, suggestedSwing = 0.24f;
    std::array<float, numSteps> stepStrength {};
    std::array<float, numSteps> stepTiming {};
    std::array<std::array<float, numSteps>, numLanes> laneStepScores {};
    std::array<std::array<float, numSteps>, numLanes> laneStepTimings {};
};

} // namespace tolvane
