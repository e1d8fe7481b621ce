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

// A colour slot of a control: the component and the framework's colour id.
struct RefreshColourSlot
{
    const void* component = nullptr;
    int colourId = 0;

    bool operator== (const RefreshColourSlot& other) const noexcept { return component == other.component && colourId == other.colourId; }

    struct Hash
    {
        size_t operator() (const RefreshColourSlot& slot) const noexcept
        {
            return std::hash<const void*>() (slot.component) ^ ((size_t) (unsigned) slot.colourId * 0x9e3779b97f4a7c15ull);
        }
    };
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

// Paces the window's clock-driven repaints. The framework's Linux message loop handles queued messages until
// none is left before it reads window-system input again, so a window whose paint takes longer than its frame
// would never read the mouse or keyboard. The next animation frame waits until the window has been left
// unpainted for as long as its last paint took: on a fast machine nothing changes, on a slow one the frame
// rate drops and input still gets through.
class RepaintPacer
{
public:
    void paintStarted (double nowSeconds) noexcept { start = nowSeconds; }
    void paintFinished (double nowSeconds) noexcept
    {
        if (start < 0.0)
            return;
        end = nowSeconds;
        duration = juce::jmax (0.0, end - start);
        start = -1.0;
    }
    bool readyForNextFrame (double nowSeconds) const noexcept { return nowSeconds - end >= duration; }

private:
    double start = -1.0, end = 0.0, duration = 0.0;
};
