// Playback as a host drives it: count-ins, MIDI notes inside blocks, binaural level, bad automation and a render
// before the first prepare.
#include <gtest/gtest.h>

#include "PlaybackTestSupport.h"
#include "engine/Spatial.h"

#include <cmath>
#include <limits>

using namespace playbacktest;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int samplesPerBeat = 24000; // 120 BPM at 48 kHz
    constexpr int oneBar = 4 * samplesPerBeat;

    // THUMP on the downbeat and KNOCK on beat 3 of every bar.
    void writeDownbeats (Processor& p)
    {
        clearToGrid (p);
        p.setStepVelocity (DrumBank::Core, 0, 0, 0, 0.9f);
        p.setStepVelocity (DrumBank::Core, 0, 1, 8, 0.7f);
    }

    juce::AudioBuffer<float> renderCountIn (double countInBeats, int blockSize, int totalSamples)
    {
        Processor p;
        prepare (p, rate, blockSize);
        writeDownbeats (p);
        TestPlayHead head;
        return renderWithHost (p, head, rate, 120.0, totalSamples, [blockSize] (int) { return blockSize; }, nullptr,
                               -countInBeats);
    }

    struct MidiNote
    {
        int position, note;
        float velocity;
    };

    // Renders with the transport stopped, delivering each note inside the block that holds it.
    juce::AudioBuffer<float> renderMidiNotes (const std::vector<MidiNote>& notes, int totalSamples,
                                              const std::function<int (int)>& nextBlockSize, bool hostPlaying = false)
    {
        Processor p;
        prepare (p, rate, 512);
        clearToGrid (p);
        TestPlayHead head;
        if (hostPlaying)
            p.setPlayHead (&head);

        juce::AudioBuffer<float> result (2, totalSamples);
        juce::AudioBuffer<float> block (2, 8192);
        juce::MidiBuffer midi;
        int blockIndex = 0;

        for (int done = 0; done < totalSamples;)
        {
            const auto n = std::min (nextBlockSize (blockIndex++), totalSamples - done);
            head.setPlaying (120.0, done / static_cast<double> (samplesPerBeat));
            block.setSize (2, n, false, false, true);
            block.clear();
            midi.clear();
            for (const auto& note : notes)
                if (note.position >= done && note.position < done + n)
                    midi.addEvent (juce::MidiMessage::noteOn (10, note.note, note.velocity), note.position - done);

            p.processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                result.copyFrom (ch, done, block, ch, 0, n);
            done += n;
        }

        p.setPlayHead (nullptr);
        return result;
    }

    double energy (const juce::AudioBuffer<float>& buffer, int channel)
    {
        auto e = 0.0;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            e += static_cast<double> (buffer.getSample (channel, i)) * buffer.getSample (channel, i);
        return e;
    }

    // The buffer through a fourth-order low-pass (or high-pass) filter.
    juce::AudioBuffer<float> band (const juce::AudioBuffer<float>& buffer, double frequency, bool high)
    {
        juce::AudioBuffer<float> filtered (buffer);
        for (int ch = 0; ch < filtered.getNumChannels(); ++ch)
            for (int stage = 0; stage < 2; ++stage)
            {
                juce::IIRFilter filter;
                filter.setCoefficients (high ? juce::IIRCoefficients::makeHighPass (rate, frequency)
                                             : juce::IIRCoefficients::makeLowPass (rate, frequency));
                filter.processSamples (filtered.getWritePointer (ch), filtered.getNumSamples());
            }
        return filtered;
    }

    double decibels (double energyRatio) { return 10.0 * std::log10 (std::max (1.0e-30, energyRatio)); }

    // One audition of a lane at the given pan, 1 s of the main bus.
    juce::AudioBuffer<float> renderPlacedHit (int lane, float pan, float panMode, float profile)
    {
        Processor p;
        setParameter (p, "pan_mode", panMode);
        setParameter (p, "binaural_hrtf_profile", profile);
        prepare (p, rate, 512);
        setParameter (p, tolvane::makeLaneParameterId (DrumBank::Core, lane, "pan"), pan);
        p.auditionLane (DrumBank::Core, lane, 1.0f);

        juce::AudioBuffer<float> result (2, 48128);
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        for (int done = 0; done < result.getNumSamples(); done += 512)
        {
            block.clear();
            p.processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                result.copyFrom (ch, done, block, ch, 0, 512);
        }
        return result;
    }
}

//============================================================================== count-in
// A host that starts before bar 1 plays nothing during the count-in, and from bar 1 on exactly what a start at bar 1
// plays, shifted by the count-in: the downbeat sits on the sample where the host reaches 0.
TEST (HostPlayback, CountInPutsBarOneOnItsExactSample)
{
    for (const int blockSize : { 64, 512, 1000 })
    {
        const auto reference = renderCountIn (0.0, blockSize, oneBar + oneBar / 2);

        for (const int beats : { 1, 2, 4 })
        {
            const auto countIn = beats * samplesPerBeat;
            const auto played = renderCountIn (beats, blockSize, countIn + reference.getNumSamples());
            ASSERT_TRUE (allFinite (played));
            EXPECT_EQ (firstNonSilent (played), countIn) << beats << " beats, blocks of " << blockSize;

            juce::AudioBuffer<float> fromBarOne (2, reference.getNumSamples());
            for (int ch = 0; ch < 2; ++ch)
                fromBarOne.copyFrom (ch, 0, played, ch, countIn, reference.getNumSamples());
            EXPECT_EQ (firstDifference (reference, fromBarOne, 1.0e-6f), -1) << beats << " beats, blocks of " << blockSize;
        }
    }
}

// A count-in that does not end on a block boundary nor on a whole sample still starts bar 1 once, on the sample
// nearest to position 0.
TEST (HostPlayback, CountInEndingInsideABlockPlaysTheDownbeatOnce)
{
    const auto countInPpq = 1.0 + 0.3 / samplesPerBeat; // 24000.3 samples
    Processor p;
    prepare (p, rate, 512);
    writeDownbeats (p);
    p.setMidiOutputEnabled (true);
    TestPlayHead head;
    juce::MidiBuffer out;
    const auto played = renderWithHost (p, head, rate, 120.0, samplesPerBeat + oneBar, [] (int) { return 333; }, &out,
                                        -countInPpq);

    EXPECT_EQ (firstNonSilent (played), samplesPerBeat);
    EXPECT_EQ (noteOnPositions (out, 36), std::vector<int> { samplesPerBeat });
}

//============================================================================== MIDI note timing
// Lane notes inside blocks start on their own samples, and the same notes render the same audio whatever the block
// sizes, with the transport stopped and with the host playing.
TEST (HostPlayback, MidiNotesSoundOnTheirSamplesWhateverTheBlockSize)
{
    const std::vector<MidiNote> notes { { 12000, 36, 0.9f }, { 20033, 42, 0.6f }, { 30001, 37, 0.8f },
                                        { 30001, 38, 0.7f }, { 41999, 36, 0.5f } };
    constexpr int total = 52000;
    auto fixed = [] (int size) { return [size] (int) { return size; }; };

    for (const bool hostPlaying : { false, true })
    {
        const auto reference = renderMidiNotes (notes, total, fixed (512), hostPlaying);
        ASSERT_TRUE (allFinite (reference));
        EXPECT_EQ (firstNonSilent (reference), 12000);

        for (const int size : { 32, 64, 1000 })
            EXPECT_EQ (firstDifference (reference, renderMidiNotes (notes, total, fixed (size), hostPlaying), 1.0e-6f), -1)
                << "blocks of " << size << (hostPlaying ? ", playing" : ", stopped");

        juce::Random sizes (99);
        const auto varying = renderMidiNotes (notes, total, [&sizes] (int) { return 1 + sizes.nextInt (1500); }, hostPlaying);
        EXPECT_EQ (firstDifference (reference, varying, 1.0e-6f), -1) << "varying blocks";
    }

    // Leaving one note out changes the output from that note's sample on, not a sample earlier.
    const auto reference = renderMidiNotes (notes, total, fixed (512));
    for (size_t i = 1; i < notes.size(); ++i)
    {
        auto fewer = notes;
        fewer.erase (fewer.begin() + static_cast<std::ptrdiff_t> (i));
        EXPECT_EQ (firstDifference (reference, renderMidiNotes (fewer, total, fixed (512))), notes[i].position)
            << "note at " << notes[i].position;
    }
}

//============================================================================== binaural level
// Binaural placement keeps a centred hit's level (below 150 Hz and overall) within 3 dB of stereo, and hard-left
// and hard-right hits stay louder in their own ear.
TEST (HostPlayback, BinauralKeepsTheLevelOfStereo)
{
    tolvane::ensureBinauralHrirSetsLoaded();

    for (const float profile : { 0.0f, 1.0f })
        for (const int lane : { 0, 1, 4 })
            for (const float pan : { -1.0f, 0.0f, 1.0f })
            {
                const auto stereo = renderPlacedHit (lane, pan, 0.0f, profile);
                const auto binaural = renderPlacedHit (lane, pan, 1.0f, profile);
                ASSERT_TRUE (allFinite (binaural));

                const auto stereoLow = band (stereo, 150.0, false), binauralLow = band (binaural, 150.0, false);
                const auto binauralHigh = band (binaural, 1000.0, true);
                auto both = [] (const juce::AudioBuffer<float>& b) { return energy (b, 0) + energy (b, 1); };
                const auto overall = decibels (both (binaural) / both (stereo));
                const auto low = decibels (both (binauralLow) / both (stereoLow));
                const auto lowShare = decibels (both (stereoLow) / both (stereo));
                const auto ears = decibels (energy (binaural, 0) / energy (binaural, 1));
                const auto highEars = decibels (energy (binauralHigh, 0) / energy (binauralHigh, 1));
                const auto label = "lane " + std::to_string (lane) + " pan " + std::to_string (pan) + " profile "
                                 + std::to_string (profile);
                std::printf ("%s: binaural - stereo %.1f dB overall, %.1f dB below 150 Hz (%.1f dB of the hit); "
                             "left - right %.1f dB, above 1 kHz %.1f dB\n",
                             label.c_str(), overall, low, lowShare, ears, highEars);

                EXPECT_NEAR (overall, 0.0, pan == 0.0f ? 3.0 : 6.0) << label;

                // The low band is compared where it carries the hit (not the -30 dB residue of a hi-hat).
                if (lowShare > -20.0)
                {
                    EXPECT_NEAR (low, 0.0, pan == 0.0f ? 3.0 : 6.0) << label;
                }

                if (pan == 0.0f)
                {
                    EXPECT_NEAR (ears, 0.0, 0.5) << label;
                }
                else
                {
                    const auto side = pan < 0.0f ? 1.0 : -1.0;
                    EXPECT_GT (side * ears, 1.0) << label;
                    EXPECT_GT (side * highEars, 3.0) << label;
                }
            }
}

//============================================================================== bad automation
// NaN or infinity in a lane's numeric parameters plays exactly as the parameter's default, in stereo and binaurally.
TEST (HostPlayback, NonFiniteLaneValuesPlayAsTheirDefaults)
{
    const char* keys[] { "level", "pan", "depth", "elevation", "tune", "decay", "tone", "probability" };
    const float values[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity() };

    auto render = [] (float panMode, const std::function<void (Processor&)>& edit)
    {
        Processor p;
        setParameter (p, "pan_mode", panMode);
        prepare (p, rate, 512);
        writeReferencePattern (p);
        for (int lane = 0; lane < tolvane::numLanes; ++lane)
            p.setStepVelocity (DrumBank::Core, 0, lane, 2, 0.8f);
        edit (p);
        TestPlayHead head;
        return renderWithHost (p, head, rate, 120.0, oneBar / 2, [] (int) { return 512; });
    };

    for (const float panMode : { 0.0f, 1.0f })
    {
        const auto reference = render (panMode, [] (Processor&) {});

        for (const auto* key : keys)
            for (const auto value : values)
            {
                const auto played = render (panMode, [key, value] (Processor& p)
                {
                    for (int lane = 0; lane < tolvane::numLanes; ++lane)
                        p.getValueTreeState().getRawParameterValue (tolvane::makeLaneParameterId (DrumBank::Core, lane, key))->store (value);
                });

                ASSERT_TRUE (allFinite (played)) << key << " = " << value;
                EXPECT_EQ (firstDifference (reference, played), -1) << key << " = " << value << ", pan mode " << panMode;
            }
    }
}

//============================================================================== before the first prepare
// A host that renders before it prepares the processor still hears and receives every scheduled step.
TEST (HostPlayback, RenderBeforePrepareKeepsItsEvents)
{
    Processor p;
    p.setPlayConfigDetails (1, 2, 44100.0, 512);
    writeReferencePattern (p);
    p.setMidiOutputEnabled (true);
    TestPlayHead head;
    juce::MidiBuffer out;
    const auto played = renderWithHost (p, head, 44100.0, 120.0, 88200, [] (int) { return 512; }, &out);

    EXPECT_EQ (firstNonSilent (played), 0);
    EXPECT_EQ (noteOnPositions (out, 36).size(), 4u);
    EXPECT_EQ (noteOnPositions (out, 42).size(), 8u);
}
