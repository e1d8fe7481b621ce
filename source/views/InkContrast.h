#pragma once

#include <juce_graphics/juce_graphics.h>

// Legibility of text and glyphs: the WCAG contrast ratio of two colours, and an ink raised until it stands
// out from what is behind it.
namespace tolvane::ink
{
// Relative luminance of an opaque sRGB colour, 0..1.
inline float luminance (juce::Colour c) noexcept
{
    const auto linear = [] (juce::uint8 v)
    {
        const float s = (float) v / 255.0f;
        return s <= 0.04045f ? s / 12.92f : std::pow ((s + 0.055f) / 1.055f, 2.4f);
    };
    return 0.2126f * linear (c.getRed()) + 0.7152f * linear (c.getGreen()) + 0.0722f * linear (c.getBlue());
}

// (lighter + 0.05) / (darker + 0.05) of two opaque colours: 1 (equal) .. 21 (black on white).
inline float contrastRatio (juce::Colour a, juce::Colour b) noexcept
{
    const float la = luminance (a), lb = luminance (b);
    return (juce::jmax (la, lb) + 0.05f) / (juce::jmin (la, lb) + 0.05f);
}

// A component property: the opaque ARGB colour (int64) behind a control that lies on another one, for the skins
// that judge their ink against it; the dark panel when absent.
inline constexpr const char* inkBackdropProperty = "tolvaneInkBackdrop";

// The ratio text reaches with the aim below: a little above 3:1, since anti-aliased strokes of small glyphs
// come out paler than their ink.
inline constexpr float legibleRatio = 3.6f;

// The ink (alpha included) drawn over an opaque back, where the drawing multiplies its alpha by factor (a
// disabled label draws at half): as given when it stands out by the ratio; else with its alpha raised as far as
// needed; else at full alpha and blended toward near-white or near-black (whichever stands out more) as far as
// needed, so that it keeps something of its hue.
inline juce::Colour legibleInk (juce::Colour ink, juce::Colour back, float ratio = legibleRatio, float factor = 1.0f) noexcept
{
    back = back.withAlpha (1.0f);
    const auto standsOut = [&] (juce::Colour c)
    { return contrastRatio (back.overlaidWith (c.withMultipliedAlpha (factor)), back) >= ratio; };
    for (float alpha = ink.getFloatAlpha(); alpha < 1.0f; alpha = juce::jmin (1.0f, alpha + 0.05f))
        if (standsOut (ink.withAlpha (alpha)))
            return ink.withAlpha (alpha);

    const juce::Colour light (0xfff5f7ff), dark (0xff0b1220);
    const auto target = contrastRatio (light, back) >= contrastRatio (dark, back) ? light : dark;
    const auto opaque = ink.withAlpha (1.0f);
    for (float amount = 0.0f; amount < 1.0f; amount += 0.05f)
        if (standsOut (opaque.interpolatedWith (target, amount)))
            return opaque.interpolatedWith (target, amount);
    return target;
}
} // namespace tolvane::ink
