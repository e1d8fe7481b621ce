#pragma once

#include "arrangement/ExportFileTile.h"
#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

// The export dialog ("Export WAV & MIDI") and the MIDI routing dialog ("MIDI Routing & Export"). Each
// refers to the processor, so whoever opens one must close it before the processor goes away.

// Tooltip texts of the MIDI map and channel items; empty outside the lists.
juce::String midiOutputMapDescription (TolvaneAudioProcessor::MidiOutputMap map);
juce::String midiChannelDescription (int channel);

class ExportDialogContent : public juce::Component
{
public:
    explicit ExportDialogContent (TolvaneAudioProcessor& owner);
    ~ExportDialogContent() override;

    void refreshFolderLabel();
    void refreshStatus (const juce::String& text);
    void exportFullMix();
    void exportStems();
    void exportMidi();
    void rebuildStemTiles (const juce::StringArray& stemPaths);
    void clearStemTiles();
    void layoutStemTiles();

    // Reveal, external drag and folder chooser of this dialog and its tiles (the desktop's own by default).
    void setDesktopServices (ExportDesktopServices services);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    friend struct ExportDialogTestAccess;
    using SearchableComboBox = TolvaneAudioProcessorEditor::SearchableComboBox;

    // The stem folder tile, the stem grid and the status line for the files of a successful stem export.
    void showRenderedStems (const juce::StringArray& paths);

    TolvaneAudioProcessor& processor;
    juce::ToggleButton midiOutputToggle;
    SearchableComboBox midiMapBox, midiChannelBox;
    juce::Label folderLabel, statusLabel, stemsHeadingLabel;
    juce::TextButton setFolderButton, openFolderButton, renderMixButton, renderStemsButton, exportMidiButton;
    ExportFileTile mixTile, stemFolderTile, midiTile;
    juce::Viewport stemViewport;
    juce::Component stemTileContainer;
    std::vector<std::unique_ptr<ExportFileTile>> stemTiles;
    juce::TextButton closeButton;
    std::unique_ptr<juce::FileChooser> folderChooser;
    ExportDesktopServices desktop = ExportDesktopServices::system();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportDialogContent)
};

class MidiDialogContent : public juce::Component
{
public:
    static constexpr int numTargets = 9; // the eight lanes, then RUMBLE

    explicit MidiDialogContent (TolvaneAudioProcessor& owner);
    ~MidiDialogContent() override;

    void refreshFolderLabel();
    void refreshStatus (const juce::String& text);
    void exportMidi();
    void refreshCustomRoutingState();

    // "C-2 (0)" .. "G8 (127)".
    static juce::StringArray buildMidiNoteChoices();
    // "RUMBLE" for 8, else the lane's name (clamped to 0..7).
    static juce::String customMidiTargetName (int target);

    void setDesktopServices (ExportDesktopServices services);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    friend struct ExportDialogTestAccess;
    using SearchableComboBox = TolvaneAudioProcessorEditor::SearchableComboBox;

    TolvaneAudioProcessor& processor;
    juce::ToggleButton midiOutputToggle;
    SearchableComboBox midiMapBox, midiChannelBox;
    juce::TextButton setFolderButton, openFolderButton;
    juce::Label folderLabel, customMapLabel, customHintLabel;
    std::array<juce::Label, numTargets> targetLabels;
    std::array<SearchableComboBox, numTargets> targetNoteBoxes;
    juce::TextButton exportMidiButton;
    ExportFileTile midiTile;
    juce::Label statusLabel;
    juce::TextButton closeButton;
    std::unique_ptr<juce::FileChooser> folderChooser;
    ExportDesktopServices desktop = ExportDesktopServices::system();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiDialogContent)
};
