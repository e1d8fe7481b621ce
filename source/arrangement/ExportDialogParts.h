#pragma once

#include "arrangement/ExportFileTile.h"
#include "editor/PluginEditor.h"

#include <initializer_list>
#include <memory>

// The pieces the export dialog and the MIDI routing dialog share. Message thread only.
namespace tolvane::exportdialog
{
using StatusSink = std::function<void (const juce::String&)>;

inline const juce::Colour backdropColour { 0xdd050811 };
inline const juce::Colour lightButtonColour { 0xfff1ece4 };
inline const juce::Colour darkButtonTextColour { 0xff0b1220 };
inline const juce::Colour midiTileAccent { 0xffc3a0ff };

// The MIDI-out toggle, map box and channel box: texts, tooltips, item tooltips, the processor's values and
// handlers that store each change and report it. afterMapStored runs between storing a map and reporting it.
void setUpMidiOutputControls (TolvaneAudioProcessor& processor, juce::ToggleButton& toggle,
                              TolvaneAudioProcessorEditor::SearchableComboBox& mapBox,
                              TolvaneAudioProcessorEditor::SearchableComboBox& channelBox, StatusSink status,
                              std::function<void()> afterMapStored);

// Cool buttons with a light face when on; the light ones are light with dark text in both states.
void styleDialogButtons (std::initializer_list<juce::TextButton*> buttons, std::initializer_list<juce::TextButton*> light);

// A one-line label that lets clicks through.
void styleDialogLabel (juce::Label& label, juce::Colour colour, juce::Font font);

// "Export Folder: " + the export folder's path; creates the folder when missing.
void showExportFolder (TolvaneAudioProcessor& processor, juce::Label& folderLine);

// Creates the export folder when missing and shows it in the file manager.
void revealExportFolder (TolvaneAudioProcessor& processor, const ExportDesktopServices& desktop);

// Opens "Choose Export Folder" into holder (replacing a chooser still held). An existing directory chosen
// becomes the export folder and onFolderTaken runs; anything else changes nothing. The chooser is released
// by a later message once answered. Nothing happens once the dialog is gone or the chooser was replaced.
void chooseExportFolder (juce::Component& dialog, std::unique_ptr<juce::FileChooser>& holder,
                         TolvaneAudioProcessor& processor, const ExportDesktopServices& desktop,
                         std::function<void()> onFolderTaken);

// SET FOLDER (the folder choice above, then refreshFolder and "Export folder updated."), OPEN FOLDER and
// CLOSE (ends the modal state of the dialog window around the content, if there is one): texts and handlers.
// desktop is read at each click.
void setUpFolderAndCloseButtons (juce::Component& dialog, juce::TextButton& setFolder, juce::TextButton& openFolder,
                                 juce::TextButton& close, std::unique_ptr<juce::FileChooser>& holder,
                                 TolvaneAudioProcessor& processor, const ExportDesktopServices& desktop,
                                 std::function<void()> refreshFolder, StatusSink status);

// Places each component from the left of row with its width, then skips the gap after it.
struct RowItem
{
    juce::Component* component;
    int width;
    int gapAfter;
};
void placeFromLeft (juce::Rectangle<int> row, std::initializer_list<RowItem> items);

// EXPORT MIDI: the file onto the tile and its name into the status line, or the error into the status line.
void exportMidiToTile (TolvaneAudioProcessor& processor, ExportFileTile& tile, const StatusSink& status);

// The backdrop and the outer panel of a dialog, then its title and subtitle in the header.
void paintDialogFrame (juce::Graphics& g, juce::Rectangle<int> bounds, int seed, const juce::String& title,
                       const juce::String& subtitle);
// One card with its heading in the top 14 px of the card reduced by inset.
void paintDialogCard (juce::Graphics& g, juce::Rectangle<int> card, int seed, juce::Point<int> inset,
                      const juce::String& heading);
} // namespace tolvane::exportdialog
