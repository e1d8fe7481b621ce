#include "engine/LaneTimingFeel.h"

using namespace tolvane;

namespace
{
    float hashToUnitValue (uint32_t hash) noexcept
    {
        return static_cast<float> (hash & 0xFFFFFFu) / 16777215.0f;
    }

    // Drum events before bass, Core before Shadow, then by lane; offsets first.
    bool scheduledBefore (const ScheduledLaneEvent& a, const ScheduledLaneEvent& b) noexcept
    {
        if (a.sampleOffset != b.sampleOffset)
            return a.sampleOffset < b.sampleOffset;
        if (a.isBass != b.isBass)
            return ! a.isBass;
        if (bankIndex (a.bank) != bankIndex (b.bank))
            return bankIndex (a.bank) < bankIndex (b.bank);
        return a.lane < b.lane;
    }

    // Insertion sort: the list is short and mostly in order, and std::sort may allocate nothing either,
    // but this keeps the order of equal events as collected.
    void sortScheduledEvents (std::vector<ScheduledLaneEvent>& events) noexcept
    {
        for (size_t i = 1; i < events.size(); ++i)
        {
            const auto event = events[i];
            auto j = i;
            while (j > 0 && scheduledBefore (event, events[j - 1]))
            {
                events[j] = events[j - 1];
                --j;
            }
            events[j] = event;
        }
    }

    // No timing offset moves a step further than 1.04 of its grid's steps; steps beyond that reach of a window
    // cannot play in it and are not evaluated.
    double maximumTimingReach (PatternStepGrid grid) noexcept
    {
        return 1.04 * stepLengthPpqForGrid (grid) + 1.0e-9;
    }

    // More than the reach of the longest step, a Triplet one's (1.04 / 3).
    constexpr double widestReach = 0.35;

    double samplesPerQuarterNote (double sampleRate, double bpm) noexcept
    {
        return 60.0 * sampleRate / std::max (1.0e-3, bpm);
    }

    // The first of a bar's steps whose position is not before `from` (stepCount if none): a guess from the steps in
    // a quarter note, settled by the same comparison of each step's own position.
    int firstStepFrom (double barStart, PatternStepGrid grid, double from) noexcept
    {
        const auto stepCount = patternStepCountForGrid (grid);
        const auto guess = (from - barStart) * (static_cast<double> (stepCount) / 4.0);
        auto s = guess > 0.0 ? (guess < stepCount ? static_cast<int> (guess) : stepCount) : 0;
        auto before = [&] (int step) { return barStart + logicalGridStepToPpq (grid, step) < from; };

        while (s > 0 && ! before (s - 1))
            --s;
        while (s < stepCount && before (s))
            ++s;

        return s;
    }
}

bool tolvane::laneConditionMatchesBar (LaneCondition condition, int bar, int barCount) noexcept
{
    const auto b = std::max (0, bar);
    const auto n = std::max (1, barCount);

    switch (condition)
    {
        case LaneCondition::Always:     return true;
        case LaneCondition::Every2Bars: return b % 2 == 0;
        case LaneCondition::Every4Bars: return b % 4 == 0;
        case LaneCondition::FillBar:    return b == n - 1;
        case LaneCondition::FirstBar:   return b == 0;
        case LaneCondition::EvenBars:   return (b + 1) % 2 == 0;
        case LaneCondition::OddBars:    return (b + 1) % 2 == 1;
        default:                        return true;
    }
}

bool TolvaneAudioProcessor::patternEventPasses (DrumBank bank, int slot, int songBar, int barCount, int lane,
                                                int hashIndex, float velocity) const
{
    if (velocity <= 0.001f || ! laneConditionMatchesBar (getLaneCondition (bank, lane), songBar, barCount))
        return false;

    const auto p = getLaneProbability (bank, lane);
    return p >= 0.999f || p >= hashToUnitValue (patternEventHash (bank, slot, songBar, lane, hashIndex));
}

int TolvaneAudioProcessor::getSongBarIndexForPpq (double ppq) const
{
    const auto n = std::max (1, getArrangementBarCount());
    if (! std::isfinite (ppq))
        return 0;

    const auto b = static_cast<long long> (std::floor (ppq / 4.0));
    auto bar = static_cast<int> (b % n);
    if (bar < 0)
        bar += n;
    return juce::jlimit (0, n - 1, bar);
}

int TolvaneAudioProcessor::getPlaybackPatternSlotForBar (int bar) const
{
    const auto entry = arrangementBarSlots[static_cast<size_t> (juce::jlimit (0, numSongBars - 1, bar))].load();
    const auto slot = normalizePatternSlot (entry);
    return isPatternSlotEnabled (slot) ? slot : 0;
}

// Collects every event whose played time falls in [ppq, ppq + numSamples / q). Returns false, with the list
// incomplete, when the reserved storage cannot hold them all.
bool TolvaneAudioProcessor::collectWindowEvents (int numSamples, double ppq, double end)
{
    scheduledEvents.clear();
    const auto capacity = scheduledEvents.capacity();
    const auto q = numSamples / (end - ppq);
    const auto margin = 1.04 / 3.0;
    const auto barCount = std::max (1, getArrangementBarCount());
    const bool shadowOn = isShadowEnabled();

    auto inWindow = [&] (double time) { return time >= ppq && time < end; };

    auto add = [&] (double time, int slot, int lane, float velocity, bool isBass, int noteOffset, DrumBank bank)
    {
        if (! inWindow (time))
            return true;
        if (scheduledEvents.size() >= capacity)
            return false;

        const auto offset = juce::jlimit (0, numSamples, static_cast<int> (std::lround ((time - ppq) * q)));
        scheduledEvents.push_back ({ offset, slot, lane, velocity, isBass, noteOffset, bank });
        return true;
    };

    auto gate = [&] (DrumBank bank, int slot, int songBar, int lane, int hashIndex, float velocity)
    {
        return patternEventPasses (bank, slot, songBar, barCount, lane, hashIndex, velocity);
    };

    // A hit plays within its limit of its step (the offset is clamped to it): a lane whose limit keeps it out of the
    // window is not evaluated further.
    const auto grooveType = getGlobalGrooveType();
    auto outOfReach = [&] (double stepPpq, double stepLength, double limitSteps)
    {
        const auto reach = limitSteps * stepLength;
        return stepPpq + reach < ppq || stepPpq - reach >= end;
    };

    const auto firstBar = static_cast<long long> (std::floor ((ppq - margin) / 4.0)) - 1;
    const auto lastBar = static_cast<long long> (std::floor ((end + margin) / 4.0)) + 1;

    for (auto k = firstBar; k <= lastBar; ++k)
    {
        // A bar further than widestReach from the window is out of every grid's reach.
        const auto barStart = 4.0 * static_cast<double> (k);
        if (barStart + 4.0 <= ppq - widestReach || barStart >= end + widestReach)
            continue;

        const auto songBar = getSongBarIndexForPpq (barStart);
        const auto slot = getPlaybackPatternSlotForBar (songBar);

        for (auto bank : { DrumBank::Core, DrumBank::Shadow })
        {
            if (isShadowBank (bank) && ! shadowOn)
                continue;

            const auto grid = getPatternStepGrid (bank, slot);
            const auto stepCount = patternStepCountForGrid (grid);
            const auto stepLength = stepLengthPpqForGrid (grid);
            const auto reach = maximumTimingReach (grid);
            if (barStart + 4.0 <= ppq - reach || barStart >= end + reach)
                continue;

            // The slot's and its lanes' timing settings, read once for every step of the bar; the timings kept for
            // them stay while they and a step's stored offset do.
            auto feel = laneTimingFeel::forSlot (bank, slot, grid, grooveType, readRaw (globalParameterRefs.swing, 0.0f),
                                                 getMacroHumanizeDelta (bank, slot));
            for (int lane = 0; lane < numLanes; ++lane)
            {
                const auto& refs = getLaneParameterRefs (bank, lane);
                laneTimingFeel::setLane (feel, lane, readRaw (refs.groove, 0.0f), readRaw (refs.nudge, 0.0f));
            }

            auto& timings = laneTimingCache->forFeel (feel);
            auto timingOf = [&] (int lane, int t, int kind, float offset) -> const LaneTimingCache::Timing&
            {
                return timings.get ({ lane, t, kind }, offset, [&]
                {
                    return LaneTimingCache::Timing { laneTimingLimitSteps (grooveType, offset),
                                                     laneTimingFeel::offsetPpq (feel, lane, t, offset) };
                });
            };

            const auto& cells = patternCells[static_cast<size_t> (bankIndex (bank))][static_cast<size_t> (slot)];
            for (int s = firstStepFrom (barStart, grid, ppq - reach); s < stepCount; ++s)
            {
                const auto stepPpq = barStart + logicalGridStepToPpq (grid, s);
                if (stepPpq >= end + reach)
                    break;

                const auto t = logicalGridStepToStorageStep (grid, s);

                for (int lane = 0; lane < numLanes; ++lane)
                {
                    // A step is evaluated on every block within its reach: its played time decides first whether it
                    // falls in this window, and only a hit that does is weighed (velocity, condition, chance).
                    const auto& cell = cells[static_cast<size_t> (lane)][static_cast<size_t> (t)];
                    const auto offset = cell.timingOffset.load();
                    if (cell.velocity.load() > 0.001f)
                    {
                        const auto& timing = timingOf (lane, t, 0, offset);
                        const auto time = stepPpq + timing.offsetPpq;
                        if (! outOfReach (stepPpq, stepLength, timing.limitSteps) && inWindow (time))
                        {
                            const auto v = getEffectiveStepVelocity (bank, slot, lane, t);
                            if (gate (bank, slot, songBar, lane, s, v) && ! add (time, slot, lane, v, false, 0, bank))
                                return false;
                        }
                    }

                    if (isShadowBank (bank))
                        continue;

                    const auto& retrigger = beatboxRetriggerCells[static_cast<size_t> (slot)][static_cast<size_t> (lane)]
                                                                 [static_cast<size_t> (t)][0];
                    const auto rv = retrigger.velocity.load();
                    if (rv <= 0.001f)
                        continue;

                    const auto retriggerOffset = retrigger.timingOffset.load();
                    const auto& retriggerTiming = timingOf (lane, t, 1, retriggerOffset);
                    if (outOfReach (stepPpq, stepLength, retriggerTiming.limitSteps))
                        continue;

                    const auto time = stepPpq + retriggerTiming.offsetPpq;
                    if (inWindow (time) && gate (bank, slot, songBar, lane, 2 * s + 1, rv)
                        && ! add (time, slot, lane, rv, false, 0, bank))
                        return false;
                }
            }

            if (isShadowBank (bank))
                continue;

            // The bass plays on the Core grid; its steps' timings are kept with the Core slot's.
            const auto bassLimit = globalGrooveTimingLimitSteps (grooveType);
            for (int s = firstStepFrom (barStart, grid, ppq - reach); s < stepCount; ++s)
            {
                const auto stepPpq = barStart + logicalGridStepToPpq (grid, s);
                if (stepPpq >= end + reach)
                    break;
                if (outOfReach (stepPpq, stepLength, bassLimit))
                    continue;

                // A silent step's playback velocity is 0; a sounding one's is worked out only once it plays here.
                const auto t = logicalGridStepToStorageStep (grid, s);
                if (! (getBassStepVelocity (slot, t) > 0.001f))
                    continue;

                const auto offset = getBassStepTimingOffset (slot, t);
                const auto& timing = timings.get ({ 0, t, LaneTimingCache::bassKind }, offset, [&]
                {
                    return LaneTimingCache::Timing { bassLimit, laneTimingFeel::bassOffsetPpq (feel, t, offset) };
                });

                const auto time = stepPpq + timing.offsetPpq;
                if (! inWindow (time))
                    continue;

                const auto v = getEffectiveBassStepVelocity (slot, t);
                if (v > 0.001f && ! add (time, slot, -1, v, true, getBassStepNoteOffset (slot, t), DrumBank::Core))
                    return false;
            }
        }
    }

    return true;
}

void TolvaneAudioProcessor::processSequencerWindow (juce::AudioBuffer<float>& buffer, juce::MidiBuffer* midiOut,
                                                    int startSample, int numSamples, double bpm, double ppq)
{
    const auto end = ppq + numSamples / samplesPerQuarterNote (currentSampleRate.load(), bpm);
    processSequencerWindowRange (buffer, midiOut, startSample, numSamples, ppq, end);
}

// Schedules and renders the stretch whose first sample sits at song position ppq and which ends, one sample past
// its last, at song position end. Clocks pass the exact end so that consecutive windows meet without a gap.
void TolvaneAudioProcessor::processSequencerWindowRange (juce::AudioBuffer<float>& buffer, juce::MidiBuffer* midiOut,
                                                         int startSample, int numSamples, double ppq, double end)
{
    publishPlayhead (ppq);

    if (shouldMuteGroovePlaybackForBeatboxCapture() || numSamples <= 0 || ! (end > ppq))
        return;

    const auto q = numSamples / (end - ppq);

    // A window too crowded for the reserved event storage is played as two halves, so nothing is dropped and
    // nothing is allocated. Even one sample's worth of events fits: at most four per lane source.
    if (! collectWindowEvents (numSamples, ppq, end))
    {
        if (numSamples > 1)
        {
            const auto half = numSamples / 2;
            const auto middle = ppq + half / q;
            processSequencerWindowRange (buffer, midiOut, startSample, half, ppq, middle);
            processSequencerWindowRange (buffer, midiOut, startSample + half, numSamples - half, middle, end);
            return;
        }

        jassertfalse; // more events on one sample than the storage holds: the ones collected still play
    }

    sortScheduledEvents (scheduledEvents);

    const bool midiOn = midiOut != nullptr && isMidiOutputEnabled();
    int rendered = 0;

    for (size_t i = 0; i < scheduledEvents.size();)
    {
        const auto x = juce::jlimit (0, numSamples, scheduledEvents[i].sampleOffset);

        if (x > rendered)
        {
            renderStretch (buffer, startSample + rendered, x - rendered, ppq + rendered / q, q);
            rendered = x;
        }

        for (; i < scheduledEvents.size() && juce::jlimit (0, numSamples, scheduledEvents[i].sampleOffset) == x; ++i)
        {
            const auto& event = scheduledEvents[i];

            if (event.isBass)
            {
                triggerBass (event.slot, event.bassNoteOffset, event.velocity);
                if (midiOn && bassIsAudible())
                    addMidiOutputEvent (*midiOut, startSample + x, -1, event.velocity, true);
            }
            else
            {
                triggerLaneAtPpq (event.bank, event.slot, event.lane, event.velocity, ppq + x / q);
                if (midiOn && laneIsAudible (event.bank, event.lane))
                    addMidiOutputEvent (*midiOut, startSample + x, event.lane, event.velocity, false);
            }
        }
    }

    if (rendered < numSamples)
        renderStretch (buffer, startSample + rendered, numSamples - rendered, ppq + rendered / q, q);
}
