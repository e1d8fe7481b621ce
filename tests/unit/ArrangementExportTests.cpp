/*
 * Exercises the path from pattern slots through the song's bars to timed events and finally to
 * rendered audio. Edits go into a Processor, collectArrangementEvents turns the song into an
 * ordered event list, and renderArrangementAudioBuffer produces the audio, which is checked
 * against live playback and against itself. The MIDI output tests cover how lanes become note
 * numbers. Most expected positions come from 120 BPM at 48 kHz, where a beat is 24000 samples and
 * the four-bar default song is 384000.
 */
#include "ArrangementTestSupport.h"

using namespace arrangementtest;

//============================================================================== slots and song
TEST (ArrangementSlots, EditCopyAndBarEdges)
{
    Processor p;
    EXPECT_EQ (p.getActivePatternSlot(), 0);
    EXPECT_EQ (p.getArrangementBarCount(), 4);
    EXPECT_EQ (p.getCurrentArrangementBar(), 0);
    EXPECT_EQ (p.getCurrentPlaybackPatternSlot(), 0);

    // Slots run from 0 to 8, and a request outside that range is clamped: 12 selects 8 and -3
    // selects 0. Slot 8 must stay enabled after the active slot moves back to 0, since the loop
    // below counts on it.
    p.setActivePatternSlot (12);
    EXPECT_EQ (p.getActivePatternSlot(), 8);
    EXPECT_TRUE (p.isPatternSlotEnabled (8));
    p.setActivePatternSlot (-3);
    EXPECT_EQ (p.getActivePatternSlot(), 0);

    p.setStepVelocity (DrumBank::Core, 0, 2, 4, 0.8f);
    p.setBassStepVelocity (0, 6, 0.5f);
    p.setStepVelocity (DrumBank::Shadow, 3, 1, 1, 0.4f);
    // Switched off after the Shadow edit, so slot 3 starts disabled whatever that edit did, and
    // the later copy has to turn it on.
    StateTestAccess::setSlotEnabled (p, 3, false);

    // Onto itself (also through the clamp): nothing happens.
    for (auto target : { 0, -5 })
    {
        // Slot 0 is active and -5 clamps to 0, so both targets are the source itself. Slot 8 must
        // remain the only enabled slot above 0.
        p.copyActivePatternTo (target);
        for (int slot = 1; slot < 9; ++slot)
            EXPECT_EQ (p.isPatternSlotEnabled (slot), slot == 8) << target << " " << slot;
    }

    p.copyActivePatternTo (3);
    EXPECT_TRUE (p.isPatternSlotEnabled (3));
    EXPECT_FLOAT_EQ (p.getStepVelocity (DrumBank::Core, 3, 2, 4), 0.8f);
    EXPECT_FLOAT_EQ (p.getBassStepVelocity (3, 6), 0.5f);
    EXPECT_FLOAT_EQ (p.getStepVelocity (DrumBank::Shadow, 3, 1, 1), 0.4f); // the Shadow bank keeps its slot

    // Four bars plus twenty would be 24, but the song stops growing at 16. Valid bars are
    // therefore 0 to 15, and asking for bar 16 or -1 gives slot 0.
    for (int i = 0; i < 20; ++i)
        p.addArrangementBar();
    EXPECT_EQ (p.getArrangementBarCount(), 16);
    EXPECT_EQ (p.getArrangementPatternSlot (16), 0);
    EXPECT_EQ (p.getArrangementPatternSlot (-1), 0);
}

TEST (ArrangementSlots, CyclingWalksTheEnabledSlots)
{
    struct Case
    {
        std::vector<int> enabled;
        int stored;
        std::vector<int> expected; // after each cycle
    };

    // Cycling moves to the next enabled slot and wraps round, so 0, 2, 5 goes back to 0. In the
    // second case slot 7 is not enabled, so the walk starts as if from 0 and its first stop is 2.
    // With slot 0 alone, cycling stays where it is.
    const Case cases[] {
        { { 0, 2, 5 }, 0, { 2, 5, 0, 2 } },
        { { 0, 2, 5 }, 7, { 2, 5 } },     // a disabled stored slot plays 0
        { { 0 }, 0, { 0, 0 } },
        { { 0, 4 }, 4, { 0, 4 } },
    };

    for (const auto& c : cases)
    {
        Processor p;
        for (auto slot : c.enabled)
            StateTestAccess::setSlotEnabled (p, slot, true);
        StateTestAccess::setBarSlot (p, 10, c.stored); // beyond the 4-bar song: still accepted

        for (auto expected : c.expected)
        {
            p.cycleArrangementPatternSlot (10);
            EXPECT_EQ (p.getArrangementPatternSlot (10), expected) << "stored " << c.stored;
        }

        // Bars 16 and -1 lie just outside the sixteen that can be stored. Cycling them must not
        // lengthen the song.
        p.cycleArrangementPatternSlot (16);
        p.cycleArrangementPatternSlot (-1);
        EXPECT_EQ (p.getArrangementBarCount(), 4);
    }
}

//============================================================================== MIDI output settings
TEST (MidiOutputSettings, ClampsAndCustomTargets)
{
    Processor p;
    // Values outside the enum clamp to its nearest end, 7 to Custom and -1 to GmDrumRack. Channels
    // are numbered from 1 to 16, not from 0.
    p.setMidiOutputMap (static_cast<MidiOutputMap> (7));
    EXPECT_EQ (p.getMidiOutputMap(), MidiOutputMap::Custom);
    p.setMidiOutputMap (static_cast<MidiOutputMap> (-1));
    EXPECT_EQ (p.getMidiOutputMap(), MidiOutputMap::GmDrumRack);
    p.setMidiOutputChannel (0);
    EXPECT_EQ (p.getMidiOutputChannel(), 1);
    p.setMidiOutputChannel (17);
    EXPECT_EQ (p.getMidiOutputChannel(), 16);

    p.setCustomMidiOutputNote (3, 200, false);
    EXPECT_EQ (p.getCustomMidiOutputNote (3, false), 127);
    // Lane 12 clamps to lane 7, so the note is read back from there. The Custom map check at the
    // end of this test relies on this 40.
    p.setCustomMidiOutputNote (12, 40, false);
    EXPECT_EQ (p.getCustomMidiOutputNote (7, false), 40);
    // For the bass the lane is ignored: a note set through lane 2 is read through lane 0, and drum
    // lane 2 keeps its 38. The bass target has index 8, right after the eight drum lanes.
    p.setCustomMidiOutputNote (2, 30, true);
    EXPECT_EQ (p.getCustomMidiOutputNote (0, true), 30);
    EXPECT_EQ (p.getCustomMidiOutputNote (2, false), 38);
    EXPECT_EQ (Processor::customMidiOutputTargetIndex (5, true), 8);
    EXPECT_EQ (Processor::customMidiOutputTargetIndex (-4, false), 0);

    // With the Custom map a Shadow lane sends its Core lane's note: the note takes no bank.
    EXPECT_EQ (p.midiNoteForLane (MidiOutputMap::Custom, 7, false), 40);
}

TEST (MidiOutputSettings, NoteTable)
{
    struct Row
    {
        int lane;
        bool isBass;
        int gm, tr808, tr909, custom;
    };

    // The last rows cover odd lanes. Negative lanes act as lane 0 in each map, but lane 9 does not
    // behave alike everywhere: GM and Custom treat it as lane 7 and give 43, while the 808 and 909
    // maps give 36 rather than lane 7's 49. Bass gives 35 whatever the lane.
    const Row rows[] {
        { 0, false, 36, 36, 36, 36 }, { 1, false, 37, 35, 35, 37 }, { 2, false, 38, 38, 38, 38 },
        { 3, false, 39, 39, 39, 39 }, { 4, false, 42, 42, 42, 42 }, { 5, false, 46, 46, 46, 46 },
        { 6, false, 41, 45, 47, 41 }, { 7, false, 43, 49, 49, 43 }, { 0, true, 35, 35, 35, 35 },
        { -1, false, 36, 36, 36, 36 }, { 9, false, 43, 36, 36, 43 }, { -2, false, 36, 36, 36, 36 },
        { 6, true, 35, 35, 35, 35 },
    };

    // No custom note is set here, so the custom column shows the defaults, which match the GM
    // column.
    Processor p;
    for (const auto& r : rows)
    {
        EXPECT_EQ (p.midiNoteForLane (MidiOutputMap::GmDrumRack, r.lane, r.isBass), r.gm) << r.lane;
        EXPECT_EQ (p.midiNoteForLane (MidiOutputMap::Tr808, r.lane, r.isBass), r.tr808) << r.lane;
        EXPECT_EQ (p.midiNoteForLane (MidiOutputMap::Tr909, r.lane, r.isBass), r.tr909) << r.lane;
        EXPECT_EQ (p.midiNoteForLane (MidiOutputMap::Custom, r.lane, r.isBass), r.custom) << r.lane;
    }
}

//============================================================================== events
TEST (ArrangementEvents, SongLengthOrderAndShadow)
{
    Processor p;
    thumpOnEveryBeat (p);
    p.setStepVelocity (DrumBank::Shadow, 0, 6, 2, 0.9f);
    p.setBassStepVelocity (0, 0, 0.8f);

    auto events = p.collectArrangementEvents (48000.0, 120.0);
    ASSERT_EQ (events.size(), 20u); // 16 kicks and 4 bass notes; no Shadow events while Shadow is off
    for (size_t i = 0; i < events.size(); ++i)
    {
        EXPECT_LT (events[i].samplePosition, 384000);
        EXPECT_FALSE (tolvane::isShadowBank (events[i].bank));
        if (i > 0)
        {
            // Asks only that no event sorts before its predecessor, so two events that compare
            // equal are accepted.
            EXPECT_FALSE (tolvane::arrangementEventBefore (events[i], events[i - 1]));
        }
    }
    EXPECT_FALSE (events[0].isBass); // drums before the bass on one sample
    EXPECT_TRUE (events[1].isBass);
    // Index 2 is the kick on the second beat, because the first kick and the first bass note share
    // sample 0.
    EXPECT_EQ (events[2].samplePosition, 24000);

    // The Shadow step was stored before the first collection but stayed out of it. Once the bank
    // is on, that one step gives one event a bar, so 4.
    setParameter (p, "shadow_enable", 1.0f);
    events = p.collectArrangementEvents (48000.0, 120.0);
    EXPECT_EQ (std::count_if (events.begin(), events.end(), [] (const auto& e) { return tolvane::isShadowBank (e.bank); }), 4);
}

TEST (ArrangementEvents, FillBarOnlyInTheLastBar)
{
    Processor p;
    clearToGrid (p);
    p.setStepVelocity (DrumBank::Core, 0, 3, 0, 0.9f);
    p.setLaneConditionValue (DrumBank::Core, 3, LaneCondition::FillBar);

    const auto events = p.collectArrangementEvents (48000.0, 120.0);
    ASSERT_EQ (events.size(), 1u);
    // Bar 3 starts at beat 3 * 4 = 12. The same step in bars 0 to 2 must give no event.
    EXPECT_DOUBLE_EQ (events[0].ppqPosition, 12.0);
    EXPECT_EQ (events[0].samplePosition, 12 * 24000);
}

TEST (ArrangementEvents, TripletSlotAndRetriggerHashes)
{
    Processor p;
    clearToGrid (p);
    p.setPatternStepGrid (DrumBank::Core, 0, PatternStepGrid::Triplet);
    p.setLaneProbabilityValue (DrumBank::Core, 5, 0.5f);
    // All 16 steps are filled although a triplet bar plays only 12, so steps 12 to 15 must stay
    // silent in both lanes.
    for (int step = 0; step < 16; ++step)
    {
        p.setStepVelocity (DrumBank::Core, 0, 1, step, 0.8f);
        p.setBeatboxRetriggerEvent (0, 5, step, 0, 0.7f, 0.0f);
    }

    // Read back rather than taken as 0.5, so the prediction uses the value the processor holds.
    const auto probability = p.getLaneProbability (DrumBank::Core, 5);
    std::vector<double> expectedRetriggers;
    for (int bar = 0; bar < 4; ++bar)
        for (int s = 0; s < 12; ++s)
        {
            // The low 24 bits of the hash become a number from 0 to 1, and the retrigger sounds
            // when the lane's probability reaches it. The step goes in as 2 * s + 1, so step 3 of
            // bar 1 hashes with 7 and, if it passes, lands on beat 4 + 3 / 3 = 5. A change to the
            // hash or its arguments shifts which hits are expected.
            const auto u = static_cast<float> (Processor::patternEventHash (DrumBank::Core, 0, bar, 5, 2 * s + 1) & 0xFFFFFFu) / 16777215.0f;
            if (probability >= u)
                expectedRetriggers.push_back (4.0 * bar + s / 3.0);
        }
    // Of 48 candidates, some must pass and some must fail. If nearly all or nearly none did, the
    // comparison below would prove little about the probability.
    ASSERT_GT (expectedRetriggers.size(), 4u);
    ASSERT_LT (expectedRetriggers.size(), 44u);

    std::vector<double> knock, retriggers;
    for (const auto& e : p.collectArrangementEvents (48000.0, 120.0))
        (e.lane == 1 ? knock : retriggers).push_back (e.ppqPosition);

    ASSERT_EQ (knock.size(), 48u); // 12 steps a bar
    for (size_t i = 0; i < knock.size(); ++i)
        EXPECT_NEAR (knock[i], static_cast<double> (i) / 3.0, 1.0e-9);

    ASSERT_EQ (retriggers.size(), expectedRetriggers.size());
    for (size_t i = 0; i < retriggers.size(); ++i)
        EXPECT_NEAR (retriggers[i], expectedRetriggers[i], 1.0e-9);
}

TEST (ArrangementEvents, HitAtTheSongsEndLandsOnSampleZero)
{
    Processor p;
    clearToGrid (p);
    // Step 15 of bar 3, pushed a whole step later: exactly the song's end.
    p.setStepVelocity (DrumBank::Core, 0, 0, 15, 0.9f);
    // Together with the nudge this must come out as one step, a quarter of a beat or 6000 samples.
    // Bar 0's hit then moves from beat 3.75 to beat 4, sample 96000.
    p.storeStepTimingOffsetRaw (DrumBank::Core, 0, 0, 15, 0.96f);
    p.setLaneNudgeValue (DrumBank::Core, 0, 0.2f);

    const auto events = p.collectArrangementEvents (48000.0, 120.0);
    ASSERT_EQ (events.size(), 4u);
    // Bar 3's hit reaches beat 16, sample 384000, which is one past the last sample. It wraps to 0
    // and must also be sorted there, ahead of the hits from bars 0 to 2.
    EXPECT_EQ (events[0].samplePosition, 0);
    EXPECT_NEAR (events[0].ppqPosition, 0.0, 1.0e-6);
    EXPECT_EQ (events[1].samplePosition, 96000); // the other bars' last steps land on the next bar's start
    EXPECT_EQ (events[3].samplePosition, 288000);
}

//============================================================================== render
TEST (ArrangementRender, PrerollAndTailsOfTheLastHit)
{
    // The preroll is a whole number of passes through the song: a 2 second song is run twice for 4
    // seconds, while an 8 second song is run once.
    const tolvane::ArrangementPreroll shortSong (88200, 44100.0);
    EXPECT_EQ (shortSong.samples, 176400);
    EXPECT_EQ (shortSong.repeats, 2);
    const tolvane::ArrangementPreroll longSong (384000, 48000.0);
    EXPECT_EQ (longSong.samples, 384000);
    EXPECT_EQ (longSong.repeats, 1);

    Processor p;
    clearToGrid (p);
    StateTestAccess::setBarCount (p, 1);
    // Step 15 starts at 1.875 seconds of a 2 second song, so a long note runs past the end. Its
    // tail can be heard at the start only if the render has already played the song through
    // beforehand.
    p.setBassStepVelocity (0, 15, 1.0f);
    setParameter (p, "bass_length", 4.0f);

    // The wrong shape is deliberate: the render has to resize the buffer to two channels and the
    // song's length.
    juce::AudioBuffer<float> buffer (3, 10);
    ASSERT_TRUE (p.renderArrangementAudioBuffer (buffer, 44100.0, 120.0, acceptAll));
    EXPECT_EQ (buffer.getNumChannels(), 2);
    EXPECT_EQ (buffer.getNumSamples(), 88200);
    EXPECT_TRUE (allFinite (buffer));
    EXPECT_GT (buffer.getMagnitude (0, 0, 64), 1.0e-3f); // the note of step 15 still rings at the start

    // The filter rejects each event, and the buffer still holds the last render. The result must
    // be exact silence, so old audio has to be cleared and not mixed into.
    p.renderArrangementAudioBuffer (buffer, 44100.0, 120.0, [] (const ArrangementEvent&) { return false; });
    EXPECT_EQ (buffer.getMagnitude (0, buffer.getNumSamples()), 0.0f);
}

TEST (ArrangementRender, EqualsTheSecondPassOfLivePlayback)
{
    Processor p;
    setUpBusySong (p);
    prepare (p, 48000.0, 512);
    TestPlayHead head;
    // Two passes are played because the first starts from silence. The second carries the tails of
    // the first, as the export does after its preroll.
    const auto live = renderWithHost (p, head, 48000.0, 120.0, 2 * 384000, [] (int) { return 512; });

    juce::AudioBuffer<float> rendered;
    p.renderArrangementAudioBuffer (rendered, 48000.0, 120.0, acceptAll);
    ASSERT_EQ (rendered.getNumSamples(), 384000);

    // This is a view into live, not a copy: it starts at sample 384000 and is valid only while
    // live exists. The const_cast is there because the constructor takes non-const channel
    // pointers, and nothing writes through them.
    const juce::AudioBuffer<float> secondPass (const_cast<float* const*> (live.getArrayOfReadPointers()), 2, 384000, 384000);
    EXPECT_GT (rendered.getMagnitude (0, 384000), 0.1f);
    EXPECT_EQ (firstDifference (secondPass, rendered, 1.0e-5f), -1);

    // The voices render on worker threads in whatever order they come: the song is the same to the bit.
    // A sink is handed the finished song in order, a stretch at a time, as the buffer holds it in the end.
    juce::AudioBuffer<float> again, streamed (2, 384000);
    // next holds where the following stretch must begin, so a gap, an overlap or a stretch out of
    // order fails at once. The final checks then require the whole song to be covered in more than
    // one call.
    int next = 0, stretches = 0;
    p.renderArrangementAudioBuffer (again, 48000.0, 120.0, acceptAll, [&] (const juce::AudioBuffer<float>& song, int start, int count)
    {
        EXPECT_EQ (start, next);
        for (int ch = 0; ch < 2; ++ch)
            streamed.copyFrom (ch, start, song, ch, start, count);
        next = start + count;
        ++stretches;
    });
    EXPECT_EQ (firstDifference (again, rendered, 0.0f), -1);
    EXPECT_EQ (next, 384000);
    EXPECT_GT (stretches, 1);
    EXPECT_EQ (firstDifference (streamed, rendered, 0.0f), -1);
}

// However many threads share the voices out, and however they group them, the song is the same to the bit: stereo
// and binaural, both banks, a choke group, the ducked bass, the room and the Lab.
TEST (ArrangementRender, SameOnAnyNumberOfThreads)
{
    for (const bool binaural : { false, true })
    {
        SCOPED_TRACE (binaural ? "binaural" : "stereo");
        Processor p;
        setUpBusySong (p);
        StateTestAccess::setBarCount (p, 1);
        setParameter (p, "pan_mode", binaural ? 1.0f : 0.0f);
        setParameter (p, "lab_enable", 1.0f);
        labtest::configureSlot (p, 0, tolvane::LabEffectType::HazeDelay, tolvane::LabTarget::Topline,
                                tolvane::LabRoutingMode::Parallel, 0.8f, 0.7f, 0.6f);
        prepare (p, 48000.0, 512);

        juce::AudioBuffer<float> alone, shared;
        // The render with a count of 0 is the reference that the other thread counts are compared
        // with.
        p.setOfflineRenderThreadCount (0);
        p.renderArrangementAudioBuffer (alone, 48000.0, 120.0, acceptAll);
        // Without this, two silent renders would count as equal and the comparison would pass for
        // nothing.
        ASSERT_GT (alone.getMagnitude (0, alone.getNumSamples()), 0.1f);

        for (const int threads : { 1, 2, 5, 11 })
        {
            SCOPED_TRACE (threads);
            p.setOfflineRenderThreadCount (threads);
            p.renderArrangementAudioBuffer (shared, 48000.0, 120.0, acceptAll);
            EXPECT_EQ (firstDifference (shared, alone), -1);
        }
    }
}

TEST (ArrangementRender, LeavesTheLabAsAFreshResetDoes)
{
    // Both processors get the same setup and the same 40 blocks, so their Lab effects hold equal
    // history. One then exports and the other has its three Lab slots reset by hand, which leaves
    // that as the only difference between them.
    Processor exported, reset;
    for (auto* p : { &exported, &reset })
    {
        thumpOnEveryBeat (*p);
        StateTestAccess::setBarCount (*p, 1);
        setParameter (*p, "lab_enable", 1.0f);
        labtest::configureSlot (*p, 0, tolvane::LabEffectType::MotionChorus, tolvane::LabTarget::FullKit,
                                tolvane::LabRoutingMode::Parallel, 0.8f, 0.7f, 0.6f);
        prepare (*p, 48000.0, 512);
    }

    TestPlayHead head;
    const auto block = [] (int) { return 512; };
    renderWithHost (exported, head, 48000.0, 120.0, 40 * 512, block);
    renderWithHost (reset, head, 48000.0, 120.0, 40 * 512, block);

    juce::AudioBuffer<float> song;
    exported.renderArrangementAudioBuffer (song, 48000.0, 120.0, acceptAll);
    for (int slot = 0; slot < 3; ++slot)
        LabTestAccess::runtime (reset, slot).reset();

    // Playback resumes where the 40 blocks ended: 20480 samples are about 0.853 beats. Since the
    // full output is compared, the export must also leave the rest of the playback state as it
    // was.
    const auto from = 40 * 512 * 120.0 / (60.0 * 48000.0);
    const auto a = renderWithHost (exported, head, 48000.0, 120.0, 4096, block, nullptr, from);
    const auto b = renderWithHost (reset, head, 48000.0, 120.0, 4096, block, nullptr, from);
    EXPECT_GT (a.getMagnitude (0, 4096), 0.01f);
    EXPECT_EQ (firstDifference (a, b), -1);
}
