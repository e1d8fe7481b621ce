#include "lab/LabFastMath.h"


namespace tolvane::fastmath
{

void fillOnePoleDecay (float alpha, float* decay, int length) noexcept
{
    const auto c = 1.0 - static_cast<double> (alpha);
    auto power = c;
    for (int j = 0; j < length; ++j)
    {
        decay[j] = static_cast<float> (power);
        power *= c;
    }
}

namespace
{
    // The values after x[0] are split into eight stretches that run side by side, each but the first from a
    // state of 0; then each stretch receives the decayed final value of the one before it.
    template <int stride>
    void onePoleStretches (const float* x, float* y, int count, float alpha, const float* decay) noexcept
    {
        auto first = x[0];
        y[0] = first;

        if (count < 4 * onePoleLanes)
        {
            for (int k = 1; k < count; ++k)
            {
                first += (x[k * stride] - first) * alpha;
                y[k * stride] = first;
            }
            return;
        }

        const auto c = 1.0f - alpha;
        const auto stretch = (count - 1) / onePoleLanes;
        const auto lastStretch = count - 1 - (onePoleLanes - 1) * stretch;
        float state[onePoleLanes] {};
        state[0] = first;

        const float* in[onePoleLanes];
        float* out[onePoleLanes];
        for (int lane = 0; lane < onePoleLanes; ++lane)
        {
            in[lane] = x + (1 + lane * stretch) * stride;
            out[lane] = y + (1 + lane * stretch) * stride;
        }

        for (int j = 0; j < stretch; ++j)
        {
            for (int lane = 0; lane < onePoleLanes; ++lane)
            {
                state[lane] = c * state[lane] + alpha * in[lane][j * stride];
                out[lane][j * stride] = state[lane];
            }
        }
        for (int j = stretch; j < lastStretch; ++j)
        {
            state[onePoleLanes - 1] = c * state[onePoleLanes - 1] + alpha * in[onePoleLanes - 1][j * stride];
            out[onePoleLanes - 1][j * stride] = state[onePoleLanes - 1];
        }

        for (int lane = 1; lane < onePoleLanes; ++lane)
        {
            const auto carry = out[lane - 1][(stretch - 1) * stride];
            const auto length = lane < onePoleLanes - 1 ? stretch : lastStretch;
            auto* row = out[lane];
            for (int j = 0; j < length; ++j)
                row[j * stride] += decay[j] * carry;
        }
    }
}

TOLVANE_LAB_WIDE_VECTORS void onePoleAcross (const float* x, float* y, int count, int stride, float alpha, const float* decay) noexcept
{
    if (count <= 0)
        return;
    if (stride < 0)
        onePoleStretches<-1> (x, y, count, alpha, decay);
    else
        onePoleStretches<1> (x, y, count, alpha, decay);
}

} // namespace tolvane::fastmath
