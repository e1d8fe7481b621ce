#include "editor/GrainLayer.h"

#include "editor/EditorDrawing.h"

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
        g.setColour (juce::Colours::white);
    }

    // The coverage of the shape drawn through the dot's clip, over the area's pixels, appended to out.
    template <typename Clip, typename DrawShape>
    void append (std::vector<juce::uint8>& out, juce::Rectangle<int> area, const juce::AffineTransform& toStill, Clip&& clip,
                 DrawShape&& draw)
    {
        {
            juce::Graphics::ScopedSaveState saved (g);
            g.addTransform (toStill.translated ((float) -area.getX(), (float) -area.getY()));
            clip (g);
            draw (g);
        }
        juce::Image::BitmapData data (mask, 0, 0, area.getWidth(), area.getHeight(), juce::Image::BitmapData::readWrite);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                auto* level = data.getPixelPointer (x, y);
                out.push_back (*level);
                *level = 0;
            }
    }

private:
    juce::Image mask;
    juce::Graphics g;
};
} // namespace

void GrainLayer::build (const juce::Image& still, float scale, juce::Point<int> origin, const std::vector<PanelGrain>& panelGrains,
                        const std::vector<juce::Rectangle<float>>& covers)
{
    clear();
    grains = panelGrains;
    const auto toStill = juce::AffineTransform::translation ((float) -origin.x, (float) -origin.y).scaled (scale);
    const juce::Image::BitmapData pixels (still, juce::Image::BitmapData::readOnly);
    // A dot reaches at most its halo, 1.8 x 1.45 px around its centre, and a pixel more on each side.
    const auto reach = juce::roundToInt (std::ceil ((2.0f * 1.8f * 1.45f + 2.0f) * scale)) + 4;
    CoverageScratch scratch ({ reach, reach });

    for (const auto& grain : grains)
    {
        juce::Path shape;
        forEachPanelGrainSeed (grain.bounds, grain.seed, grain.strength, [&] (const PanelGrainSeed& seed)
        {
            const auto dot = panelGrainDotAt (seed, 0.0);
            Dot kept;
            const auto place = placeGrainDot (dot, grain.bounds, grain.cornerRadius, covers, grain.firstLaterCover);
            if (! place.hidden)
                kept.area = place.extent.transformedBy (toStill).getSmallestIntegerContainer().expanded (1)
                                .getIntersection (still.getBounds());
            if (kept.area.getWidth() > reach || kept.area.getHeight() > reach)
            {
                jassertfalse; // a dot larger than a halo
                kept.area = {};
            }
            if (kept.area.isEmpty())
                return; // nothing of it shows

            kept.seed = seed;
            kept.first = squareCoverage.size();
            dots.push_back (kept);

            const auto clip = [&] (juce::Graphics& g)
            {
                if (place.clipped)
                    clipToGrainDot (g, place, grain.bounds, grain.cornerRadius, covers, grain.firstLaterCover, shape);
            };
            scratch.append (squareCoverage, kept.area, toStill, clip, [&] (juce::Graphics& g) { g.fillRect (grainDotSquare (dot)); });
            if (seed.haloShape)
                scratch.append (haloCoverage, kept.area, toStill, clip, [&] (juce::Graphics& g) { g.fillEllipse (grainDotHaloDisc (dot)); });
            else
                haloCoverage.resize (squareCoverage.size(), 0);

            for (int y = kept.area.getY(); y < kept.area.getBottom(); ++y)
                for (int x = kept.area.getX(); x < kept.area.getRight(); ++x)
                    stillPixels.push_back (*reinterpret_cast<const juce::PixelRGB*> (pixels.getPixelPointer (x, y)));
        });
    }
}

void GrainLayer::apply (juce::Image& still, double timeSeconds)
{
    if (dots.empty())
        return;

    juce::Image::BitmapData pixels (still, juce::Image::BitmapData::readWrite);
    const auto at = [&pixels] (int x, int y) { return reinterpret_cast<juce::PixelRGB*> (pixels.getPixelPointer (x, y)); };

    // Every dot's pixels as the still has them, before any dot is drawn: dots may share pixels.
    for (const auto& dot : dots)
    {
        auto index = dot.first;
        for (int y = dot.area.getY(); y < dot.area.getBottom(); ++y)
            for (int x = dot.area.getX(); x < dot.area.getRight(); ++x)
                *at (x, y) = stillPixels[index++];
    }

    for (const auto& kept : dots)
    {
        const auto dot = panelGrainDotAt (kept.seed, timeSeconds);
        const auto square = dot.colour.getPixelARGB();
        const auto halo = dot.colour.withAlpha (dot.haloAlpha).getPixelARGB();
        auto index = kept.first;
        for (int y = kept.area.getY(); y < kept.area.getBottom(); ++y)
            for (int x = kept.area.getX(); x < kept.area.getRight(); ++x, ++index)
            {
                auto* pixel = at (x, y);
                if (const auto level = squareCoverage[index]; level > 0)
                    pixel->blend (square, level);
                if (const auto level = haloCoverage[index]; dot.halo && level > 0)
                    pixel->blend (halo, level);
            }
    }
}

void GrainLayer::clear()
{
    grains.clear();
    dots.clear();
    squareCoverage.clear();
    haloCoverage.clear();
    stillPixels.clear();
}
