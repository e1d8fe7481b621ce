/*
 * Declares the settings that carry a generation request from style, feel, rhythm mode and tempo to
 * weights, biases, lane grooves and pans. A request is first merged with its substyle; then a feel
 * still at Random and a rhythm mode still at Auto are drawn, feel first because the rhythm choice
 * reads it. Profiles and fingerprints are plain values with blend functions, so two of them can be
 * mixed without touching the originals. Functions taking a juce::Random share the caller's
 * generator, so the order and number of draws decide what later calls get.
 */
#pragma once

#include "core/Vocabulary.h"
#include "library/LibraryTypes.h"

#include <array>
#include <initializer_list>

namespace tolvane
{

//============================================================================== vocabulary and substyles
struct GenerationSourceChoice
{
    // Pairs a bare style with Auto, or a named substyle with the base style from its table row, so
    // the style can be read without looking the substyle up.
    GenerationStyle style = GenerationStyle::Universal;
    GenerationSubstyle substyle = GenerationSubstyle::Auto;
};

struct GenerationSubstyleSpec
{
    // The defaults double as the neutral spec: Random and Auto leave both choices open, and the
    // biases are zero.
    GenerationStyle style = GenerationStyle::Universal;
    GenerationFeel feel = GenerationFeel::Random;
    GenerationRhythmMode rhythmMode = GenerationRhythmMode::Auto;
    float densityBias = 0.0f, humanizeBias = 0.0f, accentBias = 0.0f, swingBias = 0.0f;
};

// Holds a request merged with its substyle, which need not be final. With Auto as substyle and
// nothing chosen by the caller, feel is still Random and rhythmMode still Auto, and both need
// their own resolve function next.
struct ResolvedGenerationSelection
{
    GenerationStyle style = GenerationStyle::Universal;
    GenerationFeel feel = GenerationFeel::Random;
    GenerationRhythmMode rhythmMode = GenerationRhythmMode::Auto;
    float densityBias = 0.0f, humanizeBias = 0.0f, accentBias = 0.0f, swingBias = 0.0f;
};

// Counts 15 bare styles plus 57 named substyles. The random source list fills an array of exactly
// this size, so a new style or substyle means raising this number too: too small and the fill runs
// past the end, too large and default entries can be drawn.
constexpr int numGenerationSourceChoices = 72;

GenerationSourceChoice randomGenerationSourceChoice (juce::Random& random);
const GenerationSubstyleSpec& generationSubstyleSpecFor (GenerationSubstyle substyle);
// An explicit feel or rhythm mode wins over the substyle's own, but for the style it is the other
// way round: a named substyle replaces it.
ResolvedGenerationSelection resolveGenerationSelection (GenerationStyle style, GenerationFeel feel,
                                                        GenerationRhythmMode rhythmMode, GenerationSubstyle substyle);
GenerationFeel resolveGenerationFeel (GenerationStyle style, GenerationFeel feel, juce::Random& random);
// Expects a feel that is already resolved, since Broken and HalfTime settle the answer before the
// style is looked at.
GenerationRhythmMode resolveGenerationRhythmMode (GenerationStyle style, GenerationFeel feel,
                                                  GenerationRhythmMode rhythmMode, juce::Random& random);

//============================================================================== profiles
// Pattern styles of the procedural generator; the seven-value weight arrays are indexed by them.
enum class PatternStyle : int
{
    StandardBackbeat = 0, SyncopatedKick, PushedKick, RollingKick, FourOnTheFloor, HalfTime, SplitBackbeat
};
// Must equal the number of enumerators above, because it sizes the arrays indexed by them.
constexpr int numPatternStyles = 7;
using PatternStyleWeights = std::array<float, numPatternStyles>;

struct StyleProfile
{
    GenerationStyle style = GenerationStyle::Universal;
    // Starts as all zeros, so no pattern style has any weight until a profile sets its own.
    PatternStyleWeights patternStyleWeights {};
    float densityMin = 0.35f, densityMax = 0.82f;
    float hatMotion = 0.18f;
    float lowTimingBias = 0.0f, backbeatTimingBias = 0.0f, hatTimingBias = 0.0f, ornamentTimingBias = 0.0f;
    float ghostAmount = 0.12f, ornamentAmount = 0.1f, openHatAmount = 0.16f;
    int euclidPulses = 3, euclidRotation = 0;
    bool fourOnTheFloor = false, halfTimeBackbeat = false;
};

struct FeelProfile
{
    GenerationFeel feel = GenerationFeel::Random;
    PatternStyleWeights patternStyleWeights {};
    float densityOffset = 0.0f, hatDensity = 1.0f, ornamentDensity = 1.0f, ornamentAmount = 0.0f, ghostAmount = 0.0f,
          swingPush = 1.0f, timingScale = 1.0f, variety = 0.0f;
};

struct TempoProfile
{
    double bpm = 120.0;
    PatternStyleWeights patternStyleWeights {};
    float densityOffset = 0.0f, hatDensity = 1.0f, ornamentDensity = 1.0f, activity = 1.0f, ghostScale = 1.0f,
          timingScale = 1.0f, timingSpread = 1.0f, candidateScale = 1.0f;
    int hatHitsMin = 6, hatHitsMax = 10, ornamentHitsMax = 4;
    bool allowPushedKick = true, allowSplitBackbeat = true, allowBusyPatterns = true;
};

const StyleProfile& styleProfileFor (GenerationStyle style);
const FeelProfile& feelProfileFor (GenerationFeel feel);
// Comes back by value, unlike the style and feel lookups, so the caller holds its own profile for
// this tempo, style and feel.
TempoProfile tempoProfileFor (double tempo, GenerationStyle style, GenerationFeel feel);

// The double overload below lets a field such as TempoProfile::bpm blend without being narrowed to
// float.
float blendScalar (float a, float b, float t);
double blendScalar (double a, double b, float t);

// Blends element by element through the float overload of blendScalar. N is deduced from both
// arrays, so arrays of different lengths don't compile.
template <size_t N>
std::array<float, N> blendArray (const std::array<float, N>& a, const std::array<float, N>& b, float t)
{
    std::array<float, N> result {};
    for (size_t i = 0; i < N; ++i)
        result[i] = blendScalar (a[i], b[i], t);
    return result;
}

// The resulting style is passed in because an enum can't be blended like the numbers; the feel
// below is handled the same way.
StyleProfile blendStyleProfiles (const StyleProfile& a, const StyleProfile& b, float t, GenerationStyle style);
FeelProfile blendFeelProfiles (const FeelProfile& a, const FeelProfile& b, float t, GenerationFeel feel);
TempoProfile blendTempoProfiles (const TempoProfile& a, const TempoProfile& b, float t);

//============================================================================== substyle fingerprints
struct GenerationSubstyleFingerprint
{
    PatternStyleWeights patternStyleWeights {};
    float syncopationWeight = 0.0f, lowSupportWeight = 0.0f, backbeatSupportWeight = 0.0f, backbeatWeight = 0.0f,
          densityWeight = 0.0f;
    float lowEndSyncopationWeight = 0.0f, lowEndDriveWeight = 0.0f, ghostNoteWeight = 0.0f, backbeatLayerWeight = 0.0f,
          hatDriveWeight = 0.0f, openHatWeight = 0.0f, ornamentDriveWeight = 0.0f, ornamentFillWeight = 0.0f;
};

const GenerationSubstyleFingerprint& generationSubstyleFingerprintFor (GenerationSubstyle substyle);
GenerationSubstyleFingerprint blendSubstyleFingerprints (const GenerationSubstyleFingerprint& a,
                                                         const GenerationSubstyleFingerprint& b, float t);

//============================================================================== prepared state
struct PreparedGenerationState
{
    GenerationMode mode = GenerationMode::Single;
    GenerationStyle style = GenerationStyle::Universal, styleA = GenerationStyle::Universal,
                    styleB = GenerationStyle::Universal;
    GenerationFeel feel = GenerationFeel::Random;
    GenerationRhythmMode rhythmMode = GenerationRhythmMode::Auto;
    // The three profiles are held by value, so blended ones can live here without pointing into a
    // table.
    StyleProfile styleProfile;
    FeelProfile feelProfile;
    TempoProfile tempoProfile;
    float densityBias = 0.0f, humanizeBias = 0.0f, accentBias = 0.0f, swingBias = 0.0f;
    GenerationSubstyleFingerprint fingerprint;
    float morphBlend = 0.0f;
    bool morphing = false;
};

PreparedGenerationState prepareGenerationState (GenerationMode mode, GenerationStyle style, GenerationSubstyle substyle,
                                                GenerationStyle morphStyle, GenerationSubstyle morphSubstyle,
                                                GenerationFeel feel, GenerationRhythmMode rhythmMode, float morphBlend,
                                                double tempo, juce::Random& random);

//============================================================================== lane feel
// Groove choices of the lanes' "groove" parameter.
enum class LaneGrooveChoice : int
{
    Straight = 0, Swing16, Swing16Vintage, Swing8, Swing8B, FiveletFlow, SevenletFlow, Rushed, Stutter, Slip,
    DragGrid, Hiccup, OffCenter, Lazy, Ahead
};

struct LaneFeelSettings
{
    // Zero is Straight in LaneGrooveChoice, so a fresh object means straight lanes without a
    // nudge.
    std::array<int, numLanes> grooves {};
    std::array<float, numLanes> nudges {};
};

constexpr float maxGeneratedNudge = 0.22f;

LaneFeelSettings makeLaneFeelSettings (GenerationStyle style, GenerationFeel feel, float density, float swing,
                                       juce::Random& random);
LaneFeelSettings blendLaneFeelSettings (const LaneFeelSettings& a, const LaneFeelSettings& b, float t,
                                        juce::Random& random);
// The elements of a braced list written at the call live only until that call ends, so the pool
// must not be kept.
int chooseGrooveFromPool (juce::Random& random, std::initializer_list<int> pool);
float jitterNudge (juce::Random& random, float base, float amount);

//============================================================================== generated pans
// What a run knows of the sample on each lane; defaults for a lane without a known sample.
struct LaneTraits
{
    SampleCategory category = SampleCategory::Unknown;
    float duration = 0.0f, tail = 0.0f, sub = 0.0f, onsets = 0.0f, transient = 0.0f, high = 0.0f;
    bool known = false;
};

using LaneStepGrid = std::array<std::array<float, numSteps>, numLanes>;

struct GeneratedPanInputs
{
    // Borrowed, not owned, and null until the caller sets it; the grid has to outlive the call
    // that reads it.
    const LaneStepGrid* velocities = nullptr;
    std::array<LaneTraits, numLanes> traits {};
    GenerationStyle style = GenerationStyle::Universal;
    GenerationFeel feel = GenerationFeel::Random;
    float humanize = 0.0f, swing = 0.0f, density = 0.0f;
    // Lane indices count from 0, so these defaults are the third and fourth lanes.
    int primaryBackbeatLane = 2, secondaryBackbeatLane = 3;
    bool variation = false;
    std::array<float, numLanes> currentPans {};
};

float panTiltForStyle (GenerationStyle style);
float panWidthForStyle (GenerationStyle style);
float panWidthForFeel (GenerationFeel feel);
std::array<float, numLanes> placeGeneratedPans (const GeneratedPanInputs& inputs);

} // namespace tolvane
