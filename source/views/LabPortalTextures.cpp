#include "views/LabPortalShading.h"

#include <array>

// The portal frame every recipe shares, its noise and colour functions, and the per-slot image cache.

namespace tolvane::portal
{
namespace
{
constexpr double timeUnitsPerSecond = 0.38;

// Seconds of the high-resolution clock when the process started (first use, in practice the first paint).
double processStartSeconds() noexcept
{
    static const double start = juce::Time::getMillisecondCounterHiRes() * 0.001;
    return start;
}

float fract (float v) noexcept { return v - std::floor (v); }
float lerp (float p, float q, float w) noexcept { return p + w * (q - p); }

const std::array<PortalRecipe, 58> recipes {
    portalOff, portalTapeHeat, portalMotionChorus, portalPhaseSweep, portalFlangeLift, portalHazeDelay,
    portalBloomVerb, portalWidthDrive, portalPulseGate, portalOrbitFilter, portalPhoneSpeaker,
    portalLaptopSpeakers, portalCassetteSpeaker, portalGramophone, portalMonitorCone, portalTinySpeaker,
    portalTilt, portalSpectralFilter, portalNoise, portalThumpForge, portalGlueLatch, portalSmackPress,
    portalValveStarve, portalDiodeRaze, portalFoldSear, portalBitRift, portalPitchVeil, portalCombShrine,
    portalGrainSpill, portalShiftBurn, portalBackwash, portalSubAnchor, portalCrosslash, portalEdgeSplit,
    portalSpringRiot, portalDuckHalo, portalIceLock, portalBrakeDive, portalVowelWire, portalSliceVault,
    portalQuackCoil, portalHaloLift, portalGateChapel, portalPrismMelt, portalBodySmith, portalPumpFiction,
    portalAttackCast, portalChordAsh, portalPitchDrop, portalRotarySpin, portalAirBoost, portalTransientSoft,
    portalStepSweep, portalWireRattle, portalFadeIn, portalTopBite, portalSineLayer, portalRoomBounce,
};

TolvaneAudioProcessor::LabVisualState clamped (const TolvaneAudioProcessor::LabVisualState& v) noexcept
{
    return { sat (v.peak), sat (v.energy), sat (v.activity), sat (v.movement) };
}

struct CacheEntry
{
    juce::Image image;
    TolvaneAudioProcessor::LabEffectType type = TolvaneAudioProcessor::LabEffectType::Off;
    float amount = -1.0f, motion = -1.0f, mix = -1.0f;
    TolvaneAudioProcessor::LabVisualState visual { -1.0f, -1.0f, -1.0f, -1.0f };
    bool active = false;
    juce::uint32 builtAt = 0;
};

// One entry per Lab slot, shared by every editor of the process; released when the framework shuts down.
struct PortalCache : private juce::DeletedAtShutdown
{
    ~PortalCache() override { clearSingletonInstance(); }

    std::array<CacheEntry, 3> entries;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (PortalCache)
};

std::array<CacheEntry, 3>& cacheEntries()
{
    return PortalCache::getInstance()->entries;
}

bool differ (float a, float b, float epsilon) noexcept { return std::abs (a - b) > epsilon; }

bool needsRebuild (const CacheEntry& entry, const PortalRequest& request,
                   const TolvaneAudioProcessor::LabVisualState& visual, juce::uint32 now) noexcept
{
    return ! entry.image.isValid() || now - entry.builtAt >= 50u || entry.type != request.type
           || entry.active != request.active || differ (entry.amount, request.amount, 0.02f)
           || differ (entry.motion, request.motion, 0.02f) || differ (entry.mix, request.mix, 0.02f)
           || differ (entry.visual.peak, visual.peak, 0.03f) || differ (entry.visual.energy, visual.energy, 0.03f)
           || differ (entry.visual.activity, visual.activity, 0.03f)
           || differ (entry.visual.movement, visual.movement, 0.03f);
}
} // namespace

JUCE_IMPLEMENT_SINGLETON (PortalCache)

float hash21 (float x, float y, float seed) noexcept
{
    return fract (std::sin (127.1f * x + 311.7f * y + 74.7f * seed) * 43758.547f);
}

float valueNoise2D (float x, float y, float seed) noexcept
{
    const float i = std::floor (x), j = std::floor (y);
    const float u = smoothStep01 (x - i), v = smoothStep01 (y - j);
    const float h00 = hash21 (i, j, seed), h10 = hash21 (i + 1.0f, j, seed);
    const float h01 = hash21 (i, j + 1.0f, seed), h11 = hash21 (i + 1.0f, j + 1.0f, seed);
    return lerp (lerp (h00, h10, u), lerp (h01, h11, u), v);
}

float fbmNoise2D (float x, float y, float seed, int octaves) noexcept
{
    float sum = 0.0f, amplitude = 0.5f, frequency = 1.0f, total = 0.0f;
    for (int o = 0; o < octaves; ++o)
    {
        sum += amplitude * valueNoise2D (x * frequency, y * frequency, seed + 17.0f * (float) o);
        total += amplitude;
        amplitude *= 0.5f;
        frequency *= 2.0f;
    }
    return total > 0.0f ? sum / total : 0.0f;
}

juce::Colour mixLabColours (juce::Colour from, juce::Colour to, float amount) noexcept
{
    return from.interpolatedWith (to, sat (amount));
}

PortalTime PortalTime::at (double clockSeconds) noexcept
{
    return { clockSeconds * timeUnitsPerSecond, (float) ((clockSeconds - processStartSeconds()) * timeUnitsPerSecond) };
}

float PortalTime::wave (double rate) const noexcept
{
    const auto turns = rate * units / juce::MathConstants<double>::twoPi;
    return (float) (juce::MathConstants<double>::twoPi * (turns - std::floor (turns)));
}

PortalClock PortalClock::now() noexcept
{
    return { juce::Time::getMillisecondCounterHiRes() * 0.001, juce::Time::getMillisecondCounter() };
}

PortalGrid::PortalGrid()
{
    constexpr float step = 2.0f / (float) (textureSize - 1);
    for (size_t i = 0; i < position.size(); ++i)
        position[i] = -1.0f + step * (float) i;

    for (int py = 0; py < textureSize; ++py)
    {
        const float y = position[(size_t) py];
        int first = textureSize, last = -1;
        for (int px = 0; px < textureSize; ++px)
        {
            const float x = position[(size_t) px];
            const auto k = (size_t) (py * textureSize + px);
            r[k] = std::sqrt (x * x + y * y);
            theta[k] = std::atan2 (y, x);
            e[k] = std::pow (sat (1.0f - r[k]), 0.72f);
            if (r[k] <= 1.0f)
            {
                first = std::min (first, px);
                last = px;
            }
        }
        firstColumn[(size_t) py] = first;
        lastColumn[(size_t) py] = last;
    }
}

const PortalGrid& portalGrid()
{
    static const PortalGrid grid;
    return grid;
}

namespace
{
// std::floor for |v| < 2^31, in a form the row loops can vectorise.
float floorOf (float v) noexcept
{
    const float truncated = (float) (int) v;
    return truncated > v ? truncated - 1.0f : truncated;
}

// smoothStep01's formula, inline for the row loops.
float smooth (float t) noexcept
{
    const float c = t < 0.0f ? 0.0f : (1.0f < t ? 1.0f : t);
    return c * c * (3.0f - 2.0f * c);
}

template <typename Visit>
void forEachDiscPixel (Visit&& visit)
{
    const auto& grid = portalGrid();
    for (int py = 0; py < textureSize; ++py)
        for (int px = grid.firstColumn[(size_t) py]; px <= grid.lastColumn[(size_t) py]; ++px)
            visit ((size_t) (py * textureSize + px));
}
} // namespace

void NoisePlane::compute (float seed, int octaves, const std::vector<float>& xs, const std::vector<float>& ys)
{
    values.assign ((size_t) PortalGrid::pixels, 0.0f);

    float lowX = 0.0f, highX = 0.0f, lowY = 0.0f, highY = 0.0f;
    bool finite = true, first = true;
    forEachDiscPixel ([&] (size_t k)
    {
        finite = finite && std::isfinite (xs[k]) && std::isfinite (ys[k]);
        lowX = first ? xs[k] : std::min (lowX, xs[k]);
        highX = first ? xs[k] : std::max (highX, xs[k]);
        lowY = first ? ys[k] : std::min (lowY, ys[k]);
        highY = first ? ys[k] : std::max (highY, ys[k]);
        first = false;
    });

    // The lattice table needs corners that float and int hold exactly, and a reasonable size; a field that
    // reaches beyond (a huge drift, a wild knob) is read point by point.
    const float topFrequency = std::ldexp (1.0f, juce::jmax (0, octaves - 1));
    const float reach = topFrequency * std::max ({ std::abs (lowX), std::abs (highX), std::abs (lowY), std::abs (highY) });
    const float cells = topFrequency * topFrequency * (highX - lowX + 2.0f) * (highY - lowY + 2.0f);
    if (! finite || reach > 4.0e6f || cells > 4.0e6f)
    {
        forEachDiscPixel ([&] (size_t k) { values[k] = fbmNoise2D (xs[k], ys[k], seed, octaves); });
        return;
    }

    const auto& grid = portalGrid();
    std::vector<float> lattice;
    std::array<float, textureSize> u {}, v {};
    std::array<int, textureSize> column {}, row {};
    float amplitude = 0.5f, frequency = 1.0f, total = 0.0f;
    for (int o = 0; o < octaves; ++o)
    {
        const float octaveSeed = seed + 17.0f * (float) o;
        const int i0 = (int) std::floor (lowX * frequency), j0 = (int) std::floor (lowY * frequency);
        const int width = (int) std::floor (highX * frequency) - i0 + 2;
        const int height = (int) std::floor (highY * frequency) - j0 + 2;
        lattice.assign ((size_t) (width * height), -1.0f); // hashes are never negative: -1 is "not yet hashed"
        const auto corner = [&] (int i, int j)
        {
            auto& h = lattice[(size_t) (j * width + i)];
            if (h < 0.0f)
                h = hash21 ((float) (i + i0), (float) (j + j0), octaveSeed);
            return h;
        };

        for (int py = 0; py < textureSize; ++py)
        {
            const int firstColumn = grid.firstColumn[(size_t) py], lastColumn = grid.lastColumn[(size_t) py];
            const float* rowX = xs.data() + py * textureSize;
            const float* rowY = ys.data() + py * textureSize;
            for (int px = firstColumn; px <= lastColumn; ++px)
            {
                const float x = rowX[px] * frequency, y = rowY[px] * frequency;
                const float i = floorOf (x), j = floorOf (y);
                u[(size_t) px] = smooth (x - i);
                v[(size_t) px] = smooth (y - j);
                column[(size_t) px] = (int) i - i0;
                row[(size_t) px] = (int) j - j0;
            }

            float* sum = values.data() + py * textureSize;
            for (int px = firstColumn; px <= lastColumn; ++px)
            {
                const auto c = (size_t) px;
                const float h00 = corner (column[c], row[c]), h10 = corner (column[c] + 1, row[c]);
                const float h01 = corner (column[c], row[c] + 1), h11 = corner (column[c] + 1, row[c] + 1);
                sum[px] += amplitude * lerp (lerp (h00, h10, u[c]), lerp (h01, h11, u[c]), v[c]);
            }
        }
        total += amplitude;
        amplitude *= 0.5f;
        frequency *= 2.0f;
    }
    forEachDiscPixel ([&] (size_t k) { values[k] = total > 0.0f ? values[k] / total : 0.0f; });
}

NoisePlane sharedNoisePlane1 (const PortalFrame& f)
{
    return { f.s, 5, [&f] (float x, float y)
    {
        return NoisePoint { x * (2.2f + 2.4f * f.b) + f.t() * (0.15f + 0.55f * f.b), y * (2.2f + 1.6f * f.a) - 0.11f * f.t() };
    } };
}

NoisePlane sharedNoisePlane2 (const PortalFrame& f)
{
    return { f.s + 19.0f, 4, [&f] (float x, float y) { return NoisePoint { 6.0f * x - 0.18f * f.t(), 6.0f * y + 0.12f * f.t() }; } };
}

PortalBuild buildLabPortal (const PortalRequest& request, PortalTime time)
{
    juce::Image image (juce::Image::ARGB, textureSize, textureSize, true);
    const auto visual = clamped (request.visual);
    const auto& palette = request.palette;
    const PortalFrame frame { request.amount, request.motion, request.mix, visual.peak, visual.energy,
                              visual.activity, visual.movement, (float) (9 * (int) request.type + 13 * request.slot + 17),
                              time, palette.primary, palette.secondary, palette.tertiary, palette.highlight, palette.deep };

    int nonFinite = 0;
    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        PortalCanvas canvas { frame, pixels, (request.active ? 1.0f : 0.42f) * (0.82f + 0.24f * request.mix) };
        const auto index = (int) request.type;
        recipes[index >= 1 && index < (int) recipes.size() ? (size_t) index : 0](canvas);
        nonFinite = canvas.nonFinitePixels;
    }
    return { image, nonFinite };
}

juce::Image makeLabPortalTexture (const PortalRequest& request, PortalTime time)
{
    return buildLabPortal (request, time).image;
}

const juce::Image& getCachedLabPortalTexture (const PortalRequest& request, PortalClock clock)
{
    auto& entry = cacheEntries()[(size_t) juce::jlimit (0, 2, request.slot)];
    const auto visual = clamped (request.visual);
    if (needsRebuild (entry, request, visual, clock.milliseconds))
    {
        entry.image = makeLabPortalTexture (request, PortalTime::at (clock.seconds));
        entry.type = request.type;
        entry.amount = request.amount;
        entry.motion = request.motion;
        entry.mix = request.mix;
        entry.visual = visual;
        entry.active = request.active;
        entry.builtAt = clock.milliseconds;
    }
    return entry.image;
}

juce::uint32 cachedLabPortalBuildTime (int slot) noexcept
{
    return cacheEntries()[(size_t) juce::jlimit (0, 2, slot)].builtAt;
}
} // namespace tolvane::portal

const juce::Image& getCachedLabPortalTexture (TolvaneAudioProcessor::LabEffectType type, const LabEffectPalette& palette,
                                              float amount, float motion, float mix,
                                              const TolvaneAudioProcessor::LabVisualState& visual, bool active, int slot)
{
    using namespace tolvane::portal;
    return getCachedLabPortalTexture (PortalRequest { type, palette, amount, motion, mix, visual, active, slot },
                                      PortalClock::now());
}
