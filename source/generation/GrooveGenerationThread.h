#pragma once

#include <juce_core/juce_core.h>

class TolvaneAudioProcessor;

namespace tolvane
{

// Low-priority worker that serves groove generation requests; requests made during a run coalesce.
class GrooveGenerationThread : public juce::Thread
{
public:
    explicit GrooveGenerationThread (TolvaneAudioProcessor& owner);
    ~GrooveGenerationThread() override;

    void run() override;
    // Counts a request (the processor has stored its bank and flags) and wakes the worker.
    void requestGeneration (bool variation, bool fullTimeline);

private:
    TolvaneAudioProcessor& processor;
    juce::WaitableEvent wakeEvent;
};

// Tells a worker to exit and waits for it: first briefly, then for as long as its current run takes.
void stopWorkerThread (juce::Thread& thread, juce::WaitableEvent& wakeEvent);

} // namespace tolvane
