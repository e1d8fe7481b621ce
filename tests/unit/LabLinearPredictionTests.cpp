#include <gtest/gtest.h>

#include "lab/LabLinearPrediction.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace prediction = tolvane::linearprediction;

namespace
{
    constexpr int known = 600, predicted = 256;

    std::vector<float> sineRow (double cyclesPerSample, float level)
    {
        std::vector<float> row (static_cast<size_t> (known + predicted), 0.0f);
        for (int i = 0; i < known; ++i)
            row[static_cast<size_t> (i)] = level * static_cast<float> (std::sin (6.283185307179586 * cyclesPerSample * i + 0.3));
        return row;
    }
}

// A sine goes on as a sine; two rows run side by side give exactly what each gives alone; silence stays silent.
TEST (LabLinearPrediction, ContinuesRowsAloneOrSideBySide)
{
    std::vector<double> f (prediction::fitLength), b (prediction::fitLength), history (2 * (prediction::order + predicted));
    auto low = sineRow (0.04, 0.5f), high = sineRow (0.125, 0.8f), silent = sineRow (0.0, 0.0f);

    const prediction::Model models[] { prediction::fit (low.data(), known, f.data(), b.data()),
                                       prediction::fit (high.data(), known, f.data(), b.data()) };
    auto aloneLow = low, aloneHigh = high;
    float* lowRow = aloneLow.data() + known;
    float* highRow = aloneHigh.data() + known;
    prediction::continueRows (&models[0], &lowRow, 1, predicted, history.data());
    prediction::continueRows (&models[1], &highRow, 1, predicted, history.data());

    float* rows[] { low.data() + known, high.data() + known };
    prediction::continueRows (models, rows, 2, predicted, history.data());
    EXPECT_EQ (low, aloneLow);
    EXPECT_EQ (high, aloneHigh);

    // Close at first; then still a sine of about the same level (the prediction may drift in phase).
    for (int i = known; i < known + 32; ++i)
    {
        ASSERT_NEAR (low[static_cast<size_t> (i)], 0.5 * std::sin (6.283185307179586 * 0.04 * i + 0.3), 0.01) << i;
        ASSERT_NEAR (high[static_cast<size_t> (i)], 0.8 * std::sin (6.283185307179586 * 0.125 * i + 0.3), 0.016) << i;
    }
    for (const auto& [row, level] : { std::pair { &low, 0.5f }, std::pair { &high, 0.8f } })
    {
        const auto peak = std::abs (*std::max_element (row->begin() + known + predicted - 100, row->end(),
                                                       [] (float x, float y) { return std::abs (x) < std::abs (y); }));
        EXPECT_GT (peak, 0.8f * level);
        EXPECT_LT (peak, 1.2f * level);
    }

    const auto quiet = prediction::fit (silent.data(), known, f.data(), b.data());
    float* silentRow = silent.data() + known;
    prediction::continueRows (&quiet, &silentRow, 1, predicted, history.data());
    for (const auto x : silent)
        ASSERT_EQ (x, 0.0f);
}

// The prediction is the model's own recursion (in double); a row whose recursion grows past the bound is held
// within it instead.
TEST (LabLinearPrediction, PredictsTheModelsRecursionWithinItsBound)
{
    constexpr int count = predicted + 3; // (ending on part of a block)
    std::vector<double> f (prediction::fitLength), b (prediction::fitLength), history (2 * (prediction::order + count));
    auto tone = sineRow (0.03, 0.4f);
    tone.resize (static_cast<size_t> (known + count));
    for (int i = 0; i < known; ++i)
        tone[static_cast<size_t> (i)] += 0.3f * static_cast<float> (std::sin (0.71 * i));

    prediction::Model models[2];
    models[0] = prediction::fit (tone.data(), known, f.data(), b.data());
    // A model that doubles the last sample: its recursion leaves any bound.
    models[1].a[1] = -2.0;
    models[1].bound = 0.5;
    auto growing = tone;

    float* rows[] { tone.data() + known, growing.data() + known };
    prediction::continueRows (models, rows, 2, count, history.data());

    std::vector<double> recursion (tone.begin(), tone.begin() + known);
    for (int i = known; i < known + count; ++i)
    {
        double y = 0.0;
        for (int j = 1; j <= prediction::order; ++j)
            y -= models[0].a[static_cast<size_t> (j)] * recursion[static_cast<size_t> (i - j)];
        recursion.push_back (y);
        ASSERT_NEAR (tone[static_cast<size_t> (i)], y, 1.0e-6) << i;
    }

    for (int i = known; i < known + count; ++i)
    {
        ASSERT_TRUE (std::isfinite (growing[static_cast<size_t> (i)])) << i;
        ASSERT_LE (std::abs (growing[static_cast<size_t> (i)]), 0.5f) << i;
    }
    EXPECT_EQ (std::abs (growing[static_cast<size_t> (known + count - 1)]), 0.5f);
}
