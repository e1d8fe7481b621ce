// The message thread's state, library and generation work while the audio thread plays: meant to be run
// under ThreadSanitizer (-DMERIDUNE_SANITIZE=thread) as well as in the normal build.
#include "GenerationTestSupport.h"
#include "PlaybackTestSupport.h"
#include "SampleTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace sampletest;
using playbacktest::TestPlayHead;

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
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    playbacktest::prepare (p, rate, blockSize);

    TestPlayHead head;
    head.setPlaying (120.0, 0.0);
    p.setPlayHead (&head);

    std::atomic<bool> stop { false }, finite { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double ppq = 0.0;
        while (! stop)
        {
            head.setPlaying (120.0, ppq);
            buffer.clear();
            midi.clear();
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        finite = false;
            ppq += blockSize / rate * 2.0;
            ++blocks;
            std::this_thread::yield();
        }
    });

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

    pumpWhile ([&] { return blocks.load() < 50; });
    stop = true;
    audio.join();
    p.setPlayHead (nullptr);

    EXPECT_TRUE (finite);
    EXPECT_GE (blocks.load(), 50);
    EXPECT_TRUE (p.getSampleFolders().contains (folder.root.getFullPathName()));
}
