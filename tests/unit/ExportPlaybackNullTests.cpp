// The exported song against playback: the WAV mix is what processBlock plays, sample for sample, at every tempo,
// half tempo included, and the stems add up to the mix.
#include "ArrangementTestSupport.h"
#include "arrangement/ArrangementPass.h"

using namespace arrangementtest;

namespace
{
constexpr double rate = 48000.0;

// The largest difference between b and the samples of a from aStart on, over b's length.
float peakDifference (const juce::AudioBuffer<float>& a, int aStart, const juce::AudioBuffer<float>& b)
{
    float peak = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            peak = std::max (peak, std::abs (a.getSample (ch, aStart + i) - b.getSample (ch, i)));
    return peak;
}

double midiFileSecondsPerQuarter (const juce::File& file)
{
    juce::FileInputStream in (file);
    juce::MidiFile midi;
    if (! in.openedOk() || ! midi.readFrom (in) || midi.getNumTracks() < 1)
        return 0.0;
    for (const auto* holder : *midi.getTrack (0))
        if (holder->message.isTempoMetaEvent())
            return holder->message.getTempoSecondsPerQuarterNote();
    return 0.0;
}

// The busy song in one bar, with a swung lane and a nudged one, so hits fall between samples.
void setUpNullSong (Processor& p, bool binaural)
{
    setUpBusySong (p);
    StateTestAccess::setBarCount (p, 1);
    setParameter (p, "swing", 0.4f);
    p.setLaneGrooveChoiceValue (DrumBank::Core, 5, 1);
    p.setLaneNudgeValue (DrumBank::Core, 1, 0.37f);
    setParameter (p, "pan_mode", binaural ? 1.0f : 0.0f);
}
} // namespace

// Playback runs from a host position a whole pre-roll before a pass of the song begins, so the pass starts on a
// sample with the tails of the passes before it, as the export's pass does.
TEST (ExportAgainstPlayback, EveryTempoHalfTempoAndPlacement)
{
    struct Row
    {
        double hostBpm;
        bool half;
    };
    const Row rows[] { { 70.0, true }, { 60.0, false }, { 97.0, false }, { 120.0, false },
                       { 140.0, false }, { 174.0, false }, { 240.0, false }, { 300.0, false } };

    for (const bool binaural : { false, true })
        for (const auto& row : rows)
        {
            const auto tempo = row.hostBpm * (row.half ? 0.5 : 1.0);
            SCOPED_TRACE ((binaural ? "binaural at " : "stereo at ") + juce::String (tempo) + " BPM");

            Processor p;
            setUpNullSong (p, binaural);
            p.setTempoHalved (row.half);
            prepare (p, rate, 512);

            const tolvane::ArrangementPass song (rate, tempo, 1);
            const tolvane::ArrangementPreroll before (song.totalSamples, rate);
            const auto lead = before.samples;
            const auto passStart = (before.repeats + 1) * song.songPpq;
            const auto hostStart = (passStart - lead / song.samplesPerBeat) / (row.half ? 0.5 : 1.0);

            TestPlayHead head;
            const auto live = renderWithHost (p, head, rate, row.hostBpm, lead + song.totalSamples, [] (int) { return 512; },
                                              nullptr, hostStart);
            ASSERT_DOUBLE_EQ (p.getDisplayTempo(), tempo);

            useFreshExportFolder (p);
            juce::File wav, mid;
            juce::String error;
            ASSERT_TRUE (p.exportFullArrangementWav (wav, error)) << error;
            ASSERT_TRUE (p.exportArrangementMidiFile (mid, error)) << error;

            const auto exported = readWav (wav);
            ASSERT_EQ (exported.getNumSamples(), juce::roundToInt (4.0 * 60.0 / tempo * rate));
            EXPECT_GT (exported.getMagnitude (0, exported.getNumSamples()), 0.1f);
            EXPECT_LT (peakDifference (live, lead, exported), 1.0e-6f); // -120 dBFS
            EXPECT_NEAR (midiFileSecondsPerQuarter (mid), 60.0 / tempo, 1.0e-6);
        }
}

// Stereo, the Lab, the duck and the Shadow bank off, the master gain low enough that the shaper passes everything:
// the stems, choke group and room included, add up to the mix.
TEST (ExportStems, AddUpToTheMix)
{
    Processor p;
    setUpBusySong (p);
    StateTestAccess::setBarCount (p, 1);
    setParameter (p, "shadow_enable", 0.0f);
    setParameter (p, "bass_duck_enable", 0.0f);
    setParameter (p, "master_gain", 0.25f);
    for (int step = 1; step < 16; step += 4)
        p.setStepVelocity (DrumBank::Core, 0, 1, step, 0.8f);
    p.setLaneDepthValue (DrumBank::Core, 4, 0.6f);
    prepare (p, rate, 512);

    juce::AudioBuffer<float> mix, stem;
    p.renderArrangementAudioBuffer (mix, rate, 120.0, acceptAll);
    ASSERT_GT (mix.getMagnitude (0, mix.getNumSamples()), 0.05f);
    ASSERT_LT (mix.getMagnitude (0, mix.getNumSamples()), 0.9f);

    juce::AudioBuffer<float> sum (2, mix.getNumSamples());
    sum.clear();
    for (int lane = -1; lane < tolvane::numLanes; ++lane)
    {
        p.renderArrangementAudioBuffer (stem, rate, 120.0, [lane] (const ArrangementEvent& e)
        {
            return lane < 0 ? e.isBass : (! e.isBass && e.lane == lane);
        });
        for (int ch = 0; ch < 2; ++ch)
            sum.addFrom (ch, 0, stem, ch, 0, stem.getNumSamples());
    }

    EXPECT_LT (peakDifference (mix, 0, sum), 1.0e-4f); // -80 dBFS
}

TEST (ExportAgainstPlayback, PassLengthFollowsTheWorkingTempoDownToOne)
{
    EXPECT_EQ (tolvane::ArrangementPass (48000.0, 120.0, 4).totalSamples, 384000);
    EXPECT_EQ (tolvane::ArrangementPass (48000.0, 35.0, 4).totalSamples, 1316571); // 27.4 s
    EXPECT_EQ (tolvane::ArrangementPass (48000.0, 10.0, 1).totalSamples, 1152000);
    EXPECT_EQ (tolvane::ArrangementPass (48000.0, 0.5, 1).totalSamples, 11520000); // at least 1
    EXPECT_EQ (tolvane::ArrangementPass (48000.0, std::nan (""), 0).totalSamples, 96000);
    EXPECT_EQ (tolvane::ArrangementPass (44100.0, 120.0, 1).sampleAt (0.25), 5513); // halves away from zero
    EXPECT_EQ (tolvane::ArrangementPass (44100.0, 120.0, 1).sampleAt (-0.25), -5513);
}

// The stand-alone application's own clock never runs slower than 40 quarter notes per minute: its exports run at
// that clock too, while the working tempo shows 35.
TEST (ExportAgainstPlayback, StandaloneClockAtItsFloor)
{
    const StandaloneScope standalone;
    Processor p;
    thumpOnEveryBeat (p);
    StateTestAccess::setBarCount (p, 1);
    setParameter (p, "tempo", 70.0f);
    p.setTempoHalved (true);
    prepare (p, rate, 512);
    p.setStandaloneTransportRunning (true);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
    ASSERT_DOUBLE_EQ (p.getDisplayTempo(), 35.0);

    useFreshExportFolder (p);
    juce::File wav, mid;
    juce::String error;
    ASSERT_TRUE (p.exportFullArrangementWav (wav, error)) << error;
    ASSERT_TRUE (p.exportArrangementMidiFile (mid, error)) << error;
    EXPECT_EQ (readWav (wav).getNumSamples(), 288000);
    EXPECT_NEAR (midiFileSecondsPerQuarter (mid), 1.5, 1.0e-6);
}

// A host as slow as playback follows can make a song hours long; the audio exports refuse it with a reason and leave
// nothing behind. The MIDI file costs nothing and is written down to the slowest tempo the format holds.
TEST (ExportAgainstPlayback, SongTooLongAtItsTempoIsRefused)
{
    for (const double hostBpm : { 1.0, 6.0 }) // 16 bars: 64 and 10.7 minutes
    {
        SCOPED_TRACE (juce::String (hostBpm) + " BPM");
        Processor p;
        thumpOnEveryBeat (p);
        StateTestAccess::setBarCount (p, 16);
        prepare (p, rate, 512);
        TestPlayHead head;
        renderWithHost (p, head, rate, hostBpm, 512, [] (int) { return 512; });
        ASSERT_DOUBLE_EQ (p.getDisplayTempo(), hostBpm);

        const auto folder = useFreshExportFolder (p);
        juce::File wav, mid;
        juce::StringArray stems;
        juce::String error;
        EXPECT_FALSE (p.exportFullArrangementWav (wav, error));
        EXPECT_EQ (error, "Cannot export audio: at this tempo the song lasts over 10 minutes.");
        error.clear();
        EXPECT_FALSE (p.exportArrangementStemWavs (stems, error));
        EXPECT_EQ (error, "Cannot export audio: at this tempo the song lasts over 10 minutes.");
        EXPECT_TRUE (stems.isEmpty());
        EXPECT_TRUE (filesIn (folder).isEmpty());

        error.clear();
        if (hostBpm < 3.6)
        {
            EXPECT_FALSE (p.exportArrangementMidiFile (mid, error));
            EXPECT_EQ (error, "Cannot export MIDI: a MIDI file's slowest tempo is 3.6 BPM.");
            EXPECT_TRUE (filesIn (folder).isEmpty());
            continue;
        }
        ASSERT_TRUE (p.exportArrangementMidiFile (mid, error)) << error;
        EXPECT_NEAR (midiFileSecondsPerQuarter (mid), 60.0 / hostBpm, 1.0e-6);
    }
}
