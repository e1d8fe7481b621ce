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

// Called by prepare, after the voices: in Binaural mode the HRIR sets are read here, never by the first hit on the
// audio thread, and the set in use is resampled to the playback rate. Each voice is then started once with its
// lane's present settings and sample and silenced again, so that it keeps that placement: a first hit made from the
// same inputs finds its taps and their spectra ready instead of working them out in its own block.
void TolvaneAudioProcessor::prepareBinauralPlacement()
{
    if (getPanMode() != PanMode::Binaural)
        return;

    ensureBinauralHrirSetsLoaded();
    const auto profile = getBinauralHrtfProfile();
    prepareBinauralHrirSetForRate (profile, getCurrentSampleRate());
    const auto slot = getActivePatternSlot();

    for (auto bank : { DrumBank::Core, DrumBank::Shadow })
        for (int lane = 0; lane < numLanes; ++lane)
        {
            auto sample = getPublishedLaneSample (bank, lane).sample;
            const auto snapshot = getLanePlaybackSnapshotAtPpq (bank, slot, lane, 0.0);
            auto& voice = drumVoiceFor (bank, lane);

            if (sample != nullptr)
                voice.startSample (lane, snapshot, 1.0f, std::move (sample), PanMode::Binaural, profile);
            else
                voice.startSynth (lane, snapshot, 1.0f, PanMode::Binaural, profile);

            voice.reset();
        }

    BassVoice::Placement where;
    where.pan = getBassPan();
    where.panMode = PanMode::Binaural;

    if (auto sample = getPublishedBassSample().sample)
        bassVoice.startSample (BassVoice::Note {}, where, std::move (sample), profile);
    else
        bassVoice.startSynth (65.4f, BassVoice::Note {}, where, profile);

    bassVoice.reset();
}
