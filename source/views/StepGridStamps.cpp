// Per-paint stamps of the step grid: looks rendered once into an atlas, then copied to whole device pixels.
#include "views/StepGridStamps.h"

#include <cmath>

namespace tolvane
{
namespace
{
// Draws a device-pixel image with its top-left at a local position, without resampling: the position is
// rounded to the nearest device pixel.
void blitDevicePixels (juce::Graphics& g, const juce::Image& image, float scale, juce::Point<float> position)
{
    // The saved state puts back the caller's resampling quality and opacity when the function
    // returns.
    const juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setOpacity (1.0f); // images are drawn at the current colour's opacity
    // Shrinking by 1 / scale cancels the scale the context itself applies, so one image pixel
    // covers one device pixel. At scale 2 a 40 pixel wide image spans 20 local units, which the
    // context turns back into 40 device pixels.
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale).translated (position));
}
} // namespace

// A zero, negative, infinite or NaN scale becomes 1 (NaN fails the > 0 test), since the drawing
// code divides by it. A negative margin becomes 0.
StampAtlas::StampAtlas (float deviceScale, int marginToKeep)
    : scale (deviceScale > 0.0f && std::isfinite (deviceScale) ? deviceScale : 1.0f), margin (juce::jmax (0, marginToKeep))
{
}

// The margin is added on both sides and the result rounded up, so no partly covered pixel is lost.
// A 21 by 10 look with margin 2 at scale 1.25 needs 31.25 by 17.5 and gets 32 by 18.
juce::Rectangle<int> StampAtlas::deviceSizeOf (juce::Point<int> size) const noexcept
{
    return { (int) std::ceil ((float) (size.x + 2 * margin) * scale), (int) std::ceil ((float) (size.y + 2 * margin) * scale) };
}

void StampAtlas::render()
{
    // Runs once, when every look is known: the atlas is one row of slots.
    jassert (! atlas.isValid());
    // The slots are laid out in a first pass because the image can only be created once the summed
    // width and the tallest height are known.
    int width = 0, height = 0;
    for (auto& stamp : stamps)
    {
        const auto device = deviceSizeOf (stamp.size);
        stamp.slot = device.withPosition (width, 0);
        width += device.getWidth();
        height = juce::jmax (height, device.getHeight());
    }
    // At least 1 by 1, so the image is valid even without stamps. It starts fully transparent,
    // which StampSheet::place relies on to skip untouched pixels.
    atlas = juce::Image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);

    juce::Graphics g (atlas);
    for (const auto& stamp : stamps)
    {
        const juce::Graphics::ScopedSaveState state (g);
        // The clip is set before the transform because the slot is in device pixels. It keeps a
        // painter that draws past its margin out of the neighbouring slot.
        g.reduceClipRegion (stamp.slot);
        // The order matters: the margin is shifted in local units, then scaled, and the slot
        // offset is added last in device pixels. With margin 2, scale 1.5 and a slot at x 36, the
        // look's left edge lands at 2 * 1.5 + 36 = 39.
        g.addTransform (juce::AffineTransform::translation ((float) margin, (float) margin)
                            .scaled (scale)
                            .translated ((float) stamp.slot.getX(), (float) stamp.slot.getY()));
        stamp.paint (g, juce::Rectangle<int> (stamp.size.x, stamp.size.y).toFloat());
    }
}

// The index must come from stampFor, and slots are empty until render() has run.
juce::Rectangle<int> StampAtlas::getSlot (int index) const
{
    jassert (atlas.isValid() && index >= 0 && (size_t) index < stamps.size());
    return stamps[(size_t) index].slot;
}

// The position names the corner of the look, while the slot starts one margin further up and left,
// so the margin is subtracted. The clipped image refers to the atlas pixels and copies none.
void StampAtlas::draw (juce::Graphics& g, int index, juce::Point<int> position) const
{
    blitDevicePixels (g, atlas.getClippedImage (getSlot (index)), scale, (position - juce::Point<int> (margin, margin)).toFloat());
}

//==============================================================================
StampSheet::StampSheet (const StampAtlas& stampAtlas, juce::Rectangle<int> localArea)
    : atlas (stampAtlas), area (localArea)
{
    // The atlas is held by reference, so it must outlive the sheet.
    const auto scale = atlas.getDeviceScale();
    sheet = juce::Image (juce::Image::ARGB, juce::jmax (1, (int) std::ceil ((float) area.getWidth() * scale)),
                         juce::jmax (1, (int) std::ceil ((float) area.getHeight() * scale)), true);
}

void StampSheet::place (int index, juce::Point<int> position)
{
    const auto scale = atlas.getDeviceScale();
    // The stamp's corner relative to the area, in sheet pixels. With the area at x 10, a stamp at
    // x 31, margin 2 and scale 1.25, this is 19 * 1.25 = 23.75, rounded to column 24.
    const auto topLeft = (position - area.getPosition() - juce::Point<int> (atlas.getMargin(), atlas.getMargin())).toFloat() * scale;
    const int left = juce::roundToInt (topLeft.x), top = juce::roundToInt (topLeft.y);

    const auto slot = atlas.getSlot (index);
    // Only the part of the stamp inside the sheet is written; the loops below do no bounds checks
    // of their own.
    const auto target = slot.withPosition (left, top).getIntersection (sheet.getBounds());
    if (target.isEmpty())
        return;

    const juce::Image::BitmapData source (atlas.getAtlasImage(), slot.getX(), slot.getY(), slot.getWidth(), slot.getHeight());
    // Premultiplied "over": where the sheet is still clear (nearly everywhere) this is a copy.
    juce::Image::BitmapData pixels (sheet, target.getX(), target.getY(), target.getWidth(), target.getHeight(),
                                    juce::Image::BitmapData::readWrite);
    for (int y = 0; y < target.getHeight(); ++y)
    {
        auto* out = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
        // Skips the source pixels that were clipped off. With left at -3 the target starts at
        // column 0 and the source at column 3. The casts hold because both images are created as
        // ARGB.
        const auto* in = reinterpret_cast<const juce::PixelARGB*> (source.getPixelPointer (target.getX() - left, target.getY() - top + y));
        for (int x = 0; x < target.getWidth(); ++x)
        {
            if (in[x].getAlpha() == 0)
                continue;
            if (out[x].getAlpha() == 0)
                out[x] = in[x];
            else
                out[x].blend (in[x]);
        }
    }
}

void StampSheet::draw (juce::Graphics& g) const
{
    drawBand (g, area.getY(), area.getHeight());
}

void StampSheet::drawBand (juce::Graphics& g, int localTop, int localHeight) const
{
    const auto scale = atlas.getDeviceScale();
    // Both edges are rounded from their own local coordinate, not from a rounded height, so
    // adjacent bands share an edge without gap or overlap. At scale 1.25 a band ending at row 7
    // and the next one starting there both use pixel row 9.
    const int top = juce::jlimit (0, sheet.getHeight(), juce::roundToInt ((float) (localTop - area.getY()) * scale));
    // The lower limit is top, so a negative height or a band outside the sheet comes out empty.
    const int bottom = juce::jlimit (top, sheet.getHeight(), juce::roundToInt ((float) (localTop + localHeight - area.getY()) * scale));
    if (bottom <= top)
        return;
    // The local y is derived back from the rounded pixel row, so a band lands where the same rows
    // land when the whole sheet is drawn.
    blitDevicePixels (g, sheet.getClippedImage ({ 0, top, sheet.getWidth(), bottom - top }), scale,
                      { (float) area.getX(), (float) area.getY() + (float) top / scale });
}
} // namespace tolvane
