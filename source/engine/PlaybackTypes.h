#pragma once

#include "core/Vocabulary.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace tolvane
{

// The rate playback runs at: a host's rate, or 44100 Hz for one that is not a positive finite number.
inline double playableSampleRate (double rate) noexcept
{
    return rate > 0.0 && std::isfinite (rate) ? rate : 44100.0;
}

// A lane's sound for one trigger.
struct LaneSnapshot
{
    float level = 0.0f;
    float pan = 0.0f;
    float depth = 0.0f;
    float elevation = 0.0f;
    bool rear = false;
    float tune = 0.0f;
    float decay = 0.0f;
    float tone = 0.0f;
    bool muted = false;
    bool soloed = false;
};

// One trigger inside a stretch of an audio block.
struct ScheduledLaneEvent
{
    int sampleOffset = 0;
    int slot = 0;
    int lane = 0;           // -1 for the bass
    float velocity = 0.0f;
    bool isBass = false;
    int bassNoteOffset = 0;
    DrumBank bank = DrumBank::Core;
};

// A lane's automatic spatial movement.
struct BridgeMovementState
{
    bool enabled = false;
    int timeIndex = 2;
    int signature = 0;          // 0 Orbit, 1 Ping, 2 Figure 8
    float amount = 0.55f;
    float leftRight = 0.72f;
    float frontBack = 0.46f;
};

// A lane's place on the stage at one song position.
struct LaneBridgePlacement
{
    float pan = 0.0f;
    float depth = 0.0f;
    float elevation = 0.0f;
    bool rear = false;
};

struct InputMeterState
{
    float peak = 0.0f;
    float rms = 0.0f;
};

struct OutputMeterState
{
    float peak = 0.0f;
    float rms = 0.0f;
    float clip = 0.0f;
};

// The master stage's soft limiter: unchanged up to the knee, then a tanh curve that never exceeds 1.
float applyMasterSafetyShaper (float x) noexcept;

// Whether a lane with this bar condition plays in a song bar; shared by live playback and the offline render.
bool laneConditionMatchesBar (LaneCondition condition, int bar, int barCount) noexcept;

// Duck times that follow the tempo.
double autoDuckReleaseSecondsForTempo (double bpm) noexcept;
double autoDuckAttackSecondsForTempo (double bpm) noexcept;

// Depth stage and room send.
float bridgeDryGainForDepth (float depth) noexcept;
float bridgeRoomSendForDepth (float depth) noexcept;
float bridgeLowPassCoeffForDepth (float depth) noexcept;
float applyOnePoleLowPass (float x, float coeff, float& state) noexcept;
float applyOnePoleHighPass (float x, float coeff, float& state) noexcept;

// Bridge movement shapes.
double bridgeMovementTimeBarsForIndex (int index) noexcept;
double triangleMotionValue (double x) noexcept;
int chooseWeightedBridgeSignature (juce::Random& rng, const std::array<float, 3>& weights);

} // namespace tolvane
