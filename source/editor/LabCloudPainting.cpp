#include "editor/EditorDrawing.h"

#include "views/EditorPalette.h"
#include "views/LabPortals.h"

using namespace tolvane::palette;

// The effect cloud in the middle of each LAB slot card.

namespace
{
constexpr float arcStart = -(juce::MathConstants<float>::halfPi + 0.85f);

float unit (float v) noexcept { return juce::jlimit (0.0f, 1.0f, v); }
} // namespace

float labCloudArcEndAngle (float value) noexcept
{
    return arcStart + juce::MathConstants<float>::twoPi * (0.18f + 0.42f * value);
}

float labCloudRipplePhase (double clockSeconds, int slotIndex, int ripple) noexcept
{
    // t advances 1.1 a second; each slot is 0.37 ahead of the one before.
    const double t = clockSeconds * 1.1 + 0.37 * slotIndex;
    const double turns = t * (0.17 + 0.06 * ripple) + 0.33 * ripple;
    return (float) (turns - std::floor (turns));
}

void drawLabCloudVisualizer (juce::Graphics& g, juce::Rectangle<float> area, TolvaneAudioProcessor::LabEffectType type,
                             const LabEffectPalette& palette, float amount, float motion, float mix,
                             const TolvaneAudioProcessor::LabVisualState& visual, bool active, int slotIndex)
{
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

    const float strength = active ? 1.0f : 0.45f;
    const float peak = unit (visual.peak), energy = unit (visual.energy), activity = unit (visual.activity),
                movement = unit (visual.movement);

    juce::ColourGradient backdrop (panelColour.withAlpha (0.96f), area.getCentreX(), area.getY(),
                                   surfaceColour.withAlpha (0.98f), area.getCentreX(), area.getBottom(), false);
    backdrop.addColour (0.5, stripColour.withAlpha (0.96f));
    g.setGradientFill (backdrop);
    g.fillRoundedRectangle (area, 18.0f);

    const auto inner = area.reduced (12.0f);
    g.setColour (palette.highlight.withAlpha (0.03f * strength));
    g.drawRoundedRectangle (inner, 14.0f, 1.0f);

    const float side = 0.78f * juce::jmin (inner.getWidth(), inner.getHeight());
    const auto portal = juce::Rectangle<float> (side, side).withCentre ({ inner.getCentreX(),
                                                                          inner.getCentreY() + 0.14f * inner.getHeight() });
    const float R = side * 0.5f;
    const auto centre = portal.getCentre();

    drawAmbientBloom (g, centre.translated (0.0f, 0.08f * R), R * (0.92f + 0.28f * energy), palette.primary);
    drawAmbientBloom (g, centre, R * (0.54f + 0.18f * activity), palette.highlight);

    g.setColour (juce::Colour (0xff060913).withAlpha (0.96f));
    g.fillEllipse (portal.expanded (5.0f));
    g.setColour (palette.deep.withAlpha (0.95f));
    g.fillEllipse (portal);

    {
        juce::Graphics::ScopedSaveState clipped (g);
        juce::Path disc;
        disc.addEllipse (portal);
        g.reduceClipRegion (disc);
        const auto& image = portalSource (type, palette, amount, motion, mix, visual, active, slotIndex);
        const int x = (int) std::floor (portal.getX()), y = (int) std::floor (portal.getY());
        const int w = (int) std::ceil (portal.getWidth()), h = (int) std::ceil (portal.getHeight());
        // At the display's own scale the portal is resampled once per image, not once per paint.
        if (g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f)
            g.drawImageAt (tolvane::portal::getScaledLabPortal (image, slotIndex, w, h), x, y);
        else
            g.drawImageWithin (image, x, y, w, h, juce::RectanglePlacement::fillDestination, false);
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((0.015f + 0.02f * mix) * strength),
                                                 centre.x, portal.getY(), juce::Colours::transparentBlack, centre.x,
                                                 portal.getBottom(), false));
        g.fillEllipse (portal);
    }

    g.setColour (juce::Colours::white.withAlpha (0.05f * strength));
    g.drawEllipse (portal.expanded (1.0f), 1.1f);
    g.setColour (palette.highlight.withAlpha ((0.24f + 0.18f * peak) * strength));
    g.drawEllipse (portal.reduced (0.06f * R), 1.3f);

    const float values[] { amount, motion, mix };
    const juce::Colour arcColours[] { palette.primary, palette.secondary, palette.highlight };
    for (int i = 0; i < 3; ++i)
    {
        const float r = R * (0.26f + 0.16f * (float) i);
        g.setColour (juce::Colours::white.withAlpha (0.06f * strength));
        g.drawEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre), 0.8f);

        const float end = labCloudArcEndAngle (values[i]);
        juce::Path arc;
        arc.addCentredArc (centre.x, centre.y, r, r, 0.0f, arcStart, end, true);
        g.setColour (arcColours[i].withAlpha ((0.48f + 0.34f * values[i]) * strength));
        g.strokePath (arc, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        g.setColour (juce::Colours::white.withAlpha (0.82f * strength));
        g.fillEllipse (juce::Rectangle<float> (5.5f, 5.5f).withCentre ({ centre.x + r * std::sin (end),
                                                                          centre.y - r * std::cos (end) }));
    }

    for (int k = 0; k < 2; ++k)
    {
        const float p = labCloudRipplePhase (clockSeconds, slotIndex, k);
        const float radius = R * (0.18f + p * (0.58f + 0.18f * movement));
        const float level = k == 0 ? activity : movement;
        g.setColour (palette.highlight.withAlpha ((0.1f + 0.22f * level) * (1.0f - p) * strength));
        g.drawEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre), 1.0f);
    }

    const float rc = R * (0.12f + 0.05f * peak);
    g.setColour (palette.highlight.withAlpha ((0.18f + 0.3f * peak) * strength));
    g.fillEllipse (juce::Rectangle<float> (2.0f * rc, 2.0f * rc).withCentre (centre));

    g.setColour (frameColour.withAlpha (0.08f * strength));
    g.drawRoundedRectangle (area.reduced (0.5f), 18.0f, 1.0f);
}
