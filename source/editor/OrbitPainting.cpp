/*
 * Draws the text, divider and HUD that sit beneath ORBIT's controls, and the kick-duck meter bar.
 * One set of row rectangles feeds two layers, labels and HUD, which fade in and slide up on
 * staggered parts of the same reveal value. The HUD background goes through the panel callback,
 * while texts and the HUD dot are drawn directly and then reported to the cover callback. The
 * meter uses the HUD's reveal curve, so bar and HUD move together. Nothing is kept between calls.
 */
#include "editor/OrbitPainting.h"

#include "editor/EditorDrawing.h"
#include "editor/PageLayout.h"
#include "views/EditorPalette.h"
#include "views/TolvaneLookAndFeel.h"

using namespace tolvane::palette;

namespace
{
juce::Font orbitFont (float height, bool bold, float kerning)
{
    return TolvaneLookAndFeel::makeDisplayFont (height, bold ? juce::Font::bold : juce::Font::plain, kerning);
}

// Runs draw at an opacity and slid down by an offset; nothing at opacity 0.
void withRevealLayer (juce::Graphics& g, float opacity, float offset, const std::function<void()>& draw)
{
    if (opacity <= 0.0f)
        return;
    // Restores the graphics state on every return below, so the translation does not leak into the
    // next layer.
    juce::Graphics::ScopedSaveState state (g);
    if (offset > 0.0f)
        g.addTransform (juce::AffineTransform::translation (0.0f, offset));
    if (opacity >= 1.0f)
    {
        draw();
        return;
    }
    // A transparency layer fades the group as one picture; lowering each colour's alpha instead
    // would let overlapping shapes show through each other. At full opacity the branch above skips
    // the layer.
    g.beginTransparencyLayer (opacity);
    draw();
    g.endTransparencyLayer();
}

// The labels start at reveal 0.08 and are complete at 0.78; the HUD runs from 0.18 to 0.86. At
// reveal 0.5 the labels stand at about 0.65 and the HUD at about 0.46.
float labelLayerReveal (float reveal) { return smoothStep01 ((reveal - 0.08f) / 0.70f); }
float hudLayerReveal (float reveal) { return smoothStep01 ((reveal - 0.18f) / 0.68f); }

void paintLabels (juce::Graphics& g, const OrbitPaintInput& o, const editorlayout::OrbitRows& rows, const OrbitCover& cover)
{
    const auto setInk = [&g] {
        g.setColour (dimTextColour.withAlpha (0.8f));
        g.setFont (orbitFont (8.8f, true, 0.1f));
    };
    // Reports the whole text area, not just the glyphs, and does so in coordinates without the
    // reveal slide.
    const auto text = [&] (const juce::String& s, juce::Rectangle<int> area, juce::Justification j) {
        g.drawText (s, area, j, true);
        cover (area.toFloat());
    };

    setInk();
    text ("SCENE SELECTION", rows.sceneTitleRow, juce::Justification::left);
    if (! o.sections.isEmpty())
        text ("SECTIONS", o.sections.expanded (6, 0).withY (rows.sceneTitleRow.getY()).withHeight (rows.sceneTitleRow.getHeight()),
              juce::Justification::centred);

    const auto [core, shadow] = editorlayout::orbitViewAreas (rows.middle, o.gridView, o.shadowShown);
    const auto titleOver = [&rows] (juce::Rectangle<int> view) {
        return view.withY (rows.viewTitleRow.getY()).withHeight (rows.viewTitleRow.getHeight());
    };
    text (o.gridView ? "CORE GRID" : "CORE ORBIT", titleOver (core), juce::Justification::centred);
    if (o.shadowShown)
    {
        text (o.gridView ? "SHADOW GRID" : "SHADOW ORBIT", titleOver (shadow), juce::Justification::centred);
        const auto x = (float) rows.middle.getCentreX();
        // This changes the current colour, which is why setInk runs again before the SONG label.
        g.setColour (dividerColour.withAlpha (0.38f));
        g.drawLine (x, (float) rows.viewTitleRow.getBottom() + 8.0f, x, (float) rows.middle.getBottom() - 8.0f, 0.9f);
    }

    setInk();
    text ("SONG", rows.songRow.withWidth (34), juce::Justification::centredLeft);
}

void paintHud (juce::Graphics& g, const OrbitPaintInput& o, const editorlayout::OrbitRows& rows,
               const OrbitPanelPainter& panel, const OrbitCover& cover)
{
    const auto hudPanel = editorlayout::orbitHudPanel (rows);
    const auto hud = hudPanel.toFloat();
    panel (hud, 18.0f, dockFillColour, dockStrokeColour.withAlpha (0.82f), 2201, 0.58f);

    // The column repeats the title's 17 px so that the detail line lands right below it: 8 px
    // margin plus 17 px puts the detail 25 to 38 px below the panel's top.
    auto column = hud.reduced (16.0f, 8.0f).withWidth (300.0f);
    column.removeFromTop (17.0f);
    auto titleLine = editorlayout::orbitHudTitleLine (hudPanel, o.bassHud).toFloat();

    g.setColour ((o.bassHud ? juce::Colour (0xff22d3ee) : o.accent).withAlpha (0.92f));
    // The dot spans 3 to 11 px from the line's left edge; the title starts at 20 px, clear of it.
    const auto dot = juce::Rectangle<float> (8.0f, 8.0f).withCentre ({ titleLine.getX() + 7.0f, titleLine.getCentreY() });
    g.fillEllipse (dot);
    cover (dot);
    titleLine.removeFromLeft (20.0f);

    g.setColour (textColour);
    g.setFont (orbitFont (10.0f, true, 0.08f));
    g.drawText (o.title, titleLine, juce::Justification::left, true);
    cover (titleLine);

    if (o.bassHud)
        return;
    const auto detail = column.removeFromTop (13.0f);
    g.setColour (dimTextColour);
    g.setFont (orbitFont (8.8f, false, 0.02f));
    g.drawText (o.detail, detail, juce::Justification::left, true);
    cover (detail);
}
} // namespace

// Compares each field, so a field added to the struct must be added here too, or inputs that
// differ in it would count as equal. The reveal is compared exactly: the smallest animation step
// makes two inputs unequal.
bool OrbitPaintInput::operator== (const OrbitPaintInput& other) const
{
    return content == other.content && gridView == other.gridView && shadowShown == other.shadowShown
           && bassHud == other.bassHud && accent == other.accent && title == other.title && detail == other.detail
           && sections == other.sections && reveal == other.reveal;
}

// The bass HUD ignores bank and lane name, and a negative bassStep means no step is selected. With
// the Shadow bank and a lane named "Kick" the result is "SHADOW Kick  SOUND MATRIX".
juce::String orbitHudTitle (bool bassHud, int bassStep, bool shadowBank, const juce::String& laneName)
{
    if (bassHud)
        return bassStep >= 0 ? "RUMBLE STEP" : "RUMBLE";
    return (shadowBank ? "SHADOW " : "") + laneName + "  SOUND MATRIX";
}

juce::String orbitHudDetail (const juce::String& sampleName, const juce::String& pitchSummary)
{
    const auto sample = sampleName.isNotEmpty() ? sampleName : juce::String ("Synth lane");
    return pitchSummary.isNotEmpty() ? sample + "  /  " + pitchSummary : sample;
}

void paintOrbitDecorations (juce::Graphics& g, const OrbitPaintInput& o, const OrbitPanelPainter& panel,
                            const OrbitCover& cover)
{
    const auto rows = editorlayout::computeOrbitRows (o.content.reduced (18, 16));
    // A layer whose value is 0 is skipped whole, so it makes no panel or cover calls either. At
    // reveal 0.5 the labels sit about 6 px and the HUD about 11 px below their final place.
    const auto a = labelLayerReveal (o.reveal), b = hudLayerReveal (o.reveal);
    withRevealLayer (g, a, (1.0f - a) * 18.0f, [&] { paintLabels (g, o, rows, cover); });
    withRevealLayer (g, b, (1.0f - b) * 20.0f, [&] { paintHud (g, o, rows, panel, cover); });
}

// Without a DUCK label or amount knob there is no bar, and paintKickDuckMeter draws nothing for
// the empty result. A label at x 100 with the amount knob ending at 220 gives a 120 px bar; a knob
// ending at 150 gives the 72 px minimum.
juce::Rectangle<float> kickDuckMeterBar (juce::Rectangle<int> duckLabel, juce::Rectangle<int> amount,
                                         juce::Rectangle<int> attack, juce::Rectangle<int> release, bool extended)
{
    if (amount.isEmpty() || duckLabel.isEmpty())
        return {};
    // The bar runs 3 px below the row of captions and knobs rather than along its centre line, where it would
    // cross the DUCK, ATT and REL captions.
    const auto x = duckLabel.getX();
    const auto right = extended ? juce::jmax (amount.getRight(), attack.getRight(), release.getRight()) : amount.getRight();
    const auto rowBottom = extended ? juce::jmax (amount.getBottom(), attack.getBottom(), release.getBottom()) : amount.getBottom();
    return { (float) x, (float) rowBottom + 3.0f, (float) juce::jmax (72, right - x), 4.0f };
}

void paintKickDuckMeter (juce::Graphics& g, juce::Rectangle<float> bar, float level, float orbitReveal)
{
    if (bar.isEmpty())
        return;
    const auto b = hudLayerReveal (orbitReveal);
    withRevealLayer (g, b, (1.0f - b) * 20.0f, [&] {
        g.setColour (juce::Colour (0xff0f1829));
        g.fillRoundedRectangle (bar, 2.0f);
        g.setColour (dockStrokeColour.withAlpha (0.55f));
        g.drawRoundedRectangle (bar, 2.0f, 0.8f);

        const auto d = juce::jlimit (0.0f, 1.0f, level);
        // Leaves just the lambda, so withRevealLayer still closes its transparency layer.
        if (d <= 0.001f)
            return;
        // The gradient spans the fill, not the track, so its light end stays at the tip: level 0.5
        // on a 120 px bar runs the whole gradient over 60 px.
        const auto fill = bar.withWidth (bar.getWidth() * d);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff22d3ee), fill.getX(), fill.getY(),
                                                 juce::Colour (0xfff5f7ff), fill.getRight(), fill.getBottom(), false));
        g.fillRoundedRectangle (fill, 2.0f);
    });
}
