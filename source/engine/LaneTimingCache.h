#pragma once

#include "core/Vocabulary.h"
#include "engine/PatternTypes.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace tolvane
{

// What a slot's lane timing offsets depend on besides the step, gathered once so that many steps can be timed
// without reading the same settings again: the scheduler times every step of a window with one gathering.
struct LaneTimingFeel
{
    DrumBank bank {};
    int slot = 0;
    PatternStepGrid grid {};
    double stepLength = 0.0;
    GlobalGrooveType grooveType {};
    double amount = 0.0, humanDelta = 0.0;
    // Set lane by lane (setLane): only the lanes set are read.
    std::array<int, numLanes> laneGroove;
    std::array<double, numLanes> nudge;

    // The same settings, to the bit; every lane of both must be set.
    bool sameAs (const LaneTimingFeel& other) const noexcept
    {
        auto same = [] (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; };

        if (bank != other.bank || slot != other.slot || grid != other.grid || grooveType != other.grooveType
            || ! same (stepLength, other.stepLength) || ! same (amount, other.amount) || ! same (humanDelta, other.humanDelta)
            || laneGroove != other.laneGroove)
            return false;

        for (size_t lane = 0; lane < nudge.size(); ++lane)
            if (! same (nudge[lane], other.nudge[lane]))
                return false;

        return true;
    }
};

// How far a scheduled step may move and where it plays, worked out once for each step and kept with the stored
// offset and the timing settings it came from: a step is within reach of a hundred blocks or more, and each of them
// reads it again. A slot's kept timings are dropped when its settings change; a step's when its stored offset does.
class LaneTimingCache
{
public:
    struct Timing
    {
        double limitSteps = 0.0;   // the largest move of the step, in steps
        double offsetPpq = 0.0;    // its played time from its grid position
    };

    // Where a step stands in the cache: a lane's step (kind 0), its beatbox retrigger (kind 1), or the bass step of
    // a Core slot (kind 2, lane unused).
    struct Key
    {
        int lane = 0, storageStep = 0, kind = 0;
    };

    static constexpr int bassKind = 2;

    class Slot
    {
    public:
        // The kept timing of a step with the stored offset, or compute()'s, which is kept.
        template <typename Compute>
        const Timing& get (Key key, float offsetSteps, Compute&& compute) noexcept
        {
            auto& entry = key.kind == bassKind ? bassEntries[static_cast<size_t> (key.storageStep)]
                                               : entries[static_cast<size_t> (key.lane)][static_cast<size_t> (key.storageStep)]
                                                        [static_cast<size_t> (key.kind)];
            uint32_t bits;
            std::memcpy (&bits, &offsetSteps, sizeof bits);

            if (entry.stamp != stamp || entry.offsetBits != bits)
            {
                entry.timing = compute();
                entry.offsetBits = bits;
                entry.stamp = stamp;
            }

            return entry.timing;
        }

    private:
        friend class LaneTimingCache;

        struct Entry
        {
            Timing timing;
            uint32_t offsetBits = 0, stamp = 0;
        };

        LaneTimingFeel feel {};
        uint32_t stamp = 0;   // the settings' count; no entry carries 0
        std::array<std::array<std::array<Entry, 2>, numSteps>, numLanes> entries {};
        std::array<Entry, numSteps> bassEntries {};
    };

    // The timings of the feel's bank and slot, kept while the feel stays the same to the bit (all lanes set).
    Slot& forFeel (const LaneTimingFeel& feel) noexcept
    {
        auto& slot = slots[static_cast<size_t> (bankIndex (feel.bank))][static_cast<size_t> (normalizePatternSlot (feel.slot))];

        if (slot.stamp == 0 || ! slot.feel.sameAs (feel))
        {
            slot.feel = feel;

            if (++slot.stamp == 0)
            {
                for (auto& lane : slot.entries)
                    for (auto& step : lane)
                        for (auto& entry : step)
                            entry.stamp = 0;

                for (auto& entry : slot.bassEntries)
                    entry.stamp = 0;

                slot.stamp = 1;
            }
        }

        return slot;
    }

private:
    std::array<std::array<Slot, numPatternSlots>, numBanks> slots {};
};

} // namespace tolvane
