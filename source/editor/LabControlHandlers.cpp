/*
 * Builds a padlock outline, wires the LAB chain buttons and sets the slot controls' first
 * tooltips. The chain buttons share one closing step, showChain, which updates the page state
 * before the layout and asks for the repaint last. updateLabSlotControls later replaces the lock,
 * effect and shape source tooltips with ones that fit the slot's state.
 */
#include "editor/PluginEditor.h"

// The LAB chain buttons: ENABLE LAB (its attachment writes the switch; the tray closes), DICE CHAIN and CLEAR
// LAB, each of the last two one undo step.

juce::Path makeLabSlotLockShape()
{
    juce::Path shape;
    // Even-odd filling turns an area covered twice into a hole, which is how the third rectangle
    // opens the shackle and the ellipse cuts the keyhole.
    shape.setUsingNonZeroWinding (false);
    shape.addRoundedRectangle (0.18f, 0.42f, 0.64f, 0.42f, 0.1f);
    shape.addRoundedRectangle (0.25f, 0.08f, 0.5f, 0.42f, 0.22f);
    shape.addRoundedRectangle (0.35f, 0.18f, 0.3f, 0.26f, 0.14f);
    shape.addEllipse (0.43f, 0.57f, 0.14f, 0.14f);
    return shape;
}

void TolvaneAudioProcessorEditor::configureLabHandlers()
{
    enableLabButton.setTooltip ("Enable or disable the curated LAB effects builder.");
    diceChainButton.setTooltip ("Generate a curated LAB effects chain that follows safe drum-design rules.");
    clearLabButton.setTooltip ("Turn LAB off and clear all generated/manual LAB slots.");
    for (auto& lock : labSlotLockButtons)
        lock->setTooltip ("Lock this LAB slot so Dice Chain will not replace its settings.");
    for (auto& on : labSlotEnableButtons)
        on.setTooltip ("Enable or bypass this LAB slot.");
    for (size_t s = 0; s < labSlotEffectBoxes.size(); ++s)
    {
        labSlotEffectBoxes[s].setTooltip ("Choose the curated effect type for this LAB slot.");
        labSlotTargetBoxes[s].setTooltip ("Choose which part of the drums this LAB slot processes.");
        labSlotRoutingBoxes[s].setTooltip ("Insert stages this slot inside the target chain. Parallel returns a side branch.");
        labSlotShapeSourceBoxes[s].setTooltip ("Choose which bus supplies the spectral shape when Spectral Filter is active.");
    }

    auto showChain = [this]
    {
        updatePageState();
        resized();
        repaint();
    };

    // showChain is captured by copy, as the local lambda is gone by the time a click comes.
    enableLabButton.onClick = [this, showChain]
    {
        beatboxTrayOpen = false;
        showChain();
    };

    diceChainButton.onClick = [this, showChain]
    {
        diceChainButton.startRollAnimation();
        audioProcessor.captureUndoSnapshot();
        audioProcessor.randomizeLabChain();
        showChain();
    };

    clearLabButton.onClick = [this, showChain]
    {
        // Taken before the chain is cleared, so the snapshot still holds the slots that undo
        // brings back.
        audioProcessor.captureUndoSnapshot();
        audioProcessor.clearLabChain();
        showChain();
    };
}
