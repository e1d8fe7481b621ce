/*
 * Runs groove generation on a worker that sleeps until it is signalled. A request raises the
 * serial and sets the pending flag before it signals, so the woken worker finds both when it asks
 * the processor to serve what is outstanding.
 */
#include "generation/GrooveGenerationThread.h"

#include "core/PluginProcessor.h"

namespace tolvane
{

void stopWorkerThread (juce::Thread& thread, juce::WaitableEvent& wakeEvent)
{
    thread.signalThreadShouldExit();
    // Must follow the exit flag: run() waits without a timeout and tests the flag on waking.
    wakeEvent.signal();

    if (! thread.waitForThreadToExit (2000))
        thread.waitForThreadToExit (-1);
}

GrooveGenerationThread::GrooveGenerationThread (TolvaneAudioProcessor& owner)
    : juce::Thread ("Tolvane Meridune Groove Generation"), processor (owner)
{
}

GrooveGenerationThread::~GrooveGenerationThread()
{
    // Stopping here keeps wakeEvent alive until run() has returned.
    stopWorkerThread (*this, wakeEvent);
}

void GrooveGenerationThread::requestGeneration (bool, bool)
{
    processor.generationRequestSerial.fetch_add (1);
    processor.generationPending.store (true);
    wakeEvent.signal();
}

void GrooveGenerationThread::run()
{
    while (! threadShouldExit())
    {
        wakeEvent.wait (-1);

        if (threadShouldExit())
            break;

        processor.serveOutstandingGrooveGenerations (this);
    }
}

} // namespace tolvane
