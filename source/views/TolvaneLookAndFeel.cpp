/*
 * Sets the default dark colours and paints combo boxes, text editors and sliders, and supplies the
 * font, outline and text-fitting helpers that the button painting also uses. Colours set in the
 * constructor are defaults: a component that sets the same id itself overrides them where the
 * painting asks that component for its colour. A combo box's text is a label created here,
 * restyled whenever it is positioned, and painted by its own paint method. Per-box options are
 * read from the box's properties at the time of use.
 */
#include "views/TolvaneLookAndFeel.h"

// Starts from JUCE's dark scheme, so ids not listed here keep that scheme's values.
TolvaneLookAndFeel::TolvaneLookAndFeel()
    : juce::LookAndFeel_V4 (juce::LookAndFeel_V4::getDarkColourScheme())
{
    setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xff060913));
    setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xffe9efff));
    setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0x35cdd8ff));
    setColour (juce::Slider::thumbColourId, juce::Colour (0xffe9efff));
    setColour (juce::Label::textColourId, juce::Colour (0xfff5f7ff));
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff10192d));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0x26d7e1ff));
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0x66888dff));
    // The off and on colours are reversed pairs: light text on a dark fill, and dark text on a
    // light fill once toggled.
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff12192c));
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xfff2f5ff));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xffeef3ff));
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xff0d1220));
    setColour (juce::ToggleButton::textColourId, juce::Colour (0xffeef3ff));
}

//==============================================================================
juce::Font TolvaneLookAndFeel::makeDisplayFont (float height, int styleFlags, float extraKerning)
{
    juce::Font font (height, styleFlags);
    // The kerning is a proportion of the font height, so 0.05 at height 12 adds 0.6 pixels after
    // each character.
    font.setExtraKerningFactor (extraKerning);
    return font;
}

juce::Font TolvaneLookAndFeel::makeActionButtonFont (float buttonHeight)
{
    // The limits apply before the 0.86 factor, so the result lies between 6.88 and 10.32; the
    // upper end is reached at a button height of 24.
    return makeDisplayFont (juce::jlimit (8.0f, 12.0f, 0.5f * buttonHeight) * 0.86f, juce::Font::bold, 0.06f);
}

float TolvaneLookAndFeel::measureTextWidth (const juce::Font& font, const juce::String& text)
{
    // Returns a fractional width, so the comparison in truncateTextToFit isn't affected by
    // rounding.
    return font.getStringWidthFloat (text);
}

// Builds an eight-sided outline, clockwise from the top edge. The cut is limited to 0.28 of the
// shorter side, so two cuts never use up an edge: asked for 12 on a 100 by 30 shape, it uses 8.4.
juce::Path TolvaneLookAndFeel::makeChamferPath (juce::Rectangle<float> r, float cut)
{
    const auto c = juce::jmin (cut, 0.28f * juce::jmin (r.getWidth(), r.getHeight()));
    const auto x = r.getX(), y = r.getY(), right = r.getRight(), bottom = r.getBottom();
    juce::Path path;
    path.startNewSubPath (x + c, y);
    path.lineTo (right - c, y);
    path.lineTo (right, y + c);
    path.lineTo (right, bottom - c);
    path.lineTo (right - c, bottom);
    path.lineTo (x + c, bottom);
    path.lineTo (x, bottom - c);
    path.lineTo (x, y + c);
    path.closeSubPath();
    return path;
}

// Works on its own copy of the text and returns an empty string when there is no text or no width.
juce::String TolvaneLookAndFeel::truncateTextToFit (juce::String text, const juce::Font& font, int width)
{
    if (text.isEmpty() || width <= 0)
        return {};

    const auto available = (float) width;
    // Tested without the dots first, so text that just fits is returned whole.
    if (available >= measureTextWidth (font, text))
        return text;

    const juce::String dots ("...");
    // Measures again with the dots after each dropped character. The loop ends when the rest fits
    // or nothing is left.
    while (text.isNotEmpty() && measureTextWidth (font, text + dots) > available)
        text = text.dropLastCharacters (1);

    // If not even one character fits, the dots are returned alone, and these may be wider than the
    // given width.
    if (text.isEmpty())
        return dots;
    // Trailing spaces go before the dots are added, so a cut after "Low " gives "Low..." without a
    // gap.
    return text.trimEnd() + dots;
}

//==============================================================================
juce::Font TolvaneLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // Both values are optional, and a box without them gets height 11 and kerning 0.01.
    const auto& props = box.getProperties();
    const auto height = (double) props.getWithDefault (tolvane::skin::comboFontHeight, 11.0);
    const auto kerning = (double) props.getWithDefault (tolvane::skin::comboFontKerning, 0.01);
    return makeDisplayFont ((float) height, juce::Font::bold, (float) kerning);
}

juce::Font TolvaneLookAndFeel::getLabelFont (juce::Label& label)
{
    // A label 30 high gets a font of 13.2; the limits of 9 and 18 take over at heights below about
    // 20 and above about 41.
    return makeDisplayFont (juce::jlimit (9.0f, 18.0f, 0.44f * (float) label.getHeight()), juce::Font::bold, 0.05f);
}

namespace
{
// Shared by creation and positioning, so changed colours, justification or font properties reach
// the label at the next layout.
void styleComboLabel (TolvaneLookAndFeel& lf, juce::ComboBox& box, juce::Label& label)
{
    label.setFont (lf.getComboBoxFont (box));
    label.setJustificationType (box.getJustificationType());
    label.setColour (juce::Label::textColourId, box.findColour (juce::ComboBox::textColourId));
}
} // namespace

juce::Label* TolvaneLookAndFeel::createComboBoxTextBox (juce::ComboBox& box)
{
    // The combo box takes ownership of the returned label.
    auto* label = new ComboBoxLabel();
    styleComboLabel (*this, box, *label);
    // Clicks pass through the label to the combo box, so pressing on the text opens the list too.
    label->setInterceptsMouseClicks (false, false);
    return label;
}

void TolvaneLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Leaves 9 pixels on the left and 29 on the right for the arrow of drawComboBox. In a box 120
    // wide the text ends at 91 and the arrow spans 101.5 to 109.5.
    label.setBounds (box.getLocalBounds().reduced (9, 1).withTrimmedRight (20));
    styleComboLabel (*this, box, label);
    label.setTooltip (box.getText());
}

void TolvaneLookAndFeel::ComboBoxLabel::paint (juce::Graphics& g)
{
    auto text = getText();
    // The text can change without a new layout, so the tooltip is brought up to date here. It must
    // happen before the shortening below, so that the tooltip holds the full text.
    if (getTooltip() != text)
        setTooltip (text);

    const auto area = getLocalBounds().reduced (0, 1);
    // Shortening with truncateTextToFit is opt-in per box, and a label outside a combo box is left
    // alone.
    if (auto* box = findParentComponentOfClass<juce::ComboBox>())
        if ((bool) box->getProperties().getWithDefault (tolvane::skin::comboUseEllipsis, false))
            text = truncateTextToFit (text, getFont(), area.getWidth());

    // Multiplying keeps any transparency the colour already has, where setting the alpha would
    // discard it.
    g.setColour (findColour (juce::Label::textColourId).withMultipliedAlpha (isEnabled() ? 1.0f : 0.45f));
    g.setFont (getFont());
    g.drawText (text, area, getJustificationType(), true);
}

// The pressed state and the button rectangle are ignored; the arrow is placed from the right edge
// of the box.
void TolvaneLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                       juce::ComboBox& box)
{
    const auto bounds = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (0.5f);
    const auto bg = box.findColour (juce::ComboBox::backgroundColourId);
    g.setGradientFill (juce::ColourGradient (bg.brighter (0.05f), bounds.getTopLeft(),
                                             bg.darker (0.06f), bounds.getBottomRight(), false));
    g.fillRoundedRectangle (bounds, 9.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (bounds, 9.0f, 0.9f);

    // Any change to the arrow's position or width has to fit the space that positionComboBoxText
    // reserves.
    const auto cx = bounds.getRight() - 14.0f;
    const auto cy = bounds.getCentreY();
    juce::Path arrow;
    arrow.startNewSubPath (cx - 4.0f, cy - 2.0f);
    arrow.lineTo (cx, cy + 2.5f);
    arrow.lineTo (cx + 4.0f, cy - 2.0f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.strokePath (arrow, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

//==============================================================================
void TolvaneLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    // The same inset and corner radius as in drawTextEditorOutline, so fill and outline share one
    // edge.
    const auto bounds = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (0.5f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff12192c), 0.0f, 0.0f,
                                             juce::Colour (0xff0d1424), 0.0f, (float) height, false));
    g.fillRoundedRectangle (bounds, 9.0f);
}

void TolvaneLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    const auto bounds = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (0.5f);
    // A fixed colour, so keyboard focus doesn't change the outline.
    g.setColour (juce::Colour (0x26d7e1ff));
    g.drawRoundedRectangle (bounds, 9.0f, 0.9f);
}

//==============================================================================
void TolvaneLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float, float, juce::Slider::SliderStyle, juce::Slider&)
{
    // Lays out a horizontal slider whatever the style; the style and the minimum and maximum
    // positions are not used.
    const auto area = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (1.0f, 2.0f);
    const auto track = area.withSizeKeepingCentre (area.getWidth(), 6.0f);

    g.setColour (juce::Colour (0xff12192c));
    g.fillRoundedRectangle (track, 3.0f);
    g.setColour (juce::Colour (0x2ed7e1ff));
    g.drawRoundedRectangle (track, 3.0f, 0.8f);

    // sliderPos is an x coordinate here, not a proportion, so the track's left edge is subtracted.
    // With the track at 1 and the slider at 51 the bar is 50 wide. The limit keeps the bar inside
    // the track.
    const auto valueBar = track.withWidth (juce::jlimit (0.0f, track.getWidth(), sliderPos - track.getX()));
    // At the minimum the bar has no width, and its gradient would have no horizontal extent.
    if (valueBar.getWidth() > 0.0f)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff62ccff), valueBar.getTopLeft(),
                                                 juce::Colour (0xffe8f1ff), valueBar.getBottomRight(), false));
        g.fillRoundedRectangle (valueBar, 3.0f);
    }

    // The thumb follows the track height: a track of 6 gives a radius of 5.7, so it is 11.4
    // across.
    const auto t = juce::jlimit (4.0f, 6.0f, 0.95f * track.getHeight());
    const auto thumb = juce::Rectangle<float> (2.0f * t, 2.0f * t).withCentre ({ sliderPos, track.getCentreY() });
    g.setColour (juce::Colour (0xffeff4ff));
    g.fillEllipse (thumb);
    g.setColour (juce::Colour (0x3864cfff));
    g.drawEllipse (thumb, 0.8f);
}

void TolvaneLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // The inset leaves room for the value dot, which is centred on the dial's rim and reaches 3
    // pixels beyond it.
    const auto area = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (5.0f);
    const auto d = juce::jmin (area.getWidth(), area.getHeight());
    const auto dial = juce::Rectangle<float> (d, d).withCentre (area.getCentre());
    const auto r = d * 0.5f;
    const auto c = dial.getCentre();
    // Here sliderPos is a proportion from 0 to 1, unlike in drawLinearSlider. Angles are in
    // radians, clockwise from the top.
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    // The stroke grows with the dial: a radius of 20 gives 2, within limits of 1.4 and 2.2.
    const auto s = juce::jlimit (1.4f, 2.2f, 0.1f * r);

    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
    const auto outline = slider.findColour (juce::Slider::rotarySliderOutlineColourId);
    const auto thumb = slider.findColour (juce::Slider::thumbColourId);
    const juce::PathStrokeType arcStroke (s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    // The face comes first, since everything after it is painted on top.
    juce::ColourGradient face (juce::Colour (0xfa131929), c.x, dial.getY(), juce::Colour (0xfa090d17), c.x,
                               dial.getBottom(), false);
    face.addColour (0.55, juce::Colour (0xff0f1524));
    g.setGradientFill (face);
    g.fillEllipse (dial);

    g.setColour (outline.withAlpha (0.82f));
    g.drawEllipse (dial, 1.0f);

    juce::Path track;
    track.addCentredArc (c.x, c.y, r, r, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (outline.withAlpha (0.34f));
    g.strokePath (track, arcStroke);

    juce::Path innerTrack;
    innerTrack.addCentredArc (c.x, c.y, 0.78f * r, 0.78f * r, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (juce::Colour (0x16121a2b));
    g.strokePath (innerTrack, juce::PathStrokeType (0.8f * s, juce::PathStrokeType::curved,
                                                    juce::PathStrokeType::rounded));

    // At the minimum there is no arc to draw, and the dot alone marks the value on the rim.
    if (angle != rotaryStartAngle)
    {
        juce::Path value;
        value.addCentredArc (c.x, c.y, r, r, 0.0f, rotaryStartAngle, angle, true);
        juce::ColourGradient valueFill (fill.brighter (0.32f), c.x - r, c.y - 0.2f * r, thumb, c.x + r, c.y + r,
                                        false);
        valueFill.addColour (0.55, fill.interpolatedWith (thumb, 0.45f));
        g.setGradientFill (valueFill);
        g.strokePath (value, juce::PathStrokeType (s + 0.25f, juce::PathStrokeType::curved,
                                                   juce::PathStrokeType::rounded));
    }

    // cos and sin count from three o'clock, the dial from twelve, hence the quarter turn. An angle
    // of 0 puts the dot at (c.x, c.y - r).
    const auto dot = juce::Point<float> (c.x + r * std::cos (angle - juce::MathConstants<float>::halfPi),
                                         c.y + r * std::sin (angle - juce::MathConstants<float>::halfPi));
    g.setColour (thumb.withAlpha (0.94f));
    g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (dot));

    juce::Path pointer;
    // Built pointing up around the origin and then rotated before it is moved to the centre; the
    // other order would swing it around the component's corner. At radius 25 it runs from 18 to
    // 9.5 pixels from the centre.
    pointer.addRoundedRectangle (-0.95f, 7.0f - r, 1.9f, 0.34f * r, 0.95f);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (c.x, c.y));
    g.setColour (thumb);
    g.fillPath (pointer);

    // Painted last so that it covers the inner end of the pointer: at radius 25 the cap reaches
    // 10.5 pixels out and hides the last pixel of it.
    const auto cap = juce::Rectangle<float> (0.84f * r, 0.84f * r).withCentre (c);
    g.setColour (juce::Colour (0xff1a2031));
    g.fillEllipse (cap);
    g.setColour (juce::Colour (0x28ffffff));
    g.drawEllipse (cap, 0.8f);
}
