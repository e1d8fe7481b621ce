/*
 * Turns a switch of the pan mode to Binaural into the one-time load of the HRIR sets. On the
 * message thread the parameter callback loads directly; from elsewhere it leaves a flag, which the
 * 40 ms timer hands to loadIfRequested() until the sets are ready.
 */
#include "engine/SpatialHrirLoader.h"

#include "core/Vocabulary.h"
#include "engine/Spatial.h"

namespace tolvane
{

namespace
{
    constexpr const char* panModeParameterId = "pan_mode";
    constexpr int requestPollMilliseconds = 40;
}

BinauralHrirLoadTrigger::BinauralHrirLoadTrigger (juce::AudioProcessorValueTreeState& stateToWatch)
    : state (stateToWatch)
{
    state.addParameterListener (panModeParameterId, this);

    if (! areBinauralHrirSetsReady())
        startTimer (requestPollMilliseconds);
}

BinauralHrirLoadTrigger::~BinauralHrirLoadTrigger()
{
    state.removeParameterListener (panModeParameterId, this);
    stopTimer();
}

void BinauralHrirLoadTrigger::parameterChanged (const juce::String&, float newValue)
{
    if (panModeFromChoiceValue (newValue) != PanMode::Binaural || areBinauralHrirSetsReady())
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
        ensureBinauralHrirSetsLoaded();
    else
        loadRequested.store (true);
}

void BinauralHrirLoadTrigger::loadIfRequested()
{
    // Reads and clears the flag in one step, so several changes between two ticks cause one load
    // call.
    if (loadRequested.exchange (false))
        ensureBinauralHrirSetsLoaded();
}

void BinauralHrirLoadTrigger::timerCallback()
{
    loadIfRequested();

    // The sets load once per process; after that no instance needs to watch.
    if (areBinauralHrirSetsReady())
        stopTimer();
}

} // namespace tolvane
