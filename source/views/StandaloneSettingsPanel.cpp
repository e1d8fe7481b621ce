#include "views/EditorViews.h"

using namespace tolvane::palette;

// The stand-alone app's audio settings: a dimmed backdrop over the whole editor with a centred card.
// CLOSE, Escape and a click on the backdrop hide it; a click on the card does not.

TolvaneAudioProcessorEditor::StandaloneSettingsPanel::StandaloneSettingsPanel (
    juce::AudioDeviceManager& manager, std::function<void()> audioStateCommitted,
    std::function<void()> restartTutorialRequested, std::function<void (bool)> visibilityChangedCallback)
    : onAudioStateCommitted (std::move (audioStateCommitted)),
      onRestartTutorial (std::move (restartTutorialRequested)),
      onVisibilityChanged (std::move (visibilityChangedCallback)),
      deviceManager (manager),
      deviceSelector (manager, 0, 2, 0, 2, false, false, true, false)
{
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);

    addAndMakeVisible (deviceSelector);
    for (auto* button : { &testButton, &closeButton, &restartTutorialButton })
    {
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff10192bu));
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffeff5ffu));
        button->setColour (juce::TextButton::textColourOffId, textColour);
        button->setColour (juce::TextButton::textColourOnId, juce::Colour (0xff0b1220u));
        button->getProperties().set ("tolvaneCompactGlyphButton", false);
        addAndMakeVisible (*button);
    }

    restartTutorialButton.setTooltip ("Restart the Meridune tutorial from the first step.");
    testButton.onClick = [this] { deviceManager.playTestSound(); };
    closeButton.onClick = [this] { setVisible (false); };
    restartTutorialButton.onClick = [this]
    {
        if (onRestartTutorial != nullptr)
            onRestartTutorial();
    };
}

TolvaneAudioProcessorEditor::StandaloneSettingsPanel::~StandaloneSettingsPanel()
{
    if (onAudioStateCommitted != nullptr)
        onAudioStateCommitted();
}

juce::Rectangle<int> TolvaneAudioProcessorEditor::StandaloneSettingsPanel::computeCardBounds (juce::Rectangle<int> panelBounds)
{
    const auto area = panelBounds.reduced (juce::jmax (48, panelBounds.getWidth() / 7),
                                           juce::jmax (42, panelBounds.getHeight() / 8));
    return area.withSizeKeepingCentre (juce::jmin (820, area.getWidth()), juce::jmin (560, area.getHeight()));
}

void TolvaneAudioProcessorEditor::StandaloneSettingsPanel::resized()
{
    cardBounds = computeCardBounds (getLocalBounds());
    auto content = cardBounds.reduced (22, 18);

    auto header = content.removeFromTop (36).removeFromRight (176);
    const auto buttonTop = header.getY() + juce::jmax (0, (36 - 28) / 2);
    closeButton.setBounds (header.getRight() - 84, buttonTop, 84, 28);
    testButton.setBounds (header.getRight() - 84 - 8 - 84, buttonTop, 84, 28);

    dividerY = content.getY() - 6;
    content.removeFromTop (4);

    auto footer = content.removeFromBottom (66);
    restartTutorialButton.setBounds (footer.removeFromRight (176).withSizeKeepingCentre (176, 28));
    deviceSelector.setBounds (content.withTrimmedBottom (12));
}

void TolvaneAudioProcessorEditor::StandaloneSettingsPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xb0000000u));

    const auto card = cardBounds.toFloat();
    const auto glowBase = card.expanded (8.0f);
    for (int i = 5; i >= 1; --i)
    {
        g.setColour (juce::Colour (0xff22d3eeu).withAlpha (0.015f * (float) i));
        g.drawRoundedRectangle (glowBase.expanded (2.0f * (float) i), 26.0f + 2.0f * (float) i, 1.0f);
    }

    juce::ColourGradient fill (juce::Colour (0xf8121b2du), card.getCentreX(), card.getY(),
                               juce::Colour (0xf7080e19u), card.getCentreX(), card.getBottom(), false);
    fill.addColour (0.58, juce::Colour (0xf20c1423u));
    g.setGradientFill (fill);
    g.fillRoundedRectangle (card, 24.0f);

    g.setColour (juce::Colour (0x32eff1ffu));
    g.drawRoundedRectangle (card.reduced (0.5f), 24.0f, 1.0f);

    g.setColour (juce::Colour (0x12ffffffu));
    g.drawLine (card.getX() + 24.0f, (float) dividerY, card.getRight() - 24.0f, (float) dividerY, 1.0f);
}

void TolvaneAudioProcessorEditor::StandaloneSettingsPanel::visibilityChanged()
{
    if (onVisibilityChanged != nullptr)
        onVisibilityChanged (isVisible());

    if (isVisible())
    {
        toFront (isShowing());
        if (isShowing())
            grabKeyboardFocus();
    }
}

bool TolvaneAudioProcessorEditor::StandaloneSettingsPanel::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        setVisible (false);
        return true;
    }
    return juce::Component::keyPressed (key);
}

void TolvaneAudioProcessorEditor::StandaloneSettingsPanel::mouseDown (const juce::MouseEvent& event)
{
    if (! cardBounds.contains (event.getPosition()))
        setVisible (false);
}
