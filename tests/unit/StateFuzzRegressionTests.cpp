#include "StateTestSupport.h"
#include "fuzz/StateFuzzHarness.h"

// Inputs kept from fuzzing the state readers (tests/fuzz/regressions) and the seeds: none may crash, and a
// refused one leaves the state as it was.
TEST (StateFuzzRegressions, KeptInputsRunClean)
{
    const auto fuzzFolder = juce::File (MERIDUNE_TEST_DATA_DIR).getParentDirectory().getChildFile ("fuzz");
    auto inputs = fuzzFolder.getChildFile ("regressions").findChildFiles (juce::File::findFiles, false);
    inputs.addArray (fuzzFolder.getChildFile ("seeds").findChildFiles (juce::File::findFiles, false));
    ASSERT_FALSE (inputs.isEmpty());

    TolvaneAudioProcessor p;
    StateTestAccess::stopScanThread (p);

    for (const auto& file : inputs)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data));
        EXPECT_TRUE (statefuzz::runInput (p, static_cast<const uint8_t*> (data.getData()), data.getSize())) << file.getFileName();
    }
}
