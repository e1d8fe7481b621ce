#include "editor/GrainLayer.h"

#include "editor/EditorDrawing.h"

namespace
{
// The coverage of one shape, drawn opaque through the dot's clip, over the area's pixels.
template <typename DrawShape>
void appendCoverage (std::vector<juce::uint8>& out, juce::Rectangle<int> area, const juce::AffineTransform& toStill,
                     const std::function<void (juce::Graphics&)>& clip, DrawShape&& draw)
{
    juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (mask);
        g.addTransform (toStill.translated ((float) -area.getX(), (float) -area.getY()));
        clip (g);
        g.setColour (juce::Colours::white);
        draw (g);
    }
    const juce::Image::BitmapData data (mask, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            out.push_back (*data.getPixelPointer (x, y));
}
} // namespace

void GrainLayer::build (const juce::Image& still, float scale, juce::Point<int> origin, const std::vector<PanelGrain>& panelGrains,
                        const std::vector<juce::Rectangle<float>>& covers)
{
    clear();
    grains = panelGrains;
    const auto toStill = juce::AffineTransform::translation ((float) -origin.x, (float) -origin.y).scaled (scale);
    const juce::Image::BitmapData pixels (still, juce::Image::BitmapData::readOnly);

    for (const auto& grain : grains)
    {
        juce::Path shape;
        forEachPanelGrainDot (grain.bounds, grain.seed, grain.strength, 0.0, [&] (const PanelGrainDot& dot)
        {
            Dot kept;
            const auto place = placeGrainDot (dot, grain.bounds, grain.cornerRadius, covers, grain.firstLaterCover);
            if (! place.hidden)
                kept.area = place.extent.transformedBy (toStill).getSmallestIntegerContainer().expanded (1)
                                .getIntersection (still.getBounds());
            kept.first = squareCoverage.size();
            kept.halo = dot.haloShape;
            dots.push_back (kept);
            if (kept.area.isEmpty())
                return;

            const auto clip = [&] (juce::Graphics& g)
            {
                if (place.clipped)
                    clipToGrainDot (g, place, grain.bounds, grain.cornerRadius, covers, grain.firstLaterCover, shape);
            };
            appendCoverage (squareCoverage, kept.area, toStill, clip, [&] (juce::Graphics& g) { g.fillRect (grainDotSquare (dot)); });
            if (kept.halo)
                appendCoverage (haloCoverage, kept.area, toStill, clip, [&] (juce::Graphics& g) { g.fillEllipse (grainDotHaloDisc (dot)); });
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

    size_t next = 0;
    for (const auto& grain : grains)
        forEachPanelGrainDot (grain.bounds, grain.seed, grain.strength, timeSeconds, [&] (const PanelGrainDot& dot)
        {
            const auto& kept = dots[next++];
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
        });
}

void GrainLayer::clear()
{
    grains.clear();
    dots.clear();
    squareCoverage.clear();
    haloCoverage.clear();
    stillPixels.clear();
}
