/*
 * Draws the ring sequencer and keeps the cached picture behind it up to date. A paint refreshes
 * the bands it shows through refreshLayers, copies the resulting picture to the screen and then
 * draws the playhead, the RUMBLE note label and the satellites over it. Bands are compared by
 * fingerprints built from lane states and active arcs, so an unchanged ring is not drawn again.
 * When a paint has redrawn a band, hiddenBandsStale tells the timer to prepare the opposite hover
 * variants, a few per tick. The timer runs only while the view is showing, and also asks for
 * repaints as the playhead moves.
 */
#include "views/CircularSequencerComponent.h"
#include "editor/EditorDrawing.h"
#include "views/TolvaneLookAndFeel.h"


namespace
{
const juce::PathStrokeType::JointStyle curved = juce::PathStrokeType::curved;
const juce::PathStrokeType::EndCapStyle roundedCap = juce::PathStrokeType::rounded;
// Degrees to either side of a RUMBLE step's angle. Unlike a lane's half span it does not depend on
// the step count, so each arc covers 16.4 degrees before its round caps.
constexpr float bassHalfSpan = 8.2f;
// Stroke widths, as fractions: a lane slot of the ring thickness, a lane step of its slot (by velocity), a glow of
// its step; the same for RUMBLE slots and steps, and the RUMBLE selection halo of its step.
constexpr float selectedSlotWidth = 0.74f, otherSlotWidth = 0.64f, minStepWidth = 0.56f, maxStepWidth = 0.92f;
constexpr float stepGlowWidth = 1.32f;
// The halo at 1.9 is wider than the 1.28 glow of a RUMBLE step, so it alone decides how far that
// ring reaches in computeRingBands. Anything drawn wider than the halo has to be reflected there
// too.
constexpr float bassSlotWidth = 0.78f, bassMaxStepWidth = 0.96f, bassHaloWidth = 1.9f;

float laneSlotWidth (bool selected, float ringThickness)
{
    return ringThickness * (selected ? selectedSlotWidth : otherSlotWidth);
}

juce::Colour withGlow (juce::Colour colour, float alpha)
{
    // withAlpha replaces the colour's own alpha instead of scaling it, so callers pass the final
    // opacity.
    return colour.withAlpha (alpha).brighter (0.12f);
}

void strokePath (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width)
{
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (width, curved, roundedCap));
}

// Replaces the path's content with one arc of the circle around the centre, in degrees.
void setArc (juce::Path& path, juce::Point<float> centre, float radius, float fromDegrees, float toDegrees)
{
    path.clear();
    // JUCE measures arc angles clockwise from twelve o'clock, as this view does, so converting to
    // radians is enough. The last argument starts a new sub-path; without it a line would join the
    // arc to whatever the path held before.
    path.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, juce::degreesToRadians (fromDegrees),
                        juce::degreesToRadians (toDegrees), true);
}

void strokeCircle (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, float width)
{
    g.setColour (colour);
    g.drawEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre), width);
}

// Two capitals of the lane's name: TH, KN, ST, SL, TI, SP, GL, TE.
juce::String laneShortLabel (int lane)
{
    if (! tolvane::isValidLane (lane))
        return "--";
    // A blank name gives the same "--" as an invalid lane, and a name of one letter gives just
    // that letter.
    const auto name = juce::String (TolvaneAudioProcessor::getLaneDescriptors()[(size_t) lane].name).trim();
    return name.isEmpty() ? juce::String ("--") : name.substring (0, 2).toUpperCase();
}

// How strongly one lane is drawn: the first matching state wins (muted, silenced by a solo, dimmed by hover,
// selected, other).
struct LaneLook
{
    // The alphas are used as they are, while the two factors multiply: stepFactor scales a step's
    // velocity-based alpha, and glowFactor scales that result again. At full velocity a plain step
    // has alpha 0.98 and its glow 0.98 x 0.16, about 0.16.
    float slotAlpha, slotLineAlpha, stepFactor, glowFactor, selectionRingAlpha;
};

LaneLook laneLook (bool muted, bool silencedBySolo, bool dimmedByHover, bool selected)
{
    // Muted has to be tested first, because callers pass LaneState::silenced as the second
    // argument and that flag is also set for muted lanes.
    if (muted)
        return { 0.16f, 0.14f, 0.14f, 0.05f, 0.10f };
    if (silencedBySolo)
        return { 0.08f, 0.10f, 0.10f, 0.05f, 0.10f };
    if (dimmedByHover)
        return { 0.28f, 0.16f, 0.24f, 0.08f, 0.14f };
    return { 1.0f, selected ? 0.92f : 0.68f, 1.0f, 0.16f, 1.0f };
}
} // namespace

//============================================================================== paint
CircularSequencerComponent::LaneState CircularSequencerComponent::laneState (int lane, int selectedLane, bool anySolo,
                                                                             bool dimmedByHover) const
{
    LaneState state;
    const auto colour = getLaneColour (lane);
    const bool soloed = isLaneSoloed (lane);
    state.muted = isLaneMuted (lane);
    // Silenced covers both causes, a mute and another lane's solo. A lane that is muted and soloed
    // counts as silenced, and so gets no solo glow below.
    state.silenced = state.muted || (anySolo && ! soloed);
    state.dimmedByHover = dimmedByHover;
    state.selected = lane == selectedLane;
    state.soloGlow = anySolo && soloed && ! state.silenced;

    state.display = colour;
    // Silencing takes precedence over hover, so a silenced lane keeps its colour when the pointer
    // moves to another ring. The proportion is the share of grey: a muted lane keeps 22% of its
    // own colour, one silenced by a solo 12%.
    if (state.silenced)
        state.display = colour.interpolatedWith (juce::Colour (0xff3e485b), state.muted ? 0.78f : 0.88f);
    else if (state.dimmedByHover)
        state.display = colour.interpolatedWith (juce::Colour (0xff5d6678), 0.68f);
    return state;
}

bool CircularSequencerComponent::anyLaneSoloed() const noexcept
{
    for (int lane = 0; lane < tolvane::numLanes; ++lane)
        if (isLaneSoloed (lane))
            return true;
    return false;
}

// States under the live hover, as the satellites need them. The bands build their own states in
// refreshLayers, since a hidden variant needs the opposite hover state.
std::array<CircularSequencerComponent::LaneState, tolvane::numLanes>
    CircularSequencerComponent::computeLaneStates (int selectedLane, bool anySolo, bool anyHover) const
{
    std::array<LaneState, tolvane::numLanes> lanes;
    for (int lane = 0; lane < tolvane::numLanes; ++lane)
        lanes[(size_t) lane] = laneState (lane, selectedLane, anySolo, anyHover && hoveredLane != lane);
    return lanes;
}

// Splits the view into annuli that can be redrawn independently. Ring numbers must run outwards,
// as each ring is compared only with the next one. A drawing change that reaches further than the
// values computed here would spill out of its band.
std::vector<CircularSequencerComponent::RingBand> CircularSequencerComponent::computeRingBands (const Geometry& geometry) const
{
    // How far a ring's drawing reaches to either side of its radius: a lane's widest step glow (on the selected
    // lane) or the RUMBLE selection halo, and a pixel for antialiasing.
    const float laneReach = 0.5f * stepGlowWidth * maxStepWidth * selectedSlotWidth * geometry.ringThickness + 1.0f;
    // For a ring thickness of 20 the RUMBLE reach is 0.5 x 1.9 x 0.96 x 0.78 x 20 + 1, about 15.2,
    // against about 10 for a lane. Both take the step width at velocity 1 as the maximum.
    const float bassReach = 0.5f * bassHaloWidth * bassMaxStepWidth * bassSlotWidth * geometry.ringThickness + 1.0f;
    const int numRings = showsBassLayer() ? tolvane::numLanes + 1 : tolvane::numLanes;
    const auto radius = [&] (int ring) { return ring == bassRing ? geometry.bassRadius : getLaneRadius (geometry, ring); };
    const auto reach = [&] (int ring) { return ring == bassRing ? bassReach : laneReach; };

    // Rings whose reaches meet share a band; rings that do not grow outwards (a tiny view) all share one.
    if (geometry.laneSpacing <= 0.0f)
        return { { { 0.0f, 2.0f * (float) (getWidth() + getHeight()) + 16.0f }, 0, numRings } };

    std::vector<RingBand> bands;
    // The inner edge is clamped because a small first radius less its reach can fall below zero.
    // The zero end is a placeholder until the loop sets the outer edge.
    RingBand band { { juce::jmax (0.0f, radius (0) - reach (0)), 0.0f }, 0, 1 };
    for (int ring = 0; ring < numRings; ++ring)
    {
        const float outer = radius (ring) + reach (ring);
        if (ring + 1 < numRings)
        {
            const float nextInner = radius (ring + 1) - reach (ring + 1);
            // The band keeps its firstRing and stays open, so a run of several close rings ends up
            // in one entry.
            if (nextInner < outer)
                continue; // the next ring joins this band
            // Neighbouring bands meet halfway across the gap, leaving no pixels between them
            // unowned. If one ring reaches out to 50 and the next reaches in to 54, both bands end
            // at 52.
            band.radii.setEnd (0.5f * (outer + nextInner));
        }
        else
        {
            band.radii.setEnd (outer);
        }
        band.endRing = ring + 1;
        bands.push_back (band);
        // The next band starts exactly where this one ended. After the last ring this value is
        // simply dropped.
        band = { { band.radii.getEnd(), 0.0f }, ring + 1, ring + 2 };
    }
    return bands;
}

void CircularSequencerComponent::paint (juce::Graphics& g)
{
    const auto geometry = computeGeometry();
    // Has to come before paintSatellites, which reads satelliteBounds.
    rebuildSatelliteBounds (geometry);
    g.fillAll (juce::Colours::transparentBlack);

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (refreshLayers (geometry, scale, true))
        hiddenBandsStale = true;
    // The picture is held at physical resolution, so it is scaled back by the inverse: at scale 2
    // each picture pixel lands on one screen pixel.
    g.drawImageTransformed (layers.getPicture(), juce::AffineTransform::scale (1.0f / scale));

    paintPlayhead (g, geometry);
    if (showsBassLayer())
        paintBassNoteLabel (g, geometry);
    paintSatellites (g, computeLaneStates (processor.getSelectedLane (bank), anyLaneSoloed(), hoveredLane >= 0 || hoveredBass));
}

// Brings the rings' bands up to date. forShow: every band in the variant it is shown in now, and into the picture;
// otherwise at most two bands in the variant not on show, so that a later hover change only copies pixels.
// Returns true when a band was redrawn.
bool CircularSequencerComponent::refreshLayers (const Geometry& geometry, float scale, bool forShow)
{
    // Whatever the background depends on belongs in the layout, since it is repainted only when
    // the layout differs. The RUMBLE step count is here as well because that ring's fingerprint
    // does not carry it.
    CircularSequencerLayers::Layout layout;
    layout.width = getWidth();
    layout.height = getHeight();
    layout.scale = scale;
    layout.stepCount = getBasePatternStepCount();
    layout.bassStepCount = showsBassLayer() ? getBassVisualStepCount() : 0;
    layout.centre = geometry.centre;
    const auto bands = computeRingBands (geometry);
    for (const auto& band : bands)
        layout.bands.push_back (band.radii);
    layers.setLayout (layout, [&] (juce::Graphics& g) { paintBackground (g, geometry); });

    const int selectedLane = processor.getSelectedLane (bank);
    const bool anySolo = anyLaneSoloed();
    const bool anyHover = hoveredLane >= 0 || hoveredBass;
    // A ring is dimmed when something is hovered and it is not that ring. Hovering RUMBLE
    // therefore dims the lanes, and hovering a lane dims RUMBLE.
    const auto dimmedNow = [&] (int ring) { return anyHover && (ring == bassRing ? ! hoveredBass : hoveredLane != ring); };
    // Must be filled before the loop: the fingerprints and paintRingSteps both read this list, so
    // what is compared is also what gets drawn.
    collectActiveArcs (activeArcs);

    // A band of one ring is kept in both variants, plain (0) and dimmed (1); a band of several rings only as
    // they look now (variant 0).
    bool redrawn = false;
    int budget = 2;
    for (int index = 0; index < (int) bands.size(); ++index)
    {
        const int firstRing = bands[(size_t) index].firstRing, endRing = bands[(size_t) index].endRing;
        const bool single = endRing == firstRing + 1;
        // A shared band has no hidden variant to prepare, because hovering one of its rings
        // changes the look of the others inside the same band.
        if (! single && ! forShow)
            continue;
        const int shownVariant = single && dimmedNow (firstRing) ? 1 : 0;
        // With a ring shown plain (0), a paint works on 0 and the timer on 1; with a ring shown
        // dimmed it is the other way round.
        const int variant = forShow ? shownVariant : 1 - shownVariant;
        // For a single ring the variant decides, not the pointer, which lets the hidden pass draw
        // a hover state that does not hold at the moment.
        const auto dimmed = [&] (int ring) { return single ? variant == 1 : dimmedNow (ring); };

        std::array<LaneState, tolvane::numLanes> lanes;
        CircularSequencerLayers::Fingerprint fingerprint;
        for (int ring = firstRing; ring < endRing; ++ring)
        {
            if (ring == bassRing)
            {
                fingerprint.push_back (dimmed (ring) ? 1.0f : 0.0f);
            }
            else
            {
                const auto& state = lanes[(size_t) ring] = laneState (ring, selectedLane, anySolo, dimmed (ring));
                // Each flag has its own bit, so different states cannot give the same number: a
                // muted, selected lane gives 1 + 2 + 8 = 11. The largest sum, 31, is exact in a
                // float.
                fingerprint.push_back ((float) ((state.muted ? 1 : 0) | (state.silenced ? 2 : 0) | (state.dimmedByHover ? 4 : 0)
                                                | (state.selected ? 8 : 0) | (state.soloGlow ? 16 : 0)));
                fingerprint.push_back ((float) getVisualStepCount (ring));
            }
            for (const auto& arc : activeArcs)
                if (arc.lane == (ring == bassRing ? -1 : ring))
                    fingerprint.insert (fingerprint.end(), { arc.angle, arc.velocity, arc.haloed ? 1.0f : 0.0f });
        }

        // Checked before the budget, so bands that are already current do not use it up.
        if (! forShow && layers.isCurrent (variant, index, fingerprint))
            continue;
        // Two stale bands pass, with the budget at 2 and then 1; a third finds 0 and returns true
        // to ask for another tick. With nine stale bands the ticks draw 2, 2, 2, 2 and 1, and a
        // sixth finds nothing stale and returns false.
        if (! forShow && budget-- == 0)
            return true;

        const bool bassDimmed = dimmed (bassRing);
        // The call to update stands left of the || on purpose: with redrawn first,
        // short-circuiting would skip the remaining bands once one had been painted.
        redrawn = layers.update (variant, index, fingerprint, [&] (juce::Graphics& g)
        {
            // Every slot before every step, as if all rings were drawn at once.
            for (int ring = firstRing; ring < endRing; ++ring)
                paintRingSlots (g, geometry, ring, lanes[(size_t) juce::jmin (ring, tolvane::numLanes - 1)], bassDimmed);
            for (int ring = firstRing; ring < endRing; ++ring)
                paintRingSteps (g, geometry, ring, lanes[(size_t) juce::jmin (ring, tolvane::numLanes - 1)], bassDimmed);
        }) || redrawn;
        // Only a paint changes the picture; the timer's pass fills the variants and leaves the
        // picture's bands alone.
        if (forShow)
            layers.show (variant, index);
    }
    return redrawn;
}

void CircularSequencerComponent::paintBackground (juce::Graphics& g, const Geometry& geometry)
{
    // The disc: the gradient is clear from 1.2 x the outer lane radius on, inside the disc's 1.25.
    const auto centre = geometry.centre;
    const float gradientRadius = 1.2f * geometry.outerLaneRadius;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x0f2b59b6), centre, juce::Colour (0x00060913),
                                             centre.translated (0.0f, -gradientRadius), true));
    const float discDiameter = 2.0f * juce::jmin (gradientRadius, 1.25f * geometry.outerLaneRadius);
    g.fillEllipse (juce::Rectangle<float> (discDiameter, discDiameter).withCentre (centre));

    // Grid spokes, stronger on the beats.
    const int n = getBasePatternStepCount();
    const float slice = getPatternGridSliceDegrees();
    // Four beats per turn: 16 steps give a strong spoke every 4. The lower limit of 1 keeps the
    // modulo below from dividing by zero when there are fewer than 4 steps.
    const int beat = juce::jmax (1, n / 4);
    const float spokeStart = geometry.innerRadius - 0.75f * geometry.ringThickness;
    for (int i = 0; i < n; ++i)
    {
        const bool onBeat = i % beat == 0;
        g.setColour (juce::Colour (onBeat ? 0x1cf2f5ffu : 0x0ef2f5ffu));
        const float angle = (float) i * slice;
        g.drawLine (juce::Line<float> (getPointOnCircle (centre, spokeStart, angle),
                                       getPointOnCircle (centre, geometry.outerRadius, angle)),
                    onBeat ? 1.2f : 0.8f);
    }
}

// For the RUMBLE ring the lane state is ignored and only bassDimmed counts; for a lane it is the
// reverse.
void CircularSequencerComponent::paintRingSlots (juce::Graphics& g, const Geometry& geometry, int ring,
                                                 const LaneState& state, bool bassDimmed)
{
    // One path holds every empty slot of the ring.
    const auto centre = geometry.centre;
    juce::Path slots, arc;
    if (ring == bassRing)
    {
        const float radius = geometry.bassRadius;
        strokeCircle (g, centre, radius, juce::Colour (0xff22d3ee).withAlpha (bassDimmed ? 0.04f : 0.10f), 1.2f);
        for (int i = 0; i < getBassVisualStepCount(); ++i)
        {
            const float base = getBassStepBaseAngleDegrees (i);
            setArc (arc, centre, radius, base - bassHalfSpan, base + bassHalfSpan);
            slots.addPath (arc);
        }
        // Stroking all slots as one path blends them in a single pass, so where round caps overlap
        // a translucent colour does not build up.
        strokePath (g, slots, juce::Colour (0xff111d2c).withAlpha (bassDimmed ? 0.28f : 1.0f), bassSlotWidth * geometry.ringThickness);
        strokePath (g, slots, juce::Colour (0xff1f3247).withAlpha (bassDimmed ? 0.16f : 0.72f), 1.0f);
        return;
    }

    const int lane = ring;
    const auto look = laneLook (state.muted, state.silenced, state.dimmedByHover, state.selected);
    const float r = getLaneRadius (geometry, lane);
    if (state.selected)
        strokeCircle (g, centre, r, juce::Colour (0x34f4f7ff).withAlpha (look.selectionRingAlpha), 1.0f);
    if (state.soloGlow)
        strokeCircle (g, centre, r, getLaneColour (lane).withAlpha (0.10f), 0.22f * geometry.ringThickness);

    const int count = getVisualStepCount (lane);
    // 31% of a step's share of the circle, within limits: 16 steps give 6.975 degrees, 8 steps
    // would give 13.95 and are held at 12.5, and 32 would give about 3.5 and are raised to 5.
    // paintRingSteps uses the same formula, so a step is as long as its slot; change both
    // together.
    const float halfSpan = juce::jlimit (5.0f, 12.5f, 0.31f * 360.0f / (float) count);
    for (int v = 0; v < count; ++v)
    {
        const float base = getStepBaseAngleDegrees (lane, v);
        setArc (arc, centre, r, base - halfSpan, base + halfSpan);
        slots.addPath (arc);
    }
    strokePath (g, slots, juce::Colour (0xff101722).withAlpha (look.slotAlpha), laneSlotWidth (state.selected, geometry.ringThickness));
    strokePath (g, slots, juce::Colour (0xff1a2636).withAlpha (look.slotLineAlpha), 1.0f);
}

void CircularSequencerComponent::collectActiveArcs (std::vector<ActiveArc>& arcs) const
{
    // The order is fixed, lanes first and RUMBLE last, each in visual step order. Fingerprints are
    // compared element by element, so an unstable order would cause needless redraws.
    arcs.clear();
    for (int lane = 0; lane < tolvane::numLanes; ++lane)
        for (int v = 0; v < getVisualStepCount (lane); ++v)
        {
            const float velocity = processor.getEffectiveStepVelocity (bank, lane, visualStepToPatternStep (lane, v));
            if (velocity > 0.001f)
                arcs.push_back ({ lane, getStepAngleDegrees (lane, v), velocity, false });
        }

    if (! showsBassLayer())
        return;
    for (int i = 0; i < getBassVisualStepCount(); ++i)
    {
        // Velocity, angle and selection are all looked up by the storage step, not by the visual
        // index.
        const int s = bassVisualStepToStorageStep (i);
        const float velocity = processor.getEffectiveBassStepVelocity (s);
        if (velocity > 0.001f)
            arcs.push_back ({ -1, getBassStepAngleDegrees (s), velocity, s == selectedBassStep });
    }
}

void CircularSequencerComponent::paintRingSteps (juce::Graphics& g, const Geometry& geometry, int ring,
                                                 const LaneState& state, bool bassDimmed)
{
    const auto centre = geometry.centre;
    const juce::Colour rumble (0xff22d3ee);
    const int lane = ring == bassRing ? -1 : ring;
    juce::Path arc;

    // What every step of a lane ring shares.
    const auto look = laneLook (state.muted, state.silenced, state.dimmedByHover, state.selected);
    // The step count is asked for only when the ring is a lane, as RUMBLE is marked by -1 here and
    // uses bassHalfSpan instead.
    const float halfSpan = lane >= 0 ? juce::jlimit (5.0f, 12.5f, 0.31f * 360.0f / (float) getVisualStepCount (lane)) : 0.0f;
    const float slotWidth = laneSlotWidth (state.selected, geometry.ringThickness);
    const float radius = lane >= 0 ? getLaneRadius (geometry, lane) : geometry.bassRadius;

    for (const auto& step : activeArcs)
    {
        if (step.lane != lane)
            continue;
        if (lane >= 0)
        {
            // The step sits where it will sound; its slot stays on the grid.
            const float width = slotWidth * (minStepWidth + step.velocity * (maxStepWidth - minStepWidth));
            const float alpha = (0.52f + step.velocity * 0.46f) * look.stepFactor;
            setArc (arc, centre, radius, step.angle - halfSpan, step.angle + halfSpan);
            // The glow goes down first, so the narrower step covers its middle and only the rim
            // shows.
            strokePath (g, arc, withGlow (state.display, alpha * look.glowFactor), stepGlowWidth * width);
            strokePath (g, arc, state.display.withAlpha (alpha), width);
        }
        else
        {
            const float width = bassSlotWidth * geometry.ringThickness * (0.6f + step.velocity * (bassMaxStepWidth - 0.6f));
            const float alpha = (0.58f + step.velocity * 0.4f) * (bassDimmed ? 0.24f : 1.0f);
            setArc (arc, centre, radius, step.angle - bassHalfSpan, step.angle + bassHalfSpan);
            strokePath (g, arc, withGlow (rumble, alpha * 0.18f), 1.28f * width);
            strokePath (g, arc, rumble.withAlpha (alpha), width);
            if (step.haloed)
                strokePath (g, arc, rumble.withAlpha (0.16f), bassHaloWidth * width);
        }
    }
}

void CircularSequencerComponent::paintPlayhead (juce::Graphics& g, const Geometry& geometry)
{
    const auto centre = geometry.centre;
    const float angle = (float) processor.getPlayheadProgress() * juce::MathConstants<float>::twoPi;
    juce::Path hand;
    // The hand is built pointing to twelve o'clock and then turned clockwise about the centre, so
    // a progress of 0.25 points to three o'clock.
    hand.startNewSubPath (centre);
    hand.lineTo (centre.translated (0.0f, -geometry.outerRadius));
    hand.applyTransform (juce::AffineTransform::rotation (angle, centre.x, centre.y));

    const juce::Colour handColour (0xffeef4ff);
    strokePath (g, hand, handColour.withAlpha (0.06f), 5.0f);
    strokePath (g, hand, handColour.withAlpha (0.72f), 1.15f);
    g.setColour (handColour.withAlpha (0.82f));
    g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (centre));
}

void CircularSequencerComponent::paintBassNoteLabel (juce::Graphics& g, const Geometry& geometry)
{
    // The threshold matches collectActiveArcs, so the note is named only when the selected step is
    // also drawn as active.
    if (selectedBassStep < 0 || processor.getEffectiveBassStepVelocity (selectedBassStep) <= 0.001f)
        return;

    const auto centre = geometry.centre;
    g.setColour (juce::Colour (0xff22d3ee).withAlpha (0.92f));
    g.setFont (TolvaneLookAndFeel::makeDisplayFont (10.5f, juce::Font::bold, 0.0f));
    g.drawFittedText ("RUMBLE " + midiNoteWithOctaveLabel (processor.getBassStepDisplayMidiNote (selectedBassStep)),
                      (int) (centre.x - 0.72f * geometry.innerRadius), (int) (centre.y + 20.0f),
                      (int) (1.44f * geometry.innerRadius), 14, juce::Justification::centred, 1);
}

// Satellites change only with their lane's state, so each is drawn into a small image of its own and copied.
void CircularSequencerComponent::paintSatellites (juce::Graphics& g, const std::array<LaneState, tolvane::numLanes>& lanes)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    for (int lane = 0; lane < tolvane::numLanes; ++lane)
    {
        const auto& state = lanes[(size_t) lane];
        const auto bounds = satelliteBounds[(size_t) lane];
        auto& stamp = satelliteStamps[(size_t) lane];
        // Holds the inputs of paintSatellite that can change; a new one must be added here or the
        // old stamp stays on screen. Muted is left out because paintSatellite does not read it.
        // The colour is split into 16-bit halves because a float cannot hold every 32-bit integer
        // exactly.
        const std::vector<float> key { scale, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                                       (float) ((state.silenced ? 1 : 0) | (state.dimmedByHover ? 2 : 0)
                                                | (state.selected ? 4 : 0) | (state.soloGlow ? 8 : 0)),
                                       (float) (getLaneColour (lane).getARGB() >> 16), (float) (getLaneColour (lane).getARGB() & 0xffffu) };
        if (stamp.key != key || ! stamp.image.isValid())
        {
            // The margin of 6 leaves room for the selection wash, which extends 4 beyond the
            // bounds. Rounding out to whole coordinates gives the stamp an integer origin to be
            // copied to.
            stamp.area = bounds.expanded (6.0f).getSmallestIntegerContainer();
            stamp.image = juce::Image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) stamp.area.getWidth() * scale)),
                                       juce::jmax (1, juce::roundToInt ((float) stamp.area.getHeight() * scale)), true);
            juce::Graphics stampGraphics (stamp.image);
            // Moves the area's corner to the origin first and scales afterwards. With the area at
            // x = 100 and scale 2, component x = 103 lands on image pixel 6; in the opposite order
            // the shift would be in image pixels.
            stampGraphics.addTransform (juce::AffineTransform::translation ((float) -stamp.area.getX(), (float) -stamp.area.getY())
                                            .scaled (scale));
            paintSatellite (stampGraphics, lane, state, bounds);
            stamp.key = key;
        }

        if (scale == 1.0f)
            g.drawImageAt (stamp.image, stamp.area.getX(), stamp.area.getY());
        else
            g.drawImageTransformed (stamp.image, juce::AffineTransform::scale (1.0f / scale)
                                                     .translated ((float) stamp.area.getX(), (float) stamp.area.getY()));
    }
}

void CircularSequencerComponent::paintSatellite (juce::Graphics& g, int lane, const LaneState& state, juce::Rectangle<float> bounds)
{
    const auto colour = getLaneColour (lane);
    const bool selected = state.selected, silenced = state.silenced;
    // Silenced implies dimmed, so pick tests silenced first to give it its own value.
    const bool dimmed = silenced || state.dimmedByHover;
    const auto pick = [silenced, dimmed] (float whenSilenced, float whenDimmed, float otherwise)
    {
        return silenced ? whenSilenced : (dimmed ? whenDimmed : otherwise);
    };

    if (selected)
        g.setColour (colour.withAlpha (pick (0.06f, 0.08f, 0.22f)));
    else
        g.setColour (juce::Colour (0xd40b1221).withAlpha (pick (0.18f, 0.28f, 1.0f)));
    g.fillEllipse (bounds);

    if (selected && ! silenced)
    {
        g.setColour (colour.withAlpha (dimmed ? 0.04f : 0.10f));
        g.fillEllipse (bounds.expanded (4.0f));
    }
    if (state.soloGlow)
    {
        g.setColour (colour.withAlpha (0.10f));
        g.fillEllipse (bounds.expanded (3.0f));
    }

    if (selected)
    {
        g.setColour (colour.withAlpha (pick (0.12f, 0.20f, 0.92f)));
        g.drawEllipse (bounds, 1.8f);
    }
    else
    {
        g.setColour (juce::Colour (0x20f0f4ff).withAlpha (pick (0.12f, 0.16f, 1.0f)));
        g.drawEllipse (bounds, 1.0f);
    }

    // Light text on every satellite: the selected one's body is only a faint wash of its lane colour,
    // on which dark text would not read.
    g.setColour (juce::Colour (0xffeff4ff).withAlpha (selected ? pick (0.28f, 0.36f, 1.0f) : pick (0.18f, 0.28f, 1.0f)));
    g.setFont (TolvaneLookAndFeel::makeDisplayFont (0.22f * bounds.getWidth(), selected ? juce::Font::bold : juce::Font::plain, 0.0f));
    g.drawFittedText (laneShortLabel (lane), bounds.reduced (4.0f).toNearestInt(), juce::Justification::centred, 1);
}

//============================================================================== timer
void CircularSequencerComponent::visibilityChanged()
{
    // isShowing depends on the parents as well as on this component, so both this callback and
    // parentHierarchyChanged re-evaluate the timer.
    updateAnimationTimerState();
}

void CircularSequencerComponent::parentHierarchyChanged()
{
    updateAnimationTimerState();
}

void CircularSequencerComponent::updateAnimationTimerState()
{
    const bool showing = isShowing();
    // Acts only on a change, so repeated callbacks neither restart the timer nor reset the values
    // below.
    if (showing != timerRunning)
    {
        if (showing)
        {
            // Forgets what was last drawn. Any progress of zero or more differs from -1 by at
            // least 1, so the first tick sees a change and asks for a repaint.
            lastStep = -2;
            lastPlayheadProgress = -1.0;
            startTimerHz (60);
        }
        else
        {
            stopTimer();
        }
    }
    timerRunning = showing;
}

void CircularSequencerComponent::timerCallback()
{
    if (! showingAtTick (*this))
        return;

    const int step = processor.getCurrentStep();
    const double progress = processor.getPlayheadProgress();
    // 0.0015 of a turn is 0.54 degrees. Progress is compared with the last accepted frame, not the
    // last tick, so slow movement adds up until it passes the threshold, and the jump back at the
    // end of a turn counts as well.
    const bool needsRepaint = step != lastStep || std::abs (progress - lastPlayheadProgress) > 0.0015;
    // The last values are stored only when the frame is due; a change met on a skipped tick stays
    // pending for the next.
    if (needsRepaint && isFrameDue())
    {
        lastStep = step;
        lastPlayheadProgress = progress;
        repaint();
    }

    if (hiddenBandsStale)
        hiddenBandsStale = updateHiddenLayers();
}

bool CircularSequencerComponent::updateHiddenLayers()
{
    // Only for the size last painted: a new size is laid out by the next paint.
    const auto& layout = layers.getLayout();
    // Returning false clears hiddenBandsStale, but the work is not lost: the paint for the new
    // size redraws its bands and sets the flag again.
    if (! layers.getPicture().isValid() || layout.width != getWidth() || layout.height != getHeight())
        return false;
    // No Graphics exists on a timer tick, so the scale of the last layout is reused; a different
    // one would make setLayout start afresh.
    return refreshLayers (computeGeometry(), layout.scale, false);
}
