#pragma once

#include "engine/PlaybackTypes.h"
#include "engine/SpatialConvolution.h"
#include "library/LibraryTypes.h"

#include <array>
#include <memory>

namespace tolvane
{

// The voices' de-click length: round (0.0015 x rate) clamped to 32..128 samples.
int deClickFadeSampleCount (double sampleRate) noexcept;

// Decay envelope of the synthesised sounds.
float exponentialEnv (float t, float d, float k) noexcept;

// Base frequency of a lane's synthesised sound in Hz.
float laneFrequencyFor (int lane) noexcept;

// A drum lane's voice: one hit at a time, a sample or the lane's synthesised sound, placed in stereo or binaurally.
class DrumVoice
{
public:
    void prepare (double newSampleRate) noexcept;
    void reset() noexcept;

    void startSample (int lane, const LaneSnapshot& snapshot, float velocity, std::shared_ptr<LoadedSample> sample,
                      PanMode panMode, BinauralHrtfProfile hrtfProfile);
    void startSynth (int lane, const LaneSnapshot& snapshot, float velocity, PanMode panMode,
                     BinauralHrtfProfile hrtfProfile);
    void render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void stopWithTailOff() noexcept;

    void setNoiseSeed (juce::int64 seed) noexcept { noise.setSeed (seed); }

    double getSampleRate() const noexcept { return sampleRate; }
    bool isActive() const noexcept { return active; }
    bool isIdle() const noexcept { return ! active && tailRemaining <= 0; }
    int getLane() const noexcept { return lane; }
    bool isPlayingSample() const noexcept { return playingSample; }
    float getLeftGain() const noexcept { return placement.leftGain; }
    float getRightGain() const noexcept { return placement.rightGain; }
    float getGain() const noexcept { return gain; }
    float getSynthFrequency() const noexcept { return synthFrequency; }
    double getPlaybackRate() const noexcept { return playbackRate; }
    PanMode getPanMode() const noexcept { return panMode; }

private:
    void place (const LaneSnapshot& snapshot, BinauralHrtfProfile profile, bool stereoSample, float width, float bias) noexcept;
    void clearHitState() noexcept;
    void beginTail (float fromLeft, float fromRight, int fadeLength) noexcept;
    void addTail (float& outLeft, float& outRight, int fadeLength) noexcept;
    void finishHit() noexcept;
    void renderSampleFrame (float& outLeft, float& outRight, int fadeLength, float attack) noexcept;
    float nextSynthValue (float t) noexcept;
    float synthEndTime() const noexcept;
    float nextAttackGain (int fadeLength) noexcept;
    void advanceElapsed() noexcept;
    void placeMono (float v, float& outLeft, float& outRight) noexcept;
    void placeStereo (float l, float r, float& outLeft, float& outRight) noexcept;
    void endHitWithTail (float outLeft, float outRight, int fadeLength) noexcept;
    bool hasFallenSilent (float v, float threshold) noexcept;
    void writeFrame (float* left, float* right, int index, float outLeft, float outRight) noexcept;
    void flushBinauralQueue (float* left, float* right, int fadeLength) noexcept;

    double sampleRate = 44100.0;
    juce::Random noise;
    PanMode panMode = PanMode::Stereo;
    bool active = false;
    bool playingSample = false;
    int lane = 0;
    float pan = 0.0f;
    PanRenderConfig placement;     // gains, tap count, paired flag and the four tap sets of the hit
    BinauralVoiceFilter binaural;  // the history rings of the binaural filter
    // Frames waiting for the binaural filter within one render call: their outputs so far and where they go.
    std::array<float, BinauralVoiceFilter::maxPending> queuedLeft {}, queuedRight {};
    int queuedStart = 0;
    bool queuedThisFrame = false;  // the frame being rendered went to the binaural filter
    bool tailAfterFlush = false;   // the hit ended on the last queued frame: its tail starts from that frame
    float gain = 0.0f;
    float tone = 0.5f;
    float synthFrequency = 80.0f;
    float decay = 0.35f;
    float phaseA = 0.0f, phaseB = 0.0f;
    float elapsed = 0.0f;           // seconds since the hit started, from the sample count below
    int64_t elapsedSamples = 0;
    // Peak of |v| falling with a 20 ms release: a hit ends when this, not one sample near a zero
    // crossing, drops below the silence threshold.
    float levelPeak = 0.0f;
    float levelPeakRelease = 0.9989f;
    std::array<float, 2> toneState {};
    double readPosition = 0.0;
    double playbackRate = 1.0;
    int attackRemaining = 0;
    int tailRemaining = 0;
    float lastLeft = 0.0f, lastRight = 0.0f;
    float heldLeft = 0.0f, heldRight = 0.0f;
    std::shared_ptr<LoadedSample> sample;
};

// The Rumble bass voice. Its sound arrives with the bass engine; until then it carries the duck and stays silent.
class BassVoice
{
public:
    void prepare (double newSampleRate) noexcept { sampleRate = newSampleRate; reset(); }
    void reset() noexcept;
    void stopImmediately() noexcept;

    void render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void triggerDuck (float amount, float attackSeconds, float releaseSeconds) noexcept;
    float getDuckReduction() const noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    bool isActive() const noexcept { return active; }
    bool isIdle() const noexcept { return ! active && tailRemaining <= 0; }
    float getDuckAmount() const noexcept { return duckAmount; }
    float getDuckAttack() const noexcept { return duckAttack; }
    float getDuckRelease() const noexcept { return duckRelease; }
    float getDuckTarget() const noexcept { return duckTarget; }

private:
    double sampleRate = 44100.0;
    bool active = false;
    int tailRemaining = 0;
    float duckLevel = 0.0f, duckTarget = 0.0f;
    float duckAmount = 0.0f, duckAttack = 0.006f, duckRelease = 0.18f;
    std::shared_ptr<LoadedSample> sample;
};

// Per-lane filter memory of the depth stage: the low-pass state of the left and right channel.
struct BridgeDepthLaneRuntime
{
    float lowPassState[2] {};
};

} // namespace tolvane
