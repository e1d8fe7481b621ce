#include "BeatboxTestSupport.h"

using namespace beatboxtest;

namespace
{
juce::File tempFile (const juce::String& name)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("meridune-import-" + juce::String (static_cast<int> (::getpid())) + "-" + name);
}

std::unique_ptr<Processor> preparedAt48k()
{
    auto p = std::make_unique<Processor>();
    playbacktest::prepare (*p, 48000.0, 512);
    return p;
}

struct ImportState
{
    int state, length;
    double rate;
    bool hasCapture;
    juce::String status;

    static ImportState of (const Processor& p)
    {
        return { p.getBeatboxCaptureState(), p.getBeatboxCaptureLength(), p.getBeatboxCaptureSampleRate(),
                 p.hasBeatboxCapture(), p.getBeatboxCaptureStatusText() };
    }

    bool operator== (const ImportState& o) const
    {
        return state == o.state && length == o.length && rate == o.rate && hasCapture == o.hasCapture && status == o.status;
    }
};
} // namespace

TEST (BeatboxImport, SixtySecondStereoFileKeepsWhatTheBufferHolds)
{
    auto p = preparedAt48k();
    const auto frames = 60 * 44100;
    const auto file = tempFile ("long.wav");
    ASSERT_TRUE (writeWav (file, 44100.0, { std::vector<float> ((size_t) frames, 0.5f), std::vector<float> ((size_t) frames, 0.1f) }));

    ASSERT_TRUE (p->importBeatboxAudioFile (file));
    file.deleteFile();

    EXPECT_EQ (p->getBeatboxCaptureLength(), 2304000);
    EXPECT_DOUBLE_EQ (p->getBeatboxCaptureSampleRate(), 44100.0);
    EXPECT_EQ (p->getBeatboxCaptureState(), 3);
    EXPECT_TRUE (p->hasBeatboxCapture());
    EXPECT_FLOAT_EQ (p->getBeatboxCaptureProgress(), 1.0f);
    EXPECT_FALSE (p->consumeBeatboxAutoGenerateRequest());
    EXPECT_EQ (p->getBeatboxCaptureStatusText(), "Imported beatbox audio: " + file.getFileName());
    EXPECT_NEAR (BeatboxTestAccess::captureSample (*p, 0), 0.3f, 1.0e-3f);
    EXPECT_NEAR (BeatboxTestAccess::captureSample (*p, 2303999), 0.3f, 1.0e-3f);
}

TEST (BeatboxImport, BadFilesAreRefusedAndChangeNothing)
{
    auto p = preparedAt48k();
    const auto take = makeTake (48000.0, 120.0, 1, backbeatGroove());
    ASSERT_TRUE (importTake (*p, take, 48000.0, "good.wav"));
    const auto before = ImportState::of (*p);

    const auto random = tempFile ("random.wav");
    {
        juce::MemoryBlock bytes (40000);
        juce::Random r (7);
        r.fillBitsRandomly (bytes.getData(), bytes.getSize());
        random.replaceWithData (bytes.getData(), bytes.getSize());
    }

    const auto lowRate = tempFile ("4k.wav");
    ASSERT_TRUE (writeWav (lowRate, 4000.0, { std::vector<float> (8000, 0.2f) }));

    const auto truncated = tempFile ("truncated.wav");
    ASSERT_TRUE (writeWav (truncated, 48000.0, { take }));
    {
        juce::FileOutputStream out (truncated);
        ASSERT_TRUE (out.openedOk());
        out.setPosition (truncated.getSize() / 2);
        out.truncate();
    }

    struct Case { const char* name; juce::File file; };
    for (const auto& c : { Case { "missing", tempFile ("missing.wav") }, Case { "random bytes", random },
                           Case { "4 kHz", lowRate }, Case { "truncated", truncated } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_FALSE (p->importBeatboxAudioFile (c.file));
        EXPECT_TRUE (ImportState::of (*p) == before);
        EXPECT_NEAR (BeatboxTestAccess::captureSample (*p, 100), take[100], 1.0e-3f);
    }

    for (const auto& f : { random, lowRate, truncated })
        f.deleteFile();
}

TEST (BeatboxImport, RefusedWhileATakeIsRequestedOrRunning)
{
    auto p = preparedAt48k();
    const auto take = makeTake (48000.0, 120.0, 1, backbeatGroove());

    p->startBeatboxCapture (1, 1);
    EXPECT_FALSE (importTake (*p, take, 48000.0));
    EXPECT_EQ (p->getBeatboxCaptureState(), 1);
    EXPECT_FALSE (p->hasBeatboxCapture());
    EXPECT_EQ (p->getBeatboxCaptureStatusText(), "Beatbox count-in armed.");

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 200; ++i) // into the recording
    {
        block.clear();
        p->processBlock (block, midi);
    }
    ASSERT_EQ (p->getBeatboxCaptureState(), 2);
    EXPECT_FALSE (importTake (*p, take, 48000.0));
    EXPECT_EQ (p->getBeatboxCaptureState(), 2);
    EXPECT_EQ (p->getBeatboxCaptureStatusText(), "Beatbox recording...");
}

TEST (BeatboxImport, ACaptureKeepsTheBarsItWasMadeWith)
{
    auto p = preparedAt48k();
    p->setBeatboxCaptureBars (2);
    ASSERT_TRUE (importTake (*p, makeTake (48000.0, 120.0, 2, backbeatGroove()), 48000.0));
    p->setBeatboxCaptureBars (1);

    const auto r = p->analyseBeatboxCapture (120.0);
    EXPECT_EQ (r.captureBars, 2);
    EXPECT_TRUE (r.usable);
    EXPECT_EQ (pairHitSteps (r, 0), (std::vector<int> { 0, 8 }));
}
