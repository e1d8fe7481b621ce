#include "BeatboxTestSupport.h"

#include <sys/stat.h>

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


// Where a transcription put hits: lane x 16 + step of every main hit, then 1000 + the same of every retrigger.
std::vector<int> transcribedCells (const Processor& p)
{
    std::vector<int> cells;
    for (int lane = 0; lane < tolvane::numLanes; ++lane)
        for (int step = 0; step < 16; ++step)
        {
            if (p.getStepVelocity (DrumBank::Core, 0, lane, step) > 0.001f)
                cells.push_back (lane * 16 + step);
            if (p.getBeatboxRetriggerVelocity (0, lane, step, 0) > 0.001f)
                cells.push_back (1000 + lane * 16 + step);
        }
    return cells;
}

// The same 4-bar take of a backbeat at 48 kHz, as a recorder at another rate would have it (band-limited
// resampling), every channel of a file carrying it at its own gain.
std::vector<std::vector<float>> takeChannels (double sampleRate, int channels, int passes = 1)
{
    auto bars = makeTake (48000.0, 120.0, 4, backbeatGroove());
    if (sampleRate != 48000.0)
    {
        std::vector<float> resampled ((size_t) std::lround ((double) bars.size() * sampleRate / 48000.0));
        juce::LagrangeInterpolator interpolator;
        interpolator.process (48000.0 / sampleRate, bars.data(), resampled.data(), (int) resampled.size(), (int) bars.size(), 0);
        bars = std::move (resampled);
    }

    std::vector<float> take;
    take.reserve (bars.size() * (size_t) passes);
    for (int pass = 0; pass < passes; ++pass)
        take.insert (take.end(), bars.begin(), bars.end());

    const float gains[] { 1.0f, 0.8f, 0.6f, 0.4f, 1.2f, 1.0f };
    std::vector<std::vector<float>> out;
    for (int ch = 0; ch < channels; ++ch)
    {
        out.push_back (take);
        for (auto& x : out.back())
            x *= gains[ch % 6];
    }
    return out;
}

// Imports a file written with the channels at a rate into a fresh processor at 48 kHz set for 4-bar takes and
// transcribes it.
struct ImportedTake
{
    bool imported = false, transcribed = false;
    juce::String notice, status; // the status after the import, and after the transcription
    std::vector<int> cells, hits; // the transcribed cells, and lane x 16 + step (+ 1000 half a step later) of the hits
    int length = 0;
    double rate = 0.0;
};

ImportedTake importAndTranscribe (double fileRate, const std::vector<std::vector<float>>& channels, const juce::String& name)
{
    auto p = preparedAt48k();
    p->setBeatboxCaptureBars (4);
    const auto file = tempFile (name);
    ImportedTake result;
    EXPECT_TRUE (writeWav (file, fileRate, channels));
    result.imported = p->importBeatboxAudioFile (file);
    result.notice = p->getBeatboxCaptureStatusText();
    file.deleteFile();
    for (const auto& hit : p->analyseBeatboxCapture (120.0).hits)
        result.hits.push_back (hit.lane * 16 + hit.step + (hit.subStep > 0.25f ? 1000 : 0));
    result.transcribed = p->transcribeBeatboxCaptureToPattern();
    result.status = p->getBeatboxCaptureStatusText();
    result.cells = transcribedCells (*p);
    result.length = p->getBeatboxCaptureLength();
    result.rate = p->getBeatboxCaptureSampleRate();
    return result;
}
} // namespace

// Every rate and channel layout is read at the processor's rate and gives the pattern of the same take read at it;
// a file longer than the capture holds is cut to the capture's bars, and says so.
TEST (BeatboxImport, EveryRateAndLayoutGivesTheSamePattern)
{
    const auto reference = importAndTranscribe (48000.0, takeChannels (48000.0, 1), "reference.wav");
    ASSERT_TRUE (reference.imported);
    ASSERT_TRUE (reference.transcribed) << reference.status;
    EXPECT_EQ (reference.length, 384000);
    EXPECT_EQ (reference.notice, "Imported beatbox audio: " + tempFile ("reference.wav").getFileName());
    EXPECT_EQ (reference.hits, (std::vector<int> { 0, 8, 36, 44, 66, 70, 74, 78 }));

    struct Row { const char* name; double rate; int channels; int passes; };
    for (const auto& row : { Row { "44.1 kHz mono", 44100.0, 1, 1 }, Row { "48 kHz stereo", 48000.0, 2, 1 },
                             Row { "96 kHz 5.1", 96000.0, 6, 1 }, Row { "192 kHz stereo", 192000.0, 2, 1 },
                             Row { "10 minutes at 44.1 kHz", 44100.0, 1, 75 } })
    {
        SCOPED_TRACE (row.name);
        const auto r = importAndTranscribe (row.rate, takeChannels (row.rate, row.channels, row.passes), "row.wav");
        ASSERT_TRUE (r.imported) << r.notice;
        EXPECT_TRUE (r.transcribed) << r.status;
        EXPECT_DOUBLE_EQ (r.rate, 48000.0);
        EXPECT_NEAR (r.length, 384000, 2);
        // Every hit of the take on its lane and step, and each written as a cell; a step's weaker second claim,
        // near-even between two pairs on these synthetic sounds, may fall either way.
        EXPECT_EQ (r.hits, reference.hits);
        for (const auto cell : reference.hits)
            EXPECT_TRUE (cell >= 1000 || std::find (r.cells.begin(), r.cells.end(), cell) != r.cells.end()) << cell;
        if (row.passes > 1)
        {
            EXPECT_EQ (r.notice, "Imported the first 4 bars of " + tempFile ("row.wav").getFileName()
                                 + " (the file runs 600 s, a capture holds 48 s).");
        }
        else
        {
            EXPECT_EQ (r.notice, "Imported beatbox audio: " + tempFile ("row.wav").getFileName());
        }
    }
}

// A file that cannot be a take is refused with its own reason on the status line, quickly even when it is a pipe
// or a device, and the previous capture and pattern stay as they were.
TEST (BeatboxImport, BadFilesAreRefusedWithTheirOwnReason)
{
    auto p = preparedAt48k();
    p->setBeatboxCaptureBars (4);
    const auto take = takeChannels (48000.0, 1)[0];
    ASSERT_TRUE (importTake (*p, take, 48000.0, "good.wav"));
    ASSERT_TRUE (p->transcribeBeatboxCaptureToPattern());
    const auto pattern = transcribedCells (*p);
    const auto before = ImportState::of (*p);

    const auto random = tempFile ("random.wav");
    {
        juce::MemoryBlock bytes (40000);
        juce::Random r (7);
        r.fillBitsRandomly (bytes.getData(), bytes.getSize());
        random.replaceWithData (bytes.getData(), bytes.getSize());
    }

    const auto empty = tempFile ("empty.wav");
    empty.deleteFile();
    ASSERT_TRUE (empty.create());

    const auto lowRate = tempFile ("4k.wav");
    ASSERT_TRUE (writeWav (lowRate, 4000.0, { std::vector<float> (8000, 0.2f) }));

    const auto oneSample = tempFile ("one.wav");
    ASSERT_TRUE (writeWav (oneSample, 48000.0, { std::vector<float> (1, 0.5f) }));

    const auto silence = tempFile ("silence.wav");
    ASSERT_TRUE (writeWav (silence, 48000.0, { std::vector<float> (384000, 0.0f) }));

    const auto truncated = tempFile ("truncated.wav");
    ASSERT_TRUE (writeWav (truncated, 48000.0, { take }));
    {
        juce::FileOutputStream out (truncated);
        ASSERT_TRUE (out.openedOk());
        out.setPosition (truncated.getSize() / 2);
        out.truncate();
    }

    const auto fifo = tempFile ("fifo.wav");
    fifo.deleteFile();
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto zero = tempFile ("zero.wav");
    zero.deleteFile();
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zero, true));

    struct Case { const char* reason; juce::File file; };
    const Case cases[] {
        { "the file was not found", tempFile ("missing.wav") },
        { "the file is empty", empty },
        { "it is not an audio file this program reads", random },
        { "the file is cut short", truncated },
        { "its sample rate is below 8 kHz", lowRate },
        { "the file is too short for a take", oneSample },
        { "no hit was found in it", silence },
        { "it is not a regular file", fifo },
        { "it is not a regular file", zero },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        const auto started = juce::Time::getMillisecondCounterHiRes();
        EXPECT_FALSE (p->importBeatboxAudioFile (c.file));
        if (c.file == fifo || c.file == zero)
        {
            EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 100.0); // never read
        }
        EXPECT_EQ (p->getBeatboxCaptureStatusText(), juce::String ("Beatbox import refused: ") + c.reason + ".");

        const auto now = ImportState::of (*p);
        EXPECT_EQ (now.state, before.state);
        EXPECT_EQ (now.length, before.length);
        EXPECT_EQ (now.rate, before.rate);
        EXPECT_TRUE (now.hasCapture);
        EXPECT_NEAR (BeatboxTestAccess::captureSample (*p, 100), take[100], 1.0e-3f);
        EXPECT_EQ (transcribedCells (*p), pattern);
    }

    EXPECT_TRUE (p->transcribeBeatboxCaptureToPattern());
    EXPECT_EQ (transcribedCells (*p), pattern);

    for (const auto& f : { random, empty, lowRate, oneSample, silence, truncated, fifo, zero })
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
