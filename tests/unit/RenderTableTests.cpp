// A table of renders through the whole processor, pinned by data in tests/data/render-table: synthesised and sample
// lanes, stereo and binaural placement, depth and room, choke groups, both banks, the bass, the Lab feed and the
// lane buses. Work on the voices, the mix or the binaural filter must leave every render within 1e-5 of its pin.
//
// Each pin keeps every 23rd sample of every output channel plus, per 64 samples, the peak and the mean magnitude.
// To write the pins again from the current code, run the test with MERIDUNE_WRITE_RENDER_TABLE=1 in the environment:
//     MERIDUNE_WRITE_RENDER_TABLE=1 build/tests/MeriduneUnitTests --gtest_filter='RenderTable.*'
#include "LabTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <optional>

using namespace labtest;
using tolvane::BassPlaybackMode;
using tolvane::LaneChokeGroup;
using tolvane::LoadedSample;

namespace
{
// 23 and 64 share no factor, so the kept samples drift through every position of a 64-sample block
// instead of landing on the same few. A 48000-frame channel keeps 2087 samples, the last at 2086 *
// 23 = 47978. Changing this or statLength makes readPin refuse every stored pin.
constexpr int stride = 23;         // every stride-th sample of each channel is kept
constexpr int statLength = 64;     // the peak and mean magnitude of each stretch of this many samples are kept
// An absolute difference, not a relative one, applied alike to samples, peaks and means.
constexpr float tolerance = 1.0e-5f;
constexpr juce::uint32 fileMagic = 0x31425452; // "RTB1"

//============================================================================== the sounds the sample lanes play
using Shape = std::function<float (double seconds, int channel)>;

// The shape is a function of time in seconds, so the same sound can be built at any rate and only
// its sampling differs. The frame count is rounded, since a product such as 0.15 * 44100 may fall
// just under a whole number and would lose a frame if truncated.
std::shared_ptr<LoadedSample> makeSample (double rate, double seconds, int channels, const Shape& shape,
                                          float width = 0.0f, float bias = 0.0f)
{
    auto sample = std::make_shared<LoadedSample>();
    const auto frames = static_cast<int> (std::lround (seconds * rate));
    sample->buffer.setSize (channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            sample->buffer.setSample (ch, i, shape (i / rate, ch));
    sample->sampleRate = rate;
    sample->stereoWidth = width;
    sample->stereoBias = bias;
    return sample;
}

Shape kickShape()
{
    return [] (double t, int)
    {
        // The phase is the integral of a falling frequency, 50 + 100 * exp(-30 t) Hz, so the tone
        // starts at 150 Hz, is near 55 Hz after 0.1 s and settles at 50 Hz. Putting the moving
        // frequency straight into sin (2 pi f t) would give a different sweep.
        const auto phase = 2.0 * juce::MathConstants<double>::pi * (50.0 * t + (100.0 / 30.0) * (1.0 - std::exp (-30.0 * t)));
        return static_cast<float> (0.95 * std::exp (-7.0 * t) * std::sin (phase));
    };
}

// Noise from a fixed integer generator, so the pins do not depend on any library's random numbers.
Shape noiseShape (double decayPerSecond, juce::uint32 seed)
{
    return [decayPerSecond, seed] (double t, int channel)
    {
        // Time is turned into a tick of 1/96000 s and hashed, so each value depends on time, seed
        // and channel alone and no state runs from frame to frame. A 48000 Hz sample uses every
        // second tick of a 96000 Hz one. The unsigned products wrap by definition, which keeps the
        // result the same on every platform.
        auto x = static_cast<juce::uint32> (std::lround (t * 96000.0)) * 2654435761u + seed + 977u * static_cast<juce::uint32> (channel);
        x ^= x >> 15;
        x *= 2246822519u;
        x ^= x >> 13;
        // The low 24 bits run from 0 to 16777215, which maps to -1 up to just below +1 before the
        // decay and the 0.7 gain.
        const auto unit = static_cast<double> (x & 0xffffff) / 8388608.0 - 1.0;
        return static_cast<float> (0.7 * std::exp (-decayPerSecond * t) * unit);
    };
}

Shape toneShape (double hz, double decayPerSecond)
{
    return [hz, decayPerSecond] (double t, int channel)
    {
        // Each further channel starts 0.7 radians later, so a stereo tone has two different sides
        // and a swapped or summed channel shows in the render.
        const auto phase = 2.0 * juce::MathConstants<double>::pi * hz * t + 0.7 * channel;
        return static_cast<float> (0.6 * std::exp (-decayPerSecond * t) * (std::sin (phase) + 0.3 * std::sin (3.0 * phase)));
    };
}

//============================================================================== the cases
struct RenderCase
{
    // Also the stem of the pin's file name, so it must be unique in the table, and renaming a case
    // means its pin file must follow.
    const char* name;
    double sampleRate = 48000.0;
    double seconds = 1.0;
    // Used in turn and repeated until the render is full. The list must not be empty, and its
    // largest entry is the block size the processor is prepared for.
    std::vector<int> blockSizes { 64 };
    // When true, every output bus after the first is switched to stereo and its channels are
    // rendered and pinned too.
    bool allBuses = false;
    // Required: it is called without a check, after the grid is cleared and before the processor
    // is prepared.
    std::function<void (Processor&)> setUp;
    // Optional. It receives the block's index, counted from 0, just before that block is
    // processed.
    std::function<void (Processor&, int block)> beforeBlock;
};

void assignLaneSample (Processor& p, DrumBank bank, int lane, std::shared_ptr<LoadedSample> sample)
{
    Processor::SampleAssignmentEdit edit (p);
    edit.lane (bank, lane).sample = std::move (sample);
    // The id is built from lane and bank, so lanes numbered below 10 get distinct ids within a
    // bank; lane 2 gives 102 plus ten times the bank's index.
    edit.lane (bank, lane).sampleId = 100 + lane + 10 * tolvane::bankIndex (bank);
}

void assignBassSample (Processor& p, std::shared_ptr<LoadedSample> sample)
{
    Processor::SampleAssignmentEdit edit (p);
    edit.bass().sample = std::move (sample);
    edit.bass().sampleId = 99;
}

// A groove that keeps every lane of a bank busy: each lane on its own steps, velocities varying.
void writeLaneSteps (Processor& p, DrumBank bank, const std::vector<std::vector<int>>& stepsPerLane)
{
    // The position in the outer list is the lane, so an empty inner list holds a silent lane's
    // place and lanes past the end are left untouched. Velocity rises with the step, from 0.45 on
    // step 0 to 0.975 on step 15, so hits of one lane differ in level.
    for (size_t lane = 0; lane < stepsPerLane.size(); ++lane)
        for (auto step : stepsPerLane[lane])
            p.setStepVelocity (bank, 0, static_cast<int> (lane), step, 0.45f + 0.035f * static_cast<float> (step));
}

const std::vector<std::vector<int>>& kitSteps()
{
    static const std::vector<std::vector<int>> steps {
        { 0, 3, 8, 11 }, { 4, 12 }, { 2, 6, 10, 14 }, { 5, 13 },
        { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 }, { 2, 7, 10, 15 }, { 1, 6, 9 }, { 3, 7, 11, 15 },
    };
    return steps;
}

void everyStep (Processor& p, DrumBank bank)
{
    // Velocity climbs by 0.04 a step, from 0.35 on step 0 to 0.95 on step 15.
    for (int lane = 0; lane < tolvane::numLanes; ++lane)
        for (int step = 0; step < tolvane::numSteps; ++step)
            p.setStepVelocity (bank, 0, lane, step, 0.35f + 0.04f * static_cast<float> (step));
}

void bassSteps (Processor& p, const std::vector<int>& steps)
{
    const int notes[] { 0, 7, -5, 12, 3, -12 };
    // Velocity and note follow the position in the list, not the step number. With { 0, 1, 3, 4,
    // 6, 7 }, step 3 is at position 2 and gets velocity 0.7 and offset -5. Both cycles are six
    // long, so a seventh step repeats the first pair.
    for (size_t i = 0; i < steps.size(); ++i)
    {
        p.setBassStepVelocity (0, steps[i], 0.6f + 0.05f * static_cast<float> (i % 6));
        p.setBassStepNoteOffset (0, steps[i], notes[i % 6]);
    }
}

void spreadPlacement (Processor& p, DrumBank bank)
{
    for (int lane = 0; lane < tolvane::numLanes; ++lane)
    {
        // Runs from 0 on lane 0 to 1 on lane 7, which takes pan from -1 to 1 and elevation from
        // -40 to 40 degrees.
        const auto f = static_cast<float> (lane) / 7.0f;
        p.setLanePanValue (bank, lane, -1.0f + 2.0f * f);
        // The wrap keeps depth below 1 and out of step with pan: lane 2 gets 0.89, lane 3 gets
        // 1.26 - 1 = 0.26, lane 4 gets 0.63.
        p.setLaneDepthValue (bank, lane, std::fmod (0.15f + 0.37f * static_cast<float> (lane), 1.0f));
        p.setLaneElevationDegrees (bank, lane, -40.0f + 80.0f * f);
        // Lanes 1, 4 and 7 go behind the listener, so both hemispheres appear at either side.
        p.setLaneRearHemisphere (bank, lane, lane % 3 == 1);
    }
}

void varySounds (Processor& p, DrumBank bank)
{
    for (int lane = 0; lane < tolvane::numLanes; ++lane)
    {
        // Scatters the tunings over -6 to 6 without repeating one: lanes 0 to 7 get -6, -1, 4, -4,
        // 1, 6, -2 and 3.
        p.setLaneTuneValue (bank, lane, static_cast<float> ((lane * 5) % 13 - 6));
        p.setLaneDecayValue (bank, lane, 0.1f + 0.17f * static_cast<float> (lane));
        // 3 and 8 share no factor, so the eight lanes take each of the tone values 0, 1/7 up to 1
        // exactly once, in mixed order.
        p.setLaneToneValue (bank, lane, static_cast<float> ((lane * 3) % 8) / 7.0f);
    }
}

void assignKitSamples (Processor& p, DrumBank bank, double rate)
{
    // Lanes 1, 5 and 6 get no sample, so a case using this kit mixes sampled and synthesised
    // lanes. Lane 3 stays at 44100 Hz and lane 7 at 96000 Hz whatever the given rate, so at least
    // one sample differs from the render's rate at both 44100 and 48000.
    assignLaneSample (p, bank, 0, makeSample (rate, 0.6, 1, kickShape()));
    assignLaneSample (p, bank, 2, makeSample (rate, 0.4, 1, noiseShape (9.0, 11)));
    assignLaneSample (p, bank, 3, makeSample (44100.0, 0.3, 2, noiseShape (14.0, 23), 0.4f, -0.3f));
    assignLaneSample (p, bank, 4, makeSample (rate, 0.15, 2, noiseShape (30.0, 5), 0.9f, 0.2f));
    assignLaneSample (p, bank, 7, makeSample (96000.0, 0.8, 2, toneShape (330.0, 3.0), 0.6f, 0.5f));
}

void bassSetUp (Processor& p, float retrigger, float glide, float length)
{
    // Only these three settings vary between the bass cases; drive and tone are the same in all
    // that call this.
    setParameter (p, "bass_retrigger", retrigger);
    setParameter (p, "bass_glide", glide);
    setParameter (p, "bass_length", length);
    setParameter (p, "bass_drive", 0.45f);
    setParameter (p, "bass_tone", 0.35f);
}

// Every lane of both banks and the bass on every step, the master gain low enough to keep the mix off the limiter.
void busySetUp (Processor& p)
{
    setParameter (p, "master_gain", 0.35f);
    setParameter (p, "shadow_enable", 1.0f);
    setParameter (p, "shadow_mix", 0.8f);
    everyStep (p, DrumBank::Core);
    everyStep (p, DrumBank::Shadow);
    for (int step = 0; step < tolvane::numSteps; ++step)
        p.setBassStepVelocity (0, step, 0.8f);
    bassSteps (p, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 });
    bassSetUp (p, 0.0f, 0.02f, 1.2f);
}

const std::vector<RenderCase>& renderCases()
{
    // Built once and shared by every test. The two tests at the end take the first entry as their
    // subject, so whatever stands first must suit them: one block size, and a render loud enough
    // for a 1.001 gain to exceed the tolerance.
    static const std::vector<RenderCase> cases {
        { "core-synth-stereo", 48000.0, 1.0, { 64 }, false,
          [] (Processor& p) { writeLaneSteps (p, DrumBank::Core, kitSteps()); }, {} },

        { "core-synth-placed", 48000.0, 1.0, { 64, 17, 256, 5, 128, 333 }, false,
          [] (Processor& p)
          {
              writeLaneSteps (p, DrumBank::Core, kitSteps());
              spreadPlacement (p, DrumBank::Core);
              varySounds (p, DrumBank::Core);
          }, {} },

        { "shadow-synth-mix", 48000.0, 1.0, { 64 }, false,
          [] (Processor& p)
          {
              setParameter (p, "shadow_enable", 1.0f);
              setParameter (p, "shadow_mix", 0.6f);
              // The Core bank stays sparse, on lanes 0, 2 and 4 only, while the Shadow bank plays
              // the full kit pattern.
              writeLaneSteps (p, DrumBank::Core, { { 0, 8 }, {}, { 4 }, {}, { 2, 6 } });
              writeLaneSteps (p, DrumBank::Shadow, kitSteps());
              varySounds (p, DrumBank::Shadow);
          },
          [] (Processor& p, int block)
          {
              // The mix moves while sound is playing. With blocks of 64, block 300 starts at
              // sample 19200 (0.4 s) and block 520 at 33280 (about 0.69 s) of 48000, so a change
              // of block size would move both points and call for a new pin.
              if (block == 300)
                  setParameter (p, "shadow_mix", 0.15f);
              if (block == 520)
                  setParameter (p, "shadow_mix", 1.0f);
          } },

        { "samples-stereo-44k", 44100.0, 1.0, { 64, 100 }, false,
          [] (Processor& p)
          {
              assignKitSamples (p, DrumBank::Core, 44100.0);
              writeLaneSteps (p, DrumBank::Core, kitSteps());
              spreadPlacement (p, DrumBank::Core);
              varySounds (p, DrumBank::Core);
          }, {} },

        { "samples-binaural", 48000.0, 0.6, { 64 }, false,
          [] (Processor& p)
          {
              setParameter (p, "pan_mode", 1.0f);
              assignKitSamples (p, DrumBank::Core, 48000.0);
              // The hits sit on steps 0 to 4 because the render is short: 0.6 s at 120 bpm is 1.2
              // quarter notes.
              writeLaneSteps (p, DrumBank::Core, { { 0, 3 }, { 4 }, { 2 }, { 1, 4 }, { 0, 2, 4 }, {}, {}, { 1 } });
              spreadPlacement (p, DrumBank::Core);
          }, {} },

        { "synth-binaural-large", 48000.0, 0.6, { 64, 200, 31 }, false,
          [] (Processor& p)
          {
              setParameter (p, "pan_mode", 1.0f);
              setParameter (p, "binaural_hrtf_profile", 1.0f);
              writeLaneSteps (p, DrumBank::Core, { { 0 }, { 2 }, { 1, 3 }, { 4 }, { 0, 2 }, { 3 }, { 1 }, { 0, 4 } });
              spreadPlacement (p, DrumBank::Core);
          }, {} },

        { "choke-and-retrigger", 48000.0, 1.0, { 64, 48 }, false,
          [] (Processor& p)
          {
              // Long decays leave the tails of lanes 4 to 7 sounding when later hits arrive, so
              // cutting a tail off makes an audible difference to pin.
              for (int lane = 4; lane < 8; ++lane)
                  p.setLaneDecayValue (DrumBank::Core, lane, 1.2f);
              p.setLaneChokeGroupValue (DrumBank::Core, 6, LaneChokeGroup::Hats);
              p.setLaneChokeGroupValue (DrumBank::Core, 7, LaneChokeGroup::Shells);
              // Lanes 1 and 7 now share a group, and the steps below put each lane 1 hit (2, 6)
              // one step after a lane 7 hit (1, 5).
              p.setLaneChokeGroupValue (DrumBank::Core, 1, LaneChokeGroup::Shells);
              // Lane 0 plays on eight successive steps with a long decay, so each hit lands on its
              // own earlier tail.
              p.setLaneDecayValue (DrumBank::Core, 0, 1.4f);
              // Decaying by only 2 per second, the noise is still at about 17 percent of its
              // starting level when the 0.9 s sample ends, so a sampled lane also has a tail worth
              // cutting.
              assignLaneSample (p, DrumBank::Core, 5, makeSample (48000.0, 0.9, 2, noiseShape (2.0, 41), 0.5f, 0.0f));
              writeLaneSteps (p, DrumBank::Core, { { 0, 1, 2, 3, 4, 5, 6, 7 }, { 2, 6 }, {}, {}, { 0, 2, 4, 6 },
                                                   { 1, 3, 5, 7 }, { 3, 6 }, { 1, 5 } });
          }, {} },

        { "bass-synth-duck", 48000.0, 1.0, { 64 }, false,
          [] (Processor& p)
          {
              bassSetUp (p, 0.0f, 0.05f, 0.9f);
              setParameter (p, "bass_duck_enable", 1.0f);
              setParameter (p, "bass_duck_amount", 0.8f);
              // Drum hits on steps 0, 4 and 6 coincide with bass notes, while the bass notes on 1,
              // 3 and 7 have no drum with them.
              writeLaneSteps (p, DrumBank::Core, { { 0, 4 }, { 6 } });
              bassSteps (p, { 0, 1, 3, 4, 6, 7 });
          }, {} },

        { "bass-sample-stretch", 48000.0, 1.0, { 64, 96 }, false,
          [] (Processor& p)
          {
              bassSetUp (p, 0.0f, 0.03f, 0.6f);
              setParameter (p, "bass_mode", 1.0f);
              setParameter (p, "bass_attack", 0.01f);
              setParameter (p, "bass_start", 0.1f);
              // A 44100 Hz sample in a 48000 Hz render, so the bass has to convert rates here; the
              // loop case below uses a sample at the render's own rate.
              assignBassSample (p, makeSample (44100.0, 1.5, 2, toneShape (55.0, 0.8)));
              bassSteps (p, { 0, 2, 3, 5, 7 });
          }, {} },

        { "bass-sample-loop-binaural", 48000.0, 0.6, { 64 }, false,
          [] (Processor& p)
          {
              setParameter (p, "pan_mode", 1.0f);
              bassSetUp (p, 1.0f, 0.0f, 0.4f);
              setParameter (p, "bass_mode", 2.0f);
              setParameter (p, "bass_end", 0.4f);
              assignBassSample (p, makeSample (48000.0, 1.0, 1, toneShape (82.0, 1.5)));
              bassSteps (p, { 0, 2, 4 });
          }, {} },

        { "busy-stereo", 48000.0, 1.0, { 64 }, false,
          [] (Processor& p)
          {
              busySetUp (p);
              // Must come after the busy pattern only in spirit of layering: these two Shadow
              // lanes play samples while the others stay synthesised.
              assignLaneSample (p, DrumBank::Shadow, 2, makeSample (48000.0, 0.4, 1, noiseShape (9.0, 7)));
              assignLaneSample (p, DrumBank::Shadow, 6, makeSample (48000.0, 0.3, 2, noiseShape (12.0, 9), 0.7f, 0.1f));
          }, {} },

        { "busy-binaural", 48000.0, 0.25, { 64 }, false,
          [] (Processor& p)
          {
              setParameter (p, "pan_mode", 1.0f);
              busySetUp (p);
          }, {} },

        { "buses-lab-movement", 48000.0, 0.5, { 64, 80 }, true,
          [] (Processor& p)
          {
              setParameter (p, "shadow_enable", 1.0f);
              setParameter (p, "shadow_mix", 0.9f);
              setParameter (p, "lab_enable", 1.0f);
              setParameter (p, "master_gain", 0.5f);
              configureSlot (p, 0, LabEffectType::Tilt, LabTarget::Shells, LabRoutingMode::Parallel, 0.8f, 0.5f, 0.7f);
              configureSlot (p, 1, LabEffectType::TapeHeat, LabTarget::Shadow, LabRoutingMode::Insert, 0.6f, 0.4f, 0.8f);
              writeLaneSteps (p, DrumBank::Core, kitSteps());
              writeLaneSteps (p, DrumBank::Shadow, { { 1, 5 }, {}, { 3 }, {}, { 0, 2, 4, 6 } });
              bassSteps (p, { 0, 2, 5 });
              // Movement is enabled on three lanes only, and lane % 3 gives signature 1 to lanes 1
              // and 4 and signature 0 to lane 6.
              for (int lane : { 1, 4, 6 })
              {
                  p.setLaneBridgeMovementEnabled (DrumBank::Core, lane, true);
                  p.setLaneBridgeMovementTimeIndex (DrumBank::Core, lane, 0);
                  p.setLaneBridgeMovementSignature (DrumBank::Core, lane, lane % 3);
                  p.setLaneBridgeMovementAmount (DrumBank::Core, lane, 1.0f);
              }
          }, {} },
    };
    return cases;
}

//============================================================================== rendering and the pins
struct Pin
{
    // These two numbers, with stride and statLength, fix the length of every table below, which is
    // why a pin file stores no table sizes.
    int channels = 0, frames = 0;
    std::vector<std::vector<float>> samples, peaks, means;  // per channel
};

juce::AudioBuffer<float> renderCase (const RenderCase& c)
{
    // A new processor for each render, so no tail, parameter or pattern carries over from another
    // case.
    Processor p;
    if (c.allBuses)
    {
        auto layout = p.getBusesLayout();
        // Starts at 1 to leave the main output as it is. The layout is set before the processor is
        // prepared, because the buses decide how many channels it renders.
        for (int bus = 1; bus < layout.outputBuses.size(); ++bus)
            layout.outputBuses.getReference (bus) = juce::AudioChannelSet::stereo();
        // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void.
        EXPECT_TRUE (p.setBusesLayout (layout)) << c.name;
    }

    // Prepared for the largest block of the cycle, 333 for core-synth-placed, so no later block
    // exceeds what the processor was told to expect.
    const auto maxBlock = *std::max_element (c.blockSizes.begin(), c.blockSizes.end());
    // A host normally records the rate and block size before preparing; prepareToPlay does not do
    // so by itself. The grid is cleared before setUp so that only the case's own steps sound.
    p.setRateAndBufferSizeDetails (c.sampleRate, maxBlock);
    clearToGrid (p);
    c.setUp (p);
    p.prepareToPlay (c.sampleRate, maxBlock);

    // Counts the channels of all enabled output buses, so it must be read after the layout is set.
    const auto channels = p.getTotalNumOutputChannels();
    const auto total = static_cast<int> (std::lround (c.seconds * c.sampleRate));
    juce::AudioBuffer<float> result (channels, total);
    juce::AudioBuffer<float> block (channels, maxBlock);
    juce::MidiBuffer midi;
    TestPlayHead head;
    p.setPlayHead (&head);

    constexpr double bpm = 120.0;
    for (int done = 0, index = 0; done < total; ++index)
    {
        // The last block is cut to what remains. In core-synth-placed the six sizes add up to 803;
        // after 59 rounds and five more blocks 47847 samples are done, so the final 333 becomes
        // 153.
        const auto n = std::min (c.blockSizes[static_cast<size_t> (index) % c.blockSizes.size()], total - done);
        if (c.beforeBlock)
            c.beforeBlock (p, index);
        // The position in quarter notes comes from the count of samples done, so rounding does not
        // build up over blocks: 24000 samples at 48000 Hz and 120 bpm is exactly 1.
        head.setPlaying (bpm, done * bpm / (60.0 * c.sampleRate));
        // Shrinks the buffer to exactly n samples while reusing its memory. The old contents are
        // not preserved in any useful form, so the clear that follows is needed.
        block.setSize (channels, n, false, false, true);
        block.clear();
        midi.clear();
        p.processBlock (block, midi);
        for (int ch = 0; ch < channels; ++ch)
            result.copyFrom (ch, done, block, ch, 0, n);
        done += n;
    }

    // The play head is declared after the processor and so destroyed first; detaching it keeps the
    // processor from holding a dangling pointer.
    p.setPlayHead (nullptr);
    return result;
}

Pin pinOf (const juce::AudioBuffer<float>& audio)
{
    Pin pin;
    pin.channels = audio.getNumChannels();
    pin.frames = audio.getNumSamples();
    for (int ch = 0; ch < pin.channels; ++ch)
    {
        const auto* data = audio.getReadPointer (ch);
        // The three references stay valid through this pass because each outer vector grows only
        // once per channel, at the top of the loop.
        auto& samples = pin.samples.emplace_back();
        auto& peaks = pin.peaks.emplace_back();
        auto& means = pin.means.emplace_back();
        for (int i = 0; i < pin.frames; i += stride)
            samples.push_back (data[i]);
        for (int start = 0; start < pin.frames; start += statLength)
        {
            // The last stretch may be short, and its mean is divided by its real length. At 44100
            // frames, 689 full stretches cover 44096 samples and the 690th holds 4.
            const auto length = std::min (statLength, pin.frames - start);
            float peak = 0.0f;
            double sum = 0.0;
            for (int i = start; i < start + length; ++i)
            {
                // std::max keeps the old peak when the new value is NaN, so a peak alone would not
                // reveal one; the table test checks the audio for finite values before pinning.
                peak = std::max (peak, std::abs (data[i]));
                sum += std::abs (data[i]);
            }
            peaks.push_back (peak);
            means.push_back (static_cast<float> (sum / length));
        }
    }
    return pin;
}

juce::File pinFile (const RenderCase& c)
{
    return juce::File (MERIDUNE_TEST_DATA_DIR).getChildFile ("render-table").getChildFile (juce::String (c.name) + ".bin");
}

void writeFloats (juce::OutputStream& out, const std::vector<std::vector<float>>& perChannel)
{
    // Values go out channel after channel with no counts between them, so the reader must already
    // know the shape.
    for (const auto& values : perChannel)
        for (auto v : values)
            out.writeFloat (v);
}

bool writePin (const juce::File& file, const Pin& pin)
{
    // The folder may not exist when pins are first written.
    file.getParentDirectory().createDirectory();
    juce::MemoryOutputStream out;
    // Five integers, then all samples, all peaks and all means. A stereo render of 48000 frames
    // has 2087 + 750 + 750 values per channel, so its file is 20 + 2 * 3587 * 4 = 28716 bytes. Any
    // change of order must be made in readPin as well.
    out.writeInt (static_cast<int> (fileMagic));
    out.writeInt (pin.channels);
    out.writeInt (pin.frames);
    out.writeInt (stride);
    out.writeInt (statLength);
    writeFloats (out, pin.samples);
    writeFloats (out, pin.peaks);
    writeFloats (out, pin.means);
    return file.replaceWithData (out.getData(), out.getDataSize());
}

// The pin stored for a render of the given shape; empty when the file is missing or of another shape.
std::optional<Pin> readPin (const juce::File& file, const Pin& shape)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return std::nullopt;

    // The stream reads the block in place without copying, so data must outlive it.
    juce::MemoryInputStream in (data, false);
    // Each readInt moves the stream on, and || evaluates from left to right, so these tests must
    // keep the order in which the header was written.
    if (static_cast<juce::uint32> (in.readInt()) != fileMagic || in.readInt() != shape.channels
        || in.readInt() != shape.frames || in.readInt() != stride || in.readInt() != statLength)
        return std::nullopt;

    // Copying the fresh pin gives tables of the right size, whose values are then overwritten in
    // place. The result therefore matches the fresh pin's dimensions, which firstMismatch depends
    // on.
    Pin pin = shape;
    for (auto* table : { &pin.samples, &pin.peaks, &pin.means })
        for (auto& values : *table)
            for (auto& v : values)
                v = in.readFloat();

    // Bytes left after the last mean show that the file holds more than this shape needs.
    if (in.getPosition() != in.getTotalLength())
        return std::nullopt;
    return pin;
}

bool writingPins()
{
    const auto* flag = std::getenv ("MERIDUNE_WRITE_RENDER_TABLE");
    // Unset, 0 or text that does not start with a number all mean comparing, so pins are
    // overwritten only on a non-zero number.
    return flag != nullptr && juce::String (flag).getIntValue() != 0;
}

// The first value of a table that differs by more than the tolerance, as a readable place; empty when none does.
juce::String firstMismatch (const char* what, const std::vector<std::vector<float>>& fresh,
                            const std::vector<std::vector<float>>& pinned, int spacing)
{
    // Indexes pinned by fresh's sizes without checking, so both must have the same shape. The test
    // is written as not within tolerance so that a NaN on either side counts as a mismatch. The
    // reported place is the index times the spacing: peak 10 is the stretch starting at sample
    // 640.
    for (size_t ch = 0; ch < fresh.size(); ++ch)
        for (size_t i = 0; i < fresh[ch].size(); ++i)
            if (! (std::abs (fresh[ch][i] - pinned[ch][i]) <= tolerance))
                return juce::String (what) + " differs on channel " + juce::String (static_cast<int> (ch)) + " at sample "
                     + juce::String (static_cast<int> (i) * spacing) + ": " + juce::String (fresh[ch][i], 8) + " against "
                     + juce::String (pinned[ch][i], 8);
    return {};
}
} // namespace

// Every render of the table matches its pin to 1e-5: each kept sample, each stretch's peak and mean magnitude.
TEST (RenderTable, RendersMatchTheirPins)
{
    for (const auto& c : renderCases())
    {
        const auto audio = renderCase (c);
        // Fatal, so one non-finite render ends the whole test, and in writing mode it stops before
        // that case's pin is replaced.
        ASSERT_TRUE (allFinite (audio)) << c.name;
        // Guards against pinning silence, which would match itself for ever; only channel 0 is
        // looked at.
        EXPECT_GT (audio.getMagnitude (0, 0, audio.getNumSamples()), 0.01f) << c.name << " renders nothing to pin";

        const auto fresh = pinOf (audio);
        const auto file = pinFile (c);
        if (writingPins())
        {
            EXPECT_TRUE (writePin (file, fresh)) << file.getFullPathName();
            // In writing mode nothing is compared, so such a run says nothing about whether the
            // sound has changed.
            continue;
        }

        const auto pinned = readPin (file, fresh);
        ASSERT_TRUE (pinned.has_value()) << c.name << ": missing or mis-shaped pin " << file.getFullPathName();
        // Each table reports its own first mismatch, so a case yields up to three messages, and as
        // these checks are not fatal the remaining cases still run.
        for (const auto& mismatch : { firstMismatch ("sample", fresh.samples, pinned->samples, stride),
                                      firstMismatch ("peak", fresh.peaks, pinned->peaks, statLength),
                                      firstMismatch ("mean magnitude", fresh.means, pinned->means, statLength) })
            EXPECT_TRUE (mismatch.isEmpty()) << c.name << ": " << mismatch;
    }
}

// A processor's first playback sounds as every later one: the room starts at its own settings instead of gliding in
// from the framework's defaults (which let the first hits through it dry, louder).
TEST (RenderTable, FirstPlaybackSoundsAsAfterAnEarlierPrepare)
{
    auto fresh = renderCases().front();
    auto preparedBefore = fresh;
    // The old setUp is captured by copy because this assignment replaces it, while fresh is
    // captured by reference and must outlive the render below.
    preparedBefore.setUp = [setUp = fresh.setUp, &fresh] (Processor& p)
    {
        setUp (p);
        // renderCase prepares again after setUp, so this processor is prepared twice with the same
        // rate and block size before its first block. The case has a single block size, so front()
        // equals the maximum renderCase uses.
        p.prepareToPlay (fresh.sampleRate, fresh.blockSizes.front());
    };

    const auto first = renderCase (fresh);
    const auto later = renderCase (preparedBefore);
    ASSERT_EQ (first.getNumChannels(), later.getNumChannels());
    for (int ch = 0; ch < first.getNumChannels(); ++ch)
        for (int i = 0; i < first.getNumSamples(); ++i)
            ASSERT_NEAR (first.getSample (ch, i), later.getSample (ch, i), tolerance) << "channel " << ch << " sample " << i;
}

// The pins would hide a change that shifts sound in time or level only if the comparison could not fail: a render
// moved by one sample, or scaled by 1.001, must differ from its own pin.
TEST (RenderTable, ComparisonSeesSmallChanges)
{
    const auto& c = renderCases().front();
    const auto audio = renderCase (c);
    const auto pin = pinOf (audio);

    juce::AudioBuffer<float> shifted (audio.getNumChannels(), audio.getNumSamples());
    // The copy below starts at sample 1, so sample 0 has to be silenced here.
    shifted.clear();
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        shifted.copyFrom (ch, 1, audio, ch, 0, audio.getNumSamples() - 1);
    auto louder = audio;
    // A gain of 1.001 moves a value of 0.5 by 0.0005, fifty times the tolerance; only values below
    // about 0.01 would slip under it.
    louder.applyGain (1.001f);

    // One differing table is enough: the check fails only when samples, peaks and means all still
    // match.
    for (const auto& changed : { pinOf (shifted), pinOf (louder) })
        EXPECT_FALSE (firstMismatch ("sample", changed.samples, pin.samples, stride).isEmpty()
                      && firstMismatch ("peak", changed.peaks, pin.peaks, statLength).isEmpty()
                      && firstMismatch ("mean magnitude", changed.means, pin.means, statLength).isEmpty());
}
