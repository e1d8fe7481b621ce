#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <functional>

// What the beatbox tray reads of the stand-alone application's audio input, and the one change it makes to
// it. The editor puts the framework's stand-alone window behind these; tests put a fake device there.
struct StandaloneInputPort
{
    struct Input
    {
        bool managerAvailable = false; // a stand-alone window with its device manager
        bool deviceOpen = false;       // the manager has a current device
        juce::StringArray channelNames;
        juce::BigInteger activeChannels, defaultChannels;
    };

    std::function<bool()> isStandaloneApp;
    std::function<Input()> readInput;
    // Makes the channels the device setup's input channels; returns the manager's error text (empty on success).
    std::function<juce::String (const juce::BigInteger&)> enableInputChannels;
};

// Values one refresh tick reads once and later steps of the same tick share.
struct RefreshTick
{
    double nowSeconds = 0.0;
    bool generationPending = false;

    int captureState = 0;
    bool capturing = false, captureReady = false;
    bool standaloneApp = false, inputReady = true;
    juce::String inputMessage, statusText;
    float inputPeak = 0.0f, inputRms = 0.0f, trayRevealBefore = 0.0f;

    int coreLane = 0, shadowLane = 0, bassStep = -1;
    bool bassHud = false;

    int tuneKeyId = 1, tuneOctaveOffset = 0;
    bool tuneKeyChosen = false, tuneLaneHasNote = false;
    juce::String corePitchSummary;

    bool libraryScanning = false;
};

// Eases value toward target by the given share of the distance (rising or falling) and snaps when close.
inline float easeToward (float value, float target, float risingRate, float fallingRate, float snap) noexcept
{
    value += (target - value) * (value < target ? risingRate : fallingRate);
    return std::abs (target - value) < snap ? target : value;
}

// A read-out fading in over its caption while its control is dragged, and back after.
constexpr float readoutRevealRise = 0.42f, readoutRevealFall = 0.26f, readoutRevealSnap = 0.02f;
