#pragma once

#include <array>

// Burg's method for the spectral filter: an all-pole model of a row's last samples predicts how the row goes on.
namespace tolvane::linearprediction
{
constexpr int order = 16;
constexpr int fitLength = 256; // the most samples a model is fitted over

struct Model
{
    std::array<double, order + 1> a {}; // a[0] = 1; coefficients past the model's order are 0
    double bound = 0.0;                 // the prediction never grows past this (twice the fitted samples' peak)
};

// Fits a model to the last min (available, fitLength) samples of x; forward and backward are fitLength doubles of
// scratch.
Model fit (const float* x, int available, double* forward, double* backward) noexcept;
// The same with the errors in float, about twice as fast; its predictions agree with fit's to about float rounding.
Model fitInFloat (const float* x, int available) noexcept;

// Runs up to two models on at once: row r's count samples from rows[r][0] on continue the samples before it
// (at least order of them). history holds 2 (order + count) doubles of scratch.
void continueRows (const Model* models, float* const* rows, int numRows, int count, double* history) noexcept;
} // namespace tolvane::linearprediction
