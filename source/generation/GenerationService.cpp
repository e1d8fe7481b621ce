#include "core/PluginProcessor.h"

#include "core/ModelAssets.h"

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
