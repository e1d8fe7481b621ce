// The framework's stand-alone window comes first: its members share names with the editor palette.
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "editor/PluginEditor.h"

#include "arrangement/ExportDialogs.h"
#include "views/EditorViews.h"

using namespace tolvane::palette;

// Navigation and window-level handlers: page tabs, the ORBIT view switch, undo and redo, half tempo, the
// two dialog launchers, the plug-in settings menu and the stand-alone shell.

namespace
{
    // The maker's web site is fixed when the program is built; nothing the user loads can change it.
    constexpr const char* makerWebsiteAddress = "https://tolvane.com/meridune";
}

// Both the address that gets opened and the host name shown to the user come from this one method,
// so the two can't drift apart.
juce::URL TolvaneAudioProcessorEditor::getMakerWebsiteUrl()
{
    return juce::URL (makerWebsiteAddress);
}

juce::String TolvaneAudioProcessorEditor::getMakerWebsiteHostName()
{
    // Only the host part is kept, without scheme or path, which is short enough for a menu item
    // and a warning text.
    return getMakerWebsiteUrl().getDomain();
}

// Each handler slot holds one function, so calling this again replaces the handlers instead of
// stacking a second set.
void TolvaneAudioProcessorEditor::configureShellHandlers()
{
    const std::pair<juce::TextButton*, Page> tabs[] { { &galaxyTabButton, GALAXY }, { &bridgeTabButton, BRIDGE },
                                                      { &orbitTabButton, ORBIT }, { &labTabButton, LAB } };
    // The init-capture page = page is needed because a structured binding can't be captured
    // directly by a C++17 lambda. The loops below repeat the pattern for the same reason.
    for (auto [button, page] : tabs)
        button->onClick = [this, page = page] { selectPage (page); };

    for (auto [button, mode] : { std::pair { &ringsViewButton, 0 }, std::pair { &gridViewButton, 1 } })
        button->onClick = [this, mode = mode]
        {
            // Mode 0 is the rings view and 1 the grid. It is stored first so that the control
            // sync, page state and layout calls after it work from the new mode.
            orbitViewMode = mode;
            syncStepGridControls();
            updatePageState();
            resized();
            repaint();
        };

    // The length can be picked from the list or typed. For a listed item its ID is itself the step
    // count; for typed text the ID is 0 and the digits are read instead.
    gridLengthBox.onChange = [this]
    {
        int steps = gridLengthBox.getSelectedId();
        if (steps < 1)
        {
            // Only a few digits can name a step count; a longer run would overflow the text reader.
            const auto digits = gridLengthBox.getText().retainCharacters ("0123456789").trimCharactersAtStart ("0");
            // "32 steps" gives 32 and "0016" gives 16. "123456" has six digits, so it becomes
            // 9999. Text without digits gives 0, which the next statement raises to 4.
            steps = digits.length() > 4 ? 9999 : digits.getIntValue();
        }

        // Four steps is the lower limit. There is no upper limit here, so a value such as 9999
        // goes on to the sequencers as it is.
        stepGridVisibleStepCount = juce::jmax (4, steps);
        if (coreStepGridSequencer != nullptr)
            coreStepGridSequencer->setVisibleStepCount (stepGridVisibleStepCount);
        if (shadowStepGridSequencer != nullptr)
            shadowStepGridSequencer->setVisibleStepCount (stepGridVisibleStepCount);
        // The core grid's own value is read back after the set, so the stored count follows
        // whatever length that component settled on. Without a core grid the requested count
        // stands.
        if (coreStepGridSequencer != nullptr)
            stepGridVisibleStepCount = coreStepGridSequencer->getVisibleStepCount();

        syncStepGridControls();
        resized();
        repaint();
    };

    undoButton.onClick = [this] { audioProcessor.undoStateChange(); };
    redoButton.onClick = [this] { audioProcessor.redoStateChange(); };

    topBarRenderButton.onClick = [this] { openRenderDialog(); };
    stripRenderButton.onClick = [this] { openRenderDialog(); };
    stripMidiButton.onClick = [this] { openMidiDialog(); };
    topBarSettingsButton.onClick = [this] { showPluginSettingsMenu(); };
    // The strip button has two roles: in the stand-alone program it opens and closes the settings
    // panel, inside a host it shows the same menu as the top bar button.
    stripSettingsButton.onClick = [this]
    {
        if (isStandaloneShellVisible())
            toggleStandaloneSettingsPanel();
        else
            showPluginSettingsMenu();
    };

    standaloneTransportButton.onClick = [this]
    {
        // The processor owns the running state. The handler flips it there first, then refreshes
        // the button, so the button is updated after the change.
        audioProcessor.setStandaloneTransportRunning (! audioProcessor.isStandaloneTransportRunning());
        updateStandaloneTransportButton();
        repaint();
    };
    standaloneMinimiseButton.onClick = [this]
    {
        // The lookup gives null inside a host, where the click then does nothing.
        if (auto* window = findStandaloneWindow())
        {
            if (auto* peer = window->getPeer())
                peer->setMinimised (true);
            else
                window->setMinimised (true);
        }
    };
    standaloneCloseButton.onClick = [this]
    {
        // This takes the framework's normal close route, which stores the plug-in state before the
        // application quits. Deleting or hiding the window here would bypass that.
        if (auto* window = findStandaloneWindow())
            window->closeButtonPressed();
    };
    beatboxInputButton.onClick = [this] { showBeatboxInputSelector(); };
    galaxyDockButton.onClick = [this] { triggerGalaxyDockAction(); };
    galaxyExpandButton.onClick = [this] { triggerGalaxyDockAction(); };

    for (auto [button, filter] : { std::pair { &spaceFilterAllButton, SpaceViewFilter::All },
                                   std::pair { &spaceFilterFavoritesButton, SpaceViewFilter::Favourites },
                                   std::pair { &spaceFilterHistoryButton, SpaceViewFilter::History } })
        button->onClick = [this, filter = filter]
        {
            // The filter changes before the buttons and the sample list are refreshed, otherwise
            // both would be rebuilt for the previous choice.
            spaceViewFilter = filter;
            updateSpaceFilterButtons();
            refreshVisibleSamples (true);
        };

    for (auto [button, variation] : { std::pair { &generateGrooveButton, false }, std::pair { &mutateButton, true } })
        button->onClick = [this, variation = variation]
        {
            // The snapshot has to come before the request, so that undo returns to the groove as
            // it was before generation. The two buttons differ just in the flag: false for
            // generate, true for mutate.
            audioProcessor.captureUndoSnapshot();
            audioProcessor.requestGrooveGeneration (variation);
            updateGenerationEditLock (true);
        };

    shadowToggleButton.onClick = [this]
    {
        audioProcessor.setShadowEnabled (! audioProcessor.isShadowEnabled());
        applyChangedProcessorViewState();
    };
}

//============================================================================== dialogs
void TolvaneAudioProcessorEditor::launchDialog (const juce::String& title, std::unique_ptr<juce::Component> content)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = title;
    // Ownership passes from the unique_ptr to the launch options, and from there to the dialog
    // window, so the content lives as long as its window.
    options.content.setOwned (content.release());
    options.componentToCentreAround = this;
    options.dialogBackgroundColour = juce::Colour (0xff050811u);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;
    // launchAsync returns at once and the window deletes itself when dismissed. The editor
    // therefore keeps track of the pointer but must not delete the dialog through it later.
    trackDialog (options.launchAsync());
}

// Entries of dialogs that have gone compare equal to null. They are dropped whenever a new dialog
// is tracked, so the list doesn't grow with every dialog opened: two closed entries and one open
// one become two entries after the next launch.
void TolvaneAudioProcessorEditor::trackDialog (juce::DialogWindow* window)
{
    openDialogs.erase (std::remove_if (openDialogs.begin(), openDialogs.end(),
                                       [] (const auto& dialog) { return dialog == nullptr; }),
                       openDialogs.end());
    if (window != nullptr)
        openDialogs.emplace_back (window);
}

void TolvaneAudioProcessorEditor::openRenderDialog()
{
    launchDialog ("Export WAV & MIDI", std::make_unique<ExportDialogContent> (audioProcessor));
}

void TolvaneAudioProcessorEditor::openMidiDialog()
{
    launchDialog ("MIDI Routing & Export", std::make_unique<MidiDialogContent> (audioProcessor));
}

//============================================================================== settings menu
void TolvaneAudioProcessorEditor::showPluginSettingsMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Settings");
    // These IDs must match the tests in handlePluginSettingsMenuResult. ID 0 can't be used for an
    // item, because the menu reports 0 when it is dismissed without a choice.
    menu.addItem (1, "Restart Tutorial");
    menu.addItem (2, "Open " + getMakerWebsiteHostName());

    // The menu hangs from whichever settings button is on screen, the strip's first, with the
    // whole editor as fallback. isShowing also takes hidden parents into account, which isVisible
    // would not.
    juce::Component* anchor = this;
    if (stripSettingsButton.isShowing())
        anchor = &stripSettingsButton;
    else if (topBarSettingsButton.isShowing())
        anchor = &topBarSettingsButton;

    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (anchor)
                             .withMinimumWidth (360)
                             .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards);

    // The menu answers later, possibly after the editor has been closed, so the callback holds a
    // pointer that turns null when the editor is deleted.
    juce::Component::SafePointer<TolvaneAudioProcessorEditor> safeThis (this);
    menu.showMenuAsync (options, [safeThis] (int result)
    {
        if (safeThis != nullptr)
            safeThis->handlePluginSettingsMenuResult (result);
    });
}

void TolvaneAudioProcessorEditor::handlePluginSettingsMenuResult (int result)
{
    if (result == 1)
    {
        restartTutorial();
    }
    else if (result == 2)
    {
        // A launcher that was never set counts as a failed launch, so the user sees the warning
        // instead of a click without effect.
        const bool opened = websiteLauncher != nullptr && websiteLauncher (getMakerWebsiteUrl());
        if (! opened)
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Open Website",
                                                    "Could not open " + getMakerWebsiteHostName()
                                                        + " in the default browser.");
    }
}

//============================================================================== stand-alone shell
bool TolvaneAudioProcessorEditor::isStandaloneShellVisible() const
{
    // This asks how the plug-in was loaded, not whether a window exists. It can be true while
    // findStandaloneWindow still returns null, for instance before the editor has been placed in
    // its window, so callers check both.
    return juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone;
}

juce::StandaloneFilterWindow* TolvaneAudioProcessorEditor::findStandaloneWindow() const
{
    // The cast fails inside a host, where the top-level component is something else, and for an
    // editor without a parent, which is its own top level. The parent search then covers a
    // stand-alone window nested in another component.
    if (auto* window = dynamic_cast<juce::StandaloneFilterWindow*> (getTopLevelComponent()))
        return window;
    return findParentComponentOfClass<juce::StandaloneFilterWindow>();
}

// The utility strip is the stand-alone window's title strip: the framework's own title bar, its buttons and
// its "Options" button go, so the window shows one strip with one close button.
void TolvaneAudioProcessorEditor::adoptStandaloneWindowTitleStrip()
{
    if (! isStandaloneShellVisible())
        return;

    // This has an effect only once the editor sits inside its window; called earlier, it leaves
    // everything as it is.
    auto* window = findStandaloneWindow();
    if (window == nullptr)
        return;

    // Only direct children of the window are visited, so the editor's own buttons, which lie
    // deeper, stay visible.
    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            button->setVisible (false);

    // The framework mutes the input against a feedback loop and shows a notice strip above the editor. The
    // processor never passes its input to the output (it only feeds beatbox capture and the meter), so the
    // microphone stays open and the settings panel's input route is the only input control.
    if (auto* holder = window->getPluginHolder())
        holder->getMuteInputValue().setValue (false);

    // A native title bar reports height 0, so the height alone would miss it. When the bar has
    // already been removed both tests fail, and a repeated call doesn't disturb the layout again.
    if (window->getTitleBarHeight() > 0 || window->isUsingNativeTitleBar())
    {
        // The window lays its content out again on the way; the editor keeps its own size.
        const auto width = getWidth(), height = getHeight();
        // The native bar goes first, because the button set and the height apply to the bar that
        // the framework draws itself.
        window->setUsingNativeTitleBar (false);
        window->setTitleBarButtonsRequired (0, false);
        window->setTitleBarHeight (0);
        setSize (width, height);
    }
}

juce::String TolvaneAudioProcessorEditor::getStandaloneInputDeviceName() const
{
    if (auto* window = findStandaloneWindow())
    {
        auto& manager = window->getDeviceManager();
        // The chosen input's name is preferred. If the setup names none, the name of the open
        // device stands in, and with no window or no device the result is empty.
        const auto name = manager.getAudioDeviceSetup().inputDeviceName;
        if (name.isNotEmpty())
            return name;
        if (auto* device = manager.getCurrentAudioDevice())
            return device->getName();
    }
    return {};
}

// The panel is built when first shown and afterwards merely hidden, so it is reused. The parameter
// is lowered to false wherever showing isn't possible, so the button at the end reflects what
// happened, not what was asked for.
void TolvaneAudioProcessorEditor::setStandaloneSettingsVisible (bool visible)
{
    if (! isStandaloneShellVisible())
        visible = false;

    if (visible && standaloneSettingsPanel == nullptr)
    {
        if (auto* window = findStandaloneWindow())
        {
            // The panel keeps these callbacks, and each checks the weak pointer before it touches
            // the editor.
            juce::Component::SafePointer<TolvaneAudioProcessorEditor> safeThis (this);
            standaloneSettingsPanel = std::make_unique<StandaloneSettingsPanel> (
                window->getDeviceManager(),
                [safeThis]
                {
                    // Each link of this chain can be absent, and the device settings are saved
                    // only when the editor, its window and the plug-in holder are all there.
                    if (safeThis != nullptr)
                        if (auto* w = safeThis->findStandaloneWindow())
                            if (auto* holder = w->getPluginHolder())
                                holder->saveAudioDeviceState();
                },
                [safeThis]
                {
                    if (safeThis != nullptr)
                    {
                        // The panel covers the whole editor, so it is hidden before the tutorial
                        // starts.
                        safeThis->setStandaloneSettingsVisible (false);
                        safeThis->restartTutorial();
                    }
                },
                [safeThis] (bool shown)
                {
                    if (safeThis != nullptr)
                    {
                        // A notification here would count as a click on the button, whose handler
                        // toggles the panel again.
                        safeThis->stripSettingsButton.setToggleState (shown, juce::dontSendNotification);
                        safeThis->repaint();
                    }
                },
                nullptr,
                [safeThis] (const juce::URL& url)
                {
                    // A missing editor or launcher yields false, the same answer as a launch that
                    // failed.
                    return safeThis != nullptr && safeThis->websiteLauncher != nullptr && safeThis->websiteLauncher (url);
                });
            standaloneSettingsPanel->setAlwaysOnTop (true);
            addAndMakeVisible (*standaloneSettingsPanel);
        }
    }

    // Without a stand-alone window there was no device manager to build the panel from, so the
    // request ends as hidden.
    if (visible && standaloneSettingsPanel == nullptr)
        visible = false;

    if (standaloneSettingsPanel != nullptr)
    {
        // The bounds are set on every call, since the editor may have changed size while the panel
        // was hidden.
        standaloneSettingsPanel->setBounds (getLocalBounds());
        standaloneSettingsPanel->setVisible (visible);
        if (visible)
            restoreOverlayStacking();
    }

    stripSettingsButton.setToggleState (visible, juce::dontSendNotification);
    repaint();
}

void TolvaneAudioProcessorEditor::toggleStandaloneSettingsPanel()
{
    // A panel that has not been built yet counts as hidden, so the first toggle shows it.
    setStandaloneSettingsVisible (standaloneSettingsPanel == nullptr || ! standaloneSettingsPanel->isVisible());
}

void TolvaneAudioProcessorEditor::showBeatboxInputSelector()
{
    // The input choice is part of the settings panel, so this button shares its toggle and a
    // second click closes the panel. Inside a host no panel appears.
    toggleStandaloneSettingsPanel();
}

void TolvaneAudioProcessorEditor::startStandaloneWindowDrag (const juce::MouseEvent& event)
{
    // Positions are converted to the window's coordinates, because it is the window that moves,
    // not the editor inside it.
    if (auto* window = findStandaloneWindow())
        windowDragger.startDraggingComponent (window, event.getEventRelativeTo (window));
}

void TolvaneAudioProcessorEditor::continueStandaloneWindowDrag (const juce::MouseEvent& event)
{
    // Passing the window's constrainer keeps its position limits in force during the drag.
    if (auto* window = findStandaloneWindow())
        windowDragger.dragComponent (window, event.getEventRelativeTo (window), window->getConstrainer());
}

void TolvaneAudioProcessorEditor::mouseDown (const juce::MouseEvent& event)
{
    if (standaloneDragArea.contains (event.getPosition()))
        startStandaloneWindowDrag (event);
}

void TolvaneAudioProcessorEditor::mouseDrag (const juce::MouseEvent& event)
{
    // The test uses where the button went down, not where the pointer is now. A drag begun in the
    // strip goes on after the pointer leaves it, and one begun elsewhere never moves the window,
    // which matches the test in mouseDown.
    if (standaloneDragArea.contains (event.getMouseDownPosition()))
        continueStandaloneWindowDrag (event);
}
