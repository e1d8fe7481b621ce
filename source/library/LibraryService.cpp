#include "core/PluginProcessor.h"

#include "core/ModelAssets.h"
#include "library/SampleScanThread.h"

using namespace tolvane;

// A request made while a scan runs is folded into one further scan.
void TolvaneAudioProcessor::requestSampleScan()
{
    sampleScanRequested.store (true);

    if (sampleScanThread != nullptr)
        sampleScanThread->wake();
}

// The folder walk and analysis arrive with the scanner; a scan of the current folders publishes nothing yet.
void TolvaneAudioProcessor::runSampleScan()
{
    const juce::ScopedLock scanLock (sampleScanLock);
    sampleScanInProgress.store (false);
}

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
