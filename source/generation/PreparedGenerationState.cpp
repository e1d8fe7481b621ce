/*
 * Resolves a generation request into one PreparedGenerationState with concrete style, feel, rhythm
 * mode, profiles and biases. The function first settles the source choice, then reduces a morph
 * that has nothing to blend to Single, and ends in one of two paths: filling the state from one
 * resolved selection or blending two. Random choices share the caller's generator, so their order
 * affects the result for a given seed.
 */
#include "generation/GenerationSettings.h"

#include <cmath>

namespace tolvane
{

PreparedGenerationState prepareGenerationState (GenerationMode mode, GenerationStyle style, GenerationSubstyle substyle,
                                                GenerationStyle morphStyle, GenerationSubstyle morphSubstyle,
                                                GenerationFeel feel, GenerationRhythmMode rhythmMode, float morphBlend,
                                                double tempo, juce::Random& random)
{
    PreparedGenerationState state;
    state.mode = mode;

    GenerationSourceChoice working { style, substyle };
    const GenerationSourceChoice morph { morphStyle, morphSubstyle };

    if (mode == GenerationMode::Random)
        working = randomGenerationSourceChoice (random);

    // NaN or infinity becomes 0, which a morph treats as the first source alone; finite values are
    // clamped, so 1.7 ends as 1.
    const auto t = juce::jlimit (0.0f, 1.0f, std::isfinite (morphBlend) ? morphBlend : 0.0f);
    auto effectiveMode = mode;

    if (mode == GenerationMode::Morph)
    {
        // Identical sources, or a blend at either end, need only one source. Near 1 the second
        // source replaces working, so the single path below resolves it without knowing about the
        // morph.
        if (working.style == morph.style && working.substyle == morph.substyle)
            effectiveMode = GenerationMode::Single;
        else if (t <= 0.001f)
            effectiveMode = GenerationMode::Single;
        else if (t >= 0.999f)
        {
            working = morph;
            effectiveMode = GenerationMode::Single;
        }
    }

    const auto a = resolveGenerationSelection (working.style, feel, rhythmMode, working.substyle);
    const auto& fingerprintA = generationSubstyleFingerprintFor (working.substyle);

    if (effectiveMode != GenerationMode::Morph)
    {
        // A collapsed morph is reported as Single, while Random stays Random.
        state.mode = effectiveMode;
        state.style = state.styleA = state.styleB = a.style;
        state.feel = resolveGenerationFeel (a.style, a.feel, random);
        // Takes the feel resolved just above, not the requested one, so the feel must be settled
        // first.
        state.rhythmMode = resolveGenerationRhythmMode (a.style, state.feel, a.rhythmMode, random);
        state.styleProfile = styleProfileFor (a.style);
        state.feelProfile = feelProfileFor (state.feel);
        state.tempoProfile = tempoProfileFor (tempo, a.style, state.feel);
        state.densityBias = a.densityBias;
        state.humanizeBias = a.humanizeBias;
        state.accentBias = a.accentBias;
        state.swingBias = a.swingBias;
        state.fingerprint = fingerprintA;
        state.morphBlend = 0.0f;
        state.morphing = false;
        return state;
    }

    const auto b = resolveGenerationSelection (morph.style, feel, rhythmMode, morph.substyle);
    const auto& fingerprintB = generationSubstyleFingerprintFor (morph.substyle);

    const auto feelA = resolveGenerationFeel (a.style, a.feel, random);
    const auto feelB = resolveGenerationFeel (b.style, b.feel, random);
    const auto rhythmA = resolveGenerationRhythmMode (a.style, feelA, a.rhythmMode, random);
    const auto rhythmB = resolveGenerationRhythmMode (b.style, feelB, b.rhythmMode, random);

    // Style, feel and rhythm mode are picked whole from the nearer source, with a tie at 0.5 going
    // to the second. At t = 0.3 the first source supplies them, while the biases and profiles
    // still go through the blend helpers.
    const auto dominantB = t >= 0.5f;
    state.style = dominantB ? b.style : a.style;
    state.feel = dominantB ? feelB : feelA;
    state.rhythmMode = dominantB ? rhythmB : rhythmA;
    state.styleA = a.style;
    state.styleB = b.style;
    state.styleProfile = blendStyleProfiles (styleProfileFor (a.style), styleProfileFor (b.style), t, state.style);
    state.feelProfile = blendFeelProfiles (feelProfileFor (feelA), feelProfileFor (feelB), t, state.feel);
    state.tempoProfile = blendTempoProfiles (tempoProfileFor (tempo, a.style, feelA),
                                             tempoProfileFor (tempo, b.style, feelB), t);
    state.densityBias = blendScalar (a.densityBias, b.densityBias, t);
    state.humanizeBias = blendScalar (a.humanizeBias, b.humanizeBias, t);
    state.accentBias = blendScalar (a.accentBias, b.accentBias, t);
    state.swingBias = blendScalar (a.swingBias, b.swingBias, t);
    state.fingerprint = blendSubstyleFingerprints (fingerprintA, fingerprintB, t);
    state.morphBlend = t;
    state.morphing = true;
    return state;
}

} // namespace tolvane
