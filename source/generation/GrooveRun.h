#pragma once

#include "beatbox/BeatboxAnalysis.h"
#include "engine/PatternTypes.h"
#include "generation/GenerationSettings.h"

#include <functional>
#include <vector>

namespace tolvane
{

// One candidate groove of a run; the archetype indices are -1 when no archetype was used.
struct GrooveCandidate
{
    LaneStepGrid velocity {};
    LaneStepGrid timing {};
    int32_t lowEndArchetype = -1, backbeatArchetype = -1, hatArchetype = -1, ornamentArchetype = -1;
};

// Summary of a past groove, used to avoid repeating it.
struct RecentGrooveSignature
{
    int32_t styleChoice = 0, feelChoice = 0, rhythmChoice = 0;
    int32_t lowEndArchetype = -1, backbeatArchetype = -1, hatArchetype = -1, ornamentArchetype = -1;
    std::array<uint32_t, 4> laneMasks {};
    uint32_t thumpMask = 0, knockMask = 0, backbeatMask = 0, hatMask = 0, ornamentMask = 0;
};

constexpr size_t maxRecentGrooveSignatures = 12;

// The complete new state of one bank's edit slot, its lane sounds and its macro state.
struct GrooveGenerationResult
{
    LaneStepGrid velocity {};
    LaneStepGrid timing {};
    std::array<int64_t, numLanes> sampleId {};
    std::array<int32_t, numLanes> grooveChoice {};
    std::array<float, numLanes> nudge {}, pan {}, level {}, decay {}, tone {};
    GrooveMacroState macroState { 0.72f, 0.35f, 0.55f };
    bool hasMacroState = false;
    bool assignSamples = false;
    bool shapeSounds = true;
    int stepGrid = -1; // the PatternStepGrid the slot takes with the groove; -1 keeps the slot's grid
};

// Hits: a step whose velocity is above 0.001. Grids are lane-major hit flags (16 x lane + step).
constexpr float hitThreshold = 0.001f;
using KitHitGrid = std::array<uint8_t, 128>;
using FoundationHitGrid = std::array<uint8_t, 64>;
using LowEndHitGrid = std::array<uint8_t, 32>;

uint32_t laneHitMask (const LaneStepGrid& velocities, int lane);
uint32_t laneGroupHitMask (const LaneStepGrid& velocities, std::initializer_list<int> lanes);
KitHitGrid kitHitGrid (const LaneStepGrid& velocities);
FoundationHitGrid foundationHitGrid (const LaneStepGrid& velocities);
LowEndHitGrid lowEndHitGrid (const LaneStepGrid& velocities);
RecentGrooveSignature makeRecentGrooveSignature (const LaneStepGrid& velocities, const PreparedGenerationState& prepared,
                                                 const GrooveCandidate& archetypes);

// The grids of the candidates a run has already judged.
struct GrooveSeenGrids
{
    std::vector<KitHitGrid> kit;
    std::vector<FoundationHitGrid> foundation;
    std::vector<LowEndHitGrid> lowEnd;
};

// The current state of one lane when a run starts.
struct GrooveLaneState
{
    int64_t sampleId = 0;
    bool patternLocked = false, soundLocked = false;
    float pan = 0.0f, level = 0.0f, decay = 0.06f, tone = 0.0f;
    int grooveChoice = 0;
    float nudge = 0.0f;
};

// Everything of a run that its candidate generators and scoring read.
struct GrooveRunContext
{
    DrumBank bank = DrumBank::Core;
    bool variation = false;
    double generationTempo = 120.0;
    PreparedGenerationState prepared;
    float density = 0.0f, humanize = 0.0f, accent = 0.0f, swing = 0.0f;
    bool shadowEnabled = false;
    BeatboxAnalysisResult beatbox;
    float beatboxWeight = 0.0f, beatboxSteer = 0.0f;
    float swingTimingScale = 1.0f, candidateSwingFactor = 1.0f, scoringSwingFit = 1.0f;
    std::array<float, numSteps> accentTable {};
    std::array<GrooveLaneState, numLanes> lanes {};
    LaneStepGrid currentVelocity {}, currentTiming {};
    std::array<LaneTraits, numLanes> traits {};
    int primaryBackbeatLane = 2, secondaryBackbeatLane = 3, backbeatStep = 4;
    KitHitGrid currentKitGrid {};
    FoundationHitGrid currentFoundationGrid {};
    LowEndHitGrid currentLowEndGrid {};
    uint32_t currentThumpMask = 0, currentKnockMask = 0, currentBackbeatMask = 0, currentHatMask = 0,
             currentOrnamentMask = 0;
    std::vector<RecentGrooveSignature> recentSignatures;   // newest last
};

// A candidate's judgement: skipped candidates cannot win.
struct GrooveCandidateScore
{
    bool skipped = false;
    float total = 0.0f;
};

// Where a run's candidates come from and how they are shaped and judged. An empty source function is simply
// not used: without `neural` every candidate is procedural; without `shape` candidates stay as made; without
// `score` every candidate scores 0, so the first one wins.
struct GrooveCandidateSource
{
    std::function<GrooveCandidate (const GrooveRunContext&, juce::Random&)> procedural;
    std::function<GrooveCandidate (const GrooveRunContext&, juce::Random&)> neural;
    std::function<void (const GrooveRunContext&, GrooveCandidate&, juce::Random&)> shape;
    std::function<GrooveCandidateScore (const GrooveRunContext&, GrooveSeenGrids&, const GrooveCandidate&, bool neural)> score;
};

// The candidate count of a run (before doubling for the decoder).
int grooveCandidateCount (const GrooveRunContext& context);

// The generator's step-velocity shaping: accent table, humanize spread and one draw.
float shapeStepVelocity (const GrooveRunContext& context, juce::Random& random, float velocity, int step, float spread);

} // namespace tolvane
