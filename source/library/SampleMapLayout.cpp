/*
 * Turns a sample's category, features and path into a point on the sample map. The features are
 * first mixed into broader descriptors, from which a formula chosen by category gives local x and
 * y. The embedding then shifts these slightly, and the category's frame carries them onto the map,
 * with a jitter hashed from the path and a pull towards a position that ignores the category.
 * Nothing here keeps state, so equal inputs land on the same spot.
 */
#include "library/SampleMapLayout.h"

#include "library/SampleAnalysis.h"
#include "library/SampleClassificationRules.h"

#include <cmath>

namespace tolvane
{

SpaceClusterLayout clusterLayoutForCategory (SampleCategory category)
{
    using P = juce::Point<float>;

    // The values are centre, x axis, y axis, x scale and y scale. The axes are slightly skewed and
    // not of unit length, so the scales alone do not give the cluster's extent: for Kick, a local
    // x of 1 moves the point by 0.95 * 0.112 = 0.106 in map x and 0.06 * 0.112 = 0.007 in map y.
    switch (category)
    {
        case SampleCategory::Kick:      return { P (0.38f, 0.61f), P (0.95f, 0.06f), P (-0.08f, 0.98f), 0.112f, 0.136f };
        case SampleCategory::Snare:     return { P (0.56f, 0.50f), P (0.90f, -0.14f), P (0.14f, 0.88f), 0.126f, 0.126f };
        case SampleCategory::Clap:      return { P (0.57f, 0.36f), P (0.88f, -0.08f), P (0.10f, 0.82f), 0.098f, 0.074f };
        case SampleCategory::ClosedHat: return { P (0.66f, 0.69f), P (0.82f, -0.18f), P (0.20f, 0.78f), 0.098f, 0.082f };
        case SampleCategory::OpenHat:   return { P (0.74f, 0.44f), P (0.90f, 0.04f), P (-0.06f, 0.86f), 0.102f, 0.092f };
        case SampleCategory::Perc:      return { P (0.72f, 0.57f), P (0.78f, -0.20f), P (0.18f, 0.82f), 0.086f, 0.108f };
        case SampleCategory::Tom:       return { P (0.48f, 0.68f), P (0.84f, -0.12f), P (0.10f, 0.92f), 0.080f, 0.098f };
        case SampleCategory::Bass:      return { P (0.32f, 0.46f), P (0.94f, -0.04f), P (0.08f, 0.92f), 0.102f, 0.112f };
        case SampleCategory::Cymbal:    return { P (0.65f, 0.51f), P (0.80f, 0.12f), P (-0.12f, 0.86f), 0.082f, 0.096f };
        case SampleCategory::FX:        return { P (0.73f, 0.73f), P (0.76f, 0.06f), P (0.02f, 0.82f), 0.080f, 0.086f };
        case SampleCategory::Tonal:     return { P (0.30f, 0.28f), P (0.90f, -0.06f), P (0.10f, 0.88f), 0.098f, 0.110f };
        case SampleCategory::Vocal:     return { P (0.58f, 0.23f), P (0.82f, 0.10f), P (-0.08f, 0.88f), 0.084f, 0.106f };
        case SampleCategory::Loop:      return { P (0.82f, 0.60f), P (0.70f, 0.16f), P (-0.14f, 0.82f), 0.106f, 0.100f };
        case SampleCategory::Ambience:  return { P (0.84f, 0.26f), P (0.66f, 0.10f), P (-0.12f, 0.86f), 0.094f, 0.118f };
        case SampleCategory::Unknown:
        default:                        return { P (0.58f, 0.50f), P (0.88f, -0.10f), P (0.10f, 0.82f), 0.070f, 0.070f };
    }
}

float hashToUnit (const juce::String& text, int salt)
{
    // Different salts give one path several unrelated values: "a.wav" with salt 71 hashes
    // "a.wav71". The string must stay in a named variable because the UTF-8 pointer below refers
    // to its storage.
    const auto salted = text + juce::String (salt);
    const auto utf8 = salted.toUTF8();
    // The byte count includes the terminating zero, which is left out of the hash. Changing the
    // hash, the salts or the path text moves samples on the map.
    const auto hash = cityHash64 (utf8.getAddress(), utf8.sizeInBytes() - 1);
    // Only the low 16 bits are used, giving 65536 steps; dividing by 65535 makes 1.0 reachable.
    return static_cast<float> (hash & 0xFFFFu) / 65535.0f;
}

juce::Point<float> applyClusterLayout (const SpaceClusterLayout& layout, float x, float y, const juce::String& path)
{
    // The jitter is a point in a disc of radius 0.14. The square root spreads points evenly over
    // the disc's area instead of crowding them at its middle: a hash of 0.25 gives a radius of 0.5
    // * 0.14 = 0.07.
    const float angle = hashToUnit (path, 71) * 6.2831855f;
    const float radius = std::sqrt (hashToUnit (path, 97)) * 0.14f;
    const float jx = std::cos (angle) * radius;
    const float jy = std::sin (angle) * radius;
    // A second offset of at most 0.04 either way on each axis, with its own salts so that it does
    // not follow the disc jitter.
    const float ox = (hashToUnit (path, 17) - 0.5f) * 0.08f;
    const float oy = (hashToUnit (path, 53) - 0.5f) * 0.08f;

    // The jitter is added in local units, before the frame is applied, so it scales with the
    // cluster. It comes to at most 0.2 * 0.14 + 0.04 = 0.068 per axis.
    const float lx = compactSigned (x) + 0.2f * jx + ox;
    const float ly = compactSigned (y) + 0.2f * jy + oy;

    const float px = layout.centre.x + layout.xAxis.x * lx * layout.xScale + layout.yAxis.x * ly * layout.yScale;
    const float py = layout.centre.y + layout.xAxis.y * lx * layout.xScale + layout.yAxis.y * ly * layout.yScale;

    // This position uses the same formula for every category, so samples with similar local
    // coordinates are drawn together across cluster borders.
    const float gx = 0.57f + 0.2f * compactSigned (0.86f * x + 0.18f * y) + 0.05f * jx;
    const float gy = 0.52f + 0.18f * compactSigned (0.82f * y - 0.14f * x) + 0.05f * jy;

    // Moves 42% of the way from the cluster position to the global one: px 0.38 and gx 0.57 give
    // 0.38 + 0.42 * 0.19 = 0.46.
    const float fx = px + 0.42f * (gx - px);
    const float fy = py + 0.42f * (gy - py);
    return { clamp01 (fx), clamp01 (fy) };
}

juce::Point<float> computeSampleMapPosition (SampleCategory category, const SampleFeatures& f, const juce::String& path)
{
    // One weight per embedding entry, in the same order as f.embed. If sampleEmbeddingSize grows,
    // the missing weights become zero and the new entries have no effect until weights are added.
    static constexpr float kEmbeddingProjectionX[sampleEmbeddingSize] {
        -0.62f, -0.42f, -0.18f, 0.04f, 0.24f, 0.42f, 0.60f, 0.78f, -0.18f, -0.04f, 0.08f, 0.20f, 0.32f, 0.44f, 0.56f, 0.68f
    };
    static constexpr float kEmbeddingProjectionY[sampleEmbeddingSize] {
        0.74f, 0.52f, 0.28f, 0.08f, -0.10f, -0.28f, -0.44f, -0.58f, -0.20f, 0.00f, 0.16f, 0.30f, 0.42f, 0.54f, 0.64f, 0.72f
    };

    // The weights of each mix add up to 1, so features in 0..1 give a result in 0..1 and the clamp
    // only acts on features outside that range. The order matters, since later mixes reuse earlier
    // ones: tonality needs weight, air needs brightness, and density needs punch and tail.
    const float d = normalizedDuration (f.duration);
    const float weight = clamp01 (0.54f * f.low + 0.14f * (1.0f - f.centroid) + 0.18f * (1.0f - f.rolloff) + 0.14f * (1.0f - f.flatness));
    const float brightness = clamp01 (0.36f * f.centroid + 0.28f * f.high + 0.18f * f.rolloff + 0.18f * f.zcr);
    const float sustain = clamp01 (0.46f * d + 0.28f * (1.0f - f.transient) + 0.14f * f.rms + 0.12f * f.peakPos);
    const float noise = clamp01 (0.58f * f.flatness + 0.26f * f.zcr + 0.16f * f.high);
    const float punch = clamp01 (0.44f * f.transient + 0.18f * (1.0f - f.peakPos) + 0.18f * f.peak + 0.20f * (1.0f - d));
    const float tonality = clamp01 (0.46f * (1.0f - f.flatness) + 0.26f * weight + 0.14f * (1.0f - f.zcr) + 0.14f * f.dominant);
    const float tail = clamp01 (0.62f * f.tail + 0.38f * d);
    const float density = clamp01 (0.56f * f.onsets + 0.22f * punch + 0.22f * (1.0f - tail));
    const float body = clamp01 (0.45f * f.low + 0.55f * f.mid);
    const float air = clamp01 (0.62f * f.high + 0.38f * brightness);

    float x = 0.0f, y = 0.0f;

    switch (category)
    {
        // In each formula the closing constant shifts the sum so that it can fall on either side
        // of the cluster centre. For Kick, x runs from -0.66 (brightness 1, the other terms 0) to
        // 0.74 (weight, sub and tonality 1, brightness 0).
        case SampleCategory::Kick:
            x = 0.64f * weight + 0.28f * f.sub + 0.16f * tonality - 0.32f * brightness - 0.34f;
            y = 0.56f * punch + 0.24f * (1.0f - tail) + 0.12f * (1.0f - noise) - 0.42f;
            break;
        case SampleCategory::Snare:
            x = 0.42f * punch + 0.28f * noise + 0.26f * body - 0.22f * weight - 0.38f;
            y = 0.24f * f.mid + 0.20f * tail - 0.32f * tonality - 0.14f * f.sub - 0.08f;
            break;
        case SampleCategory::Clap:
            x = 0.38f * noise + 0.26f * air + 0.22f * punch - 0.18f * weight - 0.34f;
            y = 0.18f * f.mid + 0.24f * density - 0.24f * tonality - 0.10f * tail - 0.04f;
            break;
        case SampleCategory::ClosedHat:
            x = 0.48f * air + 0.26f * noise + 0.12f * density - 0.24f * weight - 0.36f;
            y = 0.24f * (1.0f - tail) + 0.18f * punch + 0.16f * f.onsets - 0.18f * tonality - 0.20f;
            break;
        case SampleCategory::OpenHat:
            x = 0.40f * air + 0.18f * noise + 0.22f * tail - 0.20f * weight - 0.24f;
            y = 0.42f * tail + 0.24f * sustain - 0.18f * punch - 0.10f * noise - 0.28f;
            break;
        case SampleCategory::Perc:
            x = 0.30f * punch + 0.18f * air + 0.16f * noise + 0.10f * tonality - 0.18f * weight - 0.28f;
            y = 0.24f * tonality + 0.20f * density + 0.08f * tail - 0.20f * f.sub - 0.14f;
            break;
        case SampleCategory::Tom:
            x = 0.38f * weight + 0.30f * tonality + 0.16f * punch - 0.18f * air - 0.34f;
            y = 0.30f * tail + 0.12f * sustain - 0.20f * noise - 0.08f * f.sub - 0.16f;
            break;
        case SampleCategory::Bass:
            x = 0.42f * weight + 0.34f * tonality + 0.16f * sustain - 0.18f * air - 0.22f;
            y = 0.34f * tail + 0.18f * sustain + 0.12f * f.sub - 0.12f * punch - 0.10f;
            break;
        case SampleCategory::Cymbal:
            x = 0.34f * air + 0.26f * tail + 0.22f * noise - 0.18f * weight - 0.24f;
            y = 0.34f * sustain + 0.24f * tail - 0.16f * punch - 0.08f * tonality - 0.24f;
            break;
        case SampleCategory::FX:
            x = 0.28f * sustain + 0.20f * noise + 0.18f * tonality + 0.14f * air - 0.12f * weight - 0.24f;
            y = 0.34f * tail + 0.18f * density + 0.16f * sustain - 0.12f * punch - 0.22f;
            break;
        case SampleCategory::Tonal:
            x = 0.42f * tonality + 0.24f * sustain + 0.20f * weight - 0.16f * noise - 0.20f;
            y = 0.28f * tail + 0.22f * sustain + 0.18f * f.harmonicity - 0.12f * punch - 0.14f;
            break;
        case SampleCategory::Vocal:
            x = 0.28f * f.mid + 0.26f * tonality + 0.18f * sustain + 0.12f * air - 0.12f * weight - 0.20f;
            y = 0.24f * tail + 0.18f * f.harmonicity + 0.16f * sustain - 0.10f * punch - 0.08f * noise - 0.12f;
            break;
        case SampleCategory::Loop:
            x = 0.34f * sustain + 0.22f * density + 0.20f * tail - 0.10f * punch - 0.18f;
            y = 0.30f * tail + 0.24f * density + 0.12f * tonality - 0.08f * weight - 0.16f;
            break;
        case SampleCategory::Ambience:
            x = 0.36f * sustain + 0.20f * noise + 0.18f * air - 0.10f * punch - 0.18f;
            y = 0.34f * tail + 0.26f * sustain - 0.10f * weight - 0.18f;
            break;
        case SampleCategory::Unknown:
            x = 0.18f * tonality + 0.12f * body + 0.12f * air - 0.08f * noise - 0.18f;
            y = 0.20f * sustain + 0.18f * tail - 0.14f * punch - 0.12f;
            break;
        // A value outside the enum keeps 0, 0 and is then moved only by the embedding and the
        // jitter, in the Unknown frame.
        default:
            break;
    }

    float ex = 0.0f, ey = 0.0f;
    for (int i = 0; i < sampleEmbeddingSize; ++i)
    {
        // An entry of 0.5 is neutral. A first entry of 1.0 adds 0.5 * -0.62 = -0.31 to ex, which
        // shifts x by 0.22 * -0.31 = -0.068.
        const float centred = f.embed[static_cast<size_t> (i)] - 0.5f;
        ex += centred * kEmbeddingProjectionX[i];
        ey += centred * kEmbeddingProjectionY[i];
    }
    x += 0.22f * ex;
    y += 0.22f * ey;

    return applyClusterLayout (clusterLayoutForCategory (category), x, y, path);
}

} // namespace tolvane
