#include <gtest/gtest.h>

#include "editor/EditorDrawing.h"
#include "editor/WindowLayout.h"
#include "editor/FramePainting.h"
#include "editor/LabPagePainting.h"
#include "unit/RenderTestSupport.h"

using namespace editorlayout;

namespace
{
const char* const pageNames[] { "galaxy", "bridge", "orbit", "lab" };

EditorPaintState paintState (int width, int height, int page, bool dock, bool shadow, float reveal = 0.0f)
{
    FrameInput in;
    in.localBounds = { 0, 0, width, height };
    in.beatboxTrayReveal = reveal;
    const auto frame = computeFrameLayout (in);

    EditorPaintState state;
    state.localBounds = in.localBounds;
    state.page = page;
    state.galaxyDockOpen = dock;
    state.shadowBankShown = shadow;
    state.beatboxTrayReveal = reveal;
    state.titleStripBounds = frame.titleStripBounds;
    state.lockupBounds = frame.lockupBounds;
    state.tabSelectorTrack = frame.pageTabs[0].getUnion (frame.pageTabs[3]).toFloat().withSizeKeepingCentre (
        (float) frame.pageTabs[0].getUnion (frame.pageTabs[3]).getWidth(), 26.0f);
    state.tabSelectorX = (float) frame.pageTabs[(size_t) page].getX();
    state.tabSelectorWidth = (float) frame.pageTabs[(size_t) page].getWidth();
    state.coreAccent = laneAccentColourForLane (0);
    state.timeSeconds = 42.0;
    return state;
}

juce::Image paintFrame (const EditorPaintState& state)
{
    return rendertest::render (state.localBounds.getWidth(), state.localBounds.getHeight(), [&] (juce::Graphics& g) {
        paintEditorFrame (g, state);
        paintSpacePageDecorations (g, state);
        paintFooterDivider (g, state);
    });
}

bool regionDiffers (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> region)
{
    return ! rendertest::samePixels (a.getClippedImage (region).createCopy(), b.getClippedImage (region).createCopy());
}
} // namespace

TEST (EditorPainting, PageFramesAtMinimumAndDefaultSize)
{
    for (const auto& [width, height] : { std::pair { 1040, 680 }, std::pair { 1120, 740 } })
    {
        for (int page = 0; page < 4; ++page)
        {
            const auto shadow = page == galaxyPage || page == orbitPage;
            const auto image = paintFrame (paintState (width, height, page, page == galaxyPage, shadow));
            EXPECT_TRUE (rendertest::writePng (image, juce::String ("frame_") + pageNames[page] + "_"
                                                          + juce::String (width) + "x" + juce::String (height) + ".png"));
        }
    }
    // The default size with the beatbox tray open.
    EXPECT_TRUE (rendertest::writePng (paintFrame (paintState (1120, 740, bridgePage, false, false, 1.0f)),
                                       "frame_bridge_tray_open_1120x740.png"));
}

TEST (EditorPainting, WhatThePageAndFlagsChange)
{
    const auto base = paintState (1120, 740, galaxyPage, false, false);
    const auto galaxy = paintFrame (base);
    EXPECT_TRUE (rendertest::samePixels (galaxy, paintFrame (base)));

    // The Galaxy dock panel sits directly above the deck (30, 382, 1060, 112), only on GALAXY with the dock open.
    const juce::Rectangle<int> dockArea (60, 400, 1000, 80);
    auto docked = base;
    docked.galaxyDockOpen = true;
    EXPECT_TRUE (regionDiffers (galaxy, paintFrame (docked), dockArea));
    auto bridgeDocked = docked;
    bridgeDocked.page = bridgePage;
    auto bridge = base;
    bridge.page = bridgePage;
    EXPECT_FALSE (regionDiffers (paintFrame (bridge), paintFrame (bridgeDocked), dockArea));

    // The content panel is faint and plain on GALAXY and BRIDGE, stronger and grained on ORBIT and LAB.
    auto orbit = base;
    orbit.page = orbitPage;
    const auto orbitImage = paintFrame (orbit);
    EXPECT_GT (orbitImage.getPixelAt (560, 300).getBrightness(), galaxy.getPixelAt (560, 300).getBrightness() - 0.2f);
    EXPECT_TRUE (regionDiffers (galaxy, orbitImage, { 40, 140, 1040, 340 }));

    // Shadow shown: a second deck section.
    auto shadow = base;
    shadow.shadowBankShown = true;
    EXPECT_TRUE (regionDiffers (galaxy, paintFrame (shadow), { 40, 380, 1040, 100 }));

    // Another selected Core lane changes the Core section's glow and grain.
    auto otherLane = base;
    otherLane.coreAccent = laneAccentColourForLane (5);
    EXPECT_TRUE (regionDiffers (galaxy, paintFrame (otherLane), { 42, 506, 1036, 114 }));

    // No title strip: no strip panel, lockup or strip seam; the rest is unchanged.
    auto noStrip = base;
    noStrip.titleStripBounds = {};
    const auto stripless = paintFrame (noStrip);
    EXPECT_TRUE (regionDiffers (galaxy, stripless, { 12, 12, 1096, 34 }));
    EXPECT_FALSE (regionDiffers (galaxy, stripless, { 12, 60, 1096, 600 }));

    // The tray makes the top bar taller and the content shorter; the footer stays.
    const auto tray = paintFrame (paintState (1120, 740, galaxyPage, false, false, 1.0f));
    EXPECT_TRUE (regionDiffers (galaxy, tray, { 40, 118, 1040, 50 }));
}

// The kept still with the grain drawn over it paints what the window's painting does: the same picture
// but for faint grain under later painting (a few pixels off by a few levels), on every page; and the
// grain still twinkles.
TEST (EditorPainting, PaintCacheKeepsThePicture)
{
    for (int page = 0; page < 4; ++page)
    {
        auto state = paintState (1120, 740, page, page == galaxyPage, page != bridgePage);
        if (page == labPage)
        {
            state.labEnabled = true;
            state.labCardTypes = { 5, 0, 17 };
            state.labCardActive = { true, false, true };
        }

        // On LAB the clouds are painted over the cards afterwards and hide their grain: both pictures get the
        // same stand-in there.
        std::vector<juce::Rectangle<int>> clouds;
        if (page == labPage)
            for (const auto& card : labPaintedCardBounds (computeFrameAreas (state.localBounds, 0.0f).content))
                for (const auto& covered : labcloud::interiorOf (labcloud::geometryFor (labCloudAreaForCard (card))))
                    clouds.push_back (covered);
        const auto coverClouds = [&clouds] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::darkslateblue);
            for (const auto& cloud : clouds)
                g.fillRect (cloud);
        };

        EditorPaintCache cache;
        const auto cached = [&cache, &state, &coverClouds] {
            return rendertest::render (1120, 740, [&] (juce::Graphics& g) { cache.paint (g, state); coverClouds (g); });
        };
        const auto direct = [&state, &coverClouds] {
            return rendertest::render (1120, 740, [&] (juce::Graphics& g) { paintEditorWindow (g, state); coverClouds (g); });
        };

        EXPECT_TRUE (rendertest::samePixels (cached(), direct())) << "a first paint is direct";
        juce::Image previous;
        for (const auto time : { 42.0, 43.7 })
        {
            state.timeSeconds = time;
            const auto kept = cached(), reference = direct();
            int differing = 0, largest = 0;
            for (int y = 0; y < 740; ++y)
                for (int x = 0; x < 1120; ++x)
                {
                    const auto a = kept.getPixelAt (x, y), b = reference.getPixelAt (x, y);
                    const auto d = juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                               std::abs (a.getBlue() - b.getBlue()));
                    differing += d > 2 ? 1 : 0; // the grain blended into the still rounds a level or two apart
                    largest = juce::jmax (largest, d);
                }
            EXPECT_LT (differing, 1120 * 740 / 150) << "page " << page << " at " << time;
            EXPECT_LE (largest, 16) << "page " << page << " at " << time;
            if (previous.isValid())
            {
                EXPECT_FALSE (rendertest::samePixels (previous, kept)) << "the grain twinkles, page " << page;
            }
            previous = kept;
            EXPECT_TRUE (rendertest::writePng (kept, juce::String ("frame_") + pageNames[page] + "_kept_1120x740.png"));
        }
    }
}

// Once the refresh reports nothing moving, the still of a paint that came at rest is made between paints; the
// next paint of the same picture only copies it and shows what a cache that kept it on that paint shows.
TEST (EditorPainting, PaintCacheKeepsTheStillAheadOfThePaintOnceAtRest)
{
    auto state = paintState (1120, 740, labPage, false, true);
    state.labEnabled = true;
    state.labCardTypes = { 5, 0, 17 };
    state.labCardActive = { true, false, true };
    const auto paint = [&state] (EditorPaintCache& cache)
    { return rendertest::render (1120, 740, [&] (juce::Graphics& g) { cache.paint (g, state); }); };

    EditorPaintCache cache, reference;
    EXPECT_FALSE (cache.prepare (true)) << "nothing painted yet";
    cache.prepare (false);
    paint (cache);
    EXPECT_FALSE (cache.prepare (true)) << "that paint came while the picture moved";
    EXPECT_EQ (cache.getPaintedStill(), nullptr);

    state.tabSelectorX += 3.0f; // the last step of a slide, painted directly at rest
    EXPECT_TRUE (rendertest::samePixels (paint (cache), paint (reference))) << "a picture new to the paint is direct";
    cache.prepare (false);
    EXPECT_FALSE (cache.prepare (true)) << "something moved since that paint";

    paint (cache); // held still for a second paint: kept there, as ever
    paint (reference);
    state.tabSelectorX += 3.0f;
    paint (cache);
    paint (reference);
    const auto generation = cache.getStillGeneration();
    ASSERT_TRUE (cache.prepare (true));
    ASSERT_NE (cache.getPaintedStill(), nullptr);
    EXPECT_NE (cache.getStillGeneration(), generation);
    EXPECT_EQ (cache.getPaintedStill()->getBounds(), state.localBounds);
    EXPECT_FALSE (cache.prepare (true)) << "made once";

    state.timeSeconds = 43.7; // the grain moved on
    const auto made = cache.getStillGeneration();
    const auto kept = paint (cache);
    EXPECT_EQ (cache.getStillGeneration(), made) << "the paint copies the still made ahead";
    EXPECT_TRUE (rendertest::samePixels (kept, paint (reference)));
    EXPECT_FALSE (cache.prepare (true));

    // A card sliding in has its grain painted with the still: nothing is made ahead.
    state.labCardReveal[1] = 0.6f;
    paint (cache);
    EXPECT_FALSE (cache.prepare (true));
}
