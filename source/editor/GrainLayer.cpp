/*
 * Draws the panel grain of a given moment into a still image while touching only the pixels under
 * the dots. build finds each dot's pixel area, records how much of each pixel its square and halo
 * cover, and copies the still's pixels there; apply restores those pixels and blends the moment's
 * colours through the coverage. The coverage arrays and stillPixels run in parallel, with
 * dot.first as the offset into all of them, so they must be filled in the order of dots. build has
 * to see the still before grain is drawn into it, because its copy is what apply puts back.
 */
#include "editor/GrainLayer.h"

#include "editor/EditorDrawing.h"

#include <algorithm>

namespace
{
// Draws shapes opaque into a small scratch image, one at a time, and hands back their coverage.
class CoverageScratch
{
public:
    explicit CoverageScratch (juce::Rectangle<int> largestArea)
        : mask (juce::Image::SingleChannel, juce::jmax (1, largestArea.getWidth()), juce::jmax (1, largestArea.getHeight()), true,
                juce::SoftwareImageType()),
          g (mask)
    {
        // Opaque white makes the single channel hold plain coverage: 255 where the shape fills a
        // pixel, less along its edges.
        g.setColour (juce::Colours::white);
    }

    // The coverage of the shape drawn through the dot's clip, over the area's pixels, appended to out.
    template <typename Clip, typename DrawShape>
    void append (std::vector<juce::uint8>& out, juce::Rectangle<int> area, const juce::AffineTransform& toStill, Clip&& clip,
                 DrawShape&& draw)
    {
        {
            juce::Graphics::ScopedSaveState saved (g);
            // Shifts the area's top left to the scratch's origin, so a dot at pixel (300, 40) of
            // the still is drawn at (0, 0). The area must fit the scratch, which placeDots checks
            // beforehand.
            g.addTransform (toStill.translated ((float) -area.getX(), (float) -area.getY()));
            clip (g);
            draw (g);
        }
        juce::Image::BitmapData data (mask, 0, 0, area.getWidth(), area.getHeight(), juce::Image::BitmapData::readWrite);
        // Row by row from the top left, the same order in which build copies pixels and apply
        // walks a dot's area.
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                auto* level = data.getPixelPointer (x, y);
                out.push_back (*level);
                *level = 0;
            }
    }

private:
    // Declared before g, which draws into it and so must be constructed after it and destroyed
    // before it.
    juce::Image mask;
    juce::Graphics g;
};
} // namespace

void GrainLayer::build (const juce::Image& still, float scale, juce::Point<int> origin, const std::vector<PanelGrain>& panelGrains,
                        const std::vector<juce::Rectangle<float>>& covers)
{
    clear();
    grains = panelGrains;
    // A placement depends on geometry alone and not on the still's pixels, so it also serves a
    // repainted picture with the same bounds, scale, grains and covers.
    const auto known = std::find_if (placements.begin(), placements.end(), [&] (const Placement& p)
    {
        return p.scale == scale && p.origin == origin && p.stillBounds == still.getBounds() && p.grains == grains
               && p.covers == covers;
    });
    if (known != placements.end())
    {
        // Copied, not moved, so the marks apply leaves on its dots do not reach the stored
        // placement.
        dots = known->dots;
        squareCoverage = known->squareCoverage;
        haloCoverage = known->haloCoverage;
        // Keeps the list ordered by last use, since the first entry is the one dropped: with A, B,
        // C stored, a hit on A gives B, C, A, and the next new placement pushes out B.
        std::rotate (known, known + 1, placements.end()); // the newest now
    }
    else
    {
        placeDots (still, scale, origin, covers);
        constexpr size_t placementsKept = 3;
        if (placements.size() >= placementsKept)
            placements.erase (placements.begin());
        placements.push_back ({ scale, origin, still.getBounds(), grains, covers, dots, squareCoverage, haloCoverage });
    }

    // Done for a known placement too, since the picture under the dots may differ. The cast below
    // needs a still with RGB pixels.
    const juce::Image::BitmapData pixels (still, juce::Image::BitmapData::readOnly);
    stillPixels.reserve (squareCoverage.size());
    for (const auto& dot : dots)
        for (int y = dot.area.getY(); y < dot.area.getBottom(); ++y)
            for (int x = dot.area.getX(); x < dot.area.getRight(); ++x)
                stillPixels.push_back (*reinterpret_cast<const juce::PixelRGB*> (pixels.getPixelPointer (x, y)));
}

void GrainLayer::placeDots (const juce::Image& still, float scale, juce::Point<int> origin, const std::vector<juce::Rectangle<float>>& covers)
{
    // From window points to still pixels: with origin (10, 20) and scale 2, the point (15, 30)
    // lands on pixel (10, 20).
    const auto toStill = juce::AffineTransform::translation ((float) -origin.x, (float) -origin.y).scaled (scale);
    // A dot reaches at most its halo, 1.8 x 1.45 px around its centre, and a pixel more on each side.
    const auto reach = juce::roundToInt (std::ceil ((2.0f * 1.8f * 1.45f + 2.0f) * scale)) + 4;
    // One scratch serves all dots. At scale 1 its side is ceil(5.22 + 2) + 4 = 12 pixels, at scale
    // 2 it is ceil(14.44) + 4 = 19.
    CoverageScratch scratch ({ reach, reach });

    for (const auto& grain : grains)
    {
        juce::Path shape;
        forEachPanelGrainSeed (grain.bounds, grain.seed, grain.strength, [&] (const PanelGrainSeed& seed)
        {
            // Position and size are taken at time 0 and kept; apply later reads only colour, halo
            // alpha and whether the halo shows.
            const auto dot = panelGrainDotAt (seed, 0.0);
            Dot kept;
            const auto place = placeGrainDot (dot, grain.bounds, grain.cornerRadius, covers, grain.firstLaterCover);
            if (! place.hidden)
                kept.area = place.extent.transformedBy (toStill).getSmallestIntegerContainer().expanded (1)
                                .getIntersection (still.getBounds());
            // In a release build, where the assertion does nothing, an oversized dot is dropped
            // instead of being read beyond the scratch.
            if (kept.area.getWidth() > reach || kept.area.getHeight() > reach)
            {
                jassertfalse; // a dot larger than a halo
                kept.area = {};
            }
            // Leaves only the callback, so the next seed still gets its turn. Hidden dots end here
            // as well, their area never having been set.
            if (kept.area.isEmpty())
                return; // nothing of it shows

            kept.seed = seed;
            // Taken before the coverage is appended, so it indexes the dot's first pixel: after
            // dots of 5 x 4 and 6 x 6 pixels, the third starts at 56.
            kept.first = squareCoverage.size();
            dots.push_back (kept);

            const auto clip = [&] (juce::Graphics& g)
            {
                if (place.clipped)
                    clipToGrainDot (g, place, grain.bounds, grain.cornerRadius, covers, grain.firstLaterCover, shape);
            };
            scratch.append (squareCoverage, kept.area, toStill, clip, [&] (juce::Graphics& g) { g.fillRect (grainDotSquare (dot)); });
            // A dot without a halo shape is padded with zeros, which keeps both coverage arrays
            // equally long and first valid for both.
            if (seed.haloShape)
                scratch.append (haloCoverage, kept.area, toStill, clip, [&] (juce::Graphics& g) { g.fillEllipse (grainDotHaloDisc (dot)); });
            else
                haloCoverage.resize (squareCoverage.size(), 0);
        });
    }

    // Dots that share pixels, found by sweeping the dots in order of their left edges.
    std::vector<size_t> order (dots.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort (order.begin(), order.end(), [this] (size_t a, size_t b) { return dots[a].area.getX() < dots[b].area.getX(); });
    for (size_t i = 0; i < order.size(); ++i)
    {
        auto& a = dots[order[i]];
        // Sorted left edges let the scan stop early: if a covers x from 10 up to 16, a dot
        // starting at 14 is tested and one starting at 16 ends the loop, as later ones start no
        // further left.
        for (size_t j = i + 1; j < order.size() && dots[order[j]].area.getX() < a.area.getRight(); ++j)
        {
            auto& b = dots[order[j]];
            if (a.area.intersects (b.area))
                a.sharesPixels = b.sharesPixels = true;
        }
    }
}

void GrainLayer::apply (juce::Image& still, double timeSeconds)
{
    if (dots.empty())
        return;

    juce::Image::BitmapData pixels (still, juce::Image::BitmapData::readWrite);
    const auto at = [&pixels] (int x, int y) { return reinterpret_cast<juce::PixelRGB*> (pixels.getPixelPointer (x, y)); };
    const auto putBack = [&at, this] (const Dot& dot)
    {
        auto index = dot.first;
        for (int y = dot.area.getY(); y < dot.area.getBottom(); ++y)
            for (int x = dot.area.getX(); x < dot.area.getRight(); ++x)
                *at (x, y) = stillPixels[index++];
    };

    // The colours of the moment, as the pixels take them (a halo not drawn is no colour): a dot whose colours
    // are those it is shown in is left alone, unless it shares pixels, where every such dot is put back before
    // any is drawn again.
    struct Colours
    {
        juce::PixelARGB square, halo;
        bool withHalo = false;

        // The halo's colour counts only when a halo is drawn, so a change in an unseen halo causes
        // no redraw.
        bool shownBy (const Dot& d) const noexcept
        {
            return d.drawn && d.drawnSquare == square.getNativeARGB() && d.drawnWithHalo == withHalo
                   && (! withHalo || d.drawnHalo == halo.getNativeARGB());
        }
    };
    const auto coloursOf = [timeSeconds] (const Dot& kept)
    {
        const auto dot = panelGrainDotAt (kept.seed, timeSeconds);
        return Colours { dot.colour.getPixelARGB(), dot.colour.withAlpha (dot.haloAlpha).getPixelARGB(), dot.halo };
    };
    // The square is blended first and the halo over it, each weighted by its coverage of the
    // pixel.
    const auto draw = [&at, this] (const Dot& kept, const Colours& c)
    {
        auto index = kept.first;
        const auto withHalo = c.withHalo;
        for (int y = kept.area.getY(); y < kept.area.getBottom(); ++y)
            for (int x = kept.area.getX(); x < kept.area.getRight(); ++x, ++index)
            {
                auto* pixel = at (x, y);
                if (const auto level = squareCoverage[index]; level > 0)
                    pixel->blend (c.square, level);
                if (const auto level = haloCoverage[index]; withHalo && level > 0)
                    pixel->blend (c.halo, level);
            }
    };

    // Done for the whole group first: if overlapping dots A and B were each restored just before
    // drawing, restoring B would wipe the part of A already drawn.
    for (const auto& dot : dots)
        if (dot.sharesPixels)
            putBack (dot);

    for (auto& kept : dots)
    {
        const auto c = coloursOf (kept);
        if (! kept.sharesPixels)
        {
            if (c.shownBy (kept))
                continue;
            putBack (kept);
        }
        draw (kept, c);
        // Remembers what the still now shows, for the comparison in shownBy at the next apply.
        kept.drawn = true;
        kept.drawnSquare = c.square.getNativeARGB();
        kept.drawnHalo = c.halo.getNativeARGB();
        kept.drawnWithHalo = c.withHalo;
    }
}

// Leaves placements alone, so build, which starts by calling this, can still find a known one.
// Until the next build, apply has no dots and does nothing.
void GrainLayer::clear()
{
    grains.clear();
    dots.clear();
    squareCoverage.clear();
    haloCoverage.clear();
    stillPixels.clear();
}
