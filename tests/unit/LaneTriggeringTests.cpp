/*
 * Drives a processor through auditions and short audio blocks, then reads back voices, ducking and
 * trigger flashes. An audition or sample trigger takes effect in processBlock, so the order is the
 * same throughout: prepare, set the lane and bass options, trigger, run a block, then look. The
 * mute matrix and the playback snapshot are queried directly and need no block, and the duck times
 * come from free functions of the tempo. Every test builds its own processor, so no state passes
 * from one to the next.
 */
#include <gtest/gtest.h>

#include "PlaybackTestSupport.h"

using namespace playbacktest;
using tolvane::LaneChokeGroup;

namespace
{
    // Runs one block without MIDI and drops the audio, since callers care about the state it
    // leaves behind. The tests prepare for 256 samples, so no caller asks for more than that.
    void runBlock (Processor& p, int samples = 256)
    {
        juce::AudioBuffer<float> buffer (2, samples);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
    }
}

TEST (LaneTriggering, ChokeGroupsStayInsideTheirBank)
{
    Processor p;
    prepare (p, 48000.0, 256);
    for (auto bank : { DrumBank::Core, DrumBank::Shadow })
    {
        // Lanes 4 and 5 share a group in both banks, so the bank is the one thing that can keep a
        // Core hit from silencing the Shadow voice.
        p.setLaneChokeGroupValue (bank, 4, LaneChokeGroup::Hats);
        p.setLaneChokeGroupValue (bank, 5, LaneChokeGroup::Hats);
        // The long decay keeps lane 5 sounding over several blocks. If its voice is found inactive
        // later, it was choked and did not simply fade out.
        p.setLaneDecayValue (bank, 5, 1.4f);
    }

    p.auditionLane (DrumBank::Core, 5, 1.0f);
    p.auditionLane (DrumBank::Shadow, 5, 1.0f);
    runBlock (p);
    ASSERT_TRUE (p.getDrumVoice (DrumBank::Core, 5).isActive());
    ASSERT_TRUE (p.getDrumVoice (DrumBank::Shadow, 5).isActive());

    p.auditionLane (DrumBank::Core, 4, 1.0f);
    // Sixteen samples at 48 kHz are a third of a millisecond, far too short for lane 5 to end by
    // itself, so the choke must act within this block.
    runBlock (p, 16);
    EXPECT_FALSE (p.getDrumVoice (DrumBank::Core, 5).isActive());
    EXPECT_TRUE (p.getDrumVoice (DrumBank::Core, 4).isActive());
    EXPECT_TRUE (p.getDrumVoice (DrumBank::Shadow, 5).isActive());

    // A lane without a group chokes nothing.
    p.auditionLane (DrumBank::Shadow, 2, 1.0f);
    runBlock (p, 16);
    EXPECT_TRUE (p.getDrumVoice (DrumBank::Shadow, 5).isActive());
}

TEST (LaneTriggering, MuteAndSoloMatrix)
{
    struct Case
    {
        // The first two lists and the two flags are what is set; the two arrays and the last flag
        // are what should then be audible, with the lane number as index.
        std::vector<std::pair<DrumBank, int>> muted, soloed;
        bool bassMuted, bassSoloed;
        std::array<bool, 8> core, shadow;
        bool bass;
    };

    const auto all = std::array<bool, 8> { true, true, true, true, true, true, true, true };
    const auto none = std::array<bool, 8> {};
    // The rows fix how solos reach across the parts. Core lanes and the bass share one solo group:
    // a solo on Core lane 3 silences the other Core lanes and the bass, and a bass solo silences
    // all of Core. Shadow is a group of its own, so a solo there leaves Core and bass alone. Solos
    // within a group add up, as in the last row, and a lane both muted and soloed stays silent.
    const Case cases[] {
        { {}, {}, false, false, all, all, true },
        { { { DrumBank::Core, 1 } }, {}, false, false, { true, false, true, true, true, true, true, true }, all, true },
        { {}, { { DrumBank::Core, 3 } }, false, false, { false, false, false, true, false, false, false, false }, all, false },
        { {}, {}, false, true, none, all, true },
        { {}, { { DrumBank::Shadow, 6 } }, false, false, all, { false, false, false, false, false, false, true, false }, true },
        { {}, {}, true, false, all, all, false },
        { { { DrumBank::Core, 3 } }, { { DrumBank::Core, 3 } }, false, false, none, all, false },
        { {}, { { DrumBank::Core, 0 } }, false, true, { true, false, false, false, false, false, false, false }, all, true },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        // Each row gets a new processor, so mutes and solos of earlier rows cannot add to it.
        Processor p;
        for (const auto& [bank, lane] : c.muted)
            p.setLaneMuteEnabled (bank, lane, true);
        for (const auto& [bank, lane] : c.soloed)
            p.setLaneSoloEnabled (bank, lane, true);
        p.setBassMuteEnabled (c.bassMuted);
        p.setBassSoloEnabled (c.bassSoloed);

        for (int lane = 0; lane < 8; ++lane)
        {
            EXPECT_EQ (p.laneIsAudible (DrumBank::Core, lane), c.core[static_cast<size_t> (lane)]) << "case " << i << " core " << lane;
            EXPECT_EQ (p.laneIsAudible (DrumBank::Shadow, lane), c.shadow[static_cast<size_t> (lane)]) << "case " << i << " shadow " << lane;
        }
        EXPECT_EQ (p.bassIsAudible(), c.bass) << "case " << i;
        // A lane index past the end is reported as inaudible, even in the rows where every real
        // lane is audible.
        EXPECT_FALSE (p.laneIsAudible (DrumBank::Core, 8));
    }
}

TEST (LaneTriggering, MutedLaneIgnoresAuditions)
{
    Processor p;
    prepare (p, 48000.0, 256);
    // The mute is in place before the audition, and a block is run afterwards, so an idle voice
    // means the hit was dropped and not that it was still waiting.
    p.setLaneMuteEnabled (DrumBank::Core, 2, true);
    p.auditionLane (DrumBank::Core, 2, 1.0f);
    runBlock (p);
    EXPECT_TRUE (p.getDrumVoice (DrumBank::Core, 2).isIdle());
}

TEST (LaneTriggering, AutomaticDuckTimes)
{
    // The release is 0.34 of a beat and the attack 0.07 of the release: at 120 BPM a beat lasts
    // 0.5 s, giving 0.17 s and 0.0119 s. The tempo is held between 70 and 174, so 60 counts as 70
    // and 200 as 174. At 60 BPM the attack would come to 0.0204 s, but it is capped at 0.014 s.
    const std::tuple<double, double, double> rows[] { { 120.0, 0.17, 0.0119 }, { 60.0, 0.34 * 60.0 / 70.0, 0.014 },
                                                      { 200.0, 0.34 * 60.0 / 174.0, 0.07 * 0.34 * 60.0 / 174.0 } };
    for (const auto& [bpm, release, attack] : rows)
    {
        EXPECT_NEAR (tolvane::autoDuckReleaseSecondsForTempo (bpm), release, 1.0e-9) << bpm;
        EXPECT_NEAR (tolvane::autoDuckAttackSecondsForTempo (bpm), attack, 1.0e-9) << bpm;
    }
    // The same limits as plain numbers, so that a slip in the formulas of the table above would
    // show up.
    EXPECT_NEAR (tolvane::autoDuckReleaseSecondsForTempo (60.0), 0.2914, 1.0e-4);
    EXPECT_NEAR (tolvane::autoDuckReleaseSecondsForTempo (200.0), 0.1172, 1.0e-4);
    EXPECT_NEAR (tolvane::autoDuckAttackSecondsForTempo (200.0), 0.0082, 1.0e-4);
}

TEST (LaneTriggering, LowLanesOfEitherBankDuckTheBass)
{
    Processor p;
    prepare (p, 48000.0, 256);
    setParameter (p, "bass_duck_enable", 1.0f);
    setParameter (p, "bass_duck_amount", 0.6f);

    for (const auto& [bank, lane, ducks] : { std::tuple { DrumBank::Core, 0, true }, std::tuple { DrumBank::Shadow, 1, true },
                                             std::tuple { DrumBank::Core, 2, false }, std::tuple { DrumBank::Shadow, 7, false } })
    {
        // Each row has to start without ducking. A target of 1 left over from the Shadow row would
        // make Core lane 2 look as if it ducked the bass.
        p.resetSequencerPlaybackState();
        p.auditionLane (bank, lane, 1.0f);
        runBlock (p, 16);
        EXPECT_EQ (p.getBassVoice().getDuckTarget() == 1.0f, ducks) << lane;
        if (ducks)
        {
            EXPECT_FLOAT_EQ (p.getBassVoice().getDuckAmount(), 0.6f);
            // These are the 120 BPM values from the table of duck times. No host tempo is
            // supplied, so the check depends on the processor falling back to 120.
            EXPECT_NEAR (p.getBassVoice().getDuckRelease(), 0.17f, 1.0e-6f);
            EXPECT_NEAR (p.getBassVoice().getDuckAttack(), 0.0119f, 1.0e-6f);
        }
    }

    // With the automatic times off, the two parameters have to reach the voice unchanged instead
    // of the times derived from the tempo.
    setParameter (p, "bass_duck_auto", 0.0f);
    setParameter (p, "bass_duck_attack", 0.02f);
    setParameter (p, "bass_duck_release", 0.3f);
    p.auditionLane (DrumBank::Core, 1, 1.0f);
    runBlock (p, 16);
    EXPECT_NEAR (p.getBassVoice().getDuckAttack(), 0.02f, 1.0e-6f);
    EXPECT_NEAR (p.getBassVoice().getDuckRelease(), 0.3f, 1.0e-6f);
}

// Auditions from another thread wait for the next block, and a burst of them is carried out whole.
TEST (LaneTriggering, AuditionsSoundOnTheNextBlock)
{
    Processor p;
    prepare (p, 48000.0, 256);

    for (auto bank : { DrumBank::Core, DrumBank::Shadow })
        for (int lane = 0; lane < 8; ++lane)
        {
            // Choke groups are switched off so that the sixteen hits cannot silence one another;
            // otherwise an idle voice could mean a choke and not a lost audition.
            p.setLaneChokeGroupValue (bank, lane, LaneChokeGroup::Off);
            p.auditionLane (bank, lane, 0.9f);
        }

    for (int lane = 0; lane < 8; ++lane)
        EXPECT_TRUE (p.getDrumVoice (DrumBank::Core, lane).isIdle());

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    for (auto bank : { DrumBank::Core, DrumBank::Shadow })
        for (int lane = 0; lane < 8; ++lane)
            EXPECT_FALSE (p.getDrumVoice (bank, lane).isIdle()) << lane;
    EXPECT_GT (buffer.getMagnitude (0, 0, 256), 0.01f);
}

// Only a hit on a library sample flashes the lane.
TEST (LaneTriggering, TriggerFlashesFollowSampleHits)
{
    Processor p;
    prepare (p, 48000.0, 256);

    p.auditionLane (DrumBank::Core, 3, 1.0f);
    runBlock (p);
    // The audition did sound, but no sample was involved, so the lane keeps its initial state:
    // serial 0 and sample id -1.
    EXPECT_EQ (p.getSpaceTriggerVisualStates (DrumBank::Core)[3].triggerSerial, 0u);
    EXPECT_EQ (p.getSpaceTriggerVisualStates (DrumBank::Core)[3].sampleId, -1);

    auto sample = std::make_shared<tolvane::LoadedSample>();
    // At 48 kHz 4800 samples last 0.1 s, much longer than the 256 sample block, so the voice is
    // still playing the sample when it is checked.
    sample->buffer.setSize (1, 4800);
    for (int i = 0; i < 4800; ++i)
        sample->buffer.setSample (0, i, std::sin (0.05f * static_cast<float> (i)));
    sample->sampleRate = 48000.0;

    p.triggerLoadedSample (DrumBank::Shadow, 3, 0.7f, sample, 4242);
    // The flash belongs to the hit as it is played and not to the request, so the serial must
    // still be 0 until a block has run.
    EXPECT_EQ (p.getSpaceTriggerVisualStates (DrumBank::Shadow)[3].triggerSerial, 0u);
    runBlock (p);

    const auto state = p.getSpaceTriggerVisualStates (DrumBank::Shadow)[3];
    EXPECT_EQ (state.triggerSerial, 1u);
    EXPECT_EQ (state.sampleId, 4242);
    EXPECT_FLOAT_EQ (state.velocity, 0.7f);
    EXPECT_TRUE (p.getDrumVoice (DrumBank::Shadow, 3).isPlayingSample());
}

TEST (LaneTriggering, PlaybackSnapshotFollowsParametersAndMovement)
{
    Processor p;
    // Slot 0 takes over the current macros before the snapshots are compared. The values played
    // should then equal the lane's own, with no change added on top.
    p.setGrooveMacroStateToCurrent (DrumBank::Core, 0);
    const auto base = p.getLaneSnapshot (DrumBank::Core, 6);
    const auto played = p.getLanePlaybackSnapshotAtPpq (DrumBank::Core, 0, 6, 1.0);

    EXPECT_FLOAT_EQ (played.level, base.level);
    EXPECT_FLOAT_EQ (played.pan, base.pan);
    EXPECT_FLOAT_EQ (played.decay, base.decay);
    EXPECT_FLOAT_EQ (played.tone, base.tone);
    EXPECT_FLOAT_EQ (played.depth, p.getLaneDepth (DrumBank::Core, 6));
    EXPECT_FLOAT_EQ (played.elevation, base.elevation);

    // Orbit movement of one bar: at quarter note 1 the pan has moved by the full left-right depth.
    p.setLanePanValue (DrumBank::Core, 6, 0.0f);
    p.setLaneBridgeMovementEnabled (DrumBank::Core, 6, true);
    p.setLaneBridgeMovementTimeIndex (DrumBank::Core, 6, 2);
    p.setLaneBridgeMovementAmount (DrumBank::Core, 6, 1.0f);
    p.setLaneBridgeMovementLeftRight (DrumBank::Core, 6, 0.5f);
    // A bar has four quarter notes, so quarter note 1 is a quarter of the cycle, where a sine is
    // at its peak of 1. From a centred pan the result is 0 + 1.0 * 0.5 * 1 = 0.5.
    EXPECT_NEAR (p.getLanePlaybackSnapshotAtPpq (DrumBank::Core, 0, 6, 1.0).pan, 0.5f, 1.0e-5f);

    // Lane 9 does not exist, and the snapshot for it has to come back silent instead of reading
    // past the lanes.
    EXPECT_FLOAT_EQ (p.getLanePlaybackSnapshotAtPpq (DrumBank::Core, 0, 9, 1.0).level, 0.0f);
}
