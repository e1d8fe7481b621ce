/*
 * Keeps the step patterns in arrays of atomic values, indexed by slot, lane and step, with drum
 * cells and grids also split by bank, while bass cells and beatbox retriggers exist once per slot
 * and go with the Core bank. Reads and writes share the same gate: a slot is normalised, an
 * invalid lane or step makes a getter return zero and a setter do nothing, and values are clamped
 * before they are stored. Step edits also enable their slot, and the first one stores the live
 * macro values with it. The clear and copy operations go to the cells directly, so they can treat
 * that flag and the bass lock in their own way.
 */
#include "core/PluginProcessor.h"

#include <cmath>

using namespace tolvane;

namespace
{
    // Limit for step edits, in fractions of a step either way: an edit asking for 0.5 is stored as
    // 0.24.
    constexpr float maxEditTimingOffsetSteps = 0.24f;
    // Wider limit for the raw store and the retriggers, where 0.5 stays 0.5; being under 1, it
    // keeps a hit less than a whole step from its own position.
    constexpr float maxStoredTimingOffsetSteps = 0.96f;
    // In semitones either way; MIDI capture accepts the same span around note 36, so notes 24 to
    // 48 fit without clamping.
    constexpr int maxBassNoteOffset = 12;

    // Only a cast: a negative value would become a huge index, so lanes and steps must pass
    // isValidLane and isValidStep first.
    size_t idx (int value) noexcept { return static_cast<size_t> (value); }
    size_t bankIdx (DrumBank bank) noexcept { return static_cast<size_t> (bankIndex (bank)); }
    // Slots are normalised rather than rejected, which is why the methods below test lane and step
    // but not slot.
    size_t slotIdx (int slot) noexcept { return static_cast<size_t> (normalizePatternSlot (slot)); }

    // One retrigger per step is in use, so any index other than 0 counts as invalid.
    bool isValidRetrigger (int lane, int step, int index) noexcept
    {
        return isValidLane (lane) && isValidStep (step) && index == 0;
    }

    // NaN clamps to 0 so a bad value never reaches the voices.
    float clampFinite (float value, float low, float high) noexcept
    {
        // Infinities go to the matching end, so a velocity of +infinity becomes 1. The 0 returned
        // for NaN is not clamped itself, so the range must contain 0, as the velocity and timing
        // ranges here do.
        return std::isfinite (value) ? juce::jlimit (low, high, value) : (std::isnan (value) ? 0.0f : (value > 0.0f ? high : low));
    }

    // Copies just the two fields that drum, retrigger and bass cells share; a bass cell's note
    // offset has to be copied separately. The fields are stored one after the other, so a
    // concurrent reader can see the new velocity with the old timing.
    template <typename Cell>
    void copyCell (const Cell& from, Cell& to) noexcept
    {
        to.velocity.store (from.velocity.load());
        to.timingOffset.store (from.timingOffset.load());
    }
}

//============================================================================== clamps and grids
float TolvaneAudioProcessor::clampVelocity (float value) noexcept
{
    return clampFinite (value, 0.0f, 1.0f);
}

float TolvaneAudioProcessor::clampStoredPatternTimingOffset (float value) noexcept
{
    return clampFinite (value, -maxStoredTimingOffsetSteps, maxStoredTimingOffsetSteps);
}

TolvaneAudioProcessor::PatternStepGrid TolvaneAudioProcessor::patternStepGridForRhythmMode (GenerationRhythmMode mode) noexcept
{
    return mode == GenerationRhythmMode::Triplet ? PatternStepGrid::Triplet : PatternStepGrid::Straight;
}

int TolvaneAudioProcessor::getPatternStepCount (PatternStepGrid grid) noexcept
{
    return patternStepCountForGrid (grid);
}

double TolvaneAudioProcessor::wrapPatternPpq (double ppq) noexcept
{
    return wrapBarPpq (ppq);
}

TolvaneAudioProcessor::PatternStepGrid TolvaneAudioProcessor::getPatternStepGrid (DrumBank bank, int slot) const noexcept
{
    // The grid is held as an int, and any value other than Triplet's reads as Straight.
    return patternStepGrids[bankIdx (bank)][slotIdx (slot)].load() == static_cast<int> (PatternStepGrid::Triplet)
               ? PatternStepGrid::Triplet
               : PatternStepGrid::Straight;
}

TolvaneAudioProcessor::PatternStepGrid TolvaneAudioProcessor::getPatternStepGrid (DrumBank bank) const noexcept
{
    return getPatternStepGrid (bank, activePatternSlot.load());
}

// Changes the grid alone: the cells stay as they are and the slot is not marked as used.
void TolvaneAudioProcessor::setPatternStepGrid (DrumBank bank, int slot, PatternStepGrid grid) noexcept
{
    const auto value = grid == PatternStepGrid::Triplet ? PatternStepGrid::Triplet : PatternStepGrid::Straight;
    patternStepGrids[bankIdx (bank)][slotIdx (slot)].store (static_cast<int> (value));
}

int TolvaneAudioProcessor::getPatternStepCount (DrumBank bank) const noexcept
{
    return patternStepCountForGrid (getPatternStepGrid (bank));
}

// Cells are indexed by storage step, so a position counted on the slot's grid has to be mapped
// here before it goes to a step setter.
int TolvaneAudioProcessor::mapPatternGridStepToStorageStep (DrumBank bank, int slot, int logicalStep) const noexcept
{
    return logicalGridStepToStorageStep (getPatternStepGrid (bank, slot), logicalStep);
}

//============================================================================== drum steps
void TolvaneAudioProcessor::markPatternSlotUsed (DrumBank bank, int slot) noexcept
{
    const auto normalised = normalizePatternSlot (slot);

    // The exchange tests and sets the flag in one operation, so of several writers just the one
    // that enables the slot stores the macro values, and later edits leave them alone.
    if (! patternSlotEnabled[idx (normalised)].exchange (true))
        setGrooveMacroStateToCurrent (bank, normalised);
}

float TolvaneAudioProcessor::getStepVelocity (DrumBank bank, int slot, int lane, int step) const noexcept
{
    if (! isValidLane (lane) || ! isValidStep (step))
        return 0.0f;

    return patternCells[bankIdx (bank)][slotIdx (slot)][idx (lane)][idx (step)].velocity.load();
}

// The overloads without a slot read the active slot anew at each call. Code that must stay on one
// slot over several calls reads it once and passes it, as MIDI capture does.
float TolvaneAudioProcessor::getStepVelocity (DrumBank bank, int lane, int step) const noexcept
{
    return getStepVelocity (bank, activePatternSlot.load(), lane, step);
}

float TolvaneAudioProcessor::getStepTimingOffset (DrumBank bank, int slot, int lane, int step) const noexcept
{
    if (! isValidLane (lane) || ! isValidStep (step))
        return 0.0f;

    return patternCells[bankIdx (bank)][slotIdx (slot)][idx (lane)][idx (step)].timingOffset.load();
}

float TolvaneAudioProcessor::getStepTimingOffset (DrumBank bank, int lane, int step) const noexcept
{
    return getStepTimingOffset (bank, activePatternSlot.load(), lane, step);
}

void TolvaneAudioProcessor::setStepVelocity (DrumBank bank, int slot, int lane, int step, float velocity) noexcept
{
    // Tested before the slot is marked, so a rejected write cannot enable it. A valid write does
    // so even with velocity 0.
    if (! isValidLane (lane) || ! isValidStep (step))
        return;

    markPatternSlotUsed (bank, slot);
    patternCells[bankIdx (bank)][slotIdx (slot)][idx (lane)][idx (step)].velocity.store (clampVelocity (velocity));
}

void TolvaneAudioProcessor::setStepVelocity (DrumBank bank, int lane, int step, float velocity) noexcept
{
    setStepVelocity (bank, activePatternSlot.load(), lane, step, velocity);
}

void TolvaneAudioProcessor::setStepTimingOffset (DrumBank bank, int slot, int lane, int step, float offsetSteps) noexcept
{
    if (! isValidLane (lane) || ! isValidStep (step))
        return;

    markPatternSlotUsed (bank, slot);
    // The narrow edit limit is applied here; the wider clamp in the raw store then leaves the
    // value unchanged.
    storeStepTimingOffsetRaw (bank, slot, lane, step, clampFinite (offsetSteps, -maxEditTimingOffsetSteps, maxEditTimingOffsetSteps));
}

void TolvaneAudioProcessor::setStepTimingOffset (DrumBank bank, int lane, int step, float offsetSteps) noexcept
{
    setStepTimingOffset (bank, activePatternSlot.load(), lane, step, offsetSteps);
}

// Stores within the wide limit and does not enable the slot, unlike setStepTimingOffset.
void TolvaneAudioProcessor::storeStepTimingOffsetRaw (DrumBank bank, int slot, int lane, int step, float offsetSteps) noexcept
{
    if (! isValidLane (lane) || ! isValidStep (step))
        return;

    patternCells[bankIdx (bank)][slotIdx (slot)][idx (lane)][idx (step)].timingOffset.store (clampStoredPatternTimingOffset (offsetSteps));
}

//============================================================================== bass steps
float TolvaneAudioProcessor::getBassStepVelocity (int slot, int step) const noexcept
{
    return isValidStep (step) ? bassPatternCells[slotIdx (slot)][idx (step)].velocity.load() : 0.0f;
}

float TolvaneAudioProcessor::getBassStepVelocity (int step) const noexcept
{
    return getBassStepVelocity (activePatternSlot.load(), step);
}

float TolvaneAudioProcessor::getBassStepTimingOffset (int slot, int step) const noexcept
{
    return isValidStep (step) ? bassPatternCells[slotIdx (slot)][idx (step)].timingOffset.load() : 0.0f;
}

float TolvaneAudioProcessor::getBassStepTimingOffset (int step) const noexcept
{
    return getBassStepTimingOffset (activePatternSlot.load(), step);
}

int TolvaneAudioProcessor::getBassStepNoteOffset (int slot, int step) const noexcept
{
    return isValidStep (step) ? bassPatternCells[slotIdx (slot)][idx (step)].noteOffset.load() : 0;
}

int TolvaneAudioProcessor::getBassStepNoteOffset (int step) const noexcept
{
    return getBassStepNoteOffset (activePatternSlot.load(), step);
}

void TolvaneAudioProcessor::setBassStepVelocity (int slot, int step, float velocity) noexcept
{
    // A locked bass drops the edit silently, before the slot is marked, so the attempt changes
    // nothing. This also holds for notes recorded from MIDI.
    if (! isValidStep (step) || isBassPatternLocked())
        return;

    // Bass cells have no bank index, so a bass edit counts as use of the Core bank.
    markPatternSlotUsed (DrumBank::Core, slot);
    bassPatternCells[slotIdx (slot)][idx (step)].velocity.store (clampVelocity (velocity));
}

void TolvaneAudioProcessor::setBassStepVelocity (int step, float velocity) noexcept
{
    setBassStepVelocity (activePatternSlot.load(), step, velocity);
}

void TolvaneAudioProcessor::setBassStepTimingOffset (int slot, int step, float offsetSteps) noexcept
{
    if (! isValidStep (step) || isBassPatternLocked())
        return;

    markPatternSlotUsed (DrumBank::Core, slot);
    bassPatternCells[slotIdx (slot)][idx (step)].timingOffset.store (
        clampFinite (offsetSteps, -maxEditTimingOffsetSteps, maxEditTimingOffsetSteps));
}

void TolvaneAudioProcessor::setBassStepTimingOffset (int step, float offsetSteps) noexcept
{
    setBassStepTimingOffset (activePatternSlot.load(), step, offsetSteps);
}

void TolvaneAudioProcessor::setBassStepNoteOffset (int slot, int step, int semitones) noexcept
{
    if (! isValidStep (step) || isBassPatternLocked())
        return;

    markPatternSlotUsed (DrumBank::Core, slot);
    bassPatternCells[slotIdx (slot)][idx (step)].noteOffset.store (juce::jlimit (-maxBassNoteOffset, maxBassNoteOffset, semitones));
}

void TolvaneAudioProcessor::setBassStepNoteOffset (int step, int semitones) noexcept
{
    setBassStepNoteOffset (activePatternSlot.load(), step, semitones);
}

// Every bass step of every slot, whatever the pattern lock: a new bass root keeps the absolute notes.
void TolvaneAudioProcessor::transposeBassNoteOffsets (int semitones) noexcept
{
    // Clamping makes this irreversible near the limits: an offset of 10 moved by 5 is stored as
    // 12, and moving it back by -5 gives 7.
    for (auto& slot : bassPatternCells)
        for (auto& cell : slot)
            cell.noteOffset.store (juce::jlimit (-maxBassNoteOffset, maxBassNoteOffset, cell.noteOffset.load() + semitones));
}

//============================================================================== beatbox retriggers
void TolvaneAudioProcessor::setBeatboxRetriggerEvent (int slot, int lane, int step, int index, float velocity, float offsetSteps) noexcept
{
    // A valid event is stored without marking the slot as used, and its timing may go up to the
    // wide limit.
    if (! isValidRetrigger (lane, step, index))
        return;

    auto& cell = beatboxRetriggerCells[slotIdx (slot)][idx (lane)][idx (step)][0];
    cell.velocity.store (clampVelocity (velocity));
    cell.timingOffset.store (clampStoredPatternTimingOffset (offsetSteps));
}

float TolvaneAudioProcessor::getBeatboxRetriggerVelocity (int slot, int lane, int step, int index) const noexcept
{
    if (! isValidRetrigger (lane, step, index))
        return 0.0f;

    return beatboxRetriggerCells[slotIdx (slot)][idx (lane)][idx (step)][0].velocity.load();
}

float TolvaneAudioProcessor::getBeatboxRetriggerTimingOffsetSteps (int slot, int lane, int step, int index) const noexcept
{
    if (! isValidRetrigger (lane, step, index))
        return 0.0f;

    return beatboxRetriggerCells[slotIdx (slot)][idx (lane)][idx (step)][0].timingOffset.load();
}

//============================================================================== slot operations
void TolvaneAudioProcessor::clearPatternSlot (int slot)
{
    clearPatternSlot (DrumBank::Core, slot);
}

// Empties one slot of a bank and stores the live macro values with it; the enabled flag is left alone.
// A pattern-locked bass keeps its steps.
void TolvaneAudioProcessor::clearPatternSlot (DrumBank bank, int slot)
{
    const auto b = bankIdx (bank);
    const auto s = slotIdx (slot);

    // Written directly because setStepVelocity would enable the slot.
    for (auto& lane : patternCells[b][s])
        for (auto& cell : lane)
        {
            cell.velocity.store (0.0f);
            cell.timingOffset.store (0.0f);
        }

    patternStepGrids[b][s].store (static_cast<int> (PatternStepGrid::Straight));
    setGrooveMacroStateToCurrent (bank, slot);

    // Retriggers and bass belong to Core, so clearing the Shadow bank must stop here or it would
    // erase them too.
    if (isShadowBank (bank))
        return;

    for (auto& lane : beatboxRetriggerCells[s])
        for (auto& hits : lane)
            for (auto& hit : hits)
            {
                hit.velocity.store (0.0f);
                hit.timingOffset.store (0.0f);
            }

    if (! isBassPatternLocked())
        for (auto& cell : bassPatternCells[s])
        {
            cell.velocity.store (0.0f);
            cell.timingOffset.store (0.0f);
            cell.noteOffset.store (0);
        }
}

void TolvaneAudioProcessor::clearGroove()
{
    // Read once, so that both banks clear the same slot even if the active one changes in between.
    const auto slot = activePatternSlot.load();
    clearPatternSlot (DrumBank::Core, slot);
    clearPatternSlot (DrumBank::Shadow, slot);
}

// Copies a whole slot of a bank, grid and macro state included, and enables the destination.
// The bass is copied whatever its lock, since the copy builds a new slot rather than regenerating one.
void TolvaneAudioProcessor::copyPatternSlot (DrumBank bank, int sourceSlot, int destinationSlot) noexcept
{
    const auto b = bankIdx (bank);
    const auto from = slotIdx (sourceSlot);
    const auto to = slotIdx (destinationSlot);

    for (size_t lane = 0; lane < static_cast<size_t> (numLanes); ++lane)
        for (size_t step = 0; step < static_cast<size_t> (numSteps); ++step)
            copyCell (patternCells[b][from][lane][step], patternCells[b][to][lane][step]);

    patternStepGrids[b][to].store (patternStepGrids[b][from].load());
    setGrooveMacroState (bank, static_cast<int> (to), getGrooveMacroState (bank, static_cast<int> (from)));

    // A Shadow copy leaves the destination's retriggers and bass untouched, as those go with Core.
    if (! isShadowBank (bank))
    {
        for (size_t lane = 0; lane < static_cast<size_t> (numLanes); ++lane)
            for (size_t step = 0; step < static_cast<size_t> (numSteps); ++step)
                copyCell (beatboxRetriggerCells[from][lane][step][0], beatboxRetriggerCells[to][lane][step][0]);

        for (size_t step = 0; step < static_cast<size_t> (numSteps); ++step)
        {
            const auto& source = bassPatternCells[from][step];
            auto& destination = bassPatternCells[to][step];
            copyCell (source, destination);
            // copyCell carries velocity and timing only, so without this line the copied bass
            // would play the destination's old notes.
            destination.noteOffset.store (source.noteOffset.load());
        }
    }

    // Set directly, since markPatternSlotUsed would replace the macro state just copied with the
    // live values when the slot was not yet enabled. Coming last, it enables an empty slot only
    // once its contents are in place.
    patternSlotEnabled[to].store (true);
}

// Takes the bass and retriggers along but not the Shadow cells, which need a call of their own.
void TolvaneAudioProcessor::copyPatternSlot (int sourceSlot, int destinationSlot) noexcept
{
    copyPatternSlot (DrumBank::Core, sourceSlot, destinationSlot);
}
