#include "editor/PluginEditor.h"

#include "editor/InWindowChoosers.h"
#include "views/EditorViews.h"

#include <set>

// Sample folders entering the library from the editor: the "Add Sample Folder" chooser (the Galaxy dock's
// "ADD FOLDER" and the empty-library screen's "ADD DRUM LIBRARY") and folders dropped on the empty screen.
// Adding the first folders starts the tutorial that was waiting for them.

juce::StringArray TolvaneAudioProcessorEditor::normalizedDirectoryPathsFromDrag (const juce::StringArray& paths)
{
    juce::StringArray folders;
    std::set<juce::String> seen;
    for (const auto& path : paths)
    {
        if (! juce::File::isAbsolutePath (path))
            continue;

        const juce::File entry (path);
        if (entry.isDirectory() && seen.insert (entry.getFullPathName()).second)
            folders.add (entry.getFullPathName());
    }
    return folders;
}

bool TolvaneAudioProcessorEditor::addSampleFoldersFromPaths (const juce::StringArray& paths)
{
    const auto folders = normalizedDirectoryPathsFromDrag (paths);
    if (folders.isEmpty())
        return false;

    for (const auto& folder : folders)
        audioProcessor.addSampleFolder (juce::File (folder));

    refreshFolderPanel();
    refreshVisibleSamples (true);

    if (tutorialAwaitingLibrary)
    {
        tutorialAwaitingLibrary = false;
        tutorialActive = true;
        tutorialStepIndex = 0;
        captureTutorialTransientState();
    }

    updateOnboardingState();
    return true;
}

void TolvaneAudioProcessorEditor::openSampleFolderChooser()
{
    auto addChosen = [safeThis = juce::Component::SafePointer<TolvaneAudioProcessorEditor> (this)] (const juce::File& folder)
    {
        if (safeThis != nullptr && folder.isDirectory())
            safeThis->addSampleFoldersFromPaths ({ folder.getFullPathName() });
    };

    if (sampleFolderChooserLauncher != nullptr)
    {
        sampleFolderChooserLauncher (std::move (addChosen));
        return;
    }

    sampleFolderChooser = std::make_unique<juce::FileChooser> (
        "Add Sample Folder", juce::File::getSpecialLocation (juce::File::userHomeDirectory), "*", true, false, this);
    sampleFolderChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                      [addChosen, safeThis = juce::Component::SafePointer<TolvaneAudioProcessorEditor> (this)] (
                                          const juce::FileChooser& chooser)
                                      {
                                          addChosen (chooser.getResult());
                                          juce::MessageManager::callAsync ([safeThis]
                                          {
                                              if (safeThis != nullptr)
                                                  safeThis->sampleFolderChooser.reset();
                                          });
                                      });
    editorchoosers::raiseInWindowChoosers (*this, true);
}

namespace
{
template <typename Wanted>
Wanted* findDescendant (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* wanted = dynamic_cast<Wanted*> (child))
            return wanted;
        if (auto* deeper = findDescendant<Wanted> (*child))
            return deeper;
    }
    return nullptr;
}

// Return in the chooser's name box takes a typed folder at once; any other text keeps the box's own handling
// (a typed file or a partial name).
void takeTypedFolderOnReturn (juce::FileChooserDialogBox& box)
{
    auto* browser = findDescendant<juce::FileBrowserComponent> (box);
    auto* nameBox = browser != nullptr ? findDescendant<juce::TextEditor> (*browser) : nullptr;
    if (nameBox == nullptr || nameBox->getProperties().contains ("tolvaneTypedFolder"))
        return;

    nameBox->getProperties().set ("tolvaneTypedFolder", true);
    nameBox->onReturnKey = [safeBox = juce::Component::SafePointer<juce::FileChooserDialogBox> (&box), browser, nameBox,
                            usual = nameBox->onReturnKey]
    {
        if (safeBox != nullptr && nameBox->getText().isNotEmpty() && browser->getSelectedFile (0).isDirectory())
            safeBox->exitModalState (1);
        else if (usual != nullptr)
            usual();
    };
}
} // namespace

juce::Array<juce::Component*> editorchoosers::inWindowChoosers (juce::Component& window)
{
    juce::Array<juce::Component*> boxes;
    for (auto* child : window.getChildren())
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (child))
        {
            // Its drop shadow would ask the window system whether the window shows at every change among the
            // window's children: a round trip that holds queued input back.
            if (box->isDropShadowEnabled())
                box->setDropShadowEnabled (false);
            takeTypedFolderOnReturn (*box);
            boxes.add (box);
        }
    return boxes;
}

void editorchoosers::raiseInWindowChoosers (juce::Component& window, bool takeFocus)
{
    for (auto* box : inWindowChoosers (window))
        box->toFront (takeFocus);
}

// "ADD FOLDER" and the empty screen's "ADD DRUM LIBRARY" open the same chooser; the card's buttons move the
// tutorial; folders dragged onto the empty screen on GALAXY are taken.
void TolvaneAudioProcessorEditor::installOnboardingCallbacks()
{
    addFolderButton.onClick = [this] { openSampleFolderChooser(); };

    onboardingOverlay->onPrimaryAction = [this]
    {
        if (addFolderButton.onClick != nullptr)
            addFolderButton.onClick();
    };
    onboardingOverlay->onBack = [this] { retreatTutorial(); };
    onboardingOverlay->onNext = [this] { advanceTutorial(); };
    onboardingOverlay->onSkip = [this] { dismissTutorial (true); };
    onboardingOverlay->isInterestedInFiles = [this] (const juce::StringArray& paths)
    {
        return currentPage == GALAXY && audioProcessor.getSampleFolders().isEmpty()
               && ! normalizedDirectoryPathsFromDrag (paths).isEmpty();
    };
    onboardingOverlay->onFilesDropped = [this] (const juce::StringArray& paths) { return addSampleFoldersFromPaths (paths); };
}
