#include "views/CircularSequencerComponent.h"
#include "views/SequencerText.h"
#include "views/TolvaneLookAndFeel.h"

#include <cstring>

namespace
{
const juce::PathStrokeType::JointStyle curved = juce::PathStrokeType::curved;
const juce::PathStrokeType::EndCapStyle roundedCap = juce::PathStrokeType::rounded;
constexpr float bassHalfSpan = 8.2f;

juce::Colour withGlow (juce::Colour colour, float alpha)
{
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
    const auto name = juce::String (TolvaneAudioProcessor::getLaneDescriptors()[(size_t) lane].name).trim();
    return name.isEmpty() ? juce::String ("--") : name.substring (0, 2).toUpperCase();
}

// How strongly one lane is drawn: the first matching state wins (muted, silenced by a solo, dimmed by hover,
// selected, other).
struct LaneLook
{
    float slotAlpha, slotLineAlpha, stepFactor, glowFactor, selectionRingAlpha;
};

// Copies every pixel of one image into another of the same size and format.
void copyPixels (const juce::Image& from, juce::Image& to)
{
    const juce::Image::BitmapData source (from, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target (to, juce::Image::BitmapData::writeOnly);
    const auto bytes = (size_t) (juce::jmin (source.width, target.width) * source.pixelStride);
    for (int y = 0; y < juce::jmin (source.height, target.height); ++y)
        std::memcpy (target.getLinePointer (y), source.getLinePointer (y), bytes);
}

LaneLook laneLook (bool muted, bool silencedBySolo, bool dimmedByHover, bool selected)
{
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
bool CircularSequencerComponent::SlotLayerKey::operator== (const SlotLayerKey& other) const noexcept
{
    return width == other.width && height == other.height && stepCount == other.stepCount
           && bassStepCount == other.bassStepCount && scale == other.scale && rates == other.rates
           && laneFlags == other.laneFlags && bassDimmed == other.bassDimmed;
}

std::array<CircularSequencerComponent::LaneState, tolvane::numLanes>
    CircularSequencerComponent::computeLaneStates (int selectedLane, bool anySolo, bool anyHover) const
{
    std::array<LaneState, tolvane::numLanes> lanes;
    for (int lane = 0; lane < tolvane::numLanes; ++lane)
    {
        auto& state = lanes[(size_t) lane];
        const auto colour = getLaneColour (lane);
        const bool soloed = isLaneSoloed (lane);
        state.muted = isLaneMuted (lane);
        state.silenced = state.muted || (anySolo && ! soloed);
        state.dimmedByHover = anyHover && hoveredLane != lane;
        state.selected = lane == selectedLane;
        state.soloGlow = anySolo && soloed && ! state.silenced;

        state.display = colour;
        if (state.silenced)
            state.display = colour.interpolatedWith (juce::Colour (0xff3e485b), state.muted ? 0.78f : 0.88f);
        else if (state.dimmedByHover)
            state.display = colour.interpolatedWith (juce::Colour (0xff5d6678), 0.68f);
    }
    return lanes;
}

void CircularSequencerComponent::paint (juce::Graphics& g)
{
    const auto geometry = computeGeometry();
    rebuildSatelliteBounds (geometry);
    g.fillAll (juce::Colours::transparentBlack);

    const int selectedLane = processor.getSelectedLane (bank);
    bool anySolo = false;
    for (int lane = 0; lane < tolvane::numLanes; ++lane)
        anySolo = anySolo || isLaneSoloed (lane);
    const bool anyHover = hoveredLane >= 0 || hoveredBass;
    const bool bassDimmed = anyHover && ! hoveredBass;
    const auto lanes = computeLaneStates (selectedLane, anySolo, anyHover);

    // Everything that does not follow the pattern or the transport is drawn once into an image and
    // redrawn only when its look changes; the running transport repaints the steps and hand over it.
    SlotLayerKey key;
    key.width = getWidth();
    key.height = getHeight();
    key.stepCount = getBasePatternStepCount();
    key.bassStepCount = showsBassLayer() ? getBassVisualStepCount() : 0;
    key.scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    key.rates = laneRates;
    key.bassDimmed = showsBassLayer() && bassDimmed;
    for (size_t lane = 0; lane < lanes.size(); ++lane)
        key.laneFlags[lane] = (lanes[lane].muted ? 1 : 0) | (lanes[lane].silenced ? 2 : 0) | (lanes[lane].dimmedByHover ? 4 : 0)
                              | (lanes[lane].selected ? 8 : 0) | (lanes[lane].soloGlow ? 16 : 0);

    const int layerWidth = juce::jmax (1, juce::roundToInt ((float) key.width * key.scale));
    const int layerHeight = juce::jmax (1, juce::roundToInt ((float) key.height * key.scale));
    const bool restyled = ! baseLayer.isValid() || ! stepLayer.isValid() || ! (key == baseLayerKey);
    if (restyled)
    {
        // The background disc's gradient costs more than everything else of the layer: it is drawn once
        // per size and copied in.
        const bool sizeChanged = ! baseLayer.isValid() || baseLayerKey.width != key.width || baseLayerKey.height != key.height
                             || baseLayerKey.scale != key.scale;
        if (sizeChanged || ! discLayer.isValid())
        {
            discLayer = juce::Image (juce::Image::ARGB, layerWidth, layerHeight, true);
            juce::Graphics disc (discLayer);
            disc.addTransform (juce::AffineTransform::scale (key.scale));
            paintBackgroundDisc (disc, geometry);
            baseLayer = juce::Image (juce::Image::ARGB, layerWidth, layerHeight, false);
            stepLayer = juce::Image (juce::Image::ARGB, layerWidth, layerHeight, false);
        }
        baseLayerKey = key;
        copyPixels (discLayer, baseLayer);
        juce::Graphics layer (baseLayer);
        layer.addTransform (juce::AffineTransform::scale (key.scale));
        paintSlotLayer (layer, geometry, lanes, key.bassDimmed);
    }

    collectActiveArcs (activeArcs);
    if (restyled || activeArcs != stepLayerArcs)
    {
        std::swap (activeArcs, stepLayerArcs);
        copyPixels (baseLayer, stepLayer);
        juce::Graphics layer (stepLayer);
        layer.addTransform (juce::AffineTransform::scale (key.scale));
        paintActiveArcs (layer, geometry, lanes, key.bassDimmed);
    }
    g.drawImageTransformed (stepLayer, juce::AffineTransform::scale (1.0f / key.scale));

    paintPlayhead (g, geometry);
    if (showsBassLayer())
        paintBassNoteLabel (g, geometry);
    paintSatellites (g, lanes);
}

void CircularSequencerComponent::paintBackgroundDisc (juce::Graphics& g, const Geometry& geometry)
{
    // The gradient is clear from 1.2 x the outer lane radius on, inside the disc's 1.25.
    const auto centre = geometry.centre;
    const float gradientRadius = 1.2f * geometry.outerLaneRadius;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x0f2b59b6), centre, juce::Colour (0x00060913),
                                             centre.translated (0.0f, -gradientRadius), true));
    const float discDiameter = 2.0f * juce::jmin (gradientRadius, 1.25f * geometry.outerLaneRadius);
    g.fillEllipse (juce::Rectangle<float> (discDiameter, discDiameter).withCentre (centre));
}

void CircularSequencerComponent::paintSlotLayer (juce::Graphics& g, const Geometry& geometry,
                                                 const std::array<LaneState, tolvane::numLanes>& lanes, bool bassDimmed)
{
    const auto centre = geometry.centre;

    // Grid spokes, stronger on the beats.
    const int n = getBasePatternStepCount();
    const float slice = getPatternGridSliceDegrees();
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

    // Lane rings and their empty slots: one path per ring holds every slot arc.
    juce::Path slots, arc;
    for (int lane = 0; lane < tolvane::numLanes; ++lane)
    {
        const auto& state = lanes[(size_t) lane];
        const auto look = laneLook (state.muted, state.silenced, state.dimmedByHover, state.selected);
        const float r = getLaneRadius (geometry, lane);

        if (state.selected)
            strokeCircle (g, centre, r, juce::Colour (0x34f4f7ff).withAlpha (look.selectionRingAlpha), 1.0f);
        if (state.soloGlow)
            strokeCircle (g, centre, r, getLaneColour (lane).withAlpha (0.10f), 0.22f * geometry.ringThickness);

        const int count = getVisualStepCount (lane);
        const float halfSpan = juce::jlimit (5.0f, 12.5f, 0.31f * 360.0f / (float) count);
        slots.clear();
        for (int v = 0; v < count; ++v)
        {
            const float base = getStepBaseAngleDegrees (lane, v);
            setArc (arc, centre, r, base - halfSpan, base + halfSpan);
            slots.addPath (arc);
        }
        strokePath (g, slots, juce::Colour (0xff101722).withAlpha (look.slotAlpha), geometry.ringThickness * (state.selected ? 0.74f : 0.64f));
        strokePath (g, slots, juce::Colour (0xff1a2636).withAlpha (look.slotLineAlpha), 1.0f);
    }

    if (! showsBassLayer())
        return;

    // The RUMBLE ring and its slots.
    const float radius = geometry.bassRadius;
    strokeCircle (g, centre, radius, juce::Colour (0xff22d3ee).withAlpha (bassDimmed ? 0.04f : 0.10f), 1.2f);
    slots.clear();
    for (int i = 0; i < getBassVisualStepCount(); ++i)
    {
        const float base = getBassStepBaseAngleDegrees (i);
        setArc (arc, centre, radius, base - bassHalfSpan, base + bassHalfSpan);
        slots.addPath (arc);
    }
    strokePath (g, slots, juce::Colour (0xff111d2c).withAlpha (bassDimmed ? 0.28f : 1.0f), 0.78f * geometry.ringThickness);
    strokePath (g, slots, juce::Colour (0xff1f3247).withAlpha (bassDimmed ? 0.16f : 0.72f), 1.0f);
}

void CircularSequencerComponent::collectActiveArcs (std::vector<ActiveArc>& arcs) const
{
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
        const int s = bassVisualStepToStorageStep (i);
        const float velocity = processor.getEffectiveBassStepVelocity (s);
        if (velocity > 0.001f)
            arcs.push_back ({ -1, getBassStepAngleDegrees (s), velocity, s == selectedBassStep });
    }
}

void CircularSequencerComponent::paintActiveArcs (juce::Graphics& g, const Geometry& geometry,
                                                  const std::array<LaneState, tolvane::numLanes>& lanes, bool bassDimmed)
{
    const auto centre = geometry.centre;
    const juce::Colour rumble (0xff22d3ee);
    juce::Path arc;

    for (const auto& step : stepLayerArcs)
    {
        if (step.lane >= 0)
        {
            // The step sits where it will sound; its slot stays on the grid.
            const auto& state = lanes[(size_t) step.lane];
            const auto look = laneLook (state.muted, state.silenced, state.dimmedByHover, state.selected);
            const float halfSpan = juce::jlimit (5.0f, 12.5f, 0.31f * 360.0f / (float) getVisualStepCount (step.lane));
            const float slotWidth = geometry.ringThickness * (state.selected ? 0.74f : 0.64f);
            const float width = slotWidth * (0.56f + step.velocity * (0.92f - 0.56f));
            const float alpha = (0.52f + step.velocity * 0.46f) * look.stepFactor;
            setArc (arc, centre, getLaneRadius (geometry, step.lane), step.angle - halfSpan, step.angle + halfSpan);
            strokePath (g, arc, withGlow (state.display, alpha * look.glowFactor), 1.32f * width);
            strokePath (g, arc, state.display.withAlpha (alpha), width);
        }
        else
        {
            const float width = 0.78f * geometry.ringThickness * (0.6f + step.velocity * (0.96f - 0.6f));
            const float alpha = (0.58f + step.velocity * 0.4f) * (bassDimmed ? 0.24f : 1.0f);
            setArc (arc, centre, geometry.bassRadius, step.angle - bassHalfSpan, step.angle + bassHalfSpan);
            strokePath (g, arc, withGlow (rumble, alpha * 0.18f), 1.28f * width);
            strokePath (g, arc, rumble.withAlpha (alpha), width);
            if (step.haloed)
                strokePath (g, arc, rumble.withAlpha (0.16f), 1.9f * width);
        }
    }
}

void CircularSequencerComponent::paintPlayhead (juce::Graphics& g, const Geometry& geometry)
{
    const auto centre = geometry.centre;
    const float angle = (float) processor.getPlayheadProgress() * juce::MathConstants<float>::twoPi;
    juce::Path hand;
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
    if (selectedBassStep < 0 || processor.getEffectiveBassStepVelocity (selectedBassStep) <= 0.001f)
        return;

    const auto centre = geometry.centre;
    g.setColour (juce::Colour (0xff22d3ee).withAlpha (0.92f));
    g.setFont (TolvaneLookAndFeel::makeDisplayFont (10.5f, juce::Font::bold, 0.0f));
    g.drawFittedText ("RUMBLE " + tolvane::bassNoteLabel (processor.getBassStepDisplayMidiNote (selectedBassStep)),
                      (int) (centre.x - 0.72f * geometry.innerRadius), (int) (centre.y + 20.0f),
                      (int) (1.44f * geometry.innerRadius), 14, juce::Justification::centred, 1);
}

void CircularSequencerComponent::paintSatellites (juce::Graphics& g, const std::array<LaneState, tolvane::numLanes>& lanes)
{
    for (int lane = 0; lane < tolvane::numLanes; ++lane)
    {
        const auto& state = lanes[(size_t) lane];
        const auto bounds = satelliteBounds[(size_t) lane];
        const auto colour = getLaneColour (lane);
        const bool selected = state.selected, silenced = state.silenced;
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
}

//============================================================================== timer
void CircularSequencerComponent::visibilityChanged()
{
    updateAnimationTimerState();
}

void CircularSequencerComponent::parentHierarchyChanged()
{
    updateAnimationTimerState();
}

void CircularSequencerComponent::updateAnimationTimerState()
{
    const bool showing = isShowing();
    if (showing != timerRunning)
    {
        if (showing)
        {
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
    if (! isShowing())
        return;

    const int step = processor.getCurrentStep();
    const double progress = processor.getPlayheadProgress();
    const bool needsRepaint = step != lastStep || std::abs (progress - lastPlayheadProgress) > 0.0015;
    lastStep = step;
    lastPlayheadProgress = progress;
    if (needsRepaint)
        repaint();
}
