/*
 * Exercises the pattern store of the processor: the mapping between musical grid steps and stored
 * cells, the clamping of values and slots, and the rules for enabling, clearing, copying and
 * locking. Most tests build a fresh processor, write through its setters and read back through its
 * getters. A slot holds Core and Shadow drum cells, while bass and retrigger data go with Core.
 * Order matters in several tests, since the first user-level edit of a disabled slot records the
 * live macros, and a bass pattern lock turns later bass edits away.
 */
#include <gtest/gtest.h>

#include "TestParameters.h"

#include <cmath>
#include <limits>

using namespace tolvane;
using Processor = TolvaneAudioProcessor;
using testparams::setParameter;

namespace
{
    void expectMacroState (const GrooveMacroState& state, float density, float humanize, float accent)
    {
        EXPECT_NEAR (state.density.load(), density, 1.0e-4f);
        EXPECT_NEAR (state.humanize.load(), humanize, 1.0e-4f);
        EXPECT_NEAR (state.accent.load(), accent, 1.0e-4f);
    }

    // Fills every drum, retrigger and bass cell of a slot with non-zero data.
    void fillSlot (Processor& p, DrumBank bank, int slot)
    {
        for (int lane = 0; lane < numLanes; ++lane)
            for (int step = 0; step < numSteps; ++step)
            {
                // Velocities run from 0.5 to 0.65 over the steps, so a clear or copy that mixes up
                // steps gives a wrong value.
                p.setStepVelocity (bank, slot, lane, step, 0.5f + 0.01f * static_cast<float> (step));
                // The raw store is needed because the normal setter would cut 0.6 down to 0.24.
                p.storeStepTimingOffsetRaw (bank, slot, lane, step, 0.6f);
                // Retriggers have no bank argument, so filling Core and Shadow of one slot writes
                // the same events twice.
                p.setBeatboxRetriggerEvent (slot, lane, step, 0, 0.4f, -0.7f);
            }

        for (int step = 0; step < numSteps; ++step)
        {
            // Bass writes are refused under a pattern lock, so callers must fill the slot before
            // they set one.
            p.setBassStepVelocity (slot, step, 0.8f);
            p.setBassStepTimingOffset (slot, step, 0.1f);
            // Notes run from -6 to 9, inside the limit of 12 either way, so they come back
            // unchanged.
            p.setBassStepNoteOffset (slot, step, step - 6);
        }

        // A new slot is Straight, so Triplet makes a reset or a copy of the grid visible.
        p.setPatternStepGrid (bank, slot, PatternStepGrid::Triplet);
    }
}

TEST (PatternGrid, TripletStorageMappingAndInverse)
{
    // Twelve triplet steps share the 16 stored cells, three to each group of four, which leaves
    // cells 2, 6, 10 and 14 unused. Logical step 2 is position 2 x 4 / 3 = 2.67 and goes to cell
    // 3.
    const int storageOfLogical[] { 0, 1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15 };

    for (int k = 0; k < 12; ++k)
    {
        EXPECT_EQ (logicalGridStepToStorageStep (PatternStepGrid::Triplet, k), storageOfLogical[k]) << k;
        EXPECT_EQ (storageStepToLogicalGridStep (PatternStepGrid::Triplet, storageOfLogical[k]), k) << k;
    }

    // An unused cell reads as the step before it: cell 2 gives step 1, which maps back to cell 1.
    // Going from storage to logical and back is therefore not lossless, while the other direction
    // is.
    const int logicalOfStorage[] { 0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 10, 10, 11 };

    for (int s = 0; s < numSteps; ++s)
    {
        EXPECT_EQ (storageStepToLogicalGridStep (PatternStepGrid::Triplet, s), logicalOfStorage[s]) << s;
        EXPECT_EQ (storageStepToLogicalGridStep (PatternStepGrid::Straight, s), s) << s;
        EXPECT_EQ (logicalGridStepToStorageStep (PatternStepGrid::Straight, s), s) << s;
    }

    // The two directions clamp to different ranges. For a triplet grid 12 is a valid stored cell
    // and gives step 9, but as a logical step it is past 11 and goes to the last one, cell 15.
    const struct { PatternStepGrid grid; int step, storageToLogical, logicalToStorage; } outOfRange[] {
        { PatternStepGrid::Triplet, 20, 11, 15 },
        { PatternStepGrid::Triplet, -4, 0, 0 },
        { PatternStepGrid::Triplet, 12, 9, 15 },
        { PatternStepGrid::Straight, 20, 15, 15 },
        { PatternStepGrid::Straight, -1, 0, 0 },
    };

    for (const auto& c : outOfRange)
    {
        EXPECT_EQ (storageStepToLogicalGridStep (c.grid, c.step), c.storageToLogical) << c.step;
        EXPECT_EQ (logicalGridStepToStorageStep (c.grid, c.step), c.logicalToStorage) << c.step;
    }
}

TEST (PatternGrid, PositionsStepsAndWrapping)
{
    // Positions wrap into a bar of four quarter notes first: -0.1 becomes 3.9, and 3.9 / 0.25 =
    // 15.6 is step 15. Adding 4 to -1e-18 rounds to exactly 4, which must read as step 0 and not
    // 16. A value that is not a number also gives step 0.
    const struct { double ppq; PatternStepGrid grid; int step; } steps[] {
        { -0.1, PatternStepGrid::Straight, 15 },
        { 4.0, PatternStepGrid::Triplet, 0 },
        { 3.99, PatternStepGrid::Triplet, 11 },
        { 0.0, PatternStepGrid::Straight, 0 },
        { 0.2499, PatternStepGrid::Straight, 0 },
        { 0.25, PatternStepGrid::Straight, 1 },
        { 1.0 / 3.0, PatternStepGrid::Triplet, 1 },
        { 7.999, PatternStepGrid::Straight, 15 },
        { -4.0, PatternStepGrid::Straight, 0 },
        { -1.0e-18, PatternStepGrid::Straight, 0 },
        { std::numeric_limits<double>::quiet_NaN(), PatternStepGrid::Triplet, 0 },
    };

    for (const auto& c : steps)
        EXPECT_EQ (stepFromPpqForGrid (c.ppq, c.grid), c.step) << c.ppq;

    // The hard cases are tiny negatives, including the smallest one a double can hold, where
    // adding a bar rounds up to 4. 1e17 is an exact multiple of 4, so it wraps to 0.
    const std::pair<double, double> wraps[] { { -0.1, 3.9 }, { 4.0, 0.0 }, { 9.0, 1.0 }, { -1.0e-18, 0.0 }, { 3.5, 3.5 },
                                              { -8.0, 0.0 }, { -4.9e-324, 0.0 }, { 1.0e17, 0.0 } };

    for (const auto& [ppq, wrapped] : wraps)
    {
        const auto value = Processor::wrapPatternPpq (ppq);
        EXPECT_NEAR (value, wrapped, 1.0e-12) << ppq;
        EXPECT_GE (value, 0.0);
        // The bar end is excluded. A result of exactly 4 would yield a step one past the last
        // cell.
        EXPECT_LT (value, 4.0);
    }

    // The same position within the bar as fmod's remainder, moved up by a bar when below 0.
    for (const auto ppq : { -7.3, -0.25, -3.9999999999, 0.1, 3.999999999, 123456.789, 1.0e15 + 0.5, 2.5e-300 })
    {
        // The remainder from fmod is exact and keeps the sign of its input: -7.3 leaves -3.3, and
        // one bar up is 0.7.
        auto expected = std::fmod (ppq, 4.0);
        expected = expected < 0.0 ? expected + 4.0 : expected;
        // This compares for equality without a tolerance, so wrapping must not add rounding of its
        // own, even at 1e15 or 2.5e-300.
        EXPECT_EQ (Processor::wrapPatternPpq (ppq), expected >= 4.0 ? 0.0 : expected) << ppq;
    }

    // Step 14 is clamped to the last triplet step, 11, which begins at 11 / 3 quarter notes.
    EXPECT_NEAR (logicalGridStepToPpq (PatternStepGrid::Triplet, 14), 11.0 / 3.0, 1.0e-12);
    EXPECT_NEAR (logicalGridStepToPpq (PatternStepGrid::Triplet, 3), 1.0, 1.0e-12);
    EXPECT_DOUBLE_EQ (logicalGridStepToPpq (PatternStepGrid::Straight, 15), 3.75);
    EXPECT_DOUBLE_EQ (logicalGridStepToPpq (PatternStepGrid::Straight, -3), 0.0);
    EXPECT_DOUBLE_EQ (stepLengthPpqForGrid (PatternStepGrid::Straight), 0.25);
    EXPECT_DOUBLE_EQ (stepLengthPpqForGrid (PatternStepGrid::Triplet), 1.0 / 3.0);
    EXPECT_EQ (Processor::getPatternStepCount (PatternStepGrid::Triplet), 12);
    EXPECT_EQ (patternStepCountForGrid (PatternStepGrid::Straight), 16);

    // Only mode 2 selects triplets. The test goes by number, so reordering the modes breaks it.
    for (int mode = 0; mode < 9; ++mode)
        EXPECT_EQ (Processor::patternStepGridForRhythmMode (static_cast<GenerationRhythmMode> (mode)),
                   mode == 2 ? PatternStepGrid::Triplet : PatternStepGrid::Straight);
}

TEST (PatternGrid, SlotGridsFollowTheEditSlot)
{
    Processor p;
    p.setPatternStepGrid (DrumBank::Shadow, 3, PatternStepGrid::Triplet);

    EXPECT_EQ (p.getPatternStepGrid (DrumBank::Shadow, 3), PatternStepGrid::Triplet);
    EXPECT_EQ (p.getPatternStepGrid (DrumBank::Core, 3), PatternStepGrid::Straight);
    // Without a slot argument the getter reads the edit slot, which is not yet 3, so the count is
    // still 16.
    EXPECT_EQ (p.getPatternStepCount (DrumBank::Shadow), 16);
    // Logical step 2 lands in cell 3 on the triplet grid but stays 2 on Core's straight one.
    EXPECT_EQ (p.mapPatternGridStepToStorageStep (DrumBank::Shadow, 3, 2), 3);
    EXPECT_EQ (p.mapPatternGridStepToStorageStep (DrumBank::Core, 3, 2), 2);

    // Only the edit slot changes here; the grid set earlier now shows through the short getters.
    p.setActivePatternSlot (3);
    EXPECT_EQ (p.getPatternStepGrid (DrumBank::Shadow), PatternStepGrid::Triplet);
    EXPECT_EQ (p.getPatternStepCount (DrumBank::Shadow), 12);

    // Slot 40 is clamped to 8, the last slot, and not ignored.
    p.setPatternStepGrid (DrumBank::Core, 40, PatternStepGrid::Triplet);
    EXPECT_EQ (p.getPatternStepGrid (DrumBank::Core, 8), PatternStepGrid::Triplet);
}

TEST (PatternStore, ValuesAreClampedOnTheWayIn)
{
    Processor p;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    // The columns give three limits: velocity 0 to 1, edited timing 0.24 either way and raw timing
    // 0.96 either way. Infinity goes to the nearer limit. NaN must be turned into 0 explicitly,
    // since comparisons with it are false and it would slip through a plain clamp.
    const struct { float in, velocity, edit, raw; } cases[] {
        { 1.7f, 1.0f, 0.24f, 0.96f },
        { -0.2f, 0.0f, -0.2f, -0.2f },
        { 0.5f, 0.5f, 0.24f, 0.5f },
        { 1.5f, 1.0f, 0.24f, 0.96f },
        { -1.5f, 0.0f, -0.24f, -0.96f },
        { 0.1f, 0.1f, 0.1f, 0.1f },
        { nan, 0.0f, 0.0f, 0.0f },
        { inf, 1.0f, 0.24f, 0.96f },
        { -inf, 0.0f, -0.24f, -0.96f },
    };

    for (const auto& c : cases)
    {
        p.setStepVelocity (DrumBank::Core, 2, 5, c.in);
        p.setStepTimingOffset (DrumBank::Core, 2, 5, c.in);
        // The raw offset goes to Shadow, because in Core it would overwrite the edited offset just
        // written to lane 2, step 5, before that is read back.
        p.storeStepTimingOffsetRaw (DrumBank::Shadow, 0, 2, 5, c.in);
        // One input serves as both velocity and timing. Retrigger timing follows the wide 0.96
        // limit, not the one for edits.
        p.setBeatboxRetriggerEvent (0, 2, 5, 0, c.in, c.in);
        p.setBassStepVelocity (5, c.in);
        p.setBassStepTimingOffset (5, c.in);

        EXPECT_FLOAT_EQ (p.getStepVelocity (DrumBank::Core, 2, 5), c.velocity) << c.in;
        EXPECT_FLOAT_EQ (p.getStepTimingOffset (DrumBank::Core, 2, 5), c.edit) << c.in;
        EXPECT_FLOAT_EQ (p.getStepTimingOffset (DrumBank::Shadow, 0, 2, 5), c.raw) << c.in;
        EXPECT_FLOAT_EQ (p.getBeatboxRetriggerVelocity (0, 2, 5, 0), c.velocity) << c.in;
        EXPECT_FLOAT_EQ (p.getBeatboxRetriggerTimingOffsetSteps (0, 2, 5, 0), c.raw) << c.in;
        EXPECT_FLOAT_EQ (p.getBassStepVelocity (5), c.velocity) << c.in;
        EXPECT_FLOAT_EQ (p.getBassStepTimingOffset (5), c.edit) << c.in;
        EXPECT_FLOAT_EQ (Processor::clampVelocity (c.in), c.velocity) << c.in;
        EXPECT_FLOAT_EQ (Processor::clampStoredPatternTimingOffset (c.in), c.raw) << c.in;
    }

    // Bass notes are held to 12 either way, so 20 is stored as 12 and -13 as -12.
    const std::pair<int, int> notes[] { { 20, 12 }, { -13, -12 }, { 7, 7 }, { -12, -12 } };

    for (const auto& [in, stored] : notes)
    {
        p.setBassStepNoteOffset (0, 3, in);
        EXPECT_EQ (p.getBassStepNoteOffset (0, 3), stored) << in;
        // The short getter reads the edit slot. It agrees with slot 0 here because a new processor
        // starts there.
        EXPECT_EQ (p.getBassStepNoteOffset (3), stored) << in;
    }
}

TEST (PatternStore, SlotsAreClampedAndLanesAndStepsRangeTested)
{
    Processor p;

    // Slots are pulled into 0 to 8, so a write to 12 lands in 8 and enables it.
    p.setStepVelocity (DrumBank::Core, 12, 1, 1, 0.6f);
    EXPECT_FLOAT_EQ (p.getStepVelocity (DrumBank::Core, 8, 1, 1), 0.6f);
    EXPECT_TRUE (p.isPatternSlotEnabled (8));

    p.setStepVelocity (DrumBank::Shadow, -3, 1, 1, 0.3f);
    EXPECT_FLOAT_EQ (p.getStepVelocity (DrumBank::Shadow, 0, 1, 1), 0.3f);
    // Reads clamp as writes do: -7 finds what was written through -3.
    EXPECT_FLOAT_EQ (p.getStepVelocity (DrumBank::Shadow, -7, 1, 1), 0.3f);

    p.setBassStepNoteOffset (30, 4, 5);
    EXPECT_EQ (p.getBassStepNoteOffset (8, 4), 5);

    // Out-of-range lanes, steps and retrigger indices write nothing, enable nothing and read 0.
    const std::pair<int, int> badCells[] { { 8, 0 }, { -1, 0 }, { 0, 16 }, { 0, -1 } };

    // Each pair has one coordinate just outside its range and the other valid, so the two tests
    // cannot hide each other. Unlike slots, lanes and steps are not clamped, which would move an
    // edit onto a cell the user did not touch.
    for (const auto& [lane, step] : badCells)
    {
        p.setStepVelocity (DrumBank::Core, 4, lane, step, 1.0f);
        p.setStepTimingOffset (DrumBank::Core, 4, lane, step, 0.2f);
        p.storeStepTimingOffsetRaw (DrumBank::Core, 4, lane, step, 0.2f);
        p.setBeatboxRetriggerEvent (4, lane, step, 0, 1.0f, 0.2f);
        EXPECT_EQ (p.getStepVelocity (DrumBank::Core, 4, lane, step), 0.0f);
        EXPECT_EQ (p.getStepTimingOffset (DrumBank::Core, 4, lane, step), 0.0f);
        EXPECT_EQ (p.getBeatboxRetriggerVelocity (4, lane, step, 0), 0.0f);
        EXPECT_EQ (p.getEffectiveStepVelocity (DrumBank::Core, 4, lane, step), 0.0f);
        EXPECT_EQ (p.getLaneEffectiveTimingOffsetSteps (DrumBank::Core, 4, lane, step), 0.0f);
    }

    for (const auto step : { -1, 16 })
    {
        p.setBassStepVelocity (4, step, 1.0f);
        p.setBassStepTimingOffset (4, step, 0.1f);
        p.setBassStepNoteOffset (4, step, 3);
        EXPECT_EQ (p.getBassStepVelocity (4, step), 0.0f);
        EXPECT_EQ (p.getBassStepTimingOffset (4, step), 0.0f);
        EXPECT_EQ (p.getBassStepNoteOffset (4, step), 0);
        EXPECT_EQ (p.getEffectiveBassStepVelocity (4, step), 0.0f);
        EXPECT_EQ (p.getBassEffectiveTimingOffsetSteps (4, step), 0.0f);
    }

    // A step has one retrigger, index 0. A write to index 1 must be dropped and must not end up in
    // index 0.
    p.setBeatboxRetriggerEvent (4, 0, 0, 1, 1.0f, 0.2f);
    EXPECT_EQ (p.getBeatboxRetriggerVelocity (4, 0, 0, 1), 0.0f);
    EXPECT_EQ (p.getBeatboxRetriggerVelocity (4, 0, 0, 0), 0.0f);
    // Nothing valid has been written to slot 4, so a slot that is enabled here would mean one of
    // the refused edits still marked it.
    EXPECT_FALSE (p.isPatternSlotEnabled (4));
}

TEST (PatternStore, FirstEditOfADisabledSlotEnablesItAndRecordsTheLiveMacros)
{
    Processor p;
    // All three values differ from the defaults 0.72, 0.35 and 0.55, so a recorded state cannot be
    // mistaken for an untouched one.
    setParameter (p, "density", 0.3f);
    setParameter (p, "humanize", 0.9f);
    setParameter (p, "accent", 0.1f);

    ASSERT_FALSE (p.isPatternSlotEnabled (2));
    expectMacroState (p.getGrooveMacroState (DrumBank::Shadow, 2), 0.72f, 0.35f, 0.55f);

    p.setStepVelocity (DrumBank::Shadow, 2, 0, 0, 0.8f);
    EXPECT_TRUE (p.isPatternSlotEnabled (2));
    expectMacroState (p.getGrooveMacroState (DrumBank::Shadow, 2), 0.3f, 0.9f, 0.1f);
    // Enabling covers the whole slot, but the macros are recorded only for the bank that was
    // edited, so Core keeps its defaults.
    expectMacroState (p.getGrooveMacroState (DrumBank::Core, 2), 0.72f, 0.35f, 0.55f);

    // Later edits leave the stored state alone.
    setParameter (p, "density", 0.6f);
    // The slot is already enabled, so density 0.6 must not replace the recorded 0.3.
    p.setStepVelocity (DrumBank::Shadow, 2, 1, 1, 0.8f);
    p.setStepTimingOffset (DrumBank::Shadow, 2, 1, 1, 0.1f);
    expectMacroState (p.getGrooveMacroState (DrumBank::Shadow, 2), 0.3f, 0.9f, 0.1f);

    // Each of the user-level setters marks the slot; the raw and retrigger stores do not.
    p.storeStepTimingOffsetRaw (DrumBank::Core, 5, 0, 0, 0.5f);
    p.setBeatboxRetriggerEvent (5, 0, 0, 0, 0.5f, 0.1f);
    EXPECT_FALSE (p.isPatternSlotEnabled (5));

    // Slot 5 is still disabled after the raw writes, so this edit counts as its first and records
    // the current density of 0.6.
    p.setStepTimingOffset (DrumBank::Core, 5, 0, 0, 0.1f);
    EXPECT_TRUE (p.isPatternSlotEnabled (5));
    expectMacroState (p.getGrooveMacroState (DrumBank::Core, 5), 0.6f, 0.9f, 0.1f);

    p.setBassStepNoteOffset (6, 0, 2);
    EXPECT_TRUE (p.isPatternSlotEnabled (6));
    // Bass belongs to Core, so its first edit records the macros there and leaves Shadow at the
    // defaults.
    expectMacroState (p.getGrooveMacroState (DrumBank::Core, 6), 0.6f, 0.9f, 0.1f);
    expectMacroState (p.getGrooveMacroState (DrumBank::Shadow, 6), 0.72f, 0.35f, 0.55f);
}

TEST (PatternStore, LockedBassRefusesEdits)
{
    Processor p;
    // This value is written before the lock so that there is something for the refused edits to
    // leave unchanged.
    p.setBassStepVelocity (0, 2, 0.7f);
    p.setBassLockMode (LaneLockMode::Pattern);
    ASSERT_TRUE (p.isBassPatternLocked());

    p.setBassStepVelocity (0, 2, 0.1f);
    p.setBassStepTimingOffset (0, 2, 0.2f);
    p.setBassStepNoteOffset (0, 2, 5);
    p.setBassStepVelocity (3, 1, 0.9f);
    // With two arguments this means step 7 and note 5 in the edit slot, not slot 7.
    p.setBassStepNoteOffset (7, 5);

    EXPECT_FLOAT_EQ (p.getBassStepVelocity (0, 2), 0.7f);
    EXPECT_FLOAT_EQ (p.getBassStepTimingOffset (0, 2), 0.0f);
    EXPECT_EQ (p.getBassStepNoteOffset (0, 2), 0);
    EXPECT_EQ (p.getBassStepVelocity (3, 1), 0.0f);
    // A refused edit must stop before the slot is marked, or a locked bass would still enable
    // empty slots.
    EXPECT_FALSE (p.isPatternSlotEnabled (3));

    // A Sound lock leaves the pattern open, so the same edit now succeeds and enables the slot.
    p.setBassLockMode (LaneLockMode::Sound);
    p.setBassStepVelocity (3, 1, 0.9f);
    EXPECT_FLOAT_EQ (p.getBassStepVelocity (3, 1), 0.9f);
    EXPECT_TRUE (p.isPatternSlotEnabled (3));
}

TEST (PatternStore, ClearEmptiesTheSlotButKeepsALockedBass)
{
    for (const auto bassLocked : { false, true })
    {
        Processor p;
        // Filling comes before the lock is set below; otherwise the bass would stay empty and the
        // locked case could not show that it survives.
        fillSlot (p, DrumBank::Core, 1);
        fillSlot (p, DrumBank::Shadow, 1);
        // These macros are set so that the end of the test can tell them from the live ones.
        p.setGrooveMacroState (DrumBank::Core, 1, { 0.1f, 0.2f, 0.3f });
        // Both includes the pattern lock, so it must protect the bass as Pattern does.
        p.setBassLockMode (bassLocked ? LaneLockMode::Both : LaneLockMode::Off);
        setParameter (p, "density", 0.4f);
        p.setActivePatternSlot (1);

        p.clearPatternSlot (DrumBank::Core, 1);

        for (int lane = 0; lane < numLanes; ++lane)
            for (int step = 0; step < numSteps; ++step)
            {
                EXPECT_EQ (p.getStepVelocity (DrumBank::Core, 1, lane, step), 0.0f);
                EXPECT_EQ (p.getStepTimingOffset (DrumBank::Core, 1, lane, step), 0.0f);
                EXPECT_EQ (p.getBeatboxRetriggerVelocity (1, lane, step, 0), 0.0f);
                EXPECT_EQ (p.getBeatboxRetriggerTimingOffsetSteps (1, lane, step, 0), 0.0f);
                // Shadow of the same slot is filled too, to show that clearing Core stays within
                // its bank.
                EXPECT_GT (p.getStepVelocity (DrumBank::Shadow, 1, lane, step), 0.0f);
            }

        for (int step = 0; step < numSteps; ++step)
        {
            // A locked bass keeps its velocity, timing and notes whole; an unlocked one is emptied
            // with Core.
            EXPECT_EQ (p.getBassStepVelocity (1, step), bassLocked ? 0.8f : 0.0f) << step;
            EXPECT_EQ (p.getBassStepTimingOffset (1, step), bassLocked ? 0.1f : 0.0f) << step;
            EXPECT_EQ (p.getBassStepNoteOffset (1, step), bassLocked ? step - 6 : 0) << step;
        }

        EXPECT_EQ (p.getPatternStepGrid (DrumBank::Core, 1), PatternStepGrid::Straight);
        EXPECT_EQ (p.getPatternStepGrid (DrumBank::Shadow, 1), PatternStepGrid::Triplet);
        // Clearing replaces the stored 0.1, 0.2 and 0.3 with the live macros: density 0.4 from
        // above and the defaults for the other two.
        expectMacroState (p.getGrooveMacroState (DrumBank::Core, 1), 0.4f, 0.35f, 0.55f);
        EXPECT_TRUE (p.isPatternSlotEnabled (1));
    }
}

TEST (PatternStore, ClearingShadowLeavesCoreBassAndRetriggersAndClearGrooveEmptiesBothBanks)
{
    Processor p;
    fillSlot (p, DrumBank::Core, 2);
    fillSlot (p, DrumBank::Shadow, 2);

    p.clearPatternSlot (DrumBank::Shadow, 2);
    EXPECT_EQ (p.getStepVelocity (DrumBank::Shadow, 2, 3, 3), 0.0f);
    // Retriggers and bass go with Core, so clearing Shadow must not touch them.
    EXPECT_GT (p.getBeatboxRetriggerVelocity (2, 3, 3, 0), 0.0f);
    EXPECT_GT (p.getBassStepVelocity (2, 3), 0.0f);
    EXPECT_GT (p.getStepVelocity (DrumBank::Core, 2, 3, 3), 0.0f);

    // Shadow was just emptied and is filled again, or the check after clearGroove would pass
    // without proving anything.
    fillSlot (p, DrumBank::Shadow, 2);
    p.setActivePatternSlot (2);
    // Takes no slot: it clears both banks of the edit slot, which is why slot 2 is selected first.
    p.clearGroove();
    EXPECT_EQ (p.getStepVelocity (DrumBank::Shadow, 2, 3, 3), 0.0f);
    EXPECT_EQ (p.getStepVelocity (DrumBank::Core, 2, 3, 3), 0.0f);
    EXPECT_EQ (p.getBassStepVelocity (2, 3), 0.0f);
    // An emptied slot stays enabled; clearing does not switch it off.
    EXPECT_TRUE (p.isPatternSlotEnabled (2));

    // A disabled slot stays disabled when cleared.
    p.clearPatternSlot (DrumBank::Core, 7);
    EXPECT_FALSE (p.isPatternSlotEnabled (7));
}

TEST (PatternStore, CopyTakesEverythingIgnoresTheBassLockAndEnablesTheDestination)
{
    Processor p;
    fillSlot (p, DrumBank::Core, 0);
    fillSlot (p, DrumBank::Shadow, 0);
    p.setGrooveMacroState (DrumBank::Core, 0, { 0.1f, 0.2f, 0.3f });
    // The lock is set only after the source is filled. It stays on for all copies below, which
    // still have to write bass data.
    p.setBassLockMode (LaneLockMode::Pattern);

    ASSERT_FALSE (p.isPatternSlotEnabled (4));
    // Without a bank this copies Core only, so Shadow of slot 4 keeps its straight grid and empty
    // cells.
    p.copyPatternSlot (0, 4);

    EXPECT_TRUE (p.isPatternSlotEnabled (4));
    EXPECT_EQ (p.getPatternStepGrid (DrumBank::Core, 4), PatternStepGrid::Triplet);
    EXPECT_EQ (p.getPatternStepGrid (DrumBank::Shadow, 4), PatternStepGrid::Straight);
    expectMacroState (p.getGrooveMacroState (DrumBank::Core, 4), 0.1f, 0.2f, 0.3f);

    for (int lane = 0; lane < numLanes; ++lane)
        for (int step = 0; step < numSteps; ++step)
        {
            EXPECT_EQ (p.getStepVelocity (DrumBank::Core, 4, lane, step), p.getStepVelocity (DrumBank::Core, 0, lane, step));
            // An offset of 0.6 is beyond the 0.24 edit limit, so a copy made through the normal
            // setter would arrive cut down.
            EXPECT_FLOAT_EQ (p.getStepTimingOffset (DrumBank::Core, 4, lane, step), 0.6f);
            EXPECT_FLOAT_EQ (p.getBeatboxRetriggerVelocity (4, lane, step, 0), 0.4f);
            EXPECT_FLOAT_EQ (p.getBeatboxRetriggerTimingOffsetSteps (4, lane, step, 0), -0.7f);
            EXPECT_EQ (p.getStepVelocity (DrumBank::Shadow, 4, lane, step), 0.0f);
        }

    for (int step = 0; step < numSteps; ++step)
    {
        EXPECT_FLOAT_EQ (p.getBassStepVelocity (4, step), 0.8f);
        EXPECT_FLOAT_EQ (p.getBassStepTimingOffset (4, step), 0.1f);
        EXPECT_EQ (p.getBassStepNoteOffset (4, step), step - 6);
    }

    // The Shadow copy moves Shadow cells only; the bass and retriggers belong to the Core bank.
    p.copyPatternSlot (DrumBank::Shadow, 0, 5);
    EXPECT_TRUE (p.isPatternSlotEnabled (5));
    // Lane 7, step 15 is the last cell, so a copy that stops early is noticed.
    EXPECT_FLOAT_EQ (p.getStepTimingOffset (DrumBank::Shadow, 5, 7, 15), 0.6f);
    EXPECT_EQ (p.getPatternStepGrid (DrumBank::Shadow, 5), PatternStepGrid::Triplet);
    EXPECT_EQ (p.getBassStepVelocity (5, 0), 0.0f);
    EXPECT_EQ (p.getBeatboxRetriggerVelocity (5, 0, 0, 0), 0.0f);

    // Copying a slot onto itself changes nothing but the flag; slots are clamped.
    p.copyPatternSlot (20, 20);
    // Slot 20 becomes 8 for source and destination alike. The copy onto itself leaves the cells
    // empty but still enables the slot.
    EXPECT_TRUE (p.isPatternSlotEnabled (8));
    EXPECT_EQ (p.getStepVelocity (DrumBank::Core, 8, 0, 0), 0.0f);
    // Source -2 is clamped to slot 0, so the filled bass arrives in slot 6 even though the lock is
    // still on.
    p.copyPatternSlot (DrumBank::Core, -2, 6);
    EXPECT_FLOAT_EQ (p.getBassStepVelocity (6, 9), 0.8f);
}
