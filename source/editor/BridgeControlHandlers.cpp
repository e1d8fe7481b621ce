/*
 * Wires the bridge controls so that an edit lands on the lane selected in spaceTargetBank, then
 * refreshes the displays that depend on it. Bank and lane are looked up when a handler runs, so
 * one set of handlers serves whichever lane is selected. The two switches share a helper that
 * wraps the edit in an undo transaction, the dice button takes its own snapshot, and the sliders
 * write straight to the processor. The movement sliders are configured from a table whose order
 * must match both the slider array and the switch that picks the setter.
 */
#include "editor/PluginEditor.h"

using namespace tolvane::palette;

// The BRIDGE page's selected-lane controls (REAR, elevation, MOVEMENT, DICE MOVEMENT, the five movement
// sliders) and the PAN and HRTF captions. Every selected-lane handler acts on the lane selected in the bridge's
// target bank and does nothing without one; the refresh's writes come back under bridgeControlSyncGuard and
// are ignored.

namespace
{
    // The range, reset value and help text of one movement slider.
    struct MovementSliderSpec
    {
        double minimum, maximum, interval, defaultValue;
        const char* tooltip;
    };

    // Row i configures movementSliders[i] and belongs to case i of the switch in the value
    // handler, so reordering rows means reordering both. The first two rows step by 1 because
    // their values are used as indices; the others are amounts from 0 to 1.
    constexpr MovementSliderSpec movementSliderSpecs[] {
        { 0.0, 4.0, 1.0, 2.0, "Cycle length for the bridge movement." },
        { 0.0, 2.0, 1.0, 0.0, "Motion signature for the bridge movement." },
        { 0.0, 1.0, 0.001, 0.55, "Overall amount for bridge movement." },
        { 0.0, 1.0, 0.001, 0.72, "How much the lane swings left and right." },
        { 0.0, 1.0, 0.001, 0.46, "How much the lane moves toward front and back." },
    };

    void styleBridgeLabel (juce::Label& label, juce::Justification justification, juce::Colour colour, float height, float kerning)
    {
        label.setJustificationType (justification);
        label.setColour (juce::Label::textColourId, colour);
        label.setFont (TolvaneLookAndFeel::makeDisplayFont (height, juce::Font::bold, kerning));
    }
}

void TolvaneAudioProcessorEditor::configureBridgeHandlers()
{
    rearToggle.setTooltip ("Move the selected lane behind the listener in Binaural pan mode.");
    elevationSlider.setTooltip ("Set the selected lane's elevation for Binaural pan mode.");
    elevationSlider.setRange (-45.0, 45.0, 0.1);
    // A double-click, or a click with Alt held, returns the elevation to 0 degrees.
    elevationSlider.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    styleBridgeLabel (elevationLabel, juce::Justification::centredLeft, dimTextColour, 8.6f, 0.06f);
    elevationLabel.setTooltip ("Current elevation for the selected bridge lane.");
    movementToggle.setTooltip ("Enable simple bridge autopan and front-back movement for the selected lane.");
    diceMovementButton.setTooltip ("Generate a curated Bridge placement and movement pass for every lane in the active bank. "
                                   "Select a core or shadow lane first to choose which bank it hits. "
                                   "Uses elevation and rear placement when Pan is set to Binaural.");

    panModeBox.setTooltip ("Choose how pan is rendered: Stereo or direct KEMAR binaural 3D headphone decode.");
    hrtfProfileBox.setTooltip ("Choose which embedded HRTF profile the binaural renderer decodes through.");
    for (auto* label : { &panModeLabel, &hrtfProfileLabel })
        styleBridgeLabel (*label, juce::Justification::centredLeft, dimTextColour, 9.4f, 0.08f);
    panModeLabel.setTooltip ("Pan mode changes how left/right placement is rendered across the full instrument, "
                             "including direct HRIR binaural headphone rendering.");
    hrtfProfileLabel.setTooltip ("HRTF profile selects the binaural measurement set used by the headphone decoder.");

    // A switch's edit of the selected lane as one undo step; false (nothing done) under the guard or without a lane.
    auto switchSelectedLane = [this] (auto edit)
    {
        // The lane is read on each click and not captured at setup, since the selection and the
        // target bank change while the editor is open.
        const int lane = audioProcessor.getSelectedLane (spaceTargetBank);
        if (bridgeControlSyncGuard || ! tolvane::isValidLane (lane))
            return false;
        // The lambda may capture by reference because the transaction runs it before this call
        // returns.
        asUndoTransaction ([&] { edit (lane); });
        return true;
    };

    rearToggle.onClick = [this, switchSelectedLane]
    {
        if (! switchSelectedLane ([this] (int lane)
                                  { audioProcessor.setLaneRearHemisphere (spaceTargetBank, lane, rearToggle.getToggleState()); }))
            return;
        updateBridgeSpatialControls();
        updateCommandBridgeState();
        repaint();
    };

    // Runs on every value change, so many times in one drag, and opens no undo transaction of its
    // own, unlike the switches.
    elevationSlider.onValueChange = [this]
    {
        const int lane = audioProcessor.getSelectedLane (spaceTargetBank);
        if (bridgeControlSyncGuard || ! tolvane::isValidLane (lane))
            return;
        audioProcessor.setLaneElevationDegrees (spaceTargetBank, lane, (float) elevationSlider.getValue());
        updateBridgeSpatialControls();
        updateCommandBridgeState();
        repaint();
    };

    movementToggle.onClick = [this, switchSelectedLane]
    {
        if (! switchSelectedLane ([this] (int lane)
                                  { audioProcessor.setLaneBridgeMovementEnabled (spaceTargetBank, lane, movementToggle.getToggleState()); }))
            return;
        updateBridgeMovementControls();
        resized();
        repaint();
    };

    // The selected lane serves only as a gate here: the generator receives the bank and no lane.
    diceMovementButton.onClick = [this]
    {
        if (! tolvane::isValidLane (audioProcessor.getSelectedLane (spaceTargetBank)))
            return;
        diceMovementButton.startRollAnimation();
        // The snapshot has to come before the generator, so that undo returns to the placement
        // from before the roll.
        audioProcessor.captureUndoSnapshot();
        audioProcessor.generateBridgeMovementForBank (spaceTargetBank);
        updateCommandBridgeState();
        resized();
        repaint();
    };

    for (size_t i = 0; i < movementSliders.size(); ++i)
    {
        auto& slider = movementSliders[i];
        const auto& spec = movementSliderSpecs[i];
        slider.setRange (spec.minimum, spec.maximum, spec.interval);
        slider.setDoubleClickReturnValue (true, spec.defaultValue, juce::ModifierKeys::altModifier);
        slider.setTooltip (spec.tooltip);

        auto& label = movementLabels[i];
        styleBridgeLabel (label, juce::Justification::centred, dimTextColour.withAlpha (0.94f), 7.8f, 0.05f);
        // Mouse events pass through the caption to whatever lies beneath it.
        label.setInterceptsMouseClicks (false, false);

        // Captures the index by value and not the slider or spec references, which are local to
        // the loop; the handler runs long after the loop has ended.
        slider.onValueChange = [this, i]
        {
            // One copy of the bank is used for both the lane lookup and the write, so the two
            // cannot refer to different banks.
            const auto bank = spaceTargetBank;
            const int lane = audioProcessor.getSelectedLane (bank);
            if (bridgeControlSyncGuard || ! tolvane::isValidLane (lane))
                return;

            const double value = movementSliders[i].getValue();
            // Indices 0 and 1 are rounded to whole numbers, so 2.0 is sent as 2, while the rest go
            // through as floats. The default branch is index 4, front-back; a sixth slider would
            // also end up there unless it gets a case.
            switch (i)
            {
                case 0: audioProcessor.setLaneBridgeMovementTimeIndex (bank, lane, juce::roundToInt (value)); break;
                case 1: audioProcessor.setLaneBridgeMovementSignature (bank, lane, juce::roundToInt (value)); break;
                case 2: audioProcessor.setLaneBridgeMovementAmount (bank, lane, (float) value); break;
                case 3: audioProcessor.setLaneBridgeMovementLeftRight (bank, lane, (float) value); break;
                default: audioProcessor.setLaneBridgeMovementFrontBack (bank, lane, (float) value); break;
            }
            // Rewrites the caption from the value just set, so it follows the drag without waiting
            // for a refresh.
            movementLabels[i].setText (bridgeMovementLabelText (i, value), juce::dontSendNotification);
            updateCommandBridgeState();
            repaint();
        };
    }
}
