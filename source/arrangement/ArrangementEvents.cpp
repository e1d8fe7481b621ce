/*
 * Flattens the arrangement into one time-ordered list of hits. For each bar it finds the pattern
 * slot, walks the Core grid and, when enabled, the Shadow grid lane by lane, then adds the bass;
 * the add lambda wraps each hit into the song and stamps its sample and beat position. The final
 * sort gives readers the hits in time order. A separate helper builds the file labels for stems.
 */
#include "core/PluginProcessor.h"
#include "arrangement/ArrangementPass.h"

#include <algorithm>

using namespace tolvane;

// Every trigger of one pass of the song, with the live sequencer's velocities, offsets and gate, so an export holds
// the hits playback plays. Mute and solo are left to the renderer and the MIDI export.
std::vector<ArrangementEvent> TolvaneAudioProcessor::collectArrangementEvents (double sampleRate, double bpm) const
{
    const ArrangementPass song (sampleRate, bpm, getArrangementBarCount());
    const bool shadowOn = isShadowEnabled();

    std::vector<ArrangementEvent> events;
    // 25 a step is 8 lanes in two banks, 8 Core retriggers and the bass; without Shadow it is 8 +
    // 8 + 1 = 17.
    events.reserve (static_cast<size_t> (song.bars * (shadowOn ? 25 : 17) * numSteps));

    auto add = [&] (double ppq, int slot, int lane, float velocity, bool isBass, int noteOffset, DrumBank bank)
    {
        // fmod keeps the sign, so an early hit in the first bar comes out negative: -0.02 in a
        // song of 4 bars (16 beats) becomes 15.98 and plays at the end of the pass.
        auto w = std::fmod (ppq, song.songPpq);
        if (w < 0.0)
            w += song.songPpq;

        // A hit that rounds onto the song's end plays at its start, where the next pass begins.
        auto position = song.sampleAt (w);
        if (position >= song.totalSamples)
        {
            position = 0;
            // The beat position moves together with the sample, since the MIDI export places its
            // notes by beat and the two must agree.
            w = 0.0;
        }

        ArrangementEvent event;
        event.samplePosition = static_cast<int32_t> (std::max<int64_t> (0, position));
        event.ppqPosition = w;
        event.slot = slot;
        event.lane = lane;
        event.velocity = velocity;
        event.isBass = isBass;
        event.bassNoteOffset = noteOffset;
        event.bank = bank;
        events.push_back (event);
    };

    for (int bar = 0; bar < song.bars; ++bar)
    {
        const auto slot = getPlaybackPatternSlotForBar (bar);
        const auto barPpq = 4.0 * bar;

        for (auto bank : { DrumBank::Core, DrumBank::Shadow })
        {
            if (isShadowBank (bank) && ! shadowOn)
                continue;

            const auto grid = getPatternStepGrid (bank, slot);
            for (int s = 0; s < patternStepCountForGrid (grid); ++s)
            {
                // s counts steps along this grid and gives the position in time; st is where the
                // step's data is stored, so velocity and offset lookups take st.
                const auto st = logicalGridStepToStorageStep (grid, s);
                const auto stepPpq = barPpq + logicalGridStepToPpq (grid, s);

                for (int lane = 0; lane < numLanes; ++lane)
                {
                    const auto v = getEffectiveStepVelocity (bank, slot, lane, st);
                    if (patternEventPasses (bank, slot, bar, song.bars, lane, s, v))
                        add (stepPpq + getLaneTimingOffsetPpqForPattern (bank, slot, lane, st), slot, lane, v, false, 0, bank);

                    // Retriggers belong to the Core bank alone; their lookup takes no bank, so
                    // going on here would add Core's retriggers a second time.
                    if (isShadowBank (bank))
                        continue;

                    const auto rv = getBeatboxRetriggerVelocity (slot, lane, st, 0);
                    if (patternEventPasses (bank, slot, bar, song.bars, lane, 2 * s + 1, rv))
                        add (stepPpq + getLaneTimingOffsetPpqForPattern (bank, slot, lane, st,
                                                                         getBeatboxRetriggerTimingOffsetSteps (slot, lane, st, 0)),
                             slot, lane, rv, false, 0, bank);
                }
            }
        }

        // The bass has no grid of its own and follows Core's. It carries lane -1, so isBass must
        // be checked before the lane is used as an index.
        const auto coreGrid = getPatternStepGrid (DrumBank::Core, slot);
        for (int s = 0; s < patternStepCountForGrid (coreGrid); ++s)
        {
            const auto st = logicalGridStepToStorageStep (coreGrid, s);
            const auto bv = getEffectiveBassStepVelocity (slot, st);
            if (bv > 0.001f)
                add (barPpq + logicalGridStepToPpq (coreGrid, s) + getBassTimingOffsetPpqForPattern (slot, st), slot, -1,
                     bv, true, getBassStepNoteOffset (slot, st), DrumBank::Core);
        }
    }

    // Timing offsets, retriggers and wrapping leave the hits out of order, as does adding the bass
    // after the drums of its bar.
    std::sort (events.begin(), events.end(), arrangementEventBefore);
    return events;
}

juce::String TolvaneAudioProcessor::stemFileLabelForEvent (DrumBank bank, int lane, bool isBass)
{
    if (isBass)
        return "Rumble";

    // The clamp keeps the lookup inside the table; the bank prefix keeps a lane's Core and Shadow
    // stems from sharing a file name.
    const auto name = juce::String (getLaneDescriptors()[static_cast<size_t> (juce::jlimit (0, numLanes - 1, lane))].name)
                          .replaceCharacter (' ', '-');
    return (isShadowBank (bank) ? "Shadow-" : "Core-") + name;
}
