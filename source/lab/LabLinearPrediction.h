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

// A model's prediction worked out blockLength samples at a time: each sample of a block as a weighted sum of the
// order samples before the block, so that a block's samples need not wait on one another.
constexpr int blockLength = 8;

struct Predictor
{
    Model model;
    // weights[j * blockLength + b]: the share of the sample j + 1 before a block in the block's sample b
    std::array<double, order * blockLength> weights {};
};

Predictor makePredictor (const Model& model) noexcept;

// Runs up to two predictors on at once: row r's count samples from rows[r][0] on continue the samples before it
// (at least order of them). history holds 2 (order + count) doubles of scratch. The prediction is
// the model's recursion in double, rounded to float as it is stored; a row whose prediction leaves the model's
// bound is predicted again one sample at a time, each value held within the bound.
void continueRows (const Predictor* predictors, float* const* rows, int numRows, int count, double* history) noexcept;
// The same for models.
void continueRows (const Model* models, float* const* rows, int numRows, int count, double* history) noexcept;
} // namespace tolvane::linearprediction
