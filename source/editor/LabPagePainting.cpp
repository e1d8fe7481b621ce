/*
 * Works out where the LAB cards, their clouds and the footer summary lie, and paints the parts
 * that move. paintLabPageLive takes one of three routes for a card's cloud: the slide layer's
 * stored picture while the card slides in, the cache's kept layers once it is in place, or a
 * direct draw through withLabCardReveal. The cloud's reach sizes both the clip of a faded draw and
 * the stored picture, so it must grow with any cloud drawing that grows, or the edges are cut off.
 */
#include "editor/LabPagePainting.h"

#include "views/EditorPalette.h"
#include "views/LabPortals.h"
#include "views/TolvaneLookAndFeel.h"

using namespace tolvane::palette;

// For content of 1000 x 600 at the origin the cards are 312 px wide and 512 high, at x 18, 344 and
// 670 and y 68.
std::array<juce::Rectangle<int>, 3> labPaintedCardBounds (juce::Rectangle<int> content)
{
    auto area = content.reduced (18, 16);
    area.removeFromTop (42 + 6);
    auto cards = area.reduced (0, 4);
    const int width = (cards.getWidth() - 28) / 3;

    std::array<juce::Rectangle<int>, 3> bounds;
    for (size_t i = 0; i < bounds.size(); ++i)
    {
        bounds[i] = cards.removeFromLeft (width);
        cards.removeFromLeft (14);
    }
    return bounds;
}

LabPlaceholderOutlines labPlaceholderOutlines (juce::Rectangle<int> card)
{
    LabPlaceholderOutlines outlines;
    auto inner = card.toFloat().reduced (18.0f, 16.0f);
    outlines.title = inner.removeFromTop (18.0f);
    inner.removeFromTop (10.0f);
    outlines.firstSelector = inner.removeFromTop (30.0f);
    outlines.secondSelector = inner.removeFromTop (38.0f).translated (0.0f, 8.0f);
    inner.removeFromTop (16.0f);

    const auto knobRow = inner.removeFromTop (72.0f);
    // Four equal gaps surround three 42 px knobs: a 276 px row gives (276 - 126) / 4 = 37, so the
    // knobs start 37, 116 and 195 px in. The 4 px floor keeps them apart in a narrow row; under
    // 138 px they run past its right edge.
    const int gap = juce::jmax (4, ((int) knobRow.getWidth() - 126) / 4);
    auto x = knobRow.getX() + (float) gap;
    const auto y = knobRow.getY() + (float) juce::jmax (0, ((int) knobRow.getHeight() - 42) / 2);
    for (auto& knob : outlines.knobs)
    {
        knob = { x, y, 42.0f, 42.0f };
        x += (float) gap + 42.0f;
    }
    return outlines;
}

juce::Rectangle<float> labCloudAreaForCard (juce::Rectangle<int> card)
{
    auto cloud = card.toFloat().reduced (16.0f);
    // The head takes 30% of the card's height up to 118 px: 90 px of a 300 px card, 118 of a 512
    // px one.
    cloud.removeFromTop (juce::jmin (118.0f, 0.3f * (float) card.getHeight()));
    cloud.removeFromBottom (18.0f);
    return cloud;
}

juce::Rectangle<int> labSummaryArea (juce::Rectangle<int> footer, juce::Rectangle<int> outputMeter)
{
    auto area = footer.reduced (24, 12);
    // An empty meter rectangle leaves the full width. The right edge is held at or beyond the
    // area's left edge, so a meter far to the left yields zero width, not a negative one.
    if (! outputMeter.isEmpty() && outputMeter.getX() - 8 < area.getRight())
        area.setRight (juce::jmax (area.getX(), outputMeter.getX() - 8));
    return area;
}

juce::Font labSummaryFont()
{
    return TolvaneLookAndFeel::makeDisplayFont (10.0f, juce::Font::bold, 0.06f);
}

void LabSummaryGlyphs::want (const juce::String& summary)
{
    // The set is not emptied when the queue drains, so a character is queued once however many
    // summaries share it.
    for (const auto c : summary)
        if (queued.insert (c).second)
            queue.push_back (c);
}

size_t LabSummaryGlyphs::loadSome (size_t count)
{
    if (queue.empty())
        return 0;
    const auto font = labSummaryFont();
    for (; count > 0 && ! queue.empty(); --count)
    {
        font.getStringWidthFloat (juce::String::charToString (queue.back()));
        queue.pop_back();
    }
    return queue.size();
}

juce::Rectangle<int> labCardReachForCard (juce::Rectangle<int> cardBounds)
{
    const auto card = cardBounds.toFloat();
    const auto glowRadius = 0.16f * card.getWidth(); // the wider of the two cards' glows
    // The glow rises above the card's top when the card's height is under two thirds of its width,
    // since 0.16 of the width then exceeds 0.24 of the height.
    auto reach = card.getUnion (juce::Rectangle<float> (2.0f * glowRadius, 2.0f * glowRadius)
                                    .withCentre ({ card.getCentreX(), card.getY() + 0.24f * card.getHeight() }));
    for (const auto& knob : labPlaceholderOutlines (cardBounds).knobs)
        reach = reach.getUnion (knob);
    return reach.getSmallestIntegerContainer().expanded (2);
}

juce::Rectangle<int> labCloudReachForCard (juce::Rectangle<int> card)
{
    // A fixed loudest look keeps the reach independent of the meters; LabSlideLayer redraws its
    // picture whenever the reach changes.
    labcloud::Look loudest;
    loudest.energy = loudest.activity = 1.0f; // the glows at their widest
    return labcloud::extentOf (labcloud::geometryFor (labCloudAreaForCard (card)), loudest);
}

float labCardSlideOffset (float reveal, float pixelScale) noexcept
{
    const auto scale = pixelScale > 0.0f ? pixelScale : 1.0f;
    // At reveal 0.25 and 1.5 pixels per point, 13.5 points is 20.25 pixels, rounded to 20, or
    // about 13.33 points.
    return std::round ((1.0f - reveal) * 18.0f * scale) / scale;
}

void withLabCardReveal (juce::Graphics& g, float reveal, juce::Rectangle<int> reach, const std::function<void()>& draw)
{
    if (reveal <= 0.0f)
        return;

    juce::Graphics::ScopedSaveState state (g);
    // Translated before the clip is cut, so reach, given at the card's resting place, slides with
    // the drawing.
    g.addTransform (juce::AffineTransform::translation (
        0.0f, labCardSlideOffset (reveal, g.getInternalContext().getPhysicalPixelScaleFactor())));
    if (reveal >= 1.0f)
    {
        draw();
        return;
    }
    // The faded layer is as large as the clip: kept to what draw touches rather than the whole window.
    g.reduceClipRegion (reach);
    g.beginTransparencyLayer (reveal);
    draw();
    g.endTransparencyLayer();
}

void LabSlideLayer::paint (juce::Graphics& g, float reveal, juce::Rectangle<int> reachNow, const Key& keyNow,
                           const std::function<void (juce::Graphics&)>& draw)
{
    if (reveal <= 0.0f || reachNow.isEmpty())
        return;

    const auto scaleNow = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (! image.isValid() || keyNow != key || reachNow != reach || scaleNow != scale)
    {
        const auto pixels = (reachNow.toFloat() * scaleNow).getSmallestIntegerContainer();
        image = juce::Image (juce::Image::ARGB, juce::jmax (1, pixels.getWidth()), juce::jmax (1, pixels.getHeight()), true);
        juce::Graphics layer (image);
        layer.addTransform (juce::AffineTransform::scale (scaleNow));
        // The origin moves in points inside the scaled space, which brings reach's top left corner
        // to the start of the image.
        layer.setOrigin (-reachNow.getPosition());
        draw (layer);
        reach = reachNow;
        key = keyNow;
        scale = scaleNow;
        ++builds;
    }

    // As a transparency layer is laid down: the picture in black at the reveal's opacity.
    juce::Graphics::ScopedSaveState state (g);
    g.setColour (juce::Colours::black.withAlpha (reveal));
    const auto offset = labCardSlideOffset (reveal, scale);
    // At scale 1 the offset is a whole number, so the cast loses nothing and the pixels are copied
    // one to one.
    if (scale == 1.0f)
        g.drawImageAt (image, reach.getX(), reach.getY() + (int) offset);
    else
        g.drawImageTransformed (image, juce::AffineTransform::scale ((float) reach.getWidth() / (float) image.getWidth(),
                                                                     (float) reach.getHeight() / (float) image.getHeight())
                                           .translated ((float) reach.getX(), (float) reach.getY() + offset));
}

void paintLabPageLive (juce::Graphics& g, const LabPageLive& page, const LabPortalSource& portal, LabCloudCache* clouds)
{
    if (page.labEnabled)
    {
        const auto cards = labPaintedCardBounds (page.content);
        const auto cached = clouds != nullptr && page.beneath.still != nullptr
                            && g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f;
        for (size_t i = 0; i < cards.size(); ++i)
        {
            const auto& card = page.cards[i];
            const auto type = card.type;
            if (clouds != nullptr && card.reveal > 0.0f && card.reveal < 1.0f)
            {
                // Neither the clock nor the visual state is in the key, so a sliding cloud keeps
                // the picture it was last built with instead of being redrawn each frame; a
                // changed effect, knob value or active state redraws it.
                const LabSlideLayer::Key key { (float) type, card.amount, card.motion, card.mix, card.active ? 1.0f : 0.0f };
                clouds->slideLayer ((int) i).paint (g, card.reveal, labCloudReachForCard (cards[i]), key, [&] (juce::Graphics& layer)
                {
                    drawLabCloudVisualizerAt (layer, labCloudAreaForCard (cards[i]), type, labEffectPaletteForType (type),
                                              card.amount, card.motion, card.mix, card.visual, card.active, (int) i,
                                              page.clockSeconds, portal);
                });
                continue;
            }
            if (cached && card.reveal >= 1.0f)
            {
                clouds->paint (g, page.beneath, labCloudAreaForCard (cards[i]), type, card.amount, card.motion, card.mix,
                               card.visual, card.active, (int) i, page.clockSeconds, portal);
                continue;
            }
            // Reached without a usable cache, or at reveal 0, where withLabCardReveal draws
            // nothing.
            withLabCardReveal (g, card.reveal, labCloudReachForCard (cards[i]), [&]
            {
                drawLabCloudVisualizerAt (g, labCloudAreaForCard (cards[i]), type, labEffectPaletteForType (type),
                                          card.amount, card.motion, card.mix, card.visual, card.active, (int) i,
                                          page.clockSeconds, portal);
            });
        }
    }

    // Outside the labEnabled test, so a summary is drawn with the Lab off too.
    if (page.summary.isNotEmpty())
    {
        g.setColour (dimTextColour.withAlpha (page.labReveal * 0.82f));
        g.setFont (labSummaryFont());
        g.drawFittedText (page.summary, labSummaryArea (page.footer, page.outputMeter), juce::Justification::centredLeft, 2);
    }
}

void paintLabPageLive (juce::Graphics& g, const LabPageLive& page, LabCloudCache* clouds)
{
    static const LabPortalSource cachedPortal = getCachedLabPortalTexture;
    paintLabPageLive (g, page, cachedPortal, clouds);
}
