#pragma once

#include "editor/PluginEditor.h"
#include "views/CommandBridgeCanvas.h"
#include "views/GalaxyCanvas.h"
#include "views/OnboardingOverlay.h"
#include "views/SampleFolderLists.h"

// The editor's child views. The galaxy and its lists live in their own headers; the other forms here hold
// each view's interface (callbacks and setters) and keep what they are given, drawing only a plain panel.

class TolvaneAudioProcessorEditor::StandaloneSettingsPanel : public juce::Component
{
public:
    StandaloneSettingsPanel (juce::AudioDeviceManager& manager, std::function<void()> audioStateCommitted,
                             std::function<void()> restartTutorialRequested,
                             std::function<void (bool)> visibilityChangedCallback);
    ~StandaloneSettingsPanel() override;

    std::function<void()> onAudioStateCommitted, onRestartTutorial;
    std::function<void (bool visible)> onVisibilityChanged;

    void mouseDown (const juce::MouseEvent& event) override;
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    juce::Rectangle<int> getCardBounds() const noexcept { return cardBounds; }
    static juce::Rectangle<int> computeCardBounds (juce::Rectangle<int> panelBounds);

private:
    juce::AudioDeviceManager& deviceManager;
    juce::AudioDeviceSelectorComponent deviceSelector;
    juce::TextButton testButton { "TEST" }, closeButton { "CLOSE" }, restartTutorialButton { "RESTART TUTORIAL" };
    juce::Rectangle<int> cardBounds;
    int dividerY = 0;

    friend struct EditorTestAccess;
};

class TolvaneAudioProcessorEditor::StandaloneWindowDragHandle : public juce::Component
{
public:
    StandaloneWindowDragHandle (std::function<void (const juce::MouseEvent&)> mouseDownCallback,
                                std::function<void (const juce::MouseEvent&)> mouseDragCallback)
        : onHandleMouseDown (std::move (mouseDownCallback)), onHandleMouseDrag (std::move (mouseDragCallback)) {}

    std::function<void (const juce::MouseEvent&)> onHandleMouseDown, onHandleMouseDrag;

    void mouseDown (const juce::MouseEvent& event) override
    {
        if (onHandleMouseDown != nullptr)
            onHandleMouseDown (event);
    }

    void mouseDrag (const juce::MouseEvent& event) override
    {
        if (onHandleMouseDrag != nullptr)
            onHandleMouseDrag (event);
    }
};
