#include "views/LabPortalShading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

using namespace tolvane::portal;
using LabEffectType = TolvaneAudioProcessor::LabEffectType;

namespace
{
LabEffectType effect (int index) { return static_cast<LabEffectType> (index); }

PortalRequest request (int type, float amount = 0.5f, float motion = 0.5f, float mix = 0.75f, bool active = true, int slot = 0)
{
    PortalRequest r;
    r.type = effect (type);
    r.palette = labEffectPaletteForType (r.type);
    r.amount = amount;
    r.motion = motion;
    r.mix = mix;
    r.visual = { 0.6f, 0.4f, 0.5f, 0.3f };
    r.active = active;
    r.slot = slot;
    return r;
}

// A fixed moment: 40 s of clock, 12 s since the process started.
const PortalTime fixedTime { 40.0 * 0.38, 12.0f * 0.38f };

// A palette with pure colours, so a test can see which way a pixel was blended.
LabEffectPalette primaries()
{
    return { juce::Colour (0xffff0000), juce::Colour (0xff0000ff), juce::Colour (0xff00ff00), juce::Colour (0xffffffff),
             juce::Colour (0xff000000), juce::Colour (0xff808080) };
}

juce::uint64 checksum (const juce::Image& image)
{
    juce::uint64 hash = 1469598103934665603ull;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            hash ^= image.getPixelAt (x, y).getARGB();
            hash *= 1099511628211ull;
        }
    return hash;
}

juce::Point<int> pixelAt (float x, float y)
{
    return { juce::roundToInt ((x + 1.0f) * 55.5f), juce::roundToInt ((y + 1.0f) * 55.5f) };
}
} // namespace

TEST (LabPortalNoise, ValuesInRangeAndRepeatable)
{
    for (auto [x, y, seed] : { std::tuple { 0.0f, 0.0f, 17.0f }, { -3.7f, 12.25f, 530.0f }, { 812.5f, -90.125f, 19.0f },
                               { 0.999f, 1.001f, 0.0f }, { -1.0e4f, 2.5e3f, 71.0f } })
    {
        const float h = hash21 (x, y, seed), v = valueNoise2D (x, y, seed), f = fbmNoise2D (x, y, seed, 5);
        EXPECT_GE (h, 0.0f);
        EXPECT_LT (h, 1.0f);
        EXPECT_GE (v, 0.0f);
        EXPECT_LE (v, 1.0f);
        EXPECT_GE (f, 0.0f);
        EXPECT_LE (f, 1.0f);
        EXPECT_EQ (h, hash21 (x, y, seed));
        EXPECT_EQ (f, fbmNoise2D (x, y, seed, 5));
        EXPECT_EQ (fbmNoise2D (x, y, seed, 0), 0.0f);
    }
    // On the lattice the noise is the corner's hash; one octave of fbm is the noise itself.
    EXPECT_FLOAT_EQ (valueNoise2D (3.0f, -2.0f, 7.0f), hash21 (3.0f, -2.0f, 7.0f));
    EXPECT_FLOAT_EQ (fbmNoise2D (0.3f, 0.6f, 7.0f, 1), valueNoise2D (0.3f, 0.6f, 7.0f));
    EXPECT_EQ (mixLabColours (juce::Colours::black, juce::Colours::white, -1.0f), juce::Colours::black);
    EXPECT_EQ (mixLabColours (juce::Colours::black, juce::Colours::white, 3.0f), juce::Colours::white);
}

// A plane gives fbmNoise2D's values at every disc pixel exactly, whether it blends lattice rows (x from the
// column, y from the row), walks its lattice pixel by pixel (a rotated map) or reads point by point (a drift
// too far for the lattice table).
TEST (LabPortalNoise, PlaneMatchesTheNoiseFunction)
{
    const auto& grid = portalGrid();
    const auto separableX = [] (float x, float drift) { return 5.0f * x + drift; };
    const auto separableY = [] (float y, float drift) { return -7.8f * y - 0.5f * drift; };
    const auto rotated = [] (float x, float y, float drift)
    { return NoisePoint { 4.8f * (x + y) + drift, 6.0f * (y - x) - 0.5f * drift }; };

    for (const bool separable : { true, false })
        for (const float drift : { 3.7f, -250.5f, 3.0e7f })
        {
            const auto map = [&] (float x, float y)
            { return separable ? NoisePoint { separableX (x, drift), separableY (y, drift) } : rotated (x, y, drift); };
            const auto plane = separable ? NoisePlane (53.0f, 5, [&] (float x) { return separableX (x, drift); },
                                                       [&] (float y) { return separableY (y, drift); })
                                         : NoisePlane (53.0f, 5, map);
            int read = 0;
            for (int py = 0; py < textureSize; ++py)
                for (int px = grid.firstColumn[(size_t) py]; px <= grid.lastColumn[(size_t) py]; ++px, ++read)
                {
                    const auto point = map (grid.position[(size_t) px], grid.position[(size_t) py]);
                    PortalPixel p {};
                    p.index = py * textureSize + px;
                    ASSERT_EQ (plane.at (p), fbmNoise2D (point.x, point.y, 53.0f, 5))
                        << separable << " " << drift << ": " << px << "," << py;
                }
            EXPECT_GT (read, 9000);
        }
    PortalPixel centre {};
    centre.index = 56 * textureSize + 56;
    EXPECT_EQ (NoisePlane().at (centre), 0.0f);
    EXPECT_EQ (NoisePlane (9.0f, 0, [] (float x, float y) { return NoisePoint { x, y }; }).at (centre), 0.0f);
}

TEST (LabPortalCache, KeepsAnImageUntilItsInputsOrAgeMove)
{
    auto r = request (5);
    juce::uint32 now = 5'000'000;
    const auto seconds = [&now] { return (double) now * 0.001; };
    const auto fetch = [&] { return getCachedLabPortalTexture (r, { seconds(), now }).getPixelData(); };

    r.type = effect (6); // a type change always rebuilds, whatever an earlier test left in the slot
    fetch();
    r.type = effect (5);
    const auto* first = fetch();
    EXPECT_EQ (cachedLabPortalBuildTime (0), now);

    // Within 50 ms and the tolerances the image is kept.
    now += 30;
    r.amount = 0.52f;
    r.visual.peak = 0.63f;
    EXPECT_EQ (fetch(), first);
    EXPECT_EQ (cachedLabPortalBuildTime (0), now - 30);

    // A knob moved further, a type or active change, or 50 ms of age, rebuild it.
    struct Change { const char* what; std::function<void()> apply; };
    const Change changes[] {
        { "amount", [&r] { r.amount = 0.55f; } },      { "motion", [&r] { r.motion = 0.53f; } },
        { "mix", [&r] { r.mix = 0.72f; } },            { "meter", [&r] { r.visual.movement = 0.34f; } },
        { "type", [&r] { r.type = effect (7); } },      { "active", [&r] { r.active = false; } },
        { "age", [&now] { now += 50; } },
    };
    for (const auto& change : changes)
    {
        now += 1;
        const auto before = cachedLabPortalBuildTime (0);
        change.apply();
        fetch();
        EXPECT_NE (cachedLabPortalBuildTime (0), before) << change.what;
    }

    // A meter beyond its range is compared clamped: 1.4 after 1.0 changes nothing.
    now += 1;
    r.visual.energy = 1.0f;
    fetch();
    const auto settled = cachedLabPortalBuildTime (0);
    r.visual.energy = 1.4f;
    now += 1;
    fetch();
    EXPECT_EQ (cachedLabPortalBuildTime (0), settled);

    // Slot 5 uses the last entry but keeps its own seed.
    now += 100;
    auto last = request (9, 0.5f, 0.5f, 0.75f, true, 2);
    const auto slot2 = checksum (getCachedLabPortalTexture (last, { 40.0, now }));
    last.slot = 5;
    now += 50;
    const auto slot5 = checksum (getCachedLabPortalTexture (last, { 40.0, now }));
    EXPECT_EQ (cachedLabPortalBuildTime (2), now);
    EXPECT_NE (slot5, slot2);
}

// Three slots made in one paint do not all age out in one paint again: an image that has only aged waits
// while another slot's is under 10 ms old, at most 20 ms; any other reason rebuilds at once.
TEST (LabPortalCache, AgedSlotsRebuildInTurn)
{
    juce::uint32 now = 7'000'000;
    std::array<PortalRequest, 3> requests { request (1, 0.5f, 0.5f, 0.75f, true, 0), request (9, 0.5f, 0.5f, 0.75f, true, 1),
                                            request (17, 0.5f, 0.5f, 0.75f, true, 2) };
    const auto paint = [&]
    {
        for (const auto& r : requests)
            getCachedLabPortalTexture (r, { (double) now * 0.001, now });
    };
    const auto built = [] { return std::array<juce::uint32, 3> { cachedLabPortalBuildTime (0), cachedLabPortalBuildTime (1),
                                                                 cachedLabPortalBuildTime (2) }; };

    requests[0].type = effect (2); // a type change rebuilds all three at once, whatever earlier tests left
    requests[1].type = effect (3);
    requests[2].type = effect (4);
    paint();
    EXPECT_EQ (built(), (std::array<juce::uint32, 3> { now, now, now }));

    const auto start = now;
    now += 50;
    paint();
    EXPECT_EQ (built(), (std::array<juce::uint32, 3> { start + 50, start, start }));
    now += 6; // a paint 6 ms later: slot 0's image is still young
    paint();
    EXPECT_EQ (built(), (std::array<juce::uint32, 3> { start + 50, start, start }));
    now += 10;
    paint();
    EXPECT_EQ (built(), (std::array<juce::uint32, 3> { start + 50, start + 66, start }));
    now += 10;
    paint();
    EXPECT_EQ (built(), (std::array<juce::uint32, 3> { start + 50, start + 66, start + 76 }));

    // A knob does not wait.
    now += 1;
    requests[1].amount = 0.9f;
    requests[2].amount = 0.9f;
    paint();
    EXPECT_EQ (built(), (std::array<juce::uint32, 3> { start + 50, start + 77, start + 77 }));

    // Nothing waits 70 ms past its making, however busy the other slots are.
    juce::uint32 oldest = 0;
    for (int i = 0; i < 9; ++i)
    {
        now += 9;
        requests[1].amount = requests[1].amount > 0.8f ? 0.5f : 0.9f;
        paint();
        EXPECT_EQ (built()[1], now);
        oldest = std::max (oldest, now - built()[0]);
    }
    EXPECT_NE (built()[0], start + 50);
    EXPECT_LT (oldest, 70u);
}

TEST (LabPortalImage, DiscOnlyWithTheActivityAndMixScaling)
{
    const auto image = makeLabPortalTexture (request (1), fixedTime);
    ASSERT_EQ (image.getWidth(), 112);
    ASSERT_EQ (image.getHeight(), 112);
    for (int py = 0; py < 112; ++py)
        for (int px = 0; px < 112; ++px)
        {
            const float x = -1.0f + 2.0f * (float) px / 111.0f, y = -1.0f + 2.0f * (float) py / 111.0f;
            if (std::sqrt (x * x + y * y) > 1.0f)
            {
                ASSERT_EQ (image.getPixelAt (px, py).getAlpha(), 0) << px << "," << py;
            }
        }
    EXPECT_GT (image.getPixelAt (56, 56).getAlpha(), 100);

    // Inactive: 0.42 of the active alpha. MIX scales by 0.82 at 0 and 1.06 at 1 (Off reads no mix itself).
    const auto ratioOf = [] (const juce::Image& a, const juce::Image& b)
    {
        double sa = 0.0, sb = 0.0;
        for (int y = 0; y < 112; ++y)
            for (int x = 0; x < 112; ++x)
            {
                sa += a.getPixelAt (x, y).getAlpha();
                sb += b.getPixelAt (x, y).getAlpha();
            }
        return sa / sb;
    };
    const auto active = makeLabPortalTexture (request (1, 0.5f, 0.5f, 0.0f, true), fixedTime);
    const auto inactive = makeLabPortalTexture (request (1, 0.5f, 0.5f, 0.0f, false), fixedTime);
    EXPECT_NEAR (ratioOf (inactive, active), 0.42, 0.01);

    const auto dry = makeLabPortalTexture (request (0, 0.5f, 0.5f, 0.0f), fixedTime);
    const auto wet = makeLabPortalTexture (request (0, 0.5f, 0.5f, 1.0f), fixedTime);
    EXPECT_NEAR (ratioOf (wet, dry), 1.06 / 0.82, 0.02);
}

TEST (LabPortalImage, EveryRecipeIsFiniteAndKeepsItsPicture)
{
    // Fixed after looking at the contact sheet of all 58 portals (index = effect type).
    const juce::uint64 expected[58] {
        0xeede403cc13752c1ull, 0xde4630891776aaecull, 0x6076a5a643efcd76ull, 0x824b8c211d7d75dull,
        0xc8ba313313f4b5eull, 0xed97296b091433c5ull, 0xc86716698da48c20ull, 0xd5cf8f3b0ba2870bull,
        0x1336ca6396a44d7dull, 0x48c879af7089316bull, 0xee54a21aa23eca7full, 0xa1c99d17bf77487bull,
        0x26df12170ac6a56bull, 0xafa60a8c9da74e13ull, 0x8e7556b0ff49d26dull, 0x3375aec1d83f9323ull,
        0xeab6fb3c64246cc5ull, 0x223d8c42e85952ebull, 0xe61e25561898ddcaull, 0xca847049264f81c7ull,
        0x4eb9b9371c7e192full, 0x47d6343dd93661cfull, 0xaeba574b2c0e8738ull, 0xc968b008d77039b4ull,
        0xa825960d02104a65ull, 0x18e395b86189f8b2ull, 0x8c5d9391192ad84dull, 0x344f7aee50c86abbull,
        0x1b351ec45ba4ccd0ull, 0x17b16cd88644835full, 0x899e1c1fb44dc20bull, 0x5b169bdeebe123cfull,
        0x19b9d21473f701b9ull, 0x37cd7e359437a56aull, 0x74e1b0c975a0dba5ull, 0x3fdd2800bea4ff3aull,
        0xb483b5e5c39af106ull, 0x42a4470ee91be3e4ull, 0xf514506c16506a51ull, 0x1daa1d0a120e9ab1ull,
        0x49d88cf1cd68de41ull, 0x21df063b7624d1ddull, 0xfb0ae4dffd007955ull, 0x6192be6400b45c00ull,
        0x44dd60b15a5b7b56ull, 0xbef0104258c3bb67ull, 0xfccf938059a401f8ull, 0xf77a437715880ebull,
        0xf047e48f6a942f0full, 0xfa3887f65fb2f301ull, 0x69cdcd958a734070ull, 0x6c801d6c9ae9a733ull,
        0x4fefbe7f00ede884ull, 0xb37cd2f1b5587a78ull, 0xb2fb6c666a0398c0ull, 0xf311065775879724ull,
        0xb528dc79236b0b43ull, 0x90b7faa6c6fd62aull,
    };
    for (int type = 0; type < 58; ++type)
    {
        for (auto [a, b, c] : { std::tuple { 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 1.0f }, { 0.37f, 0.81f, 0.5f } })
        {
            auto r = request (type, a, b, c);
            r.visual = { a, b, c, 1.0f - a };
            EXPECT_EQ (buildLabPortal (r, fixedTime).nonFinitePixels, 0) << type;
        }
        EXPECT_EQ (checksum (makeLabPortalTexture (request (type), fixedTime)), expected[type]) << type;
    }
}

TEST (LabPortalImage, OffIsAFaintVeilTowardTheSecondColour)
{
    auto r = request (0);
    r.palette = primaries();
    const auto image = makeLabPortalTexture (r, fixedTime); // mix 0.75: the alpha scale is 1
    for (int y = 0; y < 112; ++y)
        for (int x = 0; x < 112; ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            if (pixel.getAlpha() < 8)
                continue;
            EXPECT_LE (pixel.getBlue(), juce::roundToInt (0.24f * 255.0f) + 2) << x << "," << y;
            EXPECT_EQ (pixel.getRed(), 0);
            EXPECT_LE (pixel.getAlpha(), juce::roundToInt (0.30f * 255.0f) + 1);
        }
}

TEST (LabPortalImage, WidthDriveColoursItsHalves)
{
    auto r = request (7);
    r.palette = primaries();
    const auto image = makeLabPortalTexture (r, fixedTime);
    for (const auto y : { -0.3f, 0.0f, 0.3f })
    {
        const auto left = image.getPixelAt (pixelAt (-0.6f, y).x, pixelAt (-0.6f, y).y);
        const auto right = image.getPixelAt (pixelAt (0.6f, y).x, pixelAt (0.6f, y).y);
        EXPECT_GT (left.getRed(), left.getBlue() + 40) << y;
        EXPECT_GT (right.getBlue(), right.getRed() + 40) << y;
    }
}

TEST (LabPortalImage, TiltIsFlatAtCentredMotion)
{
    // Right half minus left half of (colour 1 - colour 0): the gradient's lean.
    const auto lean = [] (float motion)
    {
        auto r = request (16, 0.5f, motion);
        r.palette = primaries();
        const auto image = makeLabPortalTexture (r, fixedTime);
        double sum = 0.0;
        for (int y = 20; y < 92; ++y)
            for (int x = 20; x < 92; ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                sum += (x < 56 ? -1.0 : 1.0) * (pixel.getBlue() - pixel.getRed());
            }
        return sum;
    };
    const auto bright = lean (1.0f), dark = lean (0.0f), flat = lean (0.5f);
    EXPECT_GT (bright, 0.0);
    EXPECT_LT (dark, 0.0);
    EXPECT_LT (std::abs (flat), 0.25 * std::abs (bright));
}

TEST (LabPortalImage, OrbitFilterHasADarkCore)
{
    const auto image = makeLabPortalTexture (request (9), fixedTime);
    const auto core = image.getPixelAt (56, 56);
    float ring = 0.0f;
    for (int i = 0; i < 16; ++i)
    {
        const auto angle = juce::MathConstants<float>::twoPi * (float) i / 16.0f;
        const auto at = pixelAt (0.44f * std::cos (angle), 0.44f * std::sin (angle));
        ring = juce::jmax (ring, image.getPixelAt (at.x, at.y).getBrightness());
    }
    EXPECT_LT (core.getBrightness(), 0.12f);
    EXPECT_GT (ring, 0.5f);
}

// After ten days of uptime the wave terms still advance as they do a minute after start: each equals the
// exact phase of the long clock, which is the small clock's phase moved on by whole turns.
TEST (LabPortalClock, WavePhasesHoldTheirPrecisionAfterDays)
{
    const double tenDays = 10.0 * 86400.0;
    for (const double rate : { 18.0 * 1.4, 5.2, 0.8, 6.0 * 0.5 + 5.0 })
        for (const double seconds : { 0.0, 1.0 / 60.0, 12.345 })
        {
            const auto time = PortalTime::at (tenDays + seconds);
            const long double exact = std::fmod ((long double) rate * (long double) time.units, 2.0L * juce::MathConstants<long double>::pi);
            EXPECT_NEAR (time.wave (rate), (double) exact, 2.0e-5) << rate << " at " << seconds;
        }

    // One frame apart the phase moves by rate x 0.38 / 60, as it does near start.
    for (const double rate : { 5.2, 25.2 })
    {
        const auto step = [rate] (double start)
        {
            const auto delta = PortalTime::at (start + 1.0 / 60.0).wave (rate) - PortalTime::at (start).wave (rate);
            return std::remainder ((double) delta, juce::MathConstants<double>::twoPi);
        };
        EXPECT_NEAR (step (tenDays), step (3.0), 1.0e-5) << rate;
    }
}

// All 58 portals on one sheet in the build folder, each at twice its size over its palette's ground.
TEST (LabPortalImage, ContactSheetOfAllPortals)
{
    constexpr int cell = 240, columns = 8, rows = 8;
    juce::Image sheet (juce::Image::RGB, cell * columns, cell * rows, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff060913));
    const auto names = tolvane::getLabEffectChoices();
    for (int type = 0; type < 58; ++type)
    {
        const auto r = request (type);
        juce::Rectangle<int> area ((type % columns) * cell, (type / columns) * cell, cell, cell);
        const auto disc = area.withSizeKeepingCentre (224, 224).translated (0, -6);
        g.setColour (r.palette.deep);
        g.fillEllipse (disc.toFloat());
        g.drawImageWithin (makeLabPortalTexture (r, fixedTime), disc.getX(), disc.getY(), disc.getWidth(), disc.getHeight(),
                           juce::RectanglePlacement::fillDestination, false);
        g.setColour (juce::Colours::white.withAlpha (0.8f));
        g.setFont (12.0f);
        g.drawText (juce::String (type) + " " + names[type], area.removeFromBottom (14), juce::Justification::centred);
    }

    const juce::File folder (MERIDUNE_EDITOR_SNAPSHOT_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile ("lab_portals_contact_sheet.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
}

// The scaled portal, copied at a whole pixel under a round clip, gives the pixels that resampling the portal
// there gives, up to a rounding step of one level on a few of them; it is made again for another portal image.
TEST (LabPortalCache, ScaledPortalPaintsAsTheResampledImage)
{
    const auto portal = makeLabPortalTexture (request (9), fixedTime);
    const auto paint = [&] (bool scaled, int size)
    {
        juce::Image image (juce::Image::ARGB, 160, 160, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff203040));
        juce::Path disc;
        disc.addEllipse (17.3f, 19.6f, (float) size - 0.7f, (float) size - 0.7f);
        g.reduceClipRegion (disc);
        if (scaled)
            g.drawImageAt (getScaledLabPortal (portal, 1, size, size), 17, 19);
        else
            g.drawImageWithin (portal, 17, 19, size, size, juce::RectanglePlacement::fillDestination, false);
        return image;
    };
    for (const int size : { 131, 97, 131 })
    {
        const auto scaled = paint (true, size), resampled = paint (false, size);
        int most = 0, differing = 0;
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 160; ++x)
            {
                const auto p = scaled.getPixelAt (x, y), q = resampled.getPixelAt (x, y);
                const int d = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                          std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
                most = std::max (most, d);
                differing += d > 0 ? 1 : 0;
            }
        EXPECT_LE (most, 1) << size;
        EXPECT_LT (differing, size * size / 100) << size;
    }

    const auto* pixels = getScaledLabPortal (portal, 1, 131, 131).getPixelData();
    EXPECT_EQ (getScaledLabPortal (portal, 1, 131, 131).getPixelData(), pixels);
    EXPECT_NE (getScaledLabPortal (makeLabPortalTexture (request (9), fixedTime), 1, 131, 131).getPixelData(), pixels);
}

// An image made ahead of a paint, with its copy at the card's size, is what a paint soon after finds: neither
// is made again; a paint after the image has aged makes both anew.
TEST (LabPortalCache, PreparedImageIsWhatTheNextPaintDraws)
{
    juce::uint32 now = 9'000'000;
    const auto clock = [&now] { return PortalClock { (double) now * 0.001, now }; };
    auto r = request (12, 0.4f, 0.6f, 0.5f, true, 1);
    r.type = effect (13); // a type change always rebuilds, whatever an earlier test left in the slot
    getCachedLabPortalTexture (r, clock());
    r.type = effect (12);

    now += 5;
    prepareLabPortal (r, clock(), 131, 129);
    EXPECT_EQ (cachedLabPortalBuildTime (1), now);
    const auto image = getCachedLabPortalTexture (r, clock());             // held, so no later image takes its place
    const auto scaled = getScaledLabPortal (image, 1, 131, 129);

    now += 16; // the paint that follows the tick
    const auto& found = getCachedLabPortalTexture (r, clock());
    EXPECT_EQ (found.getPixelData(), image.getPixelData());
    EXPECT_EQ (getScaledLabPortal (found, 1, 131, 129).getPixelData(), scaled.getPixelData());
    EXPECT_EQ (cachedLabPortalBuildTime (1), now - 16);

    now += 50;
    prepareLabPortal (r, clock(), 131, 129);
    EXPECT_EQ (cachedLabPortalBuildTime (1), now);
    const auto& aged = getCachedLabPortalTexture (r, clock());
    EXPECT_NE (aged.getPixelData(), image.getPixelData());
    const auto& rescaled = getScaledLabPortal (aged, 1, 131, 129);
    EXPECT_NE (rescaled.getPixelData(), scaled.getPixelData());
    EXPECT_EQ (rescaled.getBounds(), juce::Rectangle<int> (131, 129));
}
