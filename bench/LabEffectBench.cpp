// Cost of the Lab effects at 48 kHz: nanoseconds per stereo sample frame and the share of one core ("core%"),
// per effect and for the heaviest three-slot chain.
#include <benchmark/benchmark.h>

#include "core/PluginProcessor.h"
#include "lab/LabEffects.h"

#include <juce_events/juce_events.h>

// The Lab pass is private to the processor; the benchmark reaches it as the tests do.
struct LabTestAccess
{
    static juce::AudioBuffer<float>& dryBus (TolvaneAudioProcessor& p, tolvane::LabTarget target)
    {
        // A reference comes back, not a copy, so the caller fills the processor's own bus in place
        // before applyLab runs.
        return p.labDryBuses[static_cast<size_t> (tolvane::labTargetIndex (target))];
    }

    static void applyLab (TolvaneAudioProcessor& p, juce::AudioBuffer<float>& out, int numSamples)
    {
        p.applyLabProcessing (out, 0, numSamples, 124.0);
    }
};

namespace
{
    using tolvane::LabEffectType;
    using tolvane::LabTarget;
    using tolvane::LabRoutingMode;
    constexpr double sampleRate = 48000.0;

    // labEffectCost takes its first argument as a position in this list, and numBenchEffects sets
    // the end of that range, so an added effect is measured without further edits. Inserting one
    // in the middle shifts the argument of those after it, which matters when results are compared
    // by name. The 50 entries with two block sizes make 100 runs.
    const LabEffectType benchEffects[] {
        LabEffectType::TapeHeat, LabEffectType::MotionChorus, LabEffectType::PhaseSweep, LabEffectType::FlangeLift,
        LabEffectType::WidthDrive, LabEffectType::PulseGate, LabEffectType::OrbitFilter, LabEffectType::RotarySpin,
        LabEffectType::ThumpForge, LabEffectType::GlueLatch, LabEffectType::SmackPress, LabEffectType::EdgeSplit,
        LabEffectType::PumpFiction, LabEffectType::TransientSoft, LabEffectType::TopBite, LabEffectType::ValveStarve,
        LabEffectType::DiodeRaze, LabEffectType::FoldSear, LabEffectType::BitRift, LabEffectType::ShiftBurn,
        LabEffectType::Tilt, LabEffectType::Noise, LabEffectType::SubAnchor, LabEffectType::Crosslash,
        LabEffectType::QuackCoil, LabEffectType::BodySmith, LabEffectType::AirBoost, LabEffectType::SineLayer,
        LabEffectType::HazeDelay, LabEffectType::BloomVerb, LabEffectType::Backwash, LabEffectType::SpringRiot,
        LabEffectType::DuckHalo, LabEffectType::IceLock, LabEffectType::HaloLift, LabEffectType::GateChapel,
        LabEffectType::RoomBounce, LabEffectType::PitchVeil, LabEffectType::CombShrine, LabEffectType::GrainSpill,
        LabEffectType::VowelWire, LabEffectType::ChordAsh, LabEffectType::PitchDrop, LabEffectType::BrakeDive,
        LabEffectType::SliceVault, LabEffectType::PrismMelt, LabEffectType::AttackCast, LabEffectType::StepSweep,
        LabEffectType::WireRattle, LabEffectType::FadeIn,
    };
    constexpr int numBenchEffects = static_cast<int> (std::size (benchEffects));

    // The speaker runs use positions in this list too, but their ranges are written out by hand: 0
    // to 5 for speakerCost, and 0, 3 and 4 (PhoneSpeaker, Gramophone, MonitorCone) for
    // speakerConvolutionCost. Adding or reordering entries means changing those as well.
    const LabEffectType benchSpeakers[] { LabEffectType::PhoneSpeaker, LabEffectType::LaptopSpeakers, LabEffectType::CassetteSpeaker,
                                          LabEffectType::Gramophone, LabEffectType::MonitorCone, LabEffectType::TinySpeaker };

    // Decaying noise hits, four per beat, on both channels.
    juce::AudioBuffer<float> makeHits (int numSamples)
    {
        juce::AudioBuffer<float> hits (2, numSamples);
        // A fixed seed gives every run the same samples, so costs that depend on the signal stay
        // comparable.
        juce::Random random (7);
        for (int i = 0; i < numSamples; ++i)
        {
            // The envelope restarts every 5800 samples, so four hits take 23200 samples, or 0.483
            // s at 48 kHz: a beat at about 124 per minute. By the end of a hit it has fallen to
            // exp (-5799 / 900), about 0.0016. Each channel draws its own noise, so left and right
            // differ.
            const auto envelope = std::exp (-static_cast<float> (i % 5800) / 900.0f);
            for (int c = 0; c < 2; ++c)
                hits.setSample (c, i, 0.6f * envelope * (random.nextFloat() * 2.0f - 1.0f));
        }
        return hits;
    }

    // The defaults are the settings of the single-effect runs; the chain runs pass their own. The
    // shape source is AutoShape in both.
    void configure (TolvaneAudioProcessor& p, int slot, LabEffectType effect, LabTarget target, LabRoutingMode routing,
                    float amount = 0.7f, float motion = 0.6f, float mix = 0.8f)
    {
        p.setLabSlotConfig (slot, true, effect, target, routing, tolvane::LabSpectralShapeSource::AutoShape, amount, motion, mix);
    }

    // Expects the frames of the whole loop, not of one iteration. A rate counter divides its value
    // by the measured time and kInvert turns the result over, giving time per frame. For example,
    // 48000 frames in 0.01 s come to 208 ns/frame, and to 1 core%, since those frames last one
    // second at 48 kHz.
    void reportCost (benchmark::State& state, int64_t frames)
    {
        state.counters["ns/frame"] = benchmark::Counter (static_cast<double> (frames) * 1.0e-9,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["core%"] = benchmark::Counter (static_cast<double> (frames) / (sampleRate * 100.0),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    // One slot's effect on Topline in Insert routing, processed in place block after block.
    void measureSlotEffect (benchmark::State& state, LabEffectType effect, int blockSize)
    {
        // Declared before the processor so that JUCE's message system is up when the processor is
        // built and is still there when it is destroyed.
        const juce::ScopedJuceInitialiser_GUI juce;
        state.SetLabel (tolvane::labEffectTypeToString (effect).toStdString());

        TolvaneAudioProcessor processor;
        processor.setPlayConfigDetails (1, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        configure (processor, 0, effect, LabTarget::Topline, LabRoutingMode::Insert);

        const auto hits = makeHits (static_cast<int> (sampleRate));
        juce::AudioBuffer<float> block (2, blockSize);

        int position = 0;
        int64_t frames = 0;
        // The hits decay towards silence, and filter or delay tails could sink into denormal
        // numbers, which many processors handle far more slowly; that would distort the cost.
        const juce::ScopedNoDenormals noDenormals; // as in the audio callback
        for (auto _ : state)
        {
            // Processing overwrites the block, so it is refilled each time; otherwise the effect
            // would be fed its own output. The copy is inside the timing and adds a little to each
            // result.
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, hits, c, position, blockSize);
            processor.processLabSlotBuffer (0, effect, block, blockSize, 124.0, nullptr);
            benchmark::DoNotOptimize (block.getReadPointer (0));
            // Wrapping at the length minus one block keeps every read inside the hits: the highest
            // start is 47999 - blockSize. With 64 samples the starts repeat after 749 blocks; with
            // 512 the first wrap lands on 128, so later passes cut the hits at other places.
            // blockSize must stay below 48000, or the modulus is no longer positive.
            position = (position + blockSize) % (hits.getNumSamples() - blockSize);
            frames += blockSize;
        }

        reportCost (state, frames);
    }

    void labEffectCost (benchmark::State& state)
    {
        measureSlotEffect (state, benchEffects[state.range (0)], static_cast<int> (state.range (1)));
    }

    // The whole Lab pass over three slots, each on its own target, the second in Insert; arguments: chain (0 Halo
    // Lift, Phase Sweep and Gate Chapel, 1 three Spectral Filters, 2 three speakers), block size.
    void labWorstChainCost (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto blockSize = static_cast<int> (state.range (1));

        TolvaneAudioProcessor processor;
        processor.setPlayConfigDetails (1, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        // This run goes through the whole Lab pass, so Lab is switched on; measureSlotEffect calls
        // its slot directly and leaves the switch alone.
        processor.setLabEnabled (true);
        const LabEffectType chains[][3] {
            { LabEffectType::HaloLift, LabEffectType::PhaseSweep, LabEffectType::GateChapel },
            { LabEffectType::SpectralFilter, LabEffectType::SpectralFilter, LabEffectType::SpectralFilter },
            { LabEffectType::Gramophone, LabEffectType::CassetteSpeaker, LabEffectType::LaptopSpeakers },
        };
        const auto chain = static_cast<size_t> (state.range (0));
        // Chain 0 keeps to the same 0.7, 0.6 and 0.8 as configure's defaults, so its cost can be
        // set beside the single-effect runs of its members.
        const bool atFull = chain != 0; // amount, motion and mix at 1 for the spectral and speaker chains
        const auto amount = atFull ? 1.0f : 0.7f, motion = atFull ? 1.0f : 0.6f, mix = atFull ? 1.0f : 0.8f;
        state.SetLabel (chain == 0 ? "Halo Lift, Phase Sweep, Gate Chapel" : (chain == 1 ? "three Spectral Filters" : "three speakers"));
        configure (processor, 0, chains[chain][0], LabTarget::FullKit, LabRoutingMode::Parallel, amount, motion, mix);
        configure (processor, 1, chains[chain][1], LabTarget::Shells, LabRoutingMode::Insert, amount, motion, mix);
        configure (processor, 2, chains[chain][2], LabTarget::Topline, LabRoutingMode::Parallel, amount, motion, mix);

        const auto hits = makeHits (static_cast<int> (sampleRate));
        juce::AudioBuffer<float> out (2, blockSize);
        int position = 0;
        int64_t frames = 0;

        const juce::ScopedNoDenormals noDenormals;
        for (auto _ : state)
        {
            // The three dry buses and the output get the same stretch of hits before every pass,
            // so no pass starts from what the last one left there. These eight channel copies are
            // timed along with the pass.
            for (auto target : { LabTarget::FullKit, LabTarget::Shells, LabTarget::Topline })
                for (int c = 0; c < 2; ++c)
                    LabTestAccess::dryBus (processor, target).copyFrom (c, 0, hits, c, position, blockSize);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, 0, hits, c, position, blockSize);

            LabTestAccess::applyLab (processor, out, blockSize);
            benchmark::DoNotOptimize (out.getReadPointer (0));
            position = (position + blockSize) % (hits.getNumSamples() - blockSize);
            frames += blockSize;
        }

        reportCost (state, frames);
    }
}

// Arguments: effect (index into the built effects), block size.
BENCHMARK (labEffectCost)->ArgsProduct ({ benchmark::CreateDenseRange (0, numBenchEffects - 1, 1), { 64, 512 } })->Unit (benchmark::kMicrosecond);
// Three chains at two block sizes, six runs; the first argument must stay within the chains table
// and the labels chosen beside it.
BENCHMARK (labWorstChainCost)->ArgsProduct ({ { 0, 1, 2 }, { 64, 512 } })->Unit (benchmark::kMicrosecond);

namespace
{
    // The spectral filter on its own, stereo, shaping noise hits by a second bus; arguments: transform size, block size.
    void spectralFilterCost (benchmark::State& state)
    {
        const auto fftSize = static_cast<int> (state.range (0));
        const auto blockSize = static_cast<int> (state.range (1));
        // The label carries the FFT backend set at build time, so results from differently built
        // binaries can be told apart.
        state.SetLabel (MERIDUNE_FFT_BACKEND);
        tolvane::LabSpectralFilter filter;
        filter.prepare (sampleRate, blockSize, 2);
        auto p = tolvane::labSpectralFilterParameters (LabTarget::Topline, 0.7f, 0.6f);
        // The other parameters come from the Topline settings at 0.7 and 0.6; just the transform
        // size is replaced. It reaches the filter with each process call, not through prepare.
        p.fftSize = fftSize;

        const auto hits = makeHits (static_cast<int> (sampleRate));
        juce::AudioBuffer<float> block (2, blockSize), source (2, blockSize);
        int position = 0;
        int64_t frames = 0;
        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
            {
                block.copyFrom (c, 0, hits, c, position, blockSize);
                // The shaping bus must not equal the signal it shapes, so its channels are swapped
                // and it reads 7919 samples ahead, wrapped like position. At position 0 that is
                // 2119 samples into the second hit, where the envelope is down to about 0.095.
                source.copyFrom (c, 0, hits, 1 - c, (position + 7919) % (hits.getNumSamples() - blockSize), blockSize);
            }
            filter.process (block, &source, p, nullptr);
            benchmark::DoNotOptimize (block.getReadPointer (0));
            position = (position + blockSize) % (hits.getNumSamples() - blockSize);
            frames += blockSize;
        }
        reportCost (state, frames);
    }

    // One speaker in slot 0; arguments: speaker, block size.
    void speakerCost (benchmark::State& state)
    {
        // Takes the same path as labEffectCost, so speakers and other effects can be compared
        // directly.
        measureSlotEffect (state, benchSpeakers[state.range (0)], static_cast<int> (state.range (1)));
    }

    // A speaker's convolution alone, stereo, with partitions of a given length; arguments: speaker, partition length,
    // block size.
    void speakerConvolutionCost (benchmark::State& state)
    {
        const auto speaker = benchSpeakers[state.range (0)];
        const auto partition = static_cast<int> (state.range (1));
        const auto blockSize = static_cast<int> (state.range (2));
        state.SetLabel (tolvane::labEffectTypeToString (speaker).toStdString());
        // The asset pointer is dereferenced at once, so a type listed in benchSpeakers must have
        // an impulse response.
        const auto taps = tolvane::makeLabSpeakerTaps (*tolvane::getLabImpulseResponseAsset (speaker), sampleRate);
        const tolvane::LabConvolutionResponse response (taps, partition);
        tolvane::LabPartitionedConvolution convolution;
        // The response comes first because its number of later partitions sizes the convolution,
        // and both must use the same partition length. Declared earlier, it also outlives the
        // convolution that is given its address.
        convolution.prepare (partition, response.getLaterPartitions());
        convolution.setResponse (&response);

        const auto hits = makeHits (static_cast<int> (sampleRate));
        juce::AudioBuffer<float> block (2, blockSize);
        int position = 0;
        int64_t frames = 0;
        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, hits, c, position, blockSize);
            // The block may be shorter or longer than a partition: 64 samples fill an eighth of a
            // 512 partition, while 512 samples span sixteen of 32. The reported cost is an average
            // over all blocks, so a costlier single block does not show.
            convolution.process (block.getArrayOfWritePointers(), 2, blockSize);
            benchmark::DoNotOptimize (block.getReadPointer (0));
            position = (position + blockSize) % (hits.getNumSamples() - blockSize);
            frames += blockSize;
        }
        reportCost (state, frames);
    }

    // One roll of the Lab dice (message thread), for a style with a variant and one without.
    void labRandomiserRoll (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        TolvaneAudioProcessor processor;
        // The host-facing setter takes a value from 0 to 1, so the style number is converted
        // through the parameter's own range first.
        if (auto* style = processor.getValueTreeState().getParameter ("generation_style"))
            style->setValueNotifyingHost (style->convertTo0to1 (static_cast<float> (state.range (0))));
        // The rolls follow one another on one processor, each starting from the chain the last one
        // left.
        for (auto _ : state)
            processor.randomizeLabChain();
    }
}

// Arguments: transform size, block size.
BENCHMARK (spectralFilterCost)->ArgsProduct ({ { 512, 1024, 2048 }, { 64, 512 } })->Unit (benchmark::kMicrosecond);
// Arguments: speaker (index into the six), block size.
BENCHMARK (speakerCost)->ArgsProduct ({ benchmark::CreateDenseRange (0, 5, 1), { 64, 512 } })->Unit (benchmark::kMicrosecond);
// Arguments: speaker (index into the six), partition length, block size.
BENCHMARK (speakerConvolutionCost)->ArgsProduct ({ { 0, 3, 4 }, { 32, 64, 128, 256, 512 }, { 64, 512 } })->Unit (benchmark::kMicrosecond);
// Argument: generation style (0 Universal, 2 Boom Bap).
BENCHMARK (labRandomiserRoll)->Arg (0)->Arg (2)->Unit (benchmark::kMillisecond);
