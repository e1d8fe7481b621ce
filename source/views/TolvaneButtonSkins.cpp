/*
 * Paints text buttons and toggle buttons in several skins, choosing the skin from properties set
 * on the component itself. A text button is painted in two separate steps, background and then
 * text, and both test the same properties, so a skin has to be handled in both. The order of the
 * tests is the precedence when several properties are set, and a matching skin returns early. The
 * text step works out the fill again, because it needs the colour under the text to keep the ink
 * readable. Nothing is stored between calls.
 */
#include "views/TolvaneLookAndFeel.h"

#include "views/EditorPalette.h"
#include "views/InkContrast.h"

namespace
{
// A property that was never set reads as false, so a component opts in to a skin.
bool flag (const juce::Component& c, const char* key)
{
    return (bool) c.getProperties().getWithDefault (key, false);
}

// Gives -1 when no tier is set, which callers must tell apart from the real tier 0 by testing for
// >= 0.
int tierOf (const juce::Component& c)
{
    return (int) c.getProperties().getWithDefault (tolvane::skin::actionFamilyTier, -1);
}

// Values of the chamfered skins per colour tier; tier 0 also stands for any value other than 1 and 2.
struct TierLook
{
    // Amounts for the two ends of the diagonal gradient: top left is brightened, bottom right is
    // darkened.
    float brighter, darker;
    juce::Colour tint;
    // Share of the tint mixed into the base colour at the middle stop, from 0 to 1.
    float tintAmount;
    juce::Colour line;
    // Opacity of the thin line under the top edge, for enabled and disabled buttons.
    float lineAlpha, lineAlphaDisabled;
};

// Also called with -1 for buttons without a tier. They get the default values, which the caller
// leaves unused because each use is guarded by its own tier test.
TierLook tierLook (int tier)
{
    switch (tier)
    {
        case 2:  return { 0.18f, 0.05f, juce::Colour (0xfffef8f0), 0.24f, juce::Colour (0xfffefcf6), 0.24f, 0.11f };
        case 1:  return { 0.11f, 0.13f, juce::Colour (0xffdce8ff), 0.10f, juce::Colour (0xffdbe9ff), 0.13f, 0.06f };
        default: return { 0.08f, 0.17f, juce::Colour (0xff78def4), 0.06f, juce::Colour (0xffa4ebff), 0.08f, 0.04f };
    }
}

// Tier 2 takes its outline from the button's own colour, so it follows toggling and hover; the
// lower tiers use a fixed translucent one.
juce::Colour tierOutline (int tier, juce::Colour base)
{
    switch (tier)
    {
        case 2:  return base.brighter (0.6f).withAlpha (0.72f);
        case 1:  return juce::Colour (0x30d5e5ff);
        default: return juce::Colour (0x20cce0ff);
    }
}

// The re-roll glyph: an open circle with an arrow head at its end, in a square of side size about centre.
void drawRerollGlyph (juce::Graphics& g, juce::Point<float> centre, float size)
{
    // The floors keep the glyph visible on small buttons. At size 18 the radius is 6.48 and the
    // stroke 1.98; below a size of about 12.7 the stroke stays at 1.4.
    const float radius = 0.36f * size, thickness = juce::jmax (1.4f, 0.11f * size);
    // Angles are in radians, clockwise from the top, so the circle is left open by 0.7 radians
    // (about 40 degrees) centred at twelve o'clock.
    const float start = 0.35f, end = juce::MathConstants<float>::twoPi - 0.35f;
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, start, end, true);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // The head at the arc's end, pointing along it (clockwise).
    const auto tip = centre.getPointOnCircumference (radius, end);
    // With angles counted from the top and y growing downwards, a point on the circle is (sin,
    // -cos) times the radius. Its derivative (cos, sin) is the direction of travel.
    const auto along = juce::Point<float> (std::cos (end), std::sin (end)); // clockwise tangent on screen
    const auto across = juce::Point<float> (-along.y, along.x);
    // The triangle reaches one head length past the arc's end and is 1.5 head lengths wide at its
    // base.
    const float head = juce::jmax (2.6f, 0.26f * size);
    juce::Path arrow;
    arrow.addTriangle (tip + along * head, tip - across * (0.75f * head), tip + across * (0.75f * head));
    g.fillPath (arrow);
}

// The whole text must match, so a label with anything beside the glyph is drawn as ordinary text.
// Escaped bytes keep the comparison independent of the source file's encoding.
bool isRerollGlyph (const juce::String& text)
{
    return text == juce::String (juce::CharPointer_UTF8 ("\xe2\x86\xbb"));
}

// y is an offset down from the top edge. The line stops short of both sides by the cut, which
// keeps it clear of the slanted corners.
void drawTopLine (juce::Graphics& g, juce::Rectangle<float> bounds, float cut, float y, float thickness,
                  juce::Colour colour)
{
    g.setColour (colour);
    g.drawLine (bounds.getX() + cut, bounds.getY() + y, bounds.getRight() - cut, bounds.getY() + y, thickness);
}
} // namespace

void TolvaneLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                               const juce::Colour& backgroundColour, bool over, bool down)
{
    // The half-pixel inset keeps outlines of up to one pixel, which are centred on this edge,
    // inside the component.
    const auto bounds = button.getLocalBounds().toFloat().reduced (0.5f);
    const auto minSide = juce::jmin (bounds.getWidth(), bounds.getHeight());
    // Three tenths of the shorter side, held between 8 and 13: a button 30 high has bounds of 29
    // and a radius of 8.7.
    const auto radius = juce::jlimit (8.0f, 13.0f, 0.3f * minSide);
    const auto toggled = button.getToggleState();
    const auto enabled = button.isEnabled();

    // The toggled colour wins over pressed, and pressed over hovered. A toggled button ignores the
    // colour passed in and gets no hover or press feedback from its base colour.
    auto base = backgroundColour;
    if (toggled)
        base = button.findColour (juce::TextButton::buttonOnColourId);
    else if (down)
        base = base.brighter (0.1f);
    else if (over)
        base = base.brighter (0.06f);

    // This skin shows no fill at rest, only a faint wash of its text colour when hovered, pressed
    // or toggled.
    if (flag (button, tolvane::skin::textActionButton))
    {
        const auto alpha = toggled ? 0.18f : down ? 0.13f : over ? 0.08f : 0.0f;
        if (alpha > 0.0f)
        {
            g.setColour (button.findColour (juce::TextButton::textColourOffId).withAlpha (alpha));
            g.fillRoundedRectangle (bounds.reduced (1.0f, 0.0f), 0.9f * radius);
        }
        return;
    }

    // Tabs have no background at all; their state shows only in drawButtonText.
    if (flag (button, tolvane::skin::topNavTab))
        return;

    // When both flags are set, the lane pad's values win in the choices below.
    const auto lanePad = flag (button, tolvane::skin::spaceLanePad);
    const auto mini = flag (button, tolvane::skin::spaceMiniButton);
    if (lanePad || mini)
    {
        const auto tier = tierOf (button);
        const auto hasTier = tier >= 0;
        const auto primary = flag (button, tolvane::skin::primaryAction);
        const auto look = tierLook (tier);
        // Lane pads get the larger corner. A shorter side of 40 gives 8 for a lane pad and 7.2 for
        // a mini button; makeChamferPath may still reduce it on small shapes.
        const auto cut = lanePad ? juce::jlimit (7.0f, 12.0f, 0.2f * minSide) : juce::jlimit (4.0f, 8.0f, 0.18f * minSide);
        const auto outlinePath = makeChamferPath (bounds, cut);

        // The tier comes first here, but the middle stop and the top line below test lanePad
        // first. A lane pad with a tier therefore takes its end colours from the tier and the rest
        // of its fill from the pad.
        float bright = 0.10f, dark = 0.12f;
        if (hasTier)        { bright = look.brighter; dark = look.darker; }
        else if (lanePad)   { bright = 0.14f; dark = 0.12f; }
        else if (primary)   { bright = 0.18f; dark = 0.05f; }

        // Runs from the top-left to the bottom-right corner. The middle stop is added before the
        // gradient is handed to the context.
        juce::ColourGradient gradient (base.brighter (bright), bounds.getTopLeft(), base.darker (dark),
                                       bounds.getBottomRight(), false);
        if (lanePad)
            gradient.addColour (0.46, base.interpolatedWith (juce::Colour (0xffeff5ff), toggled ? 0.10f : 0.04f));
        else if (hasTier)
            gradient.addColour (0.48, base.interpolatedWith (look.tint, look.tintAmount));
        else if (primary)
            gradient.addColour (0.48, base.interpolatedWith (juce::Colour (0xffddfbff), 0.24f));
        g.setGradientFill (gradient);
        g.fillPath (outlinePath);

        if (lanePad)
        {
            g.setColour (juce::Colour (0x10000000));
            g.strokePath (makeChamferPath (bounds.reduced (3.0f), juce::jmax (4.0f, cut - 2.0f)),
                          juce::PathStrokeType (0.8f));
            drawTopLine (g, bounds, cut, 4.0f, 1.4f,
                         (toggled ? juce::Colour (0xfff8fbff) : base.brighter (0.32f)).withAlpha (0.34f));
        }
        else if (hasTier)
        {
            drawTopLine (g, bounds, cut, 3.6f, 1.2f,
                         look.line.withAlpha (enabled ? look.lineAlpha : look.lineAlphaDisabled));
        }
        else if (primary)
        {
            drawTopLine (g, bounds, cut, 3.6f, 1.25f, juce::Colour (0xffeffdff).withAlpha (enabled ? 0.24f : 0.10f));
        }

        // The toggled outline is dark because it overrides the others, tier included. A primary
        // lane pad without a tier keeps the default.
        auto outline = juce::Colour (0x34dae5ff);
        if (toggled)
            outline = juce::Colour (0x28000000);
        else if (hasTier)
            outline = tierOutline (tier, base);
        else if (primary && ! lanePad)
            outline = base.brighter (0.78f).withAlpha (0.74f);
        g.setColour (outline);
        g.strokePath (outlinePath, juce::PathStrokeType (0.95f));
        return;
    }

    // No skin property matched: a plain rounded button with a weaker gradient.
    g.setGradientFill (juce::ColourGradient (base.brighter (0.06f), bounds.getTopLeft(), base.darker (0.08f),
                                             bounds.getBottomRight(), false));
    g.fillRoundedRectangle (bounds, radius);
    g.setColour (juce::Colour (toggled ? 0x18000000u : 0x26dae5ffu));
    g.drawRoundedRectangle (bounds, radius, 0.9f);
}

void TolvaneLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool over, bool down)
{
    const auto area = button.getLocalBounds();
    const auto height = (float) area.getHeight();
    const auto text = button.getButtonText().toUpperCase();
    const auto size = juce::jlimit (8.0f, 12.0f, 0.5f * height);
    const auto toggled = button.getToggleState();
    const auto enabled = button.isEnabled();
    const auto pageTab = flag (button, tolvane::skin::topNavTab);

    // Follows the same state steps as drawButtonBackground, 0.1 for pressed and 0.06 for hovered.
    // If they change there, they must change here too, or the ink is matched to a colour that
    // isn't drawn.
    auto fill = button.findColour (toggled ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);
    if (! toggled)
        fill = down ? fill.brighter (0.1f) : over ? fill.brighter (0.06f) : fill;

    // What the text stands on: a translucent fill over the dark panel (the ink follows the blend, not the tint);
    // the text-only skins have no fill of their own. Every ink below is raised until it stands out from it.
    const auto textOnly = pageTab || flag (button, tolvane::skin::textActionButton);
    // Optional ARGB colour for a button that stands on something other than the standard panel;
    // void means it was not set.
    const auto& backdrop = button.getProperties()[tolvane::ink::inkBackdropProperty];
    // The value passes through a 64-bit integer because an opaque ARGB colour, such as 0xff12192c,
    // is too large for a signed 32-bit one.
    const auto panel = backdrop.isVoid() ? tolvane::palette::panelColour : juce::Colour ((juce::uint32) (juce::int64) backdrop);
    const auto back = textOnly ? panel : panel.overlaidWith (fill);
    const auto legible = [back] (juce::Colour c) { return tolvane::ink::legibleInk (c, back); };

    // A light surface swaps the configured ink for a near-black one. Text action buttons are
    // judged by their fill colour, filled buttons by the blend over the panel, and page tabs keep
    // their own ink.
    auto ink = button.findColour (toggled ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    if ((textOnly ? fill : back).getPerceivedBrightness() > 0.72f && ! pageTab)
        ink = juce::Colour (0xff0b1220);
    // This holds only for the skins that use ink as it is. The others call withAlpha, which
    // replaces the alpha instead of multiplying it, so they set their own disabled value.
    if (! enabled)
        ink = ink.withAlpha (0.42f);

    if (flag (button, tolvane::skin::spaceLanePad))
    {
        g.setColour (legible (ink));
        g.setFont (makeDisplayFont (juce::jlimit (8.2f, 10.8f, 0.23f * height), juce::Font::bold, 0.08f));
        // The text sits in the lower part of the pad. At height 60 the inset leaves 48, and
        // removing 24 from the top leaves 24, enough for two lines at the font's limit of 10.8.
        auto box = area.reduced (10, 6);
        box.removeFromTop (juce::roundToInt (0.4f * height));
        g.drawFittedText (text, box, juce::Justification::bottomLeft, 2);
        return;
    }

    if (flag (button, tolvane::skin::textActionButton))
    {
        // Disabled is tested first, so hover and press have no effect on a disabled button's ink.
        const auto alpha = enabled ? (down ? 1.0f : over ? 0.96f : 0.88f) : 0.42f;
        g.setColour (legible (ink.withAlpha (alpha)));
        g.setFont (makeDisplayFont (juce::jlimit (7.6f, 10.0f, 0.42f * height), juce::Font::bold, 0.1f));
        g.drawText (text, area.reduced (4, 0), juce::Justification::centred, true);
        return;
    }

    if (pageTab)
    {
        // With no background to show the selection, the text carries it: 0.98 for the selected tab
        // against 0.58 for an idle one, with hover and press in between.
        const auto alpha = enabled ? (toggled ? 0.98f : down ? 0.92f : over ? 0.78f : 0.58f) : 0.38f;
        g.setColour (legible (ink.withAlpha (alpha)));
        g.setFont (makeDisplayFont (juce::jlimit (8.4f, 10.6f, 0.42f * height), juce::Font::bold, 0.12f));
        g.drawText (text, area.reduced (2, 0), juce::Justification::centred, true);
        return;
    }

    // Lane pads, text actions and page tabs have returned by now, so a tier set on one of them
    // doesn't reach this branch.
    if (const auto tier = tierOf (button); tier >= 0)
    {
        // Lower tiers are dimmed while idle; toggling brings them to full strength.
        const auto tierAlpha = tier == 0 ? 0.84f : tier == 1 ? 0.93f : 1.0f;
        const auto alpha = enabled ? (toggled ? 1.0f : tierAlpha) : 0.42f;
        g.setColour (legible (ink.withAlpha (alpha)));
        g.setFont (makeActionButtonFont (height));
        // The side padding grows with the height: a button 30 high leaves 10 pixels on each side.
        g.drawFittedText (text, area.reduced (juce::roundToInt (0.34f * height), 0), juce::Justification::centred, 1);
        return;
    }

    const auto compact = flag (button, tolvane::skin::compactGlyphButton);
    const auto mini = flag (button, tolvane::skin::spaceMiniButton);
    const auto primary = flag (button, tolvane::skin::primaryAction);
    // Compact wins over mini. A mini button 24 high has a size of 12 and a font of 10.08, or 10.56
    // if it is also primary.
    const auto scale = compact ? 0.90f : (mini && primary) ? 0.88f : mini ? 0.84f : 0.96f;
    g.setColour (legible (ink));
    // Drawn as a path, so its look doesn't depend on the font having the character. The ink must
    // be set before this, as the glyph uses the current colour.
    if (isRerollGlyph (text))
    {
        drawRerollGlyph (g, area.toFloat().getCentre(), juce::jmin ((float) area.getWidth(), height) * 0.62f);
        return;
    }
    g.setFont (makeDisplayFont (size * scale, juce::Font::bold, compact ? 0.0f : 0.045f));
    // Compact buttons let the text be squeezed to fit; the others cut it off with an ellipsis.
    if (compact)
        g.drawFittedText (text, area.reduced (1, 0), juce::Justification::centred, 1);
    else
        g.drawText (text, area, juce::Justification::centred, true);
}

// Tries the checkbox skin, then the mini skin, then falls back to a plain rounded one.
void TolvaneLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool over, bool down)
{
    const auto text = button.getButtonText().toUpperCase();
    const auto toggled = button.getToggleState();
    const auto enabled = button.isEnabled();

    if (flag (button, tolvane::skin::checkboxToggle))
    {
        const auto bounds = button.getLocalBounds().toFloat().reduced (1.0f);
        // The side is a whole number from 9 to 14. In a toggle 20 high the bounds are 18, so the
        // box is 14 with 2 pixels above it.
        const auto s = std::floor (juce::jlimit (9.0f, 14.0f, bounds.getHeight()));
        auto box = juce::Rectangle<float> (bounds.getX() + 1.0f,
                                           bounds.getY() + std::floor ((bounds.getHeight() - s) * 0.5f), s, s);
        // Without a label the box moves from the left edge to the middle of the component.
        if (text.isEmpty())
            box = box.withCentre (bounds.getCentre());

        // Hover is shown only while unticked; the ticked colours replace it.
        auto fill = button.findColour (juce::TextButton::buttonColourId);
        auto outline = juce::Colour (0xffdae5ff);
        if (toggled)
        {
            fill = button.findColour (juce::TextButton::buttonOnColourId);
            outline = juce::Colours::black;
        }
        else if (over)
        {
            fill = fill.brighter (0.06f);
            outline = outline.brighter (0.12f);
        }

        const auto a = enabled ? 1.0f : 0.45f;
        // The label stands beside the box, so its contrast is judged against the panel and not
        // against the fill.
        const auto back = tolvane::palette::panelColour;
        g.setColour (fill.withAlpha (a));
        g.fillRoundedRectangle (box, 0.28f * s);
        g.setColour (outline.withAlpha (a));
        g.drawRoundedRectangle (box, 0.28f * s, 0.9f);

        if (toggled)
        {
            // The points are fractions of the side, so the tick scales with the box. At 14 it runs
            // from (3.2, 7.4) down to (6.3, 10.6) and up to (11.2, 3.6), measured from the box's
            // corner.
            juce::Path tick;
            tick.startNewSubPath (box.getX() + 0.23f * s, box.getY() + 0.53f * s);
            tick.lineTo (box.getX() + 0.45f * s, box.getBottom() - 0.24f * s);
            tick.lineTo (box.getRight() - 0.20f * s, box.getY() + 0.26f * s);
            g.setColour (juce::Colour (0xff0d1220).withAlpha (a));
            g.strokePath (tick, juce::PathStrokeType (juce::jlimit (1.5f, 1.9f, 0.13f * s),
                                                      juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        if (text.isNotEmpty())
        {
            g.setColour (tolvane::ink::legibleInk (button.findColour (juce::ToggleButton::textColourId).withAlpha (a), back));
            g.setFont (makeDisplayFont (8.8f, juce::Font::bold, 0.03f));
            const auto textArea = bounds.withTrimmedLeft (box.getRight() + 8.0f).toNearestInt();
            g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1);
        }
        return;
    }

    if (flag (button, tolvane::skin::spaceMiniToggle))
    {
        const auto bounds = button.getLocalBounds().toFloat().reduced (0.5f);
        auto fill = juce::Colour (0xfff2f5ff);
        // Hover and press add up here, unlike on the text buttons, so a pressed toggle under the
        // mouse is brightened twice. The lit state has no such feedback.
        if (! toggled)
        {
            fill = juce::Colour (0xff121a2d);
            if (down)
                fill = fill.brighter (0.12f);
            if (over)
                fill = fill.brighter (0.08f);
        }
        const auto a = enabled ? 1.0f : 0.42f;
        // A shorter side of 25 gives a cut of 5.5; the limits are 4 and 7.
        const auto path = makeChamferPath (bounds, juce::jlimit (4.0f, 7.0f,
                                                                0.22f * juce::jmin (bounds.getWidth(), bounds.getHeight())));
        g.setGradientFill (juce::ColourGradient (fill.brighter (0.08f), bounds.getTopLeft(), fill.darker (0.1f),
                                                 bounds.getBottomRight(), false));
        g.fillPath (path);
        g.setColour ((toggled ? juce::Colours::black : juce::Colour (0xffdae5ff)).withAlpha (a));
        g.strokePath (path, juce::PathStrokeType (0.9f));
        g.setColour (tolvane::ink::legibleInk (juce::Colour (toggled ? 0xff0d1220u : 0xffeef3ffu).withAlpha (a),
                                               tolvane::palette::panelColour.overlaidWith (fill.withAlpha (a))));
        g.setFont (makeDisplayFont (8.0f, juce::Font::bold, 0.05f));
        g.drawFittedText (text, button.getLocalBounds(), juce::Justification::centred, 1);
        return;
    }

    // The fallback has fixed colours that depend on the toggle state alone.
    const auto bounds = button.getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (juce::Colour (toggled ? 0xffedf2ffu : 0xff12192cu));
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (juce::Colour (toggled ? 0x18000000u : 0x26dae5ffu));
    g.drawRoundedRectangle (bounds, 6.0f, 0.9f);
    g.setColour (juce::Colour (toggled ? 0xff0d1220u : 0xffeef3ffu));
    g.setFont (makeDisplayFont (9.6f, juce::Font::bold, 0.04f));
    g.drawFittedText (text, button.getLocalBounds(), juce::Justification::centred, 1);
}
