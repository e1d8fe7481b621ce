/*
 * Turns samples into star positions on the canvas. Values that don't depend on the view, such as
 * depth and hashes, are computed apart as seeds. projectSamples then centres the cloud on its
 * mean, rotates it, adds perspective, fits it to the plot and moves the stars out from an entry
 * point by visibility. Sorting comes last and leaves them far to near, the order painting relies
 * on. Seeds and samples are matched by index, so order and length must agree.
 */
#include "views/GalaxyMath.h"

#include "editor/EditorDrawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace tolvane::galaxy
{
float hash01 (int n) noexcept
{
    return fractf (std::sin ((float) n * 12.9898f) * 43758.547f);
}

// Features at their neutral value add nothing: 0.35 for duration, 0.5 for the others. Onsets at 1
// adds 0.21, while sub pulls the other way. The id's hash spreads samples with equal features
// apart.
float sampleDepthFor3D (const SamplePoint& point) noexcept
{
    const auto& f = point.features;
    const float depth = (f.onsets - 0.5f) * 0.42f + (f.harmonicity - 0.5f) * 0.34f + (f.tail - 0.5f) * 0.24f
                        + (f.transient - 0.5f) * 0.22f - (f.sub - 0.5f) * 0.18f + (f.duration - 0.35f) * 0.05f
                        + (hash01 (depthHashKey (point.id)) - 0.5f) * 0.2f;
    return juce::jlimit (-1.0f, 1.0f, depth);
}

float wrapAngle (float radians) noexcept
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    // Counts whole turns from -pi, so 4.0 gives floor(1.14) = 1 and becomes about -2.28. The last
    // line moves -pi to +pi, so a half turn has one value.
    const double turns = std::floor (((double) radians + juce::MathConstants<double>::pi) / twoPi);
    const auto wrapped = (float) ((double) radians - turns * twoPi);
    return wrapped <= -juce::MathConstants<float>::pi ? wrapped + juce::MathConstants<float>::twoPi : wrapped;
}

float angularPhase (double radiansPerSecond, double timeSeconds) noexcept
{
    return wrappedAnimationPhase (radiansPerSecond / juce::MathConstants<double>::twoPi, timeSeconds);
}

juce::Rectangle<float> frameBoundsFor (juce::Rectangle<float> bounds) noexcept
{
    return bounds.reduced (12.0f);
}

juce::Rectangle<float> plotBoundsFor (juce::Rectangle<float> bounds) noexcept
{
    return bounds.reduced (26.0f, 20.0f).withTrimmedTop (28.0f);
}

juce::Point<float> clampPanOffset (juce::Point<float> offset, juce::Rectangle<float> bounds, float zoom) noexcept
{
    // Zooms below 1 keep the limits of zoom 1. At zoom 2 an 800 wide canvas allows 0.54 x 800 =
    // 432 either way; the caps hold from about zoom 3.3 across and 3.4 down.
    const float e = juce::jmax (0.0f, zoom - 1.0f);
    const float limitX = bounds.getWidth() * juce::jmin (0.42f + 0.12f * e, 0.70f);
    const float limitY = bounds.getHeight() * juce::jmin (0.34f + 0.09f * e, 0.56f);
    return { juce::jlimit (-limitX, limitX, offset.x), juce::jlimit (-limitY, limitY, offset.y) };
}

namespace
{
struct ModeConstants
{
    float depthScale, perspective, verticalSkew, verticalBase, fit;
};

constexpr ModeConstants freeMode { 1.0f, 0.18f, 0.04f, 0.92f, 1.12f };
// Keeps a tenth of the depth and nearly no perspective, so the cloud becomes almost flat while it
// is frozen.
constexpr ModeConstants frozenMode { 0.10f, 0.015f, 0.0f, 1.0f, 1.04f };

// A float's order as an unsigned integer (-0 and +0 alike).
uint32_t orderedBits (float value) noexcept
{
    uint32_t bits;
    const float normalised = value + 0.0f;
    std::memcpy (&bits, &normalised, sizeof (bits));
    // Negative floats grow in bits as they fall in value, so they are inverted; positives get the
    // top bit to sort above them. -1 becomes 0x407fffff, 0 becomes 0x80000000 and 1 becomes
    // 0xbf800000.
    return (bits & 0x80000000u) != 0 ? ~bits : (bits | 0x80000000u);
}

// Sorts the stars far to near, equal depths by id: a stable radix sort on the depth, then runs of equal
// depth by id. The buffers are kept between calls.
void sortFarToNear (std::vector<ProjectedStar>& stars)
{
    struct Key
    {
        uint32_t depth, index;
    };
    thread_local std::vector<Key> keys, spare;
    thread_local std::vector<ProjectedStar> sorted;

    const auto count = stars.size();
    keys.resize (count);
    spare.resize (count);
    for (size_t i = 0; i < count; ++i)
        keys[i] = { orderedBits (stars[i].depth), (uint32_t) i };

    // Lowest byte first: a stable pass keeps the earlier order among equal bytes, so four passes
    // sort the full key.
    for (int shift = 0; shift < 32; shift += 8)
    {
        std::array<size_t, 257> starts {};
        // Counting one slot up makes the running sum hold first places. Bytes 2, 0, 2 give starts
        // 0, 1, 1, 3: byte 0 goes to place 0, and the two 2s to places 1 and 2.
        for (const auto& key : keys)
            ++starts[((key.depth >> shift) & 0xff) + 1];
        for (size_t b = 1; b < starts.size(); ++b)
            starts[b] += starts[b - 1];
        for (const auto& key : keys)
            spare[starts[(key.depth >> shift) & 0xff]++] = key;
        std::swap (keys, spare);
    }

    sorted.resize (count);
    for (size_t i = 0; i < count; ++i)
        sorted[i] = stars[keys[i].index];
    for (size_t run = 0; run < count;)
    {
        size_t next = run + 1;
        while (next < count && keys[next].depth == keys[run].depth)
            ++next;
        if (next - run > 1)
            std::sort (sorted.begin() + (std::ptrdiff_t) run, sorted.begin() + (std::ptrdiff_t) next,
                       [] (const ProjectedStar& a, const ProjectedStar& b) { return a.sampleId < b.sampleId; });
        run = next;
    }
    std::swap (stars, sorted);
}
} // namespace

std::vector<StarSeed> makeStarSeeds (const std::vector<SamplePoint>& samples)
{
    std::vector<StarSeed> seeds;
    seeds.reserve (samples.size());
    for (const auto& point : samples)
    {
        const float revealHash = hash01 (revealHashKey (point.id));
        seeds.push_back ({ sampleDepthFor3D (point), revealHash, hash01 ((int) ((point.id >> 8) & 0xffff)),
                           std::sin (revealHash * juce::MathConstants<float>::twoPi) });
    }
    return seeds;
}

void projectSamples (const std::vector<SamplePoint>& samples, const ProjectionInput& view, juce::Rectangle<float> bounds,
                     std::vector<ProjectedStar>& out)
{
    projectSamples (samples, makeStarSeeds (samples), view, bounds, out);
}

void projectSamples (const std::vector<SamplePoint>& samples, const std::vector<StarSeed>& seeds,
                     const ProjectionInput& view, juce::Rectangle<float> bounds, std::vector<ProjectedStar>& out)
{
    out.clear();
    // Without this, an empty list would divide by a count of zero, and short seeds would be read
    // past their end.
    if (samples.empty() || seeds.size() != samples.size())
        return;

    const auto plot = plotBoundsFor (bounds);
    const auto count = (double) samples.size();

    double sumX = 0.0, sumY = 0.0, sumZ = 0.0;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        sumX += samples[i].x;
        sumY += samples[i].y;
        sumZ += seeds[i].depth;
    }
    const auto cx = (float) (sumX / count), cy = (float) (sumY / count), cz = (float) (sumZ / count);

    const auto& mode = view.frozen ? frozenMode : freeMode;
    const float cosY = std::cos (view.yaw), sinY = std::sin (view.yaw);
    const float cosX = std::cos (view.pitch), sinX = std::sin (view.pitch);
    const float cosR = std::cos (view.roll), sinR = std::sin (view.roll);

    // First pass: the rotated, perspective point of every star, kept in out's position.
    out.resize (samples.size());
    float minX = std::numeric_limits<float>::max(), maxX = std::numeric_limits<float>::lowest();
    float minY = minX, maxY = maxX;

    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto& point = samples[i];
        const float dx = point.x - cx, dy = point.y - cy, dz = (seeds[i].depth - cz) * mode.depthScale;
        // Yaw mixes x and z, pitch y and z, roll x and y. They build on one another, so changing
        // the order changes the picture.
        const float x1 = dx * cosY + dz * sinY;
        const float z1 = dz * cosY - dx * sinY;
        const float y2 = dy * cosX - z1 * sinX;
        const float z2 = z1 * cosX + dy * sinX;
        const float x3 = x1 * cosR - y2 * sinR;
        const float y3 = x1 * sinR + y2 * cosR;
        const float p = 1.0f + z2 * mode.perspective;
        const float sx = x3 * p;
        const float sy = y3 * (mode.verticalBase + z2 * mode.verticalSkew) * p;

        const float h = seeds[i].revealHash;
        const bool selected = point.id == view.selectedId;
        // The hash staggers the stars: with reveal 0.5, hash 0.5 gives (0.5 - 0.26) / 0.48 = 0.5,
        // while hash 1 starts at 0.52. The selected star skips this wait, but page entry still
        // applies to it.
        const float reveal = selected ? 1.0f : smoothStep01 ((view.cloudReveal - 0.52f * h) / 0.48f);
        const float entry = smoothStep01 ((view.pageEntry - 0.34f * (selected ? 0.0f : h)) / 0.66f);

        out[i] = { point.id, { sx, sy }, point.colour, z2, reveal * entry, seeds[i].sizeHash };
        minX = juce::jmin (minX, sx);
        maxX = juce::jmax (maxX, sx);
        minY = juce::jmin (minY, sy);
        maxY = juce::jmax (maxY, sy);
    }

    const float midX = 0.5f * (minX + maxX), midY = 0.5f * (minY + maxY);
    // The floor handles a single sample or a cloud without extent, whose span of 0 would divide by
    // zero below.
    const float spanX = juce::jmax (0.08f, (maxX - minX) * 1.14f);
    const float spanY = juce::jmax (0.08f, (maxY - minY) * 1.14f);
    const float scale = juce::jmin (plot.getWidth() / spanX, plot.getHeight() / spanY) * mode.fit * view.zoom;

    const float marginX = juce::jmax (10.0f, 0.035f * plot.getWidth());
    const float marginY = juce::jmax (10.0f, 0.035f * plot.getHeight());
    // At zoom 1 stars stay inside the margins; at zoom 2 they may go 0.56 of the plot size further
    // out on either side. Beyond that they are held at the limit.
    const float overflow = juce::jmax (0.0f, view.zoom - 1.0f) * 0.56f;
    const float overflowX = overflow * plot.getWidth(), overflowY = overflow * plot.getHeight();
    const auto centre = plot.getCentre();

    // Second pass: fit to the plot and fly in from near its centre.
    for (size_t i = 0; i < out.size(); ++i)
    {
        auto& star = out[i];
        const float fittedX = juce::jlimit (plot.getX() + marginX - overflowX, plot.getRight() - marginX + overflowX,
                                            centre.x + (star.position.x - midX) * scale);
        const float fittedY = juce::jlimit (plot.getY() + marginY - overflowY, plot.getBottom() - marginY + overflowY,
                                            centre.y + (star.position.y - midY) * scale);
        const juce::Point<float> origin { centre.x + (seeds[i].revealHash - 0.5f) * plot.getWidth() * 0.20f,
                                          centre.y + seeds[i].originSine * plot.getHeight() * 0.08f };
        // Visibility 0 puts a star at its origin, 1 at its fitted place and 0.5 halfway.
        star.position = origin + (juce::Point<float> { fittedX, fittedY } - origin) * star.visibility;
    }

    // Must come last: the loops above read seeds[i] for out[i], and sorting breaks that match.
    sortFarToNear (out);
}

juce::String sampleKindText (const SamplePoint& point)
{
    const auto category = sampleCategoryToString (point.category);
    const auto content = sampleContentTypeToString (point.contentType);
    // The content type is left out when it is unknown or merely repeats the category.
    if (content != "Unknown" && content != category)
        return category + " / " + content;
    return category;
}
} // namespace tolvane::galaxy
