/*
 * Computes value noise summed over octaves, for a single point or for every disc pixel of a square
 * texture. A plane first measures the area its coordinates cover. If that area is small enough,
 * sumOctaves builds a Lattice per octave, which keeps corner hashes so that neighbouring pixels
 * share them; otherwise each pixel goes through fbmNoise2D. Both routes follow the same formula,
 * so a change to the hash, the weights or the octave seeds has to be made in both. The pixel grid
 * is built once and shared by all planes.
 */
#include "views/LabPortalShading.h"

#include <algorithm>

// The portals' value noise: the point functions, the pixel grid of the disc and the noise planes that read a
// field at every pixel of it.

namespace tolvane::portal
{
namespace
{
// Never negative, for negative v as well: -0.25 gives 0.75. Lattice depends on this, since it
// marks an empty corner with -1.
float fract (float v) noexcept { return v - std::floor (v); }
float lerp (float p, float q, float w) noexcept { return p + w * (q - p); }

// std::floor for |v| < 2^31, cheaper than the library call.
float floorOf (float v) noexcept
{
    // The cast rounds toward zero, so a negative fraction needs one step down: -1.5 becomes -1,
    // which is above v, and then -2.
    const float truncated = (float) (int) v;
    return truncated > v ? truncated - 1.0f : truncated;
}

// smoothStep01's formula, inline.
float smooth (float t) noexcept
{
    const float c = t < 0.0f ? 0.0f : (1.0f < t ? 1.0f : t);
    return c * c * (3.0f - 2.0f * c);
}

// Calls visit with row, column and flat index for the pixels inside the disc. A row without any
// has its first column above its last and is passed over.
template <typename Visit>
void forEachDiscPixel (Visit&& visit)
{
    const auto& grid = portalGrid();
    for (int py = 0; py < textureSize; ++py)
        for (int px = grid.firstColumn[(size_t) py]; px <= grid.lastColumn[(size_t) py]; ++px)
            visit ((size_t) py, (size_t) px, (size_t) (py * textureSize + px));
}

// One octave's lattice over the area a plane reads, each corner hashed when first asked for.
class Lattice
{
public:
    // The 2 added to each size counts the last cell itself and the corner beyond it, which
    // interpolation reads. From -1.2 to 2.3 at frequency 1 the cells run from -2 to 2, so the
    // corners from -2 to 3 take 6 columns.
    Lattice (float lowX, float highX, float lowY, float highY, float frequency, float octaveSeed)
        : i0 ((int) std::floor (lowX * frequency)), j0 ((int) std::floor (lowY * frequency)),
          width ((int) std::floor (highX * frequency) - i0 + 2), height ((int) std::floor (highY * frequency) - j0 + 2),
          seed (octaveSeed), hashes ((size_t) (width * height), -1.0f) // hashes are never negative
    {
    }

    int rows() const noexcept { return height; }

    // The cell a coordinate (already scaled by the octave's frequency) lies in, and the smoothed weight
    // toward the next one.
    int columnOf (float x, float& weight) const noexcept { return cellOf (x, weight) - i0; }
    int rowOf (float y, float& weight) const noexcept { return cellOf (y, weight) - j0; }

    // Hashes the corner's absolute position, not its place in the array, so the value is the one
    // valueNoise2D finds for the same corner. Column and row are not checked against the lattice's
    // size.
    float at (int column, int row) noexcept
    {
        auto& h = hashes[(size_t) (row * width + column)];
        if (h < 0.0f)
            h = hash21 ((float) (column + i0), (float) (row + j0), seed);
        return h;
    }

private:
    static int cellOf (float v, float& weight) noexcept
    {
        const float cell = floorOf (v);
        weight = smooth (v - cell);
        return (int) cell;
    }

    // Members are initialised in this order, and the order matters: width and height are computed
    // from i0 and j0, and hashes is sized from both.
    int i0, j0, width, height;
    float seed;
    std::vector<float> hashes;
};

// The area a plane reads, and whether every coordinate is finite.
struct Reach
{
    float lowX = 0.0f, highX = 0.0f, lowY = 0.0f, highY = 0.0f;
    bool finite = true;

    // The first point replaces the initial zeros, which would otherwise count as part of the area.
    // finite stays false once a NaN or infinity has been seen, whatever the bounds then hold.
    void include (float x, float y, bool first) noexcept
    {
        finite = finite && std::isfinite (x) && std::isfinite (y);
        lowX = first ? x : std::min (lowX, x);
        highX = first ? x : std::max (highX, x);
        lowY = first ? y : std::min (lowY, y);
        highY = first ? y : std::max (highY, y);
    }

    // Whether the lattice can cover it: corners that float and int hold exactly, and a reasonable size. A
    // field that reaches beyond (a huge drift, a wild knob) is read point by point.
    bool fitsLattice (int octaves) const noexcept
    {
        // The highest octave has the largest coordinates and the most corners, so testing it
        // covers the lower ones. Five octaves give a frequency of 16, and an area of 10 by 10 then
        // counts as 256 * 12 * 12 = 36864 cells.
        const float topFrequency = std::ldexp (1.0f, juce::jmax (0, octaves - 1));
        const float farthest = topFrequency * std::max ({ std::abs (lowX), std::abs (highX), std::abs (lowY), std::abs (highY) });
        const float cells = topFrequency * topFrequency * (highX - lowX + 2.0f) * (highY - lowY + 2.0f);
        return finite && farthest <= 4.0e6f && cells <= 4.0e6f;
    }
};

using Line = NoisePlane::Line;

// Sums the octaves as fbmNoise2D does, each added to sum by addOctave (lattice, frequency, amplitude, sum),
// and divides by their total weight.
template <typename AddOctave>
void sumOctaves (float seed, int octaves, const Reach& reach, std::vector<float>& sum, AddOctave&& addOctave)
{
    // sum must be zero on entry, because the octaves are added to it. Four octaves weigh 0.5 +
    // 0.25 + 0.125 + 0.0625 = 0.9375, and dividing by that brings the result back to 0..1. With no
    // octaves the result is 0.
    float amplitude = 0.5f, frequency = 1.0f, total = 0.0f;
    for (int o = 0; o < octaves; ++o)
    {
        Lattice lattice (reach.lowX, reach.highX, reach.lowY, reach.highY, frequency, seed + 17.0f * (float) o);
        addOctave (lattice, frequency, amplitude, sum);
        total += amplitude;
        amplitude *= 0.5f;
        frequency *= 2.0f;
    }
    forEachDiscPixel ([&] (size_t, size_t, size_t k) { sum[k] = total > 0.0f ? sum[k] / total : 0.0f; });
}

// One octave of a field whose x follows the column and y the row: each lattice row is blended along x once
// for the columns the disc asks of it, and every pixel blends two such rows.
void addSeparableOctave (Lattice& lattice, const Line& columnX, const Line& rowY, float frequency, float amplitude,
                         std::vector<float>& sum)
{
    const auto& grid = portalGrid();
    std::array<int, textureSize> columns {};
    Line u {};
    for (size_t px = 0; px < columns.size(); ++px)
        columns[px] = lattice.columnOf (columnX[px] * frequency, u[px]);

    std::vector<float> blended ((size_t) lattice.rows() * textureSize);
    // The range of columns already blended in each lattice row; low above high means none yet.
    std::vector<std::pair<int, int>> blendedColumns ((size_t) lattice.rows(), { textureSize, -1 });
    const auto blend = [&] (int row, int from, int to)
    {
        for (int px = from; px <= to; ++px)
        {
            const auto c = (size_t) px;
            blended[(size_t) row * textureSize + c] = lerp (lattice.at (columns[c], row), lattice.at (columns[c] + 1, row), u[c]);
        }
    };
    // Blends only the columns still lacking and keeps the range without gaps: if 40 to 60 are done
    // and 30 to 70 are asked for, it adds 30 to 39 and 61 to 70. The pointer is to column 0 of the
    // row and stays valid, as blended is never resized.
    const auto blendedRow = [&] (int row, int from, int to)
    {
        auto& [low, high] = blendedColumns[(size_t) row];
        if (low > high)
        {
            blend (row, from, to);
            low = from;
            high = to;
        }
        if (from < low)
        {
            blend (row, from, low - 1);
            low = from;
        }
        if (to > high)
        {
            blend (row, high + 1, to);
            high = to;
        }
        return blended.data() + (size_t) row * textureSize;
    };

    for (int py = 0; py < textureSize; ++py)
    {
        const int from = grid.firstColumn[(size_t) py], to = grid.lastColumn[(size_t) py];
        if (from > to)
            continue;
        float v = 0.0f;
        // Pixel rows within the same cell reuse both blended rows, and on moving to the next cell
        // the old bottom row serves as the top one.
        const int row = lattice.rowOf (rowY[(size_t) py] * frequency, v);
        const float* top = blendedRow (row, from, to);
        const float* bottom = blendedRow (row + 1, from, to);
        float* out = sum.data() + py * textureSize;
        for (int px = from; px <= to; ++px)
            out[px] += amplitude * lerp (top[px], bottom[px], v);
    }
}

// One octave of any other field, pixel by pixel.
void addOctave (Lattice& lattice, const std::vector<float>& xs, const std::vector<float>& ys, float frequency,
                float amplitude, std::vector<float>& sum)
{
    // Here x and y may both change from pixel to pixel, so no row can be blended ahead; only the
    // corner hashes are shared.
    forEachDiscPixel ([&] (size_t, size_t, size_t k)
    {
        float u = 0.0f, v = 0.0f;
        const int column = lattice.columnOf (xs[k] * frequency, u), row = lattice.rowOf (ys[k] * frequency, v);
        const float h00 = lattice.at (column, row), h10 = lattice.at (column + 1, row);
        const float h01 = lattice.at (column, row + 1), h11 = lattice.at (column + 1, row + 1);
        sum[k] += amplitude * lerp (lerp (h00, h10, u), lerp (h01, h11, u), v);
    });
}
} // namespace

// A fixed function of its arguments with results in 0..1. The large factor turns small differences
// of the sine into unrelated fractions, so even a slight change to an argument gives another
// pattern.
float hash21 (float x, float y, float seed) noexcept
{
    return fract (std::sin (127.1f * x + 311.7f * y + 74.7f * seed) * 43758.547f);
}

float valueNoise2D (float x, float y, float seed) noexcept
{
    // Uses std::floor and not floorOf, since this function also serves coordinates too large for
    // an int.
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
        // The seed shift gives each octave corner values of its own, so that the finer ones are
        // not scaled copies of the first.
        sum += amplitude * valueNoise2D (x * frequency, y * frequency, seed + 17.0f * (float) o);
        total += amplitude;
        amplitude *= 0.5f;
        frequency *= 2.0f;
    }
    return total > 0.0f ? sum / total : 0.0f;
}

PortalGrid::PortalGrid()
{
    // Dividing by textureSize - 1 puts the first and last positions on -1 and 1, the edges of the
    // disc.
    constexpr float step = 2.0f / (float) (textureSize - 1);
    for (size_t i = 0; i < position.size(); ++i)
        position[i] = -1.0f + step * (float) i;

    for (int py = 0; py < textureSize; ++py)
    {
        const float y = position[(size_t) py];
        // These values remain when no pixel of the row lies within radius 1, and make loops over
        // the row empty. r, theta and e are filled for the corners of the square as well.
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
    // Built on the first call; C++ guarantees that a local static is initialised once, even with
    // several threads calling.
    static const PortalGrid grid;
    return grid;
}

void NoisePlane::computeSeparable (float seed, int octaves, const Line& columnX, const Line& rowY)
{
    // Zeroed because the octaves are added in place; pixels outside the disc keep this 0.
    values.assign ((size_t) PortalGrid::pixels, 0.0f);
    Reach reach;
    // Takes in every entry, even columns the disc never uses, because addSeparableOctave converts
    // all of them to lattice cells.
    for (size_t i = 0; i < columnX.size(); ++i)
        reach.include (columnX[i], rowY[i], i == 0);

    if (! reach.fitsLattice (octaves))
    {
        forEachDiscPixel ([&] (size_t py, size_t px, size_t k) { values[k] = fbmNoise2D (columnX[px], rowY[py], seed, octaves); });
        return;
    }
    sumOctaves (seed, octaves, reach, values, [&] (Lattice& lattice, float frequency, float amplitude, std::vector<float>& sum)
    {
        addSeparableOctave (lattice, columnX, rowY, frequency, amplitude, sum);
    });
}

// xs and ys are indexed by row * textureSize + column and need a value for each disc pixel;
// entries outside the disc are not read.
void NoisePlane::computeMapped (float seed, int octaves, const std::vector<float>& xs, const std::vector<float>& ys)
{
    values.assign ((size_t) PortalGrid::pixels, 0.0f);
    Reach reach;
    bool first = true;
    forEachDiscPixel ([&] (size_t, size_t, size_t k)
    {
        reach.include (xs[k], ys[k], first);
        first = false;
    });

    if (! reach.fitsLattice (octaves))
    {
        forEachDiscPixel ([&] (size_t, size_t, size_t k) { values[k] = fbmNoise2D (xs[k], ys[k], seed, octaves); });
        return;
    }
    sumOctaves (seed, octaves, reach, values, [&] (Lattice& lattice, float frequency, float amplitude, std::vector<float>& sum)
    {
        addOctave (lattice, xs, ys, frequency, amplitude, sum);
    });
}

NoisePlane sharedNoisePlane1 (const PortalFrame& f)
{
    // Each function depends on one coordinate only, as a separable field requires. With f.b at
    // 0.5, x is scaled by 3.4 and shifted by 0.425 * f.t().
    return { f.s, 5, [&f] (float x) { return x * (2.2f + 2.4f * f.b) + f.t() * (0.15f + 0.55f * f.b); },
             [&f] (float y) { return y * (2.2f + 1.6f * f.a) - 0.11f * f.t(); } };
}

NoisePlane sharedNoisePlane2 (const PortalFrame& f)
{
    // With the octave step of 17, the offset of 19 gives seeds 19, 36, 53 and 70 above f.s, none
    // of which meets the first plane's 0, 17, 34, 51 and 68.
    return { f.s + 19.0f, 4, [&f] (float x) { return 6.0f * x - 0.18f * f.t(); }, [&f] (float y) { return 6.0f * y + 0.12f * f.t(); } };
}
} // namespace tolvane::portal
