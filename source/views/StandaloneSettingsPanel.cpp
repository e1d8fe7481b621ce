/*
 * Lets the user pick the driver type, devices, input channels, formats and MIDI output, and keeps
 * the card in step with the juce::AudioDeviceManager, which holds the real state. A box's onChange
 * calls an apply method, which changes the manager, runs the commit callback and refills the boxes
 * from what the manager then reports. Changes made elsewhere come in through the change listener
 * and lead to the same refill. Lists filled during a refill map item ids back to values, so each
 * must be rebuilt along with its box. An error text replaces the status summary until it is
 * cleared.
 */
#include "views/StandaloneSettingsPanel.h"

using namespace tolvane::palette;
using Panel = TolvaneAudioProcessorEditor::StandaloneSettingsPanel;

// The stand-alone app's audio settings. Every refill of the boxes happens under isRefreshing, so the
// framework's own change notifications during a refill apply nothing.

namespace
{
juce::String sampleRateText (double rate)
{
    // Rounds for display, so 44099.99 reads "44100 Hz". The same function writes the list items
    // and the current value, which lets the two texts match.
    return juce::String ((juce::int64) std::llround (rate)) + " Hz";
}

juce::String bufferSizeText (int size)
{
    return juce::String (size) + " samples";
}
} // namespace

// The manager must outlive the panel, as the destructor still unregisters from it. Any of the
// callbacks may be empty: each is tested before use, and the MIDI lister and website launcher then
// fall back to JUCE's own calls.
Panel::StandaloneSettingsPanel (juce::AudioDeviceManager& manager, std::function<void()> audioStateCommitted,
                                std::function<void()> restartTutorialRequested,
                                std::function<void (bool)> visibilityChangedCallback, MidiOutputLister midiOutputLister,
                                WebsiteLauncher websiteLauncher)
    : onAudioStateCommitted (std::move (audioStateCommitted)),
      onRestartTutorial (std::move (restartTutorialRequested)),
      onVisibilityChanged (std::move (visibilityChangedCallback)),
      deviceManager (manager),
      listMidiOutputs (std::move (midiOutputLister)),
      launchWebsite (std::move (websiteLauncher))
{
    const std::pair<juce::Label*, const char*> sections[] {
        { &engineLabel, "AUDIO ENGINE" },   { &inputDeviceLabel, "INPUT DEVICE" }, { &outputDeviceLabel, "OUTPUT DEVICE" },
        { &midiOutputLabel, "MIDI OUTPUT" }, { &inputRouteLabel, "ACTIVE INPUT" }, { &sampleRateLabel, "SAMPLE RATE" },
        { &bufferSizeLabel, "BUFFER SIZE" },
    };
    for (auto [label, text] : sections)
    {
        label->setText (text, juce::dontSendNotification);
        label->setJustificationType (juce::Justification::centredLeft);
        label->setColour (juce::Label::textColourId, juce::Colour (0xff98a5c8u));
        label->setFont (TolvaneLookAndFeel::makeDisplayFont (8.4f, juce::Font::bold, 0.08f));
    }

    for (auto* box : { &deviceTypeBox, &inputDeviceBox, &outputDeviceBox, &midiOutputBox, &inputRouteBox,
                       &sampleRateBox, &bufferSizeBox })
    {
        box->setJustificationType (juce::Justification::centredLeft);
        box->setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xd010192bu));
        box->setColour (juce::ComboBox::outlineColourId, juce::Colour (0x24eff1ffu));
        box->setColour (juce::ComboBox::textColourId, textColour);
        box->setColour (juce::ComboBox::arrowColourId, dimTextColour);
        box->getProperties().set (tolvane::skin::comboFontHeight, 10.0);
        box->getProperties().set (tolvane::skin::comboUseEllipsis, true);
    }

    websiteButton.setButtonText (TolvaneAudioProcessorEditor::getMakerWebsiteHostName().toUpperCase());
    for (auto* button : { &testButton, &closeButton, &restartTutorialButton, &websiteButton })
    {
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff10192bu));
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffeff5ffu));
        button->setColour (juce::TextButton::textColourOffId, textColour);
        button->setColour (juce::TextButton::textColourOnId, juce::Colour (0xff0b1220u));
        button->getProperties().set (tolvane::skin::compactGlyphButton, false);
    }

    const std::tuple<juce::Label*, juce::String, juce::Colour, juce::Font> lines[] {
        { &statusLabel, {}, juce::Colour (0xffdbeafeu), TolvaneLookAndFeel::makeDisplayFont (8.6f, juce::Font::plain, 0.01f) },
        { &creditsLabel, getCreditsText(), textColour, TolvaneLookAndFeel::makeDisplayFont (9.6f, juce::Font::bold, 0.05f) },
        { &versionLabel, "Version " JucePlugin_VersionString, juce::Colour (0xff94a3b8u),
          TolvaneLookAndFeel::makeDisplayFont (8.6f, juce::Font::plain, 0.02f) },
    };
    for (const auto& [label, text, colour, font] : lines)
    {
        label->setText (text, juce::dontSendNotification);
        label->setJustificationType (juce::Justification::centredLeft);
        label->setColour (juce::Label::textColourId, colour);
        label->setFont (font);
        // A minimum scale of 1 keeps these lines from being squeezed sideways when space is short.
        label->setMinimumHorizontalScale (1.0f);
    }

    restartTutorialButton.setTooltip ("Restart the Meridune tutorial from the first step.");
    websiteButton.setTooltip ("Opens " + TolvaneAudioProcessorEditor::getMakerWebsiteHostName()
                              + " in the default browser.");

    // The panel takes clicks itself so that mouseDown sees those beside the card, and wants
    // keyboard focus so that keyPressed gets Escape.
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    for (auto [label, text] : sections)
        addAndMakeVisible (*label);
    for (auto* component : std::initializer_list<juce::Component*> {
             &statusLabel, &creditsLabel, &versionLabel, &deviceTypeBox, &inputDeviceBox, &outputDeviceBox,
             &midiOutputBox, &inputRouteBox, &sampleRateBox, &bufferSizeBox, &testButton, &closeButton,
             &restartTutorialButton, &websiteButton })
        addAndMakeVisible (*component);

    deviceTypeBox.onChange = [this] { applyDeviceTypeSelection(); };
    inputDeviceBox.onChange = [this] { applyDeviceSelection (true); };
    outputDeviceBox.onChange = [this] { applyDeviceSelection (false); };
    midiOutputBox.onChange = [this] { applyMidiOutputSelection(); };
    inputRouteBox.onChange = [this] { applyInputRouteSelection(); };
    sampleRateBox.onChange = [this] { applySampleRateSelection(); };
    bufferSizeBox.onChange = [this] { applyBufferSizeSelection(); };
    testButton.onClick = [this] { deviceManager.playTestSound(); };
    closeButton.onClick = [this] { setVisible (false); };
    restartTutorialButton.onClick = [this]
    {
        if (onRestartTutorial != nullptr)
            onRestartTutorial();
    };
    websiteButton.onClick = [this] { openWebsite(); };

    // Listening and the first refill come last, when the boxes are children of the panel and their
    // handlers are in place.
    deviceManager.addChangeListener (this);
    refreshFromDeviceState();
}

Panel::~StandaloneSettingsPanel()
{
    // Unregisters first, so that no device change can call into a panel that is going away, then
    // commits the state one last time.
    deviceManager.removeChangeListener (this);
    if (onAudioStateCommitted != nullptr)
        onAudioStateCommitted();
}

juce::String Panel::getCreditsText()
{
    return "Tolvane Meridune  by  Tolvane";
}

juce::String Panel::getWebsiteFailureText()
{
    return "Could not open " + TolvaneAudioProcessorEditor::getMakerWebsiteHostName() + " in the default browser.";
}

//============================================================================== refresh
void Panel::refreshFromDeviceState()
{
    // A refresh that is triggered from within a refresh returns at once. The scoped setter puts
    // the flag back on every way out, so an early return added later cannot leave the boxes dead.
    if (isRefreshing)
        return;
    const juce::ScopedValueSetter<bool> refreshing (isRefreshing, true);

    deviceTypeNames.clear();
    deviceTypeBox.clear (juce::dontSendNotification);
    const auto& types = deviceManager.getAvailableDeviceTypes();
    for (int i = 0; i < types.size(); ++i)
    {
        deviceTypeNames.push_back (types[i]->getTypeName());
        // Item ids start at 1 because JUCE uses 0 for "nothing selected"; selectedChoiceIndex
        // takes the 1 off again.
        deviceTypeBox.addItem (types[i]->getTypeName(), i + 1);
    }

    const bool severalTypes = types.size() > 1;
    // Compared before setVisible, since afterwards the two would be equal. The constructor makes
    // the box visible, so on a system with one driver type the first refresh hides the row and
    // lays out again.
    const bool relayout = deviceTypeBox.isVisible() != severalTypes;
    deviceTypeBox.setVisible (severalTypes);
    engineLabel.setVisible (severalTypes);
    const auto currentTypeName = deviceManager.getCurrentAudioDeviceType();
    if (currentTypeName.isNotEmpty())
        deviceTypeBox.setText (currentTypeName, juce::dontSendNotification);

    juce::StringArray outputNames, inputNames;
    if (auto* type = deviceManager.getCurrentDeviceTypeObject())
    {
        // JUCE requires a scan before device names are asked for; repeating it on each refresh
        // also picks up devices plugged in since the last one.
        type->scanForDevices();
        outputNames = type->getDeviceNames (false);
        inputNames = type->getDeviceNames (true);
    }
    populateDeviceBox (outputDeviceBox, outputNames, false);
    populateDeviceBox (inputDeviceBox, inputNames, true);

    // Must run before updateStatusText, which looks up the MIDI device's name in the list filled
    // here.
    populateMidiOutputBox();
    populateCurrentFormats();
    populateInputRoutes();
    updateStatusText();

    if (relayout)
        resized();
}

// Skipping empty names leaves gaps in the ids. That does no harm here because applyDeviceSelection
// goes by the box's text and not by its id.
void Panel::populateDeviceBox (SearchableComboBox& box, const juce::StringArray& names, bool input)
{
    const auto setup = deviceManager.getAudioDeviceSetup();
    box.clear (juce::dontSendNotification);
    for (int i = 0; i < names.size(); ++i)
        if (names[i].isNotEmpty())
            box.addItem (names[i], i + 1);

    auto name = input ? setup.inputDeviceName : setup.outputDeviceName;
    if (name.isEmpty())
        if (auto* device = deviceManager.getCurrentAudioDevice())
            name = device->getName();
    box.setText (name.isNotEmpty() ? name : juce::String ("None"), juce::dontSendNotification);
}

void Panel::populateMidiOutputBox()
{
    // The list is kept as a member because the item ids point into it: id 1 is "None" and device i
    // has id i + 2, so the third device has id 4. applyMidiOutputSelection undoes the same offset,
    // and both must change together.
    midiOutputDevices = listMidiOutputs != nullptr ? listMidiOutputs() : juce::MidiOutput::getAvailableDevices();
    midiOutputBox.clear (juce::dontSendNotification);
    midiOutputBox.addItem ("None", 1);
    for (int i = 0; i < midiOutputDevices.size(); ++i)
        if (midiOutputDevices[i].name.isNotEmpty())
            midiOutputBox.addItem (midiOutputDevices[i].name, i + 2);

    const auto identifier = deviceManager.getDefaultMidiOutputIdentifier();
    if (identifier.isEmpty())
    {
        midiOutputBox.setSelectedId (1, juce::dontSendNotification);
        return;
    }
    // Matches by identifier, so two devices with the same name are still told apart.
    for (int i = 0; i < midiOutputDevices.size(); ++i)
        if (midiOutputDevices[i].identifier == identifier)
        {
            midiOutputBox.setSelectedId (i + 2, juce::dontSendNotification);
            return;
        }
    // The chosen device is not in the list, for example because it is unplugged. The box says so,
    // while the manager keeps the identifier.
    midiOutputBox.setText ("Unavailable MIDI Output", juce::dontSendNotification);
}

// Fills each value list in step with its box, so the item with id n stands for element n - 1. The
// exact rate is kept in the list, and a choice thus sends the device its own value and not the
// rounded text.
void Panel::populateCurrentFormats()
{
    sampleRateChoices.clear();
    bufferSizeChoices.clear();
    sampleRateBox.clear (juce::dontSendNotification);
    bufferSizeBox.clear (juce::dontSendNotification);

    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        for (auto rate : device->getAvailableSampleRates())
        {
            sampleRateChoices.push_back (rate);
            sampleRateBox.addItem (sampleRateText (rate), (int) sampleRateChoices.size());
        }
        for (auto size : device->getAvailableBufferSizes())
        {
            bufferSizeChoices.push_back (size);
            bufferSizeBox.addItem (bufferSizeText (size), (int) bufferSizeChoices.size());
        }
    }

    const auto setup = deviceManager.getAudioDeviceSetup();
    // A rate or size that is not set leaves the box blank. The values come from the setup, so they
    // can be shown even when no device is open and the lists are empty.
    if (setup.sampleRate > 0.0)
        sampleRateBox.setText (sampleRateText (setup.sampleRate), juce::dontSendNotification);
    if (setup.bufferSize >= 1)
        bufferSizeBox.setText (bufferSizeText (setup.bufferSize), juce::dontSendNotification);
}

// Builds one route per channel, then one per pair of neighbours, each as a bit mask stored in the
// order of the item ids. Four channels give mono ids 1 to 4, then 1+2 as id 5 and 3+4 as id 6.
void Panel::populateInputRoutes()
{
    inputRoutes.clear();
    inputRouteBox.clear (juce::dontSendNotification);

    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
    {
        inputRouteBox.setText ("No input device", juce::dontSendNotification);
        return;
    }

    const auto names = device->getInputChannelNames();
    const int channels = names.size();
    for (int i = 0; i < channels; ++i)
    {
        juce::BigInteger route;
        route.setBit (i);
        inputRoutes.push_back (route);
        inputRouteBox.addItem ("Mono " + juce::String (i + 1) + "  /  " + names[i], (int) inputRoutes.size());
    }
    // Steps by two, so pairs do not overlap, and an odd last channel gets no pair: three channels
    // offer 1+2 but not 2+3.
    for (int i = 0; i + 1 < channels; i += 2)
    {
        juce::BigInteger route;
        route.setRange (i, 2, true);
        inputRoutes.push_back (route);
        inputRouteBox.addItem ("Stereo " + juce::String (i + 1) + "+" + juce::String (i + 2), (int) inputRoutes.size());
    }

    if (inputRoutes.empty())
    {
        inputRouteBox.setText ("No input channels", juce::dontSendNotification);
        return;
    }

    const auto setup = deviceManager.getAudioDeviceSetup();
    // With default channels in use the setup's own mask does not tell what is open, so the device
    // is asked instead. The device is also asked when the mask is empty.
    auto active = setup.useDefaultInputChannels ? device->getActiveInputChannels() : setup.inputChannels;
    if (active.isZero())
        active = device->getActiveInputChannels();

    // An active mask that equals no route shows the first mono entry. This is display alone: no
    // notification is sent, so the setup stays as it is.
    int id = 1;
    for (size_t i = 0; i < inputRoutes.size(); ++i)
        if (inputRoutes[i] == active)
        {
            id = (int) i + 1;
            break;
        }
    inputRouteBox.setSelectedId (id, juce::dontSendNotification);
}

void Panel::updateStatusText()
{
    // An error hides the summary through later refreshes, until a setup succeeds or a MIDI output
    // is chosen.
    if (statusError.isNotEmpty())
    {
        statusLabel.setText (statusError, juce::dontSendNotification);
        return;
    }

    const auto setup = deviceManager.getAudioDeviceSetup();
    // Stays "None" both when no output is set and when the set one is not in the list.
    juce::String midiName ("None");
    const auto midiIdentifier = deviceManager.getDefaultMidiOutputIdentifier();
    for (const auto& output : midiOutputDevices)
        if (midiIdentifier.isNotEmpty() && output.identifier == midiIdentifier)
            midiName = output.name;

    statusLabel.setText (joinUiFragments ({ setup.inputDeviceName.isNotEmpty() ? "Input " + setup.inputDeviceName : juce::String ("No input"),
                                            setup.outputDeviceName.isNotEmpty() ? "Output " + setup.outputDeviceName : juce::String ("No output"),
                                            "MIDI " + midiName, sampleRateText (setup.sampleRate),
                                            bufferSizeText (setup.bufferSize) },
                                          "  /  "),
                         juce::dontSendNotification);
}

void Panel::updateStatusFromResult (const juce::String& result)
{
    // JUCE returns an empty string on success, which clears an earlier error. The label itself
    // changes when updateStatusText next runs.
    statusError = result.isEmpty() ? juce::String() : "Audio setup error: " + result;
}

void Panel::commitAudioState()
{
    if (onAudioStateCommitted != nullptr)
        onAudioStateCommitted();
}

//============================================================================== applying a choice
int Panel::selectedChoiceIndex (const SearchableComboBox& box, size_t numChoices) const
{
    // Turns an id into a list index, or -1 if nothing usable is selected. With three choices, id 3
    // gives 2, while id 0 (text that matches no item) and id 4 both give -1.
    const int index = box.getSelectedId() - 1;
    return index >= 0 && (size_t) index < numChoices ? index : -1;
}

// The result must be stored before the refresh, because the refresh writes the status line from
// it. Commit and refresh run after a failure too, so the boxes go back to what the manager really
// uses. Passing true marks the setup as the user's own choice, which JUCE includes in its saved
// state.
void Panel::applySetup (const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    updateStatusFromResult (deviceManager.setAudioDeviceSetup (setup, true));
    commitAudioState();
    refreshFromDeviceState();
}

void Panel::applyDeviceTypeSelection()
{
    const int index = isRefreshing ? -1 : selectedChoiceIndex (deviceTypeBox, deviceTypeNames.size());
    if (index < 0)
        return;

    // The call returns no error text, so statusError is left alone on this path. The refresh then
    // rebuilds the lists, as another driver type brings its own devices.
    deviceManager.setCurrentAudioDeviceType (deviceTypeNames[(size_t) index], true);
    commitAudioState();
    refreshFromDeviceState();
}

void Panel::applyDeviceSelection (bool input)
{
    if (isRefreshing)
        return;

    const auto name = (input ? inputDeviceBox : outputDeviceBox).getText();
    if (name.isEmpty())
        return;

    auto setup = deviceManager.getAudioDeviceSetup();
    if (input)
    {
        setup.inputDeviceName = name;
        // A channel mask picked for the previous device need not fit the new one, so the device
        // starts with its default channels. The output side does the same.
        setup.useDefaultInputChannels = true;
    }
    else
    {
        setup.outputDeviceName = name;
        setup.useDefaultOutputChannels = true;
    }
    applySetup (setup);
}

// Shared path for the boxes that change one part of the setup. It starts from the manager's
// current setup, so whatever change does not touch keeps its value. The change runs before
// applySetup, whose refresh rebuilds the list that index points into.
void Panel::applyChosenSetup (const SearchableComboBox& box, size_t numChoices,
                              const std::function<void (juce::AudioDeviceManager::AudioDeviceSetup&, size_t)>& change)
{
    const int index = isRefreshing ? -1 : selectedChoiceIndex (box, numChoices);
    if (index < 0)
        return;

    auto setup = deviceManager.getAudioDeviceSetup();
    change (setup, (size_t) index);
    applySetup (setup);
}

void Panel::applyInputRouteSelection()
{
    applyChosenSetup (inputRouteBox, inputRoutes.size(), [this] (auto& setup, size_t index)
    {
        setup.inputChannels = inputRoutes[index];
        // With this flag left on, JUCE would open its default channels and ignore the mask.
        setup.useDefaultInputChannels = false;
    });
}

void Panel::applySampleRateSelection()
{
    applyChosenSetup (sampleRateBox, sampleRateChoices.size(),
                      [this] (auto& setup, size_t index) { setup.sampleRate = sampleRateChoices[index]; });
}

void Panel::applyBufferSizeSelection()
{
    applyChosenSetup (bufferSizeBox, bufferSizeChoices.size(),
                      [this] (auto& setup, size_t index) { setup.bufferSize = bufferSizeChoices[index]; });
}

void Panel::applyMidiOutputSelection()
{
    if (isRefreshing)
        return;

    const int id = midiOutputBox.getSelectedId();
    // Rejects an id past the end of the list. Ids 0 and 1 go on and send an empty identifier,
    // which means no MIDI output; id 4 picks element 2.
    if (id > 1 && id - 2 >= midiOutputDevices.size())
        return;

    deviceManager.setDefaultMidiOutputDevice (id > 1 ? midiOutputDevices[id - 2].identifier : juce::String());
    // The MIDI call gives back no result, so an older error is dropped here by hand to let the
    // summary show the new output.
    statusError.clear();
    commitAudioState();
    refreshFromDeviceState();
}

void Panel::openWebsite()
{
    const auto url = TolvaneAudioProcessorEditor::getMakerWebsiteUrl();
    const bool opened = launchWebsite != nullptr ? launchWebsite (url) : url.launchInDefaultBrowser();
    if (! opened)
    {
        // Stored as statusError and not just written to the label, since the next refresh would
        // overwrite it there.
        statusError = getWebsiteFailureText();
        updateStatusText();
    }
}

//============================================================================== layout and painting
juce::Rectangle<int> Panel::computeCardBounds (juce::Rectangle<int> panelBounds)
{
    // Margins are a seventh of the width and an eighth of the height, with lower limits, and the
    // card is capped at 820 by 560. A panel of 1120 by 720 leaves 800 by 540, which is used whole;
    // one of 1400 by 900 leaves 1000 by 676 and gets the capped size.
    const auto area = panelBounds.reduced (juce::jmax (48, panelBounds.getWidth() / 7),
                                           juce::jmax (42, panelBounds.getHeight() / 8));
    return area.withSizeKeepingCentre (juce::jmin (820, area.getWidth()), juce::jmin (560, area.getHeight()));
}

// Cuts strips off the top of content one after another, so the order of the calls is the order on
// screen. The strips and gaps add up to 398, and with the margins of 18 the card needs a height of
// 434 to hold them; another row would cost 64 more.
void Panel::resized()
{
    cardBounds = computeCardBounds (getLocalBounds());
    auto content = cardBounds.reduced (22, 18);

    // The width of 176 holds two buttons of 84 with a gap of 8.
    auto header = content.removeFromTop (36).removeFromRight (176);
    const auto buttonTop = header.getY() + juce::jmax (0, (36 - 28) / 2);
    closeButton.setBounds (header.getRight() - 84, buttonTop, 84, 28);
    testButton.setBounds (header.getRight() - 84 - 8 - 84, buttonTop, 84, 28);

    // Kept for paint, which draws the line here; it falls in the header strip, 48 below the card's
    // top edge.
    dividerY = content.getY() - 6;
    content.removeFromTop (4);

    const auto placeField = [] (juce::Rectangle<int> area, juce::Label& label, juce::ComboBox& box)
    {
        label.setBounds (area.removeFromTop (14));
        area.removeFromTop (4);
        box.setBounds (area.removeFromTop (28));
    };
    const auto splitRow = [&] (juce::Rectangle<int> row, juce::Label& leftLabel, juce::ComboBox& leftBox,
                               juce::Label& rightLabel, juce::ComboBox& rightBox)
    {
        // On a card 820 wide the content is 776, so each column gets 382.
        const int leftWidth = (row.getWidth() - 12) / 2;
        placeField (row.removeFromLeft (leftWidth), leftLabel, leftBox);
        row.removeFromLeft (12);
        placeField (row, rightLabel, rightBox);
    };

    splitRow (content.removeFromTop (54), outputDeviceLabel, outputDeviceBox, inputDeviceLabel, inputDeviceBox);
    content.removeFromTop (10);
    splitRow (content.removeFromTop (54), midiOutputLabel, midiOutputBox, inputRouteLabel, inputRouteBox);
    content.removeFromTop (10);
    splitRow (content.removeFromTop (54), sampleRateLabel, sampleRateBox, bufferSizeLabel, bufferSizeBox);
    content.removeFromTop (10);
    // The strip is taken even when the engine row is hidden, so the status line and footer stay in
    // the same place either way.
    const auto engineRow = content.removeFromTop (54);
    if (deviceTypeBox.isVisible() && engineLabel.isVisible())
    {
        placeField (engineRow, engineLabel, deviceTypeBox);
    }
    else
    {
        engineLabel.setBounds ({});
        deviceTypeBox.setBounds ({});
    }
    content.removeFromTop (12);
    statusLabel.setBounds (content.removeFromTop (20));
    content.removeFromTop (14);

    auto footer = content.removeFromTop (66);
    // Taken off the right before the footer is cut into lines, so that the credits and version
    // text cannot run under the button.
    restartTutorialButton.setBounds (footer.removeFromRight (176).withSizeKeepingCentre (176, 28));
    creditsLabel.setBounds (footer.removeFromTop (18));
    footer.removeFromTop (4);
    versionLabel.setBounds (footer.removeFromTop (14));
    footer.removeFromTop (8);
    websiteButton.setBounds (footer.removeFromTop (26).withWidth (156));
}

void Panel::paint (juce::Graphics& g)
{
    // Dims the whole panel area around the card, which is also the area where a click closes the
    // panel.
    g.fillAll (juce::Colour (0xb0000000u));

    const auto card = cardBounds.toFloat();
    const auto glowBase = card.expanded (8.0f);
    // Rings go from the outermost inwards. Ring 5 lies 18 outside the card with a corner of 36 and
    // an alpha of 0.075; ring 1 lies 10 outside with 28 and 0.015.
    for (int i = 5; i >= 1; --i)
    {
        g.setColour (juce::Colour (0xff22d3eeu).withAlpha (0.015f * (float) i));
        g.drawRoundedRectangle (glowBase.expanded (2.0f * (float) i), 26.0f + 2.0f * (float) i, 1.0f);
    }

    juce::ColourGradient fill (juce::Colour (0xf8121b2du), card.getCentreX(), card.getY(),
                               juce::Colour (0xf7080e19u), card.getCentreX(), card.getBottom(), false);
    fill.addColour (0.58, juce::Colour (0xf20c1423u));
    g.setGradientFill (fill);
    g.fillRoundedRectangle (card, 24.0f);

    g.setColour (juce::Colour (0x32eff1ffu));
    // Pulled in by half the line's width so that the stroke stays inside the card's edge.
    g.drawRoundedRectangle (card.reduced (0.5f), 24.0f, 1.0f);

    g.setColour (juce::Colour (0x12ffffffu));
    g.drawLine (card.getX() + 24.0f, (float) dividerY, card.getRight() - 24.0f, (float) dividerY, 1.0f);
}

//============================================================================== visibility, keys, mouse, device changes
void Panel::visibilityChanged()
{
    // The owner hears of the change first. isVisible is read again afterwards, so a callback that
    // hides the panel also skips the refresh and the focus grab.
    if (onVisibilityChanged != nullptr)
        onVisibilityChanged (isVisible());

    if (isVisible())
    {
        refreshFromDeviceState();
        toFront (isShowing());
        // A panel can be visible while a parent is hidden, and JUCE expects a component to be
        // showing on screen when it grabs focus. Without focus, Escape would not reach keyPressed.
        if (isShowing())
            grabKeyboardFocus();
    }
}

bool Panel::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        setVisible (false);
        // Returning true ends the key's journey here, so Escape does not also act on a component
        // further up.
        return true;
    }
    return juce::Component::keyPressed (key);
}

void Panel::mouseDown (const juce::MouseEvent& event)
{
    // Clicks on the boxes and buttons go to those children; this sees the bare areas, and a click
    // on the card's own background does nothing.
    if (! cardBounds.contains (event.getPosition()))
        setVisible (false);
}

// Runs for device changes from any source, such as the system dropping a device, so the boxes are
// refilled and the state is committed without a choice made in the panel.
void Panel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshFromDeviceState();
    if (onAudioStateCommitted != nullptr)
        onAudioStateCommitted();
}
