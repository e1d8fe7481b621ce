/*
 * Stateless helpers that turn text pieces, note numbers and gains into what the editor displays.
 */
#include "editor/EditorDrawing.h"

juce::String joinUiFragments (std::initializer_list<juce::String> fragments, const juce::String& separator)
{
    juce::String joined;
    for (const auto& fragment : fragments)
    {
        if (fragment.isEmpty())
            continue;
        if (joined.isNotEmpty())
            joined << separator;
        joined << fragment;
    }
    return joined;
}

juce::String midiNoteWithOctaveLabel (int note)
{
    static const char* const pitchClassNames[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Note 60 gives C3, from 60 / 12 - 2. Adding 12 keeps a negative remainder inside the table.
    return juce::String (pitchClassNames[((note % 12) + 12) % 12]) + juce::String (note / 12 - 2);
}

float inputMeterPosition (float gain) noexcept
{
    if (gain <= 1.0e-5f)
        return 0.0f;
    // A gain of 0.1 is -20 dB, so 40 / 60, about 0.67.
    const float decibels = juce::Decibels::gainToDecibels (gain, -60.0f);
    return juce::jlimit (0.0f, 1.0f, (decibels + 60.0f) / 60.0f);
}
