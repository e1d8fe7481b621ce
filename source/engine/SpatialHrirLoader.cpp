#include "engine/SpatialHrirLoader.h"

#include "core/Vocabulary.h"
#include "engine/Spatial.h"

namespace tolvane
{

namespace
{
    constexpr const char* panModeParameterId = "pan_mode";
}

BinauralHrirLoadTrigger::BinauralHrirLoadTrigger (juce::AudioProcessorValueTreeState& stateToWatch)
    : state (stateToWatch)
{
    state.addParameterListener (panModeParameterId, this);
}

BinauralHrirLoadTrigger::~BinauralHrirLoadTrigger()
{
    state.removeParameterListener (panModeParameterId, this);
    cancelPendingUpdate();
}

void BinauralHrirLoadTrigger::parameterChanged (const juce::String&, float newValue)
{
    if (panModeFromChoiceValue (newValue) != PanMode::Binaural || areBinauralHrirSetsReady())
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
        ensureBinauralHrirSetsLoaded();
    else
        triggerAsyncUpdate();
}

void BinauralHrirLoadTrigger::handleAsyncUpdate()
{
    ensureBinauralHrirSetsLoaded();
}

} // namespace tolvane
