/*
 * Tests the standalone settings panel over made-up audio devices, so results do not depend on the
 * sound hardware of the machine. A fixture fills a juce::AudioDeviceManager, builds the panel over
 * it and places the panel in a host component. A test then works a control through its callback or
 * a synchronous selection, and reads the manager's setup, the status text and the commit count.
 * Change messages from the manager arrive later, so tests run the message loop before they check
 * the effect of an outside change. The tests at the end, and one on destruction, use a whole
 * editor instead.
 */
#include "ExportDialogTestSupport.h"

using Access = EditorTestAccess;
using Panel = TolvaneAudioProcessorEditor::StandaloneSettingsPanel;
using Combo = TolvaneAudioProcessorEditor::SearchableComboBox;

namespace
{
// A device type with no devices, so the manager never scans the machine's sound system.
struct SilentDeviceType final : juce::AudioIODeviceType
{
    SilentDeviceType() : juce::AudioIODeviceType ("Silent") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return {}; }
    int getDefaultDeviceIndex (bool) const override { return -1; }
    int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return nullptr; }
};

// A device that opens without a sound system: its inputs are "In 1".."In n", two rates and two sizes.
struct TestDevice final : juce::AudioIODevice
{
    // The type name is fixed, even for a device made by the type called "Second Audio". The test
    // with two types opens its device on "Test Audio", so the names agree there.
    TestDevice (const juce::String& deviceName, int inputs, bool refuses)
        : juce::AudioIODevice (deviceName, "Test Audio"), numInputs (inputs), refusesToOpen (refuses) {}
    // Closing here tells a callback that is still attached that the device has stopped, before the
    // device is gone.
    ~TestDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "Left", "Right" }; }
    juce::StringArray getInputChannelNames() override
    {
        juce::StringArray names;
        for (int i = 1; i <= numInputs; ++i)
            names.add ("In " + juce::String (i));
        return names;
    }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256, 512 }; }
    int getDefaultBufferSize() override { return 512; }
    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int size) override
    {
        // Refusal comes before any field changes, so a refused device stays closed. A non-empty
        // string means failure to the manager, and the text ends up in the panel's status line.
        if (refusesToOpen)
            return "the device refused to open";
        activeInputs = inputs;
        // Drops requested channels the device does not have, from bit numInputs up to the highest
        // set bit. With one input and a request of 0b11 the highest bit is 1, so 1 + 1 - 1 = 1 bit
        // is cleared and 0b01 stays. An empty request has highest bit -1, and jmax turns the
        // negative count into 0.
        activeInputs.setRange (numInputs, juce::jmax (0, activeInputs.getHighestBit() + 1 - numInputs), false);
        activeOutputs = outputs;
        sampleRate = rate;
        bufferSize = size;
        opened = true;
        return {};
    }
    void close() override { stop(); opened = false; }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        callback = newCallback;
        // A null callback leaves the device open but not playing. A real one may ask for the rate
        // and block size during this call, so open() has to come first.
        if (callback != nullptr)
            callback->audioDeviceAboutToStart (this);
    }
    void stop() override
    {
        // The pointer is emptied before the callback is told, so isPlaying() is already false
        // during the call. A second stop(), as from close() in the destructor, then tells nobody
        // twice.
        if (auto* old = std::exchange (callback, nullptr))
            old->audioDeviceStopped();
    }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    int numInputs;
    bool refusesToOpen, opened = false;
    juce::BigInteger activeInputs, activeOutputs;
    double sampleRate = 0.0;
    int bufferSize = 0;
    // Not owned. Null means stopped, which is what isPlaying() tests.
    juce::AudioIODeviceCallback* callback = nullptr;
};

// Inputs with 1, 3 and 4 channels and one that refuses to open; one output.
struct TestDeviceType final : juce::AudioIODeviceType
{
    explicit TestDeviceType (const juce::String& name = "Test Audio") : juce::AudioIODeviceType (name) {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray { "Mono In", "Three In", "Quad In", "Broken In" }
                              : juce::StringArray { "Main Out" };
    }
    // Index 0 is "Mono In" for inputs and "Main Out" for outputs.
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        // The lookup goes by name: "Quad In" gives 2 among the inputs. A null device or an unknown
        // name gives -1.
        return device != nullptr ? getDeviceNames (asInput).indexOf (device->getName()) : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String& input) override
    {
        // The channel count follows from the input's name. "Broken In" and an empty input name
        // both give 0.
        const int inputs = input == "Mono In" ? 1 : input == "Three In" ? 3 : input == "Quad In" ? 4 : 0;
        // The caller owns the new device. It carries the input's name when there is one, else the
        // output's. "Broken In" is still created, so its failure comes from open() as an error
        // text and not as a null device.
        return new TestDevice (input.isNotEmpty() ? input : output, inputs, input == "Broken In");
    }
};

// The panel in a 1120 x 740 host with the editor's look; destroyed before the look goes.
struct PanelHost : ::testing::Test
{
    // The panel goes first because its destructor can commit, which needs the counter and the
    // manager alive. The host then lets go of the look while both still exist.
    ~PanelHost() override
    {
        panel.reset();
        host.setLookAndFeel (nullptr);
    }

    // Needs panel to be set. addChildComponent does not show it, so the panel has its final bounds
    // by the time setVisible runs.
    void place()
    {
        host.setLookAndFeel (&lookAndFeel);
        host.setSize (1120, 740);
        host.addChildComponent (*panel);
        panel->setBounds (host.getLocalBounds());
        panel->setVisible (true);
    }

    // Members are destroyed in reverse order, so the look goes last and the manager outlives the
    // panel that refers to it.
    TolvaneLookAndFeel lookAndFeel;
    juce::AudioDeviceManager manager;
    juce::Component host;
    std::unique_ptr<Panel> panel;
    int commits = 0;
};

// A panel without devices whose callbacks count or record their calls, so no test starts a browser
// or a tutorial.
struct PanelFixture : PanelHost
{
    PanelFixture()
    {
        manager.addAudioDeviceType (std::make_unique<SilentDeviceType>());
        // The callbacks are, in order: commit, tutorial restart, visibility, MIDI device list and
        // URL launcher. The empty MIDI list keeps the ports of the machine out of the status text.
        panel = std::make_unique<Panel> (manager, [this] { ++commits; }, [this] { ++tutorialRestarts; },
                                         [this] (bool shown) { reports.push_back (shown); },
                                         [] { return juce::Array<juce::MidiDeviceInfo>(); },
                                         [this] (const juce::URL& url) { launched.add (url.toString (false)); return launcherWorks; });
        place();
        // Showing the panel in place() can report a visibility, so the list is emptied to let each
        // test start from nothing.
        reports.clear();
    }

    void click (juce::Point<float> position)
    {
        // The event goes straight to the panel, so no child component under the point can take it
        // first.
        panel->mouseDown (syntheticMouse (*panel, position, position));
    }

    int tutorialRestarts = 0;
    std::vector<bool> reports;
    juce::StringArray launched;
    // What the launcher returns; false plays a failed launch.
    bool launcherWorks = true;
};

// A panel over the test device type, opened on the given input device.
struct DevicePanelFixture : PanelHost
{
    // A failed assertion here leaves this function but not the test that called it, and panel then
    // stays null.
    void open (const juce::String& inputDevice, int numTypes = 1)
    {
        manager.addAudioDeviceType (std::make_unique<TestDeviceType>());
        if (numTypes > 1)
            manager.addAudioDeviceType (std::make_unique<TestDeviceType> ("Second Audio"));
        manager.setCurrentAudioDeviceType ("Test Audio", true);
        if (inputDevice.isNotEmpty())
        {
            auto setup = manager.getAudioDeviceSetup();
            setup.inputDeviceName = inputDevice;
            setup.outputDeviceName = "Main Out";
            setup.sampleRate = 48000.0;
            setup.bufferSize = 512;
            // With default channels on, the manager would choose the inputs itself. Turning them
            // off makes bit 0 below count, so the route box starts on "Mono 1".
            setup.useDefaultInputChannels = false;
            setup.inputChannels.setBit (0);
            ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());
        }
        // Delivers the manager's waiting change message before the panel exists, so that opening
        // the device is not counted as a commit.
        runMessageLoop();

        panel = std::make_unique<Panel> (manager, [this] { ++commits; }, nullptr, nullptr,
                                         [] { return juce::Array<juce::MidiDeviceInfo>(); }, nullptr);
        place();
    }

    // The panel owns the box, so the reference is good until the panel is reset.
    Combo& box (size_t index) { return *Access::panelBoxes (*panel)[index]; }
    juce::StringArray items (size_t index)
    {
        juce::StringArray texts;
        for (int i = 0; i < box (index).getNumItems(); ++i)
            texts.add (box (index).getItemText (i));
        return texts;
    }
    juce::String status() { return Access::panelStatus (*panel).getText(); }
};

// The order must match that of panelBoxes. The enum is unscoped so that its values serve directly
// as indexes.
enum BoxIndex : size_t { typeBox, inputBox, outputBox, midiBox, routeBox, rateBox, sizeBox };
} // namespace

TEST (StandaloneSettingsPanelLayout, CentresTheCardAtDefaultAndMinimumSize)
{
    // The card is centred: (1120 - 800) / 2 = 160 and (740 - 556) / 2 = 92. In the smaller window
    // (1040 - 744) / 2 = 148 and (680 - 510) / 2 = 85.
    EXPECT_EQ (Panel::computeCardBounds ({ 0, 0, 1120, 740 }), juce::Rectangle<int> (160, 92, 800, 556));
    EXPECT_EQ (Panel::computeCardBounds ({ 0, 0, 1040, 680 }), juce::Rectangle<int> (148, 85, 744, 510));
}

TEST_F (PanelFixture, EscapeBackdropAndCloseHideItAndReportTheVisibility)
{
    // The backdrop click at x = 159 is one pixel left of the card, whose left edge is at 160.
    const std::pair<const char*, std::function<void()>> closers[] {
        { "Escape", [this] { EXPECT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); } },
        { "backdrop", [this] { click ({ 159.0f, 400.0f }); } },
        { "CLOSE", [this] { Access::panelCloseButton (*panel).onClick(); } },
    };

    for (const auto& [name, close] : closers)
    {
        panel->setVisible (true);
        // Showing the panel again may have reported true, so the list is cleared to leave just
        // what the closer reports.
        reports.clear();
        close();
        EXPECT_FALSE (panel->isVisible()) << name;
        EXPECT_EQ (reports, std::vector<bool> { false }) << name;
    }
}

TEST_F (PanelFixture, AClickOnTheCardOrAnotherKeyKeepsItOpen)
{
    // The first point is the card's top left corner, which counts as inside. The second lies 8
    // pixels above its bottom edge at 92 + 556 = 648.
    click ({ 160.0f, 92.0f });
    click ({ 560.0f, 640.0f });
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (panel->isVisible());
    EXPECT_TRUE (reports.empty());

    saveSnapshot (host, "settings-panel-default");
    host.setSize (1040, 680);
    // The host is a plain component that does not lay out its children, so the panel has to be
    // resized by hand.
    panel->setBounds (host.getLocalBounds());
    EXPECT_EQ (panel->getCardBounds(), juce::Rectangle<int> (148, 85, 744, 510));
    saveSnapshot (host, "settings-panel-minimum");
}

TEST_F (PanelFixture, RestartTutorialCallsBackOnceAndDestructionCommits)
{
    Access::panelRestartButton (*panel).onClick();
    EXPECT_EQ (tutorialRestarts, 1);

    // The total of 1 after this also shows that restarting the tutorial did not commit.
    panel.reset();
    EXPECT_EQ (commits, 1);
}

TEST_F (EditorFixture, DestroysTheSettingsPanelWhileTheEditorIsWhole)
{
    juce::AudioDeviceManager manager;
    manager.addAudioDeviceType (std::make_unique<SilentDeviceType>());

    auto* handle = Access::dragHandle (*editor);
    ASSERT_NE (handle, nullptr);
    bool handleStillThere = false;
    int commits = 0;
    // reset() empties the editor pointer before it deletes the object, so the commit callback must
    // reach the editor through this reference.
    TolvaneAudioProcessorEditor& e = *editor;
    auto& slot = Access::settingsPanel (e);
    // slot is the editor's own member, so the editor destroys this panel. The callback captures
    // locals by reference, so the editor has to be reset before the test ends. Finding the handle
    // among the children shows that the commit came before they were taken down.
    slot = std::make_unique<Panel> (manager, [&] { ++commits; handleStillThere = e.getIndexOfChildComponent (handle) >= 0; },
                                    nullptr, nullptr);
    e.addChildComponent (*slot);

    editor.reset();
    EXPECT_EQ (commits, 1);
    EXPECT_TRUE (handleStillThere);
}

TEST_F (PanelFixture, WithoutADeviceShowsNoInputDeviceAndZeroFormats)
{
    EXPECT_EQ (Access::panelBoxes (*panel)[routeBox]->getText(), "No input device");
    EXPECT_EQ (Access::panelBoxes (*panel)[rateBox]->getNumItems(), 0);
    EXPECT_EQ (Access::panelStatus (*panel).getText(), "No input  /  No output  /  MIDI None  /  0 Hz  /  0 samples");
    EXPECT_FALSE (Access::panelBoxes (*panel)[typeBox]->isVisible()) << "one device type";
    // The hidden row also has empty bounds, so it takes no room in the layout.
    EXPECT_TRUE (Access::panelBoxes (*panel)[typeBox]->getBounds().isEmpty());
    EXPECT_FALSE (Access::panelEngineLabel (*panel).isVisible());
    EXPECT_EQ (commits, 0);
}

TEST_F (PanelFixture, TheWebsiteButtonOpensTheMakersSiteAndReportsAFailure)
{
    const auto before = Access::panelStatus (*panel).getText();
    Access::panelWebsiteButton (*panel).onClick();
    EXPECT_EQ (launched, juce::StringArray { TolvaneAudioProcessorEditor::getMakerWebsiteUrl().toString (false) });
    // A launch that works leaves the status line alone; a failed one replaces it.
    EXPECT_EQ (Access::panelStatus (*panel).getText(), before);

    launcherWorks = false;
    Access::panelWebsiteButton (*panel).onClick();
    EXPECT_EQ (Access::panelStatus (*panel).getText(), Panel::getWebsiteFailureText());
    EXPECT_TRUE (Panel::getCreditsText().contains ("Tolvane Meridune"));
}

TEST_F (DevicePanelFixture, ListsMonoRoutesThenStereoPairs)
{
    const std::pair<const char*, juce::StringArray> cases[] {
        { "Mono In", { "Mono 1  /  In 1" } },
        { "Three In", { "Mono 1  /  In 1", "Mono 2  /  In 2", "Mono 3  /  In 3", "Stereo 1+2" } },
        { "Quad In", { "Mono 1  /  In 1", "Mono 2  /  In 2", "Mono 3  /  In 3", "Mono 4  /  In 4", "Stereo 1+2", "Stereo 3+4" } },
    };
    open ("Mono In");
    for (const auto& [device, routes] : cases)
    {
        // The first case is the device open() already chose. An odd last channel gets no pair, so
        // three inputs give three mono routes and one stereo route.
        box (inputBox).setText (device, juce::sendNotificationSync);
        EXPECT_EQ (items (routeBox), routes) << device;
    }
    EXPECT_EQ (items (rateBox), juce::StringArray ({ "44100 Hz", "48000 Hz" }));
    EXPECT_EQ (items (sizeBox), juce::StringArray ({ "256 samples", "512 samples" }));
    EXPECT_EQ (items (midiBox), juce::StringArray { "None" });
}

TEST_F (DevicePanelFixture, AStereoPairTurnsDefaultInputsOffAndADeviceChoiceTurnsThemOn)
{
    open ("Quad In");
    EXPECT_EQ (box (routeBox).getSelectedId(), 1) << "channel 1 is active";
    EXPECT_EQ (status(), "Input Quad In  /  Output Main Out  /  MIDI None  /  48000 Hz  /  512 samples");

    // Ids 1 to 4 are the mono routes of "Quad In" and 5 is the first pair, so 6 is channels 3 and
    // 4, which are bits 2 and 3 of the mask.
    box (routeBox).setSelectedId (6, juce::sendNotificationSync);
    auto setup = manager.getAudioDeviceSetup();
    EXPECT_FALSE (setup.useDefaultInputChannels);
    EXPECT_EQ (setup.inputChannels, juce::BigInteger (0b1100));
    EXPECT_EQ (box (routeBox).getText(), "Stereo 3+4");
    EXPECT_EQ (commits, 1);

    box (sizeBox).setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (manager.getAudioDeviceSetup().bufferSize, 256);
    EXPECT_TRUE (status().endsWith ("256 samples"));

    // The mask 0b1100 of the old device names channel 4, which "Three In" lacks, so a device
    // choice goes back to default channels. The route, size and device choices make one commit
    // each, three in total.
    box (inputBox).setText ("Three In", juce::sendNotificationSync);
    EXPECT_TRUE (manager.getAudioDeviceSetup().useDefaultInputChannels);
    EXPECT_EQ (commits, 3);
}

TEST_F (DevicePanelFixture, ASetupErrorStaysUntilAMidiChoiceClearsIt)
{
    open ("Quad In");
    box (inputBox).setText ("Broken In", juce::sendNotificationSync);
    EXPECT_EQ (status(), "Audio setup error: the device refused to open");
    EXPECT_EQ (box (routeBox).getText(), "No input device");

    // The message loop, hiding and showing each give the panel a chance to rebuild its status
    // text.
    runMessageLoop();
    panel->setVisible (false);
    panel->setVisible (true);
    EXPECT_EQ (status(), "Audio setup error: the device refused to open") << "kept across refreshes";

    ASSERT_EQ (box (midiBox).getSelectedId(), 1);
    // "None" is already selected, and a combo box sends no change for the same id, so the handler
    // is called directly.
    box (midiBox).onChange(); // the user picks "None" again
    EXPECT_EQ (manager.getDefaultMidiOutputIdentifier(), juce::String());
    EXPECT_TRUE (status().startsWith ("No input  /  No output  /  MIDI None  /  ")) << status();
}

TEST_F (DevicePanelFixture, AChangeWhileHiddenRefreshesAndCommitsAndRefillsApplyNothing)
{
    open ("Quad In");
    panel->setVisible (false);
    auto setup = manager.getAudioDeviceSetup();
    setup.sampleRate = 44100.0;
    ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());
    // The panel hears of the new rate through a queued message, even while it is hidden.
    runMessageLoop();
    EXPECT_EQ (commits, 1);
    EXPECT_EQ (box (rateBox).getText(), "44100 Hz");
    EXPECT_TRUE (status().contains ("44100 Hz"));

    const auto before = manager.getAudioDeviceSetup();
    // Stands in for a refill in progress. While the flag is set, the box handlers must not pass on
    // the three choices below, which would otherwise change the route, the rate and the input
    // device.
    Access::setPanelRefreshing (*panel, true);
    box (routeBox).setSelectedId (5, juce::sendNotificationSync);
    box (rateBox).setSelectedId (2, juce::sendNotificationSync);
    box (inputBox).setText ("Mono In", juce::sendNotificationSync);
    Access::setPanelRefreshing (*panel, false);
    panel->setVisible (true);
    runMessageLoop();
    EXPECT_TRUE (manager.getAudioDeviceSetup() == before);
    // The one commit is from the rate change above.
    EXPECT_EQ (commits, 1);
}

TEST_F (DevicePanelFixture, SeveralDeviceTypesShowTheAudioEngineRow)
{
    open ("Mono In", 2);
    EXPECT_TRUE (box (typeBox).isVisible());
    EXPECT_EQ (items (typeBox), juce::StringArray ({ "Test Audio", "Second Audio" }));
    EXPECT_EQ (box (typeBox).getText(), "Test Audio");
    // The row is inset 22 pixels from the card: 160 + 22 = 182 and 800 - 44 = 756. The label ends
    // at 342 + 14 = 356, 4 pixels above the box.
    EXPECT_EQ (box (typeBox).getBounds(), juce::Rectangle<int> (182, 360, 756, 28));
    EXPECT_EQ (Access::panelEngineLabel (*panel).getBounds(), juce::Rectangle<int> (182, 342, 756, 14));
    saveSnapshot (host, "settings-panel-devices");
}

TEST_F (EditorFixture, TheTitleStripStaysAboveTheEmptyLibraryScreen)
{
    // What the refresh does while the empty-library screen or the tutorial shows.
    auto* overlay = Access::windowOverlay (*editor);
    ASSERT_NE (overlay, nullptr);
    overlay->setVisible (true);
    overlay->toFront (false);
    // Read after toFront, which moves the overlay. A higher child index is drawn later and so lies
    // on top.
    const int overlayIndex = editor->getIndexOfChildComponent (overlay);
    auto controls = Access::namedControls (*editor);
    for (const char* name : { "stripSettings", "stripRender", "stripMidi", "transport", "galaxyDock" })
        EXPECT_GT (editor->getIndexOfChildComponent (controls[name]), overlayIndex) << name;
    EXPECT_GT (editor->getIndexOfChildComponent (Access::dragHandle (*editor)), overlayIndex);
}

TEST_F (EditorFixture, TheWindowDragHandleShowsTheDraggingHandAndTakesItsOwnClicks)
{
    auto* handle = Access::dragHandle (*editor);
    ASSERT_NE (handle, nullptr);
    EXPECT_EQ (handle->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    // Both start as the opposite of what is expected, so the test fails if the call writes
    // nothing.
    bool clicks = false, childClicks = true;
    handle->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_TRUE (clicks);
    EXPECT_FALSE (childClicks);
}
