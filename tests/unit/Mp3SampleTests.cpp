// MP3 samples: opened, analysed, scanned, decoded, assigned and auditioned like the other formats, through
// the same plausibility checks. The fixtures are encoded at build time (tools/make_mp3_fixtures.py).
#include "SampleLibraryFixture.h"

#include "library/SampleAnalysis.h"
#include "library/SampleDecoding.h"

using namespace sampletest;

namespace
{
    using Access = SampleLibraryTestAccess;

    juce::File mp3Fixture (const char* name) { return juce::File (MERIDUNE_MP3_FIXTURE_DIR).getChildFile (name); }

    // Copies every fixture into the folder (so the scan sees them and nothing else).
    void copyFixtures (const juce::File& folder)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File (MERIDUNE_MP3_FIXTURE_DIR), false, "*"))
            ASSERT_TRUE (entry.getFile().copyFileTo (folder.getChildFile (entry.getFile().getFileName())));
    }
}

TEST (Mp3Samples, OpenByContentThroughThePlausibilityChecks)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    struct Case
    {
        const char* name;
        const char* format; // nullptr: refused
        double rate;
        int channels;
        double minSeconds, maxSeconds; // the decoder adds up to about 0.06 s of encoder delay and padding
    };
    const Case cases[] {
        { "tone.mp3", "MP3 file", 44100.0, 1, 0.5, 0.58 },
        { "kick.mp3", "MP3 file", 48000.0, 2, 0.4, 0.48 },
        { "long-tone.mp3", "MP3 file", 44100.0, 1, 1.5, 1.58 },
        // Refused: cut short (its header claims the whole length), no whole frame, random bytes (in which
        // the decoder alone would find frame syncs), and files whose name does not match their format.
        { "truncated.mp3", nullptr, 0, 0, 0, 0 },
        { "header-only.mp3", nullptr, 0, 0, 0, 0 },
        { "noise.mp3", nullptr, 0, 0, 0, 0 },
        { "wave-named.mp3", nullptr, 0, 0, 0, 0 },
        { "mpeg-named.wav", nullptr, 0, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = mp3Fixture (c.name);
        ASSERT_TRUE (file.existsAsFile());
        auto reader = tolvane::openSampleReader (formats, file);
        if (c.format == nullptr)
        {
            EXPECT_EQ (reader, nullptr);
            continue;
        }
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), c.format);
        EXPECT_EQ (reader->sampleRate, c.rate);
        EXPECT_EQ (static_cast<int> (reader->numChannels), c.channels);
        const auto seconds = static_cast<double> (reader->lengthInSamples) / reader->sampleRate;
        EXPECT_GE (seconds, c.minSeconds - 1.0e-6);
        EXPECT_LE (seconds, c.maxSeconds);

        const auto features = tolvane::analyseSampleReader (*reader);
        EXPECT_NEAR (features.duration, static_cast<float> (std::min (2.0, seconds)), 1.0e-3f);
        EXPECT_GT (features.peak, 0.5f);
        EXPECT_LT (features.peak, 1.0f);
    }
}

TEST (Mp3Samples, DecodedToneKeepsItsPitchAndLevel)
{
    const auto sample = tolvane::decodeSampleFile (mp3Fixture ("tone.mp3"), 64u << 20);
    ASSERT_NE (sample, nullptr);
    ASSERT_EQ (sample->buffer.getNumChannels(), 1);
    EXPECT_EQ (sample->sampleRate, 44100.0);

    // 440 Hz at 0.7: count the upward zero crossings of a quarter second in the middle.
    const float* x = sample->buffer.getReadPointer (0);
    const int start = 8820, length = 11025;
    int crossings = 0;
    for (int i = start + 1; i < start + length; ++i)
        crossings += (x[i - 1] < 0.0f && x[i] >= 0.0f) ? 1 : 0;
    EXPECT_NEAR (crossings, 110, 2);
    EXPECT_NEAR (sample->buffer.getMagnitude (0, start, length), 0.7f, 0.05f);

    for (int i = 0; i < sample->buffer.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (x[i]));

    EXPECT_EQ (tolvane::decodeSampleFile (mp3Fixture ("truncated.mp3"), 64u << 20), nullptr);
    EXPECT_EQ (tolvane::decodeSampleFile (mp3Fixture ("header-only.mp3"), 64u << 20), nullptr);
    EXPECT_EQ (tolvane::decodeSampleFile (mp3Fixture ("noise.mp3"), 64u << 20), nullptr);
}

using Mp3Library = LibraryFixture;

TEST_F (Mp3Library, ScannedAssignedAndAuditioned)
{
    copyFixtures (folder.root);
    Access::setFolders (p, { folder.root.getFullPathName() });
    p.runSampleScan();

    const auto scanned = Access::points (p);
    std::set<juce::String> names;
    for (const auto& point : scanned)
        names.insert (juce::File (point.path).getFileName());
    const std::set<juce::String> expected { "tone.mp3", "kick.mp3", "long-tone.mp3" };
    EXPECT_EQ (names, expected);

    const auto kick = std::find_if (scanned.begin(), scanned.end(),
                                    [] (const auto& point) { return point.path.endsWith ("kick.mp3"); });
    ASSERT_NE (kick, scanned.end());
    EXPECT_NEAR (kick->features.duration, 0.42f, 0.06f);
    EXPECT_GT (kick->features.low, 0.3f);

    playbacktest::prepare (p, 44100.0, 512);
    ASSERT_TRUE (p.assignSampleToLane (DrumBank::Core, kick->id, 0));
    const auto assignment = p.getLaneSampleAssignment (DrumBank::Core, 0);
    ASSERT_NE (assignment.sample, nullptr);
    EXPECT_EQ (assignment.sample->sampleRate, 48000.0);
    EXPECT_EQ (assignment.sample->buffer.getNumChannels(), 2);

    ASSERT_TRUE (p.auditionSample (kick->id, DrumBank::Core, 0, 1.0f));
    juce::AudioBuffer<float> out;
    runBlock (4096, &out);
    EXPECT_GT (out.getMagnitude (0, 4096), 0.05f);
}
