#pragma once

#include "library/LibraryTypes.h"

#include <array>
#include <initializer_list>
#include <vector>

namespace tolvane
{

class SampleContentClassifierModel;

constexpr int numScoredSampleContentTypes = numSampleContentTypes - 1; // every type but Unknown

// True when the lower-cased name, with "-" and "_" read as spaces, contains any of the words.
bool fileNameContainsAny (const juce::String& name, std::initializer_list<const char*> words);
bool fileNameContainsAny (const juce::String& name, const std::vector<const char*>& words);

// True when the name carries a loop, tempo, chop, slice or fill cue.
bool hasExplicitLoopCue (const juce::String& name);

bool isLoopLikeContentType (SampleContentType type) noexcept;
bool isPitchedContentType (SampleContentType type) noexcept;
bool isPercussiveContentType (SampleContentType type) noexcept;
bool isHatOrCymbalContentType (SampleContentType type) noexcept;
bool isUpperPercContentType (SampleContentType type) noexcept;
bool isLowEndContentType (SampleContentType type) noexcept;
bool isShellLikeContentType (SampleContentType type) noexcept;

// tanh (1.7 v): squeezes any value into -1..1.
float compactSigned (float v) noexcept;

// The heuristic's score of each content type 0..20 before selection (keyword bonus, weighted terms,
// corrections and the one-shot damping of Loop and Ambience), not yet limited to 0..1.
std::array<float, numScoredSampleContentTypes> scoreSampleContentTypes (const juce::String& fileName,
                                                                       const SampleFeatures& features);

// The rule-based analysis from the features and the file name; an empty name earns no keyword bonus.
SampleContentAnalysis inferSampleContent (const juce::String& fileName, const SampleFeatures& features);

// An analysis for a given type: its category, the limited confidence less plausibility penalties and
// flags from the type and the features.
SampleContentAnalysis makeModelSampleContentAnalysis (SampleContentType type, float confidence,
                                                      const SampleFeatures& features);

// The classifier's 36 inputs: the twenty feature values in order, then the sixteen embedding values.
std::array<float, SampleFeatures::numValues + sampleEmbeddingSize> makeSampleContentModelInput (const SampleFeatures& features);

//============================================================================== rescue tests
bool isBrightSustainedHatCandidate (const SampleFeatures& features);
SampleContentType refineBrightHatPrediction (SampleContentType type, const SampleFeatures& features);
bool isStrongLoopRescueCandidate (const SampleFeatures& features, bool cue);
bool isStrongLoopRescueAnalysis (const SampleContentAnalysis& analysis, const SampleFeatures& features);
bool isStrongUpperPercRescueCandidate (const SampleFeatures& features);
bool isStrongShellRescueCandidate (const SampleFeatures& features);
bool shouldRescueHeuristicAnalysis (const SampleContentAnalysis& analysis, const SampleFeatures& features,
                                    bool withName, bool cue);

// A classifier's answer for one sample: the winning type, its probability and its lead over the runner-up.
struct SampleContentPredictionSummary
{
    SampleContentType type = SampleContentType::Unknown;
    float confidence = 0.0f;
    float margin = 0.0f;
};

bool shouldRescueBrightHatPrediction (const SampleContentPredictionSummary& prediction,
                                      const SampleContentAnalysis& modelAnalysis, const SampleFeatures& features,
                                      float confidenceThreshold, float marginThreshold);
bool shouldRescueLoopPrediction (const SampleContentPredictionSummary& prediction,
                                 const SampleContentAnalysis& modelAnalysis, const SampleFeatures& features,
                                 bool cue, float confidenceThreshold, float marginThreshold);

// Combines a valid classifier answer (type other than Unknown) with the rules: accepts a confident answer,
// rescues known-reliable weaker ones and otherwise arbitrates between the heuristic without and with the name.
SampleContentAnalysis resolveSampleContentWithPrediction (const juce::String& fileName, const SampleFeatures& features,
                                                          const SampleContentPredictionSummary& prediction,
                                                          float confidenceThreshold, float marginThreshold);

// The scan's decision for one file: the rules alone without a loaded classifier, else the classifier's
// answer combined with the rules by its own thresholds.
SampleContentAnalysis inferSampleContentWithClassifier (const SampleContentClassifierModel* classifier,
                                                        const juce::String& fileName, const SampleFeatures& features);

} // namespace tolvane
