#pragma once

#include "core/Vocabulary.h"
#include "engine/PatternTypes.h"

#include <array>
#include <vector>

namespace tolvane
{

// One bar of a beatbox capture read on one step grid: per-step strength and timing, how much each step sounds
// like each lane, the individual hits on a half-step grid, suggested groove settings and a confidence.
struct BeatboxAnalysisResult
{
    struct DetectedHit
    {
        int lane = 0;           // 0..7
        int step = 0;           // storage step 0..15
        float subStep = 0.0f;   // 0 on the step, 0.5 half a step later
        float strength = 0.0f;  // velocity 0..1
    };

    bool usable = false;            // the confidence is above 0.18
    int captureBars = 1;            // bars the capture was folded from
    int sampleCount = 0;            // samples analysed
    PatternStepGrid grid = PatternStepGrid::Straight;
    float confidence = 0.0f;
    float suggestedDensity = 0.72f, suggestedHumanize = 0.35f, suggestedAccent = 0.55f, suggestedSwing = 0.24f;
    std::array<float, numSteps> stepStrength {};
    std::array<float, numSteps> stepTimingOffset {};                         // steps, -0.24..0.24
    std::array<std::array<float, numSteps>, numLanes> laneStepScores {};
    std::array<std::array<float, numSteps>, numLanes> laneStepTimingOffsets {};
    std::vector<DetectedHit> hits;                                           // by lane, then by position
};

// Analyses n mono samples at a sample rate, taken as `bars` whole 4/4 bars played at `tempo`, on one grid.
// Pure: allocates its working lists, never touches processor state. Not for the audio thread.
BeatboxAnalysisResult analyseBeatboxSamples (const float* samples, int n, double sampleRate, int bars, double tempo,
                                             PatternStepGrid grid);

// The other lane of a lane's family (0-1, 2-3, 4-5, 6-7); any other value is its own partner.
int beatboxPartnerLane (int lane) noexcept;

} // namespace tolvane
