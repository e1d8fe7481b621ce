#pragma once

#include "views/LabPortals.h"

#include <array>
#include <cmath>
#include <vector>

// What the portal recipes share: the pixel loop, the primitives of their formulas and the colour chain.
// Each recipe is one function that hands shadePortal a per-pixel formula.

namespace tolvane::portal
{
inline float sat (float z) noexcept { return z < 0.0f ? 0.0f : (z > 1.0f ? 1.0f : z); }
inline float W (float z) noexcept { return 0.5f + 0.5f * std::sin (z); }
inline float C (float z) noexcept { return 0.5f + 0.5f * std::cos (z); }
inline float T (float z) noexcept { return 1.0f - std::abs (std::sin (z)); }
inline float G (float u, float u0, float k) noexcept { return std::exp (-k * (u - u0) * (u - u0)); }
inline float F (float u, float v, float seed, int octaves) noexcept { return fbmNoise2D (u, v, seed, octaves); }
inline float H (float i, float j, float seed) noexcept { return hash21 (i, j, seed); }

// One pixel inside the disc: position (y downward), radius, angle, rim falloff, the two shared noise
// fields (zero when the recipe does not read them) and its index in the image (row * textureSize + column).
struct PortalPixel
{
    float x, y, r, theta, e, n1, n2;
    int index;
    float D (float k) const noexcept { return std::exp (-k * r * r); }
};

// The hash of the grid cell a pixel lies in, the -1..1 range cut into columns x rows blocks.
inline float cellHash (const PortalPixel& p, float columns, float rows, float seed) noexcept
{
    return H (std::floor ((1.0f + p.x) * columns), std::floor ((1.0f + p.y) * rows), seed);
}

// A colour chain from palette position 4, blended step by step.
struct Ink
{
    juce::Colour colour;
    Ink to (juce::Colour target, float amount) const noexcept { return { mixLabColours (colour, target, amount) }; }
};

struct PortalShade
{
    Ink ink;
    float alpha;
};

// The inputs of one image: knobs a, b, c, meters P, E, A, M (clamped), the seed s, the time and the palette.
struct PortalFrame
{
    float a, b, c, P, E, A, M, s;
    PortalTime time;
    juce::Colour p0, p1, p2, p3, p4;
    float t() const noexcept { return time.drift; }
    float wave (double rate) const noexcept { return time.wave (rate); }
    // The hash seed of a cell recipe: it steps once every 1 / rate time units.
    float cellSeed (float rate) const noexcept { return s + std::floor (t() * rate); }
    Ink ground() const noexcept { return { p4 }; }
};

// Where a recipe writes: the image's pixels and the scaling every pixel shares.
struct PortalCanvas
{
    const PortalFrame& f;
    juce::Image::BitmapData& pixels;
    float alphaScale; // activity x mix scaling
    int nonFinitePixels = 0;
};

// Where the disc's pixels lie, shared by every image: each pixel's position, radius, angle and rim falloff,
// and the first and last column of each row inside the disc.
struct PortalGrid
{
    PortalGrid();

    static constexpr int pixels = textureSize * textureSize;
    std::array<float, textureSize> position {}; // x of a column, y of a row: -1..1
    std::array<int, textureSize> firstColumn {}, lastColumn {};
    std::array<float, pixels> r {}, theta {}, e {};
};
const PortalGrid& portalGrid();

struct NoisePoint
{
    float x, y;
};

// fbmNoise2D read at every pixel of the disc. The whole field is computed before shading, octave by octave,
// each lattice corner hashed once; the values are those of fbmNoise2D, bit for bit. An empty plane reads 0.
class NoisePlane
{
public:
    using Line = std::array<float, textureSize>;

    NoisePlane() = default;

    // A field whose x follows the column alone (mapX (x)) and y the row alone (mapY (y)): each lattice row is
    // blended along x once and every pixel blends two of them.
    template <typename MapX, typename MapY>
    NoisePlane (float seed, int octaves, MapX&& mapX, MapY&& mapY)
    {
        const auto& grid = portalGrid();
        Line columnX {}, rowY {};
        for (size_t i = 0; i < columnX.size(); ++i)
        {
            columnX[i] = mapX (grid.position[i]);
            rowY[i] = mapY (grid.position[i]);
        }
        computeSeparable (seed, octaves, columnX, rowY);
    }

    // Any other field: map (x, y) places the pixel in the noise.
    template <typename Map>
    NoisePlane (float seed, int octaves, Map&& map)
    {
        const auto& grid = portalGrid();
        std::vector<float> xs ((size_t) PortalGrid::pixels), ys ((size_t) PortalGrid::pixels);
        for (int py = 0; py < textureSize; ++py)
            for (int px = grid.firstColumn[(size_t) py]; px <= grid.lastColumn[(size_t) py]; ++px)
            {
                const auto k = (size_t) (py * textureSize + px);
                const NoisePoint point = map (grid.position[(size_t) px], grid.position[(size_t) py]);
                xs[k] = point.x;
                ys[k] = point.y;
            }
        computeMapped (seed, octaves, xs, ys);
    }

    float at (const PortalPixel& p) const noexcept { return values.empty() ? 0.0f : values[(size_t) p.index]; }

private:
    void computeSeparable (float seed, int octaves, const Line& columnX, const Line& rowY);
    void computeMapped (float seed, int octaves, const std::vector<float>& xs, const std::vector<float>& ys);

    std::vector<float> values;
};

// The two noise fields every recipe may read.
NoisePlane sharedNoisePlane1 (const PortalFrame& f);
NoisePlane sharedNoisePlane2 (const PortalFrame& f);

// Runs shade (a PortalPixel -> PortalShade formula) over every pixel of the disc; pixels outside stay clear.
// The shared noise fields are computed only for a recipe that reads them.
template <bool readsN1, bool readsN2, typename Shade>
void shadePortal (PortalCanvas& canvas, Shade&& shade)
{
    constexpr int size = textureSize;
    const auto& grid = portalGrid();
    const auto field1 = readsN1 ? sharedNoisePlane1 (canvas.f) : NoisePlane();
    const auto field2 = readsN2 ? sharedNoisePlane2 (canvas.f) : NoisePlane();
    for (int py = 0; py < size; ++py)
    {
        const float y = grid.position[(size_t) py];
        for (int px = grid.firstColumn[(size_t) py]; px <= grid.lastColumn[(size_t) py]; ++px)
        {
            const int k = py * size + px;
            const float r = grid.r[(size_t) k];
            if (r > 1.0f)
                continue;

            PortalPixel p { grid.position[(size_t) px], y, r, grid.theta[(size_t) k], grid.e[(size_t) k], 0.0f, 0.0f, k };
            if constexpr (readsN1)
                p.n1 = field1.at (p);
            if constexpr (readsN2)
                p.n2 = field2.at (p);

            const PortalShade out = shade (p);
            if (! std::isfinite (out.alpha))
            {
                ++canvas.nonFinitePixels;
                continue;
            }
            canvas.pixels.setPixelColour (px, py, out.ink.colour.withMultipliedAlpha (sat (out.alpha * canvas.alphaScale)));
        }
    }
}

using PortalRecipe = void (*) (PortalCanvas&);

// Recipes by family, one per effect type (index = LabEffectType).
void portalOff (PortalCanvas&);
void portalTapeHeat (PortalCanvas&);
void portalMotionChorus (PortalCanvas&);
void portalPhaseSweep (PortalCanvas&);
void portalFlangeLift (PortalCanvas&);
void portalHazeDelay (PortalCanvas&);
void portalBloomVerb (PortalCanvas&);
void portalWidthDrive (PortalCanvas&);
void portalPulseGate (PortalCanvas&);
void portalOrbitFilter (PortalCanvas&);
void portalPhoneSpeaker (PortalCanvas&);
void portalLaptopSpeakers (PortalCanvas&);
void portalCassetteSpeaker (PortalCanvas&);
void portalGramophone (PortalCanvas&);
void portalMonitorCone (PortalCanvas&);
void portalTinySpeaker (PortalCanvas&);
void portalTilt (PortalCanvas&);
void portalSpectralFilter (PortalCanvas&);
void portalNoise (PortalCanvas&);
void portalThumpForge (PortalCanvas&);
void portalGlueLatch (PortalCanvas&);
void portalSmackPress (PortalCanvas&);
void portalValveStarve (PortalCanvas&);
void portalDiodeRaze (PortalCanvas&);
void portalFoldSear (PortalCanvas&);
void portalBitRift (PortalCanvas&);
void portalPitchVeil (PortalCanvas&);
void portalCombShrine (PortalCanvas&);
void portalGrainSpill (PortalCanvas&);
void portalShiftBurn (PortalCanvas&);
void portalBackwash (PortalCanvas&);
void portalSubAnchor (PortalCanvas&);
void portalCrosslash (PortalCanvas&);
void portalEdgeSplit (PortalCanvas&);
void portalSpringRiot (PortalCanvas&);
void portalDuckHalo (PortalCanvas&);
void portalIceLock (PortalCanvas&);
void portalBrakeDive (PortalCanvas&);
void portalVowelWire (PortalCanvas&);
void portalSliceVault (PortalCanvas&);
void portalQuackCoil (PortalCanvas&);
void portalHaloLift (PortalCanvas&);
void portalGateChapel (PortalCanvas&);
void portalPrismMelt (PortalCanvas&);
void portalBodySmith (PortalCanvas&);
void portalPumpFiction (PortalCanvas&);
void portalAttackCast (PortalCanvas&);
void portalChordAsh (PortalCanvas&);
void portalPitchDrop (PortalCanvas&);
void portalRotarySpin (PortalCanvas&);
void portalAirBoost (PortalCanvas&);
void portalTransientSoft (PortalCanvas&);
void portalStepSweep (PortalCanvas&);
void portalWireRattle (PortalCanvas&);
void portalFadeIn (PortalCanvas&);
void portalTopBite (PortalCanvas&);
void portalSineLayer (PortalCanvas&);
void portalRoomBounce (PortalCanvas&);
} // namespace tolvane::portal
