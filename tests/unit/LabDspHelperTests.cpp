// The Lab effects' shared helpers: the fast tanh and soft clip, and the delay line.
#include "lab/LabEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tolvane::LabDelayLine;
using tolvane::LabSoftClip;

TEST (LabDspHelpers, TanhStaysWithinAFewRoundingsOfTheLibrary)
{
    // Both sides of the series/exp seam, tiny and saturated values, every step of a dense sweep.
    float worst = 0.0f;
    for (float x = -12.0f; x <= 12.0f; x += 0.000731f)
    {
        const auto expected = std::tanh (x);
        const auto error = std::abs (tolvane::labTanh (x) - expected) / std::max (std::abs (expected), 1.0e-30f);
        worst = std::max (worst, error);
    }
    EXPECT_LT (worst, 4.0e-7f);

    for (auto x : { 0.0f, 1.0e-20f, -1.0e-6f, 0.2999999f, 0.3f, -0.3000001f, 9.99f, 10.0f, 40.0f, -1.0e30f })
        EXPECT_NEAR (tolvane::labTanh (x), std::tanh (x), 4.0e-7f * std::max (1.0e-30f, std::abs (std::tanh (x)))) << x;

    EXPECT_EQ (tolvane::labTanh (std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_EQ (tolvane::labTanh (-std::numeric_limits<float>::infinity()), -1.0f);
    EXPECT_TRUE (std::isnan (tolvane::labTanh (std::numeric_limits<float>::quiet_NaN())));
}

TEST (LabDspHelpers, BlockSoftClipMatchesTheSampleSaturator)
{
    for (auto drive : { 0.5f, 1.0f, 1.18f, 2.4f, 7.0f })
    {
        const LabSoftClip clip (drive);
        for (auto x : { -3.0f, -0.7f, -0.01f, 0.0f, 0.25f, 1.0f, 5.0f })
        {
            const auto d = std::max (1.0f, drive);
            EXPECT_NEAR (clip (x), std::tanh (x * d) / std::tanh (d), 1.0e-6f) << drive << " " << x;
            EXPECT_NEAR (clip (x), tolvane::applySoftClip (x, drive), 2.0e-7f);
        }
    }
}

TEST (LabDspHelpers, DelayLineReadsInterpolatesAndClamps)
{
    LabDelayLine line (16);
    line.prepare();
    EXPECT_EQ (line.getMaximumDelayInSamples(), 15);

    // Writes 1, 2, .., 20 (the ring wraps), reading after each write without advancing but on the last read.
    float newest = 0.0f, half = 0.0f, far = 0.0f, beyond = 0.0f, negative = 0.0f, notANumber = 0.0f;
    for (int i = 1; i <= 20; ++i)
    {
        line.pushSample (static_cast<float> (i));
        newest = line.popSample (0.0f, false);
        half = line.popSample (2.5f, false);
        far = line.popSample (14.0f, false);
        beyond = line.popSample (1.0e6f, false);
        negative = line.popSample (-3.0f, false);
        notANumber = line.popSample (std::numeric_limits<float>::quiet_NaN());
    }

    EXPECT_EQ (newest, 20.0f);
    EXPECT_FLOAT_EQ (half, 17.5f);
    EXPECT_EQ (far, 6.0f);
    EXPECT_EQ (beyond, 6.0f); // clamped to 14 (size - 2): the oldest pair the ring still holds
    EXPECT_EQ (negative, 20.0f);
    EXPECT_EQ (notANumber, 20.0f);

    line.reset();
    line.pushSample (0.5f);
    EXPECT_EQ (line.popSample (0.0f), 0.5f);
    EXPECT_EQ (line.popSample (3.0f), 0.0f); // the reset cleared the ring
}
