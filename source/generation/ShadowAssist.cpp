// Shadow assist: a complementary Shadow layer derived from the Core lanes, on the message thread.
#include "core/PluginProcessor.h"

#include <array>
#include <vector>

using namespace tolvane;

namespace
{
    size_t idx (int value) noexcept { return static_cast<size_t> (value); }

    // How a Shadow lane answers its Core twin: sample step (+1 forward, -1 backward, 0 a coin), bar condition,
    // probability, choke, and its sound relative to the Core lane (pan absolute when panFromCore is false).
    struct ShadowLaneSettings
    {
        int sampleDirection;
        float probability;
        LaneCondition condition;
        LaneChokeGroup choke;
        bool panFromCore;
        float pan, nudgeOffset, levelScale, toneOffset;
    };

    // Rows follow the lane index, so their order matters. With Core level 0.8, pan 0.1 and tone
    // 0.5, row 4 yields level 0.528, pan -0.1 and tone 0.62.
    constexpr std::array<ShadowLaneSettings, numLanes> shadowLaneSettings {{
        { +1, 0.62f, LaneCondition::Every2Bars, LaneChokeGroup::Off,  false,  0.0f, 0.03f, 0.72f, 0.04f },
        { +1, 0.58f, LaneCondition::EvenBars,   LaneChokeGroup::Off,  false,  0.0f, 0.03f, 0.72f, 0.04f },
        { +1, 0.74f, LaneCondition::Always,     LaneChokeGroup::Off,  true,  -0.2f, 0.03f, 0.76f, 0.04f },
        { -1, 0.70f, LaneCondition::OddBars,    LaneChokeGroup::Off,  true,   0.2f, 0.03f, 0.76f, 0.04f },
        { +1, 0.82f, LaneCondition::Always,     LaneChokeGroup::Hats, true,  -0.2f, 0.08f, 0.66f, 0.12f },
        { +1, 0.72f, LaneCondition::Every2Bars, LaneChokeGroup::Hats, true,   0.2f, 0.08f, 0.66f, 0.12f },
        {  0, 0.66f, LaneCondition::OddBars,    LaneChokeGroup::Off,  true,  -0.2f, 0.03f, 0.66f, 0.12f },
        {  0, 0.52f, LaneCondition::FillBar,    LaneChokeGroup::Off,  true,   0.2f, 0.03f, 0.66f, 0.12f },
    }};
}

// Runs before the Shadow selection is changed at the end of generateShadowAssist, so the selected
// lane read here is still the earlier one.
void TolvaneAudioProcessor::copyCoreSamplesToShadow()
{
    const auto selected = getSelectedLane (DrumBank::Shadow);

    for (int lane = 0; lane < numLanes; ++lane)
    {
        // A sound-locked Shadow lane keeps its sample.
        if (isLaneSoundLocked (DrumBank::Shadow, lane))
            continue;

        const auto id = getAssignedSampleId (DrumBank::Core, lane);

        // An id below 1 means the Core lane has no sample, so the Shadow lane is reset to match
        // instead of keeping an old one.
        if (id < 1)
        {
            SampleAssignmentEdit edit (*this);
            edit.lane (DrumBank::Shadow, lane) = LaneSampleAssignment {};
        }
        else
        {
            assignSampleToLaneInternal (DrumBank::Shadow, id, lane, false, lane == selected, id, 0);
        }
    }
}

// Grid, macro state and the cells of every Shadow lane that is not pattern-locked.
void TolvaneAudioProcessor::copyCoreSlotToShadow (int slot)
{
    // The slot is normalized once, so the grid, the macro state and the cells all refer to the
    // same slot.
    const auto s = idx (normalizePatternSlot (slot));
    const auto core = idx (bankIndex (DrumBank::Core));
    const auto shadow = idx (bankIndex (DrumBank::Shadow));

    // These two belong to the whole slot and are copied before any lock is checked, so they change
    // even when all Shadow lanes are pattern-locked.
    patternStepGrids[shadow][s].store (patternStepGrids[core][s].load());
    setGrooveMacroState (DrumBank::Shadow, static_cast<int> (s), getGrooveMacroState (DrumBank::Core, static_cast<int> (s)));

    for (int lane = 0; lane < numLanes; ++lane)
    {
        if (isLanePatternLocked (DrumBank::Shadow, lane))
            continue;

        for (size_t step = 0; step < static_cast<size_t> (numSteps); ++step)
        {
            const auto& from = patternCells[core][s][idx (lane)][step];
            auto& to = patternCells[shadow][s][idx (lane)][step];
            to.velocity.store (from.velocity.load());
            to.timingOffset.store (from.timingOffset.load());
        }
    }
}

// The single write path for derived Shadow cells. It limits velocity and timing itself, but the
// lane must already be valid because it is used directly as an index.
void TolvaneAudioProcessor::writeShadowStep (int slot, int lane, int step, float velocity, float timing)
{
    // The step wraps both ways: numSteps lands on 0 and -1 on the last step, so an answer written
    // past the end returns to the start of the same slot.
    auto& cell = patternCells[idx (bankIndex (DrumBank::Shadow))][idx (normalizePatternSlot (slot))][idx (lane)]
                             [idx (((step % numSteps) + numSteps) % numSteps)];
    cell.velocity.store (clampVelocity (velocity));
    cell.timingOffset.store (juce::jlimit (-0.24f, 0.24f, timing));
}

// Clears one Shadow lane of a slot and writes its answer to the Core cells of the same slot.
void TolvaneAudioProcessor::deriveShadowLane (int slot, int lane)
{
    // The cases below write only the steps they answer, so without this clearing, cells from an
    // earlier run or from the Core copy would remain.
    for (int step = 0; step < numSteps; ++step)
        writeShadowStep (slot, lane, step, 0.0f, 0.0f);

    // Sources are read from the Core bank, so the result does not depend on the order in which
    // Shadow lanes are derived.
    auto core = [this, slot] (int coreLane, int step) { return getStepVelocity (DrumBank::Core, slot, coreLane, step); };
    auto hit = [] (float velocity) { return velocity > 0.001f; };
    auto write = [this, slot, lane] (int step, float velocity, float timing) { writeShadowStep (slot, lane, step, velocity, timing); };

    switch (lane)
    {
        case 0: // kick ghosts on the off-beat eighths
            for (int s = 2; s < numSteps; s += 4)
                if (hit (core (0, s)))
                    write (s, 0.54f * core (0, s), 0.02f);
            break;

        case 1: // a late answer after every off-beat kick
            // The answer lands one step after its kick, at 48% of its velocity. A kick on the last
            // step is answered on step 0.
            for (int s = 0; s < numSteps; ++s)
                if (s % 4 != 0 && hit (core (0, s)))
                    write (s + 1, 0.48f * core (0, s), -0.02f);
            break;

        case 2: // backbeat echo with a pickup before it
            for (int s : { 4, 12 })
            {
                // Either Core lane can trigger the echo, and the louder one sets its level: 0.8
                // gives an echo of 0.416 and a pickup of 0.192 one step earlier.
                const auto m = juce::jmax (core (2, s), core (3, s));
                if (! hit (m))
                    continue;
                write (s, 0.52f * m, 0.01f);
                if (getStepVelocity (DrumBank::Shadow, slot, lane, s - 1) < 0.001f)
                    write (s - 1, 0.24f * m, -0.03f);
            }
            break;

        case 3:
            // Only Core lane 2 is consulted here, so a backbeat played on Core lane 3 alone is
            // echoed by Shadow lane 2 but not by this one.
            for (int s : { 4, 12 })
                if (hit (core (2, s)))
                    write (s, 0.4f * core (2, s), 0.0f);
            break;

        case 4: // off-beat hats
            for (int s = 1; s < numSteps; s += 2)
                if (hit (core (4, s)))
                    write (s, 0.56f * core (4, s), 0.04f);
            break;

        case 5:
            // Covers the last step of each beat and follows the louder of Core lanes 4 and 5.
            for (int s = 3; s < numSteps; s += 4)
                if (const auto m = juce::jmax (core (4, s), core (5, s)); hit (m))
                    write (s, 0.52f * m, 0.03f);
            break;

        case 6: // fills: answers the ornaments, or appears by chance where they are silent
        case 7:
        {
            const auto steps = lane == 6 ? std::vector<int> { 2, 6, 10, 14 } : std::vector<int> { 7, 15 };
            const auto chance = lane == 6 ? 0.42f : 0.34f;
            const auto floor = lane == 6 ? 0.22f : 0.18f;
            const auto scale = lane == 6 ? 0.46f : 0.4f;
            const auto timing = lane == 6 ? 0.02f : -0.02f;

            for (int s : steps)
            {
                const auto m = juce::jmax (core (6, s), core (7, s));
                // The chance is drawn only where both Core lanes are silent, and such a fill gets
                // the floor velocity. On lane 6 an ornament of 0.8 is answered at 0.368, while one
                // of 0.4 would give 0.184 and is raised to 0.22.
                if (hit (m) || nextSharedRandomFloat() < chance)
                    write (s, juce::jmax (floor, scale * m), timing);
            }
            break;
        }

        default: break;
    }
}

// Works in a fixed order: choose the slots, seed an empty Shadow bank from Core, set each lane's
// sound and parameters, then derive the patterns. Seeding has to come first, because the later
// stages change the samples and cells it copies.
void TolvaneAudioProcessor::generateShadowAssist()
{
    if (! isShadowEnabled())
        setShadowEnabled (true);

    std::vector<int> slots;
    if (readRaw (globalParameterRefs.fullTimelineGeneration, 0.0f) > 0.5f)
        for (int slot = 0; slot < numPatternSlots; ++slot)
            if (isPatternSlotEnabled (slot))
                slots.push_back (slot);
    // Covers both the single-slot mode and a timeline with no enabled slot, so the loops below
    // have at least one slot to work on.
    if (slots.empty())
        slots.push_back (normalizePatternSlot (getActivePatternSlot()));

    // One audible cell in the chosen slots or one assigned sample is enough to count as content,
    // and the remaining checks are then skipped.
    auto hasContent = false;
    for (int slot : slots)
        for (int lane = 0; lane < numLanes && ! hasContent; ++lane)
            for (int step = 0; step < numSteps && ! hasContent; ++step)
                hasContent = getStepVelocity (DrumBank::Shadow, slot, lane, step) > 0.001f;
    for (int lane = 0; lane < numLanes && ! hasContent; ++lane)
        hasContent = getAssignedSampleId (DrumBank::Shadow, lane) != 0;

    // Existing Shadow content is not overwritten by this copy. After seeding, the copied cells of
    // unlocked lanes are replaced again by deriveShadowLane, so what lasts is the grid, the macro
    // state and the samples.
    if (! hasContent)
    {
        for (int slot : slots)
            copyCoreSlotToShadow (slot);
        copyCoreSamplesToShadow();
    }

    for (int lane = 0; lane < numLanes; ++lane)
    {
        const auto& settings = shadowLaneSettings[idx (lane)];

        // The two locks are independent: the sound lock protects only the sample, while the
        // pattern lock protects the parameters below as well as the cells.
        if (! isLaneSoundLocked (DrumBank::Shadow, lane))
        {
            auto direction = settings.sampleDirection;
            if (direction == 0)
                direction = nextSharedRandomBool() ? 1 : -1;
            stepLaneSampleSimilarityInternal (DrumBank::Shadow, lane, direction, false, false);
        }

        if (! isLanePatternLocked (DrumBank::Shadow, lane))
        {
            // Pan, nudge, level and tone start from the Core values, not from the current Shadow
            // ones, so repeated runs do not add the offsets up.
            const auto coreSound = getLaneSnapshot (DrumBank::Core, lane);
            const auto coreNudge = readRaw (getLaneParameterRefs (DrumBank::Core, lane).nudge, 0.0f);
            const auto pan = settings.panFromCore ? coreSound.pan + settings.pan : settings.pan;

            setLaneProbabilityValue (DrumBank::Shadow, lane, settings.probability);
            setLaneConditionValue (DrumBank::Shadow, lane, settings.condition);
            setLaneChokeGroupValue (DrumBank::Shadow, lane, settings.choke);
            setLanePanValue (DrumBank::Shadow, lane, juce::jlimit (-1.0f, 1.0f, pan));
            setLaneNudgeValue (DrumBank::Shadow, lane, juce::jlimit (-1.0f, 1.0f, coreNudge + settings.nudgeOffset));
            setLaneLevelValue (DrumBank::Shadow, lane, juce::jlimit (0.0f, 1.0f, coreSound.level * settings.levelScale));
            setLaneToneValue (DrumBank::Shadow, lane, juce::jlimit (0.0f, 1.0f, coreSound.tone + settings.toneOffset));
        }
    }

    // Lanes 6 and 7 draw their chance fills anew for each slot, so slots with identical Core
    // patterns can still differ.
    for (int slot : slots)
        for (int lane = 0; lane < numLanes; ++lane)
            if (! isLanePatternLocked (DrumBank::Shadow, lane))
                deriveShadowLane (slot, lane);

    // Done last, so the Shadow selection follows Core whether or not anything was seeded or
    // locked.
    setSelectedLane (DrumBank::Shadow, getSelectedLane (DrumBank::Core));
}
