/*
 * Waits on wakeEvent without a timeout and, once signalled, runs processor scans until no request
 * is left or the thread is told to exit, so one wake can serve several requests.
 */
#include "library/SampleScanThread.h"

#include "core/PluginProcessor.h"
#include "generation/GrooveGenerationThread.h"

namespace tolvane
{

SampleScanThread::SampleScanThread (TolvaneAudioProcessor& owner)
    : juce::Thread ("Tolvane Meridune Sample Scan"), processor (owner)
{
}

SampleScanThread::~SampleScanThread()
{
    stopWorkerThread (*this, wakeEvent);
}

void SampleScanThread::run()
{
    while (! threadShouldExit())
    {
        wakeEvent.wait (-1);

        while (! threadShouldExit() && processor.consumeSampleScanRequest())
            processor.runSampleScan();
    }
}

} // namespace tolvane
