/*
 * Runs synthetic signals with known properties through the feature extraction and the pitch
 * detection and compares the results with values worked out beforehand. Feature cases go through
 * an audio reader, while pitch cases fill a LoadedSample by hand. Each table row brings its own
 * input and expectation, and one loop per table does the work. In the feature table, values are
 * also held to a common range before the row's own check runs.
 */
#include <gtest/gtest.h>

#include "library/SampleAnalysis.h"
#include "unit/SampleTestSupport.h"

using namespace tolvane;
using namespace sampletest;

namespace
{
    SampleFeatures analyse (const juce::AudioBuffer<float>& buffer, double rate = defaultRate)
    {
        auto reader = makeReader (buffer, rate);
        // This is an EXPECT because a failing ASSERT returns without a value, which a function
        // with a result cannot do. A missing reader is reported and default features go on to the
        // checks.
        EXPECT_NE (reader, nullptr);
        return reader != nullptr ? analyseSampleReader (*reader) : SampleFeatures {};
    }

    void expectAllZero (const SampleFeatures& features, const char* label)
    {
        for (int i = 0; i < SampleFeatures::numValues; ++i)
            EXPECT_EQ (features.getValue (i), 0.0f) << label << ": " << SampleFeatures::getKeys()[static_cast<size_t> (i)];
        for (auto value : features.embed)
            EXPECT_EQ (value, 0.0f) << label;
    }

    void expectInRange (const SampleFeatures& features, const char* label)
    {
        for (int i = 0; i < SampleFeatures::numValues; ++i)
        {
            const auto value = features.getValue (i);
            const auto low = i == 18 ? -1.0f : 0.0f; // stereoBias is signed
            // A NaN fails both comparisons, so it is reported too. Index 0 may reach 2, the rest
            // stop at 1.
            EXPECT_TRUE (value >= low && value <= (i == 0 ? 2.0f : 1.0f)) << label << ": " << SampleFeatures::getKeys()[static_cast<size_t> (i)] << " = " << value;
        }
        for (auto value : features.embed)
            EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << label;
    }
}

TEST (SampleFeatures, ExtractionTable)
{
    const auto stereo = [] (const Shape& left, const Shape& right)
    {
        // Capturing by value copies both shapes, so the result stays valid after left and right
        // are gone.
        return [=] (double t, int channel) { return channel == 0 ? left (t, 0) : right (t, 1); };
    };
    const auto tone = sine (1000.0, 0.5, 4.0);
    const auto inverted = [tone] (double t, int) { return -tone (t, 0); };

    struct Case
    {
        const char* label;
        juce::AudioBuffer<float> buffer;
        double rate;
        std::function<void (const SampleFeatures&)> check;
    };

    const Case cases[] {
        { "zero length", juce::AudioBuffer<float> (1, 0), defaultRate,
          [] (const SampleFeatures& f) { expectAllZero (f, "zero length"); } },
        { "digital silence", render (1.0, silence()), defaultRate, [] (const SampleFeatures& f)
          {
              EXPECT_FLOAT_EQ (f.duration, 1.0f);
              // Silence still has a length, so the duration is checked by itself and cleared in a
              // copy before the rest is held to zero.
              SampleFeatures withoutDuration = f;
              withoutDuration.duration = 0.0f;
              expectAllZero (withoutDuration, "silence");
          } },
        { "half second", render (0.5, tone), defaultRate, [] (const SampleFeatures& f) { EXPECT_FLOAT_EQ (f.duration, 0.5f); } },
        { "longer than two seconds", render (3.0, tone), defaultRate, [] (const SampleFeatures& f) { EXPECT_EQ (f.duration, 2.0f); } },
        { "longer than two seconds at 22.05 kHz", render (3.0, tone, 1, 22050.0), 22050.0,
          [] (const SampleFeatures& f) { EXPECT_EQ (f.duration, 2.0f); } },
        { "mono", render (0.5, tone), defaultRate, [] (const SampleFeatures& f)
          {
              EXPECT_EQ (f.stereoBias, 0.0f);
              EXPECT_EQ (f.stereoWidth, 0.0f);
          } },
        { "identical channels", render (0.5, stereo (tone, tone), 2), defaultRate, [] (const SampleFeatures& f)
          {
              EXPECT_EQ (f.stereoBias, 0.0f);
              EXPECT_EQ (f.stereoWidth, 0.0f);
          } },
        { "opposite channels", render (0.5, stereo (tone, inverted), 2), defaultRate, [] (const SampleFeatures& f)
          {
              EXPECT_NEAR (f.stereoBias, 0.0f, 1.0e-4f);
              EXPECT_EQ (f.stereoWidth, 1.0f);
              EXPECT_EQ (f.peak, 0.0f); // the mono mix cancels
          } },
        { "left only", render (0.5, stereo (tone, silence()), 2), defaultRate, [] (const SampleFeatures& f)
          {
              EXPECT_FLOAT_EQ (f.stereoBias, -1.0f);
              // With one side silent, mid and side are equally strong. The expected width is about
              // 0.955, below the 1 that opposite channels reach.
              EXPECT_NEAR (f.stereoWidth, 1.35f * std::sqrt (0.5f), 1.0e-3f);
          } },
        { "1 kHz tone", render (0.5, tone), defaultRate, [] (const SampleFeatures& f)
          {
              // The frequency is a fraction of half the sample rate: 1000 / 22050 is about 0.0454,
              // and the tolerance of 0.002 allows some 44 Hz either way.
              EXPECT_NEAR (f.dominant, 1000.0f / 22050.0f, 0.002f);
              EXPECT_GT (f.mid, 0.95f);
              EXPECT_GT (f.harmonicity, 0.9f);
              EXPECT_LT (f.flatness, 0.05f);
              EXPECT_NEAR (f.peak, 0.5f, 0.01f);
              EXPECT_LT (f.peakPos, 0.01f);
          } },
        { "noise burst", render (0.5, noiseBurst (8.0)), defaultRate, [] (const SampleFeatures& f)
          {
              EXPECT_GT (f.high, 0.8f);
              EXPECT_GT (f.flatness, 0.4f);
              EXPECT_GT (f.zcr, 0.4f);
              EXPECT_LT (f.harmonicity, 0.1f);
          } },
        { "click", render (0.5, click()), defaultRate, [] (const SampleFeatures& f)
          {
              EXPECT_EQ (f.peakPos, 0.0f);
              EXPECT_EQ (f.transient, 1.0f);
              EXPECT_EQ (f.tail, 0.0f);
              EXPECT_EQ (f.crest, 1.0f);
          } },
    };

    for (const auto& c : cases)
    {
        // Several checks inside the rows print no label, so the trace tells which row failed.
        SCOPED_TRACE (c.label);
        const auto features = analyse (c.buffer, c.rate);
        expectInRange (features, c.label);
        c.check (features);
    }
}

TEST (SampleFeatures, AnalysisIsDeterministicAndReadsOnlyTwoSeconds)
{
    // Content after two seconds changes nothing.
    auto shortFile = render (3.0, noiseBurst (2.0, 7));
    auto longFile = shortFile;
    // Both buffers last three seconds; only the third second of this copy is silenced, so a
    // difference could come from nowhere else.
    longFile.applyGain (2 * static_cast<int> (defaultRate), static_cast<int> (defaultRate), 0.0f);

    const auto a = analyse (shortFile);
    const auto b = analyse (longFile);
    const auto again = analyse (shortFile);

    for (int i = 0; i < SampleFeatures::numValues; ++i)
    {
        EXPECT_EQ (a.getValue (i), b.getValue (i)) << SampleFeatures::getKeys()[static_cast<size_t> (i)];
        EXPECT_EQ (a.getValue (i), again.getValue (i));
    }
    EXPECT_EQ (a.embed, b.embed);
}

TEST (SampleFeatures, NormalisationHelpers)
{
    EXPECT_EQ (clamp01 (-0.5f), 0.0f);
    EXPECT_EQ (clamp01 (1.5f), 1.0f);
    // Comparisons with NaN are false, so clamping by plain comparisons could let it through; zero
    // is required here.
    EXPECT_EQ (clamp01 (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    // A length of 0.8 s lies halfway up the scale, and 3 s is past its end and stays at 1.
    EXPECT_FLOAT_EQ (normalizedDuration (0.8f), 0.5f);
    EXPECT_EQ (normalizedDuration (3.0f), 1.0f);
}

TEST (SamplePitch, DetectionTable)
{
    struct Case
    {
        const char* label;
        Shape shape;
        double seconds;
        SampleCategory category;
        // Expected notes follow 69 + 12 * log2 (f / 440): 110 Hz is two octaves below 440, so 69 -
        // 24 = 45. A value of -1 stands for no pitch.
        int expectedNote;
        double rate = defaultRate;
    };

    // The same 110 Hz tone gives a note as bass and none as a hat or cymbal, so the category alone
    // decides there. The 96 kHz row must give 45 again, which it would miss if the rate were
    // ignored.
    const Case cases[] {
        { "110 Hz as bass", sine (110.0), 1.0, SampleCategory::Bass, 45 },
        { "110 Hz as tom", sine (110.0), 1.0, SampleCategory::Tom, 45 },
        { "110 Hz as kick", sine (110.0, 0.8, 6.0), 0.5, SampleCategory::Kick, 45 },
        { "440 Hz as tonal", sine (440.0), 1.0, SampleCategory::Tonal, 69 },
        { "110 Hz as closed hat", sine (110.0), 1.0, SampleCategory::ClosedHat, -1 },
        { "110 Hz as open hat", sine (110.0), 1.0, SampleCategory::OpenHat, -1 },
        { "110 Hz as cymbal", sine (110.0), 1.0, SampleCategory::Cymbal, -1 },
        { "60 Hz as snare", sine (60.0), 1.0, SampleCategory::Snare, -1 },
        { "fewer than 256 samples", sine (110.0), 200.0 / defaultRate, SampleCategory::Bass, -1 },
        { "below the level floor", sine (110.0, 0.00005), 1.0, SampleCategory::Bass, -1 },
        { "silence", silence(), 1.0, SampleCategory::Bass, -1 },
        { "110 Hz at 96 kHz as bass", sine (110.0), 1.0, SampleCategory::Bass, 45, 96000.0 },
    };

    for (const auto& c : cases)
    {
        LoadedSample sample;
        sample.buffer = render (c.seconds, c.shape, 1, c.rate);
        sample.sampleRate = c.rate;

        const auto [note, confidence] = detectPitchFromLoadedSample (sample, c.category);
        EXPECT_EQ (note, c.expectedNote) << c.label;

        // No note goes with a confidence of exactly zero; a note needs more than 0.3, so a weak
        // guess does not pass even when it is right.
        if (c.expectedNote < 0)
            EXPECT_EQ (confidence, 0.0f) << c.label;
        else
            EXPECT_TRUE (confidence > 0.3f && confidence <= 1.0f) << c.label << " " << confidence;
    }

    LoadedSample noRate;
    noRate.buffer = render (1.0, sine (110.0));
    noRate.sampleRate = 0.0;
    EXPECT_EQ (detectPitchFromLoadedSample (noRate, SampleCategory::Bass).first, -1);

    LoadedSample stereoSample;
    // sampleRate is left at the type's default, which has to match the rate of the rendered
    // buffer: a wrong rate would shift the note.
    stereoSample.buffer = render (1.0, sine (110.0), 2);
    EXPECT_EQ (detectPitchFromLoadedSample (stereoSample, SampleCategory::Bass).first, 45);
}
