#include "views/MeriduneImages.h"

#include "BinaryData.h"

#include <map>

namespace
{
juce::Image decodeResource (const char* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};
    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}
} // namespace

juce::Image loadMeridunePlanetImage()
{
    return decodeResource (BinaryData::meridune_planet_png, BinaryData::meridune_planet_pngSize);
}

juce::Image loadMeriduneWordmarkImage()
{
    return decodeResource (BinaryData::meridune_wordmark_png, BinaryData::meridune_wordmark_pngSize);
}

const juce::Image& getMeridunePlanetImage()
{
    static const juce::Image image = loadMeridunePlanetImage();
    return image;
}

const juce::Image& getMeriduneWordmarkImage()
{
    static const juce::Image image = loadMeriduneWordmarkImage();
    return image;
}

juce::Image tintImageCoverage (const juce::Image& source, juce::Colour colour)
{
    auto tinted = source.convertedToFormat (juce::Image::ARGB);
    tinted.duplicateIfShared();
    const juce::Image::BitmapData pixels (tinted, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            pixels.setPixelColour (x, y, colour.withMultipliedAlpha (pixels.getPixelColour (x, y).getFloatAlpha()));
    return tinted;
}

const juce::Image& getTintedMeriduneWordmarkImage (juce::Colour colour)
{
    static const juce::Image emptyImage;
    static std::map<juce::uint32, juce::Image> tintCache;

    const auto& wordmark = getMeriduneWordmarkImage();
    if (! wordmark.isValid())
        return emptyImage;

    const auto key = colour.getARGB();
    if (const auto found = tintCache.find (key); found != tintCache.end())
        return found->second;
    return tintCache.emplace (key, tintImageCoverage (wordmark, colour)).first->second;
}

juce::Rectangle<float> placeBoxByJustification (juce::Rectangle<float> area, float width, float height,
                                                juce::Justification justification)
{
    auto x = area.getX();
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        x = area.getCentreX() - width * 0.5f;
    else if (justification.testFlags (juce::Justification::right))
        x = area.getRight() - width;

    auto y = area.getY();
    if (justification.testFlags (juce::Justification::verticallyCentred))
        y = area.getCentreY() - height * 0.5f;
    else if (justification.testFlags (juce::Justification::bottom))
        y = area.getBottom() - height;

    return { x, y, width, height };
}

juce::Rectangle<float> makeMeriduneWordmarkBounds (const juce::Graphics& g, juce::Rectangle<float> area,
                                                   juce::Justification justification)
{
    const auto font = g.getCurrentFont();
    return placeBoxByJustification (area, juce::jmin (area.getWidth(), font.getStringWidthFloat ("TOLVANE MERIDUNE")),
                                    juce::jmin (area.getHeight(), font.getHeight()), justification);
}

bool drawMeriduneWordmark (juce::Graphics& g, juce::Rectangle<float> area, juce::Justification justification,
                           juce::Colour colour, int placementFlags)
{
    const auto& image = getTintedMeriduneWordmarkImage (colour);
    if (! image.isValid())
        return false;

    const auto box = makeMeriduneWordmarkBounds (g, area, justification);
    const auto target = juce::Rectangle<int> ((int) std::floor (box.getX()), (int) std::floor (box.getY()),
                                              juce::jmax (1, (int) std::ceil (box.getWidth())),
                                              juce::jmax (1, (int) std::ceil (box.getHeight())));
    g.drawImageWithin (image, target.getX(), target.getY(), target.getWidth(), target.getHeight(),
                       juce::RectanglePlacement (placementFlags), false);
    return true;
}
