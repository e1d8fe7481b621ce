/*
 * Connects the page's buttons to the processor. Each click handler here first asks
 * generationHoldsEdits and changes nothing while that is true; it then edits the processor, inside
 * asUndoTransaction or after captureUndoSnapshot where the edit needs an undo step, and refreshes
 * the controls where needed. Three fields carry a pending choice from one click to the next:
 * patternCopySourceSlot for a copy, and sceneStoreArmed and sceneClearArmed for the next scene
 * click.
 */
#include "editor/PluginEditor.h"

namespace
{
    // Also answers whether a copy is pending, because patternCopySourceSlot holds -1 when there is
    // none.
    bool isPatternSlot (int slot) noexcept { return slot >= 0 && slot < tolvane::numPatternSlots; }
}

// ORBIT's handlers: the groove CLEAR, the groove slot, song and scene rows, SHADOW ASSIST and TUNE ALL.
// Enabling a slot, appending one and adding a bar take one undo step; a copy, a song-bar cycle, a clear and
// the Shadow assist are one transaction each (no step when nothing changed); scenes leave none.

void TolvaneAudioProcessorEditor::installControlHandlers()
{
    installOrbitHandlers();
    installGalaxyHandlers();
    installLaneStripHandlers (DrumBank::Core);
    installLaneStripHandlers (DrumBank::Shadow);
}

void TolvaneAudioProcessorEditor::installOrbitHandlers()
{
    clearGrooveButton.onClick = [this]
    {
        if (! generationHoldsEdits())
            asUndoTransaction ([this] { audioProcessor.clearGroove(); });
    };

    // The slot number is captured by value, since the loop variable is gone by the time a click
    // arrives.
    for (int slot = 0; slot < tolvane::numPatternSlots; ++slot)
        patternSlotButtons[(size_t) slot].onClick = [this, slot] { handleGrooveSlotClick (slot); };
    addPatternSlotButton.onClick = [this] { handleAppendGrooveSlot(); };

    copyPatternSlotButton.onClick = [this]
    {
        if (generationHoldsEdits())
            return;
        // A first click remembers the active slot as the source and a second click cancels.
        // Nothing is copied until handleGrooveSlotClick gets the target, so no undo step is taken
        // here.
        patternCopySourceSlot = isPatternSlot (patternCopySourceSlot) ? -1 : audioProcessor.getActivePatternSlot();
        updatePatternControls();
        resized();
        repaint();
    };

    for (int bar = 0; bar < tolvane::numSongBars; ++bar)
        songBarButtons[(size_t) bar].onClick = [this, bar]
        {
            // Bars past the end of the arrangement ignore clicks: with four bars, only indexes 0
            // to 3 respond.
            if (generationHoldsEdits() || bar >= audioProcessor.getArrangementBarCount())
                return;
            asUndoTransaction ([this, bar] { audioProcessor.cycleArrangementPatternSlot (bar); });
            updatePatternControls();
            repaint();
        };

    addSongBarButton.onClick = [this]
    {
        if (generationHoldsEdits() || audioProcessor.getArrangementBarCount() >= tolvane::numSongBars)
            return;
        // The snapshot has to come before the change, and after the test for a full arrangement,
        // so that a refused click leaves no empty undo step.
        audioProcessor.captureUndoSnapshot();
        audioProcessor.addArrangementBar();
        updatePatternControls();
        // The song row's bar width depends on the bar count, so the layout has to be redone.
        resized();
        repaint();
    };

    sceneStoreButton.onClick = [this] { handleSceneArmToggle (true); };
    sceneClearButton.onClick = [this] { handleSceneArmToggle (false); };
    for (int scene = 0; scene < (int) sceneButtons.size(); ++scene)
        sceneButtons[(size_t) scene].onClick = [this, scene] { handleSceneClick (scene); };

    shadowAssistButton.onClick = [this]
    {
        if (generationHoldsEdits())
            return;
        asUndoTransaction ([this] { audioProcessor.generateShadowAssist(); });
        // The flag is read back from the processor after the assist has run, and before
        // updatePageState and resized, so that they work with the new value.
        shadowLayerShown = audioProcessor.isShadowEnabled();
        updatePageState();
        resized();
        repaint();
    };

    // The refresh shows the new tunes; the processor takes the one undo step when a lane changes.
    tuneAllButton.onClick = [this]
    {
        if (generationHoldsEdits())
            return;
        // Id 1 gives 0 and means the selected lane; higher ids name a pitch class, so id 2 gives
        // target 1 and pitch class 0. With no selection the id is 0, which also falls to the
        // selected lane.
        const int target = tuneAllTargetBox.getSelectedId() - 1;
        // Id 4 means no shift: id 3 gives -1 and id 5 gives +1.
        const int octaveShift = tuneAllOctaveBox.getSelectedId() - 4;
        if (target > 0)
            audioProcessor.tuneAllLanesToPitchClass (target - 1, octaveShift);
        else
            audioProcessor.tuneAllLanesToSelectedLane (octaveShift);
    };
}

void TolvaneAudioProcessorEditor::handleGrooveSlotClick (int slot)
{
    if (generationHoldsEdits() || ! isPatternSlot (slot))
        return;

    // Kept in a local because the field is reset before the transaction uses the source.
    const int source = patternCopySourceSlot;
    if (isPatternSlot (source))
    {
        // The pending copy ends with this click whatever the target, so clicking the source slot
        // itself just cancels it.
        patternCopySourceSlot = -1;
        if (slot != source)
            asUndoTransaction ([this, source, slot]
            {
                // copyActivePatternTo reads the active slot, which may have changed since COPY was
                // pressed, so the source is made active first. The last call leaves the target
                // active, and the shared transaction makes all three calls one step.
                audioProcessor.setActivePatternSlot (source);
                audioProcessor.copyActivePatternTo (slot);
                audioProcessor.setActivePatternSlot (slot);
            });
    }
    else
    {
        // Only a slot that is still disabled gets a snapshot; switching between enabled slots adds
        // no undo step here.
        if (! audioProcessor.isPatternSlotEnabled (slot))
            audioProcessor.captureUndoSnapshot();
        audioProcessor.setActivePatternSlot (slot);
    }

    updatePatternControls();
    resized();
    repaint();
}

void TolvaneAudioProcessorEditor::handleAppendGrooveSlot()
{
    // A negative result means there is no slot left to enable.
    const int next = getNextPatternSlotToEnable();
    if (generationHoldsEdits() || next < 0)
        return;

    patternCopySourceSlot = -1;
    // One snapshot before both calls lets a single undo take back the activation and the clearing.
    // clearGroove takes no slot number, so the new slot must be active before it runs.
    audioProcessor.captureUndoSnapshot();
    audioProcessor.setActivePatternSlot (next);
    audioProcessor.clearGroove();
    updatePatternControls();
    resized();
    repaint();
}

// STORE and CLEAR flip their toggle before this runs; arming one releases the other.
void TolvaneAudioProcessorEditor::handleSceneArmToggle (bool storeToggle)
{
    auto& toggle = storeToggle ? sceneStoreButton : sceneClearButton;
    auto& other = storeToggle ? sceneClearButton : sceneStoreButton;
    if (generationHoldsEdits())
    {
        // The button has already flipped by itself, so a refused click puts it back to the stored
        // flag, without a notification.
        toggle.setToggleState (storeToggle ? sceneStoreArmed : sceneClearArmed, juce::dontSendNotification);
        return;
    }

    const bool armed = toggle.getToggleState();
    (storeToggle ? sceneStoreArmed : sceneClearArmed) = armed;
    // The other side's flag and button are reset together: handleSceneClick looks only at the
    // flags, while the button shows the user which one is armed. Disarming leaves the other side
    // alone.
    if (armed)
    {
        (storeToggle ? sceneClearArmed : sceneStoreArmed) = false;
        other.setToggleState (false, juce::dontSendNotification);
    }
    repaint();
}

// An armed STORE or CLEAR applies to one scene click and then disarms; with neither armed the
// click recalls the scene. Only a recall that returns true brings the full refresh, since it can
// change samples, patterns and page state together.
void TolvaneAudioProcessorEditor::handleSceneClick (int scene)
{
    if (generationHoldsEdits())
        return;

    if (sceneStoreArmed)
    {
        audioProcessor.storeSceneSnapshot (scene);
        sceneStoreArmed = false;
        sceneStoreButton.setToggleState (false, juce::dontSendNotification);
        repaint();
    }
    else if (sceneClearArmed)
    {
        audioProcessor.clearSceneSnapshot (scene);
        sceneClearArmed = false;
        sceneClearButton.setToggleState (false, juce::dontSendNotification);
        repaint();
    }
    else if (audioProcessor.recallSceneSnapshot (scene))
    {
        refreshVisibleSamples (true);
        updatePatternControls();
        updatePageState();
        resized();
        repaint();
    }
}
