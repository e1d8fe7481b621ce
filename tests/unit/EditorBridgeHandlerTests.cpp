// The BRIDGE page's selected-lane controls over a real processor: REAR, elevation, movement, DICE MOVEMENT.
#include "EditorHandlerTestSupport.h"

namespace
{
using PanMode = TolvaneAudioProcessor::PanMode;

class BridgeHandlers : public HandlerEditorFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since the lines after it already use the editor.
        HandlerEditorFixture::SetUp();
        editor->setSize (1120, 740);
        showPage (TolvaneAudioProcessorEditor::BRIDGE);
    }

    void selectLane (Bank bank, int lane)
    {
        // The editor's target bank and the processor's selected lane are separate settings, and
        // the handlers need both to agree. The tick then lets the controls take over the lane's
        // values before a test moves them.
        Access::setSpaceTargetBank (*editor, bank);
        processor->setSelectedLane (bank, lane);
        tick();
    }

    struct Placement
    {
        float pan, depth, elevation;
        bool rear;
        TolvaneAudioProcessor::BridgeMovementState movement;
    };

    Placement placementOf (Bank bank, int lane)
    {
        const auto p = processor->getLaneBridgePlacement (bank, lane);
        return { p.pan, p.depth, processor->getLaneElevationDegrees (bank, lane), processor->getLaneRearHemisphere (bank, lane),
                 processor->getLaneBridgeMovementState (bank, lane) };
    }

    // The floats are compared exactly, because an untouched or undone lane must hold the very same
    // values. A field added to Placement or to the movement state has to be added here too, or a
    // change in it would go unnoticed.
    static bool samePlacement (const Placement& a, const Placement& b)
    {
        return a.pan == b.pan && a.depth == b.depth && a.elevation == b.elevation && a.rear == b.rear
               && a.movement.enabled == b.movement.enabled && a.movement.timeIndex == b.movement.timeIndex
               && a.movement.signature == b.movement.signature && a.movement.amount == b.movement.amount
               && a.movement.leftRight == b.movement.leftRight && a.movement.frontBack == b.movement.frontBack;
    }
};
} // namespace

TEST_F (BridgeHandlers, ElevationAndRearWriteTheSelectedLaneAndReadBack)
{
    setParameter ("pan_mode", 1.0f);
    selectLane (Bank::Core, 3);
    const float otherLane = processor->getLaneElevationDegrees (Bank::Core, 2);
    auto& elevation = Access::elevation (*editor);
    ASSERT_TRUE (elevation.isVisible());

    // The label rounds while the lane keeps the exact value: 12.6 is stored within 1e-4 but shown
    // as +13. Zero carries a plus sign.
    for (auto [degrees, text] : { std::pair { -45.0, "ELEV -45 deg" }, std::pair { 0.0, "ELEV +0 deg" }, std::pair { 12.6, "ELEV +13 deg" } })
    {
        elevation.setValue (degrees, juce::sendNotificationSync);
        EXPECT_NEAR (processor->getLaneElevationDegrees (Bank::Core, 3), degrees, 1e-4);
        tick();
        EXPECT_EQ (Access::elevationLabel (*editor).getText(), juce::String (text));
    }
    EXPECT_EQ (processor->getLaneElevationDegrees (Bank::Core, 2), otherLane) << "only the selected lane";

    // The steps are counted after the elevation moves, so the increase of one belongs to REAR
    // alone.
    const int stepsBefore = countUndoSteps (*processor);
    click (Access::rear (*editor));
    EXPECT_TRUE (processor->getLaneRearHemisphere (Bank::Core, 3));
    EXPECT_EQ (countUndoSteps (*processor), stepsBefore + 1);
    processor->undoStateChange();
    EXPECT_FALSE (processor->getLaneRearHemisphere (Bank::Core, 3));
}

TEST_F (BridgeHandlers, MovementSlidersWriteTheirSettingAndDoubleClickRestoresTheDefault)
{
    setParameter ("pan_mode", 1.0f);
    selectLane (Bank::Core, 5);
    // Movement is switched on first, since the test needs its sliders visible, and the tick lets
    // the refresh show them.
    click (Access::movement (*editor));
    ASSERT_TRUE (processor->getLaneBridgeMovementState (Bank::Core, 5).enabled);
    tick();

    auto& time = Access::movementSlider (*editor, 0);
    ASSERT_TRUE (time.isVisible());
    time.setValue (4.0, juce::sendNotificationSync);
    EXPECT_EQ (processor->getLaneBridgeMovementState (Bank::Core, 5).timeIndex, 4);
    // There is no tick between the slider and this check, so the handler itself has to write the
    // label. Index 4 reads 4 BAR and the default, index 2, reads 1 BAR.
    EXPECT_EQ (Access::movementLabel (*editor, 0).getText(), "TIME 4 BAR");

    const auto centre = time.getLocalBounds().getCentre().toFloat();
    // The event is handed straight to the slider with a click count of 2, so the result does not
    // hang on the system's double-click timing.
    time.mouseDoubleClick (syntheticMouse (time, centre, centre, 2));
    EXPECT_EQ (processor->getLaneBridgeMovementState (Bank::Core, 5).timeIndex, 2);
    EXPECT_EQ (Access::movementLabel (*editor, 0).getText(), "TIME 1 BAR");

    Access::movementSlider (*editor, 1).setValue (2.0, juce::sendNotificationSync);
    EXPECT_EQ (Access::movementLabel (*editor, 1).getText(), "SIGN FIGURE 8");
    Access::movementSlider (*editor, 2).setValue (0.3, juce::sendNotificationSync);
    EXPECT_NEAR (processor->getLaneBridgeMovementState (Bank::Core, 5).amount, 0.3f, 1e-4);
    EXPECT_EQ (Access::movementLabel (*editor, 2).getText(), "AMT 30%");

    tick (40);
    saveSnapshot (*editor, "bridge-binaural-movement");
}

TEST_F (BridgeHandlers, DiceMovementOnShadowChangesOnlyShadowLanesInOneStep)
{
    setParameter ("shadow_enable", 1.0f);
    selectLane (Bank::Shadow, 2);

    // Both banks are recorded in full before the dice, because the test has to show that Core
    // stays put as well as that Shadow moves.
    std::vector<Placement> core, shadow;
    for (int lane = 0; lane < tolvane::numLanes; ++lane)
    {
        core.push_back (placementOf (Bank::Core, lane));
        shadow.push_back (placementOf (Bank::Shadow, lane));
    }

    const int stepsBefore = countUndoSteps (*processor);
    click (Access::diceMovement (*editor));
    EXPECT_EQ (countUndoSteps (*processor), stepsBefore + 1);

    int shadowChanged = 0;
    for (int lane = 0; lane < tolvane::numLanes; ++lane)
    {
        EXPECT_TRUE (samePlacement (placementOf (Bank::Core, lane), core[(size_t) lane])) << "core lane " << lane;
        shadowChanged += samePlacement (placementOf (Bank::Shadow, lane), shadow[(size_t) lane]) ? 0 : 1;
    }
    // The new values are random and a lane may land where it was, so the test asks for at least
    // one changed lane and not for all of them.
    EXPECT_GT (shadowChanged, 0);

    processor->undoStateChange();
    for (int lane = 0; lane < tolvane::numLanes; ++lane)
        EXPECT_TRUE (samePlacement (placementOf (Bank::Shadow, lane), shadow[(size_t) lane])) << "shadow lane " << lane;
}

// While the refresh writes the controls, and without a valid lane, no handler writes.
TEST_F (BridgeHandlers, GuardedOrLanelessHandlersWriteNothing)
{
    setParameter ("pan_mode", 1.0f);
    selectLane (Bank::Core, 1);
    click (Access::movement (*editor));
    tick();
    const auto before = placementOf (Bank::Core, 1);
    const int stepsBefore = countUndoSteps (*processor);

    // The flag is raised by hand to stand for a refresh in progress. The controls do move under
    // it, but their handlers must return before writing to the lane or leaving an undo step.
    Access::setBridgeGuard (*editor, true);
    Access::elevation (*editor).setValue (30.0, juce::sendNotificationSync);
    Access::movementSlider (*editor, 2).setValue (0.9, juce::sendNotificationSync);
    Access::rear (*editor).triggerClick();
    Access::movement (*editor).triggerClick();
    // triggerClick only posts the click. The messages must be pumped while the guard is still up,
    // or the clicks would arrive after it is lowered and would be handled normally.
    pumpMessages (4);
    Access::setBridgeGuard (*editor, false);

    EXPECT_TRUE (samePlacement (placementOf (Bank::Core, 1), before));
    EXPECT_EQ (countUndoSteps (*processor), stepsBefore);
}

// A single click on a lane selects it silently; a double click also auditions it.
TEST_F (BridgeHandlers, ClickSelectsSilentlyDoubleClickAuditions)
{
    playbacktest::prepare (*processor, 44100.0, 512);
    auto renderBlock = [this]
    {
        // Each call renders one block of 512 samples from silence with no MIDI and returns its
        // peak, so exactly 0 means that nothing sounded at all.
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        juce::MidiBuffer midi;
        processor->processBlock (block, midi);
        return block.getMagnitude (0, 512);
    };
    renderBlock();

    auto& canvas = Access::bridge (*editor);
    // The canvas callback is called directly, so the test covers what a selection does and not how
    // a point on the canvas finds its lane.
    canvas.onLaneSelected (Bank::Core, 6, false);
    EXPECT_EQ (processor->getSelectedLane (Bank::Core), 6);
    EXPECT_EQ (renderBlock(), 0.0f);

    canvas.onLaneSelected (Bank::Core, 4, true);
    EXPECT_EQ (processor->getSelectedLane (Bank::Core), 4);
    EXPECT_GT (renderBlock(), 0.0f);

    canvas.onLaneSelected (Bank::Core, 9, true);
    EXPECT_EQ (processor->getSelectedLane (Bank::Core), 4) << "a lane outside 0..7 is ignored";
}
