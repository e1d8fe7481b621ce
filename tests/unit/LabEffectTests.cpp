// The Lab effects: every built effect renders a drum loop at every rate and block size, plus the worked values
// of single effects.
#include "LabTestSupport.h"

#include "lab/LabEffects.h"

using namespace labtest;

namespace
{
    constexpr double rates[] { 44100.0, 48000.0, 96000.0 };
    constexpr int blockSizes[] { 32, 256, 441, 512 };
    constexpr float controlValues[] { 0.0f, 0.5f, 1.0f };
}

// One processor per rate and block size runs the whole loop through each effect in turn. Amount, motion, target
// and routing are spread over the twelve cases each effect sees: every value of amount and motion, both targets
// and both routings occur for every effect.
class LabEffectRender : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P (LabEffectRender, EveryEffectIsFiniteBoundedAndAudible)
{
    const auto [rateIndex, blockIndex] = GetParam();
    const auto sampleRate = rates[rateIndex];
    const auto blockSize = blockSizes[blockIndex];
    const auto k = rateIndex * 4 + blockIndex;
    const auto amount = controlValues[k % 3];
    const auto motion = controlValues[(k / 3) % 3];
    const auto target = k % 2 == 1 ? LabTarget::Topline : LabTarget::FullKit;
    const auto routing = (k / 2) % 2 == 1 ? LabRoutingMode::Insert : LabRoutingMode::Parallel;

    static std::map<int, DrumLoop> loops;
    if (loops.count (rateIndex) == 0)
        loops.emplace (rateIndex, makeDrumLoop (sampleRate));
    const auto& loop = loops.at (rateIndex);
    const auto& dryTarget = target == LabTarget::FullKit ? loop.full : loop.topline;

    Processor p;
    prepare (p, sampleRate, blockSize);
    setParameter (p, "lab_enable", 1.0f);

    for (auto effect : builtEffects())
    {
        SCOPED_TRACE (tolvane::labEffectTypeToString (effect) + " amount " + juce::String (amount) + " motion "
                      + juce::String (motion) + (target == LabTarget::FullKit ? " Full Kit " : " Topline ")
                      + (routing == LabRoutingMode::Insert ? "Insert" : "Parallel"));
        configureSlot (p, 0, effect, target, routing, amount, motion, 0.8f);
        const auto out = renderLoop (p, loop, blockSize);

        ASSERT_TRUE (allFinite (out));
        EXPECT_LT (out.getMagnitude (0, out.getNumSamples()), 4.0f);

        auto difference = out;
        for (int c = 0; c < 2; ++c)
            difference.addFrom (c, 0, loop.full, c, 0, loop.length(), -1.0f);
        // At least -40 dB against the signal the slot processes. Two settings stay quieter on this loop's off-beat
        // hats: Slice Vault at motion 0 slices the gaps between them, and Attack Cast at amount 0 echoes only a
        // faint trace of their attacks; they must still be heard at -60 dB.
        const bool quiet = target == LabTarget::Topline
                        && ((effect == LabEffectType::SliceVault && motion == 0.0f) || (effect == LabEffectType::AttackCast && amount == 0.0f));
        EXPECT_GT (rms (difference), (quiet ? 0.001 : 0.01) * rms (dryTarget));
    }
}

INSTANTIATE_TEST_SUITE_P (Lab, LabEffectRender, ::testing::Combine (::testing::Range (0, 3), ::testing::Range (0, 4)));

namespace
{
    // The frequency of a periodic gain curve from its upward crossings of its mean, after the fade-in.
    double crossingFrequency (const float* data, int from, int to, double sampleRate)
    {
        double mean = 0.0;
        for (int i = from; i < to; ++i)
            mean += data[i];
        mean /= (to - from);

        int first = -1, last = -1, count = 0;
        for (int i = from + 1; i < to; ++i)
            if (data[i - 1] < mean && data[i] >= mean)
            {
                first = first < 0 ? i : first;
                last = i;
                ++count;
            }
        return count > 1 ? (count - 1) * sampleRate / (last - first) : 0.0;
    }
}

TEST (LabEffectValues, PulseGateRateFollowsTheTempo)
{
    Processor p;
    prepare (p, 48000.0, 256);
    configureSlot (p, 0, LabEffectType::PulseGate, LabTarget::Topline, LabRoutingMode::Parallel, 1.0f, 0.0f, 1.0f);

    auto at120 = constantBuffer (48000, 0.5f);
    processSlot (p, 0, LabEffectType::PulseGate, at120, 120.0);
    EXPECT_NEAR (crossingFrequency (at120.getReadPointer (0), 720, 48000, 48000.0), 16.0, 0.2); // 1 / (0.5 s x 0.125)

    // Below 40 bpm the beat stays 1.5 s: 1 / (1.5 s x 0.125) = 5.33 Hz.
    p.clearLabChain();
    configureSlot (p, 0, LabEffectType::PulseGate, LabTarget::Topline, LabRoutingMode::Parallel, 1.0f, 0.0f, 1.0f);
    LabTestAccess::runtime (p, 0).reset();
    auto at20 = constantBuffer (96000, 0.5f);
    processSlot (p, 0, LabEffectType::PulseGate, at20, 20.0);
    EXPECT_NEAR (crossingFrequency (at20.getReadPointer (0), 720, 96000, 48000.0), 16.0 / 3.0, 0.1);

    // On Topline the right channel runs 0.55 rad ahead; on Full Kit both gate together.
    EXPECT_NE (at120.getSample (0, 5000), at120.getSample (1, 5000));
    configureSlot (p, 0, LabEffectType::PulseGate, LabTarget::FullKit, LabRoutingMode::Parallel, 1.0f, 0.0f, 1.0f);
    auto together = constantBuffer (4800, 0.5f);
    processSlot (p, 0, LabEffectType::PulseGate, together, 120.0);
    EXPECT_EQ (together.getSample (0, 3000), together.getSample (1, 3000));
}

TEST (LabEffectValues, GlueLatchGainFollowsItsComputer)
{
    // Amount 0: threshold -20 dB and ratio 1.8, so a detector level of -14 dB is reduced by 6 x (1 - 1 / 1.8).
    EXPECT_NEAR (tolvane::labCompressorGainReductionDb (-14.0f, -20.0f, 1.8f), 2.6667f, 1.0e-3f);
    EXPECT_EQ (tolvane::labCompressorGainReductionDb (-30.0f, -20.0f, 1.8f), 0.0f);
    EXPECT_NEAR (tolvane::labCompressorGainReductionDb (-200.0f, -80.0f, 2.0f), 4.0f, 1.0e-5f); // floored at -72 dB

    Processor p;
    prepare (p, 48000.0, 256);
    configureSlot (p, 0, LabEffectType::GlueLatch, LabTarget::Topline, LabRoutingMode::Parallel, 0.0f, 0.5f, 1.0f);
    auto loud = sineBuffer (48000, 2000.0, 48000.0, 0.6f);
    processSlot (p, 0, LabEffectType::GlueLatch, loud);

    const auto& runtime = LabTestAccess::runtime (p, 0);
    const auto levelDb = 20.0f * std::log10 (runtime.envelopeState[0] + 0.00001f);
    const auto expectedGain = std::pow (10.0f, -tolvane::labCompressorGainReductionDb (levelDb, -20.0f, 1.8f) / 20.0f);
    EXPECT_GT (levelDb, -14.0f);
    EXPECT_LT (expectedGain, 0.9f);
    EXPECT_NEAR (runtime.auxState[0], expectedGain, 0.02f);
}

TEST (LabEffectValues, FlangeBaseDelayFollowsTheAmount)
{
    Processor p;
    prepare (p, 48000.0, 256);
    configureSlot (p, 0, LabEffectType::FlangeLift, LabTarget::Topline, LabRoutingMode::Parallel, 1.0f, 0.0f, 1.0f);

    // a = 0.92: base delay 68 x 0.92 + 16 = 78.56 samples; with no motion the sweep of 14 samples starts at its
    // middle, so the first echo of an impulse lands 85.56 samples later.
    juce::AudioBuffer<float> impulse (2, 1024);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    processSlot (p, 0, LabEffectType::FlangeLift, impulse);

    int loudest = 20;
    for (int i = 20; i < 150; ++i)
        if (std::abs (impulse.getSample (0, i)) > std::abs (impulse.getSample (0, loudest)))
            loudest = i;
    EXPECT_TRUE (loudest == 85 || loudest == 86) << loudest;
}

TEST (LabEffectValues, BitRiftBitDepthFollowsTheAmount)
{
    EXPECT_EQ (tolvane::labBitRiftBits (0.0f), 12);
    EXPECT_EQ (tolvane::labBitRiftBits (0.86f), 6); // amount 1 on Topline
    EXPECT_EQ (tolvane::labBitRiftBits (1.0f), 5);
    EXPECT_EQ (tolvane::labBitRiftBits (2.0f), 4);
    EXPECT_FLOAT_EQ (tolvane::labQuantizeToBits (0.3f, 3), 2.0f / 7.0f);
    EXPECT_FLOAT_EQ (tolvane::labQuantizeToBits (3.0f, 20), 1.0f);

    // Motion 1 on Topline gives m = 0.9 and a hold of round (1 + 0.9 x 17) = 16 samples: the input is taken at
    // every 16th sample, the last time at sample 2032 of 2048, and the countdown ends at 0.
    Processor p;
    prepare (p, 48000.0, 256);
    configureSlot (p, 0, LabEffectType::BitRift, LabTarget::Topline, LabRoutingMode::Parallel, 0.0f, 1.0f, 1.0f);
    const auto input = sineBuffer (2048, 300.0, 48000.0, 0.8f);
    auto output = input;
    processSlot (p, 0, LabEffectType::BitRift, output);
    EXPECT_FLOAT_EQ (LabTestAccess::runtime (p, 0).effectState[0], input.getSample (0, 2032));
    EXPECT_FLOAT_EQ (LabTestAccess::runtime (p, 0).effectState[1], input.getSample (1, 2032));
    EXPECT_FLOAT_EQ (LabTestAccess::runtime (p, 0).phase, 0.0f);
}

TEST (LabEffectValues, SubAnchorAddsTheOctaveBelow)
{
    Processor p;
    prepare (p, 48000.0, 256);
    configureSlot (p, 0, LabEffectType::SubAnchor, LabTarget::Topline, LabRoutingMode::Parallel, 1.0f, 0.5f, 1.0f);
    auto tone = sineBuffer (48000, 100.0, 48000.0, 0.5f);
    const auto inputSub = toneMagnitude (tone.getReadPointer (0) + 4800, 43200, 50.0, 48000.0);
    processSlot (p, 0, LabEffectType::SubAnchor, tone);
    const auto outputSub = toneMagnitude (tone.getReadPointer (0) + 4800, 43200, 50.0, 48000.0);

    EXPECT_LT (inputSub, 0.001);
    EXPECT_GT (outputSub, 0.05);
}

TEST (LabEffectValues, SineLayerPlaysItsTargetsFrequency)
{
    EXPECT_FLOAT_EQ (tolvane::labSineLayerFrequency (LabTarget::Shells, 0.0f), 42.0f);
    EXPECT_FLOAT_EQ (tolvane::labSineLayerFrequency (LabTarget::Topline, 1.0f), 260.0f);
    EXPECT_FLOAT_EQ (tolvane::labSineLayerFrequency (LabTarget::FullKit, 0.5f), 75.0f);
    EXPECT_FLOAT_EQ (tolvane::labSineLayerFrequency (LabTarget::Shadow, 1.0f), 160.0f);

    Processor p;
    prepare (p, 48000.0, 256);
    configureSlot (p, 0, LabEffectType::SineLayer, LabTarget::Topline, LabRoutingMode::Parallel, 1.0f, 1.0f, 1.0f);
    auto steady = constantBuffer (48000, 0.3f);
    processSlot (p, 0, LabEffectType::SineLayer, steady);
    const auto* data = steady.getReadPointer (0) + 4800;
    EXPECT_GT (toneMagnitude (data, 43200, 260.0, 48000.0), 0.1);
    EXPECT_LT (toneMagnitude (data, 43200, 200.0, 48000.0), 0.01);
}

// Every runtime seeds its noise the same way on a reset, so two Noise slots reset together sound the same.
TEST (LabEffectValues, NoiseSlotsAreIdenticalAfterAReset)
{
    Processor p;
    prepare (p, 48000.0, 256);
    const auto loop = makeDrumLoop (48000.0, 0.5);
    for (int slot = 0; slot < 2; ++slot)
        configureSlot (p, slot, LabEffectType::Noise, LabTarget::Shells, LabRoutingMode::Insert, 0.7f, 0.4f, 1.0f);

    auto first = loop.shells, second = loop.shells, again = loop.shells;
    processSlot (p, 0, LabEffectType::Noise, first);
    processSlot (p, 1, LabEffectType::Noise, second);
    EXPECT_EQ (firstDifference (first, second), -1);

    LabTestAccess::runtime (p, 0).reset();
    processSlot (p, 0, LabEffectType::Noise, again);
    EXPECT_EQ (firstDifference (first, again), -1);
    EXPECT_GT (firstDifference (first, loop.shells, 0.01f), -1);
}
