#pragma once

#include <juce_core/juce_core.h>

class TolvaneAudioProcessor;

namespace tolvane
{

// Low-priority worker that runs every outstanding groove generation request.
class GrooveGenerationThread : public juce::Thread
{
public:
    explicit GrooveGenerationThread (TolvaneAudioProcessor& owner);
    ~GrooveGenerationThread() override;

    void run() override;
    void wake() { wakeEvent.signal(); }

private:
    TolvaneAudioProcessor& processor;
    juce::WaitableEvent wakeEvent;
};

// Tells a worker to exit and waits for it: first briefly, then for as long as its current run takes.
void stopWorkerThread (juce::Thread& thread, juce::WaitableEvent& wakeEvent);

} // namespace tolvane
