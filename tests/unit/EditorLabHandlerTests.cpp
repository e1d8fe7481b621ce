// The LAB chain buttons and the slot padlock shape.
#include "EditorHandlerTestSupport.h"
#include "XDisplaySupport.h"
#include "XInputQueueSupport.h"

// Probes the path at points given as fractions of a unit square, then checks its outer extent.
TEST (LabSlotLockShape, BodyIsFilledAndItsHolesAreOpen)
{
    const auto shape = makeLabSlotLockShape();
    // The holes rely on the even-odd rule: a point enclosed by two outlines counts as outside.
    // Under non-zero winding, a hole drawn in the same direction as the body would be filled.
    EXPECT_FALSE (shape.isUsingNonZeroWinding());
    struct Row { float x, y; bool inside; const char* where; };
    // The keyhole point (0.50, 0.64) lies within the body's extent yet must read as outside, while
    // (0.25, 0.70), to its left, must be solid.
    for (const auto& row : { Row { 0.25f, 0.70f, true, "body" }, Row { 0.30f, 0.20f, true, "shackle" },
                             Row { 0.50f, 0.64f, false, "keyhole" }, Row { 0.50f, 0.30f, false, "shackle opening" },
                             Row { 0.50f, 0.46f, false, "band where the shackle meets the body" },
                             Row { 0.10f, 0.70f, false, "beside the body" } })
        EXPECT_EQ (shape.contains (row.x, row.y), row.inside) << row.where;

    // The extent is 0.64 wide and 0.76 high. The tolerance absorbs float rounding in the path's
    // coordinates.
    const auto bounds = shape.getBounds();
    EXPECT_NEAR (bounds.getX(), 0.18f, 1e-4f);
    EXPECT_NEAR (bounds.getY(), 0.08f, 1e-4f);
    EXPECT_NEAR (bounds.getRight(), 0.82f, 1e-4f);
    EXPECT_NEAR (bounds.getBottom(), 0.84f, 1e-4f);
}

namespace
{
class LabHandlers : public HandlerEditorFixture
{
protected:
    void SetUp() override
    {
        HandlerEditorFixture::SetUp();
        // The size is set before the page is shown, so the tick in showPage already works on an
        // editor with its final bounds.
        editor->setSize (1120, 740);
        showPage (TolvaneAudioProcessorEditor::LAB);
    }
};
} // namespace

TEST_F (LabHandlers, LabOffShowsOnlyTheChainButtons)
{
    // The visibility checks below only mean something with the LAB off, so a different starting
    // state ends the test here.
    ASSERT_FALSE (processor->isLabEnabled());
    EXPECT_TRUE (Access::enableLab (*editor).isVisible());
    EXPECT_TRUE (Access::diceChain (*editor).isVisible());
    EXPECT_TRUE (Access::diceChain (*editor).isEnabled());
    EXPECT_TRUE (Access::clearLab (*editor).isVisible());
    EXPECT_FALSE (Access::clearLab (*editor).isEnabled());
    EXPECT_EQ (Access::enableLab (*editor).getButtonText(), "ADD EFFECT LANE");
    for (size_t slot = 0; slot < 3; ++slot)
    {
        EXPECT_FALSE (Access::labLock (*editor, slot).isVisible());
        EXPECT_FALSE (Access::labOn (*editor, slot).isVisible());
    }
}

TEST_F (LabHandlers, EnableLabTurnsTheLabOnAndClosesTheTray)
{
    // The flag is set directly rather than through the tray's own button, so the click on the LAB
    // button is the only thing that can close it.
    Access::setTrayOpen (*editor, true);
    click (Access::enableLab (*editor));
    EXPECT_TRUE (processor->isLabEnabled());
    EXPECT_FALSE (Access::trayOpen (*editor));
    // No tick runs between the click and this check, so handling the click must itself bring up
    // the slot's controls.
    EXPECT_TRUE (Access::labOn (*editor, 0).isVisible());
    EXPECT_TRUE (Access::clearLab (*editor).isEnabled());

    // Parameter ids count slots from 1, while the accessors count from 0: lab_slot_1 belongs to
    // index 0.
    setParameter ("lab_slot_1_effect", 18.0f);
    setParameter ("lab_slot_2_effect", 3.0f);
    setParameter ("lab_slot_3_effect", 30.0f);
    // Sixty ticks let the three cards settle before the picture is saved. No expectation follows
    // it.
    tick (60);
    saveSnapshot (*editor, "lab-three-cards");
}

TEST_F (LabHandlers, ClearLabClearsLockedSlotsAndPadlocksInOneStep)
{
    setParameter ("lab_enable", 1.0f);
    setParameter ("lab_slot_1_effect", 5.0f);
    setParameter ("lab_slot_1_lock", 1.0f);
    setParameter ("lab_slot_2_effect", 9.0f);
    tick();
    // Counted after the set-up, because the parameter changes above may have added steps of their
    // own. Only the difference is compared later.
    const int stepsBefore = countUndoSteps (*processor);

    click (Access::clearLab (*editor));
    EXPECT_FALSE (processor->isLabEnabled());
    EXPECT_EQ (parameterValue ("lab_slot_1_lock"), 0.0f);
    EXPECT_EQ (parameterValue ("lab_slot_1_effect"), 0.0f);
    EXPECT_EQ (parameterValue ("lab_slot_2_effect"), 0.0f);
    // The enable flag, the padlock and both effects change together but must cost a single undo
    // step.
    EXPECT_EQ (countUndoSteps (*processor), stepsBefore + 1);
    EXPECT_FALSE (Access::labLock (*editor, 0).getToggleState());

    // One undo has to restore the padlock along with the effect; a slot that came back unlocked
    // would be open to the next dice roll.
    processor->undoStateChange();
    EXPECT_EQ (parameterValue ("lab_slot_1_lock"), 1.0f);
    EXPECT_EQ (parameterValue ("lab_slot_1_effect"), 5.0f);
}

TEST_F (LabHandlers, DiceChainRollsUnlockedSlotsInOneStep)
{
    setParameter ("lab_enable", 1.0f);
    setParameter ("lab_slot_2_effect", 7.0f);
    setParameter ("lab_slot_2_lock", 1.0f);
    tick();
    const int stepsBefore = countUndoSteps (*processor);

    click (Access::diceChain (*editor));
    EXPECT_TRUE (processor->isLabEnabled());
    // Slot 2 was locked holding 7, so 7 must survive the roll. What the other slots receive is
    // left unchecked.
    EXPECT_EQ (parameterValue ("lab_slot_2_effect"), 7.0f) << "a locked slot is kept";
    EXPECT_EQ (countUndoSteps (*processor), stepsBefore + 1);
}

// A click that a round trip to the display read into Xlib's queue (a timer's or a paint's pointer query does,
// as the tooltip comes up) leaves the display's connection with nothing to announce. The next refresh tick
// hands it on: DICE CHAIN under LAB ON's tooltip rolls the chain at once, not when the pointer next moves.
TEST_F (LabHandlers, AClickLeftInXlibsQueueRollsTheChainAtTheNextTick)
{
    if (! ignoreXErrors())
        GTEST_SKIP() << "no X display";
    setParameter ("lab_enable", 1.0f);
    // The click travels through the window system, so the editor needs a real, visible window; the
    // other tests here do without one.
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    tick();
    pumpMessages (50);

    auto& dice = Access::diceChain (*editor);
    auto& labOn = Access::enableLab (*editor);
    juce::TooltipWindow* tooltip = nullptr;
    // The tooltip window is found by its type among the editor's children. The tip is then shown
    // directly, without waiting for a hover delay.
    for (auto* child : editor->getChildren())
        if (auto* window = dynamic_cast<juce::TooltipWindow*> (child))
            tooltip = window;
    ASSERT_NE (tooltip, nullptr);
    tooltip->displayTip (labOn.localPointToGlobal (labOn.getLocalBounds().getCentre()), labOn.getTooltip());
    ASSERT_TRUE (tooltip->isVisible());
    // A tip lying over the dice button would take the click meant for it.
    ASSERT_FALSE (tooltip->getBounds().contains (dice.getBounds().getCentre()));

    // The pointer rests on DICE CHAIN (the button reads it on press and release); its motion is handled first.
    struct PointerBack
    {
        juce::Point<int> at;
        // Restoring in a destructor puts the user's pointer back on each way out, including a
        // failed ASSERT, which returns early.
        ~PointerBack() { juce::Desktop::setMousePosition (at); }
    } pointerBack { juce::Desktop::getMousePosition() };
    juce::Desktop::setMousePosition (dice.localPointToGlobal (dice.getLocalBounds().getCentre()));
    // Pointer motion arrives asynchronously. The loop ends as soon as the button reports the
    // hover, and gives up after 50 rounds, at least 250 ms of sleeping.
    for (int i = 0; i < 50 && ! dice.isMouseOver(); ++i)
    {
        pumpMessages (10);
        dispatchQueuedWindowInput();
        juce::Thread::sleep (5);
    }
    ASSERT_TRUE (dice.isMouseOver());
    tick();

    const int stepsBefore = countUndoSteps (*processor);
    // The click position is converted from the button's coordinates to the editor's, since the
    // editor owns the window that receives it.
    ASSERT_TRUE (queueLeftClick (*editor, editor->getLocalPoint (&dice, dice.getLocalBounds().getCentre())));
    pumpMessages (20);
    // Pumping alone may leave the click in Xlib's queue; this tick is the step under test.
    tick();
    EXPECT_TRUE (dice.isRolling()) << "the click waits for more X traffic";
    EXPECT_EQ (countUndoSteps (*processor), stepsBefore + 1);
    // An empty queue shows that the click was consumed and not merely seen.
    EXPECT_EQ (queuedXEvents(), 0);
}
