/*
 * Builds the standalone settings panel: an audio device selector above a button that restarts the
 * tutorial, with clicks and visibility changes passed on through callbacks that may be empty.
 */
#include "views/EditorViews.h"

using namespace tolvane::palette;

TolvaneAudioProcessorEditor::StandaloneSettingsPanel::StandaloneSettingsPanel (
    juce::AudioDeviceManager& manager, std::function<void()> audioStateCommitted,
    std::function<void()> restartTutorialRequested, std::function<void (bool)> visibilityChangedCallback)
    : onAudioStateCommitted (std::move (audioStateCommitted)),
      onRestartTutorial (std::move (restartTutorialRequested)),
      onVisibilityChanged (std::move (visibilityChangedCallback)),
      deviceSelector (manager, 0, 2, 0, 2, false, false, true, false)
{
    addAndMakeVisible (deviceSelector);
    addAndMakeVisible (restartTutorialButton);
    // The callback is tested at click time, so an empty one makes the button do nothing.
    restartTutorialButton.onClick = [this]
    {
        if (onRestartTutorial != nullptr)
            onRestartTutorial();
    };
}

TolvaneAudioProcessorEditor::StandaloneSettingsPanel::~StandaloneSettingsPanel() = default;

void TolvaneAudioProcessorEditor::StandaloneSettingsPanel::resized()
{
    // The button strip is cut off first and the selector takes the rest: at 800 x 600 the button
    // is 200 x 32 at (48, 520) and the selector 704 x 472.
    auto area = getLocalBounds().reduced (48);
    restartTutorialButton.setBounds (area.removeFromBottom (32).removeFromLeft (200));
    deviceSelector.setBounds (area);
}

void TolvaneAudioProcessorEditor::StandaloneSettingsPanel::paint (juce::Graphics& g)
{
    g.fillAll (panelColour.withAlpha (0.96f));
}

void TolvaneAudioProcessorEditor::StandaloneSettingsPanel::visibilityChanged()
{
    if (onVisibilityChanged != nullptr)
        onVisibilityChanged (isVisible());
}
