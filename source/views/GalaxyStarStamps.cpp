/*
 * Blends small stars and discs into ARGB images, either through cached coverage masks or, for
 * blendDisc and blendBloom, with coverage worked out on the spot. A queued shape takes its mask
 * from maskFor, which renders it on first use and appends its bytes to pool; the queue entry then
 * refers to them by offset. flush sorts the queue into bands of 16 rows and has blendRows draw
 * each shape's part of a band. The masks outlive a flush, so pool grows only when a new
 * combination of shape, size and quarter-pixel place turns up, while the queue is emptied by each
 * flush.
 */
#include "views/GalaxyStarStamps.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace tolvane::galaxy
{
namespace
{
// Blends a premultiplied colour over pixels as the framework's fill does for each coverage level:
// full coverage blends the colour itself, partial coverage the colour scaled by level / 256.
void blendScalar (juce::PixelARGB* pixel, const uint8_t* coverage, int count, juce::PixelARGB colour)
{
    for (int i = 0; i < count; ++i, ++pixel)
    {
        const uint32_t level = coverage[i];
        // Level 255 needs its own branch: scaling by 255 / 256 would leave a fully covered pixel
        // slightly short of the colour.
        if (level >= 0xff)
            pixel->blend (colour);
        else if (level != 0)
            pixel->blend (colour, level);
    }
}

// The same blend four pixels at a time; count is a multiple of 4. Zero coverage leaves a pixel as it is.
void blendGroupsOfFour (juce::PixelARGB* pixels, const uint8_t* coverage, int count, juce::PixelARGB colour)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16 (0xff);
    const __m128i unity = _mm_set1_epi16 (0x100);
    const __m128i source = _mm_unpacklo_epi8 (_mm_set1_epi32 ((int) colour.getNativeARGB()), zero); // two pixels, 16-bit lanes
    const auto alphaLanes = [] (__m128i v)
    { return _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (v, _MM_SHUFFLE (3, 3, 3, 3)), _MM_SHUFFLE (3, 3, 3, 3)); };
    // Pixels are B, G, R, A in memory, so lane 3 of each half is the alpha.
    const auto blendPair = [&] (__m128i dest, __m128i levels)
    {
        // A product is at most 255 * 256 = 65280, which fits an unsigned 16-bit lane but not a
        // signed one, so the shift has to be the logical one.
        const __m128i src = _mm_srli_epi16 (_mm_mullo_epi16 (source, levels), 8);
        // Where a level is 0 the scaled alpha is 0 and keep is 256, so dest * 256 >> 8 gives the
        // pixel back unchanged.
        const __m128i keep = _mm_sub_epi16 (unity, alphaLanes (src));
        return _mm_add_epi16 (src, _mm_srli_epi16 (_mm_mullo_epi16 (dest, keep), 8));
    };

    auto* bytes = reinterpret_cast<uint8_t*> (pixels);
    for (int i = 0; i < count; i += 4, bytes += 16)
    {
        uint32_t four;
        // memcpy makes no demand on alignment. Reading four levels as one integer lets a group
        // without coverage be skipped with a single test.
        std::memcpy (&four, coverage + i, sizeof (four));
        if (four == 0)
            continue;
        __m128i levels = _mm_unpacklo_epi8 (_mm_cvtsi32_si128 ((int) four), zero);
        // The comparison yields -1 in lanes that hold 255, so subtracting it makes them 256, and
        // colour * 256 >> 8 is the colour itself, matching the full-coverage branch of
        // blendScalar.
        levels = _mm_sub_epi16 (levels, _mm_cmpeq_epi16 (levels, full)); // full coverage scales by 256
        // Spreads each level over the four channels of its pixel: l0 l1 l2 l3 becomes l0 l0 l1 l1
        // l2 l2 l3 l3, and the 32-bit unpacks below turn that into four lanes each of l0 and l1,
        // then of l2 and l3.
        const __m128i pairs = _mm_unpacklo_epi16 (levels, levels);
        const __m128i dest = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (bytes));
        const __m128i low = blendPair (_mm_unpacklo_epi8 (dest, zero), _mm_unpacklo_epi32 (pairs, pairs));
        const __m128i high = blendPair (_mm_unpackhi_epi8 (dest, zero), _mm_unpackhi_epi32 (pairs, pairs));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (bytes), _mm_packus_epi16 (low, high));
    }
#else
    blendScalar (pixels, coverage, count, colour);
#endif
}

// A premultiplied colour over count pixels at full coverage.
void blendSolid (juce::PixelARGB* pixels, int count, juce::PixelARGB colour)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i source = _mm_unpacklo_epi8 (_mm_set1_epi32 ((int) colour.getNativeARGB()), zero);
    // One factor serves every pixel here because the colour's alpha is not scaled by any coverage.
    const __m128i keep = _mm_set1_epi16 ((short) (0x100 - colour.getAlpha()));
    auto* bytes = reinterpret_cast<uint8_t*> (pixels);
    for (; i + 4 <= count; i += 4, bytes += 16)
    {
        const __m128i dest = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (bytes));
        const __m128i low = _mm_add_epi16 (source, _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (dest, zero), keep), 8));
        const __m128i high = _mm_add_epi16 (source, _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (dest, zero), keep), 8));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (bytes), _mm_packus_epi16 (low, high));
    }
#endif
    // Takes the last 0 to 3 pixels after the groups of four, or the whole run where SSE2 is not
    // available.
    for (; i < count; ++i)
        pixels[i].blend (colour);
}
} // namespace

// Splits each row into a solid run, where all the sample lines cover the pixel, and edges blended
// by coverage. The parts must not overlap, since a pixel blended twice would come out too strong.
// The disc is clipped to the image.
void blendDisc (juce::Image::BitmapData& target, juce::Point<float> centre, float radius, juce::PixelARGB colour)
{
    jassert (target.pixelFormat == juce::Image::ARGB && target.pixelStride == 4);
    // Written as a negation so that a NaN radius is turned away too.
    if (! (radius > 0.0f) || colour.getAlpha() == 0 || ! std::isfinite (centre.x) || ! std::isfinite (centre.y))
        return;

    // Coverage from four sample lines per row, each covering its exact horizontal share of a pixel.
    constexpr int lines = 4;
    const int y0 = juce::jmax (0, (int) std::floor (centre.y - radius));
    const int y1 = juce::jmin (target.height, (int) std::ceil (centre.y + radius));
    const float radiusSquared = radius * radius;
    for (int y = y0; y < y1; ++y)
    {
        float left[lines], right[lines];
        float outerLeft = 1.0e9f, innerLeft = -1.0e9f, outerRight = -1.0e9f, innerRight = 1.0e9f;
        for (int s = 0; s < lines; ++s)
        {
            // The sample lines lie at 1/8, 3/8, 5/8 and 7/8 of the pixel row.
            const float dy = (float) y + ((float) s + 0.5f) / (float) lines - centre.y;
            // A half width of -1 marks a sample line that misses the disc. Its left then lies far
            // to the right of its right, so coverageAt clamps its share to 0, and innerLeft and
            // innerRight cross, which rules out a solid run in this row.
            const float half = dy * dy < radiusSquared ? std::sqrt (radiusSquared - dy * dy) : -1.0f;
            left[s] = half < 0.0f ? 1.0e9f : centre.x - half;
            right[s] = half < 0.0f ? -1.0e9f : centre.x + half;
            outerLeft = juce::jmin (outerLeft, left[s]);
            innerLeft = juce::jmax (innerLeft, left[s]);
            outerRight = juce::jmax (outerRight, right[s]);
            innerRight = juce::jmin (innerRight, right[s]);
        }
        // True when all four sample lines miss the disc.
        if (outerLeft >= outerRight)
            continue;

        auto* line = reinterpret_cast<juce::PixelARGB*> (target.getLinePointer (y));
        const auto coverageAt = [&] (int x)
        {
            float sum = 0.0f;
            for (int s = 0; s < lines; ++s)
                sum += juce::jlimit (0.0f, 1.0f, juce::jmin (right[s], (float) x + 1.0f) - juce::jmax (left[s], (float) x));
            return sum / (float) lines;
        };
        const auto blendEdge = [&] (int from, int to)
        {
            for (int x = juce::jmax (0, from); x < juce::jmin (target.width, to); ++x)
            {
                const auto level = juce::roundToInt (coverageAt (x) * 255.0f);
                if (level >= 0xff)
                    line[x].blend (colour);
                else if (level > 0)
                    line[x].blend (colour, (uint32_t) level);
            }
        };

        // Whole pixels inside every sample line, and the edges around them.
        const int fullFrom = (int) std::ceil (innerLeft), fullTo = (int) std::floor (innerRight);
        // With centre (10, 10) and radius 3, row 10 has left ends from 7.003 to 7.130 and right
        // ends from 12.870 to 12.997. Columns 8 to 11 are solid, and columns 7 and 12 are edges
        // with coverage of about 0.944, level 241.
        if (fullFrom < fullTo)
        {
            blendEdge ((int) std::floor (outerLeft), fullFrom);
            const int a = juce::jmax (0, fullFrom), b = juce::jmin (target.width, fullTo);
            if (a < b)
                blendSolid (line + a, b - a, colour);
            blendEdge (fullTo, (int) std::ceil (outerRight));
        }
        else
        {
            blendEdge ((int) std::floor (outerLeft), (int) std::ceil (outerRight));
        }
    }
}

// The discs overlap, so the centre gathers the alpha of the smaller ones on top of the larger.
// withAlpha replaces the alpha that colour came with, and getPixelARGB premultiplies as blendDisc
// expects.
void blendBloom (juce::Image::BitmapData& target, juce::Point<float> centre, float radius, juce::Colour colour)
{
    for (int k = 5; k >= 1; --k)
    {
        const auto f = (float) k / 5.0f;
        blendDisc (target, centre, radius * f, colour.withAlpha (0.028f * f * f).getPixelARGB());
    }
}

juce::Path StarStamps::makeStarPath (juce::Point<float> centre, float outerRadius, float innerRadius)
{
    juce::Path path;
    for (int i = 0; i < 8; ++i)
    {
        // Starts at the top, as y grows downward, and steps by 45 degrees, so the even vertices,
        // the long points, face up, right, down and left.
        const float angle = (float) i / 8.0f * juce::MathConstants<float>::twoPi - juce::MathConstants<float>::halfPi;
        const float radius = (i % 2 == 0) ? outerRadius : innerRadius;
        const juce::Point<float> vertex { centre.x + radius * std::cos (angle), centre.y + radius * std::sin (angle) };
        if (i == 0)
            path.startNewSubPath (vertex);
        else
            path.lineTo (vertex);
    }
    path.closeSubPath();
    return path;
}

// The reference holds only until the next call, which may resize masks and move its entries; add
// copies what it needs at once.
const StarStamps::Mask& StarStamps::maskFor (Shape shape, int sizeEighths, int subX, int subY)
{
    // Gives each combination a slot of its own: a disc of 2.5 px (20 eighths) at quarters 1 and 2
    // gets (20 * 2 + 1) * 16 + 1 * 4 + 2 = 662.
    const auto index = ((size_t) sizeEighths * 2 + (size_t) shape) * 16 + (size_t) (subX * 4 + subY);
    if (index >= masks.size())
        masks.resize (index + 1);
    auto& mask = masks[index];
    if (mask.ready)
        return mask;

    const float size = (float) sizeEighths / 8.0f;
    const float reach = shape == Shape::Star ? 0.58f * size : 0.5f * size;
    // The extra pixel leaves room for the centre's shift of up to 0.75 px and for the anti-aliased
    // rim. A 2.5 px disc reaches 1.25 px, so half is 3 and extent 7.
    const int half = (int) std::ceil (reach) + 1;
    const int extent = 2 * half + 1;

    juce::Image image (juce::Image::SingleChannel, extent, extent, true, juce::SoftwareImageType());
    {
        // The inner scope ends the drawing before the pixels are read back below.
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        const juce::Point<float> centre { (float) half + (float) subX * 0.25f, (float) half + (float) subY * 0.25f };
        if (shape == Shape::Star)
            g.fillPath (makeStarPath (centre, 0.58f * size, 0.24f * size));
        else
            g.fillEllipse (juce::Rectangle<float> (size, size).withCentre (centre));
    }

    mask.left = mask.top = (int16_t) -half;
    mask.width = mask.height = (uint16_t) extent;
    // An offset stays valid when pool grows and reallocates, where a pointer held by a mask or a
    // queued shape would not.
    mask.offset = (uint32_t) pool.size();
    mask.ready = true;

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    pool.resize (pool.size() + (size_t) extent * 2);
    for (int y = 0; y < extent; ++y)
    {
        // These values survive only in a row without coverage, which is then stored as first 0
        // with no groups.
        int first = extent, end = 0;
        for (int x = 0; x < extent; ++x)
            if (*data.getPixelPointer (x, y) != 0)
            {
                first = juce::jmin (first, x);
                end = x + 1;
            }
        // Rounds up to whole groups, as blendGroupsOfFour requires: coverage in columns 2 to 6
        // takes 2 groups, columns 2 to 9. Columns past the mask's edge are padded with 0 below.
        const int groups = first < end ? (end - first + 3) / 4 : 0;
        pool[mask.offset + (size_t) y * 2] = (uint8_t) (groups > 0 ? first : 0);
        pool[mask.offset + (size_t) y * 2 + 1] = (uint8_t) groups;
        for (int x = first; x < first + 4 * groups; ++x)
            pool.push_back (x < extent ? *data.getPixelPointer (x, y) : 0);
    }
    return mask;
}

void StarStamps::add (Shape shape, juce::Point<float> centre, float size, juce::PixelARGB colour)
{
    const int sizeEighths = juce::roundToInt (size * 8.0f);
    // The cap of 200 px keeps a mask about 235 columns wide, so that a row's first column fits in
    // a byte. The 30000 limit keeps the queued position within int16_t once the mask's left and
    // top are added.
    if (sizeEighths <= 0 || sizeEighths > 8 * 200 || ! std::isfinite (centre.x) || ! std::isfinite (centre.y)
        || std::abs (centre.x) > 30000.0f || std::abs (centre.y) > 30000.0f)
        return;

    // Quarter-pixel places: the whole pixel and the quarter within it.
    const auto quartersX = (int) std::lround (centre.x * 4.0f), quartersY = (int) std::lround (centre.y * 4.0f);
    // The mask and the shift also agree for negative places: -0.3 rounds to -1 quarter, which is
    // quarter 3 of pixel -1, or -0.25.
    const auto& mask = maskFor (shape, sizeEighths, quartersX & 3, quartersY & 3);
    queue.push_back ({ mask.offset, (int16_t) ((quartersX >> 2) + mask.left), (int16_t) ((quartersY >> 2) + mask.top),
                       mask.width, mask.height, colour });
}

// Draws the rows of one shape from firstRow up to but not including endRow. The range must reach
// the shape, as flush sees to, or the skipping loop would run past the mask's rows.
void StarStamps::blendRows (juce::Image::BitmapData& target, const Queued& shape, int firstRow, int endRow) const
{
    const auto* rows = pool.data() + shape.offset;
    const auto* coverage = rows + shape.height * 2;
    const int y0 = juce::jmax (firstRow, (int) shape.y), y1 = juce::jmin (endRow, shape.y + shape.height);
    // Rows differ in length, so the coverage of the first row to draw is found by adding up the
    // runs before it.
    for (int y = shape.y; y < y0; ++y)
        coverage += 4 * rows[(y - shape.y) * 2 + 1];

    for (int y = y0; y < y1; ++y)
    {
        const int first = rows[(y - shape.y) * 2], count = 4 * rows[(y - shape.y) * 2 + 1];
        auto* line = reinterpret_cast<juce::PixelARGB*> (target.getLinePointer (y));
        const int x = shape.x + first;
        // The test uses the padded count because blendGroupsOfFour loads and stores whole groups,
        // even where their last levels are 0. A run that crosses an image edge goes through
        // blendScalar, clipped.
        if (x >= 0 && x + count <= target.width)
        {
            blendGroupsOfFour (line + x, coverage, count, shape.colour);
        }
        else
        {
            const int x0 = juce::jmax (0, x), x1 = juce::jmin (target.width, x + count);
            if (x0 < x1)
                blendScalar (line + x0, coverage + (x0 - x), x1 - x0, shape.colour);
        }
        // Steps over the whole run, including any part that was clipped away.
        coverage += count;
    }
}

void StarStamps::flush (juce::Image::BitmapData& target)
{
    jassert (target.pixelFormat == juce::Image::ARGB && target.pixelStride == 4);
    constexpr int bandRows = 16; // about 70 kB of a 1060 px wide image
    const int bands = (target.height + bandRows - 1) / bandRows;
    if (bands <= 0 || target.width <= 0)
    {
        queue.clear();
        return;
    }

    // A counting sort of the queue into the bands each shape reaches, keeping its order within a band.
    const auto bandRange = [&] (const Queued& shape)
    {
        // A shape outside the image gets an empty range and so enters no band.
        if (shape.x >= target.width || shape.x + shape.width <= 0 || shape.y >= target.height || shape.y + shape.height <= 0)
            return std::pair<int, int> { 0, 0 };
        // A shape at y 14 with height 7 covers rows 14 to 20 and gets the range 0 to 2, that is
        // bands 0 and 1.
        return std::pair<int, int> { juce::jmax (0, (int) shape.y) / bandRows,
                                     (juce::jmin (target.height, shape.y + shape.height) - 1) / bandRows + 1 };
    };
    // Counts go one slot to the right, so that the running sum leaves each band's start in its own
    // slot. Two entries in band 0 and three in band 1 give 0, 2, 3, then 0, 2, 5.
    bandStarts.assign ((size_t) bands + 1, 0);
    for (const auto& shape : queue)
    {
        const auto [first, end] = bandRange (shape);
        for (int b = first; b < end; ++b)
            ++bandStarts[(size_t) b + 1];
    }
    for (size_t b = 1; b < bandStarts.size(); ++b)
        bandStarts[b] += bandStarts[b - 1];
    bandEntries.resize (bandStarts.back());
    // Filling moves each start on to its band's end, here 2, 5, 5. Walking the queue from the
    // front keeps each band's indices ascending, and with them the drawing order.
    for (uint32_t i = 0; i < (uint32_t) queue.size(); ++i)
    {
        const auto [first, end] = bandRange (queue[i]);
        for (int b = first; b < end; ++b)
            bandEntries[bandStarts[(size_t) b]++] = i;
    }

    // bandStarts now holds each band's end.
    uint32_t begin = 0;
    for (int b = 0; b < bands; ++b)
    {
        const int firstRow = b * bandRows, endRow = juce::jmin (target.height, firstRow + bandRows);
        for (auto e = begin; e < bandStarts[(size_t) b]; ++e)
            blendRows (target, queue[bandEntries[e]], firstRow, endRow);
        begin = bandStarts[(size_t) b];
    }
    queue.clear();
}

juce::Rectangle<int> StarStamps::stamp (juce::Image::BitmapData& target, Shape shape, juce::Point<float> centre, float size,
                                        juce::PixelARGB colour)
{
    // Makes the new shape the only one in the queue; shapes added earlier and not yet flushed are
    // dropped.
    queue.clear();
    add (shape, centre, size, colour);
    if (queue.empty())
        return {};
    // The rectangle has to be worked out before flush, which clears the queue and ends the life of
    // this reference.
    const auto& queued = queue.front();
    const auto touched = juce::Rectangle<int> (queued.x, queued.y, queued.width, queued.height)
                             .getIntersection ({ target.width, target.height });
    flush (target);
    return touched;
}
} // namespace tolvane::galaxy
