// Access to the export dialogs' members, a stand-in desktop and small helpers for the dialog tests.
#pragma once

#include "EditorTestSupport.h"

#include "arrangement/ExportDialogs.h"

#include <gtest/gtest.h>

namespace juce { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }

// Hands out references to the dialogs' real controls, so a test that clicks or selects through
// them runs the dialog's own handlers. The templates compile for whichever dialog has a member of
// that name, and a missing member shows up as a compile error at the call.
struct ExportDialogTestAccess
{
    // Members both dialogs have under the same names.
    template <typename Dialog> static juce::ToggleButton& midiToggle (Dialog& d) { return d.midiOutputToggle; }
    template <typename Dialog> static auto& mapBox (Dialog& d) { return d.midiMapBox; }
    template <typename Dialog> static auto& channelBox (Dialog& d) { return d.midiChannelBox; }
    template <typename Dialog> static juce::Label& folderLine (Dialog& d) { return d.folderLabel; }
    template <typename Dialog> static juce::Label& statusLine (Dialog& d) { return d.statusLabel; }
    template <typename Dialog> static juce::TextButton& setFolder (Dialog& d) { return d.setFolderButton; }
    template <typename Dialog> static juce::TextButton& openFolder (Dialog& d) { return d.openFolderButton; }
    template <typename Dialog> static juce::TextButton& exportMidi (Dialog& d) { return d.exportMidiButton; }
    template <typename Dialog> static juce::TextButton& close (Dialog& d) { return d.closeButton; }
    template <typename Dialog> static ExportFileTile& midiTile (Dialog& d) { return d.midiTile; }
    // Tells whether the dialog still owns a folder chooser. The dialog lets go of it through the
    // message queue, so run the message loop after an answer before expecting false.
    template <typename Dialog> static bool holdsChooser (Dialog& d) { return d.folderChooser != nullptr; }

    // The export dialog.
    static juce::TextButton& renderMix (ExportDialogContent& d) { return d.renderMixButton; }
    static juce::TextButton& renderStems (ExportDialogContent& d) { return d.renderStemsButton; }
    static ExportFileTile& mixTile (ExportDialogContent& d) { return d.mixTile; }
    static ExportFileTile& stemFolderTile (ExportDialogContent& d) { return d.stemFolderTile; }
    static juce::Label& stemsHeading (ExportDialogContent& d) { return d.stemsHeadingLabel; }
    static juce::Viewport& stemViewport (ExportDialogContent& d) { return d.stemViewport; }
    static juce::Component& stemContainer (ExportDialogContent& d) { return d.stemTileContainer; }
    // The pointers are borrowed from the dialog, which owns the tiles. Fetch them again after
    // another list of stems is shown.
    static std::vector<ExportFileTile*> stemTiles (ExportDialogContent& d)
    {
        std::vector<ExportFileTile*> tiles;
        for (auto& tile : d.stemTiles)
            tiles.push_back (tile.get());
        return tiles;
    }
    // Fills the stem grid straight from a list of paths, without rendering; the files need not
    // exist.
    static void showRenderedStems (ExportDialogContent& d, const juce::StringArray& paths) { d.showRenderedStems (paths); }

    // The MIDI routing dialog.
    static juce::Label& customHint (MidiDialogContent& d) { return d.customHintLabel; }
    static juce::Label& customMapLabel (MidiDialogContent& d) { return d.customMapLabel; }
    static juce::Label& targetLabel (MidiDialogContent& d, size_t i) { return d.targetLabels[i]; }
    static TolvaneAudioProcessorEditor::SearchableComboBox& noteBox (MidiDialogContent& d, size_t i) { return d.targetNoteBoxes[i]; }
};

// Records what the dialogs ask of the desktop; answers folder choices when the test says so.
struct FakeDesktop
{
    std::vector<juce::File> revealed;
    std::vector<juce::StringArray> drags;
    // The value handed back to a tile that starts a drag; set it to false to play a desktop that
    // refuses.
    bool dragsStart = true;
    int chooserLaunches = 0;
    int chooserFlags = 0;
    // Holds one answer: launching another chooser replaces it, so a test that needs the earlier
    // one has to move it out first.
    ExportDesktopServices::FolderAnswer pendingAnswer;

    // The callbacks capture this object's address. It must therefore stay in place and outlive
    // every dialog that was given its services.
    ExportDesktopServices services()
    {
        ExportDesktopServices s;
        s.reveal = [this] (const juce::File& f) { revealed.push_back (f); };
        s.dragFilesOut = [this] (const juce::StringArray& files, juce::Component&)
        {
            drags.push_back (files);
            return dragsStart;
        };
        s.chooseFolder = [this] (juce::FileChooser&, int flags, ExportDesktopServices::FolderAnswer answer)
        {
            ++chooserLaunches;
            chooserFlags = flags;
            pendingAnswer = std::move (answer);
        };
        return s;
    }

    // Answers the chooser launched last (once).
    void answer (const juce::File& result)
    {
        // The answer is taken out and the slot nulled before the call, so a callback that launches
        // another chooser can store its own answer here without losing it. A second call without a
        // new launch then stops at the assertion. The explicit null is needed because a move need
        // not leave the source empty.
        auto pending = std::move (pendingAnswer);
        pendingAnswer = nullptr;
        ASSERT_NE (pending, nullptr);
        pending (result);
    }
};

// Delivers the messages posted so far (and those they post), a bounded number.
inline void runMessageLoop (int maxMessages = 200)
{
    // Passing true makes the call return at once on an empty queue instead of waiting. The bound
    // ends the loop even when handlers keep posting new messages.
    for (int i = 0; i < maxMessages && juce::dispatchNextMessageOnSystemQueue (true); ++i) {}
}

inline juce::String textOf (const juce::Label& label) { return label.getText(); }

// A folder of its own under the test process's temporary home, removed with the test.
struct ScratchFolder
{
    // Picks a name that is not taken yet, adding a number if needed, so a folder left by an
    // earlier test is neither reused nor deleted.
    ScratchFolder()
        : folder (juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                      .getNonexistentChildFile ("dialog-case", "", false))
    {
        folder.createDirectory();
    }
    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File folder;
};
