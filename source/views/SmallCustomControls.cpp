#include "editor/PluginEditor.h"

using namespace tolvane::palette;

// The editor's small custom controls in their plain form: each keeps its interface and state and draws
// a simple face.

void TolvaneAudioProcessorEditor::LaneLockPill::setMode (TolvaneAudioProcessor::LaneLockMode newMode)
{
    if (newMode != mode)
    {
        mode = newMode;
        repaint();
    }
}

void TolvaneAudioProcessorEditor::LaneLockPill::setAccentColour (juce::Colour colour)
{
    accent = colour;
    repaint();
}

void TolvaneAudioProcessorEditor::LaneLockPill::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat().reduced (0.5f);
    const bool pattern = mode == TolvaneAudioProcessor::LaneLockMode::Pattern || mode == TolvaneAudioProcessor::LaneLockMode::Both;
    const bool sound = mode == TolvaneAudioProcessor::LaneLockMode::Sound || mode == TolvaneAudioProcessor::LaneLockMode::Both;
    auto left = bounds.withWidth (bounds.getWidth() * 0.5f);
    auto right = left.withX (left.getRight());

    g.setFont (TolvaneLookAndFeel::makeDisplayFont (juce::jlimit (6.0f, 9.0f, bounds.getHeight() * 0.55f), 1, 0.06f));
    for (auto [half, on, text] : { std::tuple { left, pattern, "PAT" }, std::tuple { right, sound, "SND" } })
    {
        g.setColour (on ? accent.withAlpha (0.85f) : coolButtonColour);
        g.fillRoundedRectangle (half.reduced (0.5f), 3.0f);
        g.setColour (on ? juce::Colour (0xff0b1220u) : dimTextColour);
        g.drawFittedText (text, half.toNearestInt(), juce::Justification::centred, 1);
    }
    g.setColour (frameColour);
    g.drawRoundedRectangle (bounds, 3.0f, 0.8f);
}

void TolvaneAudioProcessorEditor::LaneLockPill::mouseUp (const juce::MouseEvent& event)
{
    if (isEnabled() && onLockHalfClicked != nullptr && ! event.mouseWasDraggedSinceMouseDown())
        onLockHalfClicked (event.position.x < (float) getWidth() * 0.5f);
}

void TolvaneAudioProcessorEditor::LabDiceButton::startRollAnimation()
{
    if (! isEnabled())
        return;

    stopTimer();
    rollStep = 0;
    displayedFace = displayedFace % 6 + 1;
    startTimer (45);
}

void TolvaneAudioProcessorEditor::LabDiceButton::timerCallback()
{
    displayedFace = (displayedFace + 2) % 6 + 1;
    if (++rollStep >= 13)
        stopTimer();
    repaint();
}

void TolvaneAudioProcessorEditor::LabDiceButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto bounds = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (findColour (juce::TextButton::buttonColourId).brighter (down ? 0.2f : highlighted ? 0.1f : 0.0f));
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (frameColour);
    g.drawRoundedRectangle (bounds, 4.0f, 0.9f);

    auto die = bounds.removeFromLeft (bounds.getHeight()).reduced (bounds.getHeight() * 0.22f);
    g.setColour (textColour.withAlpha (isEnabled() ? 0.9f : 0.4f));
    g.drawRoundedRectangle (die, 2.0f, 1.0f);
    g.setFont (TolvaneLookAndFeel::makeDisplayFont (juce::jlimit (7.0f, 11.0f, bounds.getHeight() * 0.42f), 1, 0.06f));
    g.drawFittedText (juce::String (displayedFace), die.toNearestInt(), juce::Justification::centred, 1);
    g.drawFittedText (caption, bounds.toNearestInt(), juce::Justification::centred, 1);
}

void TolvaneAudioProcessorEditor::TopBarDisplayLabel::mouseUp (const juce::MouseEvent& event)
{
    if (onClick != nullptr && ! event.mouseWasDraggedSinceMouseDown())
        onClick();
}
