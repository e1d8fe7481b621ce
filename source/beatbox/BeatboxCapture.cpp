/*
 * Records a beatbox take after a metronome count-in: the message thread leaves requests in atomics
 * and the audio thread acts on them in its next block. processBeatboxCapture handles an arm
 * request, then a stop request, then passes the block to one of two runners, one placed by the
 * host's beat position and one by its own sample counters. Both move the state from 1 (count-in)
 * to 2 (recording) and finish in finalizeBeatboxCapture, which sets 3 with samples or 4 without;
 * cancelling sets 0. The writing claim on the buffer lasts from arming to the take's end.
 */
#include "core/PluginProcessor.h"
#include "beatbox/BeatboxStatus.h"

#include <cmath>

using namespace tolvane;

namespace
{
constexpr double clickSeconds = 0.045;
constexpr float clickLevel = 0.12f;

// Length of a quarter note in samples: 48000 Hz at 120 BPM gives 24000. A tempo that is not finite
// counts as 120 and one below 40 as 40, so the divisor stays positive.
double samplesPerBeatAt (double sampleRate, double bpm) noexcept
{
    return 60.0 * sampleRate / std::max (40.0, std::isfinite (bpm) ? bpm : 120.0);
}
} // namespace

//============================================================================== message thread
void TolvaneAudioProcessor::startBeatboxCapture (int bars, int countInBars)
{
    const auto countIn = juce::jlimit (1, 4, countInBars);
    beatboxCaptureBars.store (juce::jlimit (1, 8, bars));
    beatboxCountInBars.store (countIn);
    beatboxCountInBeatsRemaining.store (4 * countIn);

    {
        // Under the lock, so an analysis copy in progress keeps the rate and length of the take it copies.
        const juce::ScopedLock lock (beatboxLock);
        beatboxCaptureSampleRate.store (std::max (8000.0, currentSampleRate.load()));
        beatboxHasCapture.store (false);
        beatboxCaptureLength.store (0);
    }

    // A stop requested while no take was running is still set here and would end the new take in
    // its first block.
    beatboxStopRequested.store (false);
    beatboxCaptureProgress.store (0.0f);
    beatboxAutoGenerateRequested.store (false);
    beatboxCapturedSamples.store (0);
    beatboxCaptureState.store (1);
    // Raised last, so a block that sees the request also sees the counts and cleared flags stored
    // above.
    beatboxArmRequested.store (true);
    setBeatboxStatusText ("Beatbox count-in armed.");
}

void TolvaneAudioProcessor::stopBeatboxCapture() noexcept
{
    // Leaves a flag for the next block, because the take's counters are worked on by the audio
    // thread.
    beatboxStopRequested.store (true);
}

void TolvaneAudioProcessor::setBeatboxCaptureBars (int bars) noexcept
{
    beatboxCaptureBars.store (juce::jlimit (1, 8, bars));
}

bool TolvaneAudioProcessor::hasBeatboxInputBus() const
{
    const auto* bus = getBus (true, 0);
    return bus != nullptr && bus->isEnabled() && bus->getNumberOfChannels() > 0;
}

bool TolvaneAudioProcessor::isBeatboxCaptureRunning() const noexcept
{
    const auto state = beatboxCaptureState.load();
    // The arm request counts as running too, so a take still waiting for the buffer is reported.
    return beatboxArmRequested.load() || state == 1 || state == 2;
}

//============================================================================== audio thread
void TolvaneAudioProcessor::processBeatboxCapture (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                                                   int numSamples, double tempoBpm, const PlayPosition& position,
                                                   bool hostPlaying)
{
    const auto bars = juce::jlimit (1, 8, beatboxCaptureBars.load());
    const auto countIn = juce::jlimit (1, 4, beatboxCountInBars.load());
    const auto sampleRate = currentSampleRate.load();

    // Host-synced takes count the host's own beats: with half tempo on, the working tempo is half the host's.
    auto hostTempo = tempoBpm / getTempoScaleFactor();
    // A finite host tempo above 1 replaces the division above. Without one, a working tempo of 70
    // and a factor of 0.5 give 140.
    if (position.hasValue())
        if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm) && *bpm > 1.0)
            hostTempo = *bpm;

    // A refused request ends the block here. startBeatboxCapture has already set the state to 1,
    // so going on would run a count-in on counters that armBeatboxCapture has not set up.
    if (beatboxArmRequested.load()
        && ! armBeatboxCapture (countIn, bars, samplesPerBeatAt (sampleRate, tempoBpm), position, hostPlaying))
        return;

    const auto state = beatboxCaptureState.load();
    if (state != 1 && state != 2)
        return;

    // The exchange consumes the request, so it acts once. A stop while recording keeps the samples
    // so far as a finished take; a stop during the count-in drops the take.
    if (beatboxStopRequested.exchange (false))
    {
        if (state == 2)
            finalizeBeatboxCapture();
        else
            cancelBeatboxCapture();
        return;
    }

    if (beatboxHostSynced)
    {
        // A synced take depends on the host's position, so it is dropped, recorded samples
        // included, when the transport stops or gives no position.
        if (! hostPlaying || ! position.hasValue() || ! position->getPpqPosition().hasValue())
        {
            cancelBeatboxCapture();
            // Set after the cancel, which writes the idle status and would otherwise replace this
            // one.
            setBeatboxAudioStatus (BeatboxStatus::cancelledNoTransport);
            return;
        }

        // Needs the host's beat length because it is compared with ppq; the free-running branch
        // counts in beats of the working tempo.
        processHostSyncedBeatboxBlock (input, output, numSamples, countIn, samplesPerBeatAt (sampleRate, hostTempo),
                                       *position->getPpqPosition(), state);
    }
    else
    {
        processFreeRunningBeatboxBlock (input, output, numSamples, countIn, bars, samplesPerBeatAt (sampleRate, tempoBpm));
    }
}

// Takes the arm request. Waits a block, keeping the request, while a message-side holder uses the buffer.
bool TolvaneAudioProcessor::armBeatboxCapture (int countIn, int bars, double samplesPerBeat, const PlayPosition& position,
                                               bool hostPlaying) noexcept
{
    // Claim the buffer first, then look for holders: a holder registers first, then looks for the claim.
    if (! beatboxBufferWriting.load())
    {
        beatboxBufferWriting.store (true);
        // The request is read again after the claim in case it was withdrawn meanwhile. Backing
        // out has to release the claim, or holders would keep finding the buffer taken. A take
        // restarted while another runs already has the claim and skips this check.
        if (beatboxBufferHolders.load() > 0 || ! beatboxArmRequested.load())
        {
            beatboxBufferWriting.store (false);
            return false;
        }
    }
    beatboxArmRequested.store (false);

    const auto sampleRate = currentSampleRate.load();

    // The buffer is not cleared: only the samples this take records are ever read.
    beatboxCapturedSamples.store (0);
    beatboxCaptureLength.store (0);
    beatboxCaptureSampleRate.store (std::max (8000.0, sampleRate));
    beatboxCountInBeatsRemaining.store (4 * countIn);
    beatboxCaptureProgress.store (0.0f);
    beatboxHasCapture.store (false);
    // Keeps the length this take was armed with, since setBeatboxCaptureBars can change
    // beatboxCaptureBars while it runs.
    beatboxTakeBars.store (bars);
    beatboxBeatIndex = -1;
    beatboxClickGain = 0.0f;

    const auto ppq = position.hasValue() ? position->getPpqPosition() : juce::Optional<double>();
    const auto lastBar = position.hasValue() ? position->getPpqPositionOfLastBarStart() : juce::Optional<double>();
    // Decided once per take, so a host that starts playing later does not switch a free-running
    // take over. Without both finite positions the take runs on its own counters.
    beatboxHostSynced = hostPlaying && ppq.hasValue() && lastBar.hasValue() && std::isfinite (*ppq) && std::isfinite (*lastBar);

    if (beatboxHostSynced)
    {
        // The first bar line strictly after the block's position; bars are always four quarter notes.
        auto start = *lastBar;
        // With the last bar at 8 and the position at 9.5 this gives 12; a position exactly on 12
        // gives 16, leaving a full count-in ahead.
        if (*ppq >= start)
            start += 4.0 * (std::floor ((*ppq - start) / 4.0) + 1.0);
        while (*ppq >= start)
            start += 4.0;

        beatboxCountInStartPpq = start;
        // A count-in starting at 12 with one count-in bar and two recorded bars records from 16 to
        // 24.
        beatboxRecordStartPpq = start + 4.0 * countIn;
        beatboxRecordEndPpq = beatboxRecordStartPpq + 4.0 * bars;
    }
    else
    {
        // Kept as fractions because a beat need not be a whole number of samples: 44100 Hz at 128
        // BPM gives 20671.875.
        beatboxCountInSamplesRemaining = samplesPerBeat * countIn * 4;
        beatboxRecordSamplesRemaining = samplesPerBeat * bars * 4;
        beatboxSamplesToNextBeat = 0.0; // the first click falls on this block's first sample
    }

    enterBeatboxState (1, BeatboxStatus::countIn);
    return true;
}

void TolvaneAudioProcessor::processHostSyncedBeatboxBlock (const juce::AudioBuffer<float>& input,
                                                           juce::AudioBuffer<float>& output, int numSamples, int countIn,
                                                           double samplesPerBeat, double ppq, int stateAtStart) noexcept
{
    const auto blockEnd = ppq + numSamples / samplesPerBeat;

    // Clicks on every host beat from the count-in through the recording's last beat. A beat that falls exactly on
    // the block's end belongs to the next block, so it sounds and pulses once.
    for (auto b = std::ceil (std::max (beatboxCountInStartPpq, ppq) - 1.0e-9);
         b < blockEnd - 1.0e-9 && b <= beatboxRecordEndPpq + 1.0e-9; b += 1.0)
    {
        // Beats are numbered from the count-in's start, so one count-in bar pulses 4, 3, 2, 1 and
        // the recording's beats then clamp to 0.
        const auto beat = (int) std::lround (b - beatboxCountInStartPpq);
        triggerBeatboxMetronomePulse (4 * countIn - beat);
        renderBeatboxMetronomeClick (output, (int) std::lround ((b - ppq) * samplesPerBeat), beat >= 0 && beat % 4 == 0);
    }

    if (blockEnd > beatboxRecordStartPpq)
    {
        if (stateAtStart == 1)
            enterBeatboxState (2, BeatboxStatus::recording);

        // Trims the block to the recorded span. At 24000 samples per beat, a 512-sample block
        // starting at 15.99 with recording from 16 gives first 240 and last 512, so 272 samples
        // are kept.
        const auto first = std::max (0, (int) std::lround ((std::max (ppq, beatboxRecordStartPpq) - ppq) * samplesPerBeat));
        const auto last = std::min (numSamples, (int) std::lround ((std::min (blockEnd, beatboxRecordEndPpq) - ppq) * samplesPerBeat));
        // On false the take is already finalized and its end position reset to -1, so going on
        // would finalize it a second time.
        if (last - first > 0 && ! recordBeatboxSamples (input, first, last - first))
            return;
    }

    // Progress covers the count-in as well as the recording, and stays at 0 while the block ends
    // before the count-in.
    const auto span = std::max (0.0001, beatboxRecordEndPpq - beatboxCountInStartPpq);
    beatboxCaptureProgress.store ((float) (juce::jlimit (0.0, span, blockEnd - beatboxCountInStartPpq) / span));

    if (blockEnd >= beatboxRecordEndPpq)
        finalizeBeatboxCapture();
}

void TolvaneAudioProcessor::processFreeRunningBeatboxBlock (const juce::AudioBuffer<float>& input,
                                                            juce::AudioBuffer<float>& output, int numSamples, int countIn,
                                                            int bars, double samplesPerBeat) noexcept
{
    // Walks the block in runs that stop at the next beat, so a click can start in mid-block: with
    // 512 samples and a beat 100 away, the runs are 100 and 412.
    double p = 0.0, remaining = numSamples;
    while (remaining >= 1.0)
    {
        if (beatboxSamplesToNextBeat <= 0.0)
        {
            ++beatboxBeatIndex;
            triggerBeatboxMetronomePulse (4 * countIn - beatboxBeatIndex);
            renderBeatboxMetronomeClick (output, (int) p, beatboxBeatIndex % 4 == 0);
            beatboxSamplesToNextBeat += samplesPerBeat;
        }

        const auto step = std::min (remaining, beatboxSamplesToNextBeat);
        // Read again on each pass, because the count-in can end in this block and the next run
        // must then record.
        const auto state = beatboxCaptureState.load();

        if (state == 1)
        {
            beatboxCountInSamplesRemaining -= std::min (step, beatboxCountInSamplesRemaining);
            if (beatboxCountInSamplesRemaining <= 0.0)
                enterBeatboxState (2, BeatboxStatus::recording);
        }
        else if (state == 2)
        {
            const auto k = std::min (step, beatboxRecordSamplesRemaining);
            if (! recordBeatboxSamples (input, (int) p, (int) std::floor (k)))
                return;

            beatboxRecordSamplesRemaining -= k;
            if (beatboxRecordSamplesRemaining <= 0.0)
            {
                // Leave at once: the beat counters are reset, and another pass would click a new
                // beat 0.
                finalizeBeatboxCapture();
                return;
            }
        }

        const auto whole = std::floor (step);
        p += whole;
        remaining -= whole;
        beatboxSamplesToNextBeat -= step;
    }

    // One count-in bar and one recorded bar at 24000 samples per beat total 192000, so the end of
    // the count-in shows 0.5.
    const auto total = samplesPerBeat * (countIn + bars) * 4;
    const auto left = beatboxCountInSamplesRemaining + beatboxRecordSamplesRemaining;
    beatboxCaptureProgress.store ((float) juce::jlimit (0.0, 1.0, (total - left) / std::max (1.0, total)));
}

// Records the mean of the input's channels; false when the take ended because the buffer is full.
bool TolvaneAudioProcessor::recordBeatboxSamples (const juce::AudioBuffer<float>& input, int first, int count) noexcept
{
    const auto channels = input.getNumChannels();
    // Nothing to store is not an end: a run shorter than one sample arrives here as a count of 0.
    if (count < 1 || channels < 1)
        return true;

    const auto pos = beatboxCapturedSamples.load();
    // A run that only partly fits is stored up to the buffer's end; the next one finds no room and
    // finalizes the take.
    const auto n = std::min ({ count, beatboxCaptureBuffer.getNumSamples() - pos, input.getNumSamples() - first });
    if (n <= 0)
    {
        finalizeBeatboxCapture();
        return false;
    }

    auto* destination = beatboxCaptureBuffer.getWritePointer (0, pos);
    const auto scale = 1.0f / (float) channels;
    juce::FloatVectorOperations::copyWithMultiply (destination, input.getReadPointer (0, first), scale, n);
    for (int ch = 1; ch < channels; ++ch)
        juce::FloatVectorOperations::addWithMultiply (destination, input.getReadPointer (ch, first), scale, n);

    // Published after the samples are written, so the count never covers unwritten ones.
    beatboxCapturedSamples.store (pos + n);
    return true;
}

void TolvaneAudioProcessor::triggerBeatboxMetronomePulse (int beatsRemaining) noexcept
{
    beatboxCountInBeatsRemaining.store (std::max (0, beatsRemaining));
    // Changes on each beat, even during recording when the remaining count stays at 0.
    beatboxMetronomePulseSerial.fetch_add (1);
}

void TolvaneAudioProcessor::renderBeatboxMetronomeClick (juce::AudioBuffer<float>& output, int startSample, bool accent) noexcept
{
    const auto numSamples = output.getNumSamples();
    if (startSample < 0 || startSample >= numSamples)
        return;

    const auto sampleRate = currentSampleRate.load();
    // The whole click is rendered within this block. At 48 kHz it is about 2160 samples, but a
    // 512-sample block cuts it to 512 at most, and the envelope is fitted to the shortened length
    // so it still fades to about 0.4 percent.
    const auto length = std::max (1, std::min ((int) (sampleRate * clickSeconds), numSamples - startSample));
    const auto increment = juce::MathConstants<double>::twoPi * (accent ? 1760.0 : 1320.0) / sampleRate;
    const auto channels = std::min (2, output.getNumChannels());
    beatboxClickGain = accent ? 0.95f : 0.65f;
    beatboxClickPhase = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const auto envelope = std::exp (-5.5f * (float) i / (float) length);
        const auto value = (float) std::sin (beatboxClickPhase) * beatboxClickGain * clickLevel * envelope;
        for (int ch = 0; ch < channels; ++ch)
            output.addSample (ch, startSample + i, value);
        beatboxClickPhase += increment;
    }
}

// Counters a take runs on, back to their resting values.
void TolvaneAudioProcessor::resetBeatboxTakeCounters() noexcept
{
    beatboxHostSynced = false;
    beatboxRecordStartPpq = beatboxRecordEndPpq = beatboxCountInStartPpq = -1.0;
    beatboxCountInSamplesRemaining = beatboxRecordSamplesRemaining = beatboxSamplesToNextBeat = 0.0;
    beatboxBeatIndex = -1;
    beatboxClickGain = 0.0f;
}

void TolvaneAudioProcessor::enterBeatboxState (int state, int statusCode) noexcept
{
    if (state == 2)
        beatboxCountInBeatsRemaining.store (0);
    beatboxCaptureState.store (state);
    setBeatboxAudioStatus (statusCode);
}

void TolvaneAudioProcessor::finalizeBeatboxCapture() noexcept
{
    const auto n = beatboxCapturedSamples.load();
    const bool ok = n > 0;
    // Length and flags are stored before the claim is released and the state changes, so code that
    // waits for state 3 finds the take complete.
    beatboxCaptureLength.store (n);
    beatboxCountInBeatsRemaining.store (0);
    beatboxCaptureProgress.store (1.0f);
    beatboxHasCapture.store (ok);
    beatboxAutoGenerateRequested.store (ok);
    resetBeatboxTakeCounters();
    beatboxBufferWriting.store (false);
    enterBeatboxState (ok ? 3 : 4, ok ? BeatboxStatus::ready : BeatboxStatus::failed);
}

// Drops the take without a result: the sample count returns to 0, pending requests are cleared and
// the buffer claim is released for message-side holders.
void TolvaneAudioProcessor::cancelBeatboxCapture() noexcept
{
    beatboxArmRequested.store (false);
    beatboxStopRequested.store (false);
    beatboxCountInBeatsRemaining.store (0);
    beatboxCaptureProgress.store (0.0f);
    beatboxCapturedSamples.store (0);
    beatboxAutoGenerateRequested.store (false);
    resetBeatboxTakeCounters();
    beatboxBufferWriting.store (false);
    enterBeatboxState (0, BeatboxStatus::idle);
}
