#pragma once

#include "generation/GrooveRun.h"

namespace tolvane
{

// One procedural candidate from the run's state and generator (the four archetype indices stay -1).
GrooveCandidate generateProceduralCandidate (const GrooveRunContext& context, juce::Random& random);

// Gives a candidate the character of the run's rhythm mode; draws from the run's generator.
void applyRhythmModePass (const GrooveRunContext& context, GrooveCandidate& candidate, juce::Random& random);

// Pulls a candidate towards a usable beatbox capture, lane pair by lane pair.
void steerCandidateTowardsBeatbox (const GrooveRunContext& context, GrooveCandidate& candidate);

// TICK and SPARK share the hat choke group, so a step holding both would cut one of them: SPARK keeps the step.
void clearTicksUnderOpenHats (GrooveCandidate& candidate);

// Similarity of two hit grids or masks: cells set in both over cells set in either; 0 when both are empty.
float gridSimilarity (const KitHitGrid& a, const KitHitGrid& b);
float gridSimilarity (const FoundationHitGrid& a, const FoundationHitGrid& b);
float gridSimilarity (const LowEndHitGrid& a, const LowEndHitGrid& b);
float maskSimilarity (uint32_t a, uint32_t b);

// The three parts of a candidate's total: plausibility + beatbox closeness - novelty penalty.
float scoreCandidatePlausibility (const GrooveRunContext& context, const GrooveCandidate& candidate);
float scoreBeatboxCloseness (const GrooveRunContext& context, const GrooveCandidate& candidate);
float scoreRecentRepetition (const GrooveRunContext& context, const LaneStepGrid& velocities);
// The total; a neural candidate too close to the current pattern of a fresh groove is skipped. The candidate's
// grids join the seen lists either way.
GrooveCandidateScore scoreGrooveCandidate (const GrooveRunContext& context, GrooveSeenGrids& seen,
                                           const GrooveCandidate& candidate, bool neural);

// The candidate sources of a run without a groove decoder: procedural candidates, the rhythm pass,
// steering and the hat clean-up, and the scoring.
GrooveCandidateSource makeProceduralCandidateSource();

} // namespace tolvane
