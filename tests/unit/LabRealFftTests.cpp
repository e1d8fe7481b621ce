#include <gtest/gtest.h>

#include "lab/LabRealFft.h"

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace labfft = tolvane::labfft;

// Every size's transform matches a direct sum of the spectrum, bin by bin, and its inverse gives back the input
// times N (checked on a row whose imaginary DC and Nyquist parts the inverse must ignore).
TEST (LabRealFft, TransformsMatchTheDirectSumAndInvertTimesN)
{
    ASSERT_TRUE (labfft::prepare());
    std::mt19937 random (41);
    std::uniform_real_distribution<float> values (-1.0f, 1.0f);
    for (int order = labfft::minOrder; order <= labfft::maxOrder; ++order)
    {
        SCOPED_TRACE (order);
        const auto n = 1 << order;
        std::vector<float> realRow (static_cast<size_t> (n + labfft::alignmentSlack)), binRow (static_cast<size_t> (n + 2 + labfft::alignmentSlack)),
            scratch (static_cast<size_t> (2 * n));
        auto* real = labfft::alignedStart (realRow);
        auto* bins = labfft::alignedStart (binRow);
        std::vector<float> input (static_cast<size_t> (n));
        for (auto& x : input)
            x = values (random);
        std::copy (input.begin(), input.end(), real);

        labfft::forward (order, real, bins, scratch.data());
        double worst = 0.0;
        for (int k = 0; k <= n / 2; ++k)
        {
            std::complex<double> sum;
            for (int t = 0; t < n; ++t)
                sum += static_cast<double> (input[static_cast<size_t> (t)]) * std::polar (1.0, -2.0 * M_PI * k * t / n);
            worst = std::max (worst, std::abs (std::complex<double> (bins[2 * k], bins[2 * k + 1]) - sum));
        }
        EXPECT_LT (worst, 2.0e-6 * std::sqrt (static_cast<double> (n)) * order);

        bins[1] = 5.0f;
        bins[n + 1] = -3.0f;
        labfft::inverse (order, bins, real, scratch.data());
        for (int t = 0; t < n; ++t)
            ASSERT_NEAR (real[t], static_cast<float> (n) * input[static_cast<size_t> (t)], 1.0e-5 * n) << t;
    }
}
