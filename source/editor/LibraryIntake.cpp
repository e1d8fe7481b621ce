#include "editor/PluginEditor.h"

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
                                      [this, addChosen] (const juce::FileChooser& chooser)
                                      {
                                          const auto chosen = chooser.getResult();
                                          addChosen (chosen);
                                          sampleFolderChooser.reset();
                                      });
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
