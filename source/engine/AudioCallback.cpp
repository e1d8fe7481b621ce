#include "core/PluginProcessor.h"

#if JUCE_USE_SSE_INTRINSICS
 #include <emmintrin.h>
#endif

using namespace tolvane;

namespace
{
    constexpr double smootherRampSeconds = 0.02;
    constexpr size_t splitMidiCapacityBytes = 16384; // MIDI of one over-long block while it runs in stretches

    float clampedParameter (const std::atomic<float>* ref, float fallback, float low, float high)
    {
        const auto value = ref != nullptr ? ref->load() : fallback;
        return std::isfinite (value) ? juce::jlimit (low, high, value) : fallback;
    }

    // The first channel and the channel count of a bus inside the process buffer, limited to what it holds.
    std::pair<int, int> busChannels (const juce::AudioProcessor& processor, const juce::AudioBuffer<float>& buffer,
                                     bool isInput, int busIndex)
    {
        // A bus is enabled exactly when it has channels; its cached count is cheaper to ask than its layout.
        const auto* bus = processor.getBus (isInput, busIndex);
        if (bus == nullptr || bus->getNumberOfChannels() <= 0)
            return { 0, 0 };

        const auto first = processor.getChannelIndexInProcessBlockBuffer (isInput, busIndex, 0);
        const auto count = juce::jmin (bus->getNumberOfChannels(), buffer.getNumChannels() - first);
        return { first, juce::jmax (0, count) };
    }

    constexpr float masterShaperKnee = 0.92f;

    // The largest magnitude among the values, four running maxima side by side (a NaN never wins, as with one). On
    // vectors the maxima are those of std::max (m, |x|): maxps (|x|, m) keeps m unless |x| is greater.
    float peakMagnitude (const float* data, int count) noexcept
    {
        alignas (16) float m[4] {};
        int i = 0;
       #if JUCE_USE_SSE_INTRINSICS
        auto maxima = _mm_setzero_ps();
        const auto sign = _mm_set1_ps (-0.0f);
        for (; i + 4 <= count; i += 4)
            maxima = _mm_max_ps (_mm_andnot_ps (sign, _mm_loadu_ps (data + i)), maxima);
        _mm_store_ps (m, maxima);
       #endif
        for (; i + 4 <= count; i += 4)
            for (int k = 0; k < 4; ++k)
                m[k] = std::max (m[k], std::abs (data[i + k]));
        for (; i < count; ++i)
            m[0] = std::max (m[0], std::abs (data[i]));
        return std::max (std::max (m[0], m[1]), std::max (m[2], m[3]));
    }

    // The sum of the squared values in double precision, in four partial sums (for the meter only), two to a vector
    // where there are vectors.
    double sumOfSquares (const float* data, int count) noexcept
    {
        alignas (16) double s[4] {};
        int i = 0;
       #if JUCE_USE_SSE_INTRINSICS
        auto low = _mm_setzero_pd(), high = _mm_setzero_pd();
        for (; i + 4 <= count; i += 4)
        {
            const auto x = _mm_loadu_ps (data + i);
            const auto x01 = _mm_cvtps_pd (x), x23 = _mm_cvtps_pd (_mm_movehl_ps (x, x));
            low = _mm_add_pd (low, _mm_mul_pd (x01, x01));
            high = _mm_add_pd (high, _mm_mul_pd (x23, x23));
        }
        _mm_store_pd (s, low);
        _mm_store_pd (s + 2, high);
       #endif
        for (; i + 4 <= count; i += 4)
            for (int k = 0; k < 4; ++k)
                s[k] += static_cast<double> (data[i + k]) * data[i + k];
        for (; i < count; ++i)
            s[0] += static_cast<double> (data[i]) * data[i];
        return (s[0] + s[1]) + (s[2] + s[3]);
    }
}

float tolvane::applyMasterSafetyShaper (float x) noexcept
{
    constexpr float knee = masterShaperKnee;
    constexpr float headroom = 1.0f - knee;
    const auto magnitude = std::abs (x);

    if (magnitude <= knee)
        return x;

    const auto shaped = knee + headroom * std::tanh ((magnitude - knee) / headroom);
    return x < 0.0f ? -shaped : shaped;
}

float TolvaneAudioProcessor::readMasterGain() const noexcept
{
    return clampedParameter (globalParameterRefs.masterGain, 0.85f, 0.0f, 1.5f);
}

int TolvaneAudioProcessor::getMainOutputChannelCount() const
{
    const auto* bus = getBus (false, 0);
    if (bus == nullptr)
        return 2;

    return juce::jmax (1, bus->getNumberOfChannels());
}

double TolvaneAudioProcessor::getEffectiveSongPpqPosition (double ppq) const noexcept
{
    return std::max (0.0, ppq) * getTempoScaleFactor();
}

void TolvaneAudioProcessor::setTempoHalved (bool halved)
{
    tempoHalved.store (halved);
    refreshDisplayedTempo();
}

void TolvaneAudioProcessor::refreshDisplayedTempo()
{
    displayTempoBpm.store (std::max (1.0, getTrackedTempoBpm() * getTempoScaleFactor()));
}

double TolvaneAudioProcessor::getTrackedTempoBpm() const
{
    auto usable = [] (double value) { return std::isfinite (value) && value >= 1.0; };

    if (const auto tracked = trackedTempoBpm.load(); usable (tracked))
        return tracked;

    if (const auto parameter = static_cast<double> (readRaw (globalParameterRefs.tempo, 120.0f)); usable (parameter))
        return parameter;

    if (const auto display = displayTempoBpm.load(); usable (display))
        return display;

    return 120.0;
}

void TolvaneAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const auto rate = playableSampleRate (sampleRate);
    const auto preparedBlockSize = juce::jmax (32, samplesPerBlock);
    currentSampleRate.store (rate);
    currentBlockSize.store (preparedBlockSize);

    masterGainSmoother.reset (rate, smootherRampSeconds);
    masterGainSmoother.setCurrentAndTargetValue (readMasterGain());
    shadowMixSmoother.reset (rate, smootherRampSeconds);
    shadowMixSmoother.setCurrentAndTargetValue (getShadowMix());

    internalSongPpq = 0.0;
    currentStep.store (-1);
    transportWasRunning = false;
    hostWindowValid = false;
    captureMuteLatched = false;

    prepareVoiceSet (liveVoices(), rate);
    prepareBinauralPlacement();

    const auto inputChannels = juce::jmax (1, getTotalNumInputChannels() > 0 ? getChannelCountOfBus (true, 0) : 1);
    beatboxCaptureInputBuffer.setSize (inputChannels, preparedBlockSize);
    beatboxCaptureInputBuffer.clear();

    const auto channels = getMainOutputChannelCount();
    for (auto* scratch : { &labSlotBuffer, &labDryInputBuffer, &roomSendBuffer })
    {
        scratch->setSize (channels, preparedBlockSize);
        scratch->clear();
    }

    voiceScratchBuffer.setSize (maxMixedVoices * channels, preparedBlockSize);
    voiceScratchBuffer.clear();

    for (auto* buses : { &labDryBuses, &labProcessedBuses, &labReturnBuses })
        for (auto& bus : *buses)
        {
            bus.setSize (channels, preparedBlockSize);
            bus.clear();
        }

    for (auto& voices : labSlotVoices)
        for (auto& runtime : voices.runtimes)
        {
            runtime.prepare (rate, preparedBlockSize);
            runtime.reset();
        }

    scheduledEvents.clear();
    splitMidiStretch.ensureSize (splitMidiCapacityBytes);
    splitMidiOutput.ensureSize (splitMidiCapacityBytes);

    resetBeatboxCaptureForPrepare();
}

void TolvaneAudioProcessor::releaseResources()
{
    beatboxCaptureInputBuffer.setSize (0, 0);
    voiceScratchBuffer.setSize (0, 0);
    labSlotBuffer.setSize (0, 0);
    labDryInputBuffer.setSize (0, 0);

    for (auto& bus : labDryBuses)
        bus.setSize (0, 0);
}

void TolvaneAudioProcessor::resetSequencerPlaybackState()
{
    for (auto bank : { DrumBank::Core, DrumBank::Shadow })
        for (int lane = 0; lane < numLanes; ++lane)
            drumVoiceFor (bank, lane).reset();

    bassVoice.reset();
    roomReverb.reset();
    roomReverbRinging = false;
    bridgeDepthRuntimes = {};
}

void TolvaneAudioProcessor::silenceAfterStop()
{
    resetSequencerPlaybackState();
}

bool TolvaneAudioProcessor::isOnAudioCallbackThread() const noexcept
{
    const auto audioThread = audioCallbackThread.load();
    return audioThread != nullptr && audioThread == juce::Thread::getCurrentThreadId();
}

void TolvaneAudioProcessor::updateInputMeter (const juce::AudioBuffer<float>& input, int channels, int numSamples)
{
    float peak = 0.0f;
    double sumSquares = 0.0;
    const auto count = juce::jmin (channels, input.getNumChannels());

    for (int ch = 0; ch < count; ++ch)
    {
        const auto* data = input.getReadPointer (ch);
        peak = std::max (peak, peakMagnitude (data, numSamples));
        sumSquares += sumOfSquares (data, numSamples);
    }

    const auto values = count * numSamples;
    const auto rms = values > 0 ? static_cast<float> (std::sqrt (sumSquares / values)) : 0.0f;
    inputPeakMeter.store (std::max (peak, inputPeakMeter.load() * 0.82f));
    inputRmsMeter.store (inputRmsMeter.load() * 0.78f + 0.22f * rms);
}

// A block longer than the prepared size runs as consecutive stretches no longer than it, each with its share of
// the MIDI and the host position it starts at, so no buffer grows and no engine runs past its prepared size.
void TolvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const juce::ScopedLock lock (renderLock);
    audioCallbackThread.store (juce::Thread::getCurrentThreadId());

    PlayPosition position;
    if (auto* hostPlayHead = getPlayHead())
        position = hostPlayHead->getPosition();

    const auto total = buffer.getNumSamples();
    const auto limit = std::max (32, currentBlockSize.load());

    if (total <= limit)
    {
        processBlockStretch (buffer, midi, position);
    }
    else
    {
        splitMidiOutput.clear();
        for (int offset = 0; offset < total; offset += limit)
        {
            const auto length = std::min (limit, total - offset);
            juce::AudioBuffer<float> stretch (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), offset, length);
            splitMidiStretch.clear();
            splitMidiStretch.addEvents (midi, offset, length, -offset);
            processBlockStretch (stretch, splitMidiStretch, positionAfter (position, offset));
            splitMidiOutput.addEvents (splitMidiStretch, 0, length, offset);
        }

        midi.clear();
        midi.addEvents (splitMidiOutput, 0, total, 0);
    }

    audioCallbackThread.store (nullptr);
}

TolvaneAudioProcessor::PlayPosition TolvaneAudioProcessor::positionAfter (const PlayPosition& position, int samples) const
{
    if (! position.hasValue() || samples <= 0)
        return position;

    auto moved = *position;
    const auto rate = currentSampleRate.load();
    const auto seconds = samples / rate;

    if (const auto ppq = moved.getPpqPosition())
    {
        const auto bpm = moved.getBpm().orFallback (static_cast<double> (readRaw (globalParameterRefs.tempo, 120.0f)));
        moved.setPpqPosition (*ppq + seconds * (std::isfinite (bpm) && bpm >= 1.0 ? bpm : 120.0) / 60.0);
    }
    if (const auto time = moved.getTimeInSamples())
        moved.setTimeInSamples (*time + samples);
    if (const auto time = moved.getTimeInSeconds())
        moved.setTimeInSeconds (*time + seconds);

    return moved;
}

void TolvaneAudioProcessor::processBlockStretch (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                                                 const PlayPosition& position)
{
    const auto numSamples = buffer.getNumSamples();
    midiOutputBlockLength = numSamples;

    // Input, its hand-off to beatbox capture and its meter, before any output channel is cleared.
    const auto [inputFirst, inCh] = busChannels (*this, buffer, true, 0);
    const juce::AudioBuffer<float> input (buffer.getArrayOfWritePointers() + inputFirst, inCh, numSamples);
    const bool captureActive = isBeatboxCaptureRunning();
    const bool inputWanted = inCh > 0 && captureActive;

    if (! inputWanted)
    {
        if (beatboxCaptureInputBuffer.getNumSamples() >= numSamples)
            beatboxCaptureInputBuffer.clear();
    }
    else
    {
        if (beatboxCaptureInputBuffer.getNumChannels() < inCh || beatboxCaptureInputBuffer.getNumSamples() < numSamples)
            beatboxCaptureInputBuffer.setSize (inCh, numSamples, false, false, true);

        for (int ch = 0; ch < inCh; ++ch)
            beatboxCaptureInputBuffer.copyFrom (ch, 0, input, ch, 0, numSamples);
    }

    updateInputMeter (input, inCh, numSamples);

    // Every enabled output bus and the Lab dry buses start silent; each stretch adds its voices at its position.
    for (int bus = 0; bus < getBusCount (false); ++bus)
    {
        const auto [first, count] = busChannels (*this, buffer, false, bus);
        for (int ch = first; ch < first + count; ++ch)
            buffer.clear (ch, 0, numSamples);
    }

    for (auto& dry : labDryBuses)
        prepareLabScratchBuffer (dry, numSamples);

    prepareVoiceScratch (getMainOutputChannelCount(), numSamples);
    if (roomSendBuffer.getNumChannels() < getMainOutputChannelCount() || roomSendBuffer.getNumSamples() < numSamples)
        roomSendBuffer.setSize (getMainOutputChannelCount(), juce::jmax (numSamples, 32), false, false, true);

    // Tempo and song position.
    auto bpm = static_cast<double> (readRaw (globalParameterRefs.tempo, 120.0f));
    if (position.hasValue())
        if (const auto hostBpm = position->getBpm())
            bpm = *hostBpm;

    const bool useHostClock = juce::PluginHostType::getPluginLoadedAs() != juce::AudioProcessor::wrapperType_Standalone;
    const bool hostPlaying = position.hasValue() && position->getIsPlaying();
    trackedTempoBpm.store (std::isfinite (bpm) && bpm >= 1.0 ? bpm : 120.0);
    const auto workingTempo = std::max (1.0, trackedTempoBpm.load() * getTempoScaleFactor());
    const auto internalClockTempo = std::max (40.0, workingTempo);

    auto songPpq = internalSongPpq;
    if (useHostClock && position.hasValue())
        if (const auto ppq = position->getPpqPosition())
            songPpq = getEffectiveSongPpqPosition (*ppq);

    masterGainSmoother.setTargetValue (readMasterGain());
    shadowMixSmoother.setTargetValue (getShadowMix());

    runPendingAuditions();
    handleIncomingMidi (midi, songPpq, useHostClock ? workingTempo : internalClockTempo, numSamples);

    midi.clear();
    flushPendingMidiNotes (midi, numSamples);
    displayTempoBpm.store (workingTempo);

    // Entering the beatbox mute resets playback once; leaving it clears the latch.
    if (! shouldMuteGroovePlaybackForBeatboxCapture())
        captureMuteLatched = false;
    else if (! captureMuteLatched)
    {
        resetSequencerPlaybackState();
        captureMuteLatched = true;
    }

    if (useHostClock)
    {
        // A playing host drives the sequencer as long as it reports where it is; the bar follows from that.
        if (hostPlaying && position->getPpqPosition().hasValue())
            processHostClock (buffer, midi, numSamples, workingTempo, *position);
        else
            processStoppedHostTransport (buffer, midi, numSamples, position);
    }
    else if (standaloneTransportRunning.load())
    {
        advanceInternalClock (buffer, midi, numSamples, workingTempo);
    }
    else
    {
        processStoppedHostTransport (buffer, midi, numSamples, {});
    }

    startRemainingMidiAuditions();

    if (captureActive && beatboxCaptureInputBuffer.getNumChannels() > 0 && beatboxCaptureInputBuffer.getNumSamples() >= numSamples)
    {
        // The take hears the bus's own channels; without an input bus it hears the cleared first channel.
        const auto takeChannels = juce::jlimit (1, beatboxCaptureInputBuffer.getNumChannels(), inCh);
        const juce::AudioBuffer<float> takeInput (beatboxCaptureInputBuffer.getArrayOfWritePointers(), takeChannels, numSamples);
        processBeatboxCapture (takeInput, buffer, numSamples, workingTempo, position, hostPlaying);
    }
    else if (captureActive)
    {
        processBeatboxCapture (juce::AudioBuffer<float>(), buffer, numSamples, workingTempo, position, hostPlaying);
    }

    applyLabProcessing (buffer, 0, numSamples, workingTempo);
    applyMasterStage (buffer, numSamples);

    midiOutputBlockLength = std::numeric_limits<int>::max();
}

void TolvaneAudioProcessor::applyMasterStage (juce::AudioBuffer<float>& buffer, int numSamples)
{
    const auto [first, count] = busChannels (*this, buffer, false, 0);

    // The gain follows its ramp sample by sample, so a change fades linearly over 0.02 s whatever the block size.
    if (masterGainSmoother.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto gain = masterGainSmoother.getCurrentValue();
            masterGainSmoother.getNextValue();
            for (int ch = first; ch < first + count; ++ch)
                buffer.getWritePointer (ch)[i] *= gain;
        }
    }
    else
    {
        for (int ch = first; ch < first + count; ++ch)
            buffer.applyGain (ch, 0, numSamples, masterGainSmoother.getCurrentValue());
    }

    // The shaper leaves a channel whose peak stays within its knee as it is; the meters then run over whole arrays.
    float peak = 0.0f;
    double sumSquares = 0.0;

    for (int ch = first; ch < first + count; ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        auto channelPeak = peakMagnitude (data, numSamples);

        if (! (channelPeak <= masterShaperKnee))
        {
            for (int i = 0; i < numSamples; ++i)
                data[i] = applyMasterSafetyShaper (data[i]);

            channelPeak = peakMagnitude (data, numSamples);
        }

        peak = std::max (peak, channelPeak);
        sumSquares += sumOfSquares (data, numSamples);
    }

    const auto values = count * numSamples;
    const auto rms = values > 0 ? static_cast<float> (std::sqrt (sumSquares / values)) : 0.0f;
    outputPeakMeter.store (std::max (peak, outputPeakMeter.load() * 0.82f));
    outputRmsMeter.store (outputRmsMeter.load() * 0.78f + 0.22f * rms);
    outputClipMeter.store (peak >= 0.985f ? 1.0f : outputClipMeter.load() * 0.94f);
}

//============================================================================== clocks
void TolvaneAudioProcessor::publishPlayhead (double songPpq)
{
    const auto bar = getSongBarIndexForPpq (songPpq);
    const auto slot = getPlaybackPatternSlotForBar (bar);
    currentArrangementBar.store (bar);
    currentPlaybackSlot.store (slot);
    barPosition.store (wrapPatternPpq (songPpq) / 4.0);
    currentStep.store (stepFromPpqForGrid (songPpq, getPatternStepGrid (DrumBank::Core, slot)));
}

// The host's position anchors every block: the window ends where the host will be after this block at the
// working tempo. While the host plays on without a jump, the window starts exactly where the previous one ended,
// so no step falls between two windows or into both, whatever the tempo, the block size, the rounding of the
// host's position or a tempo that does not match how far the host really moved.
//
// A count-in or pre-roll reports positions below zero. The window follows them as they are, so it stays continuous
// up to bar 1, but nothing before position 0 is scheduled: that part of a block only renders the running voices,
// and bar 1's first step starts on the sample where the host reaches 0.
void TolvaneAudioProcessor::processHostClock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples,
                                              double tempo, const juce::AudioPlayHead::PositionInfo& position)
{
    transportWasRunning = true;

    const auto hostPpq = position.getPpqPosition().orFallback (0.0);
    const auto songPpq = (std::isfinite (hostPpq) ? hostPpq : 0.0) * getTempoScaleFactor();
    const auto samplesPerQuarter = 60.0 * currentSampleRate.load() / std::max (1.0, tempo);
    const auto blockPpq = numSamples / samplesPerQuarter;
    const auto hostEnd = songPpq + blockPpq;
    const auto slack = juce::jlimit (1.0e-9, 0.5, blockPpq);
    const bool continues = hostWindowValid && std::abs (songPpq - hostWindowEndPpq) <= slack;
    const auto windowStart = continues ? hostWindowEndPpq : songPpq;

    if (numSamples <= 0 || hostEnd <= std::max (0.0, windowStart))
    {
        // Still counting in, or the host has not yet reached the end of the previous window: nothing to schedule.
        publishPlayhead (std::max (0.0, windowStart));
        renderStretch (buffer, 0, numSamples, std::max (0.0, windowStart), 0.0);
        hostWindowEndPpq = std::max (windowStart, std::min (hostEnd, 0.0));
        hostWindowValid = true;
        return;
    }

    auto first = 0;
    if (windowStart < 0.0)
    {
        const auto span = hostEnd - windowStart;
        first = juce::jlimit (0, numSamples, static_cast<int> (std::lround (-windowStart / span * numSamples)));
        publishPlayhead (0.0);
        renderStretch (buffer, 0, first, 0.0, 0.0);
    }

    hostWindowValid = true;

    // Position 0 rounds to the first sample of the next block: that block schedules from there.
    if (first >= numSamples)
    {
        hostWindowEndPpq = 0.0;
        return;
    }

    processSequencerWindowRange (buffer, &midi, first, numSamples - first, std::max (0.0, windowStart), hostEnd);
    hostWindowEndPpq = hostEnd;
}

void TolvaneAudioProcessor::processStoppedHostTransport (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&,
                                                         int numSamples, const PlayPosition& position)
{
    const auto wasRunning = transportWasRunning;
    transportWasRunning = false;
    hostWindowValid = false;

    if (position.hasValue())
        if (const auto ppq = position->getPpqPosition())
        {
            const auto songPpq = getEffectiveSongPpqPosition (*ppq);
            internalSongPpq = songPpq;
            publishPlayhead (songPpq);
        }

    if (wasRunning)
        silenceAfterStop();

    renderStretch (buffer, 0, numSamples, getCurrentBridgePpq(), 0.0);
}

// The stand-alone clock never runs slower than 40 quarter notes per minute; its window uses the same rate.
void TolvaneAudioProcessor::advanceInternalClock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                                                  int numSamples, double tempo)
{
    transportWasRunning = true;
    hostWindowValid = false;

    const auto clockTempo = std::max (40.0, tempo);
    const auto end = internalSongPpq + numSamples / (60.0 * currentSampleRate.load() / clockTempo);
    publishPlayhead (internalSongPpq);
    processSequencerWindowRange (buffer, &midi, 0, numSamples, internalSongPpq, end);
    internalSongPpq = end;
}
