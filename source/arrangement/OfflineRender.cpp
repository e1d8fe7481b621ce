#include "core/PluginProcessor.h"
#include "arrangement/ArrangementPass.h"
#include "arrangement/RenderWorkers.h"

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

namespace
{
    // A stretch rendered in one piece: where it lies in the song (negative in the pre-roll), its length, where it
    // starts in its window's voice buffers, and the end of the hits that come before it.
    struct RenderSegment
    {
        int64_t position = 0;
        int length = 0, offset = 0;
        size_t actionsEnd = 0;
    };

    // A hit as the voices take it. A hit kept out of the render by its filter still chokes its group (and nothing
    // else), so the stems of a choke group add up to the mix.
    struct RenderAction
    {
        bool isBass = false;
        DrumHitPlan drum;
        BassNotePlan bass;
        bool chokeOnly = false;
    };

    // Voices of a window: the bass first (the longest), then the drum voices, Core then Shadow.
    constexpr int bassTask = 0;
    constexpr int drumVoiceCount = numBanks * numLanes;
    constexpr int voiceTaskCount = 1 + drumVoiceCount;
    constexpr int windowLength = 2048;
    constexpr int maxDepthChannels = 2;

    int taskOf (DrumBank bank, int lane) noexcept { return 1 + bankIndex (bank) * numLanes + lane; }
    DrumBank bankOfDrum (int drum) noexcept { return drum < numLanes ? DrumBank::Core : DrumBank::Shadow; }

    // The drum voices [first, end) of `part` of `parts` equal parts, Core lanes then Shadow lanes.
    struct DrumRange
    {
        int first = 0, end = 0;
    };

    DrumRange drumPart (int part, int parts) noexcept
    {
        return { part * drumVoiceCount / parts, (part + 1) * drumVoiceCount / parts };
    }

    // How a render shares its voices out: the threads that take part (the caller among them), the groups of drum
    // voices that render together, and how many windows of rendered voices may wait for the mix.
    struct RenderSharing
    {
        int participants = 1, drumGroups = 1, windowSlots = 2;
        bool depthApart = false;
    };

    // Drum voices render fastest together, their chains side by side in the widest vectors, so on one core all
    // sixteen form one group. Beside other threads they split into groups that the threads share out: stereo voices
    // into at most four (narrower groups cost more than the threads win back), binaural voices, whose filters cost
    // the most, into eight pairs. No more threads take part than the voice streams and the mix keep busy, and the
    // voices may run well ahead of the mix, so that a thread put aside for a moment holds up no other. Beside other
    // threads each group's depth stage runs as a stream of its own behind its voices, which shortens the longest
    // stream.
    RenderSharing shareRender (int threadCount, PanMode mode) noexcept
    {
        const auto mostGroups = mode == PanMode::Binaural ? 8 : 4;
        RenderSharing sharing;
        sharing.participants = std::clamp (threadCount + 1, 1, mostGroups + 2);
        if (sharing.participants > 1)
        {
            sharing.drumGroups = std::clamp (2 * (sharing.participants - 1), 2, mostGroups);
            sharing.windowSlots = 24;
            sharing.depthApart = true;
        }
        return sharing;
    }

    // A run of segments whose voices render together, and what they leave for the mix: each voice's audio and, per
    // segment, its room send (negative where the voice was idle).
    struct RenderWindow
    {
        size_t first = 0, end = 0;
    };

    struct WindowVoices
    {
        std::array<juce::AudioBuffer<float>, voiceTaskCount> audio;
        std::vector<std::array<float, voiceTaskCount>> sends;
    };
}

// One pass of the song through a voice set of its own and the processor's room, Lab and master code. The passes
// before it are played first into a scratch that is thrown away, so the tails of the song's end ring into its start
// as they do when playback loops. The voices are independent of each other between hits, so groups of them render
// window after window on whichever threads are free, each group as far ahead as the ring of windows allows, while
// the windows are mixed in order, as playback mixes, and then finished.
bool TolvaneAudioProcessor::renderArrangementAudioBuffer (juce::AudioBuffer<float>& buffer, double sampleRate, double bpm,
                                                          const ArrangementEventFilter& filter,
                                                          const ArrangementRenderSink& sink)
{
    const juce::ScopedLock lock (renderLock);
    juce::ScopedNoDenormals noDenormals;
    arrangementRenderCount.fetch_add (1);

    const ArrangementPass song (sampleRate, bpm, getArrangementBarCount());
    const auto total = song.totalSamples;
    const ArrangementPreroll before (total, sampleRate);
    const auto preroll = before.samples, repeats = before.repeats;
    const auto blockLength = std::max (32, currentBlockSize.load());

    buffer.setSize (2, total, false, false, false);
    buffer.clear();

    // The passes before the song, each hit placed from its own song position as the sequencer window places it:
    // a pass of a song whose length is not a whole number of samples does not start on a sample.
    const auto pass = collectArrangementEvents (sampleRate, bpm);
    std::vector<ArrangementEvent> events;
    events.reserve (pass.size() * static_cast<size_t> (repeats + 2));
    for (int c = -repeats - 1; c <= 0; ++c)
        for (const auto& e : pass)
        {
            const auto ppq = e.ppqPosition + c * song.songPpq;
            const auto p = c == 0 ? static_cast<int64_t> (e.samplePosition) : song.sampleAt (ppq);
            if (p < -preroll || p >= total)
                continue;

            auto copy = e;
            copy.samplePosition = static_cast<int32_t> (p);
            copy.ppqPosition = ppq;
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

    // The segments, in pieces of at most one block, none crossing sample 0, and the hits before each.
    std::vector<RenderSegment> segments;
    std::vector<RenderAction> actions;
    actions.reserve (events.size()); // hit plans are large: the list never grows and moves them
    auto addSpan = [&] (int64_t start, int64_t count)
    {
        while (count > 0)
        {
            auto n = static_cast<int> (std::min<int64_t> (blockLength, count));
            if (start >= 0)
                n = std::min (n, total - static_cast<int> (start));
            else
                n = static_cast<int> (std::min<int64_t> (n, -start));
            if (n < 1)
                return;

            segments.push_back ({ start, n, 0, actions.size() });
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
            addSpan (cursor, t - cursor);
            cursor = t;
        }

        const bool sounds = filter (e);
        if (e.isBass)
        {
            if (sounds && bassIsAudible())
                actions.push_back ({ true, {}, planBassNote (e.slot, e.bassNoteOffset, e.velocity, bassSample), false });
        }
        else if (isValidLane (e.lane) && laneIsAudible (e.bank, e.lane))
        {
            const auto& sample = samples[static_cast<size_t> (bankIndex (e.bank))][static_cast<size_t> (e.lane)];
            auto plan = planDrumHit (e.bank, e.slot, e.lane, e.velocity, e.ppqPosition, sample, bpm);
            if (sounds || plan.chokedLanes != 0)
                actions.push_back ({ false, std::move (plan), {}, ! sounds });
        }
    }

    if (cursor < total)
        addSpan (cursor, total - cursor);

    // Windows of segments: each voice stream renders a window's segments in one step, and the mix takes them in order.
    const auto capacity = std::max (windowLength, blockLength);
    std::vector<RenderWindow> windows;
    size_t mostSegments = 0;
    for (size_t s = 0, filled = 0; s < segments.size(); ++s)
    {
        if (windows.empty() || filled + static_cast<size_t> (segments[s].length) > static_cast<size_t> (capacity))
        {
            windows.push_back ({ s, s });
            filled = 0;
        }

        segments[s].offset = static_cast<int> (filled);
        filled += static_cast<size_t> (segments[s].length);
        windows.back().end = s + 1;
        mostSegments = std::max (mostSegments, windows.back().end - windows.back().first);
    }

    auto voiceSet = std::make_unique<OwnedVoiceSet>();
    auto voices = voiceSet->refs();
    prepareVoiceSet (voices, sampleRate);
    prepareOfflineRenderScratch (sampleRate, blockLength);

    const bool labOn = isLabEnabled();
    if (labOn)
        resetLabSlotRuntimes();

    const auto shadowMix = getShadowMix();
    const bool shadowSounds = isAudibleGain (shadowMix, shadowMix);
    const auto channels = getMainOutputChannelCount();
    const auto depthChannels = std::min (channels, maxDepthChannels);

    const auto sharing = shareRender (offlineRenderThreads >= 0 ? offlineRenderThreads : RenderWorkers::suggestedThreadCount(),
                                      getPanMode());
    const auto drumGroups = sharing.drumGroups, windowSlots = sharing.windowSlots;
    const bool depthApart = sharing.depthApart;

    // The voices rendered for a window wait in one of a ring of slots until the window is mixed.
    std::vector<WindowVoices> windowVoices (static_cast<size_t> (windowSlots));
    for (auto& w : windowVoices)
    {
        for (auto& audio : w.audio)
            audio.setSize (channels, capacity);
        w.sends.resize (mostSegments);
    }

    auto voicesOf = [&] (size_t w) -> WindowVoices& { return windowVoices[w % windowVoices.size()]; };

    // Each voice's channel pointers into its slice of the segment being rendered: a voice belongs to one stream.
    std::vector<float*> slicePointers (static_cast<size_t> (voiceTaskCount * channels));

    // The drums' depth stage over a segment's sounding voices, whose sends it sets.
    auto runDepth = [&] (const RenderSegment& segment, std::array<float, voiceTaskCount>& sends, DepthStageVoice* depths,
                         const int* tasks, int count)
    {
        runDepthStage (voices, depths, count, segment.length, static_cast<double> (segment.position) / song.samplesPerBeat);
        for (int i = 0; i < count; ++i)
            sends[static_cast<size_t> (tasks[i])] = depths[i].send;
    };

    // A voice stream through the segments of a window: the hits at each segment's start, then the audio (the drum
    // voices of a group rendered together, as playback renders them) and, unless it runs apart, the drums' depth
    // stage. A voice's send is negative where it was idle.
    auto renderVoiceWindow = [&] (size_t w, int group)
    {
        const auto& window = windows[w];
        auto& out = voicesOf (w);
        const bool isBass = group < 0;
        const auto range = isBass ? DrumRange {} : drumPart (group, drumGroups);

        std::array<DrumVoice*, drumVoiceCount> drums;
        std::array<float* const*, drumVoiceCount> targets;
        std::array<DepthStageVoice, drumVoiceCount> depths;
        std::array<int, drumVoiceCount> tasks;

        for (auto s = window.first; s < window.end; ++s)
        {
            const auto& segment = segments[s];
            auto& sends = out.sends[s - window.first];

            for (auto a = s == 0 ? size_t { 0 } : segments[s - 1].actionsEnd; a < segment.actionsEnd; ++a)
            {
                const auto& action = actions[a];
                if (isBass)
                {
                    if (action.chokeOnly)
                        continue;
                    if (action.isBass)
                        action.bass.applyTo (voices.bass);
                    else
                        action.drum.applyToBass (voices.bass);
                    continue;
                }

                if (action.isBass)
                    continue;

                for (int drum = range.first; drum < range.end; ++drum)
                {
                    const auto bank = bankOfDrum (drum);
                    const auto lane = drum % numLanes;
                    if (! action.chokeOnly)
                        action.drum.applyToDrum (voices.drum (bank, lane), bank, lane);
                    else if (action.drum.bank == bank && (action.drum.chokedLanes >> lane & 1u) != 0)
                        voices.drum (bank, lane).stopWithTailOff();
                }
            }

            // A voice's cleared slice of the segment; it sounds from here on.
            auto sliceOf = [&] (int voiceTask)
            {
                auto& audio = out.audio[static_cast<size_t> (voiceTask)];
                auto* slice = slicePointers.data() + voiceTask * channels;
                for (int ch = 0; ch < channels; ++ch)
                {
                    slice[ch] = audio.getWritePointer (ch, segment.offset);
                    std::fill (slice[ch], slice[ch] + segment.length, 0.0f);
                }
                sends[static_cast<size_t> (voiceTask)] = 0.0f;
                return slice;
            };

            if (isBass)
            {
                sends[static_cast<size_t> (bassTask)] = -1.0f;
                if (voices.bass.isIdle())
                    continue;

                juce::AudioBuffer<float> slice (sliceOf (bassTask), channels, segment.length);
                voices.bass.render (slice, 0, segment.length);
                continue;
            }

            int count = 0;
            for (int drum = range.first; drum < range.end; ++drum)
            {
                const auto bank = bankOfDrum (drum);
                const auto lane = drum % numLanes;
                const auto voiceTask = taskOf (bank, lane);
                sends[static_cast<size_t> (voiceTask)] = -1.0f;
                auto& voice = voices.drum (bank, lane);
                // A silent Shadow bank is not played, as in playback.
                if ((isShadowBank (bank) && ! shadowSounds) || voice.isIdle())
                    continue;

                const auto index = static_cast<size_t> (count++);
                drums[index] = &voice;
                targets[index] = sliceOf (voiceTask);
                depths[index] = { targets[index], depthChannels, bank, lane };
                tasks[index] = voiceTask;
            }

            DrumVoice::renderVoices (drums.data(), targets.data(), channels, count, segment.length);
            if (! depthApart)
                runDepth (segment, sends, depths.data(), tasks.data(), count);
        }
    };

    // The depth stage of a drum group over a window it has rendered, when it runs as a stream of its own: the
    // voices that sounded in each segment (a send of 0 rather than -1) through their depth filters.
    std::vector<float*> depthPointers (static_cast<size_t> (voiceTaskCount * channels));
    auto depthWindow = [&] (size_t w, int group)
    {
        const auto& window = windows[w];
        auto& out = voicesOf (w);
        const auto range = drumPart (group, drumGroups);
        std::array<DepthStageVoice, drumVoiceCount> depths;
        std::array<int, drumVoiceCount> tasks;

        for (auto s = window.first; s < window.end; ++s)
        {
            const auto& segment = segments[s];
            auto& sends = out.sends[s - window.first];
            int count = 0;
            for (int drum = range.first; drum < range.end; ++drum)
            {
                const auto bank = bankOfDrum (drum);
                const auto lane = drum % numLanes;
                const auto voiceTask = taskOf (bank, lane);
                if (sends[static_cast<size_t> (voiceTask)] < 0.0f)
                    continue;

                auto& audio = out.audio[static_cast<size_t> (voiceTask)];
                auto* slice = depthPointers.data() + voiceTask * channels;
                for (int ch = 0; ch < channels; ++ch)
                    slice[ch] = audio.getWritePointer (ch, segment.offset);

                const auto index = static_cast<size_t> (count++);
                depths[index] = { slice, depthChannels, bank, lane };
                tasks[index] = voiceTask;
            }

            runDepth (segment, sends, depths.data(), tasks.data(), count);
        }
    };

    juce::AudioBuffer<float> prerollScratch (2, blockLength);
    std::vector<const float*> sourcePointers (static_cast<size_t> (voiceTaskCount * channels));

    // The segments of a window in order: the voices mixed as playback mixes them, then the Lab.
    auto mixWindow = [&] (size_t w)
    {
        const auto& window = windows[w];
        const auto& in = voicesOf (w);
        for (auto s = window.first; s < window.end; ++s)
        {
            const auto& segment = segments[s];
            const auto& sends = in.sends[s - window.first];
            const auto n = segment.length;
            const bool inSong = segment.position >= 0;
            auto& out = inSong ? buffer : prerollScratch;
            const auto outStart = inSong ? static_cast<int> (segment.position) : 0;
            if (! inSong)
                prerollScratch.clear (0, n);

            auto pointersOf = [&] (int task)
            {
                auto* p = sourcePointers.data() + task * channels;
                for (int ch = 0; ch < channels; ++ch)
                    p[ch] = in.audio[static_cast<size_t> (task)].getReadPointer (ch, segment.offset);
                return p;
            };

            std::array<MixSource, maxMixedVoices> sources;
            int count = 0;
            for (auto bank : { DrumBank::Core, DrumBank::Shadow })
            {
                const auto gain = isShadowBank (bank) ? shadowMix : 1.0f;
                for (int lane = 0; lane < numLanes; ++lane)
                {
                    const auto task = taskOf (bank, lane);
                    if (const auto send = sends[static_cast<size_t> (task)]; send >= 0.0f)
                        sources[static_cast<size_t> (count++)] = { pointersOf (task), bank, lane, gain, gain, send };
                }
            }

            VoiceMixSpan span;
            span.start = outStart;
            span.numSamples = n;
            span.ppq = static_cast<double> (segment.position) / song.samplesPerBeat;
            span.shadowStart = span.shadowEnd = shadowMix;
            span.directBuses = false;
            span.labOn = labOn;

            if (labOn)
                for (auto& dry : labDryBuses)
                    prepareLabScratchBuffer (dry, n);

            mixVoiceSources (voices, out, span, sources.data(), count,
                             sends[static_cast<size_t> (bassTask)] >= 0.0f ? pointersOf (bassTask) : nullptr);

            if (labOn)
                applyLabProcessing (out, outStart, n, bpm);
        }
    };

    // The master stage on the song's part of a mixed window, then the sink. It runs beside the mix of later
    // windows, so it reaches the samples through pointers taken here, and the sink through a buffer of its own over
    // them, rather than through the buffer whose state the mix writes.
    const auto masterGain = readMasterGain();
    auto* const* songChannels = buffer.getArrayOfWritePointers();
    const juce::AudioBuffer<float> songView (songChannels, buffer.getNumChannels(), total);
    auto finishWindow = [&] (size_t w)
    {
        const auto& window = windows[w];
        const auto firstSegment = std::find_if (segments.begin() + static_cast<std::ptrdiff_t> (window.first),
                                                segments.begin() + static_cast<std::ptrdiff_t> (window.end),
                                                [] (const RenderSegment& segment) { return segment.position >= 0; });
        if (firstSegment == segments.begin() + static_cast<std::ptrdiff_t> (window.end))
            return;

        const auto start = static_cast<int> (firstSegment->position);
        const auto& last = segments[window.end - 1];
        const auto n = static_cast<int> (last.position) + last.length - start;

        for (int ch = 0; ch < songView.getNumChannels(); ++ch)
        {
            auto* data = songChannels[ch] + start;
            if (masterGain == 0.0f)
                juce::FloatVectorOperations::clear (data, n);
            else if (masterGain != 1.0f)
                juce::FloatVectorOperations::multiply (data, masterGain, n);

            for (int i = 0; i < n; ++i)
                data[i] = applyMasterSafetyShaper (data[i]);
        }

        if (sink)
            sink (songView, start, n);
    };

    // Streams: the mix, the master stage, the bass, the drum groups and, when apart, their depth stages. A window
    // is mixed once the bass and every drum group (through its depth stage) have rendered it, and finished once it
    // is mixed; a group's depth stage follows its voices; a voice stream renders into a slot only once the window
    // that held it before is mixed.
    constexpr int mixStream = 0, finishStream = 1, bassStream = 2, firstVoiceStream = 2;
    const auto voiceStreams = 1 + drumGroups;
    const auto firstDepthStream = firstVoiceStream + voiceStreams;
    const auto depthStreams = depthApart ? drumGroups : 0;
    const auto drumsDone = depthApart ? firstDepthStream : bassStream + 1;
    std::vector<int> ranks (static_cast<size_t> (firstDepthStream + depthStreams), 1);
    ranks[mixStream] = ranks[finishStream] = 0;

    RenderSchedule stages (std::move (ranks), static_cast<int> (windows.size()),
        [windowSlots, drumGroups, firstDepthStream, depthStreams, drumsDone] (const RenderSchedule& schedule, int stream, int step)
        {
            if (stream == mixStream)
            {
                if (schedule.finished (bassStream) <= step)
                    return false;
                for (int v = drumsDone; v < drumsDone + drumGroups; ++v)
                    if (schedule.finished (v) <= step)
                        return false;
                return true;
            }
            if (stream == finishStream)
                return schedule.finished (mixStream) > step;
            if (stream >= firstDepthStream)
                return schedule.finished (stream - depthStreams) > step;
            return step < schedule.finished (mixStream) + windowSlots;
        },
        [&] (int stream, int step)
        {
            const auto w = static_cast<size_t> (step);
            if (stream == mixStream)
                mixWindow (w);
            else if (stream == finishStream)
                finishWindow (w);
            else if (stream >= firstDepthStream)
                depthWindow (w, stream - firstDepthStream);
            else
                renderVoiceWindow (w, stream - firstVoiceStream - 1);
        });

    {
        RenderWorkers workers (sharing.participants - 1);
        workers.start (sharing.participants, [&] (int)
        {
            const juce::ScopedNoDenormals workerNoDenormals;
            stages.join();
        });
        workers.finish();
    }

    if (labOn)
        resetLabSlotRuntimes();

    return true;
}
