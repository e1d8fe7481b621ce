// Effect 17, Spectral Filter: the slot's spectral filter, with its parameters derived from amount, motion and target.
#include "lab/LabEffects.h"

namespace tolvane
{

// Pure mapping from the slot's controls to the spectral filter's settings, which spectralFilter()
// recomputes for every block before running the filter and turning its metrics into the activity
// and movement readings. The target picks the timing, transient guard, output gain and transform
// size.
LabSpectralFilter::Parameters labSpectralFilterParameters (LabTarget target, float A, float M) noexcept
{
    // The floor at 0 keeps a negative base out of pow. Exponents above 1 soften the lower range: A
    // = 0.5 gives about 0.41.
    const auto a = std::pow (std::max (0.0f, A), 1.28f);
    const auto m = std::pow (std::max (0.0f, M), 1.12f);
    const bool fullKit = target == LabTarget::FullKit;
    const bool shells = target == LabTarget::Shells;
    auto byTarget = [&] (float fk, float sh, float other) { return fullKit ? fk : (shells ? sh : other); };

    LabSpectralFilter::Parameters p;
    p.amount = labClamp01 (0.88f * a);
    p.resolution = juce::jlimit (0.12f, 0.78f, 0.16f + 0.54f * m);
    p.detail = juce::jlimit (0.18f, 0.78f, 0.22f + 0.24f * a + 0.16f * m);
    // Uses the unbent A and stays 0 up to A = 0.66; A = 0.83 with m = 0 gives 0.5 * 0.16 = 0.08.
    p.intensity = juce::jlimit (0.0f, 0.42f, labClamp01 ((A - 0.66f) / 0.34f) * (0.16f + 0.26f * m));
    p.whiten = juce::jlimit (0.0f, 0.62f, 0.54f * a);
    p.motion = juce::jlimit (0.08f, 0.74f, 0.1f + 0.54f * m);
    p.attackMs = byTarget (8.0f + 10.0f * m, 8.0f + 10.0f * m, 10.0f + 12.0f * m);
    p.releaseMs = byTarget (110.0f + 100.0f * m, 96.0f + 82.0f * m, 84.0f + 72.0f * m);
    p.transientGuard = juce::jlimit (0.34f, 0.82f, byTarget (0.74f - 0.1f * a, 0.68f - 0.08f * a, 0.52f + 0.1f * m));
    p.sourceGainDb = 4.0f * a;
    p.inputGainDb = 0.0f;
    p.outputGainDb = byTarget (-1.8f + a, -1.5f + 1.1f * a, -1.2f + a);
    p.drive = 1.02f + 0.18f * a;
    p.freeze = false;
    // A change of size makes the filter reset, dropping its history and gains.
    p.fftSize = fullKit || shells ? 512 : 1024;
    p.seed = labSpectralSeed;
    p.mode = p.intensity > 0.12f ? 1 : 0;
    return p;
}

namespace
{
    void spectralFilter (LabEffectBlock& b)
    {
        LabSpectralFilter::Metrics metrics;
        // Without a usable shape source the filter follows a synthetic voice instead.
        b.runtime.spectralFilter.process (b.buffer, b.n, b.shapeSource, labSpectralFilterParameters (b.target, b.a, b.m), &metrics);
        b.activity = labClamp01 (0.1f + 0.46f * metrics.amount + 0.28f * metrics.transient);
        b.movement = labClamp01 (0.08f + 0.68f * metrics.change + 0.14f * b.m);
    }
}

LabEffectTable labEffectsSpectral() noexcept
{
    static constexpr LabEffectEntry entries[] { { LabEffectType::SpectralFilter, spectralFilter } };
    return { entries, std::size (entries) };
}

} // namespace tolvane
