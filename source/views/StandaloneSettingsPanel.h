#pragma once

#include "editor/PluginEditor.h"

// The stand-alone app's audio and MIDI settings: a dimmed backdrop over the whole editor with a centred
// card of device choices, TEST, CLOSE, RESTART TUTORIAL, a status line and the credits. It works on the
// stand-alone wrapper's device manager and reports through three callbacks.
class TolvaneAudioProcessorEditor::StandaloneSettingsPanel : public juce::Component,
                                                            public juce::ChangeListener
{
public:
    using MidiOutputLister = std::function<juce::Array<juce::MidiDeviceInfo>()>;
    using WebsiteLauncher = std::function<bool (const juce::URL&)>;

    // midiOutputLister and websiteLauncher stand in for the platform's MIDI outputs and browser when set.
    StandaloneSettingsPanel (juce::AudioDeviceManager& manager, std::function<void()> audioStateCommitted,
                             std::function<void()> restartTutorialRequested,
                             std::function<void (bool)> visibilityChangedCallback,
                             MidiOutputLister midiOutputLister = nullptr, WebsiteLauncher websiteLauncher = nullptr);
    ~StandaloneSettingsPanel() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    juce::Rectangle<int> getCardBounds() const noexcept { return cardBounds; }
    static juce::Rectangle<int> computeCardBounds (juce::Rectangle<int> panelBounds);
    static juce::String getCreditsText();
    static juce::String getWebsiteFailureText();

    std::function<void()> onAudioStateCommitted, onRestartTutorial;
    std::function<void (bool visible)> onVisibilityChanged;

private:
    friend struct EditorTestAccess;

    void refreshFromDeviceState();
    void populateDeviceBox (SearchableComboBox& box, const juce::StringArray& names, bool input);
    void populateMidiOutputBox();
    void populateCurrentFormats();
    void populateInputRoutes();
    void updateStatusText();
    void updateStatusFromResult (const juce::String& result);
    void commitAudioState();
    void applySetup (const juce::AudioDeviceManager::AudioDeviceSetup& setup);
    // Applies the setup changed by the chosen item of a box over remembered choices; nothing while refilling.
    void applyChosenSetup (const SearchableComboBox& box, size_t numChoices,
                           const std::function<void (juce::AudioDeviceManager::AudioDeviceSetup&, size_t)>& change);
    void applyDeviceTypeSelection();
    void applyDeviceSelection (bool input);
    void applyMidiOutputSelection();
    void applyInputRouteSelection();
    void applySampleRateSelection();
    void applyBufferSizeSelection();
    void openWebsite();
    // The position of the box's selected item among the remembered choices; -1 when none applies.
    int selectedChoiceIndex (const SearchableComboBox& box, size_t numChoices) const;

    juce::AudioDeviceManager& deviceManager;
    juce::Label engineLabel, inputDeviceLabel, outputDeviceLabel, midiOutputLabel, inputRouteLabel, sampleRateLabel,
        bufferSizeLabel;
    juce::Label statusLabel, creditsLabel, versionLabel;
    SearchableComboBox deviceTypeBox, inputDeviceBox, outputDeviceBox, midiOutputBox, inputRouteBox, sampleRateBox,
        bufferSizeBox;
    juce::TextButton testButton { "TEST" }, closeButton { "CLOSE" }, restartTutorialButton { "RESTART TUTORIAL" },
        websiteButton;
    juce::Rectangle<int> cardBounds;
    int dividerY = 0;
    bool isRefreshing = false;
    juce::String statusError;
    std::vector<juce::String> deviceTypeNames;
    std::vector<double> sampleRateChoices;
    std::vector<int> bufferSizeChoices;
    std::vector<juce::BigInteger> inputRoutes;
    juce::Array<juce::MidiDeviceInfo> midiOutputDevices;
    MidiOutputLister listMidiOutputs;
    WebsiteLauncher launchWebsite;
};
