#include "editor/FramePainting.h"

#include "editor/EditorDrawing.h"
#include "editor/WindowLayout.h"
#include "editor/EditorLayoutHelpers.h"
#include "views/EditorPalette.h"
#include "views/TolvaneLookAndFeel.h"

using namespace tolvane::palette;

namespace
{
juce::Font displayFont (float height, float kerning)
{
    return TolvaneLookAndFeel::makeDisplayFont (height, juce::Font::bold, kerning);
}

juce::Colour seamFill() { return panelColour.withAlpha (0.96f); }
} // namespace

namespace
{
bool isSpacePage (int page)
{
    return page == editorlayout::galaxyPage || page == editorlayout::bridgePage;
}

// The content panel: faint and plain on GALAXY and BRIDGE, stronger and grained on ORBIT and LAB.
void paintContentPanel (juce::Graphics& g, juce::Rectangle<int> content, bool spacePage, double t)
{
    drawRoundedPanelAt (g, content.toFloat(), 22.0f, surfaceColour.withAlpha (spacePage ? 0.24f : 0.70f),
                        juce::Colour (0x16dae5ff), ! spacePage, 2100, 0.72f, t);
}

// Background wash, window panel and its three glows: they depend only on the window size.
void paintBackdrop (juce::Graphics& g, juce::Rectangle<int> localBounds)
{
    const auto bounds = localBounds.toFloat();
    const auto window = bounds.reduced (4.0f);

    g.fillAll (backgroundColour);
    juce::ColourGradient wash (juce::Colour (0xff0c1223), 0.0f, 0.0f, juce::Colour (0xff050811), 0.0f,
                               bounds.getHeight(), false);
    wash.addColour (0.44, juce::Colour (0xff101830));
    wash.addColour (0.72, juce::Colour (0xff07101d));
    g.setGradientFill (wash);
    g.fillAll();

    drawRoundedPanelAt (g, window, 22.0f, panelColour, frameColour, false, 0, 1.0f, 0.0);

    const auto w = window.getWidth(), h = window.getHeight();
    drawAmbientBloom (g, { window.getX() + 0.14f * w, window.getY() + 0.12f * h }, 0.12f * w, warmGlowColour);
    drawAmbientBloom (g, { window.getRight() - 0.10f * w, window.getY() + 0.16f * h }, 0.15f * w, softGlowColour);
    drawAmbientBloom (g, { window.getX() + 0.42f * w, window.getBottom() - 0.08f * h }, 0.15f * w, pinkGlowColour);
}

// What does not change with time is drawn once per window size, pixel scale and content panel into an image
// that later paints copy: the backdrop and, on GALAXY and BRIDGE, the plain content panel (which no other
// frame panel overlaps, so drawing it early changes nothing).
void drawCachedBackdrop (juce::Graphics& g, juce::Rectangle<int> localBounds, juce::Rectangle<int> plainContent)
{
    static juce::Image cache;
    static juce::Rectangle<int> cachedBounds, cachedContent;
    static float cachedScale = 0.0f;

    const auto scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    if (! cache.isValid() || cachedBounds != localBounds || cachedContent != plainContent || cachedScale != scale)
    {
        cache = juce::Image (juce::Image::RGB, juce::roundToInt ((float) localBounds.getWidth() * scale),
                             juce::roundToInt ((float) localBounds.getHeight() * scale), false);
        juce::Graphics cacheGraphics (cache);
        cacheGraphics.addTransform (juce::AffineTransform::scale (scale));
        cacheGraphics.setOrigin (-localBounds.getPosition());
        paintBackdrop (cacheGraphics, localBounds);
        if (! plainContent.isEmpty())
            paintContentPanel (cacheGraphics, plainContent, true, 0.0);
        cachedBounds = localBounds;
        cachedContent = plainContent;
        cachedScale = scale;
    }

    if (scale == 1.0f)
        g.drawImageAt (cache, localBounds.getX(), localBounds.getY());
    else
        g.drawImageTransformed (cache, juce::AffineTransform::scale (1.0f / scale)
                                           .translated ((float) localBounds.getX(), (float) localBounds.getY()));
}
} // namespace

void paintEditorFrame (juce::Graphics& g, const EditorPaintState& state)
{
    const auto areas = editorlayout::computeFrameAreas (state.localBounds, state.beatboxTrayReveal);
    const auto t = state.timeSeconds;
    const auto window = state.localBounds.toFloat().reduced (4.0f);

    const auto spacePage = isSpacePage (state.page);
    drawCachedBackdrop (g, state.localBounds, spacePage ? areas.content : juce::Rectangle<int>());

    const auto titleStrip = state.titleStripBounds.toFloat();
    if (! state.titleStripBounds.isEmpty())
    {
        drawRoundedPanelAt (g, titleStrip, 16.0f, stripColour.withAlpha (0.86f), juce::Colour (0x1feff1ff), true, 2098,
                            0.4f, t);
        const auto ink = textColour.withAlpha (0.92f);
        g.setColour (ink);
        g.setFont (displayFont (10.0f, 0.1f));
        if (! drawTolvaneMeriduneLockup (g, state.lockupBounds.toFloat(), juce::Justification::centred, ink))
        {
            g.setColour (ink);
            g.drawText ("TOLVANE MERIDUNE", state.lockupBounds, juce::Justification::centred, true);
        }
    }

    const auto topBar = areas.topBar.toFloat();
    drawRoundedPanelAt (g, topBar, 18.0f, stripColour.withAlpha (0.80f), juce::Colour (0x1fdae5ff), true, 2101, 0.74f, t);

    if (! state.tabSelectorTrack.isEmpty())
    {
        const auto track = state.tabSelectorTrack;
        g.setColour (juce::Colour (0x22eef3ff));
        g.fillRoundedRectangle (track, track.getHeight() * 0.5f);
        g.setColour (juce::Colour (0xff8fb7ff));
        g.fillRoundedRectangle ({ state.tabSelectorX, track.getY(), state.tabSelectorWidth, track.getHeight() },
                                track.getHeight() * 0.5f);
    }

    const auto footer = areas.footer.toFloat();
    drawRoundedPanelAt (g, footer, 22.0f, juce::Colour (0xb50b1221), dockStrokeColour, true, 2102, 0.68f, t);

    const auto content = areas.content.toFloat();
    if (! spacePage)
        paintContentPanel (g, areas.content, false, t);

    const auto seamLine = dockStrokeColour.withAlpha (0.18f);
    if (! state.titleStripBounds.isEmpty())
        normaliseSharedPanelSeam (g, titleStrip, 16.0f, topBar, 18.0f, seamFill(), seamLine);
    normaliseSharedPanelSeam (g, topBar, 18.0f, content, 22.0f, seamFill(), seamLine);
    normaliseSharedPanelSeam (g, content, 22.0f, footer, 22.0f, seamFill(), seamLine);

    drawCornerBrackets (g, window.reduced (18.0f), 12.0f, 1.2f);
}

void paintDeckSection (juce::Graphics& g, juce::Rectangle<int> section, const juce::String& title,
                       juce::Colour accent, double timeSeconds)
{
    const auto area = section.toFloat();
    drawRoundedPanelAt (g, area, 18.0f, stripColour.withAlpha (0.92f), juce::Colours::transparentBlack, true,
                        (int) accent.getARGB(), 0.58f, timeSeconds);
    drawAmbientBloom (g, { area.getX() + 0.18f * area.getWidth(), area.getCentreY() }, 0.16f * area.getWidth(), accent);

    g.setColour (dimTextColour.withAlpha (0.8f));
    g.setFont (displayFont (8.8f, 0.1f));
    g.drawText (title, section.removeFromTop (20).reduced (12, 2).translated (0, -3), juce::Justification::centredLeft,
                true);
}

void paintSpacePageDecorations (juce::Graphics& g, const EditorPaintState& state)
{
    if (! isSpacePage (state.page))
        return;

    const auto galaxy = state.page == editorlayout::galaxyPage;
    auto area = editorlayout::computeFrameAreas (state.localBounds, state.beatboxTrayReveal).content.reduced (18, 16);
    const auto deck = area.removeFromBottom (spaceLaneDeckHeightFor (state.shadowBankShown, false));
    const auto t = state.timeSeconds;

    const auto withDock = galaxy && state.galaxyDockOpen;
    const auto dock = withDock ? area.removeFromBottom (112) : juce::Rectangle<int>();
    if (withDock)
        drawRoundedPanelAt (g, dock.toFloat(), 22.0f, dockFillColour, dockStrokeColour, true, 2103, 0.66f, t);

    drawRoundedPanelAt (g, deck.toFloat(), 22.0f, juce::Colour (0xc70a1220), dockStrokeColour.withAlpha (0.74f), true,
                        2104, 0.62f, t);
    if (withDock)
        normaliseSharedPanelSeam (g, dock.toFloat(), 22.0f, deck.toFloat(), 22.0f, seamFill(),
                                  dockStrokeColour.withAlpha (0.22f));

    auto inner = deck.reduced (12);
    const auto sectionHeight = spaceLaneDeckSectionHeightFor (true);
    paintDeckSection (g, inner.removeFromTop (sectionHeight), galaxy ? "CORE / RUMBLE DECK" : "CORE STATIONS / RUMBLE",
                      state.coreAccent, t);
    if (state.shadowBankShown)
    {
        inner.removeFromTop (10);
        paintDeckSection (g, inner.removeFromTop (sectionHeight), galaxy ? "SHADOW CONSTELLATION" : "SHADOW STATIONS",
                          juce::Colour (0xff8d68ff), t);
    }
}

void paintFooterDivider (juce::Graphics& g, const EditorPaintState& state)
{
    const auto footer = editorlayout::computeFrameAreas (state.localBounds, state.beatboxTrayReveal).footer.toFloat();
    g.setColour (juce::Colour (0x14f4ece3));
    g.drawLine (footer.getX() + 24.0f, footer.getY() + 10.0f, footer.getRight() - 24.0f, footer.getY() + 10.0f, 1.0f);
}
