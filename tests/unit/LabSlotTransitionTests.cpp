// A playing slot's changes: switching effect, target and routing, control jumps, and non-finite input, heard
// through the whole chain.
#include "LabTestSupport.h"

using namespace labtest;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;

    // A steady 220 Hz tone on every bus: each step of the output beyond the tone's own comes from the Lab.
    DrumLoop toneOnEveryBus (double seconds)
    {
        DrumLoop tone;
        tone.full = sineBuffer (static_cast<int> (rate * seconds), 220.0, rate, 0.5f);
        tone.shells = tone.full;
        tone.topline = tone.full;
        return tone;
    }

    float largestStep (const juce::AudioBuffer<float>& buffer, double fromSeconds, double toSeconds)
    {
        const auto from = std::max (1, static_cast<int> (fromSeconds * rate));
        const auto to = std::min (buffer.getNumSamples(), static_cast<int> (toSeconds * rate));
        float largest = 0.0f;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            const auto* data = buffer.getReadPointer (c);
            for (int i = from; i < to; ++i)
                largest = std::max (largest, std::abs (data[i] - data[i - 1]));
        }
        return largest;
    }

    // Renders the loop through the chain, calling change (seconds) before every block.
    template <typename Change>
    juce::AudioBuffer<float> renderWithChanges (Processor& p, const DrumLoop& loop, Change&& change)
    {
        juce::AudioBuffer<float> result (2, loop.length()), block (2, blockSize);
        for (int start = 0; start < loop.length(); start += blockSize)
        {
            change (start / rate);
            const auto n = std::min (blockSize, loop.length() - start);
            runLabBlock (p, loop, start, n, block);
            for (int c = 0; c < 2; ++c)
                result.copyFrom (c, start, block, c, 0, n);
        }
        return result;
    }

    bool crosses (double seconds, double at) { return seconds <= at && seconds + blockSize / rate > at; }

    // The step of a change window against the larger of the steady steps just before and after it.
    void expectSmoothChange (const juce::AudioBuffer<float>& out, double at, const char* what)
    {
        const auto steady = std::max (largestStep (out, at - 0.2, at), largestStep (out, at + 0.15, at + 0.4));
        EXPECT_LE (largestStep (out, at, at + 0.1), 5.0f * steady) << what << " at " << at << " s";
    }
}

// Each effect switches its routing, then its target, then gives way to the next effect, all while the tone plays.
TEST (LabSlotTransition, SwitchingWhilePlayingNeverClicks)
{
    const auto tone = toneOnEveryBus (2.0);
    const auto& effects = builtEffects();
    Processor p;
    prepare (p, rate, blockSize);
    setParameter (p, "lab_enable", 1.0f);

    for (size_t k = 0; k < effects.size(); ++k)
    {
        const auto effect = effects[k], next = effects[(k + 1) % effects.size()];
        SCOPED_TRACE (tolvane::labEffectTypeToString (effect) + " then " + tolvane::labEffectTypeToString (next));
        p.clearLabChain();
        setParameter (p, "lab_enable", 1.0f);
        const auto out = renderWithChanges (p, tone, [&] (double t)
        {
            if (t == 0.0)
                configureSlot (p, 0, effect, LabTarget::FullKit, LabRoutingMode::Parallel, 0.6f, 0.5f, 1.0f);
            if (crosses (t, 0.5))
                configureSlot (p, 0, effect, LabTarget::FullKit, LabRoutingMode::Insert, 0.6f, 0.5f, 1.0f);
            if (crosses (t, 1.0))
                configureSlot (p, 0, effect, LabTarget::Shells, LabRoutingMode::Insert, 0.6f, 0.5f, 1.0f);
            if (crosses (t, 1.5))
                configureSlot (p, 0, next, LabTarget::Shells, LabRoutingMode::Insert, 0.6f, 0.5f, 1.0f);
        });

        ASSERT_TRUE (allFinite (out));
        expectSmoothChange (out, 0.5, "routing");
        expectSmoothChange (out, 1.0, "target");
        expectSmoothChange (out, 1.5, "effect");
    }
}

// The old configuration fades out while the new one fades in: both runtimes sound during the change.
TEST (LabSlotTransition, OldConfigurationFadesOutAsTheNewOneFadesIn)
{
    const auto tone = toneOnEveryBus (0.5);
    Processor p;
    prepare (p, rate, blockSize);
    setParameter (p, "lab_enable", 1.0f);
    configureSlot (p, 0, LabEffectType::BloomVerb, LabTarget::FullKit, LabRoutingMode::Parallel, 0.6f, 0.5f, 1.0f);
    juce::AudioBuffer<float> block (2, blockSize);
    for (int b = 0; b < 20; ++b)
        runLabBlock (p, tone, b * blockSize, blockSize, block);

    configureSlot (p, 0, LabEffectType::HazeDelay, LabTarget::Shells, LabRoutingMode::Insert, 0.6f, 0.5f, 1.0f);
    runLabBlock (p, tone, 20 * blockSize, blockSize, block);
    const auto& leaving = LabTestAccess::outgoingRuntime (p, 0);
    const auto& arriving = LabTestAccess::runtime (p, 0);
    EXPECT_EQ (leaving.activeEffect, LabEffectType::BloomVerb);
    EXPECT_GT (leaving.wetGain, 0.0f);
    EXPECT_EQ (arriving.activeEffect, LabEffectType::HazeDelay);
    EXPECT_EQ (arriving.activeTarget, LabTarget::Shells);

    for (int b = 21; b < 30; ++b)
        runLabBlock (p, tone, b * blockSize, blockSize, block);
    EXPECT_EQ (LabTestAccess::outgoingRuntime (p, 0).activeEffect, LabEffectType::Off); // faded out and reset
}

// A slot switched off rings out its tail with the configuration it had, whatever its parameters do meanwhile, and
// a slot switched back on with a new effect lets that tail fade.
TEST (LabSlotTransition, TailKeepsItsConfigurationWhileItRings)
{
    const auto tone = toneOnEveryBus (1.5);
    Processor p;
    prepare (p, rate, blockSize);
    setParameter (p, "lab_enable", 1.0f);
    const auto out = renderWithChanges (p, tone, [&] (double t)
    {
        if (t == 0.0)
            configureSlot (p, 0, LabEffectType::SpringRiot, LabTarget::FullKit, LabRoutingMode::Insert, 0.7f, 0.5f, 1.0f);
        if (crosses (t, 0.5))
            setParameter (p, "lab_slot_1_enable", 0.0f);
        if (crosses (t, 0.5 + blockSize / rate))
        {
            configureSlot (p, 0, LabEffectType::ChordAsh, LabTarget::Shells, LabRoutingMode::Parallel, 0.7f, 0.5f, 1.0f);
            setParameter (p, "lab_slot_1_enable", 0.0f);
            EXPECT_EQ (LabTestAccess::runtime (p, 0).activeEffect, LabEffectType::SpringRiot);
        }
        if (crosses (t, 0.5 + 2 * blockSize / rate))
        {
            EXPECT_EQ (LabTestAccess::runtime (p, 0).activeTarget, LabTarget::FullKit); // still the tail's own
            setParameter (p, "lab_slot_1_enable", 1.0f);
        }
    });

    ASSERT_TRUE (allFinite (out));
    expectSmoothChange (out, 0.5, "switched off, changed and on again");
}

// An amount jump of 0 to 1 (automation, a preset, the dice) glides instead of stepping.
TEST (LabSlotTransition, AmountJumpGlides)
{
    const auto tone = toneOnEveryBus (1.0);
    Processor p;
    prepare (p, rate, blockSize);
    setParameter (p, "lab_enable", 1.0f);

    for (auto effect : builtEffects())
    {
        // Fade In at full amount hears the tone's ripple as hits, each cutting the swell to silence by design.
        if (effect == LabEffectType::FadeIn)
            continue;

        SCOPED_TRACE (tolvane::labEffectTypeToString (effect));
        p.clearLabChain();
        setParameter (p, "lab_enable", 1.0f);
        const auto out = renderWithChanges (p, tone, [&] (double t)
        {
            if (t == 0.0)
                configureSlot (p, 0, effect, LabTarget::Topline, LabRoutingMode::Insert, 0.0f, 0.5f, 1.0f);
            if (crosses (t, 0.5))
                setParameter (p, "lab_slot_1_amount", 1.0f);
        });
        ASSERT_TRUE (allFinite (out));
        expectSmoothChange (out, 0.5, "amount");
    }
}

// One infinite sample on a bus leaves every later block finite, for every effect in either routing.
TEST (LabSlotTransition, OneInfiniteSampleDoesNotLatch)
{
    auto loop = makeDrumLoop (rate, 0.25);
    const auto poisoned = 10 * blockSize + 5;
    for (auto* buffer : { &loop.full, &loop.shells })
        buffer->setSample (0, poisoned, std::numeric_limits<float>::infinity());

    Processor p;
    prepare (p, rate, blockSize);
    setParameter (p, "lab_enable", 1.0f);
    for (auto effect : builtEffects())
        for (auto routing : { LabRoutingMode::Insert, LabRoutingMode::Parallel })
        {
            SCOPED_TRACE (tolvane::labEffectTypeToString (effect) + (routing == LabRoutingMode::Insert ? " Insert" : " Parallel"));
            p.clearLabChain();
            setParameter (p, "lab_enable", 1.0f);
        setParameter (p, "lab_enable", 1.0f);
            configureSlot (p, 0, effect, LabTarget::Shells, routing, 0.7f, 0.6f, 1.0f);
            configureSlot (p, 1, effect, LabTarget::FullKit, routing, 0.4f, 0.3f, 1.0f);
            const auto out = renderLoop (p, loop, blockSize);
            const auto later = 11 * blockSize;
            const juce::AudioBuffer<float> after (const_cast<float* const*> (out.getArrayOfReadPointers()), 2, later,
                                                  out.getNumSamples() - later);
            EXPECT_TRUE (allFinite (after));
            EXPECT_GT (rms (after), 0.001);
        }
}

