// The step grid's per-paint stamps: a look drawn once and copied (directly or through a sheet) must give
// the picture that drawing it in place gives, at any device scale and over any background.
#include "views/StepGridStamps.h"

#include <gtest/gtest.h>

namespace
{
// A translucent rounded cell with an outline spilling over its edge and a smaller step inside.
void paintLook (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour step)
{
    g.setColour (juce::Colour (0xf0101a2b));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (step);
    g.fillRoundedRectangle (area.reduced (2.5f), 3.2f);
    g.setColour (juce::Colour (0x33f0f4ff));
    g.drawRoundedRectangle (area, 4.0f, 1.2f);
}

juce::Image background (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.setColour (juce::Colour (0xdd0b1221));
    g.fillRect (0, 0, width, height / 2);
    g.setColour (juce::Colour (0x40fff6d9));
    g.fillRect (width / 3, 0, width / 5, height);
    return image;
}

// The largest difference of one premultiplied channel between two pictures of the same size.
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto* p = reinterpret_cast<const juce::PixelARGB*> (pa.getPixelPointer (x, y));
            const auto* q = reinterpret_cast<const juce::PixelARGB*> (pb.getPixelPointer (x, y));
            for (const auto d : { p->getAlpha() - q->getAlpha(), p->getRed() - q->getRed(), p->getGreen() - q->getGreen(),
                                  p->getBlue() - q->getBlue() })
                largest = juce::jmax (largest, std::abs (d));
        }
    return largest;
}
} // namespace

TEST (StepGridStamps, CopiedStampsMatchDrawingInPlace)
{
    const juce::Point<int> size { 11, 46 };
    const juce::Colour blue { 0xf01d4ed8 }, green { 0xa0a3e635 };
    // Where each look goes: one drawn straight from the atlas, three laid into a sheet, two of which
    // overlap by two pixels (the later one goes over the earlier one).
    const std::vector<std::pair<juce::Colour, juce::Point<int>>> uses {
        { blue, { 5, 4 } }, { green, { 30, 6 } }, { blue, { 42, 6 } }, { green, { 51, 8 } }
    };

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const int width = juce::roundToInt (80 * scale), height = juce::roundToInt (60 * scale);
        auto expected = background (width, height);
        {
            juce::Graphics g (expected);
            g.addTransform (juce::AffineTransform::scale (scale));
            for (const auto& [colour, position] : uses)
                paintLook (g, juce::Rectangle<int> (size.x, size.y).toFloat() + position.toFloat(), colour);
        }

        auto stamped = background (width, height);
        {
            juce::Graphics g (stamped);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.setColour (juce::Colour (0x30ffffff)); // a translucent current colour must not fade the copies

            tolvane::StampAtlas atlas (g.getInternalContext().getPhysicalPixelScaleFactor(), 1);
            std::vector<int> stamps;
            for (const auto& use : uses)
            {
                const auto colour = use.first;
                stamps.push_back (atlas.stampFor ({ colour.getARGB() }, size, [colour] (juce::Graphics& sg, juce::Rectangle<float> area)
                                                  { paintLook (sg, area, colour); }));
            }
            EXPECT_EQ (stamps[0], stamps[2]); // one stamp per look
            EXPECT_NE (stamps[0], stamps[1]);
            atlas.render();

            atlas.draw (g, stamps[0], uses[0].second);
            tolvane::StampSheet sheet (atlas, { 24, 0, 50, 60 });
            for (size_t i = 1; i < uses.size(); ++i)
                sheet.place (stamps[i], uses[i].second);
            sheet.draw (g);
        }
        // Anti-aliased edges drawn at another place in the atlas may differ by a few levels; an offset, a
        // lost margin or a faded copy differs by far more.
        EXPECT_LE (largestDifference (expected, stamped), 16);
    }
}
