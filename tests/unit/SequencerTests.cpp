#include <gtest/gtest.h>

#include "PlaybackTestSupport.h"

using namespace playbacktest;
using tolvane::LaneCondition;

TEST (Sequencer, LaneConditionTable)
{
    struct Row { LaneCondition condition; std::array<bool, 4> plays; };
    const Row rows[] {
        { LaneCondition::Always,     { true, true, true, true } },
        { LaneCondition::Every2Bars, { true, false, true, false } },
        { LaneCondition::Every4Bars, { true, false, false, false } },
        { LaneCondition::FillBar,    { false, false, false, true } },
        { LaneCondition::FirstBar,   { true, false, false, false } },
        { LaneCondition::EvenBars,   { false, true, false, true } },
        { LaneCondition::OddBars,    { true, false, true, false } },
    };

    for (const auto& row : rows)
        for (int bar = 0; bar < 4; ++bar)
            EXPECT_EQ (tolvane::laneConditionMatchesBar (row.condition, bar, 4), row.plays[static_cast<size_t> (bar)])
                << static_cast<int> (row.condition) << " bar " << bar;

    EXPECT_TRUE (tolvane::laneConditionMatchesBar (LaneCondition::FirstBar, -3, 4));
    EXPECT_TRUE (tolvane::laneConditionMatchesBar (LaneCondition::FillBar, 0, 0));
}

TEST (Sequencer, SongBarsAndSlots)
{
    Processor p;
    const std::pair<double, int> bars[] { { 0.0, 0 }, { 3.99, 0 }, { 4.0, 1 }, { 24.0, 2 }, { -0.5, 3 }, { -4.0, 3 }, { 1.0e9, 0 } };
    for (const auto& [ppq, bar] : bars)
        EXPECT_EQ (p.getSongBarIndexForPpq (ppq), bar) << ppq;
    EXPECT_EQ (p.getSongBarIndexForPpq (std::numeric_limits<double>::quiet_NaN()), 0);

    // A bar that points to a disabled slot plays slot 0; an enabled one plays its slot.
    p.setStepVelocity (DrumBank::Core, 5, 0, 0, 1.0f);
    EXPECT_TRUE (p.isPatternSlotEnabled (5));
    EXPECT_EQ (p.getPlaybackPatternSlotForBar (0), 0);
    EXPECT_EQ (p.getPlaybackPatternSlotForBar (99), 0);
}

// Probability decides by the event hash, so a step plays in the same bars on every pass through the song.
TEST (Sequencer, ProbabilityRepeatsWithTheSong)
{
    Processor p;
    prepare (p, 48000.0, 512);
    clearToGrid (p);
    for (int step = 0; step < 16; ++step)
        p.setStepVelocity (DrumBank::Core, 0, 2, step, 0.8f);
    p.setLaneProbabilityValue (DrumBank::Core, 2, 0.5f);
    p.setMidiOutputEnabled (true);

    TestPlayHead head;
    juce::MidiBuffer midi;
    const int songSamples = 4 * 96000;
    renderWithHost (p, head, 48000.0, 120.0, 2 * songSamples, [] (int) { return 512; }, &midi);

    const auto onsets = noteOnPositions (midi, 38);
    std::vector<int> first, second;
    for (const auto position : onsets)
        (position < songSamples ? first : second).push_back (position % songSamples);

    EXPECT_GT (first.size(), 10u);
    EXPECT_LT (first.size(), 54u);
    EXPECT_EQ (first, second);
}

// Events on one sample: drums before bass, Core before Shadow, then by lane.
TEST (Sequencer, SimultaneousEventsKeepTheirOrder)
{
    Processor p;
    prepare (p, 48000.0, 512);
    clearToGrid (p);
    setParameter (p, "shadow_enable", 1.0f);
    p.setStepVelocity (DrumBank::Shadow, 0, 0, 4, 0.9f);
    p.setStepVelocity (DrumBank::Core, 0, 5, 4, 0.9f);
    p.setBassStepVelocity (0, 4, 0.9f);
    p.setMidiOutputEnabled (true);

    TestPlayHead head;
    juce::MidiBuffer midi;
    renderWithHost (p, head, 48000.0, 120.0, 30000, [] (int) { return 512; }, &midi);

    std::vector<int> notes;
    for (const auto metadata : midi)
        if (metadata.getMessage().isNoteOn())
        {
            EXPECT_EQ (metadata.samplePosition, 24000);
            notes.push_back (metadata.getMessage().getNoteNumber());
        }

    EXPECT_EQ (notes, (std::vector<int> { 46, 36, 35 }));

    // A muted bass is scheduled but sends nothing.
    Processor q;
    prepare (q, 48000.0, 512);
    clearToGrid (q);
    q.setBassStepVelocity (0, 4, 0.9f);
    q.setBassMuteEnabled (true);
    q.setMidiOutputEnabled (true);
    midi.clear();
    renderWithHost (q, head, 48000.0, 120.0, 30000, [] (int) { return 512; }, &midi);
    EXPECT_TRUE (midi.isEmpty());
}

// A step pulled early across the bar line is played at the end of the previous bar.
TEST (Sequencer, EarlyStepCrossesTheBarLine)
{
    Processor p;
    prepare (p, 48000.0, 512);
    clearToGrid (p);
    p.setStepVelocity (DrumBank::Core, 0, 3, 0, 0.9f);
    p.storeStepTimingOffsetRaw (DrumBank::Core, 0, 3, 0, -0.9f);
    p.setMidiOutputEnabled (true);

    TestPlayHead head;
    juce::MidiBuffer midi;
    renderWithHost (p, head, 48000.0, 120.0, 2 * 96000, [] (int) { return 512; }, &midi);

    const auto onsets = noteOnPositions (midi, 39);
    ASSERT_EQ (onsets.size(), 2u);
    // The first bar's copy would sit before the song start; the second bar's is heard 0.9 steps early.
    EXPECT_NEAR (onsets[0], 96000 - 0.9 * 6000, 1.0);
    EXPECT_NEAR (onsets[1], 2 * 96000 - 0.9 * 6000, 1.0);
}

// Steps are timed ahead of the blocks they play in: a timing edit made while a step is already within reach is
// heard from that step on, exactly where a song that had the edit from the start plays it.
TEST (Sequencer, TimingEditsBetweenBlocksPlayAsIfMadeBefore)
{
    using Edit = std::function<void (Processor&)>;
    const std::pair<const char*, Edit> edits[] {
        { "step offset",      [] (Processor& p) { p.setStepTimingOffset (DrumBank::Core, 0, 2, 5, 0.2f); } },
        { "retrigger offset", [] (Processor& p) { p.setBeatboxRetriggerEvent (0, 2, 5, 0, 0.8f, 0.2f); } },
        { "bass offset",      [] (Processor& p) { p.setBassStepTimingOffset (0, 5, 0.2f); } },
        { "nudge",            [] (Processor& p) { p.setLaneNudgeValue (DrumBank::Core, 2, 0.5f); } },
        { "shadow nudge",     [] (Processor& p) { p.setLaneNudgeValue (DrumBank::Shadow, 3, -0.5f); } },
        { "lane groove",      [] (Processor& p) { p.setLaneGrooveChoiceValue (DrumBank::Core, 2, 1); } },
        { "groove amount",    [] (Processor& p) { setParameter (p, "swing", 1.0f); } },
        { "global groove",    [] (Processor& p) { setParameter (p, "global_groove", 2.0f); } },
        { "humanize",         [] (Processor& p) { setParameter (p, "humanize", 1.0f); } },
        { "grid",             [] (Processor& p) { p.setPatternStepGrid (DrumBank::Core, 0, tolvane::PatternStepGrid::Triplet); } },
    };

    // Odd steps of three lanes, one of them swung, a retrigger, a Shadow lane and the bass; 64-sample blocks at
    // 120 bpm put step 5 (sample 30000) within the lanes' reach from block 371 on and within the bass's from block
    // 435, and the edits come at block 450.
    constexpr int editBlock = 450, blockSize = 64;
    auto render = [] (const Edit& edit, int atBlock)
    {
        Processor p;
        prepare (p, 48000.0, blockSize);
        clearToGrid (p);
        setParameter (p, "shadow_enable", 1.0f);
        setParameter (p, "swing", 0.5f);
        p.setLaneGrooveChoiceValue (DrumBank::Core, 4, 1);
        for (int step = 1; step < 16; step += 4)
        {
            p.setStepVelocity (DrumBank::Core, 0, 2, step, 0.8f);
            p.setStepVelocity (DrumBank::Core, 0, 4, step, 0.7f);
            p.setStepVelocity (DrumBank::Shadow, 0, 3, step, 0.9f);
            p.setBassStepVelocity (0, step, 0.8f);
        }
        p.setBeatboxRetriggerEvent (0, 2, 5, 0, 0.8f, 0.1f);
        p.setMidiOutputEnabled (true);

        TestPlayHead head;
        juce::MidiBuffer midi;
        renderWithHost (p, head, 48000.0, 120.0, 130000, [&] (int block)
        {
            if (block == atBlock)
                edit (p);
            return blockSize;
        }, &midi);

        std::vector<std::pair<int, int>> onsets;
        for (const auto metadata : midi)
            if (metadata.getMessage().isNoteOn() && metadata.samplePosition >= editBlock * blockSize)
                onsets.emplace_back (metadata.samplePosition, metadata.getMessage().getNoteNumber());
        return onsets;
    };

    const auto unedited = render ([] (Processor&) {}, -1);
    ASSERT_GE (unedited.size(), 12u);

    for (const auto& [name, edit] : edits)
    {
        const auto editedLate = render (edit, editBlock);
        EXPECT_EQ (editedLate, render (edit, 0)) << name;
        EXPECT_NE (editedLate, unedited) << name;
    }
}
