#pragma once

#include "TestParameters.h"

#include <functional>
#include <vector>

namespace playbacktest
{
using Processor = TolvaneAudioProcessor;
using tolvane::DrumBank;

// A play head that reports exactly what the test sets.
struct TestPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return info; }

    void setPlaying (double bpm, double ppq, bool reportBarStart = true)
    {
        PositionInfo position;
        position.setBpm (bpm);
        position.setPpqPosition (ppq);
        if (reportBarStart)
            position.setPpqPositionOfLastBarStart (4.0 * std::floor (ppq / 4.0));
        position.setIsPlaying (true);
        info = position;
    }

    void setStopped (double bpm, double ppq)
    {
        PositionInfo position;
        position.setBpm (bpm);
        position.setPpqPosition (ppq);
        position.setPpqPositionOfLastBarStart (4.0 * std::floor (ppq / 4.0));
        position.setIsPlaying (false);
        info = position;
    }

    juce::Optional<PositionInfo> info;
};

// Runs the processor as the stand-alone application while alive.
struct StandaloneScope
{
    StandaloneScope() { juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone; }
    ~StandaloneScope() { juce::PluginHostType::jucePlugInClientCurrentWrapperType = previous; }
    juce::AudioProcessor::WrapperType previous = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
};

using testparams::setParameter;

inline void prepare (Processor& p, double sampleRate, int blockSize)
{
    p.setPlayConfigDetails (1, 2, sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);
}

// Silences every step of slot 0 in both banks and takes the groove feel off the lanes, so steps sit on the grid.
inline void clearToGrid (Processor& p)
{
    p.clearPatternSlot (DrumBank::Core, 0);
    p.clearPatternSlot (DrumBank::Shadow, 0);
    for (auto bank : { DrumBank::Core, DrumBank::Shadow })
        for (int lane = 0; lane < tolvane::numLanes; ++lane)
        {
            p.setLaneGrooveChoiceValue (bank, lane, 0);
            p.setLaneNudgeValue (bank, lane, 0.0f);
        }
    setParameter (p, "global_groove", 0.0f);
}

// THUMP on steps 0, 4, 8, 12 and TICK on every odd step.
inline void writeReferencePattern (Processor& p)
{
    clearToGrid (p);
    for (int step = 0; step < 16; step += 4)
        p.setStepVelocity (DrumBank::Core, 0, 0, step, 0.9f);
    for (int step = 1; step < 16; step += 2)
        p.setStepVelocity (DrumBank::Core, 0, 4, step, 0.7f);
}

// Renders totalSamples in blocks whose sizes come from nextBlockSize, driving the play head like a host that
// plays from startPpq (0 unless given; below 0 for a count-in) at bpm, and returns the main bus.
inline juce::AudioBuffer<float> renderWithHost (Processor& p, TestPlayHead& head, double sampleRate, double bpm,
                                                int totalSamples, const std::function<int (int)>& nextBlockSize,
                                                juce::MidiBuffer* midiOut = nullptr, double startPpq = 0.0)
{
    juce::AudioBuffer<float> result (2, totalSamples);
    result.clear();
    p.setPlayHead (&head);

    int done = 0, blockIndex = 0;
    juce::AudioBuffer<float> block (2, 8192);
    juce::MidiBuffer midi;

    while (done < totalSamples)
    {
        const auto n = std::min (nextBlockSize (blockIndex++), totalSamples - done);
        head.setPlaying (bpm, startPpq + done * bpm / (60.0 * sampleRate));
        block.setSize (2, n, false, false, true);
        block.clear();
        midi.clear();
        p.processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            result.copyFrom (ch, done, block, ch, 0, n);

        if (midiOut != nullptr)
            midiOut->addEvents (midi, 0, n, done);

        done += n;
    }

    p.setPlayHead (nullptr);
    return result;
}

inline int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, float tolerance = 0.0f)
{
    for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
        for (int ch = 0; ch < std::min (a.getNumChannels(), b.getNumChannels()); ++ch)
            if (std::abs (a.getSample (ch, i) - b.getSample (ch, i)) > tolerance)
                return i;
    return -1;
}

inline int firstNonSilent (const juce::AudioBuffer<float>& a, int from = 0)
{
    for (int i = from; i < a.getNumSamples(); ++i)
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (a.getSample (ch, i) != 0.0f)
                return i;
    return -1;
}

inline bool allFinite (const juce::AudioBuffer<float>& a)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (! std::isfinite (a.getSample (ch, i)))
                return false;
    return true;
}

// Note-on positions of one note in a MIDI buffer.
inline std::vector<int> noteOnPositions (const juce::MidiBuffer& midi, int note)
{
    std::vector<int> positions;
    for (const auto metadata : midi)
        if (metadata.getMessage().isNoteOn() && metadata.getMessage().getNoteNumber() == note)
            positions.push_back (metadata.samplePosition);
    return positions;
}
} // namespace playbacktest
