// The grain drawn into the kept still: the same pixels as drawing it over the still, at any time and after
// any number of earlier paints, at the window's scale and at twice it.
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include "editor/EditorDrawing.h"
#include "editor/GrainLayer.h"

namespace
{
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            largest = juce::jmax (largest, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                  std::abs (p.getBlue() - q.getBlue()));
        }
    return largest;
}

// Two overlapping panels, the second with a cover (a title) over part of its grain.
struct Scene
{
    std::vector<PanelGrain> grains { { { 10.0f, 10.0f, 300.0f, 160.0f }, 22.0f, 2100, 0.72f, 0 },
                                     { { 40.5f, 60.0f, 200.0f, 90.0f }, 18.0f, 77, 0.9f, 0 } };
    std::vector<juce::Rectangle<float>> covers { { 60.3f, 70.6f, 90.0f, 12.0f }, { 120.0f, 100.0f, 7.5f, 30.0f } };

    juce::Image still (float scale) const
    {
        juce::Image image (juce::Image::RGB, juce::roundToInt (330 * scale), juce::roundToInt (190 * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0c1223), 0.0f, 0.0f, juce::Colour (0xff203050), 330.0f, 190.0f, false));
        g.fillAll();
        for (const auto& grain : grains)
        {
            g.setColour (juce::Colour (0xb50b1221));
            g.fillRoundedRectangle (grain.bounds, grain.cornerRadius);
        }
        return image;
    }

    juce::Image drawnOver (const juce::Image& base, float scale, double t) const
    {
        auto image = base.createCopy();
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        for (const auto& grain : grains)
            drawPanelGrainAt (g, grain.bounds, grain.cornerRadius, grain.seed, grain.strength, t, covers, grain.firstLaterCover);
        return image;
    }
};
} // namespace

TEST (GrainLayer, DrawsWhatDrawingTheGrainDraws)
{
    const Scene scene;
    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto base = scene.still (scale);
        auto kept = base.createCopy();
        GrainLayer layer;
        layer.build (kept, scale, {}, scene.grains, scene.covers);
        EXPECT_GT (layer.dotCount(), 150u);

        juce::Image previous;
        for (const auto t : { 3.0, 41.7, 3.0, 1000.25 })
        {
            layer.apply (kept, t);
            EXPECT_LE (largestDifference (kept, scene.drawnOver (base, scale, t)), 2) << "scale " << scale << " at " << t;
            if (previous.isValid())
            {
                EXPECT_FALSE (rendertest::samePixels (previous, kept)) << "the grain twinkles";
            }
            previous = kept.createCopy();
        }
    }
}

// Paints a frame apart, where most dots show the colours they showed at the last paint and are left as they are:
// the pixels are those of a layer that draws every dot afresh.
TEST (GrainLayer, PaintsCloseInTimeDrawWhatAFreshLayerDraws)
{
    const Scene scene;
    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto base = scene.still (scale);
        auto kept = base.createCopy();
        GrainLayer layer;
        layer.build (kept, scale, {}, scene.grains, scene.covers);
        for (const auto t : { 5.0, 5.0167, 5.0333, 5.05, 5.05, 9.0, 9.0167 })
        {
            layer.apply (kept, t);
            auto fresh = base.createCopy();
            GrainLayer freshLayer;
            freshLayer.build (fresh, scale, {}, scene.grains, scene.covers);
            freshLayer.apply (fresh, t);
            EXPECT_TRUE (rendertest::samePixels (kept, fresh)) << "scale " << scale << " at " << t;
        }
    }
}

// A layer that has placed the dots of other layouts before (and keeps the last few): each still it is built
// over, whether its layout was placed before or not, shows exactly what a fresh layer shows over it.
TEST (GrainLayer, AStillOfALayoutPlacedBeforeDrawsWhatAFreshLayerDraws)
{
    const Scene panels;
    auto moved = panels;
    moved.grains[1].bounds.translate (6.0f, -3.5f);
    auto retitled = panels;
    retitled.covers[0].setWidth (140.0f);
    auto reseeded = panels;
    reseeded.grains[0].seed = 2101;
    auto fainter = panels;
    fainter.grains[1].strength = 0.5f;

    struct Step
    {
        const Scene* scene;
        float scale;
        juce::Point<int> origin;
        bool otherStill; // the same bounds, other pixels
    };
    // Five layouts, so the first ones are dropped and placed again; each coming back a few stills later, some
    // over other pixels, at another scale or from another origin.
    const Step steps[] { { &panels, 1.0f, {}, false },    { &moved, 1.0f, {}, false },     { &panels, 1.0f, {}, true },
                         { &retitled, 1.0f, {}, false },  { &moved, 1.0f, {}, true },      { &panels, 2.0f, {}, false },
                         { &panels, 1.0f, { 3, 2 }, false }, { &reseeded, 1.0f, {}, false }, { &fainter, 1.0f, {}, false },
                         { &panels, 1.0f, {}, false },    { &fainter, 1.0f, {}, true },    { &panels, 1.0f, {}, false } };

    GrainLayer layer;
    double t = 7.0;
    for (size_t i = 0; i < std::size (steps); ++i)
    {
        const auto& step = steps[i];
        auto base = step.scene->still (step.scale);
        if (step.otherStill)
        {
            juce::Graphics g (base);
            g.setColour (juce::Colour (0x5a3f8f6a));
            g.fillEllipse (base.getBounds().toFloat().reduced (30.0f));
        }
        auto kept = base.createCopy(), fresh = base.createCopy();
        layer.build (kept, step.scale, step.origin, step.scene->grains, step.scene->covers);
        GrainLayer freshLayer;
        freshLayer.build (fresh, step.scale, step.origin, step.scene->grains, step.scene->covers);
        EXPECT_EQ (layer.dotCount(), freshLayer.dotCount()) << "still " << i;
        for (const auto dt : { 0.0, 0.0167, 2.5 })
        {
            layer.apply (kept, t + dt);
            freshLayer.apply (fresh, t + dt);
            EXPECT_TRUE (rendertest::samePixels (kept, fresh)) << "still " << i << " at " << t + dt;
        }
        t += 3.1;
    }
}
