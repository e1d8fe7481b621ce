/*
 * Paints two live meters from the values passed in on each call and keeps no state between calls.
 * paintOutputMeter picks a size class from the height, slices its rectangle from the edges
 * inwards, takes its words from outputMeterTexts and hands both bars to paintOutputMeterRow.
 * paintBeatboxTray draws the tray panel first, then the indicator and input meter over it, passing
 * them the clamped reveal to scale their alphas. The text and look functions draw nothing, so what
 * a meter says is decided apart from the painting.
 */
#include "editor/MeterPainting.h"

#include "editor/EditorDrawing.h"
#include "views/EditorPalette.h"
#include "views/TolvaneLookAndFeel.h"

using namespace tolvane::palette;

namespace
{
juce::Font boldFont (float height, float kerning)
{
    return TolvaneLookAndFeel::makeDisplayFont (height, juce::Font::bold, kerning);
}

// Both flags come from one height in paintOutputMeter, so tiny implies compact: 60 px sets compact
// alone, 40 px sets both. A choice among three values therefore has to test tiny before compact.
struct MeterSize
{
    bool compact = false, tiny = false;
};

// One bar of the output meter: track, gradient fill on a linear gain scale, an optional marker, its label.
void paintOutputMeterRow (juce::Graphics& g, MeterSize size, juce::Rectangle<float> row, float value, juce::Colour start,
                          juce::Colour end, const juce::String& label, bool marker)
{
    auto bar = row;
    juce::Rectangle<float> labelArea;
    // In the small sizes the label gets its own strip left of the bar. At the regular size the bar
    // keeps the full row and the label is drawn on top of it.
    if (size.compact)
    {
        labelArea = bar.removeFromLeft (size.tiny ? 18.0f : 20.0f);
        bar = bar.reduced (0.0f, 0.6f);
    }

    const auto radius = size.compact ? 3.0f : 4.0f;
    g.setColour (juce::Colour (0xff0e1727));
    g.fillRoundedRectangle (bar, radius);
    g.setColour (dockStrokeColour.withAlpha (0.42f));
    g.drawRoundedRectangle (bar, radius, 0.9f);

    // The caller lets gains up to 2 through, so this clamp keeps fill and marker inside the track:
    // 1.6 fills the bar, and 0.5, about -6 dB, fills half.
    const auto v = juce::jlimit (0.0f, 1.0f, value);
    if (v > 0.001f)
    {
        auto fill = bar.reduced (1.0f);
        fill.setWidth (fill.getWidth() * v);
        // The gradient spans the filled part alone, so the end colour sits at the tip whatever the
        // level. The width must be set before this: a 100 px fill at 0.25 ends its gradient after
        // 25 px.
        g.setGradientFill (juce::ColourGradient (start, fill.getX(), fill.getCentreY(), end, fill.getRight(),
                                                 fill.getCentreY(), false));
        g.fillRoundedRectangle (fill, size.compact ? 2.0f : 3.0f);
    }

    if (marker)
    {
        // The position is measured on the whole bar, not on the fill inset by 1 px. The marker has
        // no minimum level, so at zero it stands on the left edge.
        const auto x = bar.getX() + bar.getWidth() * v;
        g.setColour (juce::Colour (0xfff8fbff).withAlpha (0.92f));
        g.drawLine (x, bar.getY() - 1.0f, x, bar.getBottom() + 1.0f, 1.2f);
    }

    // The label comes last because at the regular size it would otherwise be hidden by the fill.
    g.setColour (dimTextColour.withAlpha (0.74f));
    g.setFont (boldFont (size.tiny ? 6.0f : size.compact ? 6.6f : 7.6f, 0.08f));
    if (size.compact)
        g.drawFittedText (label, labelArea.toNearestInt(), juce::Justification::centredLeft, 1, 0.0f);
    else
        g.drawText (label, bar.withTrimmedLeft (4.0f), juce::Justification::centredLeft, true);
}

void paintCaptureIndicator (juce::Graphics& g, const BeatboxTrayPaint& tray, float t)
{
    const auto look = captureIndicatorLook (tray.captureState, tray.countInBeats);
    // The flash is clamped and then scaled by the reveal, so the metronome pulse fades in and out
    // with the tray. At a reveal of 0.5 a full flash counts as 0.5.
    const auto f = juce::jlimit (0.0f, 1.0f, tray.metronomeFlash) * t;
    const auto ind = tray.indicator.toFloat().reduced (1.0f);

    drawAmbientBloom (g, ind.getCentre(), ind.getWidth() * (0.42f + 0.1f * f), look.accent);
    // The share of accent in the fill runs from 0.26 to 0.48 while recording and from 0.18 to 0.36
    // in the other states, so recording stands out even between beats.
    const auto mix = tray.captureState == 2 ? 0.26f + 0.22f * f : 0.18f + 0.18f * f;
    const auto fill = stripColour.interpolatedWith (look.accent.withAlpha (0.92f), mix).withAlpha (t * 0.96f);
    const auto outline = look.accent.withAlpha ((0.42f + 0.36f * f) * t);
    drawRoundedPanelAt (g, ind, 12.0f, fill, outline, true, 2502, (0.38f + 0.26f * f) * t, tray.timeSeconds);

    g.setColour (textColour.withAlpha (t * 0.96f));
    g.setFont (boldFont (look.fontHeight, look.kerning));
    g.drawFittedText (look.text, ind.toNearestInt(), juce::Justification::centred, 1, 0.9f);
}

void paintInputMeter (juce::Graphics& g, const BeatboxTrayPaint& tray, float t)
{
    const auto r = tray.inputMeter.toFloat();
    drawRoundedPanelAt (g, r, 10.0f, juce::Colour (0xc40b1220), dockStrokeColour.withAlpha (t * 0.42f), false, 0, 1.0f,
                        tray.timeSeconds);

    const auto peakPos = inputMeterPosition (tray.inputPeak);
    const auto rmsPos = inputMeterPosition (tray.inputRms);
    // The hot test uses the raw peak gain, not the mapped position. 0.985 is about -0.13 dB, so
    // the colours change just before full scale.
    const auto hot = tray.inputPeak >= 0.985f;

    auto inner = r.reduced (7.0f);
    const auto label = inner.removeFromLeft (18.0f);
    inner.removeFromLeft (4.0f);
    const auto bar = inner.reduced (0.0f, 1.0f);

    g.setColour (dimTextColour.withAlpha (t * 0.82f));
    g.setFont (boldFont (7.1f, 0.08f));
    g.drawText ("IN", label, juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0xff0e1727).withAlpha (t * 0.96f));
    g.fillRoundedRectangle (bar, 4.0f);
    g.setColour ((hot ? juce::Colour (0xfffb7185) : dockStrokeColour).withAlpha (t * 0.38f));
    g.drawRoundedRectangle (bar, 4.0f, 0.9f);

    // The fill shows the RMS level and the line below shows the peak. Neither position is clamped
    // here, so both rely on inputMeterPosition returning values from 0 to 1.
    if (rmsPos > 0.001f)
    {
        auto fill = bar.reduced (1.0f);
        fill.setWidth (fill.getWidth() * rmsPos);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff38bdf8), fill.getX(), fill.getCentreY(),
                                                 hot ? juce::Colour (0xfffb7185) : juce::Colour (0xffa3e635),
                                                 fill.getRight(), fill.getCentreY(), false));
        g.fillRoundedRectangle (fill, 3.0f);
    }
    // Unlike the output meter's marker, this one disappears at silence instead of resting on the
    // left edge.
    if (peakPos > 0.001f)
    {
        const auto x = bar.getX() + bar.getWidth() * peakPos;
        g.setColour ((hot ? juce::Colour (0xffffd5dd) : juce::Colour (0xfff8fbff)).withAlpha (t * 0.94f));
        g.drawLine (x, bar.getY() - 0.8f, x, bar.getBottom() + 0.8f, 1.2f);
    }
}
} // namespace

// The clipping flag and the status line follow the clip hold alone, while the read-out also says
// "CLIP" for a peak of 0 dB or more. A peak of 0.5 with no hold reads "-6.0 dB".
OutputMeterTexts outputMeterTexts (float peakGain, float clipHold)
{
    OutputMeterTexts texts;
    texts.clipping = clipHold > 0.35f;
    const auto peak = juce::jlimit (0.0f, 2.0f, peakGain);
    // A gain of 0.0001 is -80 dB. At or below it the -96 only serves to fail the 0 dB test, and
    // the read-out then becomes "-inf dB" instead of a number.
    const auto peakDb = peak > 0.0001f ? juce::Decibels::gainToDecibels (peak, -100.0f) : -96.0f;
    texts.readout = texts.clipping || peakDb >= 0.0f ? juce::String ("CLIP")
                  : peak <= 0.0001f                  ? juce::String ("-inf dB")
                                                     : juce::String (peakDb, 1) + " dB";
    texts.status = texts.clipping ? "Output clipped" : "Output safe";
    return texts;
}

CaptureIndicatorLook captureIndicatorLook (int captureState, int countInBeats)
{
    switch (captureState)
    {
        // The count is floored at 1, so a count-in that has reached zero still shows a beat
        // number.
        case 1:  return { juce::Colour (0xff8fb7ff), juce::String (juce::jmax (1, countInBeats)), 14.6f, 0.1f };
        case 2:  return { juce::Colour (0xfffb7185), "REC", 11.0f, 0.08f };
        case 3:  return { juce::Colour (0xffa3e635), "READY", 8.4f, 0.04f };
        case 4:  return { juce::Colour (0xfff59e0b), "ERR", 11.0f, 0.08f };
        // Any state outside 1 to 4 gets the idle look.
        default: return { juce::Colour (0xff8fb7ff), "MIC", 9.6f, 0.06f };
    }
}

void paintOutputMeter (juce::Graphics& g, juce::Rectangle<float> m, float peakGain, float rmsGain, float clipHold)
{
    if (m.isEmpty())
        return;

    drawRoundedPanelAt (g, m, 16.0f, juce::Colour (0xcc0a1120), dockStrokeColour.withAlpha (0.70f), false, 0, 1.0f, 0.0);

    const auto texts = outputMeterTexts (peakGain, clipHold);
    const auto peak = juce::jlimit (0.0f, 2.0f, peakGain), rms = juce::jlimit (0.0f, 2.0f, rmsGain);
    MeterSize size;
    // Both limits apply to the outer height, before any padding is taken off.
    size.compact = m.getHeight() < 70.0f;
    size.tiny = m.getHeight() < 48.0f;

    auto inner = m.reduced (size.compact ? 7.0f : 10.0f, size.compact ? 5.0f : 8.0f);
    auto header = inner.removeFromTop (size.tiny ? 10.0f : size.compact ? 12.0f : 16.0f);

    g.setColour (dimTextColour.withAlpha (0.88f));
    g.setFont (boldFont (size.tiny ? 7.1f : size.compact ? 7.8f : 8.8f, size.compact ? 0.08f : 0.10f));
    g.drawText ("OUT", header.removeFromLeft (size.compact ? 26.0f : 32.0f), juce::Justification::centredLeft, true);
    g.setColour (texts.clipping ? juce::Colour (0xfff97373) : dimTextColour.withAlpha (0.8f));
    g.setFont (boldFont (size.tiny ? 6.6f : size.compact ? 7.1f : 8.0f, 0.06f));
    g.drawText (texts.readout, header, juce::Justification::centredRight, true);

    inner.removeFromTop (size.tiny ? 1.0f : size.compact ? 2.0f : 4.0f);

    juce::Rectangle<float> rmsRow, peakRow, statusRow;
    if (! size.compact)
    {
        // The fixed rows need 32 px. At the smallest regular height, 70 px, padding, header and
        // gap leave 34, so they fit.
        rmsRow = inner.removeFromTop (10.0f);
        peakRow = inner.removeFromTop (10.0f);
        statusRow = inner.removeFromTop (12.0f);
    }
    else
    {
        if (! size.tiny)
        {
            // The status row is cut off before the bars share the rest. A 60 px meter has 36 px
            // here, 26 after the status row and its gap, and so two 12 px bars with 2 px between
            // them.
            statusRow = inner.removeFromBottom (9.0f);
            inner.removeFromBottom (1.0f);
        }
        const auto gap = size.tiny ? 1.0f : 2.0f;
        // Rounding down keeps the RMS row a whole number of pixels when the heights are whole; the
        // peak row takes the remainder, so at 61 px the bars are 12 and 13 px high.
        rmsRow = inner.removeFromTop (std::floor ((inner.getHeight() - gap) / 2.0f));
        inner.removeFromTop (gap);
        peakRow = inner;
    }

    paintOutputMeterRow (g, size, rmsRow, rms, juce::Colour (0xff4dd2ff), juce::Colour (0xffd9f7ff), "RMS", false);
    paintOutputMeterRow (g, size, peakRow, peak, juce::Colour (0xffa78bfa), juce::Colour (0xfff5f7ff), "PEAK", true);

    // The tiny size never assigns a status row, so it ends here.
    if (statusRow.isEmpty())
        return;
    const auto dotArea = statusRow.removeFromLeft (size.compact ? 9.0f : 10.0f);
    const auto diameter = size.compact ? 6.0f : 7.0f;
    const auto dot = juce::Rectangle<float> (diameter, diameter).withCentre (dotArea.getCentre());
    g.setColour (texts.clipping ? juce::Colour (0xffef4444) : juce::Colour (0xff334155));
    g.fillEllipse (dot);
    g.setColour (texts.clipping ? juce::Colour (0xffffc8c8) : dockStrokeColour.withAlpha (0.45f));
    g.drawEllipse (dot, 1.0f);
    g.setColour (dimTextColour.withAlpha (0.76f));
    g.setFont (boldFont (size.compact ? 6.8f : 7.8f, 0.06f));
    g.drawFittedText (texts.status, statusRow.toNearestInt(), juce::Justification::centredLeft, 1, 0.0f);
}

void paintBeatboxTray (juce::Graphics& g, const BeatboxTrayPaint& tray)
{
    if (tray.reveal <= 0.01f || tray.tray.isEmpty())
        return;

    // The lower limit has been tested above; the clamp stops a reveal that overshoots 1 from
    // pushing the alphas past their intended values.
    const auto t = juce::jlimit (0.0f, 1.0f, tray.reveal);
    const auto area = tray.tray.toFloat();
    drawAmbientBloom (g, { area.getCentreX(), area.getCentreY() + 1.0f }, 0.48f * area.getWidth(), warmGlowColour);
    drawRoundedPanelAt (g, area, 18.0f, stripColour.withAlpha (t * 0.8f), dockStrokeColour.withAlpha (t * 0.42f), true,
                        2501, t * 0.54f, tray.timeSeconds);
    // Each part is optional on its own: an empty rectangle leaves it out without affecting the
    // other.
    if (! tray.indicator.isEmpty())
        paintCaptureIndicator (g, tray, t);
    if (! tray.inputMeter.isEmpty())
        paintInputMeter (g, tray, t);
}
