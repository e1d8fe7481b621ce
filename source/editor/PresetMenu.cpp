/*
 * Turns a click on the preset name into a menu, and its answer into a save, a load or a view of
 * the folder. The menu answer carries an item id and the list of names it was built from;
 * handlePresetMenuResult maps the id back to an action. A save runs through up to two dialogs, the
 * name and then the replace question, before writePreset reaches the processor. Load and save
 * failures both end in showPresetAlert. The launcher and revealer hooks, when set, stand in for
 * the JUCE menu, alert and folder view.
 */
#include "editor/PluginEditor.h"
#include "core/PresetFiles.h"

using namespace tolvane::palette;

// The preset name in the top bar, its menu (save, open the folder, load) and the save dialog. Menus and
// dialogs are asynchronous: every answer first checks that the editor still exists.

namespace
{
    // JUCE reports 0 for a dismissed menu, so ids start at 1. Presets take 1000 plus their list
    // index, so the third one is 1002; fixed items must stay below 1000.
    enum PresetMenuId { saveItemId = 1, openFolderItemId = 2, firstPresetItemId = 1000 };

    // The tick marks names that match currentName exactly, including case. An empty list leaves
    // out the whole load section.
    juce::PopupMenu makePresetMenu (const juce::StringArray& names, const juce::String& currentName)
    {
        juce::PopupMenu menu;
        menu.addSectionHeader ("Presets");
        menu.addItem (saveItemId, "Save Preset...");
        menu.addItem (openFolderItemId, "Open Preset Folder");
        if (! names.isEmpty())
        {
            menu.addSeparator();
            menu.addSectionHeader ("Load Preset");
            for (int i = 0; i < names.size(); ++i)
                menu.addItem (firstPresetItemId + i, names[i], true, names[i] == currentName);
        }
        return menu;
    }
}

void TolvaneAudioProcessorEditor::configurePresetDisplay()
{
    presetDisplay.setJustificationType (juce::Justification::centred);
    presetDisplay.setColour (juce::Label::textColourId, dimTextColour);
    presetDisplay.setFont (TolvaneLookAndFeel::makeDisplayFont (12.2f, juce::Font::plain, 0.03f));
    presetDisplay.setText ("-- INIT --", juce::dontSendNotification);
    presetDisplay.setTooltip ("Click to save a named preset, load one, or open the preset folder to share presets.");
    presetDisplay.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    presetDisplay.onClick = [this] { showPresetMenu(); };
}

// The answer keeps its own copy of the list, so files changing while the menu is open shift no item.
void TolvaneAudioProcessorEditor::showPresetMenu()
{
    const auto names = audioProcessor.getUserPresetNames();
    auto menu = makePresetMenu (names, audioProcessor.getCurrentPresetName());

    auto chosen = [safeThis = juce::Component::SafePointer<TolvaneAudioProcessorEditor> (this), names] (int result)
    {
        if (safeThis != nullptr)
            safeThis->handlePresetMenuResult (result, names);
    };

    // The hook receives the same callback as the real menu, so its answer takes the same path,
    // including the check on the editor.
    if (presetMenuLauncher != nullptr)
    {
        presetMenuLauncher (menu, std::move (chosen));
        return;
    }

    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (&presetDisplay)
                            .withMinimumWidth (300)
                            .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards),
                        std::move (chosen));
}

void TolvaneAudioProcessorEditor::handlePresetMenuResult (int result, const juce::StringArray& names)
{
    if (result == saveItemId)
    {
        showSavePresetDialog();
        return;
    }

    if (result == openFolderItemId)
    {
        const auto folder = audioProcessor.getUserPresetFolder();
        // Created first so that there is a folder to show even before anything has been saved; an
        // existing one is left as it is.
        folder.createDirectory();
        if (presetFolderRevealer != nullptr)
            presetFolderRevealer (folder);
        else
            folder.revealToUser();
        return;
    }

    // With three names, 1002 gives index 2 and loads the last one, while a dismissed menu gives 0
    // - 1000 = -1000 and stops at the range check.
    const int index = result - firstPresetItemId;
    if (index < 0 || index >= names.size())
        return;

    juce::String error;
    if (! audioProcessor.loadUserPreset (names[index], error))
    {
        showPresetAlert ("Preset Load Failed", error);
        return;
    }

    // Reached only after a successful load. resized() is called directly because the editor's
    // bounds have not changed, so JUCE would not call it.
    refreshVisibleSamples (true);
    updatePatternControls();
    updatePageState();
    resized();
    repaint();
}

void TolvaneAudioProcessorEditor::showSavePresetDialog()
{
    auto initialName = audioProcessor.getCurrentPresetName().trim();
    // The placeholder shown for an unnamed state is not offered as a name; the field starts empty
    // instead.
    if (initialName.equalsIgnoreCase ("-- init --"))
        initialName = {};

    auto dialog = std::make_unique<juce::AlertWindow> (
        "Save Preset", "Enter a preset name. Saved presets live in your preset folder so you can share them.",
        juce::MessageBoxIconType::NoIcon, nullptr);
    dialog->addTextEditor ("presetName", initialName, "Preset Name", false);
    dialog->addButton ("SAVE", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("CANCEL", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    dialog->setEscapeKeyCancels (true);

    // Fetched before the move empties dialog. The pointer stays usable below because the window
    // lives until its answer arrives.
    auto* field = dialog->getTextEditor ("presetName");
    // Capturing plain this is enough here, since runPresetDialog checks the editor before it calls
    // the answer.
    runPresetDialog (std::move (dialog), [this] (int result, juce::AlertWindow& answered)
    {
        if (result == 1)
            savePresetAskingToReplace (answered.getTextEditorContents ("presetName"));
    });

    if (field != nullptr)
    {
        // Set before the focus is grabbed, so that gaining focus selects the old name and typing
        // replaces it. Both follow runPresetDialog, which shows the window and moves focus to it.
        field->setSelectAllWhenFocused (true);
        field->grabKeyboardFocus();
    }
}

// Saving over a listed preset replaces its file, so the user is asked first; a name that only shares its
// file stem with another preset gets a file of its own and needs no question.
void TolvaneAudioProcessorEditor::savePresetAskingToReplace (const juce::String& name)
{
    const auto trimmed = name.trim();
    // An empty name skips the question and goes on to saveCurrentPreset; if that refuses it,
    // writePreset shows the error.
    if (trimmed.isEmpty() || ! userPresetExists (audioProcessor, trimmed))
    {
        writePreset (name);
        return;
    }

    auto question = std::make_unique<juce::AlertWindow> (
        "Replace preset " + trimmed + "?", "A preset with this name is already saved. Replacing it overwrites its file.",
        juce::MessageBoxIconType::QuestionIcon, nullptr);
    question->addButton ("REPLACE", 1, juce::KeyPress (juce::KeyPress::returnKey));
    question->addButton ("CANCEL", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    question->setEscapeKeyCancels (true);

    // trimmed is captured by value because the question is answered after this method has
    // returned. Cancelling writes nothing and does not bring the name dialog back.
    runPresetDialog (std::move (question), [this, trimmed] (int result, juce::AlertWindow&)
    {
        if (result == 1)
            writePreset (trimmed);
    });
}

void TolvaneAudioProcessorEditor::writePreset (const juce::String& name)
{
    juce::String error;
    // A failed save returns before the page is refreshed, leaving the display as it was.
    if (! audioProcessor.saveCurrentPreset (name, error))
    {
        showPresetAlert ("Preset Save Failed", error);
        return;
    }

    updatePageState();
    repaint();
}

void TolvaneAudioProcessorEditor::showPresetAlert (const juce::String& title, const juce::String& message)
{
    if (presetAlertLauncher != nullptr)
        presetAlertLauncher (title, message);
    else
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
}

// The dialog's answer owns it and destroys it when done; an answer arriving after the editor has closed does
// nothing else.
void TolvaneAudioProcessorEditor::runPresetDialog (std::unique_ptr<juce::AlertWindow> dialog,
                                                   std::function<void (int result, juce::AlertWindow&)> answered)
{
    auto* window = dialog.release();
    window->setAlwaysOnTop (true);
    // The replace question opens from inside the save dialog's answer, so it takes over this
    // member while the save dialog is still alive.
    presetDialog = window;

    // The closing false tells JUCE not to delete the window on dismissal, as the callback does
    // that itself.
    window->enterModalState (true, juce::ModalCallbackFunction::create (
        [safeThis = juce::Component::SafePointer<TolvaneAudioProcessorEditor> (this), window, answered] (int result)
        {
            // Taken before the editor check so the window is freed on either path, and held to the
            // end of the callback so the answer can still read its text field.
            const std::unique_ptr<juce::AlertWindow> owned (window);
            if (safeThis != nullptr)
                answered (result, *owned);
        }), false);
}
