/*
 * Gives Lab tests access to the processor's internals, ready-made signals, ways to run them and
 * simple measurements. LabTestAccess hands out references to live state, so a write through it
 * changes the processor itself. A test can run the full Lab pass with renderLoop, which cuts a
 * drum loop into blocks and has runLabBlock fill the dry buses before each pass, or drive one
 * slot's effect alone with processSlot. Neither resets the processor, so state left by one run
 * carries into the next. The output can then be judged with rms or toneMagnitude.
 */
#pragma once

#include "PlaybackTestSupport.h"

// Reaches the Lab's audio-thread state from tests.
struct LabTestAccess
{
    using Processor = TolvaneAudioProcessor;

    static tolvane::LabSlotRuntime& runtime (Processor& p, int slot) { return p.labSlotRuntime (slot); }
    // The slot indexes the array directly, so it must be a valid slot number.
    static tolvane::LabSlotRuntime& outgoingRuntime (Processor& p, int slot) { return p.labSlotVoices[static_cast<size_t> (slot)].outgoing(); }
    // Impulse-response loads of a slot over both its runtimes (a switch hands the slot to a fresh runtime).
    static int impulseResponseLoads (Processor& p, int slot)
    {
        return runtime (p, slot).impulseResponseLoads + outgoingRuntime (p, slot).impulseResponseLoads;
    }
    static Processor::LabSlotParameterRefs& refs (Processor& p, int slot) { return p.labSlotParameterRefs[static_cast<size_t> (slot)]; }
    static Processor::RawParameter& labEnableRef (Processor& p) { return p.globalParameterRefs.labEnable; }

    // Returns the processor's own bus, which runLabBlock fills in place before a pass.
    static juce::AudioBuffer<float>& dryBus (Processor& p, tolvane::LabTarget target)
    {
        return p.labDryBuses[static_cast<size_t> (tolvane::labTargetIndex (target))];
    }

    static void applyLab (Processor& p, juce::AudioBuffer<float>& out, int start, int numSamples, double bpm)
    {
        p.applyLabProcessing (out, start, numSamples, bpm);
    }
};

namespace labtest
{
using namespace playbacktest;
using tolvane::LabEffectType;
using tolvane::LabTarget;
using tolvane::LabRoutingMode;
using tolvane::LabSpectralShapeSource;

// The effects of the delay/space, pitch/grain and slicing/motion families.
inline const std::vector<LabEffectType>& delayPitchSliceEffects()
{
    using E = LabEffectType;
    // Built on the first call and shared by later ones, so the returned reference stays valid for
    // the whole run.
    static const std::vector<LabEffectType> effects {
        E::HazeDelay, E::BloomVerb, E::Backwash, E::SpringRiot, E::DuckHalo, E::IceLock, E::HaloLift, E::GateChapel,
        E::RoomBounce, E::PitchVeil, E::CombShrine, E::GrainSpill, E::VowelWire, E::ChordAsh, E::PitchDrop,
        E::BrakeDive, E::SliceVault, E::PrismMelt, E::AttackCast, E::StepSweep, E::WireRattle, E::FadeIn,
    };
    return effects;
}

// Every effect with its processing: the tape/modulation, dynamics, distortion, tilt/noise and layer/tone families
// and the 22 above.
inline const std::vector<LabEffectType>& builtEffects()
{
    using E = LabEffectType;
    static const std::vector<LabEffectType> effects = []
    {
        std::vector<LabEffectType> list {
            E::TapeHeat, E::MotionChorus, E::PhaseSweep, E::FlangeLift, E::WidthDrive, E::PulseGate, E::OrbitFilter,
            E::RotarySpin, E::ThumpForge, E::GlueLatch, E::SmackPress, E::EdgeSplit, E::PumpFiction, E::TransientSoft,
            E::TopBite, E::ValveStarve, E::DiodeRaze, E::FoldSear, E::BitRift, E::ShiftBurn, E::Tilt, E::Noise,
            E::SubAnchor, E::Crosslash, E::QuackCoil, E::BodySmith, E::AirBoost, E::SineLayer,
        };
        // Appending the other list keeps the two in step: an effect added there appears here too,
        // after the 28 listed above.
        list.insert (list.end(), delayPitchSliceEffects().begin(), delayPitchSliceEffects().end());
        return list;
    }();
    return effects;
}

// Fixes the shape source to AutoShape; a test that needs another source has to call
// setLabSlotConfig itself.
inline void configureSlot (Processor& p, int slot, LabEffectType effect, LabTarget target, LabRoutingMode routing,
                           float amount, float motion, float mix)
{
    p.setLabSlotConfig (slot, true, effect, target, routing, LabSpectralShapeSource::AutoShape, amount, motion, mix);
}

// A synthetic bar of drums at 120 bpm: kicks and snares on the shells, sixteenth hats on the topline.
struct DrumLoop
{
    // All three have the same length, and full is the sum of shells and topline apart from float
    // rounding.
    juce::AudioBuffer<float> full, shells, topline;
    int length() const { return full.getNumSamples(); }
};

inline DrumLoop makeDrumLoop (double sampleRate, double seconds = 2.0)
{
    // The default two seconds are four beats at 120 bpm. A different length changes how many steps
    // are written, not their tempo.
    const auto length = static_cast<int> (sampleRate * seconds);
    DrumLoop loop;
    for (auto* buffer : { &loop.full, &loop.shells, &loop.topline })
    {
        // Clearing is required because the hits below are added to what is already there.
        buffer->setSize (2, length);
        buffer->clear();
    }

    // A sixteenth at 120 bpm lasts 0.125 s, which is 6000 samples at 48 kHz and gives 16 steps in
    // two seconds.
    const auto stepSamples = static_cast<int> (sampleRate * 0.125);
    // The fixed start value makes each call produce the same loop. Snares and hats draw from this
    // one sequence, so adding or removing a draw changes all the noise after it.
    uint32_t noise = 0x1234567u;
    auto nextNoise = [&noise]
    {
        // The unsigned product wraps modulo 2^32, which is well defined. Dropping the low 8 bits
        // leaves 24, which a float holds exactly, and dividing by 2^23 and subtracting 1 maps them
        // to -1 up to just below 1.
        noise = noise * 1664525u + 1013904223u;
        return static_cast<float> (noise >> 8) / 8388608.0f - 1.0f;
    };

    for (int step = 0; step * stepSamples < length; ++step)
    {
        const auto start = step * stepSamples;
        // A hit rings for two steps, so it overlaps the next one; the first condition cuts it at
        // the end of the loop.
        for (int i = 0; start + i < length && i < stepSamples * 2; ++i)
        {
            const auto t = static_cast<float> (i / sampleRate);
            float shell = 0.0f, top = 0.0f;
            // Kicks fall on steps 0, 4, 8 and 12. The phase is 48t + 1 - exp(-30t) cycles, so the
            // pitch starts at 78 Hz and sinks towards 48 Hz, while the level decays with a time
            // constant of 0.25 s.
            if (step % 4 == 0)
                shell += 0.8f * std::sin (juce::MathConstants<float>::twoPi * (48.0f * t + 30.0f * (1.0f - std::exp (-t * 30.0f)) / 30.0f))
                       * std::exp (-t / 0.25f);
            // Snares fall on steps 4 and 12, on top of the kick there.
            if (step % 8 == 4)
                shell += (0.35f * nextNoise() + 0.25f * std::sin (juce::MathConstants<float>::twoPi * 180.0f * t)) * std::exp (-t / 0.12f);
            // Hats take the odd steps, between the kicks and snares.
            if (step % 2 == 1)
                top += 0.25f * nextNoise() * std::exp (-t / 0.03f);

            for (int c = 0; c < 2; ++c)
            {
                // Shells get 1.0 left and 0.8 right, the topline 0.8 left and 1.0 right, so the
                // channels differ in each lane.
                const auto pan = c == 0 ? 1.0f : 0.8f;
                loop.shells.addSample (c, start + i, shell * pan);
                loop.topline.addSample (c, start + i, top * (1.8f - pan));
                loop.full.addSample (c, start + i, shell * pan + top * (1.8f - pan));
            }
        }
    }
    return loop;
}

// Feeds samples [start, start + n) of the loop through one Lab pass: the dry buses get their lanes and out,
// which must hold n samples, the whole loop, as the voice renderer leaves them.
inline void runLabBlock (Processor& p, const DrumLoop& loop, int start, int n, juce::AudioBuffer<float>& out, double bpm = 120.0)
{
    for (auto target : { LabTarget::FullKit, LabTarget::Shells, LabTarget::Topline, LabTarget::FlexFx, LabTarget::Shadow })
    {
        auto& bus = LabTestAccess::dryBus (p, target);
        // Clears the whole bus, not just n samples, so nothing from an earlier, longer block
        // remains behind the new data.
        bus.clear();
        // Shadow has no lane in the loop and stays silent; FlexFx shares the topline with Topline.
        const auto* source = target == LabTarget::FullKit ? &loop.full
                           : target == LabTarget::Shells  ? &loop.shells
                           : target == LabTarget::Shadow  ? nullptr
                                                          : &loop.topline;
        if (source != nullptr)
            for (int c = 0; c < std::min (2, bus.getNumChannels()); ++c)
                bus.copyFrom (c, 0, *source, c, start, n);
    }

    // Out is input and output at once: it goes in holding the dry kit and the Lab pass works on it
    // in place.
    for (int c = 0; c < 2; ++c)
        out.copyFrom (c, 0, loop.full, c, start, n);

    LabTestAccess::applyLab (p, out, 0, n, bpm);
}

// Renders the whole loop through the Lab in blocks of blockSize and returns the output.
inline juce::AudioBuffer<float> renderLoop (Processor& p, const DrumLoop& loop, int blockSize, double bpm = 120.0)
{
    // One block buffer serves all passes. Its first n samples are overwritten each time, and only
    // those are copied to the result.
    juce::AudioBuffer<float> result (2, loop.length()), block (2, blockSize);
    for (int start = 0; start < loop.length(); start += blockSize)
    {
        // The last block may be short: 96000 samples in blocks of 512 make 187 full blocks and one
        // of 256.
        const auto n = std::min (blockSize, loop.length() - start);
        runLabBlock (p, loop, start, n, block, bpm);
        for (int c = 0; c < 2; ++c)
            result.copyFrom (c, start, block, c, 0, n);
    }
    return result;
}

// Runs one slot's effect over a whole buffer in blocks, as the chain hands it the slot buffer (no mix or level
// compensation).
inline void processSlot (Processor& p, int slot, LabEffectType effect, juce::AudioBuffer<float>& buffer, double bpm = 120.0,
                         int blockSize = 256)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const auto n = std::min (blockSize, buffer.getNumSamples() - start);
        // The view refers to the caller's memory, so the effect overwrites the buffer; keep a copy
        // if the dry signal is needed later.
        juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        p.processLabSlotBuffer (slot, effect, part, n, bpm, nullptr);
    }
}

// A constant input makes gain changes over time directly visible in the output.
inline juce::AudioBuffer<float> constantBuffer (int numSamples, float value, int channels = 2)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, numSamples);
    return buffer;
}

// Starts at phase zero with the same samples in both channels.
inline juce::AudioBuffer<float> sineBuffer (int numSamples, double frequency, double sampleRate, float amplitude)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate)));
    return buffer;
}

// The unit impulse sits on the first sample, so numSamples must be at least 1. For a linear effect
// the output is its impulse response.
inline juce::AudioBuffer<float> impulseBuffer (int numSamples, int channels = 2)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    buffer.clear();
    for (int c = 0; c < channels; ++c)
        buffer.setSample (c, 0, 1.0f);
    return buffer;
}

// Averages over all channels together. The lower limit of 1 in the divisor makes an empty buffer
// return 0 instead of dividing by zero.
inline double rms (const juce::AudioBuffer<float>& buffer)
{
    double sum = 0.0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += static_cast<double> (buffer.getSample (c, i)) * buffer.getSample (c, i);
    return std::sqrt (sum / std::max (1, buffer.getNumChannels() * buffer.getNumSamples()));
}

// Magnitude of one frequency in a channel (a single-bin DFT).
inline double toneMagnitude (const float* data, int numSamples, double frequency, double sampleRate)
{
    double re = 0.0, im = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto angle = juce::MathConstants<double>::twoPi * frequency * i / sampleRate;
        re += data[i] * std::cos (angle);
        im += data[i] * std::sin (angle);
    }
    return 2.0 * std::sqrt (re * re + im * im) / numSamples;
}
} // namespace labtest
