#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What a groove-slot button and a song-bar button show for the arrangement's state.

struct PatternButtonState
{
    juce::String text;
    bool toggled = false;
    float alpha = 1.0f;
    juce::Colour colour;
    juce::String tooltip;
    bool inSong = true; // song bars: the bar is part of the song (enabled)
};

// Slot button s; the shown slot is the copy source in copy mode (copySource 0..8), else the active slot.
PatternButtonState patternSlotButtonState (int slot, bool slotEnabled, int activeSlot, int copySource);
// Song-bar button b of a song of barCount bars, playing slot (enabled or not) at that bar.
PatternButtonState songBarButtonState (int bar, int barCount, int slot, bool slotEnabled, int currentBar);
