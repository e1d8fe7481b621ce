#include "editor/PluginEditor.h"
#include "editor/EditorDrawing.h"
#include "editor/LabPagePainting.h"
#include "editor/WindowLayout.h"
#include "unit/RenderTestSupport.h"

#include <gtest/gtest.h>

using LabEffectType = TolvaneAudioProcessor::LabEffectType;

namespace
{
// A portal stand-in that counts the calls and returns a plain image.
struct StubPortal
{
    juce::Image image { juce::Image::ARGB, 112, 112, true };
    int calls = 0;
    TolvaneAudioProcessor::LabVisualState lastVisual;

    StubPortal() { image.clear (image.getBounds(), juce::Colour (0xff336699)); }

    LabPortalSource source()
    {
        return [this] (LabEffectType, const LabEffectPalette&, float, float, float,
                       const TolvaneAudioProcessor::LabVisualState& visual, bool, int) -> const juce::Image&
        {
            ++calls;
            lastVisual = visual;
            return image;
        };
    }
};

juce::Image cloud (StubPortal& portal, juce::Rectangle<float> area, TolvaneAudioProcessor::LabVisualState visual,
                   double clock = 812.25, int slot = 1, float amount = 0.3f)
{
    const auto palette = labEffectPaletteForType (LabEffectType::HazeDelay);
    return rendertest::render (320, 320, [&] (juce::Graphics& g)
    {
        drawLabCloudVisualizerAt (g, area, LabEffectType::HazeDelay, palette, amount, 0.6f, 0.9f, visual, true, slot, clock,
                                  portal.source());
    });
}

const juce::Rectangle<float> cloudArea { 10.0f, 10.0f, 300.0f, 300.0f };
} // namespace

TEST (LabCloud, EmptyAreaDrawsNothingAndAsksForNoPortal)
{
    StubPortal portal;
    const auto image = cloud (portal, {}, { 0.5f, 0.5f, 0.5f, 0.5f });
    EXPECT_EQ (portal.calls, 0);
    EXPECT_TRUE (rendertest::isBlank (image));
    cloud (portal, { 10.0f, 10.0f, 0.0f, 80.0f }, { 0.5f, 0.5f, 0.5f, 0.5f });
    EXPECT_EQ (portal.calls, 0);
}

TEST (LabCloud, PinnedClockAndPortalRenderTheSamePicture)
{
    StubPortal portal;
    const TolvaneAudioProcessor::LabVisualState visual { 0.4f, 0.7f, 0.2f, 0.9f };
    const auto first = cloud (portal, cloudArea, visual), second = cloud (portal, cloudArea, visual);
    EXPECT_EQ (portal.calls, 2);
    EXPECT_FALSE (rendertest::isBlank (first));
    EXPECT_TRUE (rendertest::samePixels (first, second));

    // Another moment moves the ripples; another slot shows them out of step.
    EXPECT_FALSE (rendertest::samePixels (first, cloud (portal, cloudArea, visual, 813.0)));
    EXPECT_FALSE (rendertest::samePixels (first, cloud (portal, cloudArea, visual, 812.25, 2)));
}

TEST (LabCloud, MetersOutsideTheirRangeActAsTheirBounds)
{
    StubPortal portal;
    const auto wild = cloud (portal, cloudArea, { 2.0f, -1.0f, 5.0f, -3.0f });
    EXPECT_EQ (portal.lastVisual.peak, 2.0f); // the portal gets the meters as they are
    const auto bounded = cloud (portal, cloudArea, { 1.0f, 0.0f, 1.0f, 0.0f });
    EXPECT_TRUE (rendertest::samePixels (wild, bounded));
}

// The arcs start 0.85 rad below 9 o'clock; an empty knob's arc ends a little above 9 o'clock (near half past
// nine on a clock face), a full one a little below 3 o'clock (near half past two).
TEST (LabCloud, KnobArcsEndWhereTheirValueSays)
{
    const auto degrees = [] (float value) { return juce::radiansToDegrees (labCloudArcEndAngle (value)); };
    EXPECT_NEAR (labCloudArcEndAngle (0.0f), -(juce::MathConstants<float>::halfPi + 0.85f) + 0.36f * juce::MathConstants<float>::pi, 1.0e-5f);
    EXPECT_GT (degrees (0.0f), -90.0f);
    EXPECT_LT (degrees (0.0f), -60.0f);
    EXPECT_GT (degrees (1.0f), 60.0f);
    EXPECT_LT (degrees (1.0f), 90.0f);

    // The value dot of the inner (AMOUNT) arc sits on the arc's end: white over the dark portal.
    StubPortal portal;
    portal.image.clear (portal.image.getBounds(), juce::Colours::black);
    const auto image = cloud (portal, cloudArea, {}, 812.25, 1, 0.0f);
    const auto inner = cloudArea.reduced (12.0f);
    const float side = 0.78f * juce::jmin (inner.getWidth(), inner.getHeight()), R = 0.5f * side;
    const juce::Point<float> centre { inner.getCentreX(), inner.getCentreY() + 0.14f * inner.getHeight() };
    const float r = 0.26f * R, end = labCloudArcEndAngle (0.0f);
    const auto dot = image.getPixelAt (juce::roundToInt (centre.x + r * std::sin (end)), juce::roundToInt (centre.y - r * std::cos (end)));
    const auto mirrored = image.getPixelAt (juce::roundToInt (centre.x - r * std::sin (end)), juce::roundToInt (centre.y - r * std::cos (end)));
    EXPECT_GT (dot.getBrightness(), 0.6f);
    EXPECT_LT (mirrored.getBrightness(), 0.4f);
}

// Ten days of clock give the ripples of a small clock: the long clock is a whole number of ripple turns later.
TEST (LabCloud, RipplePhasesHoldTheirPrecisionAfterDays)
{
    const double tenDays = 10.0 * 86400.0; // 161568 turns of ripple 0 and 218592 of ripple 1
    for (int slot = 0; slot < 3; ++slot)
        for (int ripple = 0; ripple < 2; ++ripple)
            for (const double seconds : { 0.0, 1.0 / 60.0, 2.5, 7.77 })
                EXPECT_NEAR (labCloudRipplePhase (tenDays + seconds, slot, ripple), labCloudRipplePhase (seconds, slot, ripple), 1.0e-6)
                    << slot << " " << ripple << " " << seconds;

    EXPECT_NEAR (labCloudRipplePhase (0.0, 1, 0), 0.37 * 0.17, 1.0e-6);
    EXPECT_NEAR (labCloudRipplePhase (0.0, 0, 1), 0.33, 1.0e-6);
}

TEST (LabPageGeometry, CardsKnobOutlinesAndSummaryLine)
{
    const auto content = editorlayout::computeFrameAreas ({ 0, 0, 1040, 680 }, 0.0f).content;
    const auto cards = labPaintedCardBounds (content);
    EXPECT_EQ (cards[0], juce::Rectangle<int> (30, 184, 317, 384));
    EXPECT_EQ (cards[1], juce::Rectangle<int> (361, 184, 317, 384));
    EXPECT_EQ (cards[2], juce::Rectangle<int> (692, 184, 317, 384));

    const auto outlines = labPlaceholderOutlines (cards[0]);
    for (size_t k = 0; k < 3; ++k)
    {
        EXPECT_FLOAT_EQ (outlines.knobs[k].getX(), 86.0f + 80.0f * (float) k);
        EXPECT_FLOAT_EQ (outlines.knobs[k].getY(), 327.0f);
        EXPECT_FLOAT_EQ (outlines.knobs[k].getWidth(), 42.0f);
    }
    // A narrow knob row keeps the 4 px gap.
    EXPECT_FLOAT_EQ (labPlaceholderOutlines ({ 0, 0, 170, 300 }).knobs[1].getX() - labPlaceholderOutlines ({ 0, 0, 170, 300 }).knobs[0].getRight(), 4.0f);

    // Each card is complete at its stagger: 0.6, 0.72 and 0.84 of the LAB reveal.
    for (int slot = 0; slot < 3; ++slot)
    {
        const float complete = 0.6f + 0.12f * (float) slot;
        EXPECT_FLOAT_EQ (staggeredPageEntryReveal (complete, slot, 0.12f, 0.6f), 1.0f) << slot;
        EXPECT_LT (staggeredPageEntryReveal (complete - 0.02f, slot, 0.12f, 0.6f), 1.0f) << slot;
    }

    // The summary line stops 8 px short of the output meter; without a meter it takes the footer.
    const juce::Rectangle<int> footer { 12, 590, 1016, 80 }, meter { 890, 604, 112, 56 };
    EXPECT_EQ (labSummaryArea (footer, meter), juce::Rectangle<int> (36, 602, 882 - 36, 56));
    EXPECT_EQ (labSummaryArea (footer, {}), footer.reduced (24, 12));
}

// A cloud sliding in is faded in a layer kept to its reach: the pixels of a layer spanning the whole picture,
// with the glows at their widest, at the smallest window's cards and at a tall narrow one. The layer's origin
// moves the slide's fraction of a pixel by float rounding, which turns a few edge pixels of the portal's
// resampled image and thin rings by some levels; a reach that cut off a glow would change thousands.
TEST (LabCloud, AFadingCloudStaysWithinItsReach)
{
    StubPortal portal;
    const auto palette = labEffectPaletteForType (LabEffectType::HazeDelay);
    const TolvaneAudioProcessor::LabVisualState loudest { 1.0f, 1.0f, 1.0f, 1.0f };
    for (const auto card : { juce::Rectangle<int> (30, 184, 317, 384), juce::Rectangle<int> (4, 20, 150, 420) })
        for (const auto reveal : { 0.2f, 0.61f, 0.97f })
        {
            const auto faded = [&] (juce::Rectangle<int> reach)
            {
                return rendertest::render (400, 640, [&] (juce::Graphics& g)
                {
                    g.fillAll (juce::Colour (0xff10182a));
                    withLabCardReveal (g, reveal, reach, [&]
                    {
                        drawLabCloudVisualizerAt (g, labCloudAreaForCard (card), LabEffectType::HazeDelay, palette, 1.0f,
                                                  1.0f, 1.0f, loudest, true, 0, 812.25, portal.source());
                    });
                });
            };
            const auto [largest, differing] = rendertest::pixelDifference (faded (labCloudReachForCard (card)), faded ({ -100, -100, 600, 840 }));
            EXPECT_LE (largest, 16) << card.toString() << " at " << reveal;
            EXPECT_LT (differing, 60) << card.toString() << " at " << reveal;
        }
}

// A card sliding in is faded in a layer kept to its reach: its panel with grain, the wider glow and a
// placeholder's knob circles (past the edge of a narrow card) come out as in a layer spanning the picture.
TEST (LabPageGeometry, AFadingCardStaysWithinItsReach)
{
    for (const auto card : { juce::Rectangle<int> (30, 184, 317, 384), juce::Rectangle<int> (40, 30, 150, 300) })
    {
        const auto faded = [card] (juce::Rectangle<int> reach)
        {
            return rendertest::render (400, 640, [&] (juce::Graphics& g)
            {
                g.fillAll (juce::Colour (0xff10182a));
                withLabCardReveal (g, 0.43f, reach, [&]
                {
                    const auto bounds = card.toFloat();
                    drawRoundedPanelAt (g, bounds, 22.0f, juce::Colour (0xe0182238), juce::Colour (0x80ffffff), true, 2401,
                                        0.62f, 30.5);
                    drawAmbientBloom (g, { bounds.getCentreX(), bounds.getY() + 0.24f * bounds.getHeight() },
                                      0.16f * bounds.getWidth(), juce::Colours::white);
                    g.setColour (juce::Colours::white);
                    for (const auto& knob : labPlaceholderOutlines (card).knobs)
                        g.drawEllipse (knob, 1.2f);
                });
            });
        };
        const auto [largest, differing] = rendertest::pixelDifference (faded (labCardReachForCard (card)), faded ({ -100, -100, 600, 840 }));
        EXPECT_LE (largest, 1) << card.toString() << ": " << differing << " pixels differ";
    }
}

// A sliding card and its controls lie (1 - reveal) x 18 px low, rounded to whole device pixels, so no picture
// of them is resampled: at one pixel per point to whole points, at two to half points.
TEST (LabPageGeometry, ACardSlidesByWholeDevicePixels)
{
    struct Case { float reveal, scale, offset; };
    for (const auto& c : { Case { 0.0f, 1.0f, 18.0f }, Case { 1.0f, 1.0f, 0.0f }, Case { 0.61f, 1.0f, 7.0f },
                           Case { 0.62f, 1.0f, 7.0f }, Case { 0.98f, 1.0f, 0.0f }, Case { 0.61f, 2.0f, 7.0f },
                           Case { 0.62f, 2.0f, 7.0f }, Case { 0.6f, 2.0f, 7.0f }, Case { 0.97f, 2.0f, 0.5f },
                           Case { 0.5f, 1.25f, 8.8f }, Case { 0.3f, 0.0f, 13.0f } })
        EXPECT_FLOAT_EQ (labCardSlideOffset (c.reveal, c.scale), c.offset) << c.reveal << " at " << c.scale;
}

// A card sliding in drawn from its slide layer is the card that withLabCardReveal draws afresh, at every step
// of the slide; the layer's picture is made once, and again for another key.
TEST (LabPageGeometry, ASlideLayerDrawsWhatTheRevealDraws)
{
    StubPortal portal;
    const auto palette = labEffectPaletteForType (LabEffectType::HazeDelay);
    const TolvaneAudioProcessor::LabVisualState visual { 0.6f, 0.5f, 0.7f, 0.4f };
    const juce::Rectangle<int> card (30, 184, 317, 384);
    const auto reach = labCardReachForCard (card).getUnion (labCloudReachForCard (card));
    const auto draw = [&] (juce::Graphics& g)
    {
        drawRoundedPanelAt (g, card.toFloat(), 22.0f, juce::Colour (0xe0182238), juce::Colour (0x80ffffff), true, 2401, 0.62f, 30.5);
        drawLabCloudVisualizerAt (g, labCloudAreaForCard (card), LabEffectType::HazeDelay, palette, 0.7f, 0.4f, 0.6f, visual,
                                  true, 0, 812.25, portal.source());
    };
    const auto render = [] (const std::function<void (juce::Graphics&)>& paint)
    {
        return rendertest::render (400, 640, [&] (juce::Graphics& g)
        {
            g.fillAll (juce::Colour (0xff10182a));
            paint (g);
        });
    };

    LabSlideLayer layer;
    const LabSlideLayer::Key key { 5.0f, 0.7f, 0.4f, 0.6f, 1.0f };
    for (const auto reveal : { 0.04f, 0.43f, 0.61f, 0.97f })
    {
        const auto afresh = render ([&] (juce::Graphics& g) { withLabCardReveal (g, reveal, reach, [&] { draw (g); }); });
        const auto kept = render ([&] (juce::Graphics& g) { layer.paint (g, reveal, reach, key, draw); });
        const auto [largest, differing] = rendertest::pixelDifference (afresh, kept);
        EXPECT_EQ (largest, 0) << reveal << ": " << differing << " pixels differ";
    }
    EXPECT_EQ (layer.getBuilds(), 1);

    auto other = key;
    other[1] = 0.2f;
    render ([&] (juce::Graphics& g) { layer.paint (g, 0.5f, reach, other, draw); });
    EXPECT_EQ (layer.getBuilds(), 2);
}
