/*
 * Turns two embedded PNG resources into images and draws the wordmark in any colour and size. A
 * wordmark draw passes through three stages, and the result of each is kept: the decoded image, a
 * tinted copy per ARGB colour, and a copy averaged down to device pixels per colour and size. The
 * decoded images and both maps are function-local statics; the maps have no lock, so tinting and
 * drawing must stay on one thread, while the decoding may be started early on another. A failed
 * decode travels down as an invalid image, for which nothing is drawn.
 */
#include "views/MeriduneImages.h"

#include "BinaryData.h"

#include <array>
#include <map>
#include <tuple>
#include <vector>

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
    // A failed decode is kept too: later calls return the same invalid image and do not try again.
    static const juce::Image image = loadMeridunePlanetImage();
    return image;
}

const juce::Image& getMeriduneWordmarkImage()
{
    // Initialised once, whichever thread comes first; the others wait for it.
    static const juce::Image image = loadMeriduneWordmarkImage();
    return image;
}

// The returned reference is dropped; the call is made for its side effect, filling the static
// inside getMeriduneWordmarkImage().
MeriduneWordmarkPrefetch::MeriduneWordmarkPrefetch() : decoding ([] { getMeriduneWordmarkImage(); }) {}

MeriduneWordmarkPrefetch::~MeriduneWordmarkPrefetch()
{
    // Destroying a std::thread that is still joinable calls std::terminate, so the join has to
    // come before the member goes.
    decoding.join();
}

juce::Image tintImageCoverage (const juce::Image& source, juce::Colour colour)
{
    // An image that is already ARGB comes back sharing the source's pixels. Without the
    // duplication, the writes below would recolour the caller's image, here the cached wordmark.
    auto tinted = source.convertedToFormat (juce::Image::ARGB);
    tinted.duplicateIfShared();
    // A pixel's tint depends on its alpha alone: each of the 256 is worked out once.
    std::array<juce::PixelARGB, 256> tintOfAlpha;
    // The table holds premultiplied pixels, as an ARGB image stores them. A colour of alpha 128 on
    // a pixel of alpha 128 gives alpha 64.
    for (size_t alpha = 0; alpha < tintOfAlpha.size(); ++alpha)
        tintOfAlpha[alpha] = colour.withMultipliedAlpha (static_cast<float> (alpha) / 255.0f)
                                 .getPixelARGB();
    const juce::Image::BitmapData pixels (tinted, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < pixels.height; ++y)
    {
        auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
        for (int x = 0; x < pixels.width; ++x, ++pixel)
            *pixel = tintOfAlpha[pixel->getAlpha()];
    }
    return tinted;
}

const juce::Image& getTintedMeriduneWordmarkImage (juce::Colour colour)
{
    // The function returns a reference, so the null image must outlive the call as well.
    static const juce::Image emptyImage;
    static std::map<juce::uint32, juce::Image> tintCache;

    const auto& wordmark = getMeriduneWordmarkImage();
    if (! wordmark.isValid())
        return emptyImage;

    // Inserting into a std::map leaves its other entries where they are, and nothing is erased
    // here, so references handed out earlier stay valid.
    const auto key = colour.getARGB();
    if (const auto found = tintCache.find (key); found != tintCache.end())
        return found->second;
    return tintCache.emplace (key, tintImageCoverage (wordmark, colour)).first->second;
}

juce::Image reduceImageByAreaAverage (const juce::Image& source, int width, int height)
{
    const auto argb = source.convertedToFormat (juce::Image::ARGB);
    // A width or height of zero or less becomes one pixel, which also keeps the divisions in
    // spanOf from dividing by zero.
    width = juce::jmax (1, width);
    height = juce::jmax (1, height);
    juce::Image reduced (juce::Image::ARGB, width, height, true);

    const juce::Image::BitmapData in (argb, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (reduced, juce::Image::BitmapData::writeOnly);
    // The half-open range of source indices under one target index. Reducing 10 to 4 gives 0-2,
    // 2-5, 5-7 and 7-10: no gap and no overlap. When enlarging, 2 to 4 gives 0-1, 0-1, 1-2 and
    // 1-2, so a span holds at least one pixel. The 64-bit product keeps large sizes from
    // overflowing.
    const auto spanOf = [] (int index, int sourceSize, int targetSize) {
        const auto begin = (int) ((juce::int64) index * sourceSize / targetSize);
        const auto end = (int) ((juce::int64) (index + 1) * sourceSize / targetSize);
        return std::pair { juce::jmin (begin, sourceSize - 1), juce::jmax (begin + 1, juce::jmin (end, sourceSize)) };
    };

    // The source rows under a target row are summed byte by byte, a 32-bit sum per channel of each source
    // column (a loop that runs on vectors); each target pixel then adds up the sums of its columns.
    jassert (in.pixelStride == 4);
    const auto rowBytes = (size_t) in.width * 4;
    std::vector<juce::uint32> columnSums (rowBytes);
    for (int y = 0; y < height; ++y)
    {
        // The sums belong to one target row and start again from zero for the next.
        std::fill (columnSums.begin(), columnSums.end(), 0u);
        const auto [rowBegin, rowEnd] = spanOf (y, in.height, height);
        for (int sy = rowBegin; sy < rowEnd; ++sy)
        {
            const auto* bytes = in.getLinePointer (sy);
            auto* sums = columnSums.data();
            for (size_t i = 0; i < rowBytes; ++i)
                sums[i] += bytes[i];
        }

        auto* target = reinterpret_cast<juce::PixelARGB*> (out.getLinePointer (y));
        for (int x = 0; x < width; ++x)
        {
            const auto [begin, end] = spanOf (x, in.width, width);
            std::array<juce::uint64, 4> sum {};
            for (auto i = (size_t) begin * 4; i < (size_t) end * 4; i += 4)
                for (size_t c = 0; c < 4; ++c)
                    sum[c] += columnSums[i + c];
            // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives (10 + 2) /
            // 4 = 3. The channels are premultiplied, so transparent pixels add no colour of their
            // own to an edge.
            const auto count = (juce::uint64) (end - begin) * (juce::uint64) (rowEnd - rowBegin);
            const auto average = [count, &sum] (int index) { return (juce::uint8) ((sum[(size_t) index] + count / 2) / count); };
            target[x].setARGB (average (juce::PixelARGB::indexA), average (juce::PixelARGB::indexR),
                               average (juce::PixelARGB::indexG), average (juce::PixelARGB::indexB));
        }
    }
    return reduced;
}

void drawTintedWordmarkInto (juce::Graphics& g, juce::Colour colour, juce::Rectangle<int> target)
{
    const auto& tinted = getTintedMeriduneWordmarkImage (colour);
    if (! tinted.isValid() || target.isEmpty())
        return;

    // Sizes are taken in device pixels: a target 120 wide at scale 1.5 asks for 180. A scale below
    // 1 counts as 1.
    const auto scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto width = juce::jmax (1, juce::roundToInt ((float) target.getWidth() * scale));
    const auto height = juce::jmax (1, juce::roundToInt ((float) target.getHeight() * scale));

    // Few distinct sizes and colours occur (one per place the wordmark is shown); the cache is emptied if
    // a host keeps changing the scale.
    static std::map<std::tuple<juce::uint32, int, int>, juce::Image> reducedCache;
    const auto key = std::tuple { colour.getARGB(), width, height };
    auto found = reducedCache.find (key);
    if (found == reducedCache.end())
    {
        // Clearing comes before the insertion, so the iterator taken from emplace stays valid for
        // the draw below.
        if (reducedCache.size() >= 32)
            reducedCache.clear();
        found = reducedCache.emplace (key, reduceImageByAreaAverage (tinted, width, height)).first;
    }

    const auto& reduced = found->second;
    g.drawImage (reduced, target.getX(), target.getY(), target.getWidth(), target.getHeight(), 0, 0,
                 reduced.getWidth(), reduced.getHeight(), false);
}

juce::Rectangle<float> placeBoxByJustification (juce::Rectangle<float> area, float width, float height,
                                                juce::Justification justification)
{
    // Centring is tested first, so it wins over right. In an area from 10 to 110, a box 40 wide
    // starts at 40 when centred and at 70 when right-aligned.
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
    // The box depends on the font set in the context, so callers must set it before asking for
    // bounds or drawing.
    const auto font = g.getCurrentFont();
    return placeBoxByJustification (area, juce::jmin (area.getWidth(), font.getStringWidthFloat ("TOLVANE MERIDUNE")),
                                    juce::jmin (area.getHeight(), font.getHeight()), justification);
}

bool drawMeriduneWordmark (juce::Graphics& g, juce::Rectangle<float> area, juce::Justification justification,
                           juce::Colour colour, int placementFlags)
{
    // Checked before anything is drawn, so a caller that gets false can draw text in its place.
    const auto& image = getTintedMeriduneWordmarkImage (colour);
    if (! image.isValid())
        return false;

    const auto box = makeMeriduneWordmarkBounds (g, area, justification);
    const auto target = juce::Rectangle<int> ((int) std::floor (box.getX()), (int) std::floor (box.getY()),
                                              juce::jmax (1, (int) std::ceil (box.getWidth())),
                                              juce::jmax (1, (int) std::ceil (box.getHeight())));
    // Where the placement keeps the image's proportions inside the box, then drawn at that size.
    const auto placed = juce::RectanglePlacement (placementFlags)
                            .appliedTo (image.getBounds().toDouble(), target.toDouble());
    drawTintedWordmarkInto (g, colour, placed.toNearestInt());
    return true;
}
