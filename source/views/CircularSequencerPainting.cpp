#include "views/CircularSequencerComponent.h"
#include "views/SequencerText.h"
#include "views/TolvaneLookAndFeel.h"

namespace
{
const juce::PathStrokeType::JointStyle curved = juce::PathStrokeType::curved;
const juce::PathStrokeType::EndCapStyle roundedCap = juce::PathStrokeType::rounded;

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

    // Background disc.
    const auto centre = geometry.centre;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x0f2b59b6), centre, juce::Colour (0x00060913),
                                             centre.translated (0.0f, -1.2f * geometry.outerLaneRadius), true));
    const float discDiameter = 2.5f * geometry.outerLaneRadius;
    g.fillEllipse (juce::Rectangle<float> (discDiameter, discDiameter).withCentre (centre));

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

    paintLaneRings (g, geometry, selectedLane, anySolo, anyHover);
    if (showsBassLayer())
        paintBassRing (g, geometry, anyHover);
    paintPlayhead (g, geometry);
    if (showsBassLayer())
        paintBassNoteLabel (g, geometry);
    paintSatellites (g, selectedLane, anySolo, anyHover);
}

void CircularSequencerComponent::paintLaneRings (juce::Graphics& g, const Geometry& geometry, int selectedLane,
                                                 bool anySolo, bool anyHover)
{
    const auto centre = geometry.centre;
    juce::Path arc;

    for (int lane = 0; lane < tolvane::numLanes; ++lane)
    {
        const float r = getLaneRadius (geometry, lane);
        const auto colour = getLaneColour (lane);
        const bool muted = isLaneMuted (lane), soloed = isLaneSoloed (lane);
        const bool audible = ! muted && (! anySolo || soloed);
        const bool dimmedByHover = anyHover && hoveredLane != lane;
        const bool selected = lane == selectedLane;

        auto display = colour;
        if (! audible)
            display = colour.interpolatedWith (juce::Colour (0xff3e485b), muted ? 0.78f : 0.88f);
        else if (dimmedByHover)
            display = colour.interpolatedWith (juce::Colour (0xff5d6678), 0.68f);

        const auto look = laneLook (muted, ! audible, dimmedByHover, selected);

        const int count = getVisualStepCount (lane);
        const float halfSpan = juce::jlimit (5.0f, 12.5f, 0.31f * 360.0f / (float) count);
        const float slotWidth = geometry.ringThickness * (selected ? 0.74f : 0.64f);

        if (selected)
            strokeCircle (g, centre, r, juce::Colour (0x34f4f7ff).withAlpha (look.selectionRingAlpha), 1.0f);
        if (anySolo && audible && soloed)
            strokeCircle (g, centre, r, colour.withAlpha (0.10f), 0.22f * geometry.ringThickness);

        for (int v = 0; v < count; ++v)
        {
            const float base = getStepBaseAngleDegrees (lane, v);
            setArc (arc, centre, r, base - halfSpan, base + halfSpan);
            strokePath (g, arc, juce::Colour (0xff101722).withAlpha (look.slotAlpha), slotWidth);
            strokePath (g, arc, juce::Colour (0xff1a2636).withAlpha (look.slotLineAlpha), 1.0f);

            const float velocity = processor.getEffectiveStepVelocity (bank, lane, visualStepToPatternStep (lane, v));
            if (velocity <= 0.001f)
                continue;

            const float width = slotWidth * (0.56f + velocity * (0.92f - 0.56f));
            const float alpha = (0.52f + velocity * 0.46f) * look.stepFactor;
            const float angle = getStepAngleDegrees (lane, v);
            setArc (arc, centre, r, angle - halfSpan, angle + halfSpan);
            strokePath (g, arc, withGlow (display, alpha * look.glowFactor), 1.32f * width);
            strokePath (g, arc, display.withAlpha (alpha), width);
        }
    }
}

void CircularSequencerComponent::paintBassRing (juce::Graphics& g, const Geometry& geometry, bool anyHover)
{
    const auto centre = geometry.centre;
    const bool dimmed = anyHover && ! hoveredBass;
    const float radius = geometry.bassRadius;
    const float halfSpan = 8.2f;
    const float slotWidth = 0.78f * geometry.ringThickness;
    const juce::Colour rumble (0xff22d3ee);

    strokeCircle (g, centre, radius, rumble.withAlpha (dimmed ? 0.04f : 0.10f), 1.2f);

    juce::Path arc;
    for (int i = 0; i < getBassVisualStepCount(); ++i)
    {
        const int s = bassVisualStepToStorageStep (i);
        const float base = getBassStepBaseAngleDegrees (i);
        setArc (arc, centre, radius, base - halfSpan, base + halfSpan);
        strokePath (g, arc, juce::Colour (0xff111d2c).withAlpha (dimmed ? 0.28f : 1.0f), slotWidth);
        strokePath (g, arc, juce::Colour (0xff1f3247).withAlpha (dimmed ? 0.16f : 0.72f), 1.0f);

        const float velocity = processor.getEffectiveBassStepVelocity (s);
        if (velocity <= 0.001f)
            continue;

        const float width = slotWidth * (0.6f + velocity * (0.96f - 0.6f));
        const float alpha = (0.58f + velocity * 0.4f) * (dimmed ? 0.24f : 1.0f);
        const float angle = getBassStepAngleDegrees (s);
        setArc (arc, centre, radius, angle - halfSpan, angle + halfSpan);
        strokePath (g, arc, withGlow (rumble, alpha * 0.18f), 1.28f * width);
        strokePath (g, arc, rumble.withAlpha (alpha), width);
        if (s == selectedBassStep)
            strokePath (g, arc, rumble.withAlpha (0.16f), 1.9f * width);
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

void CircularSequencerComponent::paintSatellites (juce::Graphics& g, int selectedLane, bool anySolo, bool anyHover)
{
    for (int lane = 0; lane < tolvane::numLanes; ++lane)
    {
        const auto bounds = satelliteBounds[(size_t) lane];
        const auto colour = getLaneColour (lane);
        const bool selected = lane == selectedLane;
        const bool soloed = isLaneSoloed (lane);
        const bool silenced = isLaneMuted (lane) || (anySolo && ! soloed);
        const bool dimmed = silenced || (anyHover && hoveredLane != lane);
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
        if (soloed && anySolo && ! silenced)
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
