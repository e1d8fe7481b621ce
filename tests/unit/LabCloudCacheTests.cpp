#include "editor/LabCloudLayers.h"
#include "unit/RenderTestSupport.h"

#include <gtest/gtest.h>

using LabEffectType = TolvaneAudioProcessor::LabEffectType;
using Visual = TolvaneAudioProcessor::LabVisualState;

namespace
{
// A busy picture for the cloud to lie on: bands and a fine checker, so every blending error shows.
juce::Image makeBeneath()
{
    juce::Image image (juce::Image::RGB, 420, 360, true);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (20 + (x * 7) % 90), (juce::uint8) (30 + (y * 5) % 70),
                                                  (juce::uint8) (((x / 3 + y / 3) % 2) * 60 + 40)));
    return image;
}

struct Scene
{
    juce::Image beneath = makeBeneath();
    juce::uint32 generation = 1;
    juce::Rectangle<float> area { 37.0f, 52.0f, 285.0f, 218.8f };
    LabEffectType type = LabEffectType::HazeDelay;
    float amount = 0.3f, motion = 0.6f, mix = 0.9f;
    Visual visual { 0.4f, 0.3f, 0.2f, 0.9f };
    bool active = true;
    int slot = 1;
    double clock = 812.25;
    juce::Image portal { juce::Image::ARGB, 112, 112, true };

    Scene() { portal.clear (portal.getBounds(), juce::Colour (0xc0336699)); }

    LabPortalSource source()
    {
        return [this] (LabEffectType, const LabEffectPalette&, float, float, float, const Visual&, bool, int)
                   -> const juce::Image& { return portal; };
    }

    juce::Image direct()
    {
        return rendertest::render (beneath.getWidth(), beneath.getHeight(), [this] (juce::Graphics& g)
        {
            g.drawImageAt (beneath, 0, 0);
            drawLabCloudVisualizerAt (g, area, type, labEffectPaletteForType (type), amount, motion, mix, visual, active,
                                      slot, clock, source());
        });
    }

    juce::Image cached (LabCloudCache& cache)
    {
        return rendertest::render (beneath.getWidth(), beneath.getHeight(), [this, &cache] (juce::Graphics& g)
        {
            g.drawImageAt (beneath, 0, 0);
            g.setColour (juce::Colours::white.withAlpha (0.1f)); // what earlier painting may leave behind
            cache.paint (g, { &beneath, {}, generation }, area, type, amount, motion, mix, visual, active, slot, clock,
                         source());
        });
    }
};

} // namespace

// The kept layers give the picture a fresh drawing gives (to a level on ~0.1 % of the cloud's pixels), after
// every kind of change, and are made again only when what they show changed.
TEST (LabCloudCache, PaintsWhatAFreshCloudPaints)
{
    Scene scene;
    LabCloudCache cache;

    struct Step
    {
        const char* what;
        std::function<void()> apply;
        int baseBuilds, layerBuilds; // after the step
    };
    const Step steps[] {
        { "first paint", [] {}, 1, 1 },
        { "another moment", [&scene] { scene.clock += 0.4; }, 1, 1 },
        { "a knob", [&scene] { scene.amount = 0.72f; }, 1, 2 },
        { "the peak meter", [&scene] { scene.visual.peak = 0.9f; }, 1, 3 },
        { "a new portal image", [&scene] { scene.portal = scene.portal.createCopy(); scene.portal.clear ({ 20, 20, 60, 60 }, juce::Colours::orange); }, 1, 4 },
        { "the energy meter", [&scene] { scene.visual.energy = 1.0f; }, 2, 5 },
        { "a meter beyond its range", [&scene] { scene.visual.energy = 3.0f; }, 2, 5 },
        { "inactive", [&scene] { scene.active = false; }, 3, 6 },
        { "another effect", [&scene] { scene.type = LabEffectType::OrbitFilter; }, 4, 7 },
        { "a new still beneath", [&scene] { ++scene.generation; scene.beneath.clear ({ 0, 0, 420, 90 }, juce::Colours::darkred); }, 5, 8 },
        { "another place", [&scene] { scene.area = scene.area.translated (41.0f, 17.0f); }, 6, 9 },
    };

    for (const auto& step : steps)
    {
        step.apply();
        const auto [largest, count] = rendertest::pixelDifference (scene.cached (cache), scene.direct());
        // Drawn at another origin, the sheen's gradient may step one row apart: one level on a few pixels.
        EXPECT_LE (largest, 1) << step.what;
        EXPECT_LT (count, 120) << step.what;
        EXPECT_EQ (cache.getBaseBuilds (scene.slot), step.baseBuilds) << step.what;
        EXPECT_EQ (cache.getLayerBuilds (scene.slot), step.layerBuilds) << step.what;
    }
}

// Without a still, or where the cloud reaches past it, the cloud is drawn whole and nothing is kept.
TEST (LabCloudCache, WithoutAStillBeneathTheCloudIsDrawnWhole)
{
    Scene scene;
    LabCloudCache cache;
    const auto whole = rendertest::render (420, 360, [&] (juce::Graphics& g)
    {
        g.drawImageAt (scene.beneath, 0, 0);
        cache.paint (g, {}, scene.area, scene.type, scene.amount, scene.motion, scene.mix, scene.visual, scene.active,
                     scene.slot, scene.clock, scene.source());
    });
    EXPECT_TRUE (rendertest::samePixels (whole, scene.direct()));

    scene.area = scene.area.withX (300.0f);
    EXPECT_TRUE (rendertest::samePixels (scene.cached (cache), scene.direct()));
    EXPECT_EQ (cache.getBaseBuilds (scene.slot), 0);

    // An empty area draws nothing and asks for no portal.
    int asked = 0;
    const auto blank = rendertest::render (420, 360, [&] (juce::Graphics& g)
    {
        cache.paint (g, { &scene.beneath, {}, 1 }, {}, scene.type, 0.5f, 0.5f, 0.5f, {}, true, 0, 0.0,
                     [&] (LabEffectType, const LabEffectPalette&, float, float, float, const Visual&, bool, int)
                         -> const juce::Image& { ++asked; return scene.portal; });
    });
    EXPECT_EQ (asked, 0);
    EXPECT_TRUE (rendertest::isBlank (blank));
}
