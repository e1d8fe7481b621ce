/*
 * Finds the root MIDI note of each drum lane and of the bass, names it as a pitch class and turns
 * it into tune values or step offsets. Roots come from the assignment records, read under
 * `sampleAssignmentLock`; a lane or bass without a sample has a root of its own. Summaries, kit
 * tuning and bass step notes all build on those root lookups. Kit tuning works out every change
 * first, then takes one undo snapshot, then writes.
 */
#include "core/PluginProcessor.h"

#include <cmath>

using namespace tolvane;

namespace
{
    constexpr int bassRootWithoutSample = 36;
    constexpr float laneTuneLimit = 12.0f;

    // Note 0 is a valid root, so only negative notes count as unknown; this matches the { -1, 0 }
    // that detectPitchFromLoadedSample returns for no pitch.
    bool hasKnownRoot (const TolvaneAudioProcessor::LaneSampleAssignment& record) noexcept
    {
        return record.detectedPitchMidi >= 0 && record.detectedPitchConfidence > 0.0f;
    }

    // The remainder of a negative number is negative in C++, hence the second step: -1 gives -1,
    // then 11, and 11 stays 11.
    int wrapPitchClass (int value) noexcept
    {
        return ((value % 12) + 12) % 12;
    }
}

//============================================================================== roots and summaries
bool TolvaneAudioProcessor::getLaneDominantMidiNote (DrumBank bank, int lane, int& note) const
{
    if (! isValidLane (lane))
        return false;

    {
        const juce::ScopedLock lock (sampleAssignmentLock);
        const auto& record = laneSampleAssignments[static_cast<size_t> (bankIndex (bank))][static_cast<size_t> (lane)];
        if (record.sampleId != 0)
        {
            // A sample of unknown root ends the search here; the lane's own frequency below stands
            // in only when no sample is assigned.
            if (! hasKnownRoot (record))
                return false;

            note = record.detectedPitchMidi;
            return true;
        }
    }

    const auto frequency = laneFrequencyFor (lane);
    // The negated test refuses NaN as well as zero, for which the logarithm below has no finite
    // value.
    if (! (frequency > 0.0f))
        return false;

    // 440 Hz is note 69 and each octave is 12 notes: 110 Hz gives 12 * -2 + 69 = 45.
    note = juce::jlimit (0, 127, static_cast<int> (std::round (12.0 * std::log2 (frequency / 440.0) + 69.0)));
    return true;
}

bool TolvaneAudioProcessor::getLaneDominantMidiNote (int lane, int& note) const
{
    return getLaneDominantMidiNote (DrumBank::Core, lane, note);
}

juce::String TolvaneAudioProcessor::midiNoteToPitchClass (int note)
{
    static const char* const noteNames[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return noteNames[wrapPitchClass (note)];
}

int TolvaneAudioProcessor::semitoneShiftToPitchClass (int note, int pitchClass)
{
    const auto from = wrapPitchClass (note);
    const auto to = wrapPitchClass (pitchClass);
    auto best = to - from;

    // Tries the same pitch class in neighbouring octaves and keeps the smallest move: from 0 to 11
    // starts at 11 and ends at -1. The result lies within -6..6; on a tie the first value stays,
    // so 0 to 6 gives 6 and 6 to 0 gives -6.
    for (int k = -2; k <= 2; ++k)
    {
        const auto shift = to - from + 12 * k;
        if (shift >= -12 && shift <= 12 && std::abs (shift) < std::abs (best))
            best = shift;
    }

    return juce::jlimit (-12, 12, best);
}

juce::String TolvaneAudioProcessor::getLanePitchSummary (DrumBank bank, int lane) const
{
    int root = 0;
    if (! getLaneDominantMidiNote (bank, lane, root))
        return {};

    const auto sounding = root + juce::roundToInt (getLaneSnapshot (bank, lane).tune);
    const auto rootName = midiNoteToPitchClass (root);
    const auto soundingName = midiNoteToPitchClass (sounding);

    // Names carry no octave, so a lane tuned by exactly 12 semitones shows only its root.
    if (soundingName == rootName)
        return "ROOT " + rootName;

    return "ROOT " + rootName + "  ->  " + soundingName;
}

//============================================================================== tuning the kit
bool TolvaneAudioProcessor::tuneAllLanesToPitchClass (int pitchClass, int octaveShift)
{
    const auto targetClass = wrapPitchClass (pitchClass);
    const auto octaves = juce::jlimit (-3, 3, octaveShift);

    std::vector<std::pair<int, float>> changes;
    for (int lane = 0; lane < numLanes; ++lane)
    {
        int root = 0;
        if (! getLaneDominantMidiNote (DrumBank::Core, lane, root))
            continue;

        // An octave shift that would leave the tune range lands on the target note an octave nearer, never
        // on the range's end (another note).
        auto wanted = static_cast<float> (semitoneShiftToPitchClass (root, targetClass) + 12 * octaves);
        // Root 36 to pitch class 7 is -5; two octaves up make 19, which comes back to 7, still
        // pitch class 7.
        while (wanted > laneTuneLimit)
            wanted -= 12.0f;
        while (wanted < -laneTuneLimit)
            wanted += 12.0f;
        const auto current = readRaw (getLaneParameterRefs (DrumBank::Core, lane).tune, 0.0f);

        if (std::abs (wanted - current) > 0.01f)
            changes.emplace_back (lane, wanted);
    }

    // Leaving before the snapshot keeps a call that changes nothing from adding an undo state.
    if (changes.empty())
        return false;

    captureUndoSnapshot(); // one undo restores every lane below

    for (const auto& [lane, tune] : changes)
        setLaneTuneValue (DrumBank::Core, lane, tune);

    return true;
}

bool TolvaneAudioProcessor::tuneAllLanesToSelectedLane (int octaveShift)
{
    const auto lane = getSelectedLane (DrumBank::Core);
    int root = 0;
    if (! getLaneDominantMidiNote (DrumBank::Core, lane, root))
        return false;

    const auto tune = juce::roundToInt (getLaneSnapshot (DrumBank::Core, lane).tune);
    // The selected lane is retuned too: root 36 at +7 gives pitch class 7, and without an octave
    // shift the lane moves to -5, the same note name an octave lower.
    return tuneAllLanesToPitchClass ((root + tune) % 12, octaveShift);
}

//============================================================================== the bass root and its steps
bool TolvaneAudioProcessor::getAssignedBassRootMidiNote (int& note) const
{
    const juce::ScopedLock lock (sampleAssignmentLock);
    if (bassSampleAssignment.sampleId == 0)
    {
        note = bassRootWithoutSample;
        return true;
    }

    if (! hasKnownRoot (bassSampleAssignment))
        return false;

    note = bassSampleAssignment.detectedPitchMidi;
    return true;
}

juce::String TolvaneAudioProcessor::getAssignedBassPitchSummary() const
{
    int root = 0;
    return "ROOT " + (getAssignedBassRootMidiNote (root) ? midiNoteToPitchClass (root) : juce::String ("?"));
}

// Unlike the summary, which shows "?", step notes need a number, so a bass sample of unknown root
// counts as 36 here.
int TolvaneAudioProcessor::bassRootOrDefault() const
{
    int root = bassRootWithoutSample;
    return getAssignedBassRootMidiNote (root) ? root : bassRootWithoutSample;
}

int TolvaneAudioProcessor::getBassStepDisplayMidiNote (int slot, int step) const
{
    return bassRootOrDefault() + getBassStepNoteOffset (slot, step);
}

int TolvaneAudioProcessor::getBassStepDisplayMidiNote (int step) const
{
    return getBassStepDisplayMidiNote (getActivePatternSlot(), step);
}

void TolvaneAudioProcessor::setBassStepTargetMidiNote (int slot, int step, int midiNote)
{
    if (step < 0 || step >= numSteps)
        return;

    // Steps store offsets, not notes: 43 over root 36 is stored as 7. A later change of root
    // therefore moves the displayed note, while the offset stays.
    setBassStepNoteOffset (slot, step, midiNote - bassRootOrDefault());
}
