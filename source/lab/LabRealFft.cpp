#include "lab/LabRealFft.h"

#include <juce_dsp/juce_dsp.h>

#if MERIDUNE_FFTW
 #include <fftw3.h>
#endif

#include <array>
#include <cstdint>
#include <memory>

namespace tolvane::labfft
{
namespace
{
    constexpr std::uintptr_t alignment = 64;

#if MERIDUNE_FFTW
    // FFTW's planner is not thread-safe by itself, and the framework's transforms may be planned on other threads
    // too: the planner is made safe once, before main runs.
    const bool plannerMadeThreadSafe = [] { fftwf_make_planner_thread_safe(); return true; }();

    struct Transform
    {
        explicit Transform (int order)
        {
            const auto n = 1 << order;
            std::vector<float> realRow (static_cast<size_t> (n + alignmentSlack)), complexRow (static_cast<size_t> (n + 2 + alignmentSlack));
            auto* real = alignedStart (realRow);
            auto* bins = reinterpret_cast<fftwf_complex*> (alignedStart (complexRow));
            forward = fftwf_plan_dft_r2c_1d (n, real, bins, FFTW_ESTIMATE);
            inverse = fftwf_plan_dft_c2r_1d (n, bins, real, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
        }

        bool ready() const noexcept { return forward != nullptr && inverse != nullptr; }

        // Kept for the life of the process: filters on any thread may run them until the end.
        fftwf_plan forward = nullptr, inverse = nullptr;
    };
#else
    struct Transform
    {
        explicit Transform (int order) : fft (order), size (1 << order) {}
        bool ready() const noexcept { return true; }

        juce::dsp::FFT fft;
        int size;
    };
#endif

    struct Transforms
    {
        Transforms()
        {
            for (int order = minOrder; order <= maxOrder; ++order)
                byOrder[static_cast<size_t> (order)] = std::make_unique<Transform> (order);
        }

        std::array<std::unique_ptr<Transform>, maxOrder + 1> byOrder;
    };

    std::atomic<const Transforms*> madeTransforms { nullptr };

    const Transform& transformOf (int order) noexcept
    {
        return *madeTransforms.load (std::memory_order_acquire)->byOrder[static_cast<size_t> (order)];
    }
}

bool prepare()
{
    // Made once, on the first filter's prepare (thread-safe initialisation), and never destroyed.
    static const Transforms* transforms = new Transforms();
    madeTransforms.store (transforms, std::memory_order_release);
    for (int order = minOrder; order <= maxOrder; ++order)
        if (! isReady (order))
            return false;
    return true;
}

bool isReady (int order) noexcept
{
    const auto* transforms = madeTransforms.load (std::memory_order_acquire);
    return transforms != nullptr && order >= minOrder && order <= maxOrder && transforms->byOrder[static_cast<size_t> (order)]->ready();
}

float* alignedStart (std::vector<float>& row) noexcept
{
    const auto address = reinterpret_cast<std::uintptr_t> (row.data());
    return row.data() + ((alignment - address % alignment) % alignment) / sizeof (float);
}

#if MERIDUNE_FFTW
void forward (int order, const float* real, float* complex, float*) noexcept
{
    // The plan only reads its input.
    fftwf_execute_dft_r2c (transformOf (order).forward, const_cast<float*> (real), reinterpret_cast<fftwf_complex*> (complex));
}

void inverse (int order, float* complex, float* real, float*) noexcept
{
    fftwf_execute_dft_c2r (transformOf (order).inverse, reinterpret_cast<fftwf_complex*> (complex), real);
}
#else
void forward (int order, const float* real, float* complex, float* scratch) noexcept
{
    const auto& t = transformOf (order);
    std::copy (real, real + t.size, scratch);
    std::fill (scratch + t.size, scratch + 2 * t.size, 0.0f);
    t.fft.performRealOnlyForwardTransform (scratch, true);
    std::copy (scratch, scratch + t.size + 2, complex);
}

void inverse (int order, float* complex, float* real, float* scratch) noexcept
{
    const auto& t = transformOf (order);
    std::copy (complex, complex + t.size + 2, scratch);
    std::fill (scratch + t.size + 2, scratch + 2 * t.size, 0.0f);
    t.fft.performRealOnlyInverseTransform (scratch);
    const auto scale = static_cast<float> (t.size);
    for (int i = 0; i < t.size; ++i)
        real[i] = scratch[i] * scale;
}
#endif

} // namespace tolvane::labfft
