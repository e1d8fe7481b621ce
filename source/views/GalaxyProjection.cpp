#include "views/GalaxyMath.h"

#include "editor/EditorDrawing.h"

#include <algorithm>
#include <cmath>

namespace tolvane::galaxy
{
float hash01 (int n) noexcept
{
    return fractf (std::sin ((float) n * 12.9898f) * 43758.547f);
}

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
    const float e = juce::jmax (0.0f, zoom - 1.0f);
    const float limitX = bounds.getWidth() * juce::jmin (0.42f + 0.12f * e, 0.70f);
    const float limitY = bounds.getHeight() * juce::jmin (0.34f + 0.09f * e, 0.56f);
    return { juce::jlimit (-limitX, limitX, offset.x), juce::jlimit (-limitY, limitY, offset.y) };
}

namespace
{
struct WorkingPoint
{
    int64_t sampleId;
    juce::Colour colour;
    float x, y, depth, visibility, hash, sizeHash;
};

struct ModeConstants
{
    float depthScale, perspective, verticalSkew, verticalBase, fit;
};

constexpr ModeConstants freeMode { 1.0f, 0.18f, 0.04f, 0.92f, 1.12f };
constexpr ModeConstants frozenMode { 0.10f, 0.015f, 0.0f, 1.0f, 1.04f };
} // namespace

std::vector<StarSeed> makeStarSeeds (const std::vector<SamplePoint>& samples)
{
    std::vector<StarSeed> seeds;
    seeds.reserve (samples.size());
    for (const auto& point : samples)
        seeds.push_back ({ sampleDepthFor3D (point), hash01 (revealHashKey (point.id)), hash01 ((int) ((point.id >> 8) & 0xffff)) });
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

    std::vector<WorkingPoint> working;
    working.reserve (samples.size());
    float minX = std::numeric_limits<float>::max(), maxX = std::numeric_limits<float>::lowest();
    float minY = minX, maxY = maxX;

    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto& point = samples[i];
        const float dx = point.x - cx, dy = point.y - cy, dz = (seeds[i].depth - cz) * mode.depthScale;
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
        const float reveal = selected ? 1.0f : smoothStep01 ((view.cloudReveal - 0.52f * h) / 0.48f);
        const float entry = smoothStep01 ((view.pageEntry - 0.34f * (selected ? 0.0f : h)) / 0.66f);

        working.push_back ({ point.id, point.colour, sx, sy, z2, reveal * entry, h, seeds[i].sizeHash });
        minX = juce::jmin (minX, sx);
        maxX = juce::jmax (maxX, sx);
        minY = juce::jmin (minY, sy);
        maxY = juce::jmax (maxY, sy);
    }

    const float midX = 0.5f * (minX + maxX), midY = 0.5f * (minY + maxY);
    const float spanX = juce::jmax (0.08f, (maxX - minX) * 1.14f);
    const float spanY = juce::jmax (0.08f, (maxY - minY) * 1.14f);
    const float scale = juce::jmin (plot.getWidth() / spanX, plot.getHeight() / spanY) * mode.fit * view.zoom;

    const float marginX = juce::jmax (10.0f, 0.035f * plot.getWidth());
    const float marginY = juce::jmax (10.0f, 0.035f * plot.getHeight());
    const float overflow = juce::jmax (0.0f, view.zoom - 1.0f) * 0.56f;
    const float overflowX = overflow * plot.getWidth(), overflowY = overflow * plot.getHeight();
    const auto centre = plot.getCentre();

    out.reserve (working.size());
    for (const auto& w : working)
    {
        const float fittedX = juce::jlimit (plot.getX() + marginX - overflowX, plot.getRight() - marginX + overflowX,
                                            centre.x + (w.x - midX) * scale);
        const float fittedY = juce::jlimit (plot.getY() + marginY - overflowY, plot.getBottom() - marginY + overflowY,
                                            centre.y + (w.y - midY) * scale);
        const juce::Point<float> origin { centre.x + (w.hash - 0.5f) * plot.getWidth() * 0.20f,
                                          centre.y + std::sin (w.hash * juce::MathConstants<float>::twoPi) * plot.getHeight() * 0.08f };
        const auto position = origin + (juce::Point<float> { fittedX, fittedY } - origin) * w.visibility;
        out.push_back ({ w.sampleId, position, w.colour, w.depth, w.visibility, w.sizeHash });
    }

    std::sort (out.begin(), out.end(), [] (const ProjectedStar& a, const ProjectedStar& b)
               { return a.depth != b.depth ? a.depth < b.depth : a.sampleId < b.sampleId; });
}

juce::String sampleKindText (const SamplePoint& point)
{
    const auto category = sampleCategoryToString (point.category);
    const auto content = sampleContentTypeToString (point.contentType);
    if (content != "Unknown" && content != category)
        return category + " / " + content;
    return category;
}
} // namespace tolvane::galaxy
