// The preset menu and the save dialog over a real processor, with the menu, alerts and folder reveal taken
// through stand-ins; the dialogs are the real windows, answered as a user would.
#include "EditorHandlerTestSupport.h"
#include "XDisplaySupport.h"

namespace
{
// Holds copies of the item fields the tests check, so they can be read after the launcher has
// returned and its menu reference is gone.
struct MenuEntry
{
    int id;
    juce::String text;
    bool ticked, header, separator;
};

// Turns the asynchronous menu into two steps a test controls: showPresetMenu fills entries and
// stores the callback in answer, then the test calls answer with an id as if the user had picked
// that item.
class PresetMenu : public HandlerEditorFixture
{
protected:
    void SetUp() override
    {
        HandlerEditorFixture::SetUp();
        ASSERT_TRUE (ignoreXErrors());
        folder = processor->getUserPresetFolder();
        // Presets left by an earlier run would shift the menu ids and the file counts, so each
        // test starts with the folder itself removed, not just emptied.
        folder.deleteRecursively();
        editor->presetMenuLauncher = [this] (const juce::PopupMenu& menu, std::function<void (int)> chosen)
        {
            entries.clear();
            // The iterator stays on the top level by default, so items inside submenus would not
            // appear in entries.
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            {
                const auto& item = it.getItem();
                entries.push_back ({ item.itemID, item.text, item.isTicked, item.isSectionHeader, item.isSeparator });
            }
            answer = std::move (chosen);
        };
        editor->presetAlertLauncher = [this] (const juce::String& title, const juce::String& message) { alerts.add (title + " / " + message); };
        editor->presetFolderRevealer = [this] (const juce::File& revealed) { revealedFolders.add (revealed.getFullPathName()); };
    }

    void TearDown() override
    {
        // folder is the fixture's own copy of the path, so it still works after the base class has
        // torn down.
        HandlerEditorFixture::TearDown();
        folder.deleteRecursively();
    }

    // The save dialog answered with a name and SAVE (or CANCEL).
    void saveThroughDialog (const juce::String& name, int result = 1)
    {
        // If the name is already taken, this returns with the replace question open, and the test
        // must follow with answerOpenDialog. A failed ASSERT here leaves only this helper, not the
        // calling test.
        editor->showSavePresetDialog();
        auto* dialog = Access::presetDialog (*editor);
        ASSERT_NE (dialog, nullptr);
        ASSERT_EQ (dialog->getName(), "Save Preset");
        dialog->getTextEditor ("presetName")->setText (name);
        dialog->exitModalState (result);
        // exitModalState delivers its result through the message queue, so nothing is saved or
        // cancelled until the messages are pumped.
        pumpMessages();
    }

    void answerOpenDialog (int result)
    {
        auto* dialog = Access::presetDialog (*editor);
        ASSERT_NE (dialog, nullptr);
        dialog->exitModalState (result);
        pumpMessages();
    }

    // Headers are skipped because they can't be chosen; -1 means no entry has that text.
    int idOf (const juce::String& text)
    {
        for (const auto& entry : entries)
            if (entry.text == text && ! entry.header)
                return entry.id;
        return -1;
    }

    juce::File folder;
    std::vector<MenuEntry> entries;
    std::function<void (int)> answer;
    juce::StringArray alerts, revealedFolders;
};
} // namespace

TEST_F (PresetMenu, EmptyFolderMenuOffersSaveAndFolderOnly)
{
    editor->showPresetMenu();
    ASSERT_EQ (entries.size(), 3u);
    EXPECT_TRUE (entries[0].header);
    EXPECT_EQ (entries[0].text, "Presets");
    EXPECT_EQ (idOf ("Save Preset..."), 1);
    EXPECT_EQ (idOf ("Open Preset Folder"), 2);

    answer (2);
    EXPECT_EQ (revealedFolders, juce::StringArray { folder.getFullPathName() });
    // SetUp deleted the folder, so finding it here shows that opening the menu or choosing its
    // folder item created it again.
    EXPECT_TRUE (folder.isDirectory());
}

TEST_F (PresetMenu, SavingANameAgainAsksBeforeReplacingItsFile)
{
    saveThroughDialog ("Deep Space");
    const auto file = folder.getChildFile ("Deep-Space.meridunepreset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (Access::presetDialog (*editor), nullptr) << "a new name is saved without a question";
    tick();
    EXPECT_EQ (EditorTestAccess::presetDisplay (*editor).getText(), "DEEP SPACE");

    editor->showPresetMenu();
    // Listed presets are numbered from 1000, clear of the command ids 1 and 2.
    EXPECT_EQ (idOf ("Deep Space"), 1000);
    EXPECT_TRUE (entries.back().ticked);

    juce::MemoryBlock saved;
    ASSERT_TRUE (file.loadFileAsData (saved));
    // Changes the state so that a real replacement writes different bytes; with the same gain, a
    // save that did nothing could go unnoticed.
    setParameter ("master_gain", 0.3f);

    saveThroughDialog ("Deep Space");
    auto* question = Access::presetDialog (*editor);
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getName(), "Replace preset Deep Space?");
    saveSnapshot (*question, "preset-replace-question");
    answerOpenDialog (0);
    juce::MemoryBlock afterCancel;
    ASSERT_TRUE (file.loadFileAsData (afterCancel));
    EXPECT_TRUE (afterCancel == saved) << "CANCEL keeps the file byte for byte";

    saveThroughDialog ("Deep Space");
    answerOpenDialog (1);
    juce::MemoryBlock afterReplace;
    ASSERT_TRUE (file.loadFileAsData (afterReplace));
    EXPECT_FALSE (afterReplace == saved);
    // The replacement reuses the file and leaves no second or temporary one beside it.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 1);

    // A name that only sanitises alike gets its own file without a question.
    saveThroughDialog ("Deep-Space");
    // "Deep Space" and "Deep-Space" both turn into the file name Deep-Space, but they are
    // different preset names, so the second gets the suffix -2 rather than the replace question.
    EXPECT_EQ (Access::presetDialog (*editor), nullptr);
    EXPECT_TRUE (folder.getChildFile ("Deep-Space-2.meridunepreset").existsAsFile());
    EXPECT_TRUE (alerts.isEmpty()) << alerts.joinIntoString ("\n");
}

TEST_F (PresetMenu, BlankNameAndCancelSaveNothing)
{
    saveThroughDialog ("   ");
    EXPECT_EQ (alerts, juce::StringArray { "Preset Save Failed / Preset name was empty." });
    saveThroughDialog ("Kept Out", 0);
    EXPECT_FALSE (folder.getChildFile ("Kept-Out.meridunepreset").exists());
    // Still the one alert from the blank name: cancelling is silent.
    EXPECT_EQ (alerts.size(), 1);
}

TEST_F (PresetMenu, FreshStateOpensAnEmptyField)
{
    editor->showSavePresetDialog();
    auto* dialog = Access::presetDialog (*editor);
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTextEditorContents ("presetName"), "");
    answerOpenDialog (0);
}

TEST_F (PresetMenu, ListedPresetsLoadAndADeletedOneReportsNotFound)
{
    juce::String error;
    setParameter ("master_gain", 0.4f);
    ASSERT_TRUE (processor->saveCurrentPreset ("Alpha", error)) << error;
    ASSERT_TRUE (processor->saveCurrentPreset ("Beta", error)) << error;
    // Moves the gain away from the saved 0.4, so that reading 0.4 later proves the load took
    // place.
    setParameter ("master_gain", 0.9f);

    editor->showPresetMenu();
    // The ids are taken before the files change on disk, so the answers below come from a menu
    // that is already out of date.
    const int alpha = idOf ("Alpha"), beta = idOf ("Beta");
    ASSERT_EQ (alpha, 1000);
    ASSERT_EQ (beta, 1001);

    // A file renamed on disk is listed under its stored name and loads by it.
    ASSERT_TRUE (folder.getChildFile ("Alpha.meridunepreset").moveFileTo (folder.getChildFile ("shared-by-a-friend.meridunepreset")));
    ASSERT_TRUE (folder.getChildFile ("Beta.meridunepreset").deleteFile());
    answer (alpha);
    EXPECT_TRUE (alerts.isEmpty()) << alerts.joinIntoString ("\n");
    EXPECT_EQ (processor->getCurrentPresetName(), "Alpha");
    EXPECT_NEAR (parameterValue ("master_gain"), 0.4f, 1e-4);

    // The same callback is used a second time; the failed load must leave Alpha as the current
    // preset.
    answer (beta);
    EXPECT_EQ (alerts, juce::StringArray { "Preset Load Failed / Preset file was not found." });
    EXPECT_EQ (processor->getCurrentPresetName(), "Alpha");
}

TEST_F (PresetMenu, AClosedEditorIgnoresLateAnswers)
{
    editor->showPresetMenu();
    auto lateMenuAnswer = answer;
    editor->showSavePresetDialog();
    // A SafePointer becomes null when its component is deleted, which lets the end of the test
    // check for deletion where a raw pointer would dangle.
    juce::Component::SafePointer<juce::AlertWindow> dialog (Access::presetDialog (*editor));
    ASSERT_NE (dialog, nullptr);
    dialog->getTextEditor ("presetName")->setText ("Too Late");

    // Both callbacks now outlive the editor they were made for: id 1 would open the save dialog,
    // and result 1 would save "Too Late".
    editor.reset();
    lateMenuAnswer (1);
    dialog->exitModalState (1);
    pumpMessages();
    EXPECT_EQ (dialog, nullptr) << "the answer destroys its dialog";
    EXPECT_FALSE (folder.getChildFile ("Too-Late.meridunepreset").exists());
}
