/*
 * Checks fast approximations of log, exp, pow, tanh and sine against the standard library in
 * double, and a one-pole filter and level sums against plain loops. The accuracy tests draw inputs
 * from a fixed-seed generator, carry the worst error through the loop and compare it with a bound
 * at the end, so a failure shows the size of the error but not the input behind it. Exact results,
 * such as those at zero and at saturation, are asserted separately. The tests share only the
 * relative error helper, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "lab/LabFastMath.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace fastmath = tolvane::fastmath;

namespace
{
    // The floor keeps a zero reference from dividing by zero. For references smaller than 1e-30
    // the result is the absolute error in units of 1e-30.
    double relativeError (double value, double reference) { return std::abs (value - reference) / std::max (std::abs (reference), 1.0e-30); }
}

TEST (LabFastMath, TranscendentalsStayWithinAboutOneFloatRounding)
{
    std::mt19937 random (29);
    // Drawing the logarithm spreads x evenly over its decades, from about 1e-5 (e^-11.5) to about
    // 8100 (e^9).
    std::uniform_real_distribution<float> logRange (-11.5f, 9.0f), exponents (0.5f, 5.6f), arguments (-9.0f, 9.0f);
    double worstLog = 0.0, worstExp = 0.0, worstPow = 0.0, worstTanh = 0.0;
    for (int i = 0; i < 20000; ++i)
    {
        const auto x = std::exp (logRange (random));
        // Absolute error, because the logarithm passes through zero at x = 1, where a relative
        // error would blow up.
        worstLog = std::max (worstLog, std::abs (fastmath::logPositive (x) - std::log (static_cast<double> (x))));
        // Widens the argument to about -81 to 81, where e^y still fits a normal float (e^81 is
        // about 1.5e35).
        const auto y = static_cast<double> (arguments (random)) * 9.0;
        worstExp = std::max (worstExp, relativeError (fastmath::expToFloat (y), std::exp (y)));
        const auto e = exponents (random);
        const auto reference = std::pow (static_cast<double> (x), static_cast<double> (e));
        // The drawn ranges reach only e^-64.4 to e^50.4, so this guard skips nothing unless they
        // are widened.
        if (reference > 1.0e-30 && reference < 1.0e30)
            worstPow = std::max (worstPow, relativeError (fastmath::powPositive (x, e), reference));
        const auto t = arguments (random) * std::pow (10.0f, -static_cast<float> (i % 7));
        worstTanh = std::max (worstTanh, relativeError (fastmath::tanhFloat (t), std::tanh (static_cast<double> (t))));
    }
    EXPECT_LT (worstLog, 1.0e-9);
    // About 2^-23, the spacing of floats just above 1; the bound for the power allows twice that.
    EXPECT_LT (worstExp, 1.2e-7);
    EXPECT_LT (worstPow, 2.4e-7);
    EXPECT_LT (worstTanh, 1.2e-7);
    EXPECT_EQ (fastmath::tanhFloat (0.0f), 0.0f);
    // The true value is within 1e-34 of 1, so the nearest float is exactly 1.
    EXPECT_EQ (fastmath::tanhFloat (40.0f), 1.0f);
    EXPECT_EQ (fastmath::tanhFloat (-40.0f), -1.0f);
    EXPECT_GT (fastmath::expToFloat (-1000.0), 0.0f);  // clamped, never denormal or 0
    EXPECT_TRUE (std::isfinite (fastmath::expToFloat (1000.0)));
}

TEST (LabFastMath, FloatPowerStaysWithinAFewFloatRoundings)
{
    std::mt19937 random (31);
    std::uniform_real_distribution<float> logRange (-11.5f, 9.0f), exponents (0.5f, 5.6f);
    double worstNear = 0.0, worstFar = 0.0;
    for (int i = 0; i < 20000; ++i)
    {
        const auto x = std::exp (logRange (random));
        const auto e = exponents (random);
        // The exponent decides the bound: a relative error d in y becomes about y * d in e^y. At y
        // = 64, a rounding of 6e-8 already gives 3.8e-6, hence the looser far bound.
        const auto y = static_cast<double> (e) * std::log (static_cast<double> (x));
        const auto error = relativeError (fastmath::powFloat (x, e), std::exp (y));
        if (std::abs (y) < 3.0)
            worstNear = std::max (worstNear, error);
        else if (std::abs (y) < 80.0)
            worstFar = std::max (worstFar, error);
    }
    EXPECT_LT (worstNear, 5.0e-7);
    EXPECT_LT (worstFar, 5.0e-6);
    EXPECT_EQ (fastmath::powFloat (1.0f, 3.7f), 1.0f);
    // The true value is 1e-45, far below the smallest normal float of about 1.2e-38.
    EXPECT_GT (fastmath::powFloat (1.0e-5f, 9.0f), 0.0f); // clamped, never denormal or 0
}

TEST (LabFastMath, FloatTanhStaysWithinAFewFloatRoundings)
{
    std::mt19937 random (37);
    std::uniform_real_distribution<float> arguments (-12.0f, 12.0f);
    double worst = 0.0;
    for (int i = 0; i < 20000; ++i)
    {
        // Every decade down to 1e-6, where e^2x - 1 would cancel without its reduced form.
        const auto t = arguments (random) * std::pow (10.0f, -static_cast<float> (i % 7));
        worst = std::max (worst, relativeError (fastmath::tanhFast (t), std::tanh (static_cast<double> (t))));
    }
    EXPECT_LT (worst, 3.6e-7);
    EXPECT_EQ (fastmath::tanhFast (0.0f), 0.0f);
    EXPECT_EQ (fastmath::tanhFast (40.0f), 1.0f);
    EXPECT_EQ (fastmath::tanhFast (-40.0f), -1.0f);
    // NaN has to come through; range clamps built on comparisons can silently turn it into a
    // number.
    EXPECT_TRUE (std::isnan (fastmath::tanhFast (std::numeric_limits<float>::quiet_NaN())));
}

// Over the phases the Lab's oscillators reach (a few turns either way), absolute error as a float sine's.
TEST (LabFastMath, FloatSineStaysWithinAFewFloatRoundings)
{
    std::mt19937 random (41);
    std::uniform_real_distribution<float> arguments (-40.0f, 40.0f);
    double worst = 0.0;
    for (int i = 0; i < 20000; ++i)
    {
        const auto x = arguments (random);
        // A relative error would blow up near multiples of pi, where the sine crosses zero.
        worst = std::max (worst, std::abs (static_cast<double> (fastmath::sinFast (x)) - std::sin (static_cast<double> (x))));
    }
    EXPECT_LT (worst, 1.0e-6);
    EXPECT_EQ (fastmath::sinFast (0.0f), 0.0f);
    EXPECT_NEAR (fastmath::sinFast (1.5707963267948966f), 1.0f, 2.5e-7f);
}

// The split one-pole pass gives the plain recurrence, forwards and backwards, in place or not.
TEST (LabFastMath, OnePolePassMatchesThePlainRecurrence)
{
    std::mt19937 random (7);
    // Positive inputs keep the filtered values at 0.001 or more, so the relative error below stays
    // meaningful.
    std::uniform_real_distribution<float> values (0.001f, 3.0f);
    // Lengths on, just under and just over multiples of 64, plus very short rows.
    for (const auto count : { 1, 2, 5, 63, 64, 65, 200, 257, 1025 })
    {
        for (const auto alpha : { 0.12f, 0.5f, 0.86f })
        {
            std::vector<float> x (static_cast<size_t> (count)), decay (static_cast<size_t> (fastmath::onePoleDecayLength (count)));
            for (auto& v : x)
                v = values (random);
            // The table depends on alpha and its length on count, so it is filled before the
            // passes and then shared by both directions.
            fastmath::fillOnePoleDecay (alpha, decay.data(), static_cast<int> (decay.size()));

            for (const auto stride : { 1, -1 })
            {
                // A backward pass starts at the last sample: for count 5, first is 4 and the
                // indices run 4, 3, 2, 1, 0.
                const auto first = stride > 0 ? 0 : count - 1;
                std::vector<double> expected (static_cast<size_t> (count));
                // Starting from the first sample makes the first step add nothing, so the first
                // output equals the first input.
                double state = x[static_cast<size_t> (first)];
                for (int k = 0; k < count; ++k)
                {
                    const auto index = static_cast<size_t> (first + k * stride);
                    state += (x[index] - state) * alpha;
                    expected[index] = state;
                }

                auto separate = x, inPlace = x;
                std::vector<float> out (static_cast<size_t> (count));
                fastmath::onePoleAcross (x.data() + first, out.data() + first, count, stride, alpha, decay.data());
                // Input and output are the same memory here, so a sample overwritten before its
                // last read would break the exact match with the separate run.
                fastmath::onePoleAcross (inPlace.data() + first, inPlace.data() + first, count, stride, alpha, decay.data());
                for (size_t k = 0; k < out.size(); ++k)
                {
                    ASSERT_LT (relativeError (out[k], expected[k]), 1.0e-6) << count << " " << alpha << " " << stride << " " << k;
                    ASSERT_EQ (out[k], inPlace[k]);
                }
            }
        }
    }
}

// The level sums run in lanes; whatever the length, they agree with the plain sums to double rounding, and the
// peak is exact.
TEST (LabFastMath, LevelSumsAgreeWithPlainSumsAtAnyLength)
{
    std::mt19937 random (37);
    std::uniform_real_distribution<float> values (-1.5f, 1.5f);
    for (const auto count : { 0, 1, 7, 8, 9, 64, 131 })
    {
        std::vector<float> x (static_cast<size_t> (count));
        for (auto& v : x)
            v = values (random);
        // Shorter rows have no such index. The value is negative and larger than any drawn
        // magnitude, so a peak that ignored the sign would be caught.
        if (count > 2)
            x[static_cast<size_t> (count - 2)] = -2.5f; // the peak, in the tail for the odd lengths

        float expectedPeak = 0.0f;
        double expectedSquares = 0.0, expectedMagnitudes = 0.0;
        for (const auto v : x)
        {
            expectedPeak = std::max (expectedPeak, std::abs (v));
            expectedSquares += static_cast<double> (v) * v;
            expectedMagnitudes += std::abs (v);
        }

        // Nonzero starts show that results are merged into the caller's values; with count 0 they
        // must stay 0.25 and 1.0.
        float peak = 0.25f;     // raised, never lowered
        double squares = 1.0; // added to
        fastmath::addPeakAndSquares (x.data(), count, peak, squares);
        EXPECT_EQ (peak, std::max (0.25f, expectedPeak)) << count;
        // A tolerance rather than equality, since adding in another order rounds differently; a
        // maximum does not depend on order.
        EXPECT_NEAR (squares, 1.0 + expectedSquares, 1.0e-12) << count;
        EXPECT_NEAR (fastmath::sumOfMagnitudes (x.data(), count), expectedMagnitudes, 1.0e-12) << count;
    }
}
