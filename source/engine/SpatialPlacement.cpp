/*
 * Turns the pan and placement settings of a hit into a PanRenderConfig. The config is first reset
 * to centre gains without taps; then the binaural mode hands over to
 * buildBinauralPanRenderConfig(), while other modes derive two gains from the pan angle.
 */
#include "engine/SpatialPlacement.h"

#include <cmath>

namespace tolvane
{

void makePanRenderConfig (PanRenderConfig& config, float pan, float depth, float elevation, bool rear, PanMode panMode,
                          BinauralHrtfProfile profile, double sampleRate, bool stereoSample, float stereoWidth,
                          float stereoBias) noexcept
{
    // A reused config may still hold the taps of an earlier hit, and the binaural branch relies on
    // the gains set here.
    config.leftGain = config.rightGain = 0.70710678f;
    config.tapCount = 0;
    config.paired = false;
    for (auto& set : config.taps)
        set.fill (0.0f);

    // A NaN or infinite pan is treated as centre.
    const auto p = std::isfinite (pan) ? juce::jlimit (-1.0f, 1.0f, pan) : 0.0f;

    if (panMode == PanMode::Binaural)
    {
        buildBinauralPanRenderConfig (config, p, depth, elevation, rear, profile, sampleRate, stereoSample,
                                      stereoWidth, stereoBias);
        return;
    }

    // 0.12 .. pi/2 - 0.12: a hard pan keeps sin (0.12) on the far side.
    constexpr float lowAngle = 0.12f;
    constexpr float highAngle = juce::MathConstants<float>::halfPi - 0.12f;
    // Pan 0 gives pi/4 and 0.7071 on both sides; pan -1 gives 0.12, so about 0.993 left and 0.120
    // right. The squares of the gains add up to 1 throughout.
    const auto angle = juce::jmap (p, -1.0f, 1.0f, lowAngle, highAngle);
    config.leftGain = std::cos (angle);
    config.rightGain = std::sin (angle);
}

PanRenderConfig makePanRenderConfig (float pan, float depth, float elevation, bool rear, PanMode panMode,
                                     BinauralHrtfProfile profile, double sampleRate, bool stereoSample,
                                     float stereoWidth, float stereoBias) noexcept
{
    PanRenderConfig config;
    makePanRenderConfig (config, pan, depth, elevation, rear, panMode, profile, sampleRate, stereoSample, stereoWidth,
                         stereoBias);
    return config;
}

void buildBinauralPanRenderConfig (PanRenderConfig& config, float, float, float, bool, BinauralHrtfProfile, double,
                                   bool, float, float) noexcept
{
    config.tapCount = 0;
    config.paired = false;
}

} // namespace tolvane
