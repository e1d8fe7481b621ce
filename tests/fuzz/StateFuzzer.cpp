// libFuzzer target for the two readers of outside state: the host chunk (setStateInformation) and a
// preset file's text (applyPresetText). Built only with -DMERIDUNE_FUZZ=ON; run by tools/fuzz-state.sh.
#include "fuzz/StateFuzzHarness.h"
#include "library/SampleScanThread.h"

#include <cstdlib>

// Lets the harness stop the library scanner: restored folders must not start scans of this machine.
struct StateTestAccess
{
    static void stopScanThread (TolvaneAudioProcessor& p) { p.sampleScanThread.reset(); }
};

namespace
{
    TolvaneAudioProcessor& processor()
    {
        // Lives until the process ends: the framework is never shut down under the fuzzer.
        static auto* instance = []
        {
            juce::initialiseJuce_GUI();
            auto* p = new TolvaneAudioProcessor();
            StateTestAccess::stopScanThread (*p);
            return p;
        }();
        return *instance;
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Presets and library files live below HOME: keep the user's out of reach.
    static const std::string home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                        .getChildFile ("meridune-fuzz-home").getFullPathName().toStdString();
    juce::File (home).createDirectory();
    ::setenv ("HOME", home.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (4u << 20) + 1)
        return 0;

    if (! statefuzz::runInput (processor(), data, size))
        std::abort(); // a refused input changed the state

    return 0;
}
