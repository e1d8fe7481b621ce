#include "core/PluginProcessor.h"

#include "engine/Spatial.h"

using namespace tolvane;

float TolvaneAudioProcessor::getLaneElevationDegrees (DrumBank bank, int lane) const
{
    if (! isValidLane (lane))
        return 0.0f;

    const auto value = readRaw (getLaneParameterRefs (bank, lane).elevation, laneElevationDegreesForSpatialScene (lane));
    return std::isfinite (value) ? juce::jlimit (-45.0f, 45.0f, value) : 0.0f;
}

bool TolvaneAudioProcessor::getLaneRearHemisphere (DrumBank bank, int lane) const
{
    if (! isValidLane (lane))
        return false;

    return readRaw (getLaneParameterRefs (bank, lane).rear, 0.0f) > 0.5f;
}

// Called by prepare: in Binaural mode the HRIR sets are read here, never by the first hit on the audio thread.
void TolvaneAudioProcessor::prepareBinauralPlacement()
{
    if (getPanMode() == PanMode::Binaural)
        ensureBinauralHrirSetsLoaded();
}
