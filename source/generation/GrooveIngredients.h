#pragma once

#include "generation/GenerationSettings.h"

#include <vector>

namespace tolvane
{

using StepArray = std::array<float, numSteps>;

// Step strings: "x" hit, "o" medium, "g" ghost, any other character a rest; blanks and "|" are skipped.
// A negative medium or ghost value means 0.82 or 0.42 times the hit value.
StepArray stepsFromString (const char* pattern, float hitValue, float mediumValue, float ghostValue);
StepArray makeStepArray (std::initializer_list<float> values);

// Sixteen flags with the pulses spread evenly, each at the end of its interval, then rotated.
std::array<bool, numSteps> makeEuclideanMask (int pulses, int rotation);

GenerationStyle generationStyleFamily (GenerationStyle style);
float normalizedStepEnergy (const StepArray& steps, float norm);
float normalizedIndexedStepEnergy (const StepArray& steps, std::initializer_list<int> indices, float norm);

// The skeleton of the two low lanes and the two backbeat lanes.
struct SkeletonMotif
{
    StepArray low {}, lowSupport {}, backbeat {}, backbeatSupport {};
};

// Micro-timing offsets and velocity shapes per step for four lane groups.
struct GrooveTemplate
{
    StepArray lowTiming {}, backbeatTiming {}, hatTiming {}, ornamentTiming {};
    StepArray hatVelocity {}, ghostVelocity {}, ornamentVelocity {};
};

const std::vector<SkeletonMotif>& motifBankFor (GenerationStyle style);
const std::vector<GrooveTemplate>& grooveTemplateBankFor (GenerationStyle style);
GrooveTemplate blendGrooveTemplates (const GrooveTemplate& a, const GrooveTemplate& b, float amount);

float substyleMotifScore (const SkeletonMotif& motif, const GenerationSubstyleFingerprint& fingerprint);
int chooseSkeletonMotif (const std::vector<SkeletonMotif>& bank, const GenerationSubstyleFingerprint& fingerprint,
                         bool variation, float variety, juce::Random& random);

PatternStyle selectPatternStyleForProfile (juce::Random& random, const StyleProfile& style, const FeelProfile& feel,
                                           const TempoProfile& tempo, float density,
                                           const GenerationSubstyleFingerprint& fingerprint);
PatternStyle choosePatternStyle (juce::Random& random, float density);

} // namespace tolvane
