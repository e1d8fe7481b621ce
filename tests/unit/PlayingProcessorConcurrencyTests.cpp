// The message thread's state, library, generation and export work while the audio thread plays: meant to be run
// under ThreadSanitizer (-DMERIDUNE_SANITIZE=thread) as well as in the normal build.
#include "ArrangementTestSupport.h"
#include "GenerationTestSupport.h"
#include "PlaybackTestSupport.h"
#include "SampleTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace sampletest;
using playbacktest::TestPlayHead;

namespace
{
// One block lasts 256 / 48000 s, about 5.3 ms of audio, though the thread below runs as fast as it
// can instead of keeping real time.
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// A host's audio thread over a prepared processor from construction to stop(): as the plug-in wrappers do, each
// block plays under the callback lock, and is silence while processing is suspended.
class HostAudioThread
{
public:
    // The processor must be prepared already and must outlive this object. Position and play head
    // are set before the thread starts, so the first block finds both in place.
    explicit HostAudioThread (TolvaneAudioProcessor& processorToPlay) : p (processorToPlay)
    {
        head.setPlaying (120.0, 0.0);
        p.setPlayHead (&head);
        thread = std::thread ([this] { run(); });
    }

    // Joining here covers a test that leaves early through a failed ASSERT: destroying a joinable
    // std::thread would end the whole program.
    ~HostAudioThread() { stop(); }

    void stop()
    {
        // Makes a second call harmless, since the destructor calls stop() again after a test has
        // done so.
        if (! thread.joinable())
            return;
        quit = true;
        thread.join();
        // Only cleared after the join, when run() can no longer be using it. The head is a member,
        // so the processor must not keep its address beyond this object's life.
        p.setPlayHead (nullptr);
    }

    int blocksPlayed() const { return blocks.load(); }
    bool allFinite() const { return finite.load(); }

    // Gives up after 20000 sleeps, at least 20 seconds, without reporting it, so callers have to
    // check blocksPlayed() themselves.
    void waitForBlocks (int count) const
    {
        for (int i = 0; i < 20000 && blocks.load() < count; ++i)
            juce::Thread::sleep (1);
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double ppq = 0.0;
        while (! quit)
        {
            {
                // One lock spans both the suspension check and the block, so processing cannot be
                // suspended under this lock between the two. It is released before the scan below,
                // leaving other threads a chance to take it.
                const juce::ScopedLock lock (p.getCallbackLock());
                buffer.clear();
                midi.clear();
                // While suspended, the buffer stays cleared and neither the position nor the count
                // moves, so blocksPlayed() counts processed blocks only.
                if (! p.isSuspended())
                {
                    head.setPlaying (120.0, ppq);
                    p.processBlock (buffer, midi);
                    // At 120 bpm two quarter notes pass per second: 256 / 48000 * 2 is about
                    // 0.0107 per block.
                    ppq += blockSize / rate * 2.0;
                    ++blocks;
                }
            }
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        finite = false;
            // Without this, a loop that retakes the lock at once could starve the message thread.
            std::this_thread::yield();
        }
    }

    TolvaneAudioProcessor& p;
    TestPlayHead head;
    std::atomic<bool> quit { false }, finite { true };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};
} // namespace

TEST (PlayingProcessorConcurrency, StateLibraryAndGenerationWhileBlocksRender)
{
    TempFolder folder;
    for (int i = 0; i < 6; ++i)
    {
        const auto name = juce::String (i % 2 == 0 ? "Kick " : "Snare ") + juce::String (i) + ".wav";
        ASSERT_TRUE (writeAudio (folder.root.getChildFile (name),
                                 render (0.2, i % 2 == 0 ? sine (55.0 + 5.0 * i, 0.8, 20.0) : noiseBurst (30.0, i + 1))));
    }

    TolvaneAudioProcessor p;
    playbacktest::prepare (p, rate, blockSize);
    HostAudioThread audio (p);

    // Runs queued messages on the test's own thread while waiting, because work that finishes
    // through a message would otherwise never complete. It also stops after 20000 rounds, so the
    // expectations that follow decide the result.
    const auto pumpWhile = [] (auto&& condition)
    {
        for (int i = 0; i < 20000 && condition(); ++i)
        {
            juce::dispatchNextMessageOnSystemQueue (true);
            juce::Thread::sleep (1);
        }
    };

    // Library: a folder added and scanned on the scan thread.
    p.addSampleFolder (folder.root);
    pumpWhile ([&] { return p.getSamplePoints ({}, TolvaneAudioProcessor::SpaceViewFilter::All).size() < 6; });
    EXPECT_EQ (p.getSamplePoints ({}, TolvaneAudioProcessor::SpaceViewFilter::All).size(), 6u);

    // Generation, then state out and back in, twice over.
    for (int round = 0; round < 2; ++round)
    {
        // The first round passes false and the second true, so both modes run, the second on a
        // state that has already been restored once.
        p.requestGrooveGeneration (round == 1);
        generationtest::pumpUntilIdle (p);
        EXPECT_FALSE (p.isGrooveGenerationPending());

        juce::MemoryBlock state;
        p.getStateInformation (state);
        ASSERT_GT (state.getSize(), 0u);
        p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        p.rescanSampleLibrary();
        pumpWhile ([&] { return p.isSampleScanInProgress(); });
    }

    pumpWhile ([&] { return audio.blocksPlayed() < 50; });
    audio.stop();

    EXPECT_TRUE (audio.allFinite());
    EXPECT_GE (audio.blocksPlayed(), 50);
    EXPECT_TRUE (p.getSampleFolders().contains (folder.root.getFullPathName()));
}

// The song exported, its voices on the render's worker threads, while a host keeps calling.
TEST (PlayingProcessorConcurrency, SongExportsWhileTheHostKeepsCalling)
{
    TolvaneAudioProcessor p;
    arrangementtest::setUpBusySong (p);
    StateTestAccess::setBarCount (p, 1);
    playbacktest::setParameter (p, "pan_mode", 1.0f);
    playbacktest::setParameter (p, "lab_enable", 1.0f);
    labtest::configureSlot (p, 0, tolvane::LabEffectType::MotionChorus, tolvane::LabTarget::FullKit,
                            tolvane::LabRoutingMode::Parallel, 0.8f, 0.7f, 0.6f);
    playbacktest::prepare (p, rate, blockSize);
    arrangementtest::useFreshExportFolder (p);
    HostAudioThread audio (p);

    audio.waitForBlocks (20);
    juce::File file;
    juce::String error;
    const bool exported = p.exportFullArrangementWav (file, error);
    // Taken right after the export returns, so the 20 further blocks can only come from playback
    // that carried on afterwards.
    const auto blocksAfterExport = audio.blocksPlayed();
    audio.waitForBlocks (blocksAfterExport + 20);
    audio.stop();

    ASSERT_TRUE (exported) << error;
    EXPECT_FALSE (p.isSuspended());
    EXPECT_GE (audio.blocksPlayed(), blocksAfterExport + 20) << "playback resumes after the export";
    EXPECT_TRUE (audio.allFinite());
    const auto song = arrangementtest::readWav (file);
    ASSERT_EQ (song.getNumChannels(), 2);
    EXPECT_GT (song.getMagnitude (0, song.getNumSamples()), 0.05f);
}
