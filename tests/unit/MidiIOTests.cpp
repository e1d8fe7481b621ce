/*
 * Feeds MIDI into the processor under a fake host position and checks what it records, auditions
 * and sends back out. On the input side a note's pitch picks a drum lane or the bass and the host
 * position picks the step; with recording off the note only sounds. On the output side pattern
 * steps become pairs of note-on and note-off at exact sample positions, and a note-off that falls
 * beyond its block has to be carried over.
 */
#include <gtest/gtest.h>

#include "PlaybackTestSupport.h"

using namespace playbacktest;

namespace
{
    // One block with a note-on at sample 0 while the stopped host stands at ppq.
    void sendNote (Processor& p, TestPlayHead& head, double ppq, int note, float velocity)
    {
        head.setStopped (120.0, ppq);
        p.setPlayHead (&head);
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, velocity), 0);
        p.processBlock (block, midi);
        // The processor keeps a pointer to the head, and the tests declare the head after the
        // processor, so it is detached before it can dangle.
        p.setPlayHead (nullptr);
    }
}

TEST (MidiInput, RecordingTable)
{
    Processor p;
    prepare (p, 48000.0, 256);
    clearToGrid (p);
    setParameter (p, "midi_record_enable", 1.0f);
    TestPlayHead head;

    // Four steps to a quarter note: position 1.0 is step 4, and note 36 is lane 0.
    sendNote (p, head, 1.0, 36, 0.8f);
    EXPECT_NEAR (p.getStepVelocity (DrumBank::Core, 0, 0, 4), 0.8f, 0.01f);
    EXPECT_EQ (p.getStepTimingOffset (DrumBank::Core, 0, 0, 4), 0.0f);

    // The louder hit stays.
    sendNote (p, head, 1.05, 36, 0.5f);
    // 1.05 x 4 = 4.2, which rounds to the step already written.
    EXPECT_NEAR (p.getStepVelocity (DrumBank::Core, 0, 0, 4), 0.8f, 0.01f);

    // The last half step of the bar lands on step 0, of whatever bar is playing.
    sendNote (p, head, 7.9, 37, 0.6f);
    // 7.9 x 4 = 31.6 rounds to 32, and 32 modulo 16 is step 0.
    EXPECT_NEAR (p.getStepVelocity (DrumBank::Core, 0, 1, 0), 0.6f, 0.01f);

    // 46 lies within the bass range too, but a lane note goes to its lane alone.
    sendNote (p, head, 2.0, 46, 0.7f);
    EXPECT_NEAR (p.getStepVelocity (DrumBank::Core, 0, 5, 8), 0.7f, 0.01f);
    EXPECT_EQ (p.getBassStepVelocity (0, 8), 0.0f);

    // Notes 24..48 that are no lane note write the bass, with the note offset from 36.
    sendNote (p, head, 0.5, 40, 0.9f);
    EXPECT_NEAR (p.getBassStepVelocity (0, 2), 0.9f, 0.01f);
    EXPECT_EQ (p.getBassStepNoteOffset (0, 2), 4);
    sendNote (p, head, 0.75, 24, 0.9f);
    EXPECT_EQ (p.getBassStepNoteOffset (0, 3), -12);

    // 23 and 49 sit just outside the bass range. Position 3.0 is step 12, which no earlier note
    // has touched, so anything found there came from this loop.
    for (const int note : { 23, 49, 60 })
    {
        sendNote (p, head, 3.0, note, 1.0f);
        EXPECT_EQ (p.getBassStepVelocity (0, 12), 0.0f) << note;
        for (int lane = 0; lane < 8; ++lane)
            EXPECT_EQ (p.getStepVelocity (DrumBank::Core, 0, lane, 12), 0.0f) << note;
    }

    // Triplet grid: quarter note 1 is logical step 3, stored in step 4.
    p.setPatternStepGrid (DrumBank::Core, 0, tolvane::PatternStepGrid::Triplet);
    sendNote (p, head, 1.0, 38, 0.75f);
    EXPECT_NEAR (p.getStepVelocity (DrumBank::Core, 0, 2, 4), 0.75f, 0.01f);
}

TEST (MidiInput, AuditionWithoutRecording)
{
    Processor p;
    prepare (p, 48000.0, 256);
    clearToGrid (p);
    TestPlayHead head;

    // The expected gain is the level times 0.1 although the hit is only 0.05, so a very quiet note
    // is lifted when auditioned.
    sendNote (p, head, 1.0, 36, 0.05f);
    EXPECT_TRUE (p.getDrumVoice (DrumBank::Core, 0).isActive());
    EXPECT_EQ (p.getStepVelocity (DrumBank::Core, 0, 0, 4), 0.0f);
    EXPECT_NEAR (p.getDrumVoice (DrumBank::Core, 0).getGain(), p.getLaneSnapshot (DrumBank::Core, 0).level * 0.1f, 1.0e-4f);

    // A note-on of velocity 0 is a note-off: no audition, no recording.
    setParameter (p, "midi_record_enable", 1.0f);
    // Lane 2 has not sounded yet in this test, so an idle voice proves that nothing was triggered.
    sendNote (p, head, 1.0, 38, 0.0f);
    EXPECT_TRUE (p.getDrumVoice (DrumBank::Core, 2).isIdle());
    EXPECT_EQ (p.getStepVelocity (DrumBank::Core, 0, 2, 4), 0.0f);
}

TEST (MidiOutput, NoteMapsChannelsAndNoteOffs)
{
    struct Case { tolvane::MidiOutputMap map; int channel, lane, note; };
    const Case cases[] {
        { tolvane::MidiOutputMap::GmDrumRack, 10, 6, 41 }, { tolvane::MidiOutputMap::Tr808, 3, 6, 45 },
        { tolvane::MidiOutputMap::Tr909, 16, 6, 47 }, { tolvane::MidiOutputMap::Tr808, 1, 1, 35 },
        { tolvane::MidiOutputMap::Custom, 5, 6, 60 },
    };

    for (const auto& c : cases)
    {
        Processor p;
        prepare (p, 48000.0, 512);
        clearToGrid (p);
        p.setStepVelocity (DrumBank::Core, 0, c.lane, 0, 0.5f);
        p.setStepVelocity (DrumBank::Core, 0, c.lane, 8, 1.0f);
        p.setMidiOutputEnabled (true);
        p.setMidiOutputMap (c.map);
        p.setMidiOutputChannel (c.channel);
        // Set in every case, so the fixed maps also show that they ignore it: lane 6 gives 60
        // under Custom alone.
        p.setCustomMidiOutputNote (6, 60, false);

        TestPlayHead head;
        juce::MidiBuffer out;
        // 96000 samples are 2 seconds, one bar at 120 BPM. Step 8 falls at 48000, and the next
        // bar's step 0 at 96000 is just outside, which leaves two hits.
        renderWithHost (p, head, 48000.0, 120.0, 96000, [] (int) { return 512; }, &out);

        std::vector<std::pair<int, int>> ons, offs;
        for (const auto metadata : out)
        {
            const auto message = metadata.getMessage();
            EXPECT_EQ (message.getChannel(), c.channel);
            EXPECT_EQ (message.getNoteNumber(), c.note);
            (message.isNoteOn() ? ons : offs).push_back ({ metadata.samplePosition, message.getVelocity() });
        }

        ASSERT_EQ (ons.size(), 2u) << c.note;
        ASSERT_EQ (offs.size(), 2u) << c.note;
        EXPECT_EQ (ons[0].first, 0);
        EXPECT_EQ (ons[1].first, 48000);
        // Each off follows its on by 24 samples, 0.5 ms at 48 kHz.
        EXPECT_EQ (offs[0].first, 24);
        EXPECT_EQ (offs[1].first, 48024);
        EXPECT_EQ (ons[1].second, 127);
    }
}

// A hit near the end of a block sends its note-off at its place in the next block, never past the buffer.
TEST (MidiOutput, NoteOffPastTheBlockGoesIntoTheNextBlock)
{
    Processor p;
    prepare (p, 48000.0, 512);
    clearToGrid (p);
    p.setStepVelocity (DrumBank::Core, 0, 2, 4, 0.8f); // quarter note 1: sample 24000
    p.setMidiOutputEnabled (true);

    TestPlayHead head;
    p.setPlayHead (&head);
    juce::AudioBuffer<float> block (2, 500);
    std::vector<std::tuple<int, int, bool>> events; // block, position, on

    for (int b = 0; b * 500 < 26000; ++b)
    {
        // Samples to quarter notes: block 48 starts at 24000, and 24000 x 120 / 2880000 = 1.0.
        head.setPlaying (120.0, b * 500 * 120.0 / (60.0 * 48000.0));
        juce::MidiBuffer midi;
        p.processBlock (block, midi);
        for (const auto metadata : midi)
        {
            EXPECT_GE (metadata.samplePosition, 0);
            EXPECT_LT (metadata.samplePosition, 500);
            events.emplace_back (b, metadata.samplePosition, metadata.getMessage().isNoteOn());
        }
    }
    p.setPlayHead (nullptr);

    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0], std::make_tuple (48, 0, true));
    EXPECT_EQ (events[1], std::make_tuple (48, 24, false));

    // Now one that straddles: the hit at 24000 sits 500 into a block of 510.
    Processor q;
    prepare (q, 48000.0, 512);
    clearToGrid (q);
    q.setStepVelocity (DrumBank::Core, 0, 2, 4, 0.8f);
    q.setMidiOutputEnabled (true);
    q.setPlayHead (&head);
    events.clear();
    int done = 0;
    // The blocks start at 0, 23500 and 24010. The off is due at 24024, 524 into a block of 510, so
    // it has to appear 14 into the third one.
    for (const int size : { 23500, 510, 500 })
    {
        juce::AudioBuffer<float> sized (2, size);
        head.setPlaying (120.0, done * 120.0 / (60.0 * 48000.0));
        juce::MidiBuffer midi;
        q.processBlock (sized, midi);
        for (const auto metadata : midi)
        {
            EXPECT_LT (metadata.samplePosition, size);
            events.emplace_back (done, metadata.samplePosition, metadata.getMessage().isNoteOn());
        }
        done += size;
    }
    q.setPlayHead (nullptr);

    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0], std::make_tuple (23500, 500, true));
    EXPECT_EQ (events[1], std::make_tuple (24010, 14, false));
}
