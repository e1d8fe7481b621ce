// The delay/space, pitch/grain and slicing/motion effects: worked values, routings, decay times and loop stability.
#include "LabTestSupport.h"

#include "lab/LabEffects.h"

#include <iostream>
#include <sstream>

using namespace labtest;

namespace
{
    // Collects what the framework's debug assertions print while alive.
    struct AssertionWatch
    {
        // Redirects std::cerr into the string stream and keeps the buffer it had before, so text
        // written to the error stream lands in captured for as long as the watch lives.
        AssertionWatch() : previous (std::cerr.rdbuf (captured.rdbuf())) {}
        // The old buffer goes back before captured is destroyed; otherwise std::cerr would keep
        // writing into a dead stream. Watches that overlap must therefore end in the reverse order
        // of their creation.
        ~AssertionWatch() { std::cerr.rdbuf (previous); }
        bool fired() const { return captured.str().find ("Assertion failure") != std::string::npos; }

        // Declared ahead of previous because members are initialised in declaration order: the
        // constructor's initialiser for previous already needs a live captured.rdbuf().
        std::ostringstream captured;
        std::streambuf* previous;
    };

    // Searches the half-open range [from, to) by magnitude. The strict comparison keeps the
    // earliest of equal peaks, and an empty or silent range gives back from, so a result equal to
    // from may mean that nothing was found.
    int loudestIndex (const float* data, int from, int to)
    {
        auto loudest = from;
        for (int i = from; i < to; ++i)
            if (std::abs (data[i]) > std::abs (data[loudest]))
                loudest = i;
        return loudest;
    }

    // The level must be exceeded, not just reached. Gives -1 when no sample does, which a caller
    // has to rule out before it reads the result as a time.
    int firstAbove (const float* data, int numSamples, float level)
    {
        for (int i = 0; i < numSamples; ++i)
            if (std::abs (data[i]) > level)
                return i;
        return -1;
    }

    // Sums in double so that long buffers keep their precision, over the half-open range [from,
    // to). The divisor is at least 1, so an empty range gives 0 instead of dividing by zero.
    double rmsOf (const float* data, int from, int to)
    {
        double sum = 0.0;
        for (int i = from; i < to; ++i)
            sum += static_cast<double> (data[i]) * data[i];
        return std::sqrt (sum / std::max (1, to - from));
    }

    // Reads slot 0's controls as the effect receives them, after the scaling for its target.
    // Amount 1 for Vowel Wire on Topline comes back as 0.92, for example, so worked values have to
    // start from here and not from the parameter.
    Processor::LabEffectControls effectiveControls (Processor& p, LabEffectType effect)
    {
        return p.getLabEffectControls (0, effect);
    }

    // A processor at a rate with slot 0 set up for one effect.
    struct EffectRig
    {
        EffectRig (double rate, LabEffectType effectToUse, LabTarget target, LabRoutingMode routing, float amount, float motion)
            : sampleRate (rate), effect (effectToUse)
        {
            prepare (p, sampleRate, 256);
            configureSlot (p, 0, effect, target, routing, amount, motion, 1.0f);
        }

        // Processes the buffer in place. The rig keeps its state between calls, so a second run
        // carries on from where the first one stopped.
        void run (juce::AudioBuffer<float>& buffer, double bpm = 120.0) { processSlot (p, 0, effect, buffer, bpm); }

        double sampleRate;
        LabEffectType effect;
        Processor p;
    };
}

// Every new effect at 192 kHz: nothing is handed beyond a line and nothing turns non-finite.
TEST (LabDelayPitchSlice, EveryEffectRunsAt192kHz)
{
    const auto loop = makeDrumLoop (192000.0, 0.75);
    Processor p;
    prepare (p, 192000.0, 512);
    setParameter (p, "lab_enable", 1.0f);

    // One processor serves the whole list, so switching from one effect to the next is exercised
    // along with both ends of amount and motion.
    for (auto effect : delayPitchSliceEffects())
        for (auto controls : { 0.0f, 1.0f })
        {
            SCOPED_TRACE (tolvane::labEffectTypeToString (effect) + " at " + juce::String (controls));
            configureSlot (p, 0, effect, LabTarget::Topline, LabRoutingMode::Insert, controls, controls, 1.0f);
            // Created after the slot is configured, so it collects what the render prints, and
            // created anew for each case, so one effect's assertion cannot fail the next.
            const AssertionWatch watch;
            const auto out = renderLoop (p, loop, 512, 30.0);
            EXPECT_FALSE (watch.fired()) << watch.captured.str();
            EXPECT_TRUE (allFinite (out));
        }
}

TEST (LabDelayPitchSlice, HazeDelayEchoFollowsTheTempo)
{
    // Motion 0.5 / 0.88 on Topline is an effective motion of 0.5: 0.3 beats, 7200 samples at 120 bpm and 48 kHz
    // (the control's steps of 0.001 put it at 0.4998, 7198.6 samples).
    auto echoAt = [] (double bpm, float motion)
    {
        // Parallel routing keeps the dry impulse out of the output. With Insert, the search for
        // the first sample above 0.01 could stop at the impulse itself instead of its echo.
        EffectRig rig (48000.0, LabEffectType::HazeDelay, LabTarget::Topline, LabRoutingMode::Parallel, 0.0f, motion);
        auto buffer = impulseBuffer (96000);
        rig.run (buffer, bpm);
        return firstAbove (buffer.getReadPointer (0), buffer.getNumSamples(), 0.01f);
    };

    const auto echo = echoAt (120.0, 0.5f / 0.88f);
    EXPECT_NEAR (echo, 7200, 2);
    EXPECT_EQ (echoAt (20.0, 1.0f), echoAt (40.0, 1.0f)); // a tempo under 40 counts as 40
    // 1.4 s is 67200 samples, well inside the 96000 rendered, so an echo at this limit would still
    // be found.
    EXPECT_LE (echoAt (40.0, 1.0f), static_cast<int> (1.4 * 48000.0));
    // Also rules out a missing echo: two results of -1 would be equal and lie below the upper
    // limit, so the two checks above would pass on silence.
    EXPECT_GT (echoAt (40.0, 1.0f), 7200);
}

TEST (LabDelayPitchSlice, CombShrineRingsAtItsNote)
{
    EXPECT_NEAR (tolvane::labCombShrinePeriod (44100.0f, 0.0f), 756.8f, 1.0f);   // MIDI note 34, 58.27 Hz
    // 19 semitones above 440 Hz is about 1318.5 Hz, which makes a period of roughly 33.4 samples.
    EXPECT_FLOAT_EQ (tolvane::labCombShrinePeriod (44100.0f, 1.0f), 44100.0f / (440.0f * std::pow (2.0f, 19.0f / 12.0f)));
    // The low note would need about 17160 samples at this rate, so the period is held at its
    // ceiling of 2048.
    EXPECT_FLOAT_EQ (tolvane::labCombShrinePeriod (1.0e6f, 0.0f), 2048.0f);

    // The two channels ring 0.8 % below and above the period: their mean is the note's period.
    EffectRig rig (44100.0, LabEffectType::CombShrine, LabTarget::Topline, LabRoutingMode::Parallel, 0.0f, 0.5f);
    auto buffer = impulseBuffer (2048);
    rig.run (buffer);
    // The range brackets the first return alone: the channels are due near 750.7 and 762.9
    // samples, and the second return comes only around 1500.
    const auto left = loudestIndex (buffer.getReadPointer (0), 600, 900);
    const auto right = loudestIndex (buffer.getReadPointer (1), 600, 900);
    EXPECT_LT (left, right);
    // Whole-sample peaks near 751 and 763 average 757; the tolerance of 1 covers that rounding.
    EXPECT_NEAR (0.5 * (left + right), 756.8, 1.0);
}

TEST (LabDelayPitchSlice, PitchVeilStepsItsTapsSlowlyAtAmountZero)
{
    EXPECT_FLOAT_EQ (tolvane::labPitchVeilStep (44100.0f, 0.0f), 0.0001f); // 0.0561 / 882 raised to the floor
    // At full amount the step is about 0.000189, above the floor, so the formula's own value
    // shows.
    EXPECT_NEAR (tolvane::labPitchVeilStep (44100.0f, 1.0f), 0.5f / 2646.0f, 1.0e-6f);

    EffectRig rig (44100.0, LabEffectType::PitchVeil, LabTarget::Topline, LabRoutingMode::Parallel, 0.0f, 0.5f);
    auto buffer = constantBuffer (1024, 0.2f);
    rig.run (buffer);
    // 1024 steps of 0.0001 bring the phase to 0.1024. It stays far below 1, so no wrap disturbs
    // the count.
    EXPECT_NEAR (LabTestAccess::runtime (rig.p, 0).phase, 1024 * 0.0001f, 1.0e-5f);
}

// Grain Spill draws two values per channel and grain, and a third only above motion 0.62.
TEST (LabDelayPitchSlice, GrainSpillDrawsItsReversalsOnlyAboveMotion062)
{
    // Counts channel 0's draws without a hook in the effect: it replays the generator from the
    // starting state until it meets the state the run left behind.
    auto drawsPerChannel = [] (float motion)
    {
        // Topline amount 0: grains of 0.012 x 48000 = 576 samples start at 0, 576, 1152 and 1728.
        EffectRig rig (48000.0, LabEffectType::GrainSpill, LabTarget::Topline, LabRoutingMode::Parallel, 0.0f, motion);
        auto buffer = constantBuffer (2048, 0.3f);
        rig.run (buffer);

        // Has to equal the state from which channel 0's noise starts after preparation; if that
        // seed changes, the replay finds no match and the helper returns -1.
        uint32_t state = 0x13579BDFu;
        for (int draws = 0; draws <= 16; ++draws)
        {
            // Compared before the generator advances, so a run that drew nothing counts as 0. The
            // limit of 16 leaves room above the 12 draws expected at most.
            if (state == LabTestAccess::runtime (rig.p, 0).noiseState[0])
                return draws;
            tolvane::labNextNoiseUnit (state);
        }
        return -1;
    };

    // Four grains start within the 2048 samples, so two draws each make 8 and three make 12. The
    // value 0.62 itself still belongs to the side without reversals.
    EXPECT_EQ (drawsPerChannel (0.62f), 8);
    EXPECT_EQ (drawsPerChannel (0.0f), 8);
    EXPECT_EQ (drawsPerChannel (0.63f), 12);
}

TEST (LabDelayPitchSlice, VowelWireAtFullAmountOnToplineSitsBetweenTheLastVowels)
{
    Processor p;
    prepare (p, 48000.0, 256);
    configureSlot (p, 0, LabEffectType::VowelWire, LabTarget::Topline, LabRoutingMode::Parallel, 1.0f, 0.5f, 1.0f);
    const auto a = effectiveControls (p, LabEffectType::VowelWire).amount;
    EXPECT_FLOAT_EQ (a, 0.92f);

    // The five vowels are numbered 0 to 4, so 0.92 x 4 = 3.68 lies between vowels 3 and 4, 0.68 of
    // the way along.
    const auto vowel = tolvane::labVowelPosition (a);
    EXPECT_EQ (vowel.from, 3);
    EXPECT_EQ (vowel.to, 4);
    EXPECT_NEAR (vowel.t, 0.68f, 1.0e-5f);
    EXPECT_EQ (tolvane::labVowelPosition (0.0f).from, 0);
    // 1.2 would land at 4.8, past the last vowel; both ends are held at 4 so that neither index
    // leaves the table.
    EXPECT_EQ (tolvane::labVowelPosition (1.2f).from, 4);
    EXPECT_EQ (tolvane::labVowelPosition (1.2f).to, 4);
}

// On a steady input each slice is a half-sine window: count the windows in one cycle.
TEST (LabDelayPitchSlice, SliceVaultRepeatsWithinHalfABeat)
{
    // Half of a 0.5 s beat is 0.25 s, or 12000 samples. At a rate of 100 the same sum gives 25,
    // which is raised to the minimum of 32.
    EXPECT_FLOAT_EQ (tolvane::labSliceVaultCycle (48000.0f, 0.5f), 12000.0f);
    EXPECT_FLOAT_EQ (tolvane::labSliceVaultCycle (100.0f, 0.5f), 32.0f);

    auto windowsPerCycle = [] (float motion)
    {
        EffectRig rig (48000.0, LabEffectType::SliceVault, LabTarget::Topline, LabRoutingMode::Parallel, 0.5f, motion);
        auto buffer = constantBuffer (48000, 0.5f);
        rig.run (buffer);
        const auto* data = buffer.getReadPointer (0);
        int rises = 0;
        // Covers the third cycle, samples 24000 to 35999, long after the slot's fade-in. Each
        // window rises once through 0.2 and falls back towards zero, so upward crossings count
        // windows; starting at 24001 keeps data[i - 1] inside the cycle.
        for (int i = 24001; i < 36000; ++i)
            rises += (data[i - 1] < 0.2f && data[i] >= 0.2f) ? 1 : 0;
        return rises;
    };

    EXPECT_EQ (windowsPerCycle (0.0f), 1);
    EXPECT_EQ (windowsPerCycle (1.0f), 6); // effective motion 1 on Topline
}

TEST (LabDelayPitchSlice, StepSweepVisitsItsPositionsInOrder)
{
    EXPECT_EQ (tolvane::labStepSweepSteps (0.0f), 2);
    EXPECT_EQ (tolvane::labStepSweepPosition (0, 2), 1);
    EXPECT_EQ (tolvane::labStepSweepPosition (1, 2), 0);

    Processor p;
    prepare (p, 48000.0, 256);
    configureSlot (p, 0, LabEffectType::StepSweep, LabTarget::Topline, LabRoutingMode::Parallel, 1.0f, 0.5f, 1.0f);
    const auto steps = tolvane::labStepSweepSteps (effectiveControls (p, LabEffectType::StepSweep).amount);
    // Stops the test on a wrong step count, since the order below is written out for eight
    // positions.
    ASSERT_EQ (steps, 8);
    std::vector<int> order;
    for (int index = 0; index < steps; ++index)
        order.push_back (tolvane::labStepSweepPosition (index, steps));
    // The list follows (3 x index + 1) mod 8. As 3 and 8 share no factor, each position comes up
    // exactly once; with two steps the same rule gives 1, then 0.
    EXPECT_EQ (order, (std::vector<int> { 1, 4, 7, 2, 5, 0, 3, 6 }));

    // At amount 0 the filter jumps between its two positions every half beat: 12000 samples at 120 bpm and 48 kHz.
    EffectRig rig (48000.0, LabEffectType::StepSweep, LabTarget::Topline, LabRoutingMode::Parallel, 0.0f, 1.0f);
    auto tone = sineBuffer (48000, 1000.0, 48000.0, 0.5f);
    rig.run (tone);
    const auto* data = tone.getReadPointer (0);
    // Each window lies inside one 12000-sample step, starting 2000 samples after its beginning and
    // ending 1000 before the next, so the filter's settling and the slot's fade-in stay out of the
    // levels.
    const auto top = rmsOf (data, 2000, 11000), bottom = rmsOf (data, 14000, 23000), topAgain = rmsOf (data, 26000, 35000);
    EXPECT_GT (std::abs (top - bottom), 0.1 * top) << top << " " << bottom;
    // The third step returns to the first position. Matching levels show that the filter
    // alternates, where a steady drift could also have passed the check above.
    EXPECT_NEAR (top, topAgain, 0.02 * top);
}

TEST (LabDelayPitchSlice, FadeInSwellsFromSilenceAfterAReset)
{
    // Amount 0 and motion 0 on Topline: a swell of max (16, 0.004 x 48000) = 192 samples with the curve 0.55. A
    // level of 0.05 arriving is no hit (that takes a jump above 0.07).
    EffectRig rig (48000.0, LabEffectType::FadeIn, LabTarget::Topline, LabRoutingMode::Insert, 0.0f, 0.0f);
    auto steady = constantBuffer (2048, 0.05f);
    rig.run (steady);

    // Exactly zero, because the slot's fade-in multiplies the first sample by 0 / 720.
    EXPECT_EQ (steady.getSample (0, 0), 0.0f);
    for (int i : { 10, 100, 191, 400 })
    {
        // The swell counts from i + 1 and the fade-in from i. At sample 191 the swell is complete
        // and the result is 0.05 x 191 / 720 = 0.01326; at 400 it is 0.05 x 400 / 720 = 0.02778.
        const auto swell = std::pow (std::min (1.0f, (i + 1) / 192.0f), 0.55f);
        const auto declick = i / 720.0f; // the slot's own fade-in after a reset
        EXPECT_NEAR (steady.getSample (0, i), 0.05f * swell * declick, 1.0e-5f) << i;
    }
    // The finished swell holds its phase at 1 instead of wrapping, which would start another swell
    // without a hit.
    EXPECT_FLOAT_EQ (LabTestAccess::runtime (rig.p, 0).phase, 1.0f);

    // A hit (the level jumping to 0.8) silences the output, and once it has passed the swell starts again.
    auto hit = constantBuffer (8192, 0.8f);
    // Runs on in the same rig without a reset: the 2048 samples before have used up the 720-sample
    // fade-in, so the silence found next comes from the hit.
    rig.run (hit);
    EXPECT_EQ (hit.getSample (0, 8), 0.0f);
    EXPECT_NEAR (hit.getSample (0, 8000), 0.8f, 1.0e-4f);
}

TEST (LabDelayPitchSlice, AttackCastEchoesTheAttacksOnly)
{
    EXPECT_EQ (tolvane::labAttackCastLowCut (LabTarget::Shells), 360.0f);
    for (auto target : { LabTarget::FullKit, LabTarget::Topline, LabTarget::FlexFx, LabTarget::Shadow })
        EXPECT_EQ (tolvane::labAttackCastLowCut (target), 520.0f);

    // Topline amount 0.5: a = 0.46, so the echo of a hit comes (0.11 a + 0.01) x 48000 = 2909 samples later.
    EffectRig rig (48000.0, LabEffectType::AttackCast, LabTarget::Topline, LabRoutingMode::Parallel, 0.5f, 0.0f);
    // The abrupt start of the tone serves as the attack, and 700 Hz lies above Topline's 520 Hz
    // low cut, so the echo keeps its level.
    auto hit = sineBuffer (48000, 700.0, 48000.0, 0.8f);
    rig.run (hit);
    const auto* data = hit.getReadPointer (0);
    // Parallel routing leaves out the hit itself, so the first sound is the echo. The tolerance of
    // 40 samples gives the sine time to climb past the threshold.
    EXPECT_NEAR (firstAbove (data, hit.getNumSamples(), 0.001f), 2909, 40);
    EXPECT_GT (rmsOf (data, 2900, 4000), 0.01);
}

TEST (LabDelayPitchSlice, ChordAshLoopGainStaysBelowOne)
{
    EXPECT_FLOAT_EQ (tolvane::labChordAshFeedback (0.3f), 0.54f * 0.3f + 0.28f); // already below: unchanged
    // Without the cap all three would break the limit: m = 0.7 gives 1.54 x 0.658 = 1.013, and m =
    // 1 gives 1.54 x 0.82 = 1.263. The extra 0.0001 allows for float rounding.
    for (float m : { 0.7f, 0.98f, 1.0f })
        EXPECT_LE (1.54f * tolvane::labChordAshFeedback (m), 0.9601f);
}

// After an impulse and a minute of silence the resonant loops have died down.
TEST (LabDelayPitchSlice, ResonantLoopsDieAway)
{
    struct Case
    {
        LabEffectType effect;
        float amount;
    };
    for (const auto& c : { Case { LabEffectType::ChordAsh, 0.0f }, Case { LabEffectType::ChordAsh, 1.0f },
                           Case { LabEffectType::SpringRiot, 1.0f }, Case { LabEffectType::CombShrine, 1.0f } })
    {
        SCOPED_TRACE (tolvane::labEffectTypeToString (c.effect) + " amount " + juce::String (c.amount));
        constexpr double rate = 44100.0;
        EffectRig rig (rate, c.effect, LabTarget::Topline, LabRoutingMode::Parallel, c.amount, 1.0f);
        // 61 seconds, so that the last second measured begins a full minute after the impulse.
        auto buffer = impulseBuffer (static_cast<int> (61 * rate));
        processSlot (rig.p, 0, c.effect, buffer, 120.0, 4096);
        const auto second = static_cast<int> (rate);
        const auto first = rmsOf (buffer.getReadPointer (0), 0, second);
        const auto last = rmsOf (buffer.getReadPointer (0), buffer.getNumSamples() - second, buffer.getNumSamples());
        EXPECT_GT (first, 0.0);
        EXPECT_LT (last, first);
        EXPECT_TRUE (allFinite (buffer));
    }
}

// Parallel returns only the wet part: Insert minus Parallel is the dry signal (Bloom Verb, Pitch Drop, Fade In).
TEST (LabDelayPitchSlice, ParallelReturnsOnlyTheWetPart)
{
    const auto loop = makeDrumLoop (48000.0, 0.5);
    for (auto effect : { LabEffectType::BloomVerb, LabEffectType::PitchDrop, LabEffectType::FadeIn })
    {
        SCOPED_TRACE (tolvane::labEffectTypeToString (effect));
        EffectRig insert (48000.0, effect, LabTarget::Shells, LabRoutingMode::Insert, 0.7f, 0.5f);
        EffectRig parallel (48000.0, effect, LabTarget::Shells, LabRoutingMode::Parallel, 0.7f, 0.5f);
        auto inserted = loop.shells, returned = loop.shells;
        insert.run (inserted);
        parallel.run (returned);

        float worst = 0.0f;
        // Skips the slot's fade-in, 720 samples at 48 kHz. During it the Insert output, dry part
        // included, is still below full level, so the difference would fall short of the dry
        // signal.
        for (int i = 720; i < loop.length(); ++i)
            worst = std::max (worst, std::abs (inserted.getSample (0, i) - returned.getSample (0, i) - loop.shells.getSample (0, i)));
        EXPECT_LT (worst, 1.0e-5f);
        // An effect that did nothing would also satisfy the subtraction, with Insert equal to the
        // dry signal and a silent return; this rules that out.
        EXPECT_GT (rms (returned), 0.001);
    }
}

TEST (LabDelayPitchSlice, ChordAshParallelReturnsOnlyTheChord)
{
    const auto loop = makeDrumLoop (48000.0, 0.5);
    EffectRig insert (48000.0, LabEffectType::ChordAsh, LabTarget::Topline, LabRoutingMode::Insert, 1.0f, 0.5f);
    EffectRig parallel (48000.0, LabEffectType::ChordAsh, LabTarget::Topline, LabRoutingMode::Parallel, 1.0f, 0.5f);
    auto inserted = loop.topline, returned = loop.topline;
    insert.run (inserted);
    parallel.run (returned);

    const auto a = effectiveControls (parallel.p, LabEffectType::ChordAsh).amount;
    float worst = 0.0f;
    for (int i = 720; i < loop.length(); ++i)
    {
        const auto x = loop.topline.getSample (1, i);
        // Divides the Parallel return by its output gain to recover the bare chord. The soft clip
        // in the Insert path is not linear, so plain subtraction of the two outputs cannot isolate
        // it.
        const auto chord = returned.getSample (1, i) / (0.1f * a + 0.78f);
        // Rebuilds the Insert output from dry and chord. At a = 1 the gains are 0.74 for the dry
        // signal and 1.06 for the chord, with a drive of 1.26.
        const auto expected = tolvane::applySoftClip (x * (0.82f - 0.08f * a) + chord * (0.84f * a + 0.22f), 0.24f * a + 1.02f);
        worst = std::max (worst, std::abs (inserted.getSample (1, i) - expected));
    }
    EXPECT_LT (worst, 1.0e-4f);
    EXPECT_GT (rms (returned), 0.001);
}

TEST (LabDelayPitchSlice, GateChapelStaysShutBelowItsThreshold)
{
    EffectRig rig (48000.0, LabEffectType::GateChapel, LabTarget::Topline, LabRoutingMode::Parallel, 1.0f, 0.5f);
    auto quiet = sineBuffer (24000, 300.0, 48000.0, 0.02f); // threshold 0.025 + 0.08 x 0.1 at a = 0.9
    rig.run (quiet);
    // Compared with exact zero: a peak of 0.02 never reaches the threshold of 0.033, so not even a
    // faint tail may leak out.
    EXPECT_EQ (quiet.getMagnitude (0, quiet.getNumSamples()), 0.0f);

    // A fresh rig, so nothing from the quiet run carries over. Its louder tone shows that the
    // silence above depends on the level and not on the settings.
    EffectRig open (48000.0, LabEffectType::GateChapel, LabTarget::Topline, LabRoutingMode::Parallel, 1.0f, 0.5f);
    auto loud = sineBuffer (24000, 300.0, 48000.0, 0.6f);
    open.run (loud);
    EXPECT_GT (loud.getMagnitude (0, loud.getNumSamples()), 0.01f);
}

TEST (LabDelayPitchSlice, PrismMeltIgnoresTheRouting)
{
    const auto loop = makeDrumLoop (48000.0, 0.25);
    EffectRig insert (48000.0, LabEffectType::PrismMelt, LabTarget::FullKit, LabRoutingMode::Insert, 0.6f, 0.8f);
    EffectRig parallel (48000.0, LabEffectType::PrismMelt, LabTarget::FullKit, LabRoutingMode::Parallel, 0.6f, 0.8f);
    auto a = loop.full, b = loop.full;
    insert.run (a);
    parallel.run (b);
    EXPECT_EQ (firstDifference (a, b), -1);
    // Two untouched copies would match as well, so the output must also differ from the input by
    // more than 0.001.
    EXPECT_GT (firstDifference (a, loop.full, 1.0e-3f), -1);
}

// A mono buffer feeds both lines from channel 0: its output is channel 0 of a stereo run with equal channels.
TEST (LabDelayPitchSlice, MonoDelaysFeedBothLinesFromChannelZero)
{
    const auto loop = makeDrumLoop (48000.0, 0.5);
    for (auto effect : { LabEffectType::HazeDelay, LabEffectType::SpringRiot })
    {
        SCOPED_TRACE (tolvane::labEffectTypeToString (effect));
        // A new buffer's contents are undefined until written, so every channel of both is filled
        // from channel 0 of the shells before use.
        juce::AudioBuffer<float> stereo (2, loop.length()), mono (1, loop.length());
        for (int c = 0; c < 2; ++c)
            stereo.copyFrom (c, 0, loop.shells, 0, 0, loop.length());
        mono.copyFrom (0, 0, loop.shells, 0, 0, loop.length());

        EffectRig twoChannels (48000.0, effect, LabTarget::Shells, LabRoutingMode::Insert, 0.8f, 0.6f);
        EffectRig oneChannel (48000.0, effect, LabTarget::Shells, LabRoutingMode::Insert, 0.8f, 0.6f);
        twoChannels.run (stereo);
        oneChannel.run (mono);

        float worst = 0.0f;
        for (int i = 0; i < loop.length(); ++i)
            worst = std::max (worst, std::abs (mono.getSample (0, i) - stereo.getSample (0, i)));
        // Exact equality holds because both runs do the same arithmetic on channel 0; a mono path
        // that fed the second line with anything else would show up here.
        EXPECT_EQ (worst, 0.0f);
        EXPECT_GT (firstDifference (stereo, loop.shells, 1.0e-3f), -1);
    }
}

// Effects reading several taps advance each line's read position once per written sample: after a run, a sample
// pushed into a line reads back at delay 0.
TEST (LabDelayPitchSlice, MultiTapEffectsAdvanceEachLineOncePerSample)
{
    for (auto effect : { LabEffectType::RoomBounce, LabEffectType::Backwash, LabEffectType::IceLock, LabEffectType::PitchVeil,
                         LabEffectType::ChordAsh, LabEffectType::PrismMelt })
    {
        SCOPED_TRACE (tolvane::labEffectTypeToString (effect));
        EffectRig rig (48000.0, effect, LabTarget::Topline, LabRoutingMode::Parallel, 0.6f, 0.6f);
        auto buffer = makeDrumLoop (48000.0, 0.1).topline;
        rig.run (buffer);

        auto& runtime = LabTestAccess::runtime (rig.p, 0);
        for (auto* line : { &runtime.longDelayA, &runtime.longDelayB })
        {
            // The marker comes back at delay 0 only while the read and write positions are in
            // step. An effect that advanced on each of several taps would leave the read position
            // elsewhere and return an older sample.
            line->pushSample (7.0f);
            EXPECT_EQ (line->popSample (0.0f), 7.0f);
        }
    }

    // Room Bounce at amount 0 and motion 0: reflections 6, 12 and 20 ms after an impulse.
    EffectRig rig (48000.0, LabEffectType::RoomBounce, LabTarget::Topline, LabRoutingMode::Parallel, 0.0f, 0.0f);
    auto impulse = impulseBuffer (2048);
    rig.run (impulse);
    const auto* data = impulse.getReadPointer (0);
    // At 48 kHz the three times are 0.006 x 48000 = 288, 576 and 960 samples. Each search range
    // holds one of them, so a stronger reflection cannot hide a weaker one.
    EXPECT_NEAR (loudestIndex (data, 250, 400), 288, 2);
    EXPECT_NEAR (loudestIndex (data, 500, 700), 576, 2);
    EXPECT_NEAR (loudestIndex (data, 900, 1100), 960, 2);
}

// The reverbs ring as long at every rate: the time from an impulse until the level stays 30 dB below its peak.
TEST (LabDelayPitchSlice, ReverbDecayKeepsItsTimeAtEveryRate)
{
    auto decaySeconds = [] (LabEffectType effect, double rate)
    {
        EffectRig rig (rate, effect, LabTarget::Topline, LabRoutingMode::Parallel, 0.6f, 0.5f);
        auto buffer = impulseBuffer (static_cast<int> (2.5 * rate));
        processSlot (rig.p, 0, effect, buffer, 120.0, 256);

        // 5 ms windows, truncated to whole samples: 220 at 44.1 kHz and 960 at 192 kHz. Measuring
        // in time instead of samples is what makes the rates comparable.
        const auto window = static_cast<int> (0.005 * rate);
        std::vector<double> energy;
        for (int start = 0; start + window <= buffer.getNumSamples(); start += window)
            energy.push_back (rmsOf (buffer.getReadPointer (0), start, start + window));
        const auto peak = *std::max_element (energy.begin(), energy.end());
        auto last = energy.size();
        // Walks back from the end, so a dip in the middle of the tail does not end the decay
        // early. The limit is about 0.0316 of the peak, and last > 0 is tested first to keep the
        // index valid.
        while (last > 0 && energy[last - 1] < peak * std::pow (10.0, -30.0 / 20.0))
            --last;
        return static_cast<double> (last) * 0.005;
    };

    for (auto effect : { LabEffectType::BloomVerb, LabEffectType::DuckHalo, LabEffectType::HaloLift })
    {
        SCOPED_TRACE (tolvane::labEffectTypeToString (effect));
        const auto reference = decaySeconds (effect, 44100.0);
        EXPECT_GT (reference, 0.05);
        // A tail still ringing at the end of the buffer measures about 2.5 s, and so does total
        // silence, as zero is not below a zero limit. This bound rejects both.
        EXPECT_LT (reference, 2.4);
        for (auto rate : { 48000.0, 96000.0, 192000.0 })
            EXPECT_NEAR (decaySeconds (effect, rate), reference, 0.1 * reference) << rate;
    }
}

// Two renders after a reset are the same to the bit, seeded noise included.
TEST (LabDelayPitchSlice, RendersAfterAResetAreIdentical)
{
    const auto loop = makeDrumLoop (48000.0, 0.3);
    Processor p;
    prepare (p, 48000.0, 256);
    for (auto effect : delayPitchSliceEffects())
    {
        SCOPED_TRACE (tolvane::labEffectTypeToString (effect));
        configureSlot (p, 0, effect, LabTarget::FullKit, LabRoutingMode::Insert, 0.8f, 0.9f, 1.0f);
        auto first = loop.full, second = loop.full;
        // The first render needs the reset too: the processor still carries state from the effect
        // before, and both renders must start from the same point.
        LabTestAccess::runtime (p, 0).reset();
        processSlot (p, 0, effect, first);
        LabTestAccess::runtime (p, 0).reset();
        processSlot (p, 0, effect, second);
        EXPECT_EQ (firstDifference (first, second), -1);
    }
}
