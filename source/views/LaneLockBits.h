#pragma once

#include "core/PluginProcessor.h"

// A lane lock mode as its two halves: PAT keeps the pattern, SND keeps the sound.
namespace tolvane
{
inline bool lanePatternEnabled (TolvaneAudioProcessor::LaneLockMode mode) noexcept
{
    return mode == TolvaneAudioProcessor::LaneLockMode::Pattern || mode == TolvaneAudioProcessor::LaneLockMode::Both;
}

inline bool laneSoundEnabled (TolvaneAudioProcessor::LaneLockMode mode) noexcept
{
    return mode == TolvaneAudioProcessor::LaneLockMode::Sound || mode == TolvaneAudioProcessor::LaneLockMode::Both;
}

inline TolvaneAudioProcessor::LaneLockMode laneLockModeFromBits (bool pattern, bool sound) noexcept
{
    using Mode = TolvaneAudioProcessor::LaneLockMode;
    return pattern ? (sound ? Mode::Both : Mode::Pattern) : (sound ? Mode::Sound : Mode::Off);
}
}
