/*
 * Draws the editor's shared decoration: rounded panels with twinkling grain, soft blooms, panel
 * seams, corner brackets and the TOLVANE lockup. Grain is built in stages: a hash of seed and grid
 * cell fixes a dot's lasting traits, the time turns these into the dot's present look, and
 * placement decides whether it is drawn directly, clipped or left out. Since no dot is stored,
 * equal inputs give the same picture. The lockup's measuring and drawing functions share one
 * layout routine, so that the box reported matches what is drawn.
 */
#include "editor/EditorDrawing.h"
#include "editor/GrainLayer.h"

#include "views/MeriduneImages.h"
#include "views/TolvaneLookAndFeel.h"

#include <array>
#include <cmath>

// Clamps to 0..1, then eases with zero slope at both ends, so animations start and stop softly:
// 0.25 gives about 0.156, 0.5 gives 0.5, and 1.7 gives 1.
float smoothStep01 (float t) noexcept
{
    const auto c = juce::jlimit (0.0f, 1.0f, t);
    return c * c * (3.0f - 2.0f * c);
}

// Drops the whole cycles while still in double precision; a float holding a long running time
// would be too coarse and the motion would stutter. A rate of 0.25 Hz at 10 s is 2.5 cycles, which
// leaves half a cycle, or pi. Floor keeps the phase from going negative for negative times.
float wrappedAnimationPhase (double rateHz, double timeSeconds) noexcept
{
    const auto cycles = rateHz * timeSeconds;
    return (float) (juce::MathConstants<double>::twoPi * (cycles - std::floor (cycles)));
}

// Counts from a fixed event such as system start, so it suits animation but is not a time of day.
double animationClockSeconds() noexcept
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}

namespace
{
// Mixes the bits so that neighbouring inputs give unrelated results. Each step is reversible, as
// the multipliers are odd and unsigned overflow wraps, so different inputs never collide. Changing
// a constant changes the grain of every panel.
juce::uint32 lowbias32 (juce::uint32 x) noexcept
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// Cuts a bit field out of the hash: for h = 0x3400, shift 8 and mask 0xff the result is 0x34, or
// 52. Callers divide by the mask's value to get 0..1.
float bitsOf (juce::uint32 h, int shift, juce::uint32 mask) noexcept
{
    return (float) ((h >> shift) & mask);
}

// Side of a grid cell in pixels; a cell holds at most one dot.
constexpr float grainPitch = 10.0f;
} // namespace

// Visits the dots row by row. A dot depends on its cell's row and column, not on its position on
// screen, so the grain moves with its panel, and enlarging a panel adds cells at the right and
// bottom without disturbing the others.
void forEachPanelGrainSeed (juce::Rectangle<float> bounds, int seed, float grainStrength,
                            const std::function<void (const PanelGrainSeed&)>& visit)
{
    if (grainStrength <= 0.0f || bounds.getWidth() < 40.0f || bounds.getHeight() < 20.0f)
        return;

    static const std::array<juce::Colour, 4> starPalette { juce::Colour (0xffb7f1b7), juce::Colour (0xff9fe3a4),
                                                          juce::Colour (0xffd8f7cf), juce::Colour (0xff8ecf92) };

    const auto inner = bounds.reduced (6.0f);
    // Adding 9 before the division counts a begun cell as a whole one in most cases: a 100 px wide
    // panel has 88 px inside the margins, and 97 / 10 gives 9 columns.
    const auto columns = juce::jmax (1, (int) ((inner.getWidth() + 9.0f) / grainPitch));
    const auto rows = juce::jmax (1, (int) ((inner.getHeight() + 9.0f) / grainPitch));
    // Comes to 74, so 74 of the 256 possible low byte values keep their cell, or about 29 %.
    const auto threshold = (juce::uint32) juce::jlimit (32, 140, juce::roundToInt (73.95));
    // The mixer maps 0 to 0, so the constant moves seed 0 away from that input in the first cell.
    const auto base = (juce::uint32) seed ^ 0x9e3779b9u;
    constexpr auto twoPi = juce::MathConstants<float>::twoPi;

    for (int r = 0; r < rows; ++r)
    {
        for (int c = 0; c < columns; ++c)
        {
            // Row and column have different multipliers; with equal ones, cells (1, 2) and (2, 1)
            // would hash alike and the pattern would be mirrored along the diagonal.
            const auto h = lowbias32 (base ^ ((juce::uint32) r * 0x85ebca6bu) ^ ((juce::uint32) c * 0xc2b2ae35u));
            if ((h & 0xffu) >= threshold)
                continue;

            // Shifts by at most 3.8 px either way. Half a cell is 5 px, so the centre stays in its
            // own cell and neighbouring centres keep at least 2.4 px apart.
            const auto jitterX = (bitsOf (h, 8, 0xff) / 255.0f - 0.5f) * grainPitch * 0.76f;
            const auto jitterY = (bitsOf (h, 16, 0xff) / 255.0f - 0.5f) * grainPitch * 0.76f;

            PanelGrainSeed dot;
            // The traits below take overlapping bit fields of one hash, so they are not
            // independent of each other. At strength 0.58 the brightness runs from about 0.058 to
            // 0.133.
            dot.brightness = juce::jlimit (0.05f, 0.26f, grainStrength * (0.1f + 0.13f * bitsOf (h, 24, 0xff) / 255.0f));
            dot.phase = twoPi * bitsOf (h, 4, 0xff) / 255.0f;
            // Rates are in cycles per second: 0.10 to 0.36 for the slow glow and 0.22 to 0.72 for
            // the flash.
            dot.slowRate = 0.1f + 0.26f * bitsOf (h, 12, 0xff) / 255.0f;
            dot.flashRate = 0.22f + 0.5f * bitsOf (h, 18, 0x3f) / 63.0f;
            dot.centre = { ((float) c + 0.5f) * grainPitch + inner.getX() + jitterX,
                           ((float) r + 0.5f) * grainPitch + inner.getY() + jitterY };
            dot.size = ((h >> 12) & 1u) != 0 ? 1.45f : 1.0f;
            // The two-bit mask matches the four palette entries; a palette of another size needs
            // another way to pick the index.
            dot.colour = starPalette[(size_t) ((h >> 20) & 3u)];
            // True when both bits are set, one in four combinations.
            dot.haloShape = ((h >> 13) & 3u) == 3u;
            visit (dot);
        }
    }
}

// Depends on nothing but seed and time, so a dot can be evaluated for a given moment without
// stepping through earlier frames.
PanelGrainDot panelGrainDotAt (const PanelGrainSeed& seed, double timeSeconds) noexcept
{
    const auto slow = smoothStep01 (0.5f + 0.5f * std::sin (wrappedAnimationPhase (seed.slowRate, timeSeconds) + seed.phase));
    // The tenth power narrows the positive half of the sine to a brief flash: a sine of 0.9 gives
    // about 0.35, and 0.5 just 0.001. The negative half is cut to zero first, since an even power
    // would turn it into a second flash.
    const auto flash = std::pow (juce::jmax (0.0f, std::sin (1.7f * seed.phase
                                                             + wrappedAnimationPhase (seed.flashRate, timeSeconds))),
                                 10.0f);
    // With glow and flash both at their peak the sum is 1.24 and is cut to 1.18; with both at zero
    // 0.08 remains, so a dot never goes fully dark.
    const auto intensity = juce::jlimit (0.04f, 1.18f, 0.82f * slow + 0.08f + 0.34f * flash);
    const auto alpha = juce::jlimit (0.0f, 0.28f, seed.brightness * intensity);

    PanelGrainDot dot;
    dot.centre = seed.centre;
    dot.size = seed.size;
    dot.colour = seed.colour.withAlpha (alpha);
    dot.haloShape = seed.haloShape;
    // haloShape is fixed for a dot, while halo comes and goes with its brightness.
    dot.halo = dot.haloShape && alpha > 0.05f;
    dot.haloAlpha = dot.halo ? alpha * (0.12f + 0.16f * flash) : 0.0f;
    return dot;
}

void forEachPanelGrainDot (juce::Rectangle<float> bounds, int seed, float grainStrength, double timeSeconds,
                           const std::function<void (const PanelGrainDot&)>& visit)
{
    forEachPanelGrainSeed (bounds, seed, grainStrength,
                           [&] (const PanelGrainSeed& dot) { visit (panelGrainDotAt (dot, timeSeconds)); });
}

juce::Rectangle<float> grainDotSquare (const PanelGrainDot& dot)
{
    return juce::Rectangle<float> (dot.size, dot.size).withCentre (dot.centre);
}

// The radius is 1.8 times the dot's size, so a 1.45 px dot has a halo about 5.2 px across.
// placeGrainDot uses the same factor, and the two must agree or the halo would be cut off.
juce::Rectangle<float> grainDotHaloDisc (const PanelGrainDot& dot)
{
    const auto radius = 1.8f * dot.size;
    return juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (dot.centre);
}

namespace
{
void drawGrainDot (juce::Graphics& g, const PanelGrainDot& dot)
{
    g.setColour (dot.colour);
    g.fillRect (grainDotSquare (dot));
    if (dot.halo)
    {
        // haloAlpha already contains the dot's own alpha, so it replaces that alpha instead of
        // being multiplied with it.
        g.setColour (dot.colour.withAlpha (dot.haloAlpha));
        g.fillEllipse (grainDotHaloDisc (dot));
    }
}
} // namespace

// Dots clear of the rounded outline are drawn straight away. A dot that may cross it is clipped to the rounded
// shape within its own few pixels, which keeps the clip's cost to the size of a dot. A dot under a cover is left
// out; one partly under a cover is clipped to the pixels the cover leaves.
GrainDotPlacement placeGrainDot (const PanelGrainDot& dot, juce::Rectangle<float> bounds, float cornerRadius,
                                 const std::vector<juce::Rectangle<float>>& covers, size_t firstCover)
{
    GrainDotPlacement place;
    // Uses haloShape, not halo, so the extent stays the same while the dot twinkles and its
    // placement does not change with time.
    const auto reach = dot.haloShape ? 1.8f * dot.size : 0.5f * dot.size;
    place.extent = juce::Rectangle<float> (2.0f * reach, 2.0f * reach).withCentre (dot.centre);
    // The two inset rectangles form a cross that leaves out the four corner squares. A dot in a
    // corner square counts as not inside even when the arc would clear it, which costs a clip but
    // no wrong pixel.
    place.inside = bounds.reduced (cornerRadius, 0.0f).contains (place.extent)
                   || bounds.reduced (0.0f, cornerRadius).contains (place.extent);

    bool covered = false;
    // Covers before firstCover are ignored. The search ends at the first partial overlap;
    // clipToGrainDot goes through the covers again, so later ones still cut the dot.
    for (auto i = firstCover; i < covers.size() && ! covered; ++i)
    {
        if (covers[i].contains (place.extent))
        {
            place.hidden = true;
            return place;
        }
        covered = covers[i].intersects (place.extent);
    }
    place.clipped = covered || ! place.inside;
    return place;
}

// Narrows the clip without restoring it, so the caller must save the graphics state first.
void clipToGrainDot (juce::Graphics& g, const GrainDotPlacement& place, juce::Rectangle<float> bounds,
                     float cornerRadius, const std::vector<juce::Rectangle<float>>& covers, size_t firstCover,
                     juce::Path& shape)
{
    g.reduceClipRegion (place.extent.getSmallestIntegerContainer());
    for (auto i = firstCover; i < covers.size(); ++i)
    {
        const auto& c = covers[i];
        if (! c.intersects (place.extent))
            continue;
        // Shrinks the cover to the pixels it fills completely: 10.3 to 20.7 becomes 11 to 20.
        // Pixels covered in part keep their grain. A cover from 10.3 to 10.9 holds no whole pixel,
        // ends up with a negative width and is skipped as empty.
        const auto left = (int) std::ceil (c.getX()), top = (int) std::ceil (c.getY());
        const auto whole = juce::Rectangle<int>::leftTopRightBottom (left, top, (int) std::floor (c.getRight()),
                                                                     (int) std::floor (c.getBottom()));
        if (! whole.isEmpty())
            g.excludeClipRegion (whole);
    }
    if (! place.inside)
    {
        // Built for the first dot that needs it and reused afterwards. The test is just for
        // emptiness, so one path must not be shared between panels of different bounds or radius.
        if (shape.isEmpty())
            shape.addRoundedRectangle (bounds, cornerRadius);
        g.reduceClipRegion (shape);
    }
}

void drawPanelGrainAt (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerRadius, int seed,
                       float grainStrength, double timeSeconds, const std::vector<juce::Rectangle<float>>& covers,
                       size_t firstCover)
{
    // Same limits as in forEachPanelGrainSeed, which would visit nothing here; keep the two in
    // step.
    if (grainStrength <= 0.0f || bounds.getWidth() < 40.0f || bounds.getHeight() < 20.0f)
        return;

    juce::Path shape;
    forEachPanelGrainDot (bounds, seed, grainStrength, timeSeconds, [&] (const PanelGrainDot& dot)
    {
        const auto place = placeGrainDot (dot, bounds, cornerRadius, covers, firstCover);
        if (place.hidden)
            return;
        if (! place.clipped)
        {
            drawGrainDot (g, dot);
            return;
        }
        // Undoes the clip after each dot; otherwise the next dot would be confined to this one's
        // few pixels.
        juce::Graphics::ScopedSaveState saved (g);
        clipToGrainDot (g, place, bounds, cornerRadius, covers, firstCover, shape);
        drawGrainDot (g, dot);
    });
}

void drawRoundedPanelAt (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerRadius, juce::Colour fill,
                         juce::Colour outline, bool withGrain, int seed, float grainStrength, double timeSeconds)
{
    g.setColour (fill);
    g.fillRoundedRectangle (bounds, cornerRadius);

    // Grain goes between fill and outline: the fill would hide it, and the outline has to stay
    // unbroken on top. No covers are passed, so dots are clipped by the rounded shape alone.
    if (withGrain)
        drawPanelGrainAt (g, bounds, cornerRadius, seed, grainStrength, timeSeconds, {}, 0);

    g.setColour (outline);
    // Insetting by half a pixel keeps the 0.9 px stroke within the bounds, from 0.05 to 0.95 px
    // inside the edge.
    g.drawRoundedRectangle (bounds.reduced (0.5f), cornerRadius, 0.9f);
}

// Reads the clock at each call, so panels drawn one after another get slightly different times;
// use drawRoundedPanelAt to give them a common one.
void drawRoundedPanel (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerRadius, juce::Colour fill,
                       juce::Colour outline, bool withGrain, int seed, float grainStrength)
{
    drawRoundedPanelAt (g, bounds, cornerRadius, fill, outline, withGrain, seed, grainStrength,
                        animationClockSeconds());
}

// Stacks five discs from the largest to the smallest, for radius 100 at 100, 80, 60, 40 and 20.
// The centre lies under all five and reaches an opacity of about 0.06, while the rim has 0.028.
// The colour's own alpha is replaced.
void drawAmbientBloom (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour)
{
    for (int k = 5; k >= 1; --k)
    {
        const auto f = (float) k / 5.0f;
        const auto r = radius * f;
        g.setColour (colour.withAlpha (0.028f * f * f));
        g.fillEllipse (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r);
    }
}

// Takes the width the two panels share after their insets: 0..400 inset by 18 and 50..300 inset by
// 10 share 60..290. The band is 3.2 px high around the middle between the upper bottom and the
// lower top. Panels with no shared width give an empty band.
juce::Rectangle<float> sharedPanelSeamBand (juce::Rectangle<float> upper, float upperInset, juce::Rectangle<float> lower,
                                            float lowerInset)
{
    const auto left = juce::jmax (upper.getX() + upperInset, lower.getX() + lowerInset);
    const auto right = juce::jmin (upper.getRight() - upperInset, lower.getRight() - lowerInset);
    if (left >= right)
        return {};
    const auto seamY = (upper.getBottom() + lower.getY()) * 0.5f;
    return { left, seamY - 1.6f, right - left, 3.2f };
}

// Paints over both panels' outlines along the seam and puts a single line in their place, so it
// must run after the two panels are drawn.
void normaliseSharedPanelSeam (juce::Graphics& g, juce::Rectangle<float> upper, float upperInset,
                               juce::Rectangle<float> lower, float lowerInset, juce::Colour fill, juce::Colour line)
{
    const auto band = sharedPanelSeamBand (upper, upperInset, lower, lowerInset);
    if (band.isEmpty())
        return;

    g.setColour (fill);
    g.fillRect (band);
    g.setColour (line);
    g.drawLine (band.getX(), band.getCentreY(), band.getRight(), band.getCentreY(), 0.9f);
}

void drawCornerBrackets (juce::Graphics& g, juce::Rectangle<float> bounds, float armLength, float thickness)
{
    g.setColour (juce::Colour (0x52efe7dd));
    const std::array<juce::Point<float>, 4> corners { bounds.getTopLeft(), bounds.getTopRight(),
                                                     bounds.getBottomLeft(), bounds.getBottomRight() };
    // The signs follow from the order of the array: even indices are left corners, the first two
    // are top corners. Index 1, top right, gets dx negative and dy positive, so its arms point
    // inwards.
    for (size_t i = 0; i < corners.size(); ++i)
    {
        const auto p = corners[i];
        const auto dx = (i % 2 == 0) ? armLength : -armLength;
        const auto dy = (i < 2) ? armLength : -armLength;
        g.drawLine (p.x, p.y, p.x + dx, p.y, thickness);
        g.drawLine (p.x, p.y, p.x, p.y + dy, thickness);
    }
}

namespace
{
// Keeps a font together with the box measured for it, since placing the text needs both.
struct FittedLockupText
{
    juce::Font font;
    juce::Rectangle<float> glyphs; // relative to the layout origin on the baseline
};

// Lays the word out from the baseline origin, so the box's top lies above zero and its y is
// negative. The string and font must be those drawTolvaneMeriduneLockup draws.
juce::Rectangle<float> measureLockupText (const juce::Font& font)
{
    juce::GlyphArrangement arrangement;
    arrangement.addLineOfText (font, "TOLVANE", 0.0f, 0.0f);
    return arrangement.getBoundingBox (0, -1, true);
}

// Finds the size in two steps: measure at the target height, then scale by the error. A box of 30
// for a target of 24 scales the font by 0.8. A box without height skips the division and keeps the
// first font.
FittedLockupText fitLockupText (float targetHeight)
{
    auto font = TolvaneLookAndFeel::makeDisplayFont (juce::jmax (1.0f, targetHeight), juce::Font::bold, 0.11f);
    auto glyphs = measureLockupText (font);
    if (glyphs.getHeight() > 0.0f)
    {
        font = TolvaneLookAndFeel::makeDisplayFont (font.getHeight() * targetHeight / glyphs.getHeight(),
                                                    juce::Font::bold, 0.11f);
        glyphs = measureLockupText (font);
    }
    return { font, glyphs };
}
} // namespace

namespace
{
struct LockupLayout
{
    FittedLockupText text;
    float textWidth = 0.0f, gap = 0.0f, imageWidth = 0.0f, wordHeight = 0.0f;
    juce::Rectangle<float> box; // text, gap and image
};

// Word height is the smaller of the font height and the area's height, and the other sizes follow
// from it. If the row is too wide it is shrunk once: a total of 200 in 150 px takes a word height
// of 20 down to 15.
LockupLayout layOutLockup (juce::Rectangle<float> area, juce::Justification justification, float fontHeight,
                           float imageAspect)
{
    LockupLayout layout;
    auto wordHeight = juce::jmin (area.getHeight(), fontHeight);

    auto text = fitLockupText (1.22f * wordHeight);
    auto textWidth = text.glyphs.getWidth();
    auto imageWidth = wordHeight * imageAspect;
    auto gap = juce::jmax (3.0f, 0.38f * wordHeight);
    auto total = textWidth + gap + imageWidth;

    if (total > area.getWidth() && total > 0.0f)
    {
        wordHeight *= area.getWidth() / total;
        // The parts are measured again instead of scaled, because the gap has a minimum and the
        // text is refitted, so the new total need not equal the area's width exactly.
        text = fitLockupText (1.22f * wordHeight);
        textWidth = text.glyphs.getWidth();
        imageWidth = wordHeight * imageAspect;
        gap = juce::jmax (2.0f, 0.38f * wordHeight);
        total = textWidth + gap + imageWidth;
    }

    layout.text = text;
    layout.textWidth = textWidth;
    layout.gap = gap;
    layout.imageWidth = imageWidth;
    layout.wordHeight = wordHeight;
    layout.box = placeBoxByJustification (area, total, wordHeight, justification);
    return layout;
}

// The image must be valid: a null image has height 0 and would make this a division by zero. Both
// callers check first.
float wordmarkAspect (const juce::Image& image)
{
    return (float) image.getWidth() / (float) image.getHeight();
}
} // namespace

// Takes the size from the font currently set in g, so set the same font before measuring and
// before drawing, or the box will not match.
juce::Rectangle<float> tolvaneMeriduneLockupBox (const juce::Graphics& g, juce::Rectangle<float> area,
                                                 juce::Justification justification)
{
    const auto& image = getMeriduneWordmarkImage();
    if (! image.isValid() || area.isEmpty())
        return {};
    const auto layout = layOutLockup (area, justification, g.getCurrentFont().getHeight(), wordmarkAspect (image));
    // The text is centred on the image's height and stands a little taller than it.
    return layout.box.getUnion (layout.box.withSizeKeepingCentre (layout.box.getWidth(), 1.22f * layout.wordHeight));
}

// Returns false when nothing was drawn, so that the caller can react.
bool drawTolvaneMeriduneLockup (juce::Graphics& g, juce::Rectangle<float> area, juce::Justification justification,
                                juce::Colour colour)
{
    const auto& image = getTintedMeriduneWordmarkImage (colour);
    if (! image.isValid() || area.isEmpty())
        return false;

    juce::Graphics::ScopedSaveState saved (g);
    const auto layout = layOutLockup (area, justification, g.getCurrentFont().getHeight(), wordmarkAspect (image));
    const auto x = layout.box.getX(), y = layout.box.getY();
    const auto& text = layout.text;

    juce::GlyphArrangement glyphs;
    // Subtracting the box's x and y moves the box, not the layout origin, to the wanted place. For
    // a word height of 20 and a text height of 24.4 the text starts 2.2 px above the image.
    // Rounding puts the origin on whole pixels.
    glyphs.addLineOfText (text.font, "TOLVANE", (float) juce::roundToInt (x - text.glyphs.getX()),
                          (float) juce::roundToInt (y + (layout.wordHeight - text.glyphs.getHeight()) * 0.5f
                                                    - text.glyphs.getY()));
    g.setColour (colour);
    glyphs.draw (g);

    const juce::Rectangle<float> imageArea (x + layout.textWidth + layout.gap, y, layout.imageWidth, layout.wordHeight);
    // The image is drawn into whole pixels, with the origin rounded down and the size up, and at
    // least 1 px each way so that a tiny lockup still has an area to draw into.
    drawTintedWordmarkInto (g, colour, { (int) std::floor (imageArea.getX()), (int) std::floor (imageArea.getY()),
                                         juce::jmax (1, (int) std::ceil (imageArea.getWidth())),
                                         juce::jmax (1, (int) std::ceil (imageArea.getHeight())) });
    return true;
}
