#pragma once

#include "core/PluginProcessor.h"
#include "engine/StepTiming.h"

// Small step and note helpers shared by the sequencer views. Message thread only.
namespace sequencerlabels
{
// Pitch-class name and octave of a MIDI note, octave = note / 12 - 2 truncated toward zero: 60 reads C3.
inline juce::String bassNoteLabel (int midiNote)
{
    return TolvaneAudioProcessor::midiNoteToPitchClass (midiNote) + juce::String (midiNote / 12 - 2);
}

// True when a storage step (clamped to 0..15) is one of the twelve cells of the triplet grid.
inline bool isTripletStorageStep (int storageStep) noexcept
{
    const auto step = juce::jlimit (0, tolvane::numSteps - 1, storageStep);
    const auto grid = tolvane::PatternStepGrid::Triplet;
    return tolvane::logicalGridStepToStorageStep (grid, tolvane::storageStepToLogicalGridStep (grid, step)) == step;
}
} // namespace sequencerlabels
