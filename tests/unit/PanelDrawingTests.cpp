/*
 * Checks the editor's colours, panel grain, glow and wordmark drawing by comparing exact ARGB
 * values and by rendering into small off-screen images whose pixels are then compared or sampled.
 * The grain is also collected as a list of dots, so its positions, sizes and alphas can be tested
 * as numbers. Animation time is a plain argument, which lets a test ask for the same frame twice
 * or for one from days later. Image reduction is held against a slow block-by-block average worked
 * out here, and the small wordmark is judged by how much coverage survives.
 */
#include <gtest/gtest.h>

#include "editor/EditorDrawing.h"
#include "unit/RenderTestSupport.h"
#include "views/MeriduneImages.h"
#include "views/TolvaneLookAndFeel.h"

#include <cmath>
#include <set>
#include <vector>

namespace
{
using Effect = TolvaneAudioProcessor::LabEffectType;
using Category = TolvaneAudioProcessor::SampleCategory;

// Bounds, corner size and colours are fixed here, so two results can differ only through seed,
// time or strength.
juce::Image panel (int seed, double t, float strength = 0.7f)
{
    return rendertest::render (240, 120, [=] (juce::Graphics& g) {
        drawRoundedPanelAt (g, { 4.0f, 4.0f, 230.0f, 110.0f }, 18.0f, juce::Colour (0xff0e1626),
                            juce::Colour (0x1fdae5ff), true, seed, strength, t);
    });
}

// Dots are kept in the order the callback delivers them. Tests that compare two times index by
// index rely on that order being the same for equal bounds and seed.
std::vector<PanelGrainDot> dots (juce::Rectangle<float> bounds, int seed, float strength, double t)
{
    std::vector<PanelGrainDot> result;
    forEachPanelGrainDot (bounds, seed, strength, t, [&result] (const PanelGrainDot& d) { result.push_back (d); });
    return result;
}
} // namespace

TEST (PanelColours, LabEffectPalettes)
{
    const auto defaultPalette = labEffectPaletteForType (Effect::Off);
    const juce::uint32 expectedDefault[] { 0xff516485, 0xff243b55, 0xff7d88a8, 0xffd6ddf3, 0xff0d1424, 0xff1d2e45 };
    const auto values = [] (const LabEffectPalette& p) {
        return std::vector<juce::uint32> { p.primary.getARGB(), p.secondary.getARGB(), p.tertiary.getARGB(),
                                           p.highlight.getARGB(), p.deep.getARGB(), p.haze.getARGB() };
    };
    EXPECT_EQ (values (defaultPalette), std::vector<juce::uint32> (std::begin (expectedDefault), std::end (expectedDefault)));
    // 58 and -1 lie just outside the types 1 to 57 walked below. Both must give the palette of Off
    // rather than read past a table.
    EXPECT_EQ (values (labEffectPaletteForType (static_cast<Effect> (58))), values (defaultPalette));
    EXPECT_EQ (values (labEffectPaletteForType (static_cast<Effect> (-1))), values (defaultPalette));
    // The neutral 0xff243b55 is shared: it is the second default palette colour here and the
    // fallback for categories and lanes in the next test. Changing it in one place breaks the
    // others.
    EXPECT_EQ (defaultPalette.secondary, meriduneCategoryColour (Category::Unknown));

    // 57 effect types, each its own opaque palette with a highlight brighter than its deep ground.
    std::set<std::vector<juce::uint32>> distinct;
    for (int type = 1; type <= 57; ++type)
    {
        const auto p = labEffectPaletteForType (static_cast<Effect> (type));
        // Shifting right by 24 bits leaves the alpha byte, so 0xff means fully opaque.
        for (auto argb : values (p))
            EXPECT_EQ (argb >> 24, 0xffu) << type;
        EXPECT_GT (p.highlight.getPerceivedBrightness(), 0.85f) << type;
        EXPECT_LT (p.deep.getPerceivedBrightness(), 0.1f) << type;
        EXPECT_NE (values (p), values (defaultPalette)) << type;
        // The set compares all six colours together. Two types may share some of them, but a full
        // duplicate would leave fewer than 57 entries.
        distinct.insert (values (p));
    }
    EXPECT_EQ (distinct.size(), 57u);

    struct Spot { Effect type; juce::uint32 primary, haze; };
    // The loop above would accept two palettes swapped between types, so these exact values tie a
    // few types to their own colours.
    const Spot spots[] { { Effect::TapeHeat, 0xffff8f45, 0xff4e2119 },     { Effect::PhoneSpeaker, 0xff7fe7ff, 0xff173149 },
                         { Effect::SpectralFilter, 0xff82f7ff, 0xff1d3452 }, { Effect::Backwash, 0xffbfe7ff, 0xff24374d },
                         { Effect::WireRattle, 0xffeceef3, 0xff4b3631 },   { Effect::RoomBounce, 0xffffd4bd, 0xff49384e } };
    for (const auto& s : spots)
    {
        EXPECT_EQ (labEffectPaletteForType (s.type).primary.getARGB(), s.primary) << (int) s.type;
        EXPECT_EQ (labEffectPaletteForType (s.type).haze.getARGB(), s.haze) << (int) s.type;
    }
    EXPECT_EQ (labEffectPaletteForType (Effect::OrbitFilter).tertiary.getARGB(), 0xffffcf71u);
    EXPECT_EQ (labEffectPaletteForType (Effect::SubAnchor).highlight.getARGB(), 0xffefffffu);
}

TEST (PanelColours, CategoryAndLaneColours)
{
    // The index is the enum's numeric value, so inserting or reordering categories shifts this
    // table.
    const juce::uint32 categories[] { 0xff1d4ed8, 0xff22d3ee, 0xffa3e635, 0xffe6f7ff, 0xff00c6ff,
                                      0xff7be495, 0xff6a11cb, 0xff4ade80, 0xfff9fafb, 0xff8d68ff,
                                      0xff7c8cff, 0xffc084fc, 0xff14b8a6, 0xff94a3b8, 0xff243b55 };
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ (meriduneCategoryColour (static_cast<Category> (i)).getARGB(), categories[i]) << i;
    // The table ends at index 14, so 15 and -3 must both give the neutral colour.
    EXPECT_EQ (meriduneCategoryColour (static_cast<Category> (15)).getARGB(), 0xff243b55u);
    EXPECT_EQ (meriduneCategoryColour (static_cast<Category> (-3)).getARGB(), 0xff243b55u);

    // Lanes reuse category colours but not at the same index: lane 1 has category 6's 0xff6a11cb,
    // and lane 7 has category 9's 0xff8d68ff.
    const juce::uint32 lanes[] { 0xff1d4ed8, 0xff6a11cb, 0xff22d3ee, 0xffa3e635,
                                 0xffe6f7ff, 0xff00c6ff, 0xff7be495, 0xff8d68ff };
    for (int lane = 0; lane < 8; ++lane)
        EXPECT_EQ (laneAccentColourForLane (lane).getARGB(), lanes[lane]) << lane;
    // Lanes outside 0 to 7 take the neutral colour; they are not clamped to the nearest lane.
    EXPECT_EQ (laneAccentColourForLane (-1).getARGB(), 0xff243b55u);
    EXPECT_EQ (laneAccentColourForLane (8).getARGB(), 0xff243b55u);
}

TEST (PanelDrawing, GrainIsSeededAndDeterministic)
{
    const auto first = panel (2101, 12.5);
    // Equal arguments must give equal pixels, which rules out hidden random state between
    // repaints. The next two checks change seed and time one at a time.
    EXPECT_TRUE (rendertest::samePixels (first, panel (2101, 12.5)));
    EXPECT_FALSE (rendertest::samePixels (first, panel (2102, 12.5)));
    EXPECT_FALSE (rendertest::samePixels (first, panel (2101, 13.7)));

    // Grain off, strength 0 and panels under 40 x 20 px give fill and outline only.
    const auto plain = rendertest::render (240, 120, [] (juce::Graphics& g) {
        drawRoundedPanelAt (g, { 4.0f, 4.0f, 230.0f, 110.0f }, 18.0f, juce::Colour (0xff0e1626),
                            juce::Colour (0x1fdae5ff), false, 2101, 0.7f, 12.5);
    });
    EXPECT_TRUE (rendertest::samePixels (plain, panel (2101, 12.5, 0.0f)));
    // Each call puts one side just under its limit and leaves the other at 200, so both limits are
    // tested separately.
    EXPECT_TRUE (dots ({ 0, 0, 39.9f, 200 }, 1, 0.7f, 0.0).empty());
    EXPECT_TRUE (dots ({ 0, 0, 200, 19.9f }, 1, 0.7f, 0.0).empty());
    EXPECT_TRUE (dots ({ 0, 0, 200, 200 }, 1, -0.2f, 0.0).empty());
    // Exactly 40 x 20 is allowed, but a panel that small has few cells and only about three in ten
    // get a dot. One seed may well give none, so the check fails only if all three are empty.
    EXPECT_FALSE (dots ({ 0, 0, 40, 20 }, 1, 0.7f, 0.0).empty() && dots ({ 0, 0, 40, 20 }, 2, 0.7f, 0.0).empty()
                  && dots ({ 0, 0, 40, 20 }, 3, 0.7f, 0.0).empty());
}

TEST (PanelDrawing, GrainLimits)
{
    const juce::Rectangle<float> bounds { 0.0f, 0.0f, 1000.0f, 600.0f };
    // Inside the 6 px margin 988 x 588 px remain; at 10 px a cell that is 98.8 x 58.8, counted as
    // 99 x 59 = 5841 cells.
    const auto cells = 99 * 59;
    // Zero, a negative seed and the largest int are included so that seed arithmetic at the
    // extremes still spreads the dots evenly.
    for (const int seed : { 0, 2098, -123456, 0x7fffffff })
    {
        const auto early = dots (bounds, seed, 1.0f, 3.0);
        const auto late = dots (bounds, seed, 1.0f, 48.25);
        // This has to be an ASSERT, because the loop below indexes both lists by the size of the
        // first.
        ASSERT_EQ (early.size(), late.size());
        const auto density = (double) early.size() / cells;
        // Of 5841 cells, these limits allow from 1519 to 1869 dots.
        EXPECT_GT (density, 0.26) << seed;
        EXPECT_LT (density, 0.32) << seed;

        for (size_t i = 0; i < early.size(); ++i)
        {
            // Only the alpha changes with time.
            EXPECT_EQ (early[i].centre, late[i].centre);
            EXPECT_EQ (early[i].size, late[i].size);
            // Setting both alphas to 1 leaves only the red, green and blue parts to compare.
            EXPECT_EQ (early[i].colour.withAlpha (1.0f), late[i].colour.withAlpha (1.0f));
            for (const auto* d : { &early[i], &late[i] })
            {
                // Colour holds alpha in 8 bits, so with the tolerance the largest byte that passes
                // is 71, since 0.281 x 255 is 71.7.
                EXPECT_LE (d->colour.getFloatAlpha(), 0.28f + 1.0e-3f);
                // The rule runs one way: a halo needs an alpha above 0.05, a byte of 13 or more,
                // but a dot that bright need not have a halo.
                EXPECT_TRUE (! d->halo || d->colour.getFloatAlpha() > 0.05f);
                EXPECT_TRUE (d->size == 1.0f || d->size == 1.45f);
            }
        }
    }

    // Dots stay within 3.8 px of their cell centres, inside the panel's 6 px margin.
    for (const auto& d : dots ({ 20.0f, 30.0f, 400.0f, 200.0f }, 77, 0.6f, 1.0))
    {
        // For this panel the leftmost centre may be at 20 + 6 + 5 - 3.8 = 27.2 and the topmost at
        // 37.2, less a thousandth for float rounding.
        EXPECT_GE (d.centre.x, 20.0f + 6.0f + 5.0f - 3.8f - 1.0e-3f);
        EXPECT_GE (d.centre.y, 30.0f + 6.0f + 5.0f - 3.8f - 1.0e-3f);
    }
}

TEST (PanelDrawing, TwinkleStaysSmoothAfterDaysOfUptime)
{
    // The phase term is wrapped in double precision: after four days it agrees with an exact reference to
    // far below a pixel's worth of brightness, where a single-precision product would be off by radians.
    const double uptime = 4.0 * 24.0 * 3600.0 + 0.0625;
    // The uptime of 345600.0625 s is exact even as a float; the loss arises in the product. At
    // rate 0.72 the phase before wrapping is about 1.56 million radians, where neighbouring floats
    // are 0.125 apart.
    for (const float rate : { 0.1f, 0.23f, 0.36f, 0.72f })
    {
        // The float rate is widened without loss, so the rounding already in 0.1f is part of the
        // reference as well and does not count as an error.
        const auto exact = std::fmod ((long double) juce::MathConstants<double>::twoPi * (long double) rate
                                          * (long double) uptime,
                                      (long double) juce::MathConstants<double>::twoPi);
        // This is a plain difference, not one around the circle. A new rate whose phase lands
        // right at the wrap could differ by a full turn while being correct.
        EXPECT_NEAR (wrappedAnimationPhase (rate, uptime), (double) exact, 1.0e-5) << rate;
        EXPECT_GE (wrappedAnimationPhase (rate, uptime), 0.0f);
        // The upper end is excluded, so a double just below two pi must not become two pi when
        // narrowed to float.
        EXPECT_LT (wrappedAnimationPhase (rate, uptime), juce::MathConstants<float>::twoPi);

        const auto singlePrecision = std::fmod ((float) (juce::MathConstants<float>::twoPi * rate * (float) uptime),
                                                juce::MathConstants<float>::twoPi);
        // The remainder gives the shortest way around the circle, so 6.28 against 0.01 counts as a
        // small error and not as nearly a full turn.
        const auto naiveError = std::abs (std::remainder ((double) singlePrecision - (double) exact,
                                                          juce::MathConstants<double>::twoPi));
        // Guards the test itself: the naive error must stay a hundred times above the 1e-5
        // tolerance, or the chosen uptime and rates would prove nothing.
        EXPECT_GT (naiveError, 1.0e-3) << "the fixture no longer shows the single-precision fault";
    }

    // Consecutive frames 1/15 s apart move each dot's alpha by a small step, at startup and after days.
    for (const double start : { 10.0, uptime })
    {
        const auto a = dots ({ 0, 0, 300, 200 }, 5, 1.0f, start);
        // Bounds and seed are equal in both calls, so index i is the same dot one frame later.
        const auto b = dots ({ 0, 0, 300, 200 }, 5, 1.0f, start + 1.0 / 15.0);
        auto largestStep = 0.0f;
        for (size_t i = 0; i < a.size(); ++i)
            largestStep = juce::jmax (largestStep, std::abs (a[i].colour.getFloatAlpha() - b[i].colour.getFloatAlpha()));
        EXPECT_LT (largestStep, 0.2f) << start;
    }
}

TEST (PanelDrawing, BloomSeamAndBrackets)
{
    const auto bloom = [] (juce::Colour c) {
        return rendertest::render (100, 100, [c] (juce::Graphics& g) { drawAmbientBloom (g, { 50, 50 }, 40, c); });
    };
    const auto opaque = bloom (juce::Colour (0xff8d68ff));
    // The colour's own alpha is ignored: 0x10 and 0xff must give identical pixels, because the
    // layers set their own strength.
    EXPECT_TRUE (rendertest::samePixels (opaque, bloom (juce::Colour (0x108d68ff))));
    // Brightest at the centre, faint at the rim: five layers of 0.028 x (k/5)^2 add up.
    EXPECT_GT (opaque.getPixelAt (50, 50).getAlpha(), opaque.getPixelAt (50, 89).getAlpha());
    // The layers sum to 0.028 x (1 + 4 + 9 + 16 + 25) / 25 = 0.0616, or about 16 of 255. The limit
    // of 20 leaves room for rounding.
    EXPECT_LE (opaque.getPixelAt (50, 50).getAlpha(), 20);
    // This pixel is 45 px below the centre, beyond the radius of 40; the one at y 89 above is
    // still inside.
    EXPECT_EQ (opaque.getPixelAt (50, 95).getAlpha(), 0);

    const auto seam = [] (juce::Rectangle<float> upper, juce::Rectangle<float> lower) {
        return rendertest::render (200, 100, [=] (juce::Graphics& g) {
            normaliseSharedPanelSeam (g, upper, 22.0f, lower, 22.0f, juce::Colours::white, juce::Colours::red);
        });
    };
    // Nothing may be drawn in either case: a 40 px panel is narrower than two 22 px corners, and
    // the second pair spans x 0 to 60 and 100 to 160, so it shares no edge.
    EXPECT_TRUE (rendertest::isBlank (seam ({ 0, 0, 40, 40 }, { 0, 40, 40, 40 })));
    EXPECT_TRUE (rendertest::isBlank (seam ({ 0, 0, 60, 40 }, { 100, 40, 60, 40 })));
    // The panels overlap from x 10 to 200 with a gap from y 40 to 44. Sampling y 42 hits the gap,
    // and y 46 lies in the lower panel, which must stay untouched.
    const auto joined = seam ({ 0, 0, 200, 40 }, { 10, 44, 190, 40 });
    EXPECT_NE (joined.getPixelAt (100, 42).getAlpha(), 0);
    EXPECT_EQ (joined.getPixelAt (20, 42).getAlpha(), 0); // inside the corner insets
    EXPECT_EQ (joined.getPixelAt (100, 46).getAlpha(), 0);

    const auto brackets = rendertest::render (100, 100, [] (juce::Graphics& g) {
        drawCornerBrackets (g, { 10, 10, 80, 80 }, 12, 1.2f);
    });
    // The points lie 5 px from a corner, well within the 12 px arms. Pixel 90 is just outside a
    // rectangle ending at 90, so the stroke has to straddle the edge.
    for (const auto& p : { juce::Point<int> (15, 10), juce::Point<int> (10, 15), juce::Point<int> (85, 10),
                           juce::Point<int> (90, 85), juce::Point<int> (15, 90) })
        EXPECT_NE (brackets.getPixelAt (p.x, p.y).getAlpha(), 0) << p.toString();
    // Bare edge midpoints show that these are four brackets and not a closed frame.
    EXPECT_EQ (brackets.getPixelAt (50, 10).getAlpha(), 0);
    EXPECT_EQ (brackets.getPixelAt (10, 50).getAlpha(), 0);
}

TEST (PanelDrawing, WordmarkTintAndLockup)
{
    ASSERT_TRUE (getMeriduneWordmarkImage().isValid());
    // The proportion of about 7.08 to 1 matters later, where a 71 x 10 box is expected to fit the
    // word closely.
    EXPECT_EQ (getMeriduneWordmarkImage().getWidth(), 3796);
    EXPECT_EQ (getMeriduneWordmarkImage().getHeight(), 536);
    EXPECT_TRUE (getMeridunePlanetImage().isValid());

    const auto& white = getTintedMeriduneWordmarkImage (juce::Colour (0xfff5f7ff));
    // Equal addresses show that the tinted image is cached. Alpha belongs to the key, and a single
    // slot overwritten on each request would fail the next check.
    EXPECT_EQ (&white, &getTintedMeriduneWordmarkImage (juce::Colour (0xfff5f7ff)));
    EXPECT_NE (&white, &getTintedMeriduneWordmarkImage (juce::Colour (0x80f5f7ff)));

    // Coverage is kept, colour replaced: half alpha on a half-covered pixel gives a quarter.
    juce::Image source (juce::Image::ARGB, 2, 1, true);
    source.setPixelAt (0, 0, juce::Colour (0xff123456));
    source.setPixelAt (1, 0, juce::Colour (0x80ffffff));
    const auto tinted = tintImageCoverage (source, juce::Colour (0x80ff0000));
    EXPECT_NEAR (tinted.getPixelAt (0, 0).getFloatAlpha(), 0.5f, 0.01f);
    EXPECT_NEAR (tinted.getPixelAt (1, 0).getFloatAlpha(), 0.25f, 0.01f);
    // Reading a pixel divides by its alpha again, which can cost a few steps at half alpha, hence
    // 250 and not 255. Green must be 0, so nothing of the source's 0x34 may leak through.
    EXPECT_GE (tinted.getPixelAt (0, 0).getRed(), 250);
    EXPECT_EQ (tinted.getPixelAt (0, 0).getGreen(), 0);

    // The wordmark box is the caption's place in the current font, no larger than the area.
    juce::Image canvas (juce::Image::ARGB, 400, 100, true);
    juce::Graphics g (canvas);
    g.setFont (TolvaneLookAndFeel::makeDisplayFont (34.0f, juce::Font::bold, 0.0f));
    // The width is measured, not written down, because it depends on the font in use.
    const auto caption = g.getCurrentFont().getStringWidthFloat ("TOLVANE MERIDUNE");
    const auto centred = makeMeriduneWordmarkBounds (g, { 0, 0, 400, 100 }, juce::Justification::centred);
    EXPECT_NEAR (centred.getWidth(), juce::jmin (400.0f, caption), 1.0e-3f);
    EXPECT_NEAR (centred.getX(), 200.0f - centred.getWidth() * 0.5f, 1.0e-3f);
    // The box is as high as the 34 px font, so centring in 100 px puts its top at (100 - 34) / 2 =
    // 33.
    EXPECT_NEAR (centred.getY(), 33.0f, 1.0e-3f);
    EXPECT_NEAR (centred.getHeight(), 34.0f, 1.0e-3f);
    // The area is smaller than the caption both ways, so the box shrinks to the area and the
    // justification has no slack left to act on.
    const auto narrow = makeMeriduneWordmarkBounds (g, { 10, 0, 100, 20 }, juce::Justification::bottomRight);
    EXPECT_EQ (narrow, juce::Rectangle<float> (10.0f, 0.0f, 100.0f, 20.0f));

    EXPECT_TRUE (drawMeriduneWordmark (g, { 0, 0, 400, 100 }, juce::Justification::centred, juce::Colours::white,
                                       juce::RectanglePlacement::centred));
    g.setFont (TolvaneLookAndFeel::makeDisplayFont (10.0f, juce::Font::bold, 0.1f));
    // An empty area draws nothing and reports false.
    EXPECT_FALSE (drawTolvaneMeriduneLockup (g, {}, juce::Justification::centred, juce::Colours::white));

    const auto lockup = rendertest::render (300, 40, [] (juce::Graphics& lg) {
        // This is a different Graphics from the one above, so the font must be set again.
        lg.setFont (TolvaneLookAndFeel::makeDisplayFont (10.0f, juce::Font::bold, 0.1f));
        EXPECT_TRUE (drawTolvaneMeriduneLockup (lg, { 0, 0, 300, 40 }, juce::Justification::centred,
                                                juce::Colour (0xebf5f7ff)));
    });
    EXPECT_FALSE (rendertest::isBlank (lockup));
    EXPECT_EQ (lockup.getPixelAt (5, 20).getAlpha(), 0); // centred: the left edge stays clear
}

namespace
{
// The area must not be empty, as its pixel count is the divisor. The sum is a double because the
// full wordmark has over two million pixels, too many to add up accurately in a float.
float meanAlpha (const juce::Image& image, juce::Rectangle<int> area)
{
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += image.getPixelAt (x, y).getFloatAlpha();
    return (float) (sum / (double) (area.getWidth() * area.getHeight()));
}

// Each target pixel the rounded mean of the premultiplied source pixels of its block, worked out pixel by pixel.
juce::Image blockMeans (const juce::Image& source, int width, int height)
{
    // Each block ends where the next begins, so in a reduction no source pixel is lost or counted
    // twice: 97 columns to 13 give 0 to 7, then 7 to 14. When enlarging, a block can come out
    // empty, as with 41 rows to 50 where index 0 gives 0 to 0; it is then widened to one pixel and
    // source pixels repeat.
    const auto spanOf = [] (int index, int sourceSize, int targetSize)
    {
        const auto begin = (int) ((juce::int64) index * sourceSize / targetSize);
        const auto end = (int) ((juce::int64) (index + 1) * sourceSize / targetSize);
        return std::pair { juce::jmin (begin, sourceSize - 1), juce::jmax (begin + 1, juce::jmin (end, sourceSize)) };
    };
    juce::Image means (juce::Image::ARGB, width, height, true);
    // Raw access gives premultiplied channels, whereas getPixelAt would undo that and let nearly
    // transparent pixels weigh as much as solid ones. The cast below needs an ARGB source.
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (means, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto [left, right] = spanOf (x, source.getWidth(), width);
            const auto [top, bottom] = spanOf (y, source.getHeight(), height);
            juce::uint64 a = 0, r = 0, g = 0, b = 0;
            for (int sy = top; sy < bottom; ++sy)
                for (int sx = left; sx < right; ++sx)
                {
                    const auto* p = reinterpret_cast<const juce::PixelARGB*> (in.getPixelPointer (sx, sy));
                    a += p->getAlpha();
                    r += p->getRed();
                    g += p->getGreen();
                    b += p->getBlue();
                }
            const auto count = (juce::uint64) ((right - left) * (bottom - top));
            // Adding half the count rounds to nearest: one opaque pixel among four gives (255 + 2)
            // / 4 = 64.
            const auto mean = [count] (juce::uint64 sum) { return (juce::uint8) ((sum + count / 2) / count); };
            reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (x, y))->setARGB (mean (a), mean (r), mean (g), mean (b));
        }
    return means;
}
} // namespace

// Reduced (or, should it happen, enlarged) to any size, each pixel is the mean of its block of the source.
TEST (PanelDrawing, AreaAverageIsEachBlocksMean)
{
    // The fixed seed makes a failing size fail again on the next run.
    juce::Random random (5);
    juce::Image noise (juce::Image::ARGB, 97, 41, true);
    for (int y = 0; y < noise.getHeight(); ++y)
        for (int x = 0; x < noise.getWidth(); ++x)
            noise.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt()));
    // The sizes cover uneven blocks, the unchanged size, a single pixel for the whole image, and
    // enlargement. At 96 x 40 only the last column and row have two source pixels to average.
    for (const auto& [width, height] : { std::pair { 13, 7 }, std::pair { 97, 41 }, std::pair { 96, 40 }, std::pair { 1, 1 },
                                         std::pair { 48, 3 }, std::pair { 130, 50 } })
        EXPECT_TRUE (rendertest::samePixels (reduceImageByAreaAverage (noise, width, height), blockMeans (noise, width, height)))
            << width << " x " << height;

    // The wordmark at the title strip's size.
    const auto& wordmark = getTintedMeriduneWordmarkImage (juce::Colour (0xebeff1ff));
    ASSERT_TRUE (wordmark.isValid());
    EXPECT_TRUE (rendertest::samePixels (reduceImageByAreaAverage (wordmark, 131, 18), blockMeans (wordmark, 131, 18)));
}

// The wordmark is drawn at a fiftieth of its size: every source pixel must count, or thin strokes vanish.
TEST (PanelDrawing, SmallWordmarkKeepsItsCoverage)
{
    // Area averaging: a 1 px line in every 4 columns averages to a quarter everywhere.
    juce::Image lines (juce::Image::ARGB, 64, 8, true);
    for (int x = 0; x < 64; x += 4)
        for (int y = 0; y < 8; ++y)
            lines.setPixelAt (x, y, juce::Colours::white);
    // Sixteen columns from 64 gives blocks of four with one line in each. Picking single pixels
    // would give 0 or 1 instead of a quarter.
    const auto reduced = reduceImageByAreaAverage (lines, 16, 2);
    ASSERT_EQ (reduced.getWidth(), 16);
    for (int x = 0; x < 16; ++x)
        EXPECT_NEAR (reduced.getPixelAt (x, 1).getFloatAlpha(), 0.25f, 0.01f) << x;

    // The title strip's size: the word keeps the source's coverage and its strokes stay solid.
    const auto& source = getTintedMeriduneWordmarkImage (juce::Colours::white);
    ASSERT_TRUE (source.isValid());
    const auto sourceCoverage = meanAlpha (source, source.getBounds());
    // The box leaves a margin inside the 80 x 16 canvas, so drawing outside it would show.
    const juce::Rectangle<int> box (4, 3, 71, 10);
    const auto small = rendertest::render (80, 16, [box] (juce::Graphics& g) {
        drawTintedWordmarkInto (g, juce::Colours::white, box);
    });
    EXPECT_NEAR (meanAlpha (small, box), sourceCoverage, 0.03f);
    EXPECT_GT (sourceCoverage, 0.25f) << "heavy enough to read at 10 px";
    EXPECT_EQ (small.getPixelAt (2, 8).getAlpha(), 0) << "nothing outside the box";

    int solid = 0;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            solid += small.getPixelAt (x, y).getAlpha() >= 192 ? 1 : 0;
    // The mean alone would also accept an even grey blur. More than 88 of the 710 pixels must
    // reach three quarters alpha, which only real strokes do.
    EXPECT_GT (solid, box.getWidth() * box.getHeight() / 8);
}
