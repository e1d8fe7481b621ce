#pragma once

#include "editor/PluginEditor.h"
#include "views/CommandBridgeCanvas.h"
#include "views/GalaxyCanvas.h"
#include "views/OnboardingOverlay.h"
#include "views/SampleFolderLists.h"
#include "views/StandaloneSettingsPanel.h"

// The editor's child views. The galaxy and its lists live in their own headers; the other forms here hold
// each view's interface (callbacks and setters) and keep what they are given, drawing only a plain panel.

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
