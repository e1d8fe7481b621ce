#pragma once

#include "editor/PluginEditor.h"

#include <vector>

// The layer over the whole window. On the empty-library screen it darkens the window, shows the wordmark,
// "ADD DRUM LIBRARY" and a hint, and takes dropped folders; during the tutorial it lays a veil with holes
// around the step's controls, draws the demo cursor and the step's card with BACK, NEXT and SKIP. The
// editor decides what it shows and receives what the user does through the six callbacks.
class TolvaneAudioProcessorEditor::OnboardingOverlay : public juce::Component,
                                                       public juce::FileDragAndDropTarget
{
public:
    // The demonstration cursor of a tutorial step.
    struct DemoCursorState
    {
        bool visible = false, pressed = false, showTrail = false;
        float clickPulse = 0.0f; // 0..1 progress of the click ring
        juce::Point<float> position, trailStart;
    };

    // The empty-library screen's button: fires only when released over itself.
    class EmptyStateButton : public juce::Component
    {
    public:
        EmptyStateButton();

        std::function<void()> onClick;

        void setButtonText (const juce::String& text);
        const juce::String& getButtonText() const noexcept { return buttonText; }

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent& event) override;
        void paint (juce::Graphics& g) override;

    private:
        juce::String buttonText;
        bool isHovered = false, isPressed = false;
    };

    OnboardingOverlay();

    std::function<void()> onPrimaryAction, onBack, onNext, onSkip;
    std::function<bool (const juce::StringArray& files)> isInterestedInFiles;
    std::function<bool (const juce::StringArray& files)> onFilesDropped;

    void setTutorialState (bool active, const juce::String& title, const juce::String& body, const juce::String& progress,
                           juce::Rectangle<float> anchor, std::vector<juce::Rectangle<float>> highlights, bool backEnabled,
                           const DemoCursorState& pointer);
    void setEmptyStateActive (bool active);
    void setFileDropActive (bool active);

    bool isEmptyStateActive() const noexcept { return emptyStateActive; }
    bool isTutorialActive() const noexcept { return tutorialActive; }
    bool isFileDropActive() const noexcept { return fileDropActive; }
    const juce::String& getTitleText() const noexcept { return titleText; }
    const juce::String& getBodyText() const noexcept { return bodyText; }
    const juce::String& getProgressText() const noexcept { return progressText; }
    juce::Rectangle<float> getAnchorBounds() const noexcept { return anchorBounds; }
    const std::vector<juce::Rectangle<float>>& getHighlightRects() const noexcept { return highlightRects; }
    const DemoCursorState& getDemoCursor() const noexcept { return demoCursor; }

    juce::Rectangle<int> getPrimaryButtonBounds() const { return emptyStateButton.getBounds(); }
    juce::Rectangle<int> getTutorialCardBounds() const;
    // The card's place in an overlay of the given bounds, next to an anchor (none when empty).
    static juce::Rectangle<int> placeTutorialCard (juce::Rectangle<int> overlayBounds, juce::Rectangle<float> anchor);
    static void drawDemoCursor (juce::Graphics& g, const DemoCursorState& cursor);

    void paint (juce::Graphics& g) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    void paintEmptyLibraryContent (juce::Graphics& g, juce::Rectangle<float> bounds);
    void paintTutorialCard (juce::Graphics& g);

    EmptyStateButton emptyStateButton;
    juce::TextButton backButton { "BACK" }, nextButton { "NEXT" }, skipButton { "SKIP" };
    bool emptyStateActive = false, tutorialActive = false, canGoBack = false, fileDropActive = false;
    juce::String titleText, bodyText, progressText;
    juce::Rectangle<float> anchorBounds;
    std::vector<juce::Rectangle<float>> highlightRects;
    DemoCursorState demoCursor;

    friend struct EditorTestAccess;
};
