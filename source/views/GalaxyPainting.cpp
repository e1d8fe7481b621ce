/*
 * Runs the canvas's motion and paints it. A timer tick moves the angles, speed and reveal amount
 * towards targets that depend on selection, scanning and dragging, then marks the projection dirty
 * and asks for a repaint when a frame is due. Painting copies a cached backdrop into frameLayer,
 * stamps dust and stars into its pixels, and draws that image before the texts and the frame. The
 * star pass also fills drawnStars, which hit testing reads later, so a press is matched to the
 * picture on screen.
 */
#include "views/GalaxyCanvas.h"

#include "views/GalaxyStarStamps.h"
#include "views/MeriduneImages.h"

#include <cstring>

using namespace tolvane::galaxy;
using namespace tolvane::palette;

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
const juce::Colour dustColour { 0xffdde6ffu };
const juce::Colour focusGlowColour { 0xfff5f7ffu };

void drawStageBackdrop (juce::Graphics& g, juce::Rectangle<float> area)
{
    juce::ColourGradient gradient (juce::Colour (0xff0b1223u), area.getTopLeft(), juce::Colour (0xff121f39u),
                                   area.getBottomRight(), false);
    gradient.addColour (0.35, juce::Colour (0xff111932u));
    gradient.addColour (0.68, juce::Colour (0xff09111fu));
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (area, 24.0f);
}

void fillCircle (juce::Graphics& g, juce::Point<float> centre, float diameter)
{
    g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre));
}

// Phase of sin(rate x t + offset), wrapped in double.
float phaseAt (double radiansPerSecond, double t, float offset)
{
    return angularPhase (radiansPerSecond, t) + offset;
}
} // namespace

//============================================================================== motion
void TolvaneAudioProcessorEditor::SpaceCanvas::visibilityChanged()
{
    updateAnimationTimerState();
}

void TolvaneAudioProcessorEditor::SpaceCanvas::parentHierarchyChanged()
{
    updateAnimationTimerState();
}

// Acts just on a change of state, so repeated visibility and hierarchy calls neither restart the
// timer nor disturb the tick time.
void TolvaneAudioProcessorEditor::SpaceCanvas::updateAnimationTimerState()
{
    const bool showing = isShowing();
    if (showing == animationTimerRunning)
        return;

    if (showing)
    {
        lastTickSeconds = now();
        startTimerHz (60);
    }
    else
    {
        stopTimer();
    }
    animationTimerRunning = showing;
}

void TolvaneAudioProcessorEditor::SpaceCanvas::timerCallback()
{
    if (showingAtTick (*this))
        advanceMotion (now());
}

// Advances the animation by one tick and returns whether something still moves. Needs
// lastTickSeconds from the previous tick, or from the timer start.
bool TolvaneAudioProcessorEditor::SpaceCanvas::advanceMotion (double nowSeconds)
{
    // The limit turns a long stall into a step of 0.05 seconds and a clock that runs backwards
    // into a step of 0, so the picture doesn't jump.
    const auto dt = (float) juce::jlimit (0.0, 0.05, nowSeconds - lastTickSeconds);
    lastTickSeconds = nowSeconds;

    const bool selected = getSelectedSample() != nullptr;
    // A freeze ends after 0.65 seconds without selection, scrub or pan. A start time of 0 means
    // the wait has not begun; an interruption puts it back to 0, so the full wait starts again.
    if (motionFrozen && ! selected && ! scrubbing && ! panning)
    {
        if (freezeReleaseStartSeconds <= 0.0)
            freezeReleaseStartSeconds = nowSeconds;
        else if (nowSeconds - freezeReleaseStartSeconds >= 0.65)
            motionFrozen = false;
    }
    else
    {
        freezeReleaseStartSeconds = 0.0;
    }

    const bool held = samples.empty() || motionFrozen || panning || scrubbing;
    const float speedTarget = held ? 0.0f : (scanning ? 1.12f : 0.32f);
    // Exponential easing closes the same share of the gap per unit of time at different tick
    // rates. At 60 ticks a second the share is 1 - exp(-0.1), about 0.095 per tick.
    motionSpeed += (speedTarget - motionSpeed) * (1.0f - std::exp (-6.0f * dt));

    // Both angles stay within one turn, so a later freeze eases back the short way.
    if (motionSpeed > 0.0001f)
    {
        yawAngle = wrapAngle (yawAngle + motionSpeed * dt);
        rollAngle = wrapAngle (rollAngle + 0.17f * motionSpeed * dt);
    }

    bool eased = false;
    if (! motionFrozen)
    {
        // While free, the pitch follows the clock and swings between -0.28 and -0.08.
        pitchAngle = -0.18f + 0.1f * std::sin (angularPhase (0.43, nowSeconds));
    }
    else
    {
        const float a = 1.0f - std::exp (-10.0f * dt);
        const auto ease = [a, &eased] (float& angle, float target, bool circular)
        {
            // The circular case takes the short way round: from 3.0 to -3.0 the raw difference is
            // -6.0, wrapped to about 0.28. Tiny steps are still applied but do not count as
            // movement, so repaints can stop.
            const float step = (circular ? wrapAngle (target - angle) : target - angle) * a;
            angle = circular ? wrapAngle (angle + step) : angle + step;
            eased = eased || std::abs (step) > 0.0001f;
        };
        ease (pitchAngle, -0.08f, false);
        ease (yawAngle, 0.0f, true);
        ease (rollAngle, 0.0f, true);
    }

    // During a scan the reveal follows progress: 0 gives 0.18, 0.5 gives 0.50 and 1 gives 0.82.
    // The rest appears when scanning ends and the target becomes 1.
    cloudRevealTarget = samples.empty() ? 0.0f
                        : scanning      ? juce::jlimit (0.12f, 0.92f, 0.18f + 0.64f * scanProgress)
                                        : 1.0f;
    cloudReveal += (cloudRevealTarget - cloudReveal) * (1.0f - std::exp (-4.4f * dt));

    const bool moved = std::abs (cloudRevealTarget - cloudReveal) > 0.0005f || motionSpeed > 0.0005f || eased;
    if (moved)
    {
        projectionDirty = true;
        // The request outlives this tick. If motion ends before a frame is due, the last change is
        // still painted on a later tick.
        motionRepaintPending = true;
    }
    if (motionRepaintPending && isFrameDue())
    {
        motionRepaintPending = false;
        repaint();
    }
    return moved;
}

//============================================================================== texts
juce::String TolvaneAudioProcessorEditor::SpaceCanvas::statusText (size_t visibleCount, int folders, bool isScanning)
{
    return joinUiFragments ({ juce::String ((juce::int64) visibleCount) + " visible", juce::String (folders) + " folders",
                              isScanning ? juce::String ("scanning") : juce::String() },
                            "  /  ");
}

juce::String TolvaneAudioProcessorEditor::SpaceCanvas::selectionDetailText (const SamplePoint& point)
{
    return joinUiFragments ({ sampleKindText (point), point.folder }, "  /  ");
}

void TolvaneAudioProcessorEditor::SpaceCanvas::drawCornerWordmark (
    juce::Graphics& g, const std::function<bool (juce::Graphics&, juce::Rectangle<float>)>& drawWordmark)
{
    g.setColour (dimTextColour);
    g.setFont (juce::Font (11.0f));
    if (drawWordmark != nullptr && drawWordmark (g, { 28.0f, 24.0f, 320.0f, 18.0f }))
        return;
    g.drawText ("TOLVANE MERIDUNE", juce::Rectangle<float> (28.0f, 21.0f, 320.0f, 20.0f), juce::Justification::centredLeft, true);
}

//============================================================================== painting
// The picture up to the stars is composed in one image at the context's pixel scale: a copy of the backdrop
// (which only the size changes), then the dust and the cloud. It is drawn once; the texts and the frame
// follow on the context.
void TolvaneAudioProcessorEditor::SpaceCanvas::paint (juce::Graphics& g)
{
    const auto bounds = localArea();
    const double clockNow = now();
    const auto plot = plotBoundsFor (bounds);
    const float pulse = 0.5f + 0.5f * std::sin (angularPhase (2.4, clockNow));

    // The floor keeps 1 / scale below from dividing by zero.
    const float scale = juce::jmax (0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    if (prepareFrameLayer (bounds, scale))
    {
        {
            juce::Graphics layer (frameLayer);
            // The painters work in canvas coordinates; this transform maps the top-left of bounds
            // to pixel 0,0. paintDust gets no context and does the same mapping itself.
            layer.addTransform (juce::AffineTransform::translation (-bounds.getTopLeft()).scaled (scale));
            paintDust (bounds, clockNow, scale);
            if (samples.empty())
                paintEmptyCloud (layer, plot, clockNow);
            else
                paintStars (layer, bounds, plot, pulse, scale);
        }
        // An image is drawn with the context's current opacity, so it is set to full first.
        g.setOpacity (1.0f);
        g.drawImageTransformed (frameLayer, juce::AffineTransform::scale (1.0f / scale).translated (bounds.getTopLeft()));
    }

    paintTexts (g);

    g.setColour (frameColour.withAlpha (0.6f));
    g.drawRoundedRectangle (frameBoundsFor (bounds).reduced (0.5f), 22.0f, 1.0f);
}

// Renders the backdrop and its three ambient glows when the size or scale changed, and starts the frame
// layer as a copy of it. False when the canvas has no pixels.
bool TolvaneAudioProcessorEditor::SpaceCanvas::prepareFrameLayer (juce::Rectangle<float> bounds, float scale) const
{
    // Rounding up keeps a partly covered last row or column: 400.5 at scale 1.5 is 600.75 and
    // becomes 601 pixels.
    const int width = (int) std::ceil (bounds.getWidth() * scale), height = (int) std::ceil (bounds.getHeight() * scale);
    if (width <= 0 || height <= 0)
        return false;

    // Sizes are compared in pixels, so a scale change shows up here too: a canvas 400 wide needs
    // 400 pixels at scale 1 and 800 at scale 2.
    if (backdropLayer.getWidth() != width || backdropLayer.getHeight() != height)
    {
        backdropLayer = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        frameLayer = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        juce::Graphics layer (backdropLayer);
        layer.addTransform (juce::AffineTransform::scale (scale));
        const auto area = bounds.withZeroOrigin();
        drawStageBackdrop (layer, area);
        drawAmbientBloom (layer, { 0.10f * area.getWidth(), 0.14f * area.getHeight() }, 0.13f * area.getWidth(), warmGlowColour);
        drawAmbientBloom (layer, { area.getRight() - 0.14f * area.getWidth(), 0.18f * area.getHeight() }, 0.16f * area.getWidth(),
                          softGlowColour);
        drawAmbientBloom (layer, { area.getCentreX(), area.getBottom() - 0.10f * area.getHeight() }, 0.18f * area.getWidth(),
                          pinkGlowColour);
    }

    const juce::Image::BitmapData from (backdropLayer, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (frameLayer, juce::Image::BitmapData::writeOnly);
    // Copies line by line because a line may be padded beyond width x pixelStride. The two images
    // share size and format, so one stride fits both. Overwriting the full picture removes the
    // previous frame's dust and stars.
    for (int y = 0; y < height; ++y)
        std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) (width * from.pixelStride));
    return true;
}

// The dust specks are stamped into the frame layer: each an ellipse of size x size from its top-left corner.
void TolvaneAudioProcessorEditor::SpaceCanvas::paintDust (juce::Rectangle<float> bounds, double t, float scale) const
{
    for (int i = 0; i < 42; ++i)
    {
        // Hashes of the index give a speck the same home, pace and size in each frame. What
        // changes with time is the two phases, which drift it by up to 10 across and 8 down.
        const float x = bounds.getX() + hash01 (7 * i + 11) * bounds.getWidth();
        const float y = bounds.getY() + hash01 (13 * i + 19) * bounds.getHeight();
        const float dx = 10.0f * std::sin (phaseAt (0.08 + 0.32 * hash01 (17 * i + 23), t, (float) i));
        const float dy = 8.0f * std::cos (phaseAt (0.12 + 0.28 * hash01 (29 * i + 31), t, 0.7f * (float) i));
        const float size = 1.2f + 2.8f * hash01 (5 * i + 3);
        const juce::Point<float> centre { x + dx + 0.5f * size, y + dy + 0.5f * size };
        starStamps.add (StarStamps::Shape::Disc, (centre - bounds.getTopLeft()) * scale, size * scale,
                        dustColour.withAlpha (0.06f + 0.12f * hash01 (37 * i + 41)).getPixelARGB());
    }
    juce::Image::BitmapData pixels (frameLayer, juce::Image::BitmapData::readWrite);
    starStamps.flush (pixels);
}

void TolvaneAudioProcessorEditor::SpaceCanvas::paintEmptyCloud (juce::Graphics& g, juce::Rectangle<float> plot, double t) const
{
    if (scanning && folderCount > 0)
    {
        g.setColour (textColour.withAlpha (0.92f));
        g.setFont (juce::Font (26.0f, juce::Font::bold));
        auto textArea = plot.withTrimmedTop ((float) (int) (plot.getHeight() * 0.42f)).toNearestInt();
        g.drawFittedText ("Loading Galaxy...", textArea, juce::Justification::centred, 3);
        return;
    }

    const auto c = plot.getCentre();
    drawAmbientBloom (g, c, 0.16f * plot.getWidth(), focusGlowColour);
    drawAmbientBloom (g, c + juce::Point<float> (-40.0f, -18.0f), 0.12f * plot.getWidth(), warmGlowColour);
    drawAmbientBloom (g, c + juce::Point<float> (36.0f, 22.0f), 0.10f * plot.getWidth(), softGlowColour);

    for (int i = 0; i < 92; ++i)
    {
        const float angle = hash01 (11 * i + 5) * twoPi;
        const float radius = plot.getWidth() * (0.04f + 0.12f * hash01 (17 * i + 9));
        // breath lies between 0.70 and 1.00, and its phase starts at the disc's own angle, so the
        // discs don't pulse together.
        const float breath = 0.85f + 0.15f * std::sin (phaseAt (0.6 + hash01 (19 * i + 7), t, angle));
        // Across and down turn at different rates, 0.18 and 0.14, so a disc's path slowly changes
        // shape instead of repeating one ellipse; 0.78 flattens the cloud.
        const juce::Point<float> centre { c.x + std::cos (phaseAt (0.18, t, angle)) * radius * breath,
                                          c.y + std::sin (phaseAt (0.14, t, angle)) * radius * 0.78f * breath };
        const float size = 1.8f + 5.0f * hash01 (23 * i + 13);
        const float m = hash01 (29 * i + 15);
        const auto colour = warmGlowColour.interpolatedWith (softGlowColour, m).interpolatedWith (pinkGlowColour, 0.22f + 0.18f * m);
        g.setColour (colour.withAlpha (0.72f));
        fillCircle (g, centre, size);
    }
}

// g draws into the frame layer; the stars are stamped straight into its pixels in the projection's far-to-near
// order, and the selected star is drawn in its turn with the framework's paths.
void TolvaneAudioProcessorEditor::SpaceCanvas::paintStars (juce::Graphics& g, juce::Rectangle<float> bounds,
                                                           juce::Rectangle<float> plot, float pulse, float scale) const
{
    const auto pan = currentPanOffset (bounds);
    const auto& stars = getProjectedSamples (bounds);

    // The glows sit behind the selected star, or near the plot centre without one. The later
    // subtraction of stars.data() needs this pointer to lie in the same vector as stars.
    const auto* selected = getProjectedSample (selectedSampleId, bounds);
    const auto focus = selected != nullptr ? selected->position + pan : plot.getCentre();
    const auto origin = bounds.getTopLeft();
    {
        juce::Image::BitmapData pixels (frameLayer, juce::Image::BitmapData::readWrite);
        blendBloom (pixels, (focus - origin) * scale, plot.getWidth() * (0.11f + 0.02f * pulse) * scale, focusGlowColour);
        blendBloom (pixels, (focus + juce::Point<float> (-18.0f, -16.0f) - origin) * scale, 0.08f * plot.getWidth() * scale,
                    warmGlowColour);
        blendBloom (pixels, (focus + juce::Point<float> (22.0f, 18.0f) - origin) * scale, 0.06f * plot.getWidth() * scale,
                    softGlowColour);
    }

    drawnStars.clear();
    // Stamps a run of stars and flushes it at once. Without a flush per run, the selected star
    // could not lie between the stars behind it and those in front.
    const auto stampRange = [&] (size_t begin, size_t end)
    {
        for (size_t i = begin; i < end; ++i)
        {
            const auto& star = stars[i];
            const float v = star.visibility;
            if (v <= 0.01f)
                continue;
            const auto p = (star.position + pan - origin) * scale;
            // Maps depth to size: -1.1 gives 0.54, 0 gives 0.92 and 1.1 gives 1.30. With sizeHash
            // 0.5 and full visibility, a star at depth 0 gets size 5.2 x 0.92, about 4.8.
            const float depthScale = 0.54f + (star.depth + 1.1f) / 2.2f * 0.76f;
            const float size = (2.8f + 4.8f * star.sizeHash) * depthScale * (0.48f + 0.52f * v);
            // Hit testing works in canvas coordinates, so the position is stored with the pan but
            // without the pixel scale. 0.58 x size is also the outer radius used for the selected
            // star's path.
            if (v > hittableVisibility)
                drawnStars.push_back ({ star.sampleId, star.position + pan, 0.58f * size });
            // Ids divisible by 8 get a faint halo, added before the star so that it lies beneath.
            if ((star.sampleId & 7) == 0)
                starStamps.add (StarStamps::Shape::Disc, p, size * 1.8f * scale, star.colour.withAlpha (0.08f * v).getPixelARGB());
            starStamps.add (StarStamps::Shape::Star, p, size * scale,
                            star.colour.withAlpha ((0.52f + 0.26f * depthScale) * v).getPixelARGB());
        }
        juce::Image::BitmapData pixels (frameLayer, juce::Image::BitmapData::readWrite);
        starStamps.flush (pixels);
    };

    // Splits the list around the selected star. With 5 stars and index 2 the runs are 0 to 2 and 3
    // to 5, ends excluded; without a selection the index is 5, and the second run is empty.
    const auto selectedIndex = selected != nullptr ? (size_t) (selected - stars.data()) : stars.size();
    stampRange (0, selectedIndex);
    if (selected != nullptr && selected->visibility > 0.01f)
    {
        const float v = selected->visibility;
        const auto p = selected->position + pan;
        // The selected star's size follows the pulse, from 10 to 12, and ignores its depth.
        const float size = 10.0f + 2.0f * pulse;
        if (v > hittableVisibility)
            drawnStars.push_back ({ selected->sampleId, p, 0.58f * size });
        g.setColour (selected->colour.withAlpha (0.22f * v));
        fillCircle (g, p, size * 3.4f);
        g.setColour (selected->colour.withAlpha (0.98f * v));
        g.fillPath (StarStamps::makeStarPath (p, 0.58f * size, 0.24f * size));
        g.setColour (juce::Colour (0xccffffffu));
        g.drawEllipse (juce::Rectangle<float> (19.0f, 19.0f).withCentre (p), 1.6f);
        g.setColour (juce::Colour (0x68ffffffu));
        g.drawEllipse (juce::Rectangle<float> (30.0f, 30.0f).withCentre (p), 0.9f);
    }
    stampRange (juce::jmin (stars.size(), selectedIndex + 1), stars.size());
}

void TolvaneAudioProcessorEditor::SpaceCanvas::paintTexts (juce::Graphics& g) const
{
    drawCornerWordmark (g, [] (juce::Graphics& graphics, juce::Rectangle<float> area)
                        { return drawMeriduneWordmark (graphics, area, juce::Justification::centredLeft, dimTextColour,
                                                       juce::Justification::centredLeft); });

    const float width = (float) getWidth();
    g.setColour (dimTextColour);
    g.setFont (juce::Font (11.0f));
    g.drawText (statusText (samples.size(), folderCount, scanning), juce::Rectangle<float> (width - 270.0f, 22.0f, 242.0f, 18.0f),
                juce::Justification::centredRight, true);

    const auto* selected = getSelectedSample();
    if (selected == nullptr)
        return;

    // Ends 28 units from the right edge, like the status line above. The name takes the upper 15
    // of 30 units and leaves the other 15 for the details.
    auto area = juce::Rectangle<int> (getWidth() - 340, 40, 312, 30);
    g.setColour (textColour.withAlpha (0.96f));
    g.setFont (TolvaneLookAndFeel::makeDisplayFont (11.4f, juce::Font::bold, 0.03f));
    g.drawFittedText (selected->name, area.removeFromTop (15), juce::Justification::centredRight, 1);
    g.setColour (dimTextColour.withAlpha (0.90f));
    g.setFont (juce::Font (10.0f));
    g.drawFittedText (selectionDetailText (*selected), area, juce::Justification::centredRight, 1);
}
