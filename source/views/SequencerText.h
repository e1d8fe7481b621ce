#pragma once

#include <juce_core/juce_core.h>

// Texts shared by the sequencer views and the MIDI routing dialog.
namespace tolvane
{
// Pitch class and octave of a MIDI note, octave = note / 12 - 2 truncated toward zero: 60 reads "C3".
inline juce::String midiNoteWithOctaveLabel (int midiNote)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return juce::String (names[((midiNote % 12) + 12) % 12]) + juce::String (midiNote / 12 - 2);
}
} // namespace tolvane
