#pragma once

#include "core/Vocabulary.h"

#include <array>

namespace tolvane
{

constexpr int maxBinauralTaps = 1024;

// The placement of one drum or bass hit, computed once when the hit starts.
struct PanRenderConfig
{
    float leftGain = 0.70710678f;
    float rightGain = 0.70710678f;
    int tapCount = 0;
    bool paired = false;
    // First set left ear, first set right ear, second set left ear, second set right ear.
    std::array<std::array<float, maxBinauralTaps>, 4> taps {};
};

// Stereo: equal-power gains from the pan. Binaural: the ear filters of the head-related tap sets.
// Fills `config`, reset to the defaults first; allocation-free, safe on the audio thread.
void makePanRenderConfig (PanRenderConfig& config, float pan, float depth, float elevation, bool rear, PanMode panMode,
                          BinauralHrtfProfile profile, double sampleRate, bool stereoSample, float stereoWidth,
                          float stereoBias) noexcept;
PanRenderConfig makePanRenderConfig (float pan, float depth, float elevation, bool rear, PanMode panMode,
                                     BinauralHrtfProfile profile, double sampleRate, bool stereoSample,
                                     float stereoWidth, float stereoBias) noexcept;

// The binaural branch of the placement; leaves the config without taps until the HRIR engine provides them,
// which the voices play at equal gains on both ears.
void buildBinauralPanRenderConfig (PanRenderConfig& config, float pan, float depth, float elevation, bool rear,
                                   BinauralHrtfProfile profile, double sampleRate, bool stereoSample,
                                   float stereoWidth, float stereoBias) noexcept;

} // namespace tolvane
