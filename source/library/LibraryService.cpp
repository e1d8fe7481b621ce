#include "core/PluginProcessor.h"

#include "core/ModelAssets.h"

using namespace tolvane;

bool TolvaneAudioProcessor::loadSampleContentModelAsset (juce::String* error)
{
    sampleContentClassifier = loadModelFromResource<SampleContentClassifierModel> ("meridune_sample_content_model_json", error);

    return sampleContentClassifier != nullptr;
}

// The analysis cache and library-state files arrive with the library persistence; nothing is read or
// written before then, so no user file is touched.
void TolvaneAudioProcessor::loadPersistentSampleAnalysisCache() {}
void TolvaneAudioProcessor::loadPersistentLibraryState() {}
void TolvaneAudioProcessor::savePersistentSampleAnalysisCache() {}
void TolvaneAudioProcessor::savePersistentLibraryState() {}
