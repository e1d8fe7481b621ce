/*
 * Fills dialog controls from the processor's settings and gives them handlers that write changes
 * back and report them through a status callback. The handlers keep references to the controls,
 * the processor, the desktop services and the chooser holder, so these must live as long as the
 * buttons and boxes that use them. Changing the folder runs in steps: a chooser goes into the
 * caller's holder, its answer is checked and stored in the processor, the caller's refresh runs,
 * and a later message frees the chooser. The styling, placing and painting helpers keep no state
 * between calls.
 */
#include "arrangement/ExportDialogParts.h"
#include "arrangement/ExportDialogs.h"

#include "editor/EditorDrawing.h"
#include "views/EditorPalette.h"

using namespace tolvane::palette;

juce::String midiOutputMapDescription (TolvaneAudioProcessor::MidiOutputMap map)
{
    // The cases follow the index order of the map list, where 3 is the custom map; a value outside
    // 0 to 3 gets an empty text.
    switch (static_cast<int> (map))
    {
        case 0: return "Maps lanes to a General MIDI or common drum-rack note layout.";
        case 1: return "Maps lanes to a TR-808-style note layout.";
        case 2: return "Maps lanes to a TR-909-style note layout.";
        case 3: return "Lets you define a custom note map for external hardware or any target device.";
        default: return {};
    }
}

juce::String midiChannelDescription (int channel)
{
    // Channels count from 1, as the box ids do: 10 gives "CH 10. Sends hardware MIDI output on
    // channel 10.", while 0, the id of an empty selection, gives no text.
    if (channel < 1 || channel > 16)
        return {};
    const juce::String n (channel);
    return "CH " + n + ". Sends hardware MIDI output on channel " + n + ".";
}

namespace tolvane::exportdialog
{
void setUpMidiOutputControls (TolvaneAudioProcessor& processor, juce::ToggleButton& toggle,
                              TolvaneAudioProcessorEditor::SearchableComboBox& mapBox,
                              TolvaneAudioProcessorEditor::SearchableComboBox& channelBox, StatusSink status,
                              std::function<void()> afterMapStored)
{
    toggle.setButtonText ("HARDWARE MIDI OUT");
    // Set without a notification, so that opening a dialog neither writes the setting back nor
    // reports a change.
    toggle.setToggleState (processor.isMidiOutputEnabled(), juce::dontSendNotification);
    toggle.onClick = [&processor, &toggle, status]
    {
        // JUCE flips a toggle button before it calls onClick, so this is already the new state.
        const bool enabled = toggle.getToggleState();
        processor.setMidiOutputEnabled (enabled);
        status (juce::String ("Hardware MIDI output ") + (enabled ? "enabled." : "disabled."));
    };

    const auto mapChoices = tolvane::getMidiOutputMapChoices();
    // Ids start at 1 because a combo box uses 0 for no selection. An id is therefore the map's
    // value plus one: map 2 has id 3, and the handler below subtracts the one again.
    mapBox.addItemList (mapChoices, 1);
    mapBox.setItemTooltipProvider (makeDescriptionTooltipProvider (
        [] (int map) { return midiOutputMapDescription (static_cast<TolvaneAudioProcessor::MidiOutputMap> (map)); }));
    mapBox.setTooltip ("Choose a preset note layout or switch to Custom for external hardware routing.");
    mapBox.setSelectedId (static_cast<int> (processor.getMidiOutputMap()) + 1, juce::dontSendNotification);
    mapBox.onChange = [&processor, &mapBox, status, afterMapStored = std::move (afterMapStored),
                       lastMap = mapChoices.size() - 1]
    {
        // With four choices lastMap is 3, so id 4 gives map 3. An empty selection has id 0, which
        // would give -1 and is held at 0.
        const auto map = juce::jlimit (0, lastMap, mapBox.getSelectedId() - 1);
        processor.setMidiOutputMap (static_cast<TolvaneAudioProcessor::MidiOutputMap> (map));
        if (afterMapStored != nullptr)
            afterMapStored();
        status ("MIDI map set to " + mapBox.getText() + ".");
    };

    // Here the id is the channel number itself, so no offset is needed as in the map box.
    for (int channel = 1; channel <= 16; ++channel)
        channelBox.addItem ("Ch " + juce::String (channel), channel);
    channelBox.setItemTooltipProvider ([] (int itemId, const juce::String&) { return midiChannelDescription (itemId); });
    channelBox.setTooltip ("Choose which hardware MIDI channel Meridune sends on.");
    channelBox.setSelectedId (processor.getMidiOutputChannel(), juce::dontSendNotification);
    channelBox.onChange = [&processor, &channelBox, status]
    {
        processor.setMidiOutputChannel (channelBox.getSelectedId());
        status ("MIDI output channel set to " + channelBox.getText() + ".");
    };
}

void styleDialogButtons (std::initializer_list<juce::TextButton*> buttons, std::initializer_list<juce::TextButton*> light)
{
    for (auto* button : buttons)
    {
        button->setColour (juce::TextButton::buttonColourId, coolButtonColour);
        button->setColour (juce::TextButton::buttonOnColourId, lightButtonColour);
        button->setColour (juce::TextButton::textColourOffId, textColour);
        button->setColour (juce::TextButton::textColourOnId, darkButtonTextColour);
    }

    // Runs second because a button may be in both lists, as the render buttons of the export
    // dialog are; the colours set here then replace the cool ones.
    for (auto* button : light)
    {
        button->setColour (juce::TextButton::buttonColourId, lightButtonColour);
        button->setColour (juce::TextButton::buttonOnColourId, lightButtonColour);
        button->setColour (juce::TextButton::textColourOffId, darkButtonTextColour);
        button->setColour (juce::TextButton::textColourOnId, darkButtonTextColour);
    }
}

void styleDialogLabel (juce::Label& label, juce::Colour colour, juce::Font font)
{
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setFont (font);
    label.setInterceptsMouseClicks (false, false);
}

namespace
{
    // The export folder, created when missing (a failure shows when something is written there).
    juce::File ensureExportFolder (TolvaneAudioProcessor& processor)
    {
        const auto folder = processor.getExportFolder();
        // Tested on each call, so a folder deleted while the dialog is open comes back at the next
        // refresh or reveal.
        if (! folder.isDirectory())
            (void) folder.createDirectory();
        return folder;
    }
}

void showExportFolder (TolvaneAudioProcessor& processor, juce::Label& folderLine)
{
    const auto folder = ensureExportFolder (processor);
    folderLine.setText ("Export Folder: " + folder.getFullPathName(), juce::dontSendNotification);
}

void revealExportFolder (TolvaneAudioProcessor& processor, const ExportDesktopServices& desktop)
{
    const auto folder = ensureExportFolder (processor);
    // Without a reveal service the folder is still created, but nothing opens.
    if (desktop.reveal != nullptr)
        desktop.reveal (folder);
}

void chooseExportFolder (juce::Component& dialog, std::unique_ptr<juce::FileChooser>& holder,
                         TolvaneAudioProcessor& processor, const ExportDesktopServices& desktop,
                         std::function<void()> onFolderTaken)
{
    // The new chooser is built before the assignment deletes the old one, so the two have
    // different addresses and the answer below can tell them apart.
    holder = std::make_unique<juce::FileChooser> ("Choose Export Folder", processor.getExportFolder(), "*", true,
                                                  false, &dialog);
    // With no service to show the chooser, no answer would come to release it, so the holder is
    // emptied here and onFolderTaken does not run.
    if (desktop.chooseFolder == nullptr)
    {
        holder.reset();
        return;
    }

    // Turns null when the dialog is deleted. The answer may arrive after that and has the holder
    // only by reference, so it must test owner before it looks at holder.
    const juce::Component::SafePointer<juce::Component> owner (&dialog);
    auto* const chooser = holder.get();
    auto answer = [owner, chooser, &holder, &processor, onFolderTaken = std::move (onFolderTaken)] (const juce::File& result)
    {
        // The holder lives as long as the dialog; an answer of a chooser that was replaced is stale.
        if (owner == nullptr || holder.get() != chooser)
            return;

        if (result.isDirectory())
        {
            // Stored before the callback, so that a refresh in onFolderTaken reads the new path.
            processor.setExportFolder (result);
            if (onFolderTaken != nullptr)
                onFolderTaken();
        }

        // The answer may be running inside the chooser's own callback, where deleting the chooser
        // would destroy an object still in use, so the release waits for a later message. The
        // checks are repeated because the dialog may close or another chooser may take the holder
        // in between, and that one must not be freed here.
        juce::MessageManager::callAsync ([owner, chooser, &holder]
        {
            if (owner != nullptr && holder.get() == chooser)
                holder.reset();
        });
    };

    // The holder is already filled, so an answer given before this call returns passes the check
    // too.
    desktop.chooseFolder (*chooser, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                          std::move (answer));
}

void setUpFolderAndCloseButtons (juce::Component& dialog, juce::TextButton& setFolder, juce::TextButton& openFolder,
                                 juce::TextButton& close, std::unique_ptr<juce::FileChooser>& holder,
                                 TolvaneAudioProcessor& processor, const ExportDesktopServices& desktop,
                                 std::function<void()> refreshFolder, StatusSink status)
{
    setFolder.setButtonText ("SET FOLDER");
    openFolder.setButtonText ("OPEN FOLDER");
    close.setButtonText ("CLOSE");

    // The two callbacks are copied at both levels: the parameters end with this function, and the
    // inner copies have to last until the chooser answers.
    setFolder.onClick = [&dialog, &holder, &processor, &desktop, refreshFolder, status]
    {
        chooseExportFolder (dialog, holder, processor, desktop, [refreshFolder, status]
        {
            refreshFolder();
            status ("Export folder updated.");
        });
    };
    openFolder.onClick = [&processor, &desktop] { revealExportFolder (processor, desktop); };
    close.onClick = [&dialog]
    {
        // Looked up at click time, since a content component has no window around it yet while its
        // constructor installs this handler.
        if (auto* window = dialog.findParentComponentOfClass<juce::DialogWindow>())
            window->exitModalState (0);
    };
}

void placeFromLeft (juce::Rectangle<int> row, std::initializer_list<RowItem> items)
{
    for (const auto& item : items)
    {
        // removeFromLeft shortens the row and gives at most what is left, so items beyond the end
        // of a short row become narrower or empty instead of running past it. Widths of 150 and
        // 148 with gaps of 10 put the second item at 160 and the third at 318 from the row's left
        // edge.
        item.component->setBounds (row.removeFromLeft (item.width));
        row.removeFromLeft (item.gapAfter);
    }
}

void exportMidiToTile (TolvaneAudioProcessor& processor, ExportFileTile& tile, const StatusSink& status)
{
    juce::File file;
    juce::String error;
    // On failure the tile keeps what it showed before, including an earlier export.
    if (! processor.exportArrangementMidiFile (file, error))
    {
        status (error);
        return;
    }

    tile.setContent ("Arrangement MIDI", "Drag this tile into your DAW, or click it to reveal the MIDI file in Finder.",
                     juce::StringArray (file.getFullPathName()), {});
    status ("Exported MIDI: " + file.getFileName());
}

void paintDialogFrame (juce::Graphics& g, juce::Rectangle<int> bounds, int seed, const juce::String& title,
                       const juce::String& subtitle)
{
    g.fillAll (backdropColour);
    drawRoundedPanel (g, bounds.toFloat().reduced (10.0f), 22.0f, stripColour.withAlpha (0.96f), dockStrokeColour, true,
                      seed, 0.76f);

    // For bounds starting at 0 the title takes y 18 to 44 and the subtitle 44 to 62, which ends
    // above the export dialog's cards at 68.
    auto header = bounds.reduced (24, 18);
    g.setColour (textColour);
    g.setFont (juce::Font (22.0f, juce::Font::bold));
    g.drawText (title, header.removeFromTop (26), juce::Justification::centredLeft, true);
    g.setColour (dimTextColour);
    g.setFont (juce::Font (11.0f));
    g.drawText (subtitle, header.removeFromTop (18), juce::Justification::centredLeft, true);
}

void paintDialogCard (juce::Graphics& g, juce::Rectangle<int> card, int seed, juce::Point<int> inset,
                      const juce::String& heading)
{
    drawRoundedPanel (g, card.toFloat(), 18.0f, dockFillColour, dockStrokeColour.withAlpha (0.7f), true, seed, 0.72f);
    g.setColour (dimTextColour);
    g.setFont (juce::Font (10.0f, juce::Font::bold));
    // The inset has to match the one used to lay out the card's content: the export dialog's
    // resized() skips these 14 px and 8 more before it places controls.
    g.drawText (heading, card.reduced (inset.x, inset.y).removeFromTop (14), juce::Justification::centredLeft, true);
}
} // namespace tolvane::exportdialog
