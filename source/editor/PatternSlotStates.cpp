/*
 * Works out how groove-slot and song-bar buttons should look from plain indices and flags. Both
 * functions keep no state and touch no component, so the caller has to apply the returned value.
 */
#include "editor/PatternSlotStates.h"

#include "editor/PluginEditor.h"

using namespace tolvane::palette;

PatternButtonState patternSlotButtonState (int slot, bool slotEnabled, int activeSlot, int copySource)
{
    // An out-of-range source such as -1 means no copy is under way, and the active slot is
    // highlighted instead.
    const bool copyMode = copySource >= 0 && copySource < tolvane::numPatternSlots;
    const int shown = copyMode ? copySource : activeSlot;
    const bool isSource = copyMode && slot == copySource, isTarget = copyMode && slot != copySource;
    // A disabled slot still lights up as a copy destination, but a disabled source stays dim.
    const bool lit = slotEnabled || isTarget;
    const auto label = patternLabelForSlot (slot);

    PatternButtonState state;
    state.text = label;
    state.toggled = slot == shown;
    state.alpha = lit ? 1.0f : 0.42f;
    // With source 2 and active slot 0, slot 2 gets 0.88 if enabled and slot 0 only 0.30.
    state.colour = ! lit ? coolButtonColour
                         : patternColourForSlot (slot).withAlpha (slot == shown ? 0.88f : isTarget ? 0.30f : 0.22f);
    state.tooltip = isSource     ? "Copy source groove " + label + ". Click it again to cancel copy mode."
                  : isTarget     ? "Copy groove " + patternLabelForSlot (copySource) + " to groove " + label + "."
                  : slotEnabled  ? "Edit groove " + label + "."
                                 : "Start groove " + label + " and edit it.";
    return state;
}

PatternButtonState songBarButtonState (int bar, int barCount, int slot, bool slotEnabled, int currentBar)
{
    PatternButtonState state;
    // Bars count from zero: with barCount 4, bar 4 is outside, so it turns fully transparent and
    // stays untoggled even when current.
    state.inSong = bar < barCount;
    state.text = patternLabelForSlot (slot);
    state.toggled = state.inSong && bar == currentBar;
    state.alpha = ! state.inSong ? 0.0f : slotEnabled ? 1.0f : 0.55f;
    state.colour = state.inSong ? patternColourForSlot (slot).withAlpha (bar == currentBar ? 0.84f : 0.22f) : coolButtonAltColour;
    state.tooltip = state.inSong ? "Bar " + juce::String (bar + 1) + " uses groove " + patternLabelForSlot (slot) + "."
                                 : juce::String();
    return state;
}
