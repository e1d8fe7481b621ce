#include "core/PluginProcessor.h"

#include <algorithm>

using namespace tolvane;

// Before the first prepare the Lab has neither buffers nor prepared engines: a render gives them its own rate and
// block size, as a prepare would. The voice scratch is sized for the render's blocks.
void TolvaneAudioProcessor::prepareOfflineRenderScratch (double sampleRate, int blockLength)
{
    const auto channels = getMainOutputChannelCount();
    prepareVoiceScratch (channels, blockLength);

    auto fits = [&] (const juce::AudioBuffer<float>& b) { return b.getNumChannels() >= channels && b.getNumSamples() >= blockLength; };
    bool labReady = fits (labSlotBuffer) && fits (labDryInputBuffer);
    for (const auto* buses : { &labDryBuses, &labProcessedBuses, &labReturnBuses })
        for (const auto& bus : *buses)
            labReady = labReady && fits (bus);

    if (labReady)
        return;

    for (auto* scratch : { &labSlotBuffer, &labDryInputBuffer })
        scratch->setSize (channels, blockLength);
    for (auto* buses : { &labDryBuses, &labProcessedBuses, &labReturnBuses })
        for (auto& bus : *buses)
            bus.setSize (channels, blockLength);

    for (auto& voices : labSlotVoices)
        for (auto& runtime : voices.runtimes)
            runtime.prepare (sampleRate, blockLength);
}

// One pass of the song through a voice set of its own and the processor's room, Lab and master code. The passes
// before it are played first into a scratch that is thrown away, so the tails of the song's end ring into its start
// as they do when playback loops.
bool TolvaneAudioProcessor::renderArrangementAudioBuffer (juce::AudioBuffer<float>& buffer, double sampleRate, double bpm,
                                                          const ArrangementEventFilter& filter)
{
    const juce::ScopedLock lock (renderLock);
    juce::ScopedNoDenormals noDenormals;
    arrangementRenderCount.fetch_add (1);

    const ArrangementSongLength song (sampleRate, bpm, getArrangementBarCount());
    const auto total = song.totalSamples;
    const ArrangementPreroll before (total, sampleRate);
    const auto preroll = before.samples, repeats = before.repeats;
    const auto blockLength = std::max (32, currentBlockSize.load());

    buffer.setSize (2, total, false, false, false);
    buffer.clear();

    const auto pass = collectArrangementEvents (sampleRate, bpm);
    std::vector<ArrangementEvent> events;
    events.reserve (pass.size() * static_cast<size_t> (repeats + 1));
    for (int c = -repeats; c <= 0; ++c)
        for (const auto& e : pass)
        {
            const auto p = static_cast<int64_t> (e.samplePosition) + static_cast<int64_t> (c) * total;
            if (p < -preroll || p >= total)
                continue;

            auto copy = e;
            copy.samplePosition = static_cast<int32_t> (p);
            copy.ppqPosition = e.ppqPosition + c * song.songPpq;
            events.push_back (copy);
        }
    std::sort (events.begin(), events.end(), arrangementEventBefore);

    std::array<std::array<std::shared_ptr<LoadedSample>, numLanes>, numBanks> samples;
    std::shared_ptr<LoadedSample> bassSample;
    {
        const juce::ScopedLock sampleLock (sampleAssignmentLock);
        for (size_t bank = 0; bank < samples.size(); ++bank)
            for (size_t lane = 0; lane < samples[bank].size(); ++lane)
                samples[bank][lane] = laneSampleAssignments[bank][lane].sample;
        bassSample = bassSampleAssignment.sample;
    }

    auto voiceSet = std::make_unique<OwnedVoiceSet>();
    const auto voices = voiceSet->refs();
    prepareVoiceSet (voices, sampleRate);
    prepareOfflineRenderScratch (sampleRate, blockLength);

    const bool labOn = isLabEnabled();
    if (labOn)
        resetLabSlotRuntimes();

    const auto shadowMix = getShadowMix();
    juce::AudioBuffer<float> prerollScratch (2, blockLength);

    auto renderBlock = [&] (juce::AudioBuffer<float>& out, int outStart, int n, int64_t songPosition)
    {
        VoiceMixSpan span;
        span.start = outStart;
        span.numSamples = n;
        span.ppq = static_cast<double> (songPosition) / song.samplesPerBeat;
        span.shadowStart = span.shadowEnd = shadowMix;
        span.directBuses = false;
        span.labOn = labOn;

        if (labOn)
            for (auto& dry : labDryBuses)
                prepareLabScratchBuffer (dry, n);

        mixVoices (voices, out, span);

        if (labOn)
            applyLabProcessing (out, outStart, n, bpm);
    };

    // In pieces of at most one block, none crossing sample 0; what comes before it goes to the scratch.
    auto renderSpan = [&] (int64_t start, int64_t count)
    {
        while (count > 0)
        {
            auto n = static_cast<int> (std::min<int64_t> (blockLength, count));
            if (start >= 0)
            {
                n = std::min (n, total - static_cast<int> (start));
                if (n < 1)
                    return;
                renderBlock (buffer, static_cast<int> (start), n, start);
            }
            else
            {
                n = static_cast<int> (std::min<int64_t> (n, -start));
                prerollScratch.clear (0, n);
                renderBlock (prerollScratch, 0, n, start);
            }

            start += n;
            count -= n;
        }
    };

    int64_t cursor = -preroll;
    for (const auto& e : events)
    {
        const auto t = juce::jlimit<int64_t> (-preroll, total, e.samplePosition);
        if (t > cursor)
        {
            renderSpan (cursor, t - cursor);
            cursor = t;
        }

        if (! filter (e))
            continue;

        if (e.isBass)
        {
            if (bassIsAudible())
                startBassNote (voices.bass, e.slot, e.bassNoteOffset, e.velocity, bassSample);
        }
        else if (isValidLane (e.lane) && laneIsAudible (e.bank, e.lane))
        {
            startDrumHit (voices, e.bank, e.slot, e.lane, e.velocity, e.ppqPosition,
                          samples[static_cast<size_t> (bankIndex (e.bank))][static_cast<size_t> (e.lane)], bpm);
        }
    }

    if (cursor < total)
        renderSpan (cursor, total - cursor);

    const auto gain = readMasterGain();
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        buffer.applyGain (ch, 0, total, gain);
        auto* data = buffer.getWritePointer (ch);
        for (int i = 0; i < total; ++i)
            data[i] = applyMasterSafetyShaper (data[i]);
    }

    if (labOn)
        resetLabSlotRuntimes();

    return true;
}
