#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The footer's output meter and the beatbox tray with its capture indicator and input meter. They move
// every tick, so the editor draws them live over its still picture.

// What the output meter writes: its read-out ("CLIP", "-inf dB" or the peak in dB) and its status line.
struct OutputMeterTexts
{
    juce::String readout, status;
    bool clipping = false; // the clip hold is above 0.35: red read-out, red dot, "Output clipped"
};
OutputMeterTexts outputMeterTexts (float peakGain, float clipHold);

// The capture indicator's look for a capture state (0 idle, 1 counting in, 2 recording, 3 ready, 4 failed).
struct CaptureIndicatorLook
{
    juce::Colour accent;
    juce::String text;
    float fontHeight = 9.6f, kerning = 0.06f;
};
CaptureIndicatorLook captureIndicatorLook (int captureState, int countInBeats);

// The output meter in its rectangle (three sizes: regular, compact below 70 px, tiny below 48 px).
void paintOutputMeter (juce::Graphics& g, juce::Rectangle<float> meter, float peakGain, float rmsGain, float clipHold);

struct BeatboxTrayPaint
{
    juce::Rectangle<int> tray, indicator, inputMeter;
    float reveal = 0.0f, metronomeFlash = 0.0f, inputPeak = 0.0f, inputRms = 0.0f;
    int captureState = 0, countInBeats = 0;
    double timeSeconds = 0.0;
};
// The tray panel, capture indicator and input meter; nothing at a reveal of 0.01 or below or an empty tray.
void paintBeatboxTray (juce::Graphics& g, const BeatboxTrayPaint& tray);
