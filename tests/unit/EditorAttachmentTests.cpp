/*
 * Drives the editor's controls and the processor's parameters from both ends and checks that they
 * agree. Tests set a parameter and read the control, or work a control with synthetic mouse input
 * and read the parameter, undo history or caption. The fixture supplies the editor and processor,
 * and ticks advance the editor where a page change or fade has to settle.
 */
#include "EditorTestSupport.h"

using Access = EditorTestAccess;
using Editor = TolvaneAudioProcessorEditor;
using Bank = TolvaneAudioProcessor::DrumBank;

TEST_F (EditorFixture, ParameterChangesMoveTheirControls)
{
    setParameter ("lane0_tune", 5.0f);
    EXPECT_DOUBLE_EQ (Access::lanes (*editor, Bank::Core).soundKnobs[0][2].getValue(), 5.0);

    setParameter ("shadow_lane3_condition", 2.0f);
    // Combo box ids are the choice index plus one, so choice 2 appears as id 3.
    EXPECT_EQ (Access::lanes (*editor, Bank::Shadow).whenBoxes[3].getSelectedId(), 3);

    setParameter ("lab_slot_2_effect", 17.0f);
    // Slot names count from 1 and the accessor from 0, so slot 2 is box 1.
    EXPECT_EQ (Access::labEffectBox (*editor, 1).getSelectedId(), 18);

    setParameter ("lane6_mute", 1.0f);
    EXPECT_TRUE (Access::lanes (*editor, Bank::Core).muteToggles[6].getToggleState());

    // Both DUCK controls are bound to one parameter.
    setParameter ("bass_duck_amount", 0.3f);
    EXPECT_NEAR (Access::rumbleKnob (*editor, 9).getValue(), 0.3, 1e-6);
    EXPECT_NEAR (Access::duckAmountSlider (*editor).getValue(), 0.3, 1e-6);

    // Item id 1 is choice index 0.
    setParameter ("global_groove", 0.0f);
    EXPECT_EQ (Access::globalGrooveBox (*editor).getSelectedId(), 1);
    // The opposite direction: picking id 15 in the box must write choice 14 to the parameter.
    Access::globalGrooveBox (*editor).setSelectedId (15, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (parameterValue ("global_groove"), 14.0f);
}

TEST_F (EditorFixture, DoubleClickRestoresTheParameterDefaultInItsOwnUnits)
{
    struct Case { juce::Slider* slider; const char* id; float moved, expected; };
    // Ranges other than 0 to 1 catch a default passed on in normalised form: for tempo such a
    // value would be limited to 70 instead of giving 120.
    const Case cases[] {
        { &Access::lanes (*editor, Bank::Core).soundKnobs[0][3], "lane0_decay", 1.2f, 0.55f },   // range 0.08..1.4
        { &Access::lanes (*editor, Bank::Shadow).soundKnobs[4][0], "shadow_lane4_level", 0.1f, 0.72f },
        { &Access::globalKnob (*editor, 1), "tempo", 160.0f, 120.0f },                             // range 70..174
        { &Access::morphBlend (*editor), "generation_morph_blend", 0.9f, 0.5f },
    };

    for (const auto& c : cases)
    {
        // Moves the parameter away first, since a double click that did nothing would otherwise
        // pass.
        setParameter (c.id, c.moved);
        const auto centre = c.slider->getLocalBounds().getCentre().toFloat();
        c.slider->mouseDoubleClick (syntheticMouse (*c.slider, centre, centre, 2));
        EXPECT_NEAR (parameterValue (c.id), c.expected, 1e-3) << c.id;
    }
}

TEST_F (EditorFixture, OneLongKnobDragIsOneUndoStepAndABlendDragIsNone)
{
    auto& decay = Access::lanes (*editor, Bank::Core).soundKnobs[0][3];
    const float before = parameterValue ("lane0_decay");
    // The history must start empty, or the checks below could count an earlier step.
    ASSERT_FALSE (processor->canUndoStateChange());

    beginSliderDrag (decay, 40, 3.0f);
    endSliderDrag (decay);
    ASSERT_GT (parameterValue ("lane0_decay"), before + 0.1f);
    EXPECT_TRUE (processor->canUndoStateChange());

    // One undo has to bring back the starting value and empty the history. If each mouse move had
    // its own step, the value would return only part of the way.
    processor->undoStateChange();
    EXPECT_FLOAT_EQ (parameterValue ("lane0_decay"), before);
    EXPECT_FALSE (processor->canUndoStateChange()) << "the drag left more than one undo step";

    auto& blend = Access::morphBlend (*editor);
    const float blendBefore = parameterValue ("generation_morph_blend");
    // The blend follows the drag, but the history, emptied by the undo above, must stay empty.
    beginSliderDrag (blend, 30, 3.0f);
    endSliderDrag (blend);
    EXPECT_GT (parameterValue ("generation_morph_blend"), blendBefore);
    EXPECT_FALSE (processor->canUndoStateChange());
}

TEST_F (EditorFixture, KnobCaptionTurnsIntoItsValueWhileDragged)
{
    editor->selectPage (Editor::ORBIT);
    tick (30);

    // Overlay 1 covers the VOL caption of the selected Core lane.
    auto& caption = Access::anchorOf (*editor, 0);
    auto& readout = Access::overlayLabelOf (*editor, 0);
    // The overlay follows the selected lane, so the knob is looked up from the processor's
    // selection rather than a fixed lane.
    auto& level = Access::lanes (*editor, Bank::Core).soundKnobs[(size_t) processor->getSelectedLane (Bank::Core)][0];
    EXPECT_FLOAT_EQ (readout.getAlpha(), 0.0f);
    EXPECT_FLOAT_EQ (caption.getAlpha(), 1.0f);

    // The drag is still held during the next checks; the value replaces the caption in the same
    // place.
    beginSliderDrag (level, 5, 2.0f);
    tick (8);
    EXPECT_FLOAT_EQ (readout.getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (caption.getAlpha(), 0.0f);
    EXPECT_EQ (readout.getText(), formatGainValue (level.getValue()));
    EXPECT_EQ (readout.getBounds(), caption.getBounds());

    endSliderDrag (level);
    // One tick after release the fade has only begun; twenty more must finish it and restore the
    // caption.
    tick (1);
    EXPECT_GT (readout.getAlpha(), 0.5f) << "the value stays readable as it fades";
    tick (20);
    EXPECT_FLOAT_EQ (readout.getAlpha(), 0.0f);
    EXPECT_FLOAT_EQ (caption.getAlpha(), 1.0f);

    // Off ORBIT the lane overlays have no slider.
    editor->selectPage (Editor::LAB);
    tick (30);
    EXPECT_TRUE (Access::overlayLabelOf (*editor, 0).getText().isEmpty());
}
