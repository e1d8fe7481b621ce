#include "editor/LabCloudLayers.h"

#include <cstring>

// A LAB cloud's layers kept between paints, drawn over a crop of the editor's still.

namespace
{
// Whether image is an opaque image of the size that nothing else holds, so it may be drawn over in place
// rather than made afresh (whose pages would each fault in as they are first drawn).
bool reusable (const juce::Image& image, int width, int height)
{
    return image.isValid() && image.getFormat() == juce::Image::RGB && image.getWidth() == width
           && image.getHeight() == height && image.getReferenceCount() == 1;
}
} // namespace

void LabCloudCache::paint (juce::Graphics& g, const Beneath& beneath, juce::Rectangle<float> area,
                           TolvaneAudioProcessor::LabEffectType type, float amount, float motion, float mix,
                           const TolvaneAudioProcessor::LabVisualState& visual, bool active, int slot,
                           double clockSeconds, const LabPortalSource& portalSource)
{
    if (area.isEmpty())
        return;

    using namespace labcloud;
    const auto palette = labEffectPaletteForType (type);
    const auto geo = geometryFor (area);
    const auto look = lookFor (palette, amount, motion, mix, visual, active);
    const auto& portal = portalSource (type, palette, amount, motion, mix, visual, active, slot);
    const auto extent = extentOf (geo, look);

    // Every layer, leaving out those that lie wholly outside what g may draw on.
    const auto drawLive = [&] (juce::Rectangle<float> clip)
    {
        const auto onArea = clip.intersects (geo.area.expanded (1.0f));
        if (onArea)
            drawBackdrop (g, geo, look);
        if (clip.intersects (glowsExtentOf (geo, look).expanded (1.0f)))
            drawGlows (g, geo, look);
        // The portal, its dial, the ripples and the core stay inside the portal's outer rim.
        if (clip.intersects (geo.portal.expanded (8.0f)))
        {
            drawPortal (g, geo, look, portal, slot);
            drawDial (g, geo, look);
            drawRipples (g, geo, look, clockSeconds, slot);
            drawCore (g, geo, look);
        }
        if (onArea)
            drawFrame (g, geo, look);
    };

    if (beneath.still == nullptr
        || ! beneath.still->getBounds().contains (extent - beneath.origin))
    {
        drawLive (extent.toFloat());
        return;
    }

    auto& s = slots[(size_t) juce::jlimit (0, (int) slots.size() - 1, slot)];
    if (! s.base.isValid() || s.generation != beneath.generation || s.area != area || s.extent != extent
        || s.type != type || s.strength != look.strength || s.energy != look.energy || s.activity != look.activity)
    {
        // The still covers every pixel of the base.
        if (! reusable (s.base, extent.getWidth(), extent.getHeight()))
            s.base = juce::Image (juce::Image::RGB, extent.getWidth(), extent.getHeight(), false);
        juce::Graphics bg (s.base);
        bg.setOrigin (-extent.getPosition());
        bg.drawImageAt (*beneath.still, beneath.origin.x, beneath.origin.y);
        drawBase (bg, geo, look);
        s.generation = beneath.generation;
        s.area = area;
        s.extent = extent;
        s.type = type;
        s.strength = look.strength;
        s.energy = look.energy;
        s.activity = look.activity;
        s.layerValid = false;
        ++s.baseBuilds;
    }

    if (! s.layerValid || s.portal.getPixelData() != portal.getPixelData() || s.amount != look.amount
        || s.motion != look.motion || s.mix != look.mix || s.peak != look.peak)
    {
        if (reusable (s.layer, s.base.getWidth(), s.base.getHeight()))
        {
            const juce::Image::BitmapData from (s.base, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData to (s.layer, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < from.height; ++y)
                std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) (from.width * from.pixelStride));
        }
        else
        {
            s.layer = s.base.createCopy();
        }
        juce::Graphics lg (s.layer);
        lg.setOrigin (-extent.getPosition());
        drawPortal (lg, geo, look, portal, slot);
        drawDial (lg, geo, look);
        // The frame lies along the area's edge, where no ripple reaches, so it may go beneath them.
        drawFrame (lg, geo, look);
        s.portal = portal; // held, so a later image is never taken for this one
        s.amount = look.amount;
        s.motion = look.motion;
        s.mix = look.mix;
        s.peak = look.peak;
        s.layerValid = true;
        ++s.layerBuilds;
    }

    const auto interior = interiorOf (geo);
    {
        juce::Graphics::ScopedSaveState state (g);
        juce::RectangleList<int> inside;
        for (const auto& r : interior)
            inside.add (r.getIntersection (extent));
        g.reduceClipRegion (inside);
        g.setOpacity (1.0f); // whatever colour the painting before left behind
        g.drawImageAt (s.layer, extent.getX(), extent.getY());
        drawRipples (g, geo, look, clockSeconds, slot);
        drawCore (g, geo, look);
    }

    // The rounded corners and the glow beyond the area lie over grain that moves: they are drawn live.
    juce::RectangleList<int> outside (extent);
    for (const auto& r : interior)
        outside.subtract (r);
    for (const auto& r : outside)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (r);
        drawLive (r.toFloat());
    }
}

void LabCloudCache::clear()
{
    slots = {};
    sliding = {};
}

LabSlideLayer& LabCloudCache::slideLayer (int slot) noexcept
{
    return sliding[(size_t) juce::jlimit (0, (int) sliding.size() - 1, slot)];
}

const LabSlideLayer& LabCloudCache::slideLayer (int slot) const noexcept
{
    return sliding[(size_t) juce::jlimit (0, (int) sliding.size() - 1, slot)];
}

int LabCloudCache::getBaseBuilds (int slot) const noexcept
{
    return slots[(size_t) juce::jlimit (0, (int) slots.size() - 1, slot)].baseBuilds;
}

int LabCloudCache::getLayerBuilds (int slot) const noexcept
{
    return slots[(size_t) juce::jlimit (0, (int) slots.size() - 1, slot)].layerBuilds;
}
