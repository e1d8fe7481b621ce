#include "core/PluginProcessor.h"

#include "BinaryData.h"

using namespace tolvane;

bool TolvaneAudioProcessor::loadSampleContentModelAsset (juce::String* error)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("meridune_sample_content_model_json", size);

    auto model = std::make_unique<SampleContentClassifierModel>();
    if (model->loadFromJson (data, static_cast<size_t> (juce::jmax (0, size)), error))
        sampleContentClassifier = std::move (model);
    else
        sampleContentClassifier.reset();

    return sampleContentClassifier != nullptr;
}

// The analysis cache and library-state files arrive with the library persistence; nothing is read or
// written before then, so no user file is touched.
void TolvaneAudioProcessor::loadPersistentSampleAnalysisCache() {}
void TolvaneAudioProcessor::loadPersistentLibraryState() {}
void TolvaneAudioProcessor::savePersistentSampleAnalysisCache() {}
void TolvaneAudioProcessor::savePersistentLibraryState() {}
