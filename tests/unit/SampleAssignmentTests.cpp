/*
 * Writes small audio files, puts them in a sample library and checks what loading, assigning and
 * auditioning them leaves behind. The usual path is addSample, publish, then an assignment or
 * audition, and runBlock before voices or output are looked at. Lanes, history and selection are
 * read back through getters, while the cache and the sample lock are reached through a test access
 * class. Two tests add a second thread, one to hold the lock during a hit and one to assign while
 * blocks render.
 */
#include "SampleLibraryFixture.h"

#include <atomic>
#include <thread>

using namespace sampletest;
using tolvane::DrumBank;
using tolvane::SampleCategory;

namespace
{
    using Access = SampleLibraryTestAccess;

    // Best normalised correlation of `signal` against `reference` over lags -range..range, with its lag.
    std::pair<int, double> bestCorrelation (const float* signal, const float* reference, int length, int range)
    {
        std::pair<int, double> best { 0, -2.0 };
        for (int lag = -range; lag <= range; ++lag)
        {
            double xy = 0.0, xx = 0.0, yy = 0.0;
            // Cutting range samples off both ends keeps signal[i + lag] inside the data: with
            // length 4096 and range 8, i runs from 8 to 4087 and i + lag from 0 to 4095.
            for (int i = range; i < length - range; ++i)
            {
                const double x = signal[i + lag], y = reference[i];
                xy += x * y;
                xx += x * x;
                yy += y * y;
            }
            // Dividing by both energies takes the level out, so a quieter copy still scores 1. The
            // floor turns a silent input into 0 instead of a division by zero.
            const auto r = xy / std::sqrt (std::max (1.0e-20, xx * yy));
            if (r > best.second)
                best = { lag, r };
        }
        return best;
    }

    // Writes a raw 16-bit PCM WAV header claiming the given layout, followed by a little audio.
    void writeWavHeader (const juce::File& file, int channels, juce::uint32 rate, juce::uint32 dataBytes)
    {
        juce::MemoryOutputStream out;
        const auto blockAlign = static_cast<juce::uint16> (channels * 2);
        out.write ("RIFF", 4);
        // RIFF counts the bytes after its first eight: 36 of header and the 64 of audio. It stays
        // true to the file even when dataBytes claims more.
        out.writeInt (static_cast<int> (36 + 64));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort (static_cast<short> (channels));
        out.writeInt (static_cast<int> (rate));
        // The product is unsigned and wraps when it outgrows 32 bits: 4000000000 * 2 is written as
        // 3705032704.
        out.writeInt (static_cast<int> (rate * blockAlign));
        out.writeShort (static_cast<short> (blockAlign));
        out.writeShort (16);
        out.write ("data", 4);
        out.writeInt (static_cast<int> (dataBytes));
        for (int i = 0; i < 64; ++i)
            out.writeByte (static_cast<char> (i * 7));
        file.replaceWithData (out.getData(), out.getDataSize());
    }
}

using SampleLoading = LibraryFixture;

TEST_F (SampleLoading, KeepsAtMostEightSecondsAndSharesOneObjectPerPath)
{
    const auto longFile = folder.root.getChildFile ("long.wav");
    ASSERT_TRUE (writeAudio (longFile, render (20.0, sine (220.0, 0.5), 1, 48000.0), 48000.0));
    const auto shortFile = folder.root.getChildFile ("short.wav");
    ASSERT_TRUE (writeAudio (shortFile, render (0.5, sine (220.0, 0.5), 1, 48000.0), 48000.0));

    const auto a = p.loadSampleFromPath (longFile.getFullPathName());
    ASSERT_NE (a, nullptr);
    // Eight seconds at 48000 are 384000 samples, out of the 960000 in the file.
    EXPECT_EQ (a->buffer.getNumSamples(), 384000);
    EXPECT_EQ (a->sampleRate, 48000.0);
    // Comparing the pointers shows that the second load hands out the same object, not an equal
    // copy.
    EXPECT_EQ (p.loadSampleFromPath (longFile.getFullPathName()), a);
    EXPECT_EQ (p.loadSampleFromPath (shortFile.getFullPathName())->buffer.getNumSamples(), 24000);
}

// A path that fails must leave no entry behind, since a cached failure would hide the file once it
// is written. The same path is therefore tried before and after the file exists.
TEST_F (SampleLoading, FailureIsNotCachedAndIsTriedAgain)
{
    const auto file = folder.root.getChildFile ("later.wav");
    EXPECT_EQ (p.loadSampleFromPath (""), nullptr);
    EXPECT_EQ (p.loadSampleFromPath (file.getFullPathName()), nullptr);
    EXPECT_FALSE (Access::isLoadedSampleCached (p, file.getFullPathName()));

    ASSERT_TRUE (writeAudio (file, render (0.1, sine (440.0))));
    EXPECT_NE (p.loadSampleFromPath (file.getFullPathName()), nullptr);
}

TEST_F (SampleLoading, StereoMeasures)
{
    struct Case { const char* name; int channels; Shape shape; float bias, width; };
    // Bias is -1 for a signal on the left alone, whose width is sqrt (0.5) * 1.35, about 0.955;
    // equal channels measure like mono, with zero for both.
    const Case cases[] {
        { "mono", 1, sine (300.0), 0.0f, 0.0f },
        { "left only", 2, [] (double t, int ch) { return ch == 0 ? 0.6f * static_cast<float> (std::sin (1800.0 * t)) : 0.0f; }, -1.0f, std::sqrt (0.5f) * 1.35f },
        { "identical", 2, sine (300.0), 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.root.getChildFile (juce::String (c.name) + ".wav");
        ASSERT_TRUE (writeAudio (file, render (0.2, c.shape, c.channels)));
        const auto sample = p.loadSampleFromPath (file.getFullPathName());
        ASSERT_NE (sample, nullptr) << c.name;
        EXPECT_EQ (sample->buffer.getNumChannels(), c.channels) << c.name;
        EXPECT_NEAR (sample->stereoBias, c.bias, 1.0e-4f) << c.name;
        EXPECT_NEAR (sample->stereoWidth, c.width, 1.0e-4f) << c.name;
    }
}

// Headers that claim absurd layouts are refused before anything is allocated from them.
TEST_F (SampleLoading, ImplausibleHeadersAreRefused)
{
    struct Case { const char* name; int channels; juce::uint32 rate; juce::uint32 dataBytes; };
    // Each row spoils one header value and keeps the others plausible: the last claims almost 2
    // GiB of audio where 64 bytes follow.
    const Case cases[] {
        { "too many channels", 200, 44100, 64 },
        { "rate too high", 1, 4000000000u, 64 },
        { "rate too low", 1, 10, 64 },
        { "length beyond the file", 2, 48000, 0x7ffffff0u },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.root.getChildFile (juce::String (c.name) + ".wav");
        writeWavHeader (file, c.channels, c.rate, c.dataBytes);
        EXPECT_EQ (p.loadSampleFromPath (file.getFullPathName()), nullptr) << c.name;
    }

    // The same header with honest values loads.
    const auto good = folder.root.getChildFile ("honest.wav");
    writeWavHeader (good, 1, 44100, 64);
    EXPECT_NE (p.loadSampleFromPath (good.getFullPathName()), nullptr);
}

// The cache stays within its budget by dropping the least recently used samples nothing else holds;
// a sample held by a caller or a lane keeps its audio and its identity.
TEST_F (SampleLoading, CacheEvictsOnlyUnheldSamples)
{
    const auto oneSampleBytes = static_cast<size_t> (4410) * sizeof (float);
    // A tenth of a second is 4410 samples or 17640 bytes, so the budget of 52920 bytes fits three
    // of these files.
    Access::setLoadedSampleCacheBudget (p, 3 * oneSampleBytes);

    std::vector<juce::String> paths;
    for (int i = 0; i < 6; ++i)
    {
        const auto file = folder.root.getChildFile ("s" + juce::String (i) + ".wav");
        ASSERT_TRUE (writeAudio (file, render (0.1, sine (200.0 + 50.0 * i))));
        paths.push_back (file.getFullPathName());
    }

    // This pointer lives to the end of the test and keeps the sample held, though it is the first
    // one loaded and would otherwise be the first to go.
    const auto held = p.loadSampleFromPath (paths[0]);
    const auto assigned = addSample ("assigned", render (0.1, sine (90.0)), SampleCategory::Kick);
    publish();
    ASSERT_TRUE (p.assignSampleToLaneInternal (DrumBank::Shadow, assigned.id, 2, false, false, 0, 0));
    // Only the raw address is kept: a shared pointer here would hold the sample too, and the test
    // could not tell whether the lane does.
    const auto assignedAudio = p.loadSampleFromPath (assigned.path).get();

    // Two of the three places are held, so each further load pushes out the one before it until
    // paths[5] is left.
    for (int i = 1; i < 6; ++i)
        ASSERT_NE (p.loadSampleFromPath (paths[static_cast<size_t> (i)]), nullptr);

    EXPECT_LE (Access::loadedSampleCacheBytes (p), 3 * oneSampleBytes);
    EXPECT_TRUE (Access::isLoadedSampleCached (p, paths[0]));
    EXPECT_TRUE (Access::isLoadedSampleCached (p, assigned.path));
    EXPECT_TRUE (Access::isLoadedSampleCached (p, paths[5])); // the newest
    EXPECT_FALSE (Access::isLoadedSampleCached (p, paths[1])); // the oldest unheld
    EXPECT_EQ (p.loadSampleFromPath (paths[0]), held);
    EXPECT_EQ (p.getLaneSampleAssignment (DrumBank::Shadow, 2).sample.get(), assignedAudio);

    // A file whose decoded audio alone exceeds the budget is refused.
    const auto huge = folder.root.getChildFile ("huge.wav");
    // One second takes 176400 bytes, more than three times the whole budget.
    ASSERT_TRUE (writeAudio (huge, render (1.0, sine (100.0))));
    EXPECT_EQ (p.loadSampleFromPath (huge.getFullPathName()), nullptr);
}

using SampleAssignment = LibraryFixture;

TEST_F (SampleAssignment, RefusedAssignmentsChangeNothing)
{
    const auto point = addSample ("kick", render (0.2, kick()), SampleCategory::Kick);
    const auto missing = addPoint (folder.root.getChildFile ("gone.wav").getFullPathName(), SampleCategory::Kick);
    publish();
    // Lane 3 is selected beforehand so that a refused call that still moved the selection would
    // show.
    p.setSelectedLane (DrumBank::Core, 3);

    // The four calls fail for a lane past the end, a negative lane, an unknown id and a file that
    // does not exist.
    EXPECT_FALSE (p.assignSampleToLane (DrumBank::Core, point.id, 8));
    EXPECT_FALSE (p.assignSampleToLane (DrumBank::Core, point.id, -1));
    EXPECT_FALSE (p.assignSampleToLane (DrumBank::Core, 12345, 1));
    EXPECT_FALSE (p.assignSampleToLane (DrumBank::Core, missing.id, 1));

    EXPECT_EQ (p.getSelectedLane(), 3);
    EXPECT_TRUE (p.getSampleHistory().empty());
    for (int lane = 0; lane < 8; ++lane)
        EXPECT_EQ (p.getAssignedSampleId (DrumBank::Core, lane), 0);
}

TEST_F (SampleAssignment, ManualAssignmentSelectsPlaysAndStartsACycle)
{
    playbacktest::prepare (p, 44100.0, 512);
    const auto point = addSample ("Snare 1", render (0.3, noiseBurst (20.0)), SampleCategory::Snare);
    publish();

    ASSERT_TRUE (p.assignSampleToLane (DrumBank::Shadow, point.id, 5));

    const auto record = p.getLaneSampleAssignment (DrumBank::Shadow, 5);
    EXPECT_EQ (record.sampleId, point.id);
    EXPECT_EQ (record.path, point.path);
    EXPECT_EQ (record.name, "Snare 1");
    EXPECT_EQ (record.category, SampleCategory::Snare);
    // The new sample is its own starting point for the cycle through similar ones, at index 0.
    EXPECT_EQ (record.similaritySourceId, point.id);
    EXPECT_EQ (record.similarityIndex, 0);
    EXPECT_NE (record.sample, nullptr);
    EXPECT_EQ (p.getAssignedSampleName (DrumBank::Shadow, 5), "Snare 1");
    EXPECT_EQ (p.getAssignedSampleCategory (DrumBank::Shadow, 5), SampleCategory::Snare);
    EXPECT_EQ (p.getSelectedLane (DrumBank::Shadow), 5);
    EXPECT_EQ (p.getSelectedLane (DrumBank::Core), 0);
    ASSERT_EQ (p.getSampleHistory().size(), 1u);
    EXPECT_EQ (p.getSampleHistory().front(), point.path);

    // No audition call is made in this test, so the hit found after this block comes from the
    // assignment itself.
    runBlock();
    const auto& voice = p.getDrumVoice (DrumBank::Shadow, 5);
    EXPECT_TRUE (voice.isActive());
    EXPECT_TRUE (voice.isPlayingSample());
    EXPECT_EQ (p.getSpaceTriggerVisualStates (DrumBank::Shadow)[5].sampleId, point.id);
    EXPECT_NEAR (p.getSpaceTriggerVisualStates (DrumBank::Shadow)[5].velocity, 0.95f, 1.0e-6f);
}

TEST_F (SampleAssignment, MutedLaneStaysSilentOnAudition)
{
    playbacktest::prepare (p, 44100.0, 512);
    const auto point = addSample ("clap", render (0.3, noiseBurst (15.0)), SampleCategory::Clap);
    publish();
    // The lane is muted before both calls, which still succeed: muting keeps the hit silent but
    // does not refuse the sample.
    testparams::setParameter (p, "lane3_mute", 1.0f);

    ASSERT_TRUE (p.assignSampleToLane (DrumBank::Core, point.id, 3));
    ASSERT_TRUE (p.auditionSample (point.id, DrumBank::Core, 3, 1.0f));

    juce::AudioBuffer<float> out;
    runBlock (512, &out);
    EXPECT_TRUE (p.getDrumVoice (DrumBank::Core, 3).isIdle());
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (p.getAssignedSampleId (DrumBank::Core, 3), point.id); // assigned all the same
}

TEST_F (SampleAssignment, AuditionUsesTheSelectedLaneAndLeavesTheAssignment)
{
    playbacktest::prepare (p, 44100.0, 512);
    const auto point = addSample ("rim", render (0.2, noiseBurst (30.0)), SampleCategory::Perc);
    publish();
    p.setSelectedLane (DrumBank::Core, 6);

    // An unknown id is refused and must not enter the history; it comes first, while the history
    // is still empty.
    EXPECT_FALSE (p.auditionSample (999, DrumBank::Core, 2, 1.0f));
    EXPECT_TRUE (p.getSampleHistory().empty());

    // Lane -1 means the selected lane, 6 here. Only the hit uses the sample: the lane's assignment
    // stays 0, yet the history takes the path.
    ASSERT_TRUE (p.auditionSample (point.id, DrumBank::Core, -1, 0.8f));
    runBlock();
    EXPECT_TRUE (p.getDrumVoice (DrumBank::Core, 6).isPlayingSample());
    EXPECT_EQ (p.getSpaceTriggerVisualStates (DrumBank::Core)[6].sampleId, point.id);
    EXPECT_EQ (p.getAssignedSampleId (DrumBank::Core, 6), 0);
    EXPECT_EQ (p.getSampleHistory().front(), point.path);
}

// The lane plays the file itself: the output correlates with it at the hit's own offset.
TEST_F (SampleAssignment, AssignedSamplePlaysBackThroughTheLane)
{
    constexpr double rate = 48000.0;
    // One block of 4096 frames covers the whole comparison, and the file's 14400 samples outlast
    // it, so neither a block boundary nor the end of the sample comes into play.
    playbacktest::prepare (p, rate, 4096);
    const auto audio = render (0.3, [] (double t, int)
    {
        return static_cast<float> (0.5 * std::sin (2.0 * M_PI * 130.0 * t) + 0.3 * std::sin (2.0 * M_PI * 710.0 * t + 1.0));
    }, 1, rate);
    const auto point = addSample ("tone", audio, SampleCategory::Perc, tolvane::SampleContentType::Unknown, rate);
    publish();
    testparams::setParameter (p, "lane2_tone", 1.0f);
    testparams::setParameter (p, "lane2_decay", 1.4f);

    ASSERT_TRUE (p.assignSampleToLaneInternal (DrumBank::Core, point.id, 2, false, false, 0, 0));
    p.auditionLane (DrumBank::Core, 2, 1.0f);

    juce::AudioBuffer<float> out;
    runBlock (4096, &out);
    ASSERT_TRUE (p.getDrumVoice (DrumBank::Core, 2).isPlayingSample());

    const auto [lag, r] = bestCorrelation (out.getReadPointer (0), audio.getReadPointer (0), 4096, 8);
    EXPECT_EQ (lag, 0);
    // The correlation ignores level, so the limit judges the waveform and leaves the lane free to
    // change the volume.
    EXPECT_GT (r, 0.97);
}

// A hit while another thread holds the sample lock still plays the lane's sample, at once.
TEST_F (SampleAssignment, HitDuringAssignmentPlaysTheUsersSample)
{
    playbacktest::prepare (p, 44100.0, 512);
    const auto point = addSample ("perc", render (0.3, noiseBurst (10.0)), SampleCategory::Perc);
    publish();
    ASSERT_TRUE (p.assignSampleToLaneInternal (DrumBank::Core, point.id, 4, false, false, 0, 0));

    std::atomic<bool> holding { false }, release { false };
    std::thread holder ([&]
    {
        const juce::ScopedLock lock (Access::sampleLock (p));
        holding = true;
        // The deadline bounds the hold: should the render wait for this lock, it gets it after
        // five seconds instead of hanging the test.
        const auto end = juce::Time::getMillisecondCounter() + 5000;
        while (! release && juce::Time::getMillisecondCounter() < end)
            std::this_thread::yield();
    });

    // Without this wait the hit could come before the other thread has the lock.
    while (! holding)
        std::this_thread::yield();

    p.auditionLane (DrumBank::Core, 4, 1.0f);
    runBlock();
    const bool finishedWhileHeld = ! release.load();
    const bool playedSample = p.getDrumVoice (DrumBank::Core, 4).isPlayingSample();
    // This has to be set before join, or join would last until the deadline.
    release = true;
    holder.join();

    EXPECT_TRUE (finishedWhileHeld);
    EXPECT_TRUE (playedSample);
}

TEST_F (SampleAssignment, NewBassRootTransposesTheBassSteps)
{
    const auto f2 = addSample ("Bass F", render (1.0, sine (87.307, 0.8, 1.0)), SampleCategory::Bass);
    // Silence has no pitch to detect, so this sample serves as the one without a root.
    const auto noise = addSample ("Air", render (0.5, silence()), SampleCategory::Bass);
    publish();

    const int offsets[] { 0, 7, -10, 12, -12 };
    for (int slot : { 0, 8 })
        for (int step = 0; step < 5; ++step)
            p.setBassStepNoteOffset (slot, step, offsets[step]);

    // No sample counts as root 36; the new root is 41, so every offset moves by -5, clamped.
    ASSERT_TRUE (p.assignSampleToBassInternal (f2.id, false));
    EXPECT_EQ (p.getBassSampleAssignment().detectedPitchMidi, 41);
    // Traced with -5 and a lower limit of -12: 0 gives -5, 7 gives 2, -10 would give -15 and stops
    // at -12, 12 gives 7, and -12 stays put.
    const int moved[] { -5, 2, -12, 7, -12 };
    for (int slot : { 0, 8 })
        for (int step = 0; step < 5; ++step)
            EXPECT_EQ (p.getBassStepNoteOffset (slot, step), moved[step]) << slot << " " << step;

    // A sample without a root moves nothing, and nothing moves when the old root was unknown.
    ASSERT_TRUE (p.assignSampleToBassInternal (noise.id, false));
    EXPECT_EQ (p.getBassSampleAssignment().detectedPitchMidi, -1);
    ASSERT_TRUE (p.assignSampleToBassInternal (f2.id, false));
    for (int step = 0; step < 5; ++step)
        EXPECT_EQ (p.getBassStepNoteOffset (0, step), moved[step]);

    EXPECT_EQ (p.getAssignedBassSampleId(), f2.id);
    EXPECT_EQ (p.getAssignedBassSampleName(), "Bass F");
    EXPECT_EQ (p.getPublishedBassSample().sampleId, f2.id);
}

TEST_F (SampleAssignment, LockedBassSoundRefusesAssignment)
{
    const auto point = addSample ("808", render (0.5, sine (55.0)), SampleCategory::Bass);
    publish();
    // The lock is set after the sample is in the library, so it alone makes the assignment fail;
    // the id stays 0 and the history empty.
    p.setBassLockMode (tolvane::LaneLockMode::Sound);

    EXPECT_FALSE (p.assignSampleToBassInternal (point.id, true));
    EXPECT_EQ (p.getAssignedBassSampleId(), 0);
    EXPECT_TRUE (p.getSampleHistory().empty());
}

// Assignments, overrides and auditions on another thread while blocks render: every block stays finite and
// the lanes end on the last samples assigned (run under the sanitizers to catch races).
TEST_F (SampleAssignment, ConcurrentAssignmentWhilePlaying)
{
    playbacktest::prepare (p, 44100.0, 256);
    std::vector<tolvane::SamplePoint> library;
    for (int i = 0; i < 4; ++i)
        library.push_back (addSample ("Hit " + juce::String (i), render (0.08, noiseBurst (40.0, i + 1)), SampleCategory::Perc));
    publish();
    // Each sample is 3528 floats, 14112 bytes, so the budget has room for three of the four and
    // the cache cannot keep them all within it while the writer goes round.
    Access::setLoadedSampleCacheBudget (p, 3 * 3528 * sizeof (float));
    for (int lane = 0; lane < 8; ++lane)
        for (int step = 0; step < 16; ++step)
            p.setStepVelocity (DrumBank::Core, 0, lane, step, 0.9f);

    std::atomic<bool> stop { false };
    std::thread writer ([&]
    {
        for (int i = 0; ! stop; ++i)
        {
            // The counter picks everything: i = 35 assigns sample 3 to lane 3, sets its override
            // to Unknown, as 35 is an odd multiple of 7, and auditions it. A lane gets the same
            // sample on each round, because 8 is a multiple of 4.
            const auto& point = library[static_cast<size_t> (i % 4)];
            p.assignSampleToLaneInternal (DrumBank::Core, point.id, i % 8, false, false, 0, 0);
            if (i % 7 == 0)
                p.setSampleContentOverride (point.id, i % 14 == 0 ? tolvane::SampleContentType::Rim
                                                                  : tolvane::SampleContentType::Unknown);
            if (i % 5 == 0)
                p.auditionSample (point.id, DrumBank::Core, i % 8, 1.0f);
        }
    });

    juce::AudioBuffer<float> out;
    // The flag gathers the result and is checked once at the end: one bad sample in 102400 turns
    // it false for good.
    bool finite = true;
    for (int b = 0; b < 200; ++b)
    {
        runBlock (256, &out);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                finite = finite && std::isfinite (out.getSample (ch, i));
    }
    stop = true;
    // The writer has to be finished before the lanes are read, so that no assignment slips in
    // between reading the record and the published sample.
    writer.join();

    EXPECT_TRUE (finite);
    for (int lane = 0; lane < 8; ++lane)
    {
        const auto record = p.getLaneSampleAssignment (DrumBank::Core, lane);
        const auto published = p.getPublishedLaneSample (DrumBank::Core, lane);
        EXPECT_EQ (published.sampleId, record.sampleId) << lane;
        EXPECT_EQ (published.sample, record.sample) << lane;
    }
}
