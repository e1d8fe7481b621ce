#include "core/PluginProcessor.h"

#include "engine/Spatial.h"

using namespace tolvane;

float TolvaneAudioProcessor::getLaneElevationDegrees (DrumBank bank, int lane) const
{
    if (! isValidLane (lane))
        return 0.0f;

    const auto fallback = getLaneParameterDefaults (bank, lane).elevation;
    return juce::jlimit (-45.0f, 45.0f, readFinite (getLaneParameterRefs (bank, lane).elevation, fallback));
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
