/*
 * Draws three small controls and turns mouse input and timer ticks into state changes and
 * callbacks. The pill keeps a lock mode and an accent colour; a press reports which half was hit,
 * and what the pill shows changes through its setters. The dice button counts steps on its own
 * timer, re-arming it with a longer wait as the roll goes on, and its paint method takes a running
 * timer to mean that the die is rolling. The label reports a click when the mouse is released
 * without a drag. Paint methods read state but do not change it.
 */
#include "editor/PluginEditor.h"

using namespace tolvane::palette;
using LockMode = TolvaneAudioProcessor::LaneLockMode;

// The editor's small custom controls: the lane lock pill, the Lab dice button and the top-bar display label.

bool lanePatternEnabled (LockMode mode) noexcept
{
    // Both counts as pattern and as sound, so testing for equality with Pattern alone would miss
    // it.
    return mode == LockMode::Pattern || mode == LockMode::Both;
}

bool laneSoundEnabled (LockMode mode) noexcept
{
    return mode == LockMode::Sound || mode == LockMode::Both;
}

// Inverse of the two tests above: feeding their results for any of the four modes back in gives
// the same mode.
LockMode laneLockModeFromBits (bool pattern, bool sound) noexcept
{
    if (pattern && sound)
        return LockMode::Both;
    if (pattern)
        return LockMode::Pattern;
    return sound ? LockMode::Sound : LockMode::Off;
}

// Wait in milliseconds before the next face. It grows by 8 per step, by 14 past step 6, and stops
// at 132: step 1 gives 46, step 6 gives 86, step 9 gives 128, and step 10 would give 142 but is
// capped.
int labDiceRollIntervalMsForStep (int step) noexcept
{
    return juce::jmin (132, 38 + 8 * step + 6 * juce::jmax (0, step - 6));
}

//============================================================================== lock pill
void TolvaneAudioProcessorEditor::LaneLockPill::setMode (LockMode newMode)
{
    // An unchanged mode skips the repaint, so callers may set it as often as they like.
    if (newMode != lockMode)
    {
        lockMode = newMode;
        repaint();
    }
}

void TolvaneAudioProcessorEditor::LaneLockPill::setAccentColour (juce::Colour colour)
{
    if (colour != accentColour)
    {
        accentColour = colour;
        repaint();
    }
}

void TolvaneAudioProcessorEditor::LaneLockPill::mouseDown (const juce::MouseEvent& event)
{
    // Passes true for the left (pattern) half; a press exactly on the middle counts as right.
    // lockMode is not touched here, so the lit halves stay as they are until setMode is called.
    if (isEnabled() && onLockHalfClicked != nullptr)
        onLockHalfClicked (event.position.x < (float) getWidth() * 0.5f);
}

void TolvaneAudioProcessorEditor::LaneLockPill::paint (juce::Graphics& g)
{
    if (getLocalBounds().isEmpty())
        return;

    const auto bounds = getLocalBounds().toFloat();
    const float h = bounds.getHeight();
    const float f = isEnabled() ? 1.0f : 0.42f;
    const bool patternLit = lanePatternEnabled (lockMode), soundLit = laneSoundEnabled (lockMode);

    const auto left = bounds.withWidth (bounds.getCentreX() - bounds.getX());
    // The right half is whatever the left one leaves, so the two meet without gap or overlap at
    // odd widths too.
    const auto right = bounds.withTrimmedLeft (left.getWidth());
    const float innerCorner = juce::jmax (4.0f, h * 0.5f - 1.0f);

    const auto body = coolGhostButtonColour.interpolatedWith (juce::Colour (0xff131d30u), 0.78f).withAlpha (0.92f * f);
    const auto outline = (patternLit && soundLit ? accentColour.interpolatedWith (juce::Colour (0xffefe6dbu), 0.35f)
                                                 : juce::Colour (0x2fe7efffu))
                             .withAlpha (0.86f * f);

    g.setColour (body);
    g.fillRoundedRectangle (bounds, h * 0.5f);

    // Rounds just the outer corners of a half: the four flags run top left, top right, bottom
    // left, bottom right, so the left half curves on its left side and stays square at the
    // divider. An unlit half keeps a faint tint.
    const auto fillHalf = [&] (juce::Rectangle<float> half, bool leftSide, bool lit, juce::Colour colour)
    {
        const auto r = half.reduced (1.2f);
        juce::Path path;
        path.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), innerCorner, innerCorner,
                                  leftSide, ! leftSide, leftSide, ! leftSide);
        g.setColour (colour.withAlpha ((lit ? 0.86f : 0.11f) * f));
        g.fillPath (path);
    };
    fillHalf (left, true, patternLit, juce::Colour (0xfff4b75eu));
    fillHalf (right, false, soundLit, juce::Colour (0xff77c7ffu));

    g.setColour (outline);
    g.drawRoundedRectangle (bounds.reduced (0.5f), h * 0.5f, 0.9f);
    g.drawLine (bounds.getCentreX(), bounds.getY() + 3.0f, bounds.getCentreX(), bounds.getBottom() - 3.0f, 0.8f);

    g.setFont (TolvaneLookAndFeel::makeDisplayFont (7.0f, juce::Font::bold, 0.1f));
    for (auto [half, lit, text] : { std::tuple { left, patternLit, "PAT" }, std::tuple { right, soundLit, "SND" } })
    {
        g.setColour (lit ? juce::Colour (0xff0b1220u) : textColour.withAlpha (0.72f * f));
        g.drawText (text, half.toNearestInt(), juce::Justification::centred, true);
    }
}

//============================================================================== dice button
void TolvaneAudioProcessorEditor::LabDiceButton::startRollAnimation()
{
    if (! isEnabled())
        return;

    // Pressing again during a roll starts the count afresh from the face now shown. A full roll
    // makes 13 advances, this first one at once and 12 from the timer, so it ends one face further
    // on: 3 ends at 4.
    stopTimer();
    rollStep = 0;
    advanceDisplayedFace();
    if (rollStep < 13)
        startTimer (labDiceRollIntervalMsForStep (rollStep));
}

void TolvaneAudioProcessorEditor::LabDiceButton::advanceDisplayedFace()
{
    // Keeps the face within 1 to 6: 5 becomes 6, and 6 wraps to 1.
    displayedFace = displayedFace % 6 + 1;
    ++rollStep;
    repaint();
}

void TolvaneAudioProcessorEditor::LabDiceButton::timerCallback()
{
    if (rollStep >= 13)
    {
        stopTimer();
        return;
    }

    advanceDisplayedFace();
    // The timer must stop at the last step because paintButton reads isTimerRunning: the final
    // face is then drawn at rest, without glow or wobble from the roll.
    if (rollStep >= 13)
    {
        stopTimer();
        repaint();
    }
    else
    {
        startTimer (labDiceRollIntervalMsForStep (rollStep));
    }
}

namespace
{
void drawDieFace (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour fill, juce::Colour ink, int face)
{
    const float w = box.getWidth(), h = box.getHeight();
    // At the button's die size of 18 the corner is 3.96 and the pip radius 1.98; the limits matter
    // for other sizes.
    const float corner = juce::jlimit (3.0f, 5.0f, 0.22f * w);
    const float pipRadius = juce::jlimit (1.4f, 2.4f, 0.11f * w);

    g.setColour (fill);
    g.fillRoundedRectangle (box, corner);
    g.setColour (ink.withAlpha (0.82f));
    g.drawRoundedRectangle (box, corner, 1.2f);

    const float leftX = box.getX() + 0.24f * w, rightX = box.getRight() - 0.24f * w;
    const float topY = box.getY() + 0.24f * h, middleY = box.getCentreY(), bottomY = box.getBottom() - 0.24f * h;
    const juce::Point<float> centre = box.getCentre();
    const juce::Point<float> topLeft { leftX, topY }, topRight { rightX, topY }, middleLeft { leftX, middleY },
        middleRight { rightX, middleY }, bottomLeft { leftX, bottomY }, bottomRight { rightX, bottomY };

    std::vector<juce::Point<float>> pips;
    switch (face)
    {
        case 2: pips = { topLeft, bottomRight }; break;
        case 3: pips = { topLeft, centre, bottomRight }; break;
        case 4: pips = { topLeft, topRight, bottomLeft, bottomRight }; break;
        case 5: pips = { topLeft, topRight, centre, bottomLeft, bottomRight }; break;
        case 6: pips = { topLeft, topRight, middleLeft, middleRight, bottomLeft, bottomRight }; break;
        // Face 1, and any value outside 1 to 6, shows a single centre pip.
        default: pips = { centre }; break;
    }

    g.setColour (ink);
    for (auto pip : pips)
        g.fillEllipse (pip.x - pipRadius, pip.y - pipRadius, 2.0f * pipRadius, 2.0f * pipRadius);
}
} // namespace

void TolvaneAudioProcessorEditor::LabDiceButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const float f = isEnabled() ? 1.0f : 0.42f;
    const bool rolling = isTimerRunning();

    const auto background = findColour (juce::TextButton::buttonColourId);
    getLookAndFeel().drawButtonBackground (g, *this, background, highlighted, down);

    auto content = getLocalBounds().toFloat().reduced (9.0f, 4.0f);
    if (down)
        content.translate (0.0f, 1.0f);

    auto die = juce::Rectangle<float> (18.0f, 18.0f).withCentre ({ content.getX() + 9.0f, content.getCentreY() });
    if (rolling)
    {
        const auto t = juce::Time::getMillisecondCounterHiRes();
        // Swings the die between 17.1 and 18.9 wide, with a period of about 349 ms.
        const float scale = 1.0f + 0.05f * (float) std::sin (0.018 * t);
        die = die.withSizeKeepingCentre (18.0f * scale, 18.0f * scale);
    }
    // A die at rest takes 18 plus a gap of 9, so the caption area begins 27 in from the content's
    // left edge.
    content.removeFromLeft (die.getRight() - content.getX() + 9.0f);

    const auto ink = findColour (juce::TextButton::textColourOffId).withMultipliedAlpha (f);
    const auto dieFill = background.interpolatedWith (juce::Colours::black, 0.3f).withMultipliedAlpha (f);

    const float glow = rolling ? 0.22f : highlighted ? 0.12f : 0.0f;
    if (glow > 0.0f)
    {
        g.setColour (ink.withAlpha (glow));
        g.fillRoundedRectangle (die.expanded (4.0f), 7.0f);
    }

    drawDieFace (g, die, dieFill, ink, displayedFace);

    g.setColour (ink.withMultipliedAlpha (rolling || highlighted ? 1.0f : 0.92f));
    g.setFont (TolvaneLookAndFeel::makeDisplayFont (10.0f, juce::Font::bold, 0.1f));
    g.drawFittedText (caption, content.toNearestInt().withTrimmedLeft (2), juce::Justification::centredLeft, 1);
}

//============================================================================== display label
void TolvaneAudioProcessorEditor::TopBarDisplayLabel::mouseUp (const juce::MouseEvent& event)
{
    // The base class handles the release first, so the label's own behaviour is finished before
    // the callback runs.
    juce::Label::mouseUp (event);
    if (! event.mouseWasDraggedSinceMouseDown() && onClick != nullptr)
        onClick();
}

void TolvaneAudioProcessorEditor::TopBarDisplayLabel::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().reduced (2, 1);
    auto colour = findColour (juce::Label::textColourId);
    if (! isEnabled())
        colour = colour.withMultipliedAlpha (0.45f);

    g.setColour (colour);
    g.setFont (getFont());
    // Allows two lines and squeezes the text to no less than 82 percent of its width.
    g.drawFittedText (getText(), area, getJustificationType(), 2, 0.82f);
}
