#include "EditorTestSupport.h"

using Access = EditorTestAccess;
using Panel = TolvaneAudioProcessorEditor::StandaloneSettingsPanel;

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

struct PanelFixture : ::testing::Test
{
    PanelFixture()
    {
        manager.addAudioDeviceType (std::make_unique<SilentDeviceType>());
        panel = std::make_unique<Panel> (manager, [this] { ++commits; }, [this] { ++tutorialRestarts; },
                                         [this] (bool shown) { reports.push_back (shown); });
        host.setSize (1120, 740);
        host.addChildComponent (*panel);
        panel->setBounds (host.getLocalBounds());
        panel->setVisible (true);
        reports.clear();
    }

    void click (juce::Point<float> position)
    {
        panel->mouseDown (syntheticMouse (*panel, position, position));
    }

    juce::AudioDeviceManager manager;
    juce::Component host;
    std::unique_ptr<Panel> panel;
    int commits = 0, tutorialRestarts = 0;
    std::vector<bool> reports;
};
} // namespace

TEST (StandaloneSettingsPanelLayout, CentresTheCardAtDefaultAndMinimumSize)
{
    EXPECT_EQ (Panel::computeCardBounds ({ 0, 0, 1120, 740 }), juce::Rectangle<int> (160, 92, 800, 556));
    EXPECT_EQ (Panel::computeCardBounds ({ 0, 0, 1040, 680 }), juce::Rectangle<int> (148, 85, 744, 510));
}

TEST_F (PanelFixture, EscapeBackdropAndCloseHideItAndReportTheVisibility)
{
    const std::pair<const char*, std::function<void()>> closers[] {
        { "Escape", [this] { EXPECT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); } },
        { "backdrop", [this] { click ({ 159.0f, 400.0f }); } },
        { "CLOSE", [this] { Access::panelCloseButton (*panel).onClick(); } },
    };

    for (const auto& [name, close] : closers)
    {
        panel->setVisible (true);
        reports.clear();
        close();
        EXPECT_FALSE (panel->isVisible()) << name;
        EXPECT_EQ (reports, std::vector<bool> { false }) << name;
    }
}

TEST_F (PanelFixture, AClickOnTheCardOrAnotherKeyKeepsItOpen)
{
    click ({ 160.0f, 92.0f });
    click ({ 560.0f, 640.0f });
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (panel->isVisible());
    EXPECT_TRUE (reports.empty());

    saveSnapshot (host, "settings-panel-default");
    host.setSize (1040, 680);
    panel->setBounds (host.getLocalBounds());
    EXPECT_EQ (panel->getCardBounds(), juce::Rectangle<int> (148, 85, 744, 510));
    saveSnapshot (host, "settings-panel-minimum");
}

TEST_F (PanelFixture, RestartTutorialCallsBackOnceAndDestructionCommits)
{
    Access::panelRestartButton (*panel).onClick();
    EXPECT_EQ (tutorialRestarts, 1);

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
    TolvaneAudioProcessorEditor& e = *editor;
    auto& slot = Access::settingsPanel (e);
    slot = std::make_unique<Panel> (manager, [&] { ++commits; handleStillThere = e.getIndexOfChildComponent (handle) >= 0; },
                                    nullptr, nullptr);
    e.addChildComponent (*slot);

    editor.reset();
    EXPECT_EQ (commits, 1);
    EXPECT_TRUE (handleStillThere);
}
