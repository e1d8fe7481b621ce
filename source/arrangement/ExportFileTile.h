#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// What the export dialogs ask of the desktop: showing a file in the file manager, dragging files out to
// other applications and choosing a folder. system() reaches the real desktop; tests replace the three.
struct ExportDesktopServices
{
    using FolderAnswer = std::function<void (const juce::File& result)>; // the empty file when cancelled

    std::function<void (const juce::File&)> reveal;
    // Starts an external copy-only drag of the files from source; false when it could not start.
    std::function<bool (const juce::StringArray& files, juce::Component& source)> dragFilesOut;
    // Launches the chooser asynchronously with the flags; answer is called once, later, on the message thread.
    std::function<void (juce::FileChooser& chooser, int flags, FolderAnswer answer)> chooseFolder;

    static ExportDesktopServices system();
};

// The result tile of the export dialogs: a file, several files or a folder that can be dragged out into
// another application or clicked to be shown in the file manager.
class ExportFileTile : public juce::Component
{
public:
    ExportFileTile();
    ~ExportFileTile() override;

    // Called with a status sentence after a drag attempt or a reveal.
    std::function<void (const juce::String&)> onStatusMessage;

    void setContent (juce::String newTitle, juce::String newSubtitle, juce::StringArray newFiles,
                     juce::File newRevealTarget);
    void setAccent (juce::Colour newAccent);
    void setDesktopServices (ExportDesktopServices services) { desktop = std::move (services); }

    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getSubtitle() const noexcept { return subtitle; }
    const juce::StringArray& getFiles() const noexcept { return files; }
    const juce::File& getRevealTarget() const noexcept { return revealTarget; }
    juce::Colour getAccent() const noexcept { return accent; }

    // "Drag from this tile", "Click to reveal" or "Render first".
    juce::String getFooterText() const;
    // The name and place lines of the well; empty for an empty tile.
    juce::String getNameLine() const;
    juce::String getPlaceLine() const;

    // Where paint draws, for tile bounds b.
    struct Areas
    {
        juce::Rectangle<float> title, subtitle, footer, well, nameLine, placeLine;
    };
    static Areas layoutFor (juce::Rectangle<float> bounds);

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

private:
    void revealAndReport (const juce::File& target);
    void report (const juce::String& text);

    juce::Colour accent;
    juce::String title, subtitle;
    juce::StringArray files;
    juce::File revealTarget;
    bool dragStarted = false;
    ExportDesktopServices desktop = ExportDesktopServices::system();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportFileTile)
};
