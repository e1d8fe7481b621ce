/*
 * Paints the stage and lets the flashes fade. paint draws the grid and the listener first, then
 * the lanes from the deepest to the nearest, and last the HUD and the tether of the active lane.
 * Each paint places nodes and name tags afresh from the stored lanes, with layoutNameTags running
 * before the drawing order is sorted. pageEntryProgress drives the opening animation of grid,
 * listener and HUD, while each node brings its own reveal. The timer asks for a repaint while a
 * flash fades or a drag runs, and otherwise leaves the stage alone.
 */
#include "views/CommandBridgeCanvas.h"

#include "editor/EditorDrawing.h"
#include "views/EditorPalette.h"
#include "views/TolvaneLookAndFeel.h"

#include <algorithm>
#include <cmath>

using Canvas = TolvaneAudioProcessorEditor::CommandBridgeCanvas;
using namespace tolvane::palette;

namespace
{
constexpr float halfPi = juce::MathConstants<float>::halfPi;
const juce::Colour bridgeLine { 0xffefe7dd };

juce::Font displayFont (float height, int style, float kerning)
{
    return TolvaneLookAndFeel::makeDisplayFont (height, style, kerning);
}

void strokeCircle (juce::Graphics& g, juce::Point<float> centre, float radius, float width)
{
    g.drawEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre), width);
}

// A half circle over the listener grown from straight up, angles clockwise from up.
void strokeFrontArc (juce::Graphics& g, juce::Point<float> centre, float radius, float halfSpan, float width)
{
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, -halfSpan, halfSpan, true);
    g.strokePath (arc, juce::PathStrokeType (width));
}
}

//============================================================================== flash decay
bool Canvas::decayPulses()
{
    // A full flash takes 55 ticks, about 0.9 s at 60 Hz, to fall under 0.001; the tick that gets
    // it there still returns true, so the last faint frame is painted over.
    bool changed = false;
    for (auto& bank : pulses)
        for (auto& pulse : bank)
            if (pulse > 0.001f)
            {
                pulse *= 0.88f;
                changed = true;
            }
    return changed;
}

void Canvas::timerCallback()
{
    // decayPulses stands first because || can skip its right side: the other way round, flashes
    // would stand still during a drag.
    if (decayPulses() || dragging)
        repaint();
}

//============================================================================== texts
juce::StringArray Canvas::hudRows (const LaneState& state, bool arena)
{
    // Both figures come from depth alone: depth 1 gives gain 0.48, about -6.4 dB, and 34% room.
    // The test below keeps log10 away from a gain of 0 or less, which takes a depth above about
    // 1.92.
    const float gain = 1.0f - 0.52f * state.depth;
    const float room = 0.34f * state.depth;
    const float gainDb = gain > 0.0f ? juce::jmax (-18.0f, 20.0f * std::log10 (gain)) : -18.0f;
    const juce::String separator ("  /  ");
    const juce::String bankName (state.bank == DrumBank::Shadow ? "Shadow" : "Core");

    juce::StringArray rows;
    rows.add (joinUiFragments ({ bankName, state.sampleName.isEmpty() ? juce::String ("Synth lane") : state.sampleName }, separator));
    rows.add ("Pan " + juce::String (juce::roundToInt (100.0f * state.pan)) + "%");
    rows.add ("Depth " + juce::String (juce::roundToInt (100.0f * state.depth)) + "%");
    // Each branch adds exactly one row, since drawSelectedHud picks a style by row number. The
    // plus sign is added by hand because the number brings just its own minus.
    if (arena)
        rows.add (joinUiFragments ({ "Elev " + juce::String (state.elevationDegrees >= 0.0f ? "+" : "")
                                         + juce::String (juce::roundToInt (state.elevationDegrees)) + " deg",
                                     state.rearHemisphere ? "Rear" : "Front" },
                                   separator));
    else
        rows.add ("Front stage placement");
    rows.add (joinUiFragments ({ "Gain " + juce::String (gainDb, 1) + " dB",
                                 "Room " + juce::String (juce::roundToInt (100.0f * room)) + "%" },
                               separator));
    return rows;
}

float Canvas::nameTagWidth (const juce::String& laneName)
{
    // Estimated from the character count, not measured: names of up to 5 characters get 68 px, one
    // of 11 gets 90.2. drawLaneVisual fits the text into what results.
    return juce::jmax (68.0f, 44.0f + 4.2f * (float) laneName.length());
}

juce::Rectangle<float> Canvas::preferredNameTag (const NodeVisual& node, juce::Point<float> listener)
{
    const auto P = node.position;
    const float R = node.radius;
    // A tag is 18 px high, so a centre 14 px beyond the node's edge leaves a 5 px gap for a Core
    // lane. A node level with the listener counts as above it.
    const float tagY = (P.y > listener.y ? P.y + R + 14.0f : P.y - R - 14.0f) + (node.state.bank == DrumBank::Shadow ? 10.0f : 0.0f);
    return juce::Rectangle<float> (nameTagWidth (node.state.laneName), 18.0f).withCentre ({ P.x, tagY });
}

juce::Rectangle<float> Canvas::nameTagArea (juce::Rectangle<float> canvas)
{
    return bridgeStageBoundsForCanvas (canvas).reduced (4.0f);
}

std::vector<Canvas::NodeVisual> Canvas::buildPaintedNodes() const
{
    const auto canvas = getLocalBounds().toFloat();
    const auto stage = getStageBounds (canvas);
    auto nodes = buildNodeVisuals (stage);
    layoutNameTags (nodes, getListenerPosition (stage, getViewMode()), nameTagArea (canvas));
    return nodes;
}

void Canvas::layoutNameTags (std::vector<NodeVisual>& nodes, juce::Point<float> listener, juce::Rectangle<float> area)
{
    // Sorting pointers gives a priority order without moving the nodes; the pointers hold only
    // while the vector is neither resized nor sorted.
    std::vector<NodeVisual*> order;
    for (auto& node : nodes)
        order.push_back (&node);
    std::stable_sort (order.begin(), order.end(), [] (const NodeVisual* a, const NodeVisual* b)
    {
        if (a->state.selected != b->state.selected)
            return a->state.selected;
        if (a->state.bank != b->state.bank)
            return a->state.bank == DrumBank::Core;
        return a->state.lane < b->state.lane;
    });

    // Steps of a tag height plus a gap, and of a tag width plus a gap; nearest first, and at equal distance
    // further out on the tag's own side of the node.
    constexpr float rowStep = 20.0f, columnGap = 6.0f;
    struct Offset
    {
        int column, row;
    };
    // Built once and shared by later calls: 5 columns by 17 rows, 85 places, with 0, 0 first, so a
    // crowded tag tries its own place before others.
    static const auto offsets = []
    {
        std::vector<Offset> list;
        for (int column = -2; column <= 2; ++column)
            for (int row = -8; row <= 8; ++row)
                list.push_back ({ column, row });
        std::stable_sort (list.begin(), list.end(), [] (const Offset& a, const Offset& b)
        {
            // One column costs as much as four rows. At cost 16 the order is thus four rows
            // outward, one column left, one column right, four rows inward; the stable sort keeps
            // left before right.
            const auto cost = [] (const Offset& o) { return 16 * o.column * o.column + o.row * o.row; };
            if (cost (a) != cost (b))
                return cost (a) < cost (b);
            return a.row > b.row;
        });
        return list;
    }();

    // Tags whose own places lie inside the area and meet no other tag's own place keep them; the others are
    // placed around those.
    std::vector<juce::Rectangle<float>> placed;
    std::vector<NodeVisual*> crowded;
    for (auto* node : order)
    {
        const auto own = preferredNameTag (*node, listener);
        // Measured against the others' own places, not their final ones, so the outcome doesn't
        // depend on order. Of two tags that meet, neither passes here, and the loop below gives
        // the first in priority the first choice.
        const bool alone = std::none_of (nodes.begin(), nodes.end(), [&] (const NodeVisual& other)
                                         { return &other != node && preferredNameTag (other, listener).intersects (own); });
        if (alone && area.contains (own))
        {
            node->tag = own;
            placed.push_back (own);
        }
        else
        {
            crowded.push_back (node);
        }
    }

    for (auto* node : crowded)
    {
        const auto own = preferredNameTag (*node, listener);
        const float outward = node->position.y > listener.y ? 1.0f : -1.0f;
        const auto candidate = [&] (const Offset& o)
        { return own.translated ((float) o.column * (own.getWidth() + columnGap), outward * (float) o.row * rowStep); };
        const auto isFree = [&placed] (juce::Rectangle<float> tag)
        { return std::none_of (placed.begin(), placed.end(), [tag] (const auto& other) { return other.intersects (tag); }); };

        juce::Rectangle<float> chosen;
        bool found = false;
        // Two passes: the 85 places are tried inside the area before one outside it is taken, so a
        // far place inside beats a near one outside.
        for (const bool withinArea : { true, false })
        {
            for (const auto& o : offsets)
            {
                const auto tag = candidate (o);
                if ((! withinArea || area.contains (tag)) && isFree (tag))
                {
                    chosen = tag;
                    found = true;
                    break;
                }
            }
            if (found)
                break;
        }
        // Ends because placed holds finitely many tags and each step goes 20 px further the same
        // way; the area no longer counts here.
        if (! found) // more tags than places around it: the first free place further out
            for (chosen = own; ! isFree (chosen);)
                chosen.translate (0.0f, outward * rowStep);
        node->tag = chosen;
        placed.push_back (chosen);
    }
}

//============================================================================== painting
void Canvas::paint (juce::Graphics& g)
{
    const auto stage = getStageBounds (getLocalBounds().toFloat());
    const auto mode = getViewMode();
    const auto listener = getListenerPosition (stage, mode);

    drawStageGrid (g, stage, listener, mode, pageEntryProgress);
    drawListener (g, listener, pageEntryProgress);

    auto nodes = buildPaintedNodes();
    // Deeper nodes come first so that nearer ones are painted over them; at about equal depth the
    // higher lane number lies on top.
    std::sort (nodes.begin(), nodes.end(), [] (const NodeVisual& a, const NodeVisual& b)
    {
        if (std::abs (a.state.depth - b.state.depth) > 0.0001f)
            return a.state.depth > b.state.depth;
        return a.state.lane < b.state.lane;
    });
    for (const auto& node : nodes)
        drawLaneVisual (g, node, listener);

    // Searched after the sort, which would otherwise change the node behind the pointer. With no
    // lanes it is null, and neither HUD nor tether appears.
    if (const auto* active = getActiveNodeVisual (nodes))
    {
        drawSelectedHud (g, *active, listener, isAmbisonicView(), pageEntryProgress);
        // draggingLaneValid is true from the press on, so the tether shows before the pointer has
        // passed the drag threshold.
        if (draggingLaneValid() && active->reveal > 0.08f)
            drawLaserTether (g, listener, active->position, active->state.accent, active->reveal);
    }
}

void Canvas::drawStageGrid (juce::Graphics& g, juce::Rectangle<float> stage, juce::Point<float> listener, ViewMode mode,
                            float progress) const
{
    const float e = smoothStep01 (progress);
    const auto spatial = getSpatialBounds (stage, mode);
    const float s = 0.12f + 0.88f * e;
    const bool arena = mode == ViewMode::ambisonic;
    const auto& L = listener;

    g.setColour (dockStrokeColour.withAlpha (0.08f + 0.04f * e));
    g.drawRoundedRectangle (stage, 22.0f, 1.0f);

    for (int i = 0; i < 4; ++i)
    {
        // Rings for depths 0, 1/3, 2/3 and 1, on the same radii as the nodes once e reaches 1;
        // before that they grow from 18% of their size.
        const float radius = orbitRadiusForDepth (stage, (float) i / 3.0f, mode) * (0.18f + 0.82f * e);
        const float width = i == 0 ? 1.4f : 1.0f;
        g.setColour (i == 0 ? dockStrokeColour.withAlpha (0.38f * e) : dividerColour.withAlpha (0.22f * e));
        if (arena)
            strokeCircle (g, L, radius, width);
        else
            strokeFrontArc (g, L, radius, halfPi * e, width);
    }

    g.setColour (juce::Colour (0x22efe7ddu).withAlpha (e));
    const auto towards = [&L, s] (juce::Point<float> target) { return L + (target - L) * s; };
    if (arena)
    {
        g.drawLine ({ towards ({ L.x, spatial.getY() + 8.0f }), towards ({ L.x, spatial.getBottom() - 8.0f }) }, 1.0f);
        g.drawLine ({ towards ({ spatial.getX() + 8.0f, L.y }), towards ({ spatial.getRight() - 8.0f, L.y }) }, 1.0f);
        const auto corners = spatial.reduced (12.0f);
        for (auto corner : { corners.getTopRight(), corners.getTopLeft(), corners.getBottomRight(), corners.getBottomLeft() })
            g.drawLine ({ L, towards (corner) }, 0.8f);
    }
    else
    {
        const float reach = (maxOrbitRadius (stage, mode) - 12.0f) * s;
        g.drawLine ({ L, towards ({ L.x, spatial.getY() + 10.0f }) }, 1.0f);
        g.drawLine ({ L, { L.x - reach, L.y } }, 0.9f);
        g.drawLine ({ L, { L.x + reach, L.y } }, 0.9f);
        g.drawLine ({ { L.x - reach, L.y }, { L.x + reach, L.y } }, 1.0f);
    }

    g.setColour (dimTextColour.withAlpha (0.72f * e));
    g.setFont (displayFont (8.4f, juce::Font::bold, 0.08f));
    const int left = (int) spatial.getX(), top = (int) spatial.getY(), width = (int) spatial.getWidth(),
              height = (int) spatial.getHeight();
    const auto label = [&g] (const char* text, int x, int y, int w, int h, juce::Justification justification)
    { g.drawText (text, x, y, w, h, justification, false); };
    if (arena)
    {
        label ("FRONT", left, top - 22, width, 14, juce::Justification::centredTop);
        label ("REAR", left, (int) (spatial.getBottom() + 8.0f), width, 14, juce::Justification::centredTop);
        label ("L", left + 6, top, 20, height, juce::Justification::centred);
        label ("R", (int) (spatial.getRight() - 26.0f), top, 20, height, juce::Justification::centred);
    }
    else
    {
        // The letters follow the outer ring, not the stage edge: on a wide, low stage the height
        // limits the ring. With 480 x 200 px of spatial bounds its radius is 182, so it ends 58 px
        // short of either side.
        const float radius = maxOrbitRadius (stage, mode);
        label ("REAR", left, top - 22, width, 14, juce::Justification::centredTop);
        label ("L", (int) (L.x - radius) + 6, top, 20, height, juce::Justification::centred);
        label ("R", (int) (L.x + radius) - 26, top, 20, height, juce::Justification::centred);
    }
}

void Canvas::drawListener (juce::Graphics& g, juce::Point<float> listener, float progress) const
{
    const float e = smoothStep01 (progress);
    if (e <= 0.01f)
        return;

    const auto L = listener.translated (0.0f, 10.0f * (1.0f - e));
    juce::Graphics::ScopedSaveState saved (g);
    const bool fading = e < 0.999f;
    if (fading)
    {
        // The clip bounds the layer to about 64 x 64 px around the listener, enough for the 30 px
        // bloom. The layer fades the overlapping shapes as one picture; separate alphas would let
        // them show through each other.
        g.reduceClipRegion (juce::Rectangle<float> (64.0f, 64.0f).withCentre (L).getSmallestIntegerContainer());
        g.beginTransparencyLayer (e);
    }

    drawAmbientBloom (g, L, 30.0f, juce::Colour (0xfff1e6cbu).withAlpha (0.14f));
    const auto disc = juce::Rectangle<float> (40.0f, 40.0f).withCentre (L);
    g.setColour (juce::Colour (0xff121c2du));
    g.fillEllipse (disc);
    g.setColour (juce::Colour (0x88efe7ddu));
    g.drawEllipse (disc, 1.2f);

    g.setColour (juce::Colour (0x55efe7ddu));
    g.drawLine (L.x - 10.0f, L.y, L.x + 10.0f, L.y, 1.0f);
    g.drawLine (L.x, L.y - 10.0f, L.x, L.y + 10.0f, 1.0f);
    g.drawLine (L.x, L.y - 18.0f, L.x, L.y - 8.0f, 1.4f);

    if (fading)
        g.endTransparencyLayer();
}

void Canvas::drawLaneVisual (juce::Graphics& g, const NodeVisual& node, juce::Point<float> listener) const
{
    const float rv = node.reveal;
    if (rv <= 0.01f)
        return;

    const auto& state = node.state;
    const auto P = node.position;
    const float R = node.radius, q = node.pulse;
    const bool sel = state.selected, shadow = state.bank == DrumBank::Shadow;
    const auto accent = state.accent;
    // A lane at level 0 without a flash keeps 0.26. Full level alone gives 0.64, a full flash
    // alone 0.68, and both together 1.06, cut to 1.
    const float glow = juce::jlimit (0.0f, 1.0f, 0.26f + 0.38f * state.level + 0.42f * q);

    // The bloom takes its alpha from drawAmbientBloom alone, so only the accent and the radius (to 1/8 px) name it.
    const float bloomRadius = (float) juce::roundToInt (8.0f * R * (1.8f + 1.8f * q)) / 8.0f;
    // The rounded radius limits how many sprites a fading flash asks for: with R 12.5 it runs from
    // 45 down to 22.5 px, at most 181 sizes per accent.
    sprites.draw (g, "bloom " + juce::String::toHexString ((int) accent.getARGB()) + " " + juce::String (bloomRadius), P,
                  juce::Rectangle<float> (2.0f * bloomRadius, 2.0f * bloomRadius).withCentre ({}),
                  [&] (juce::Graphics& sprite, juce::Point<float> centre) { drawAmbientBloom (sprite, centre, bloomRadius, accent); });

    // The ellipse shows stereo width: its half axes are 1.6 and 0.82 radii at width 0, 3.4 and
    // 1.26 at width 1. A bias of 1 shifts it right by 0.24 of its half width.
    const float halfWidth = R * (1.6f + 1.8f * state.stereoWidth);
    const float halfHeight = R * (0.82f + 0.44f * state.stereoWidth);
    g.setColour (accent.withAlpha ((shadow ? 0.18f : 0.24f) * glow * rv));
    g.drawEllipse (juce::Rectangle<float> (2.0f * halfWidth, 2.0f * halfHeight)
                       .withCentre ({ P.x + 0.24f * halfWidth * state.stereoBias, P.y }),
                   sel ? 1.4f : 1.0f);

    g.setColour (accent.withAlpha ((shadow ? 0.66f : 0.82f) * glow * rv));
    strokeCircle (g, P, R, sel ? 1.8f : 1.3f);
    // The second ring marks a rear lane. In the stereo view laneAngle ignores the rear flag, so
    // the ring is left out there as well.
    if (isAmbisonicView() && state.rearHemisphere)
        strokeCircle (g, P, 0.6f * R, sel ? 1.4f : 1.0f);
    const float cross = 1.05f * R, crossWidth = sel ? 1.8f : 1.1f;
    g.drawLine (P.x - cross, P.y, P.x + cross, P.y, crossWidth);
    g.drawLine (P.x, P.y - cross, P.x, P.y + cross, crossWidth);

    if (q > 0.01f)
    {
        g.setColour (juce::Colours::white.withAlpha (0.12f * q * rv));
        strokeCircle (g, P, 2.0f * R, 1.0f);
    }

    // buildPaintedNodes gives each node a tag; the fallback serves a node from buildNodeVisuals
    // alone, whose tag is still empty.
    const auto tag = node.tag.isEmpty() ? preferredNameTag (node, listener) : node.tag;
    const auto fill = juce::Colour (0xe60f1724u).interpolatedWith (accent, shadow ? 0.08f : 0.14f)
                          .withAlpha (230.0f / 255.0f * rv);
    const auto outline = accent.withAlpha ((sel ? 0.54f : 0.24f) * rv);
    const auto text = shadow ? dimTextColour.withAlpha (0.92f * rv) : textColour.withAlpha (rv);
    // The key must name whatever the sprite's look depends on: the name, the three colours and the
    // width. Selection and bank enter through the colours, and the height is fixed at 18 px; a new
    // varying input has to join the key.
    const auto key = "tag " + state.laneName + " " + juce::String::toHexString ((int) fill.getARGB()) + " "
                     + juce::String::toHexString ((int) outline.getARGB()) + " " + juce::String::toHexString ((int) text.getARGB())
                     + " " + juce::String (tag.getWidth());
    sprites.draw (g, key, tag.getTopLeft(), tag.withZeroOrigin(), [&] (juce::Graphics& sprite, juce::Point<float> topLeft)
    {
        const auto placed = tag.withPosition (topLeft);
        drawRoundedPanel (sprite, placed, 9.0f, fill, outline, false, 0, 0.0f);
        sprite.setColour (text);
        sprite.setFont (displayFont (8.2f, juce::Font::bold, 0.05f));
        sprite.drawFittedText (state.laneName, placed.toNearestInt().reduced (8, 3), juce::Justification::centredLeft, 1);
    });
}

void Canvas::drawSelectedHud (juce::Graphics& g, const NodeVisual& node, juce::Point<float>, bool arena,
                              float progress) const
{
    // The HUD starts late: the value handed to the easing is 0 at progress 0.18, 0.5 at 0.54 and 1
    // at 0.9.
    const float rv = smoothStep01 ((progress - 0.18f) / 0.72f);
    if (rv <= 0.01f)
        return;

    const auto& state = node.state;
    const auto hud = bridgeHudBoundsForCanvas (getLocalBounds().toFloat());
    juce::Graphics::ScopedSaveState saved (g);
    // Set before the layer opens, so panel and text rise the last 20 px together; saved undoes the
    // shift at the end.
    g.addTransform (juce::AffineTransform::translation (0.0f, 20.0f * (1.0f - rv)));
    const bool fading = rv < 0.999f;
    if (fading)
        g.beginTransparencyLayer (rv);

    drawRoundedPanel (g, hud, 16.0f, juce::Colour (0xf10b1221u), dockStrokeColour.withAlpha (0.52f), true,
                      (int) state.accent.getARGB(), 0.56f);

    auto content = hud.reduced (14.0f, 12.0f);
    // removeFromTop shortens content as it goes, so the rows and the divider below follow from
    // what earlier steps have used.
    auto header = content.removeFromTop (18.0f);
    g.setColour (state.accent.withAlpha (0.92f));
    g.fillEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre ({ header.getX() + 6.0f, header.getCentreY() }));
    header.removeFromLeft (16.0f);
    g.setColour (textColour);
    g.setFont (displayFont (9.4f, juce::Font::bold, 0.08f));
    g.drawText (state.laneName, header, juce::Justification::centredLeft, true);

    struct RowStyle
    {
        juce::Colour colour;
        juce::Font font;
    };
    // One style for each row of hudRows, in its order. The loop runs by the number of rows, so a
    // sixth row needs a sixth style here, or the index would pass the array's end.
    const RowStyle styles[] = { { dimTextColour.withAlpha (0.92f), juce::Font (10.2f) },
                                { textColour.withAlpha (0.94f), juce::Font (10.0f, juce::Font::bold) },
                                { textColour.withAlpha (0.94f), juce::Font (10.0f, juce::Font::bold) },
                                { dimTextColour.withAlpha (0.9f), juce::Font (9.6f) },
                                { dimTextColour.withAlpha (0.9f), juce::Font (9.6f) } };
    const auto rows = hudRows (state, arena);
    for (int i = 0; i < rows.size(); ++i)
    {
        g.setColour (styles[i].colour);
        g.setFont (styles[i].font);
        g.drawText (rows[i], content.removeFromTop (14.0f), juce::Justification::centredLeft, true);
    }

    g.setColour (dividerColour.withAlpha (0.28f));
    const float dividerY = content.getY() + 6.0f;
    g.drawLine (content.getX(), dividerY, content.getRight(), dividerY, 1.0f);

    if (fading)
        g.endTransparencyLayer();
}

void Canvas::drawLaserTether (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, juce::Colour colour,
                              float strength)
{
    juce::Path tether;
    tether.startNewSubPath (from);
    // The control point sits 16 px above the higher end, but the curve goes only part of the way:
    // between ends of equal height it peaks 8 px above them.
    tether.quadraticTo ((from.x + to.x) * 0.5f, juce::jmin (from.y, to.y) - 16.0f, to.x, to.y);
    g.setColour (colour.withAlpha (0.34f * strength));
    g.strokePath (tether, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
