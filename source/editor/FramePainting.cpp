/*
 * Paints the editor window's backdrop, panels, seams and page decorations, either directly or
 * through a kept still to which the moving grain is applied at each paint. paintWindow runs the
 * steps from back to front through a FramePainter. In still mode that painter records each panel's
 * grain and the areas painted later, and makeStill hands both to the grain layer.
 * EditorPaintCache::paint draws changing pictures directly and keeps a still once a state repeats,
 * while prepare can build one between paints. Painting that should hide grain has to register a
 * cover, or the grain shows on top of it.
 */
#include "editor/FramePainting.h"

#include "editor/EditorDrawing.h"
#include "editor/WindowLayout.h"
#include "editor/EditorLayoutHelpers.h"
#include "editor/LabPagePainting.h"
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
    // For GALAXY and BRIDGE the grain is off, so the time has no influence and the panel can be
    // part of the cached backdrop.
    drawRoundedPanelAt (g, content.toFloat(), 22.0f, surfaceColour.withAlpha (spacePage ? 0.24f : 0.70f),
                        juce::Colour (0x16dae5ff), ! spacePage, 2100, 0.72f, t);
}

// Background wash, window panel and its three glows: they depend only on the window size.
void paintBackdrop (juce::Graphics& g, juce::Rectangle<int> localBounds)
{
    const auto bounds = localBounds.toFloat();
    const auto window = bounds.reduced (4.0f);

    // The opaque fill reaches every pixel of the target. Both the backdrop cache and the still
    // rely on that, as their images are created without being cleared.
    g.fillAll (backgroundColour);
    juce::ColourGradient wash (juce::Colour (0xff0c1223), 0.0f, 0.0f, juce::Colour (0xff050811), 0.0f,
                               bounds.getHeight(), false);
    wash.addColour (0.44, juce::Colour (0xff101830));
    wash.addColour (0.72, juce::Colour (0xff07101d));
    g.setGradientFill (wash);
    g.fillAll();

    // Grain is off and the time fixed at 0, which keeps the backdrop independent of the moment it
    // is drawn.
    drawRoundedPanelAt (g, window, 22.0f, panelColour, frameColour, false, 0, 1.0f, 0.0);

    // Glow positions and radii are fractions of the window, so they keep their places when it is
    // resized.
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
    // One image serves every editor in the process, so each input that shapes the picture is
    // stored beside it and compared before reuse.
    static juce::Image cache;
    static juce::Rectangle<int> cachedBounds, cachedContent;
    static float cachedScale = 0.0f;

    // The scale never drops below 1, so a context that draws smaller still gets an image with at
    // least one pixel per logical unit.
    const auto scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    if (! cache.isValid() || cachedBounds != localBounds || cachedContent != plainContent || cachedScale != scale)
    {
        // The image is sized in physical pixels: 1200 by 800 at scale 1.5 becomes 1800 by 1200.
        cache = juce::Image (juce::Image::RGB, juce::roundToInt ((float) localBounds.getWidth() * scale),
                             juce::roundToInt ((float) localBounds.getHeight() * scale), false);
        juce::Graphics cacheGraphics (cache);
        cacheGraphics.addTransform (juce::AffineTransform::scale (scale));
        // The origin shift comes after the scale and is therefore in logical units. It moves the
        // top left of the bounds to pixel 0, wherever the bounds start.
        cacheGraphics.setOrigin (-localBounds.getPosition());
        paintBackdrop (cacheGraphics, localBounds);
        if (! plainContent.isEmpty())
            paintContentPanel (cacheGraphics, plainContent, true, 0.0);
        cachedBounds = localBounds;
        cachedContent = plainContent;
        cachedScale = scale;
    }

    // At scale 1 the image is copied as it is. Otherwise it is shrunk by 1 / scale, which cancels
    // the enlargement of the context, so one image pixel lands on one physical pixel.
    if (scale == 1.0f)
        g.drawImageAt (cache, localBounds.getX(), localBounds.getY());
    else
        g.drawImageTransformed (cache, juce::AffineTransform::scale (1.0f / scale)
                                           .translated ((float) localBounds.getX(), (float) localBounds.getY()));
}
} // namespace

namespace
{
// Paints the window's panels either whole (grain and all) or as a still: fills, outlines and everything
// else, with each panel's grain recorded instead of drawn, together with the later painting that hides it.
class FramePainter
{
public:
    FramePainter (juce::Graphics& graphics, bool stillOnly, double timeSeconds)
        : g (graphics), still (stillOnly), t (timeSeconds) {}

    void panel (juce::Rectangle<float> bounds, float radius, juce::Colour fill, juce::Colour outline, bool withGrain,
                int seed, float strength)
    {
        // A still leaves the grain out, because grain changes with time and has to be applied anew
        // at each paint.
        drawRoundedPanelAt (g, bounds, radius, fill, outline, withGrain && ! still, seed, strength, t);
        // The current number of covers is stored with the grain. A panel recorded after three
        // covers stores 3: covers 0 to 2 lie beneath it, and those from index 3 on were painted
        // over it.
        if (still && withGrain && strength > 0.0f)
            grains.push_back ({ bounds, radius, seed, strength, covers.size() });
    }

    // Painting at this place hides the grain of the panels drawn before it.
    void cover (juce::Rectangle<float> area)
    {
        // Covers matter for a still alone; a direct paint hides earlier grain simply by drawing
        // over it.
        if (still && ! area.isEmpty())
            covers.push_back (area);
    }

    // A rounded panel painted over earlier ones: its straight parts and the inside of its corners.
    void coverRounded (juce::Rectangle<float> area, float radius)
    {
        // Five rectangles approximate the rounded shape without crossing its curve, so grain just
        // outside a corner is kept. With radius 20 the third is inset by 6 px, putting its corner
        // about 19.8 px from the arc's centre, just inside.
        cover (area.reduced (radius, 0.0f));
        cover (area.reduced (0.0f, radius));
        cover (area.reduced (0.3f * radius));
        cover (area.reduced (0.12f * radius, 0.56f * radius));
        cover (area.reduced (0.56f * radius, 0.12f * radius));
    }

    void seam (juce::Rectangle<float> upper, float upperInset, juce::Rectangle<float> lower, float lowerInset,
               juce::Colour line)
    {
        // The seam is painted over the edges of both panels. The cover is computed from the same
        // bounds and insets, so the two must be changed together.
        normaliseSharedPanelSeam (g, upper, upperInset, lower, lowerInset, seamFill(), line);
        cover (sharedPanelSeamBand (upper, upperInset, lower, lowerInset));
    }

    juce::Graphics& g;
    const bool still;
    const double t;
    std::array<LabSlideLayer, 3>* labSlides = nullptr; // the LAB cards' pictures while they slide in; none: drawn afresh
    // Both lists stay empty in direct painting. Grain entries refer to covers by index, so covers
    // may be appended but not removed or reordered.
    std::vector<EditorPaintCache::Grain> grains;
    std::vector<juce::Rectangle<float>> covers;
};

void paintFrame (FramePainter& p, const EditorPaintState& state)
{
    auto& g = p.g;
    const auto areas = editorlayout::computeFrameAreas (state.localBounds, state.beatboxTrayReveal);
    const auto window = state.localBounds.toFloat().reduced (4.0f);

    const auto spacePage = isSpacePage (state.page);
    // On ORBIT and LAB an empty rectangle is passed, so their content panel stays out of the cache
    // and is drawn with its grain further down.
    drawCachedBackdrop (g, state.localBounds, spacePage ? areas.content : juce::Rectangle<int>());

    const auto titleStrip = state.titleStripBounds.toFloat();
    // An empty strip means there is no title strip, and the strip, its lettering and its seam are
    // all left out.
    if (! state.titleStripBounds.isEmpty())
    {
        p.panel (titleStrip, 16.0f, stripColour.withAlpha (0.86f), juce::Colour (0x1feff1ff), true, 2098, 0.4f);
        const auto ink = textColour.withAlpha (0.92f);
        g.setColour (ink);
        g.setFont (displayFont (10.0f, 0.1f));
        const auto lockupArea = state.lockupBounds.toFloat();
        // A false result means nothing usable was drawn, and plain text takes the lockup's place.
        // The cover differs too: a close box around the lockup, widened by 1 px, against the whole
        // area for the text.
        if (drawTolvaneMeriduneLockup (g, lockupArea, juce::Justification::centred, ink))
        {
            p.cover (tolvaneMeriduneLockupBox (g, lockupArea, juce::Justification::centred).expanded (1.0f));
        }
        else
        {
            g.setColour (ink);
            g.drawText ("TOLVANE MERIDUNE", state.lockupBounds, juce::Justification::centred, true);
            p.cover (lockupArea);
        }
    }

    const auto topBar = areas.topBar.toFloat();
    p.panel (topBar, 18.0f, stripColour.withAlpha (0.80f), juce::Colour (0x1fdae5ff), true, 2101, 0.74f);

    if (! state.tabSelectorTrack.isEmpty())
    {
        paintTabHighlight (g, state.tabSelectorTrack, state.tabSelectorX, state.tabSelectorWidth);
        // Only the highlight is a cover, since its fill is opaque. The rest of the track is a
        // faint tint through which the top bar's grain should still be seen.
        p.cover ({ state.tabSelectorX, state.tabSelectorTrack.getY(), state.tabSelectorWidth, state.tabSelectorTrack.getHeight() });
    }

    const auto footer = areas.footer.toFloat();
    p.panel (footer, 22.0f, juce::Colour (0xb50b1221), dockStrokeColour, true, 2102, 0.68f);

    const auto content = areas.content.toFloat();
    // On GALAXY and BRIDGE this panel is already in the backdrop, and a second translucent layer
    // would make it denser.
    if (! spacePage)
        p.panel (content, 22.0f, surfaceColour.withAlpha (0.70f), juce::Colour (0x16dae5ff), true, 2100, 0.72f);

    const auto seamLine = dockStrokeColour.withAlpha (0.18f);
    // Seams come after all the panels they join, because each one lies across the edges of two
    // panels.
    if (! state.titleStripBounds.isEmpty())
        p.seam (titleStrip, 16.0f, topBar, 18.0f, seamLine);
    p.seam (topBar, 18.0f, content, 22.0f, seamLine);
    p.seam (content, 22.0f, footer, 22.0f, seamLine);

    const auto brackets = window.reduced (18.0f);
    drawCornerBrackets (g, brackets, 12.0f, 1.2f);
    for (const auto corner : { brackets.getTopLeft(), brackets.getTopRight(), brackets.getBottomLeft(),
                               brackets.getBottomRight() })
    {
        // The two arms, each 12 px from the corner inwards.
        const auto inwardX = corner.x < brackets.getCentreX() ? 0.0f : -12.0f;
        // Arms run towards the middle of the window. For a bottom corner at y 700 the offset is
        // -12, so the arm covers 688 to 700; for a top corner it is 0 and the arm runs downwards.
        const auto inwardY = corner.y < brackets.getCentreY() ? 0.0f : -12.0f;
        // Lines are 1.2 px thick and centred on the corner, so half of that, 0.6 px, lies on each
        // side.
        p.cover ({ corner.x + inwardX, corner.y - 0.6f, 12.0f, 1.2f });
        p.cover ({ corner.x - 0.6f, corner.y + inwardY, 1.2f, 12.0f });
    }
}

void paintSection (FramePainter& p, juce::Rectangle<int> section, const juce::String& title, juce::Colour accent)
{
    auto& g = p.g;
    const auto area = section.toFloat();
    // The cover is registered before the panel. In this order it hides the deck's grain but not
    // the section's own, which is recorded afterwards.
    p.coverRounded (area, 18.0f);
    // The accent colour doubles as the grain seed, so sections with different accents get
    // different seeds.
    p.panel (area, 18.0f, stripColour.withAlpha (0.92f), juce::Colours::transparentBlack, true, (int) accent.getARGB(),
             0.58f);
    drawAmbientBloom (g, { area.getX() + 0.18f * area.getWidth(), area.getCentreY() }, 0.16f * area.getWidth(), accent);

    const auto font = displayFont (8.8f, 0.1f);
    const auto row = section.removeFromTop (20).reduced (12, 2).translated (0, -3);
    g.setColour (dimTextColour.withAlpha (0.8f));
    g.setFont (font);
    g.drawText (title, row, juce::Justification::centredLeft, true);
    // The cover spans the text's width plus 2 px, at most the row, so the grain to the right of a
    // short title remains visible.
    p.cover (row.toFloat().withWidth (juce::jmin ((float) row.getWidth(), font.getStringWidthFloat (title) + 2.0f)));
}

void paintSpace (FramePainter& p, const EditorPaintState& state)
{
    if (! isSpacePage (state.page))
        return;

    const auto galaxy = state.page == editorlayout::galaxyPage;
    auto area = editorlayout::computeFrameAreas (state.localBounds, state.beatboxTrayReveal).content.reduced (18, 16);
    // The deck takes the bottom of the area first and the dock is cut from what is left, which
    // places the dock directly above the deck.
    const auto deck = area.removeFromBottom (spaceLaneDeckHeightFor (state.shadowBankShown, false));

    // The dock belongs to GALAXY. An open flag left over while BRIDGE is shown has no effect.
    const auto withDock = galaxy && state.galaxyDockOpen;
    const auto dock = withDock ? area.removeFromBottom (112) : juce::Rectangle<int>();
    if (withDock)
        p.panel (dock.toFloat(), 22.0f, dockFillColour, dockStrokeColour, true, 2103, 0.66f);

    p.panel (deck.toFloat(), 22.0f, juce::Colour (0xc70a1220), dockStrokeColour.withAlpha (0.74f), true, 2104, 0.62f);
    if (withDock)
        p.seam (dock.toFloat(), 22.0f, deck.toFloat(), 22.0f, dockStrokeColour.withAlpha (0.22f));

    auto inner = deck.reduced (12);
    const auto sectionHeight = spaceLaneDeckSectionHeightFor (true);
    paintSection (p, inner.removeFromTop (sectionHeight), galaxy ? "CORE / RUMBLE DECK" : "CORE STATIONS / RUMBLE",
                  state.coreAccent);
    // The second section is drawn only with the shadow bank shown, and the deck's height was
    // computed from the same flag.
    if (state.shadowBankShown)
    {
        inner.removeFromTop (10);
        paintSection (p, inner.removeFromTop (sectionHeight), galaxy ? "SHADOW CONSTELLATION" : "SHADOW STATIONS",
                      juce::Colour (0xff8d68ff));
    }
}

// The LAB slot cards beneath the slot controls: effect-tinted panels while the Lab is on, placeholders with
// the outlines of the slot's selectors and knobs while it is off. Each fades and slides in with its slot.
void paintLabCard (FramePainter& p, const EditorPaintState& state, size_t slot, juce::Rectangle<int> cardBounds)
{
    auto& g = p.g;
    const auto card = cardBounds.toFloat();
    const auto reveal = state.labCardReveal[slot];
    // Both card styles go through this helper, so the choice between recorded and directly drawn
    // grain is made in one place.
    const auto panel = [&p, &g, reveal, card] (juce::Colour fill, juce::Colour outline, int seed, float strength)
    {
        // A card that is still sliding in has its grain drawn with it, at its opacity.
        if (reveal >= 1.0f)
        {
            p.coverRounded (card, 22.0f);
            p.panel (card, 22.0f, fill, outline, true, seed, strength);
        }
        else
            drawRoundedPanelAt (g, card, 22.0f, fill, outline, true, seed, strength, p.t);
    };
    const auto bloomCentre = juce::Point<float> (card.getCentreX(), card.getY() + 0.24f * card.getHeight());

    if (state.labEnabled)
    {
        const auto type = static_cast<TolvaneAudioProcessor::LabEffectType> (state.labCardTypes[slot]);
        const auto palette = labEffectPaletteForType (type);
        const auto active = state.labCardActive[slot];
        const auto outline = active ? palette.highlight.withAlpha (0.52f) : dockStrokeColour.withAlpha (0.24f);
        // An active slot takes 44 % of the effect's deep colour, an inactive one 18 %, so inactive
        // cards stay closer to the neutral dock fill.
        const auto fill = dockFillColour.withAlpha (0.90f).interpolatedWith (palette.deep.withAlpha (0.94f), active ? 0.44f : 0.18f);
        // The seed depends on the slot, 2401 for the first and 2402 for the second, so
        // neighbouring cards don't share one grain pattern.
        panel (fill, outline, 2401 + (int) slot, 0.62f);
        drawAmbientBloom (g, bloomCentre, 0.16f * card.getWidth(), palette.secondary);
        // The cloud's backdrop hides the grain beneath it, all but 4 %.
        if (reveal >= 1.0f)
            for (const auto& covered : labcloud::interiorOf (labcloud::geometryFor (labCloudAreaForCard (cardBounds))))
                p.cover (covered.toFloat());
        return;
    }

    panel (dockFillColour.withAlpha (0.74f), dockStrokeColour.withAlpha (0.34f), 2301 + (int) slot, 0.56f);
    drawAmbientBloom (g, bloomCentre, 0.12f * card.getWidth(), laneAccentColourForLane ((int) slot + 2));

    // The outlines are computed from the card's bounds, so the placeholders move and scale with
    // the card.
    const auto outlines = labPlaceholderOutlines (cardBounds);
    g.setColour (dimTextColour.withAlpha (0.82f));
    g.setFont (displayFont (10.0f, 0.08f));
    g.drawText ("SLOT " + juce::String (slot + 1), outlines.title.toNearestInt(), juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0x18eff1ff));
    g.drawRoundedRectangle (outlines.firstSelector, 10.0f, 1.0f);
    g.drawRoundedRectangle (outlines.secondSelector, 10.0f, 1.0f);
    g.setColour (juce::Colour (0x1cf5f7ff));
    for (const auto& knob : outlines.knobs)
        g.drawEllipse (knob, 1.2f);
}

void paintLabCards (FramePainter& p, const EditorPaintState& state)
{
    if (state.page != editorlayout::labPage)
        return;

    const auto cards = labPaintedCardBounds (editorlayout::computeFrameAreas (state.localBounds, state.beatboxTrayReveal).content);
    for (size_t slot = 0; slot < cards.size(); ++slot)
    {
        const auto reveal = state.labCardReveal[slot];
        // The kept pictures are used strictly between hidden and fully shown. At 0 or 1, or when
        // no slide layers were supplied, the card is drawn afresh below.
        if (p.labSlides != nullptr && reveal > 0.0f && reveal < 1.0f)
        {
            // The key holds the card's look apart from its reveal: Lab on or off, effect type and
            // active flag. Anything else that comes to change a card's look during a slide must be
            // added, or an outdated picture could be shown.
            const LabSlideLayer::Key key { state.labEnabled ? 1.0f : 0.0f, (float) state.labCardTypes[slot],
                                           state.labCardActive[slot] ? 1.0f : 0.0f };
            (*p.labSlides)[slot].paint (p.g, reveal, labCardReachForCard (cards[slot]), key, [&] (juce::Graphics& layer)
            {
                // The layer has its own graphics context and so needs its own painter. Still mode
                // is off, as the picture must contain its grain.
                FramePainter card (layer, false, p.t);
                paintLabCard (card, state, slot, cards[slot]);
            });
            continue;
        }
        withLabCardReveal (p.g, reveal, labCardReachForCard (cards[slot]), [&] { paintLabCard (p, state, slot, cards[slot]); });
    }
}

} // namespace

// x is absolute, in the same coordinates as the track, and not an offset from the track's left
// edge.
void paintTabHighlight (juce::Graphics& g, juce::Rectangle<float> track, float x, float width)
{
    if (track.isEmpty())
        return;
    g.setColour (juce::Colour (0x22eef3ff));
    g.fillRoundedRectangle (track, track.getHeight() * 0.5f);
    g.setColour (juce::Colour (0xff8fb7ff));
    g.fillRoundedRectangle ({ x, track.getY(), width, track.getHeight() }, track.getHeight() * 0.5f);
}

void paintFooterDivider (juce::Graphics& g, const EditorPaintState& state)
{
    const auto footer = editorlayout::computeFrameAreas (state.localBounds, state.beatboxTrayReveal).footer.toFloat();
    g.setColour (juce::Colour (0x14f4ece3));
    // The line is very faint and registers no cover, so the footer's grain carries on across it.
    g.drawLine (footer.getX() + 24.0f, footer.getY() + 10.0f, footer.getRight() - 24.0f, footer.getY() + 10.0f, 1.0f);
}

namespace
{
void paintOrbit (FramePainter& p, const EditorPaintState& state)
{
    if (state.page != editorlayout::orbitPage)
        return;
    paintOrbitDecorations (
        p.g, state.orbit,
        [&p] (juce::Rectangle<float> bounds, float radius, juce::Colour fill, juce::Colour outline, int seed, float strength) {
            // ORBIT panels follow the same order as the deck sections: cover what lies beneath,
            // then record the panel's own grain.
            p.coverRounded (bounds, radius);
            p.panel (bounds, radius, fill, outline, true, seed, strength);
        },
        [&p] (juce::Rectangle<float> area) { p.cover (area); });
}

// The order is back to front, and the recorded covers depend on it: moving a step changes which
// grain counts as hidden.
void paintWindow (FramePainter& p, const EditorPaintState& state)
{
    paintFrame (p, state);
    paintSpace (p, state);
    paintOrbit (p, state);
    paintLabCards (p, state);
    paintFooterDivider (p.g, state);
}

// Decides whether a kept still can be shown for another state. A new state field that affects the
// picture has to be compared here, or an old still would stay on screen. The time is left out on
// purpose, because the grain layer deals with it. Floats are compared exactly, so the smallest
// movement counts as a change.
bool sameStill (const EditorPaintState& a, const EditorPaintState& b)
{
    return a.localBounds == b.localBounds && a.page == b.page && a.galaxyDockOpen == b.galaxyDockOpen
           && a.shadowBankShown == b.shadowBankShown && a.beatboxTrayReveal == b.beatboxTrayReveal
           && a.tabSelectorTrack == b.tabSelectorTrack && a.tabSelectorX == b.tabSelectorX
           && a.tabSelectorWidth == b.tabSelectorWidth && a.titleStripBounds == b.titleStripBounds
           && a.lockupBounds == b.lockupBounds && a.coreAccent == b.coreAccent && a.labEnabled == b.labEnabled
           && a.labCardTypes == b.labCardTypes && a.labCardActive == b.labCardActive && a.labCardReveal == b.labCardReveal
           && a.orbit == b.orbit;
}
} // namespace

void paintEditorFrame (juce::Graphics& g, const EditorPaintState& state)
{
    // Direct mode: the grain is drawn at the given time and nothing is recorded.
    FramePainter p (g, false, state.timeSeconds);
    paintFrame (p, state);
}

void paintSpacePageDecorations (juce::Graphics& g, const EditorPaintState& state)
{
    FramePainter p (g, false, state.timeSeconds);
    paintSpace (p, state);
}

void paintEditorWindow (juce::Graphics& g, const EditorPaintState& state)
{
    FramePainter p (g, false, state.timeSeconds);
    paintWindow (p, state);
}

void EditorPaintCache::makeStill (const EditorPaintState& state, float scale)
{
    // Sizes are rounded to whole pixels: 1001 units at scale 1.25 give 1251 pixels. The reuse test
    // below compares these rounded sizes, and it also demands that no one else holds the image,
    // whose picture would otherwise change under them.
    const auto bounds = state.localBounds;
    const auto width = juce::roundToInt ((float) bounds.getWidth() * scale);
    const auto height = juce::roundToInt ((float) bounds.getHeight() * scale);
    // A still of the same size is painted over where it lies (the backdrop covers every pixel of it): a
    // fresh image of a few megabytes would have each of its pages faulted in as it is first drawn.
    if (! (still.isValid() && still.getWidth() == width && still.getHeight() == height && scale == stillScale
           && still.getReferenceCount() == 1))
        still = juce::Image (juce::Image::RGB, width, height, false);
    juce::Graphics stillGraphics (still);
    stillGraphics.addTransform (juce::AffineTransform::scale (scale));
    stillGraphics.setOrigin (-bounds.getPosition());
    FramePainter p (stillGraphics, true, state.timeSeconds);
    paintWindow (p, state);
    // Both lists are replaced together, since the indices in the grain entries are valid only for
    // the covers of the same run.
    grains = std::move (p.grains);
    covers = std::move (p.covers);
    // The grain layer is built from the finished still, so this has to follow paintWindow.
    grainLayer.build (still, scale, bounds.getPosition(), grains, covers);
    // State and scale are noted once the still is complete; later paints compare against them to
    // decide whether it can be used.
    stillState = state;
    stillScale = scale;
    ++stillGeneration;
}

void EditorPaintCache::paint (juce::Graphics& g, const EditorPaintState& state)
{
    const auto scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto stillMatches = still.isValid() && scale == stillScale && sameStill (state, stillState);
    // A picture that changes from one paint to the next (a slide, a resize) is painted directly; one that
    // holds still for a second paint is kept.
    const auto settled = hasLastState && sameStill (state, lastState);
    lastState = state;
    lastScale = scale;
    hasLastState = true;
    // This notes whether the picture was at rest when painted, as last reported to prepare.
    lastPaintResting = resting;
    // Cleared up front so that the early return for a direct paint leaves it false.
    stillPainted = false;
    // A card's picture is held only while it slides: the next slide onto LAB makes it afresh.
    for (size_t slot = 0; slot < labSlides.size(); ++slot)
        labSlides[slot].keepOnlyWhileSliding (state.page == editorlayout::labPage, state.labCardReveal[slot]);

    if (! stillMatches)
    {
        // For a new state A the first paint is direct, the second builds the still, and later ones
        // reuse it. If the existing still already matches, it is used at once, even when the
        // previous paint showed something else.
        if (! settled)
        {
            FramePainter p (g, false, state.timeSeconds);
            // Slide layers are lent to this direct paint alone; makeStill leaves the pointer null.
            p.labSlides = &labSlides;
            paintWindow (p, state);
            return;
        }
        makeStill (state, scale);
    }
    // The flag is set just for scale 1, where the still is copied to the screen without a
    // transform.
    stillPainted = scale == 1.0f;

    // The grain for this moment goes into the still before it is copied, so that the copy below
    // shows it.
    grainLayer.apply (still, state.timeSeconds);

    if (scale == 1.0f)
        g.drawImageAt (still, state.localBounds.getX(), state.localBounds.getY());
    else
        g.drawImageTransformed (still, juce::AffineTransform::scale (1.0f / scale)
                                           .translated ((float) state.localBounds.getX(), (float) state.localBounds.getY()));
}

// Builds the still ahead of the next paint and returns true only if it did so.
bool EditorPaintCache::prepare (bool restingNow)
{
    // Only a paint that came after the picture stopped moving, with nothing moving since, shows what the next
    // paint will.
    resting = restingNow;
    // Once movement has been reported the flag stays false until another paint. A paint at rest
    // followed by prepare (false) and prepare (true) therefore builds nothing.
    lastPaintResting = lastPaintResting && restingNow;
    // There is also nothing to do before the first paint, or when the still already matches the
    // last one.
    if (! lastPaintResting || ! hasLastState
        || (still.isValid() && lastScale == stillScale && sameStill (lastState, stillState)))
        return false;
    // A card still sliding in has its grain drawn into the still at the moment of the paint.
    for (const auto reveal : lastState.labCardReveal)
        if (reveal < 1.0f)
            return false;

    // The last painted state and scale are used, because no newer state is passed in here.
    makeStill (lastState, lastScale);
    stillPainted = lastScale == 1.0f;
    return true;
}

// Releases the pictures and forgets the last state. The next paint is then direct and the one
// after it can build a still again. The old still's state and scale may remain, because an invalid
// image never counts as a match.
void EditorPaintCache::clear()
{
    labSlides = {};
    still = {};
    stillPainted = false;
    hasLastState = false;
    lastPaintResting = false;
    grains.clear();
    covers.clear();
    grainLayer.clear();
}
