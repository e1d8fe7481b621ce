#include "core/PluginProcessor.h"

#include "BinaryData.h"

using namespace tolvane;

bool TolvaneAudioProcessor::loadGrooveCvaeModelAsset()
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("meridune_groove_cvae_json", size);

    auto model = std::make_unique<GrooveCvaeModel>();
    if (model->loadFromJson (data, static_cast<size_t> (juce::jmax (0, size)), nullptr))
        grooveDecoder = std::move (model);
    else
        grooveDecoder.reset();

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
