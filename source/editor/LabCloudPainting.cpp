/*
 * Paints a round dial with an image in its middle, glows behind it and ripples over it, as
 * separate layers that share two plain values: a Geometry worked out from the area and a Look
 * worked out from the palette, knobs and meters. drawLabCloudVisualizerAt works out both once and
 * paints the layers back to front, while LabCloudCache calls the same layers one by one and keeps
 * the slower ones as images. That split works because the clock reaches the ripples alone. A kept
 * layer that starts to read another Look field needs that field in the cache's comparison too, or
 * its image goes stale.
 */
#include "editor/LabCloudLayers.h"

#include "views/EditorPalette.h"
#include "views/LabPortals.h"

using namespace tolvane::palette;

// The effect cloud in the middle of each LAB slot card.

namespace
{
// Angles run clockwise from twelve o'clock, as in juce::Path, so this is about -139 degrees, at
// the lower left.
constexpr float arcStart = -(juce::MathConstants<float>::halfPi + 0.85f);
constexpr float areaCorner = 18.0f;

float unit (float v) noexcept { return juce::jlimit (0.0f, 1.0f, v); }

juce::Rectangle<float> circle (juce::Point<float> centre, float radius) noexcept
{
    return juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre);
}
} // namespace

// Even at 0 the arc keeps a stub: it sweeps 0.18 of a turn (65 degrees) there and 0.6 of a turn
// (216 degrees) at 1.
float labCloudArcEndAngle (float value) noexcept
{
    return arcStart + juce::MathConstants<float>::twoPi * (0.18f + 0.42f * value);
}

float labCloudRipplePhase (double clockSeconds, int slotIndex, int ripple) noexcept
{
    // t advances 1.1 a second; each slot is 0.37 ahead of the one before.
    const double t = clockSeconds * 1.1 + 0.37 * slotIndex;
    // The second ripple runs faster and starts a third of a turn ahead. At 10 s in slot 1, t is
    // 11.37, so ripple 0 has made 1.933 turns and its phase is 0.933. Doubles keep the fraction
    // fine when the clock is large.
    const double turns = t * (0.17 + 0.06 * ripple) + 0.33 * ripple;
    return (float) (turns - std::floor (turns));
}

namespace labcloud
{
Geometry geometryFor (juce::Rectangle<float> area) noexcept
{
    Geometry geo;
    geo.area = area;
    geo.inner = area.reduced (12.0f);
    const float side = 0.78f * juce::jmin (geo.inner.getWidth(), geo.inner.getHeight());
    // The portal sits below the middle. An area of 200 x 160 at the origin has an inner box of 176
    // x 136, so the side is 106.08, the radius 53.04 and the centre (100, 99.04).
    geo.portal = juce::Rectangle<float> (side, side).withCentre ({ geo.inner.getCentreX(),
                                                                   geo.inner.getCentreY() + 0.14f * geo.inner.getHeight() });
    geo.radius = side * 0.5f;
    geo.centre = geo.portal.getCentre();
    return geo;
}

// The meters are clamped here, but amount, motion and mix pass through as given: the arcs and
// alphas take them as already 0..1.
Look lookFor (const LabEffectPalette& palette, float amount, float motion, float mix,
              const TolvaneAudioProcessor::LabVisualState& visual, bool active) noexcept
{
    return { palette, amount, motion, mix, unit (visual.peak), unit (visual.energy), unit (visual.activity),
             unit (visual.movement), active ? 1.0f : 0.45f };
}

namespace
{
// drawGlows and glowsExtentOf both use these three, so the extent follows any change to the glows.
// The large glow grows from 0.92 to 1.2 radii with energy.
juce::Point<float> glowCentre (const Geometry& geo) noexcept { return geo.centre.translated (0.0f, 0.08f * geo.radius); }
float glowRadius (const Geometry& geo, const Look& look) noexcept { return geo.radius * (0.92f + 0.28f * look.energy); }
float innerGlowRadius (const Geometry& geo, const Look& look) noexcept { return geo.radius * (0.54f + 0.18f * look.activity); }
} // namespace

void drawBase (juce::Graphics& g, const Geometry& geo, const Look& look)
{
    drawBackdrop (g, geo, look);
    drawGlows (g, geo, look);
}

// The fill is slightly see-through, so the result depends on what g already holds; the cache
// therefore copies the still in before calling this.
void drawBackdrop (juce::Graphics& g, const Geometry& geo, const Look& look)
{
    const auto& area = geo.area;
    juce::ColourGradient backdrop (panelColour.withAlpha (0.96f), area.getCentreX(), area.getY(),
                                   surfaceColour.withAlpha (0.98f), area.getCentreX(), area.getBottom(), false);
    backdrop.addColour (0.5, stripColour.withAlpha (0.96f));
    g.setGradientFill (backdrop);
    g.fillRoundedRectangle (area, areaCorner);

    g.setColour (look.palette.highlight.withAlpha (0.03f * look.strength));
    g.drawRoundedRectangle (geo.inner, 14.0f, 1.0f);
}

void drawGlows (juce::Graphics& g, const Geometry& geo, const Look& look)
{
    drawAmbientBloom (g, glowCentre (geo), glowRadius (geo, look), look.palette.primary);
    drawAmbientBloom (g, geo.centre, innerGlowRadius (geo, look), look.palette.highlight);

    // The discs go over the blooms, which leaves the glow showing around the portal rather than
    // through it.
    g.setColour (juce::Colour (0xff060913).withAlpha (0.96f));
    g.fillEllipse (geo.portal.expanded (5.0f));
    g.setColour (look.palette.deep.withAlpha (0.95f));
    g.fillEllipse (geo.portal);
}

void drawPortal (juce::Graphics& g, const Geometry& geo, const Look& look, const juce::Image& image, int slotIndex)
{
    juce::Graphics::ScopedSaveState clipped (g);
    const auto& portal = geo.portal;
    juce::Path disc;
    disc.addEllipse (portal);
    g.reduceClipRegion (disc);
    // Whole pixels let the resampled image be copied without a second resampling: a left edge of
    // 46.96 becomes 46 and a width of 106.08 becomes 107. The disc clip trims the spare corners.
    const int x = (int) std::floor (portal.getX()), y = (int) std::floor (portal.getY());
    const int w = (int) std::ceil (portal.getWidth()), h = (int) std::ceil (portal.getHeight());
    // The portal shows at 95 % opacity. At the display's own scale it is resampled once per image, not once
    // per paint.
    g.setOpacity (0.95f);
    if (g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f)
        g.drawImageAt (tolvane::portal::getScaledLabPortal (image, slotIndex, w, h), x, y);
    else
        g.drawImageWithin (image, x, y, w, h, juce::RectanglePlacement::fillDestination, false);
    // Setting a new fill also drops the 95 % opacity, so the sheen's strength comes from its own
    // alpha.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((0.015f + 0.02f * look.mix) * look.strength),
                                             geo.centre.x, portal.getY(), juce::Colours::transparentBlack, geo.centre.x,
                                             portal.getBottom(), false));
    g.fillEllipse (portal);
}

void drawDial (juce::Graphics& g, const Geometry& geo, const Look& look)
{
    const auto R = geo.radius;
    const auto centre = geo.centre;
    g.setColour (juce::Colours::white.withAlpha (0.05f * look.strength));
    g.drawEllipse (geo.portal.expanded (1.0f), 1.1f);
    g.setColour (look.palette.highlight.withAlpha ((0.24f + 0.18f * look.peak) * look.strength));
    g.drawEllipse (geo.portal.reduced (0.06f * R), 1.3f);

    const float values[] { look.amount, look.motion, look.mix };
    const juce::Colour arcColours[] { look.palette.primary, look.palette.secondary, look.palette.highlight };
    for (int i = 0; i < 3; ++i)
    {
        // The rings lie at 0.26, 0.42 and 0.58 of the radius, for amount, motion and mix in turn.
        const float r = R * (0.26f + 0.16f * (float) i);
        g.setColour (juce::Colours::white.withAlpha (0.06f * look.strength));
        g.drawEllipse (circle (centre, r), 0.8f);

        const float end = labCloudArcEndAngle (values[i]);
        juce::Path arc;
        arc.addCentredArc (centre.x, centre.y, r, r, 0.0f, arcStart, end, true);
        g.setColour (arcColours[i].withAlpha ((0.48f + 0.34f * values[i]) * look.strength));
        g.strokePath (arc, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        g.setColour (juce::Colours::white.withAlpha (0.82f * look.strength));
        // With angles clockwise from the top and y growing downwards, a point on the ring is (sin,
        // -cos), which puts the dot on the arc's end.
        g.fillEllipse (juce::Rectangle<float> (5.5f, 5.5f).withCentre ({ centre.x + r * std::sin (end),
                                                                          centre.y - r * std::cos (end) }));
    }
}

// A ripple grows from 0.18 of the radius to at most 0.94 of it, at full movement, and so stays
// within the portal. The cache relies on this when it paints the frame beneath the ripples.
void drawRipples (juce::Graphics& g, const Geometry& geo, const Look& look, double clockSeconds, int slotIndex)
{
    for (int k = 0; k < 2; ++k)
    {
        const float p = labCloudRipplePhase (clockSeconds, slotIndex, k);
        const float radius = geo.radius * (0.18f + p * (0.58f + 0.18f * look.movement));
        const float level = k == 0 ? look.activity : look.movement;
        // The (1 - p) factor fades the ring to nothing at its widest, so no visible ring is cut
        // off when the phase wraps to 0.
        g.setColour (look.palette.highlight.withAlpha ((0.1f + 0.22f * level) * (1.0f - p) * look.strength));
        g.drawEllipse (circle (geo.centre, radius), 1.0f);
    }
}

void drawCore (juce::Graphics& g, const Geometry& geo, const Look& look)
{
    // At most 0.17 of the radius, just inside where the ripples begin.
    const float rc = geo.radius * (0.12f + 0.05f * look.peak);
    g.setColour (look.palette.highlight.withAlpha ((0.18f + 0.3f * look.peak) * look.strength));
    g.fillEllipse (circle (geo.centre, rc));
}

void drawFrame (juce::Graphics& g, const Geometry& geo, const Look& look)
{
    g.setColour (frameColour.withAlpha (0.08f * look.strength));
    // Half a pixel inward keeps the one-pixel stroke inside the area.
    g.drawRoundedRectangle (geo.area.reduced (0.5f), areaCorner, 1.0f);
}

juce::Rectangle<float> glowsExtentOf (const Geometry& geo, const Look& look) noexcept
{
    return circle (glowCentre (geo), glowRadius (geo, look)).getUnion (circle (geo.centre, innerGlowRadius (geo, look)))
        .getUnion (geo.portal.expanded (5.0f));
}

// The glow can reach past the area: with the 200 x 160 example and energy at 1 its lower edge is
// at 166.9, which rounds out to 167 and then grows to 168. The cache sizes its images by this, so
// a layer drawing further out would be cut off there.
juce::Rectangle<int> extentOf (const Geometry& geo, const Look& look) noexcept
{
    const auto drawn = geo.area.getUnion (glowsExtentOf (geo, look)).getUnion (geo.portal.expanded (6.0f));
    // One more pixel for the edges' anti-aliasing.
    return drawn.getSmallestIntegerContainer().expanded (1);
}

std::array<juce::Rectangle<int>, 2> interiorOf (const Geometry& geo) noexcept
{
    // Rounds towards the inside, so a pixel the area covers just in part is left out: edges at
    // 28.4 and 192.4 become 29 and 192.
    const auto inward = [] (juce::Rectangle<float> r)
    {
        return juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (r.getX()), (int) std::ceil (r.getY()),
                                                         (int) std::floor (r.getRight()), (int) std::floor (r.getBottom()));
    };
    // Two overlapping bands form a cross that misses the four corners. For 200 x 160 at the origin
    // they span x 18 to 182 at full height and y 18 to 142 at full width.
    return { inward (geo.area.reduced (areaCorner, 0.0f)), inward (geo.area.reduced (0.0f, areaCorner)) };
}
} // namespace labcloud

void drawLabCloudVisualizer (juce::Graphics& g, juce::Rectangle<float> area, TolvaneAudioProcessor::LabEffectType type,
                             const LabEffectPalette& palette, float amount, float motion, float mix,
                             const TolvaneAudioProcessor::LabVisualState& visual, bool active, int slotIndex)
{
    // Static, so the wrapper is built on the first call and reused by later paints.
    static const LabPortalSource cachedPortal = getCachedLabPortalTexture;
    drawLabCloudVisualizerAt (g, area, type, palette, amount, motion, mix, visual, active, slotIndex,
                              juce::Time::getMillisecondCounterHiRes() * 0.001, cachedPortal);
}

void drawLabCloudVisualizerAt (juce::Graphics& g, juce::Rectangle<float> area, TolvaneAudioProcessor::LabEffectType type,
                               const LabEffectPalette& palette, float amount, float motion, float mix,
                               const TolvaneAudioProcessor::LabVisualState& visual, bool active, int slotIndex,
                               double clockSeconds, const LabPortalSource& portalSource)
{
    if (area.isEmpty())
        return;

    using namespace labcloud;
    const auto geo = geometryFor (area);
    const auto look = lookFor (palette, amount, motion, mix, visual, active);
    // Each layer blends over those before it, so the order shows in the picture. LabCloudCache's
    // live drawing repeats this order, and the two must stay in step for kept and live parts to
    // join without a seam.
    drawBase (g, geo, look);
    drawPortal (g, geo, look, portalSource (type, palette, amount, motion, mix, visual, active, slotIndex), slotIndex);
    drawDial (g, geo, look);
    drawRipples (g, geo, look, clockSeconds, slotIndex);
    drawCore (g, geo, look);
    drawFrame (g, geo, look);
}
