#include "BeatboxTestSupport.h"

#include <thread>

using namespace beatboxtest;

// Analyses run on a worker while takes are recorded, imported and the processor re-prepared on this thread.
// Built with MERIDUNE_SANITIZE=thread this is the data-race check of the capture buffer's hand-over.
TEST (BeatboxConcurrency, AnalysesSeeDefaultsOrAWholeTake)
{
    constexpr double rate = 8000.0;
    constexpr int block = 400;
    auto p = std::make_unique<Processor>();
    testparams::setParameter (*p, "tempo", 120.0f);
    playbacktest::prepare (*p, rate, block);

    // One bar at 120 BPM and 8 kHz is 16000 samples; the recorded and the imported take differ.
    const auto recorded = makeTake (rate, 120.0, 1, backbeatGroove());
    const auto imported = makeTake (rate, 120.0, 1, { { Sound::kick, 0 }, { Sound::snare, 8 } });
    ASSERT_EQ (recorded.size(), 16000u);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    // The arm waits, block after block, while the worker holds the buffer; a worker preempted mid-copy can hold it
    // for a long time on a loaded machine, so a take is bounded by a generous deadline, not by a count of blocks.
    const auto recordTake = [&]
    {
        p->startBeatboxCapture (1, 1);
        size_t position = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        while (p->getBeatboxCaptureState() != 3 && std::chrono::steady_clock::now() < deadline)
        {
            buffer.clear();
            if (p->getBeatboxCaptureState() == 2) // recording starts on a block boundary here
                for (int i = 0; i < block && position < recorded.size(); ++i)
                    buffer.setSample (0, i, recorded[position++]);
            p->processBlock (buffer, midi);
            if (p->getBeatboxCaptureState() == 1 && p->getBeatboxCaptureProgress() == 0.0f)
                std::this_thread::yield(); // the arm is still refused: let the holder finish its copy
        }
        EXPECT_EQ (p->getBeatboxCaptureState(), 3);
    };

    recordTake();
    const auto recordedConfidence = p->analyseBeatboxCapture (120.0).confidence;
    ASSERT_TRUE (importTake (*p, imported, rate, "concurrent.wav"));
    const auto importedConfidence = p->analyseBeatboxCapture (120.0).confidence;
    ASSERT_GT (recordedConfidence, 0.0f);
    ASSERT_NE (recordedConfidence, importedConfidence);

    std::atomic<bool> done { false };
    std::atomic<int> analyses { 0 }, wholeTakes { 0 }, torn { 0 };
    std::thread worker ([&]
    {
        while (! done.load())
        {
            const auto r = p->analyseBeatboxCapture (120.0);
            analyses.fetch_add (1);
            if (r.sampleCount == 0 && r.confidence == 0.0f)
                continue;
            if (r.sampleCount == 16000 && (r.confidence == recordedConfidence || r.confidence == importedConfidence))
                wholeTakes.fetch_add (1);
            else
                torn.fetch_add (1);
        }
    });

    for (int take = 0; take < 50; ++take)
    {
        recordTake();
        if (take % 5 == 4)
            playbacktest::prepare (*p, rate, block);
        if (take % 3 == 2)
        {
            EXPECT_TRUE (importTake (*p, imported, rate, "concurrent.wav"));
        }
    }

    // The capture stays as the last take left it from here on. The analysis in flight may have started before; the
    // one after it starts on the finished take and must count as whole. Waits on the worker's progress, since a
    // starved worker can take seconds per analysis under load.
    recordTake();
    const auto wholeAtFinish = wholeTakes.load();
    const auto target = analyses.load() + 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
    while (analyses.load() < target && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    done.store (true);
    worker.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_GE (analyses.load(), target);
    EXPECT_GT (wholeTakes.load(), wholeAtFinish);
}
