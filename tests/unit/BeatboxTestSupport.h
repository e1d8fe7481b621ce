/*
 * Builds synthetic beatbox takes whose hits sit at known steps, and hands them to a processor the
 * way a user's file would arrive. makeTake() mixes drum-like sounds, and leaked clicks if asked,
 * into a mono vector; importTake() writes that to a temporary WAV file and imports it;
 * pairHitSteps() reduces the resulting analysis to steps that can be compared with the hits put
 * in. The noise comes from a fixed seed, so equal arguments give equal takes. BeatboxTestAccess
 * goes straight to the processor's members, for checks and states the public calls do not offer.
 */
#pragma once

#include <unistd.h>

#include "PlaybackTestSupport.h"

#include <cmath>
#include <vector>

// Reads what the processor keeps of a capture.
struct BeatboxTestAccess
{
    // The index must lie below captureBufferLength(), which is the allocated size and not the
    // length of the take.
    static float captureSample (const TolvaneAudioProcessor& p, int index) { return p.beatboxCaptureBuffer.getSample (0, index); }
    static int captureBufferLength (const TolvaneAudioProcessor& p) { return p.beatboxCaptureBuffer.getNumSamples(); }

    // What the editor polls, set as the audio thread would: state, count-in, a metronome click, the request.
    static void setCaptureState (TolvaneAudioProcessor& p, int state) { p.beatboxCaptureState.store (state); }
    static void setCountIn (TolvaneAudioProcessor& p, int beats) { p.beatboxCountInBeatsRemaining.store (beats); }
    static void clickMetronome (TolvaneAudioProcessor& p) { p.beatboxMetronomePulseSerial.fetch_add (1); }
    static void raiseTranscriptionRequest (TolvaneAudioProcessor& p) { p.beatboxAutoGenerateRequested.store (true); }
    // Leaves the request raised, unlike consumeBeatboxAutoGenerateRequest(), which reports it
    // once.
    static bool transcriptionRequested (const TolvaneAudioProcessor& p) { return p.beatboxAutoGenerateRequested.load(); }
};

#ifndef KICK_F0
// The guard tests KICK_F0 alone, so a build that sets its own value must define the whole group.
#define KICK_F0 45.0
#define KICK_SWEEP 40.0
#define KICK_AMP 0.5f
#define KICK_TAU 0.02
#define SN_HP 900.0
#define SN_LP 3000.0
#define SN_AMP 3.0f
#define SN_TAU 0.03
#define HAT_HP 7000.0
#define HAT_AMP 2.5f
#define HAT_TAU 0.012
#endif
namespace beatboxtest
{
using playbacktest::Processor;
using tolvane::DrumBank;
using tolvane::PatternStepGrid;

enum class Sound { kick, snare, hat };

struct Hit
{
    Sound sound;
    double step; // sixteenth steps from the bar start; fractions allowed
};

// A one-pole pair for the synthetic sounds.
struct OnePole
{
    // The filter's memory: each filter stage needs its own object, called once per sample.
    float state = 0.0f;
    float lowPass (float x, float coefficient) { return state += (x - state) * coefficient; }
    // Updates the same state through lowPass(). From state 0, an input of 1 with coefficient 0.25
    // gives 0.25 low and 0.75 high.
    float highPass (float x, float coefficient) { return x - lowPass (x, coefficient); }
};

inline float coefficientFor (double hz, double sampleRate)
{
    // Stays between 0 and 1 for any positive frequency, so the filter is stable even when hz is
    // above half the sample rate: 3000 Hz at 48 kHz gives about 0.325, 7000 Hz at 8 kHz about
    // 0.996.
    return (float) (1.0 - std::exp (-juce::MathConstants<double>::twoPi * hz / sampleRate));
}

// Adds one drum-like sound at a sample position.
inline void addSound (std::vector<float>& take, double sampleRate, Sound sound, int start, juce::Random& random)
{
    const auto length = (int) (0.12 * sampleRate);
    OnePole a, b, c;
    double phase = 0.0;

    // A sound near the end of the take is cut off there, and one starting beyond it adds nothing.
    // The start must not be negative.
    for (int i = 0; i < length && start + i < (int) take.size(); ++i)
    {
        const auto t = i / sampleRate;
        float value = 0.0f;
        switch (sound)
        {
            case Sound::kick:
            {
                const auto frequency = KICK_F0 + KICK_SWEEP * std::exp (-t / 0.02);
                // The pitch falls from 85 Hz towards 45 Hz, so phase is summed sample by sample;
                // computing it from frequency times t would bend the sweep.
                phase += juce::MathConstants<double>::twoPi * frequency / sampleRate;
                value = KICK_AMP * (float) (std::sin (phase) * std::exp (-t / KICK_TAU));
                break;
            }
            case Sound::snare:
            {
                const auto noise = random.nextFloat() * 2.0f - 1.0f;
                // High-pass first, then two low-pass stages for a steeper upper edge, each with
                // its own filter object.
                const auto band = c.lowPass (a.lowPass (b.highPass (noise, coefficientFor (SN_HP, sampleRate)), coefficientFor (SN_LP, sampleRate)), coefficientFor (SN_LP, sampleRate));
                value = SN_AMP * band * (float) std::exp (-t / SN_TAU);
                break;
            }
            case Sound::hat:
            {
                const auto noise = random.nextFloat() * 2.0f - 1.0f;
                const auto high = c.highPass (a.highPass (noise, coefficientFor (HAT_HP, sampleRate)), coefficientFor (HAT_HP, sampleRate));
                value = HAT_AMP * high * (float) std::exp (-t / HAT_TAU);
                break;
            }
        }
        // Adds instead of overwriting, so overlapping sounds mix.
        take[(size_t) (start + i)] += value;
    }
}

// Metronome clicks as a microphone near the speakers would pick them up.
inline void addLeakedClicks (std::vector<float>& take, double sampleRate, double bpm)
{
    const auto beat = 60.0 * sampleRate / bpm;
    const auto length = (int) (0.045 * sampleRate);
    for (int k = 0; k * beat < (double) take.size(); ++k)
    {
        // Each start is rounded from the exact beat, so errors do not build up at tempos where a
        // beat is not a whole number of samples.
        const auto start = (int) std::lround (k * beat);
        const auto frequency = k % 4 == 0 ? 1760.0 : 1320.0;
        for (int i = 0; i < length && start + i < (int) take.size(); ++i)
            take[(size_t) (start + i)] += 0.05f * (float) (std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate)
                                                           * std::exp (-5.5 * i / length));
    }
}

// A take of whole bars at a tempo with the same hits in every bar.
inline std::vector<float> makeTake (double sampleRate, double bpm, int bars, const std::vector<Hit>& hits,
                                    bool leakedClicks = false)
{
    // 6000 samples at 48 kHz and 120 BPM, so step 4 of the second bar starts at (16 + 4) x 6000 =
    // 120000.
    const auto stepSamples = 60.0 * sampleRate / bpm / 4.0;
    std::vector<float> take ((size_t) std::lround (16.0 * stepSamples * bars), 0.0f);
    // One generator runs through all the hits, so noise sounds differ from bar to bar, and
    // reordering the hits changes their noise.
    juce::Random random (1234);

    for (int bar = 0; bar < bars; ++bar)
        for (const auto& hit : hits)
            addSound (take, sampleRate, hit.sound, (int) std::lround ((bar * 16.0 + hit.step) * stepSamples), random);

    if (leakedClicks)
        addLeakedClicks (take, sampleRate, bpm);
    return take;
}

inline std::vector<Hit> backbeatGroove()
{
    return { { Sound::kick, 0 }, { Sound::kick, 8 }, { Sound::snare, 4 }, { Sound::snare, 12 },
             { Sound::hat, 2 }, { Sound::hat, 6 }, { Sound::hat, 10 }, { Sound::hat, 14 } };
}

// Writes channels of samples as a 16-bit WAV file.
inline bool writeWav (const juce::File& file, double sampleRate, const std::vector<std::vector<float>>& channels)
{
    // JUCE appends when it opens an existing file, so an old one has to go first.
    file.deleteFile();
    // The first channel sets the length; the others must be at least as long, since that many
    // samples are read from each.
    const auto length = channels.empty() ? 0 : (int) channels[0].size();
    juce::AudioBuffer<float> buffer ((int) channels.size(), length);
    for (int ch = 0; ch < (int) channels.size(); ++ch)
        buffer.copyFrom (ch, 0, channels[(size_t) ch].data(), length);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels.size(), 16, {}, 0));
    if (writer == nullptr)
        return false;
    // A writer that was created owns the stream, so it is let go here to avoid deleting it twice.
    // On the failure path above, the unique_ptr still frees it.
    stream.release();
    // The writer is destroyed on return, which completes the WAV header and closes the file before
    // a caller reads it.
    return writer->writeFromAudioSampleBuffer (buffer, 0, length);
}

// Puts a mono take into the processor as an imported file.
inline bool importTake (Processor& p, const std::vector<float>& take, double sampleRate, const juce::String& name = "take.wav")
{
    // The process id keeps test programs running at the same time off each other's files.
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("meridune-beatbox-" + juce::String (static_cast<int> (::getpid())) + "-" + name);
    const bool ok = writeWav (file, sampleRate, { take }) && p.importBeatboxAudioFile (file);
    file.deleteFile();
    return ok;
}

// Storage steps at which a lane pair has a hit, and whether any of those hits are off the step.
inline std::vector<int> pairHitSteps (const TolvaneAudioProcessor::BeatboxAnalysisResult& r, int pair, float subStep = 0.0f)
{
    // Lanes 2n and 2n + 1 form pair n. Only hits within 0.01 of the given subStep count, so the
    // default picks those on the step and 0.5 those halfway to the next. Steps come back sorted
    // and without duplicates.
    std::vector<int> steps;
    for (const auto& hit : r.hits)
        if (hit.lane / 2 == pair && std::abs (hit.subStep - subStep) < 0.01f
            && std::find (steps.begin(), steps.end(), hit.step) == steps.end())
            steps.push_back (hit.step);
    std::sort (steps.begin(), steps.end());
    return steps;
}
} // namespace beatboxtest
