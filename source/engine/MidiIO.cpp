#include "core/PluginProcessor.h"

using namespace tolvane;

namespace
{
    constexpr int midiNoteLengthSamples = 24;
}

int TolvaneAudioProcessor::findLaneForMidiNote (int note) const
{
    const auto& lanes = getLaneDescriptors();

    for (size_t lane = 0; lane < lanes.size(); ++lane)
        if (lanes[lane].midiNote == note)
            return static_cast<int> (lane);

    return -1;
}

// Incoming note-ons audition their Core lane and, while recording, write steps; everything else is ignored.
// An audition starts on the note's own sample: it waits in a list until the block's rendering reaches it.
void TolvaneAudioProcessor::handleIncomingMidi (juce::MidiBuffer& midi, double songPpq, double tempo, int numSamples)
{
    const bool recording = isMidiRecordingEnabled();
    numPendingMidiAuditions = nextPendingMidiAudition = 0;

    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        if (! message.isNoteOn (false))
            continue;

        if (const auto lane = findLaneForMidiNote (message.getNoteNumber()); lane >= 0)
        {
            const auto velocity = juce::jlimit (0.1f, 1.0f, message.getFloatVelocity());
            const auto position = juce::jlimit (0, std::max (0, numSamples - 1), metadata.samplePosition);

            if (numPendingMidiAuditions < maxPendingMidiAuditions)
                pendingMidiAuditions[static_cast<size_t> (numPendingMidiAuditions++)] = { position, lane, velocity };
            else
                auditionLane (lane, velocity);
        }

        if (recording)
            captureIncomingMidiMessage (message, metadata.samplePosition, songPpq, tempo);
    }
}

// Renders the voices over [startSample, startSample + numSamples) of the block, starting each waiting MIDI audition
// on its sample. ppq is the song position at startSample; it advances by samplesPerQuarter (0: it stands still).
void TolvaneAudioProcessor::renderStretch (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, double ppq,
                                           double samplesPerQuarter)
{
    const auto end = startSample + std::max (0, numSamples);

    while (nextPendingMidiAudition < numPendingMidiAuditions)
    {
        const auto& audition = pendingMidiAuditions[static_cast<size_t> (nextPendingMidiAudition)];
        if (audition.position >= end)
            break;

        if (audition.position > startSample)
        {
            const auto length = audition.position - startSample;
            renderActiveVoices (buffer, startSample, length, ppq);
            ppq += samplesPerQuarter > 0.0 ? length / samplesPerQuarter : 0.0;
            startSample = audition.position;
        }

        ++nextPendingMidiAudition;
        auditionLane (audition.lane, audition.velocity);
    }

    if (end > startSample)
        renderActiveVoices (buffer, startSample, end - startSample, ppq);
}

// Auditions that no stretch reached (nothing rendered this block) start now and sound from the next block.
void TolvaneAudioProcessor::startRemainingMidiAuditions()
{
    while (nextPendingMidiAudition < numPendingMidiAuditions)
    {
        const auto& audition = pendingMidiAuditions[static_cast<size_t> (nextPendingMidiAudition++)];
        auditionLane (audition.lane, audition.velocity);
    }

    numPendingMidiAuditions = nextPendingMidiAudition = 0;
}

void TolvaneAudioProcessor::captureIncomingMidiMessage (const juce::MidiMessage& message, int samplePosition,
                                                        double songPpq, double tempoBpm)
{
    const auto sampleRate = currentSampleRate.load();
    if (sampleRate <= 1.0 || ! (tempoBpm > 0.0) || ! std::isfinite (songPpq) || ! message.isNoteOn (false))
        return;

    const auto slot = normalizePatternSlot (getActivePatternSlot());
    const auto grid = getPatternStepGrid (DrumBank::Core, slot);
    const auto count = std::max (1, patternStepCountForGrid (grid));
    const auto stepLength = 4.0 / count;

    // The clock passes the tempo its window runs at, so a note lands where the sequencer would place it.
    const auto ppq = songPpq + std::max (0, samplePosition) / (60.0 * sampleRate / std::max (1.0, tempoBpm));
    auto nearest = static_cast<int> (std::floor (wrapPatternPpq (ppq) / stepLength + 0.5)) % count;
    if (nearest < 0)
        nearest += count;
    const auto storageStep = logicalGridStepToStorageStep (grid, nearest);

    const auto velocity = clampVelocity (message.getFloatVelocity());
    if (velocity <= 0.001f)
        return;

    const auto note = message.getNoteNumber();

    if (const auto lane = findLaneForMidiNote (note); lane >= 0)
    {
        setStepVelocity (DrumBank::Core, slot, lane, storageStep,
                         std::max (getStepVelocity (DrumBank::Core, slot, lane, storageStep), velocity));
        setStepTimingOffset (DrumBank::Core, slot, lane, storageStep, 0.0f);
        return;
    }

    const auto offset = note - 36;
    if (offset < -12 || offset > 12)
        return;

    setBassStepVelocity (slot, storageStep, std::max (getBassStepVelocity (slot, storageStep), velocity));
    setBassStepTimingOffset (slot, storageStep, 0.0f);
    setBassStepNoteOffset (slot, storageStep, offset);
}

// A note-on at the event and its note-off 24 samples later. What falls past the end of this block (a note-off, or
// a note-on on the block's last boundary) is held back and sent at its place in the next block, so every note
// reaches the host and none hangs.
void TolvaneAudioProcessor::addMidiOutputEvent (juce::MidiBuffer& midi, int samplePosition, int lane, float velocity, bool isBass)
{
    const auto note = juce::jlimit (0, 127, midiNoteForLane (getMidiOutputMap(), lane, isBass));
    const auto channel = getMidiOutputChannel();
    const auto position = std::max (0, samplePosition);
    const auto v = std::isfinite (velocity) ? juce::jlimit (0.0f, 1.0f, velocity) : 0.0f;

    addMidiNoteAt (midi, position, channel, note, v);
    addMidiNoteAt (midi, position + midiNoteLengthSamples, channel, note, 0.0f);
}

void TolvaneAudioProcessor::addMidiNoteAt (juce::MidiBuffer& midi, int position, int channel, int note, float velocity)
{
    const auto message = velocity > 0.0f ? juce::MidiMessage::noteOn (channel, note, velocity)
                                         : juce::MidiMessage::noteOff (channel, note);

    if (position < midiOutputBlockLength)
    {
        midi.addEvent (message, position);
        return;
    }

    if (numPendingMidiNotes < maxPendingMidiNotes)
    {
        pendingMidiNotes[static_cast<size_t> (numPendingMidiNotes++)] = { channel, note, position - midiOutputBlockLength, velocity };
        return;
    }

    // No room to hold it back: a note-off still ends its note on the last sample of this block.
    if (velocity <= 0.0f)
        midi.addEvent (message, std::max (0, midiOutputBlockLength - 1));
}

void TolvaneAudioProcessor::flushPendingMidiNotes (juce::MidiBuffer& midi, int numSamples)
{
    int kept = 0;

    for (int i = 0; i < numPendingMidiNotes; ++i)
    {
        auto pending = pendingMidiNotes[static_cast<size_t> (i)];

        if (pending.samplesUntilDue < numSamples)
        {
            const auto message = pending.velocity > 0.0f ? juce::MidiMessage::noteOn (pending.channel, pending.note, pending.velocity)
                                                         : juce::MidiMessage::noteOff (pending.channel, pending.note);
            midi.addEvent (message, std::max (0, pending.samplesUntilDue));
        }
        else
        {
            pending.samplesUntilDue -= numSamples;
            pendingMidiNotes[static_cast<size_t> (kept++)] = pending;
        }
    }

    numPendingMidiNotes = kept;
}
