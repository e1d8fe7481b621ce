#pragma once

#include <juce_core/juce_core.h>

class TolvaneAudioProcessor;

namespace tolvane
{

// Low-priority worker that scans the library while requests are outstanding.
class SampleScanThread : public juce::Thread
{
public:
    explicit SampleScanThread (TolvaneAudioProcessor& owner);
    ~SampleScanThread() override;

    void run() override;
    void wake() { wakeEvent.signal(); }

private:
    TolvaneAudioProcessor& processor;
    juce::WaitableEvent wakeEvent;
};

} // namespace tolvane
