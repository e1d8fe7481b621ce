#pragma once

#include "core/Vocabulary.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace tolvane
{

// Longest binaural tap set a voice runs, in taps per ear at the playback rate.
constexpr int maxBinauralTaps = 1024;

// A point or direction in the listener's frame: x to the right (positive pan), y to the front, z up.
struct SpatialVector
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// Where a source sits: position in metres, unit direction and distance from the listener.
struct SpatialPose
{
    SpatialVector position;
    SpatialVector direction;
    float distance = 0.0f;
};

// One measured head-related impulse response pair.
struct HrirMeasurement
{
    SpatialVector direction;
    std::vector<float> left, right;
};

// One HRIR set; empty (and invalid) when it failed to load.
struct BinauralHrirData
{
    int sampleRate = 0;
    int measurementCount = 0;
    int tapsPerEar = 0;
    std::vector<HrirMeasurement> measurements;

    bool isValid() const noexcept;
};

// The placement of one drum or bass hit, computed once when the hit starts.
struct PanRenderConfig
{
    float leftGain = 0.70710678f, rightGain = 0.70710678f;
    int tapCount = 0;
    bool paired = false;
    // First set left ear, first set right ear, second set left ear, second set right ear.
    std::array<std::array<float, maxBinauralTaps>, 4> taps {};
};

// The three sets of the process, loaded together.
struct BinauralHrirSets
{
    BinauralHrirData normal, large, custom;
};

//============================================================================== geometry
SpatialVector normaliseSpatialVector (SpatialVector v) noexcept;
float spatialVectorMagnitude (const SpatialVector& v) noexcept;
SpatialPose makeSpatialPose (float pan, float depth, float elevation, bool rear) noexcept;

float spatialReflectionGainForDepth (float depth) noexcept;
float spatialLateFieldGainForDepth (float depth) noexcept;
float spatialOutputGainForDepth (float depth) noexcept;
int reflectionDelaySamplesForDistance (float directDistance, float reflectedDistance, double sampleRate) noexcept;
int binauralTapCountForSampleRate (const BinauralHrirData& data, double sampleRate) noexcept;

//============================================================================== tap sets
void accumulateMeasuredBinauralTapSet (const BinauralHrirData& data, const SpatialVector& direction, double sampleRate,
                                       int delaySamples, float gain, std::array<float, maxBinauralTaps>& left,
                                       std::array<float, maxBinauralTaps>& right, int& tapCount) noexcept;
// Resamples the measurements of the profile's set to the playback rate once, so that placements at that rate only
// blend them (the same taps, worked out several times faster). Allocates: call it when preparing, after the sets are
// loaded, never on the audio thread. Placements with a set or rate not prepared resample as they go.
void prepareBinauralHrirSetForRate (BinauralHrtfProfile profile, double sampleRate);
bool isBinauralHrirSetPreparedForRate (BinauralHrtfProfile profile, double sampleRate) noexcept;
void applyDistanceAirAbsorption (std::array<float, maxBinauralTaps>& left, std::array<float, maxBinauralTaps>& right,
                                 int count, float depth) noexcept;

// Builds one tap set from the given HRIR set (direct sound, ten room images, air absorption, normalisation).
void buildAmbisonicBinauralTaps (const BinauralHrirData& data, float pan, float depth, float elevation, bool rear,
                                 double sampleRate, std::array<float, maxBinauralTaps>& left,
                                 std::array<float, maxBinauralTaps>& right, int& tapCount) noexcept;
// The same from the process-wide set of the profile; no taps while the sets are not loaded yet.
void buildAmbisonicBinauralTaps (float pan, float depth, float elevation, bool rear, BinauralHrtfProfile profile,
                                 double sampleRate, std::array<float, maxBinauralTaps>& left,
                                 std::array<float, maxBinauralTaps>& right, int& tapCount) noexcept;

// Fills `config` (reset to the defaults first). Safe on the audio thread: never loads anything.
void makePanRenderConfig (PanRenderConfig& config, float pan, float depth, float elevation, bool rear, PanMode panMode,
                          BinauralHrtfProfile profile, double sampleRate, bool stereoSample, float stereoWidth,
                          float stereoBias) noexcept;
PanRenderConfig makePanRenderConfig (float pan, float depth, float elevation, bool rear, PanMode panMode,
                                     BinauralHrtfProfile profile, double sampleRate, bool stereoSample,
                                     float stereoWidth, float stereoBias) noexcept;

//============================================================================== HRIR sets
// Largest custom set file that is read at all.
constexpr juce::int64 maxCustomHrirFileBytes = 64 * 1024 * 1024;

BinauralHrirData loadBinauralHrirDataFromMemory (const void* data, int size);
BinauralHrirData loadBinauralHrirDataFromFile (const juce::File& file);
BinauralHrirData loadBinauralHrirDataFromEmbeddedAsset (const char* resourceName);
juce::File getCustomBinauralHrirAssetFile();

// Reads all three sets now (file I/O: never on the audio thread).
BinauralHrirSets loadBinauralHrirSets();
// Normal, large or custom with the fallbacks of a missing or defective set.
const BinauralHrirData& selectBinauralHrirData (const BinauralHrirSets& sets, BinauralHrtfProfile profile) noexcept;

// Loads the process-wide sets once; later calls return at once, a concurrent caller waits for the first.
// Blocks and reads files: call it when preparing or from the message thread, never from the audio thread.
void ensureBinauralHrirSetsLoaded();
bool areBinauralHrirSetsReady() noexcept;
// The process-wide set for a profile. Never blocks or loads: until the sets are ready it returns an empty set.
const BinauralHrirData& getBinauralHrirData (BinauralHrtfProfile profile) noexcept;
// How many set loads (file, resource or whole-process) have run in this process.
int getBinauralHrirLoaderActivityCount() noexcept;

} // namespace tolvane
