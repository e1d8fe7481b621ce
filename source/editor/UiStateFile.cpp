#include "editor/PluginEditor.h"

#include "core/UserFiles.h"
#include "library/LibraryFiles.h"

// "ui-state.xml": the one thing the editor keeps for itself, whether the first-run tutorial was completed.
// It is replaced whole through a temporary file, and read without ever being written.

namespace
{
    constexpr size_t maxUiStateFileBytes = 64 * 1024;
    const char* const uiStateTreeType = "TOLVANE_MERIDUNE_UI_STATE";
    const char* const tutorialCompleteProperty = "tutorialComplete";

    // A non-zero integer, or "true" / "yes" in any case with spaces trimmed.
    bool attributeTextIsTrue (const juce::String& text)
    {
        const auto trimmed = text.trim();
        return trimmed.getIntValue() != 0 || trimmed.equalsIgnoreCase ("true") || trimmed.equalsIgnoreCase ("yes");
    }
}

juce::File getEditorUiStateFile()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile ("Library")
        .getChildFile ("Application Support")
        .getChildFile ("Tolvane Meridune")
        .getChildFile ("ui-state.xml");
}

bool readTutorialCompletedFlag (const juce::File& file)
{
    // Only a regular file of a sane size is read: a pipe or a link to a device must not hang the editor.
    juce::MemoryBlock data;
    juce::String reason;
    if (! tolvane::loadRegularFile (file, maxUiStateFileBytes, data, reason))
        return false;

    const auto xml = juce::parseXML (data.toString());
    if (xml == nullptr)
        return false;

    // The root's name plays no part; only the attribute counts.
    return attributeTextIsTrue (xml->getStringAttribute (tutorialCompleteProperty));
}

bool writeTutorialCompletedFlag (const juce::File& file, bool completed)
{
    file.getParentDirectory().createDirectory();

    juce::ValueTree tree (uiStateTreeType);
    tree.setProperty (tutorialCompleteProperty, completed, nullptr);
    const auto xml = tree.createXml();
    if (xml == nullptr)
        return false;

    const auto text = xml->toString();
    juce::String reason;
    if (tolvane::writeUserFile (file, text.toRawUTF8(), text.getNumBytesAsUTF8(), reason))
        return true;

    juce::Logger::writeToLog ("Tolvane Meridune: could not save " + file.getFullPathName() + ". " + reason);
    return false;
}

bool loadTutorialCompletedFlag()
{
    return readTutorialCompletedFlag (getEditorUiStateFile());
}

bool saveTutorialCompletedFlag (bool completed)
{
    return writeTutorialCompletedFlag (getEditorUiStateFile(), completed);
}
