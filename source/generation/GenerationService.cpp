#include "core/PluginProcessor.h"

#include "core/ModelAssets.h"
#include "generation/GrooveGenerationThread.h"

using namespace tolvane;

bool TolvaneAudioProcessor::loadGrooveCvaeModelAsset()
{
    grooveDecoder = loadModelFromResource<GrooveCvaeModel> ("meridune_groove_cvae_json", nullptr);

    return grooveDecoder != nullptr;
}

bool TolvaneAudioProcessor::isGrooveGenerationPending() const
{
    return grooveGenerationCompleted.load() < grooveGenerationRequested.load() || grooveGenerationPending.load();
}

// Serves every outstanding request; the groove generator itself arrives with its own subsystem, so a
// request completes without changing the pattern.
void TolvaneAudioProcessor::runOutstandingGrooveGenerations()
{
    while (grooveGenerationCompleted.load() < grooveGenerationRequested.load())
        grooveGenerationCompleted.store (grooveGenerationRequested.load());

    grooveGenerationPending.store (grooveGenerationCompleted.load() < grooveGenerationRequested.load());
}

void TolvaneAudioProcessor::requestGrooveGeneration (bool variation)
{
    grooveGenerationBank.store (0);
    grooveGenerationVariation.store (variation);
    grooveGenerationFullTimeline.store (readRaw (globalParameterRefs.fullTimelineGeneration, 0.0f) > 0.5f);
    ++grooveGenerationRequested;

    if (grooveGenerationThread != nullptr)
        grooveGenerationThread->wake();
    else
        runOutstandingGrooveGenerations();
}

void TolvaneAudioProcessor::setShadowEnabled (bool enabled)
{
    if (auto* parameter = parameters.getParameter ("shadow_enable"))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (enabled ? 1.0f : 0.0f));
}
