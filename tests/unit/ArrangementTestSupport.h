#pragma once

#include "LabTestSupport.h"
#include "StateTestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace arrangementtest
{
using namespace playbacktest;
using tolvane::ArrangementEvent;
using tolvane::LaneChokeGroup;
using tolvane::LaneCondition;
using tolvane::MidiOutputMap;
using tolvane::PatternStepGrid;

inline bool acceptAll (const ArrangementEvent&) { return true; }

// THUMP on every beat of slot 0, nothing else.
inline void thumpOnEveryBeat (Processor& p)
{
    clearToGrid (p);
    for (int step = 0; step < 16; step += 4)
        p.setStepVelocity (DrumBank::Core, 0, 0, step, 1.0f);
}

// A decaying 220 Hz tone with a little stereo difference, as a lane sample.
inline std::shared_ptr<tolvane::LoadedSample> makeToneSample (double sampleRate, double seconds)
{
    auto sample = std::make_shared<tolvane::LoadedSample>();
    sample->sampleRate = sampleRate;
    const auto n = static_cast<int> (sampleRate * seconds);
    sample->buffer.setSize (2, n);
    for (int i = 0; i < n; ++i)
    {
        const auto t = i / sampleRate;
        const auto x = static_cast<float> (0.8 * std::exp (-6.0 * t) * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t));
        sample->buffer.setSample (0, i, x);
        sample->buffer.setSample (1, i, 0.9f * x);
    }
    return sample;
}

// Both banks, a sample and synth lanes, a choke group, the bass ducked by the kicks, the room on one lane;
// stereo, no Lab, no movement, every gain set before the prepare.
inline void setUpBusySong (Processor& p)
{
    clearToGrid (p);
    setParameter (p, "shadow_enable", 1.0f);
    setParameter (p, "shadow_mix", 0.62f);
    setParameter (p, "bass_duck_enable", 1.0f);
    setParameter (p, "bass_duck_amount", 0.7f);

    for (int step = 0; step < 16; ++step)
    {
        if (step % 4 == 0)
            p.setStepVelocity (DrumBank::Core, 0, 0, step, 0.95f);
        if (step % 4 == 2)
            p.setStepVelocity (DrumBank::Core, 0, 1, step, 0.6f);
        p.setStepVelocity (DrumBank::Core, 0, step % 2 == 0 ? 4 : 5, step, 0.5f + 0.02f * step);
        if (step % 3 == 0)
            p.setBassStepVelocity (0, step, 0.8f);
        p.setBassStepNoteOffset (0, step, step % 5 - 2);
    }
    p.setStepVelocity (DrumBank::Core, 0, 2, 4, 0.9f);
    p.setStepVelocity (DrumBank::Core, 0, 2, 12, 0.8f);
    p.setStepVelocity (DrumBank::Shadow, 0, 3, 6, 0.7f);
    p.setStepVelocity (DrumBank::Shadow, 0, 6, 10, 0.9f);
    p.setStepVelocity (DrumBank::Shadow, 0, 0, 14, 0.9f);

    p.setLaneChokeGroupValue (DrumBank::Core, 4, LaneChokeGroup::Hats);
    p.setLaneChokeGroupValue (DrumBank::Core, 5, LaneChokeGroup::Hats);
    p.setLaneDepthValue (DrumBank::Core, 2, 0.7f);
    p.setLaneDepthValue (DrumBank::Shadow, 6, 0.5f);

    TolvaneAudioProcessor::SampleAssignmentEdit edit (p);
    auto& strike = edit.lane (DrumBank::Core, 2);
    strike.sampleId = 7;
    strike.sample = makeToneSample (48000.0, 0.4);
}

// A fresh folder in the temporary home, made the export folder.
inline juce::File useFreshExportFolder (Processor& p)
{
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("exports").getNonexistentSibling();
    folder.createDirectory();
    p.setExportFolder (folder);
    return folder;
}

// Everything in the folder, hidden files included.
inline juce::Array<juce::File> filesIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
}

inline std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
{
    juce::WavAudioFormat format;
    return std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (file.createInputStream().release(), true));
}

inline juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::AudioBuffer<float> buffer;
    if (auto reader = openWav (file))
    {
        buffer.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    }
    return buffer;
}

// A file stream whose writes fail once a number of bytes has gone through (a disk that fills up).
struct FailingStream : juce::OutputStream
{
    FailingStream (const juce::File& file, size_t limitBytes) : target (file), limit (limitBytes) {}

    void flush() override { target.flush(); }
    bool setPosition (juce::int64 position) override { return target.setPosition (position); }
    juce::int64 getPosition() override { return target.getPosition(); }

    bool write (const void* data, size_t numBytes) override
    {
        if (written + numBytes > limit)
        {
            target.write (data, limit - written);
            written = limit;
            return false;
        }

        written += numBytes;
        return target.write (data, numBytes);
    }

    juce::FileOutputStream target;
    size_t limit, written = 0;
};

inline tolvane::ExportStreamFactory failingAfter (size_t bytes)
{
    return [bytes] (const juce::File& file) { return std::make_unique<FailingStream> (file, bytes); };
}
} // namespace arrangementtest
