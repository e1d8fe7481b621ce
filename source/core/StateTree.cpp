/*
 * Turns the plugin's state into one ValueTree and back, and wraps that tree as the host's binary
 * chunk. createStateTree starts from the parameters' own tree and lets the pattern, sample and
 * scene writers add their children; applyStateTree copies and migrates an incoming tree, runs the
 * matching readers, then makes the copy the parameters' tree. Because those children stay in that
 * tree, each writer removes its old child before adding a new one. Pattern data lives in atomics,
 * which are loaded and stored one by one, and the readers fill gaps with defaults.
 */
#include "core/PluginProcessor.h"

#include "core/StateValues.h"

using namespace tolvane;
using namespace tolvane::state;

namespace
{
    const juce::Identifier parametersType ("PARAMETERS");
    const juce::Identifier patternBanksType ("PATTERN_BANKS"), shadowPatternBanksType ("SHADOW_PATTERN_BANKS");
    const juce::Identifier songArrangementType ("SONG_ARRANGEMENT");
    const juce::Identifier bankType ("BANK"), laneType ("LANE"), bassType ("BASS");
    const juce::Identifier legacyPatternType ("PATTERN"), legacyBassPatternType ("BASS_PATTERN");
    const juce::Identifier scenesType ("SCENES");

    const juce::Identifier presetNameKey ("presetName"), tempoHalfKey ("tempoHalfEnabled");
    const juce::Identifier densityKey ("density"), humanizeKey ("humanize"), accentKey ("accent");
    const juce::Identifier indexKey ("index"), enabledKey ("enabled"), gridKey ("grid");
    const juce::Identifier macroDensityKey ("macroDensity"), macroHumanizeKey ("macroHumanize"), macroAccentKey ("macroAccent");
    const juce::Identifier lengthKey ("length"), activeKey ("active");
    const juce::Identifier selectedLaneKey ("selectedLane"), selectedShadowLaneKey ("selectedShadowLane");
    const juce::Identifier idKey ("id"), valueKey ("value");

    // Per-step keys: velocity, offset, retrigger velocity and offset, bass note; song bar slots.
    struct StepKeys
    {
        std::array<juce::Identifier, numSteps> s = makeIndexedKeys<numSteps> ("s");
        std::array<juce::Identifier, numSteps> o = makeIndexedKeys<numSteps> ("o");
        // The 0 in rv0_ and ro0_ matches retrigger index 0, the only one written and read here.
        std::array<juce::Identifier, numSteps> rv = makeIndexedKeys<numSteps> ("rv0_");
        std::array<juce::Identifier, numSteps> ro = makeIndexedKeys<numSteps> ("ro0_");
        std::array<juce::Identifier, numSteps> n = makeIndexedKeys<numSteps> ("n");
        std::array<juce::Identifier, numSongBars> b = makeIndexedKeys<numSongBars> ("b");
    };

    const StepKeys& keys()
    {
        static const StepKeys instance;
        return instance;
    }

    // Limits applied when a bass step is read: a stored offset of 0.5 becomes 0.24. Writing stores
    // the live values unchanged.
    constexpr float maxBassTimingOffset = 0.24f;
    constexpr int maxBassNoteOffset = 12;

    size_t at (int value) noexcept { return static_cast<size_t> (value); }

    // Reads a child's index property; a missing one is its position among its parent's children.
    int readIndex (const juce::ValueTree& node, int position, int low, int high)
    {
        // The position is limited before it serves as the default, so it is itself a legal index:
        // in a range of 0 to 3, a sixth child without an index gets 3.
        return readInt (node, indexKey, juce::jlimit (low, high, position), low, high);
    }

    // The key names are arguments because the same three values sit under density, humanize and
    // accent on the state root but under the macro names on a bank. Each missing value falls back
    // on its own.
    GrooveMacroState readMacroState (const juce::ValueTree& node, const juce::Identifier& densityId,
                                     const juce::Identifier& humanizeId, const juce::Identifier& accentId,
                                     const GrooveMacroState& fallback)
    {
        return { clampFloat (readFloat (node, densityId, fallback.density.load()), 0.0f, 1.0f),
                 clampFloat (readFloat (node, humanizeId, fallback.humanize.load()), 0.0f, 1.0f),
                 clampFloat (readFloat (node, accentId, fallback.accent.load()), 0.0f, 1.0f) };
    }

    void writeMacroState (juce::ValueTree& node, const GrooveMacroState& macro)
    {
        writeFloat (node, macroDensityKey, macro.density.load());
        writeFloat (node, macroHumanizeKey, macro.humanize.load());
        writeFloat (node, macroAccentKey, macro.accent.load());
    }

    // Stored pan modes of 2 or more (retired spatial modes) become Binaural. A parameter value that is no
    // finite number is dropped, so the parameter takes its default; one stored as text becomes the number it
    // reads as. The walk stops at the deepest nesting a state can have.
    void migrateLegacyPanModeState (juce::ValueTree node, int depth = 0)
    {
        // node is passed by value but shares its data with the caller's tree, so the edits below
        // reach the copy made in applyStateTree.
        if (! node.isValid() || depth > maxTreeDepth)
            return;

        // The framework would parse a parameter's text itself; it is handed the number read safely here.
        const bool panMode = node.getProperty (idKey).toString() == "pan_mode";
        // A pan_mode node counts whatever its type; other nodes must be PARAM, so a value property
        // elsewhere in the tree is not touched.
        if ((panMode || node.hasType ("PARAM")) && node.hasProperty (valueKey))
        {
            const auto value = readNumber (node.getProperty (valueKey));

            // Tested as a float, since a double such as 1e39 is finite but too large for one. For
            // the pan mode the rounded number decides: 1.5 counts as 2 and becomes 1, while 1.4
            // stays 1.4.
            if (! std::isfinite (static_cast<float> (value)))
                node.removeProperty (valueKey, nullptr);
            else if (panMode && std::round (value) >= 2.0)
                node.setProperty (valueKey, 1.0, nullptr);
            else if (node.getProperty (valueKey).isString())
                node.setProperty (valueKey, value, nullptr);
        }

        // The recursion also reaches the states held inside SCENES, so stored scenes are migrated
        // with the state that carries them.
        for (auto child : node)
            migrateLegacyPanModeState (child, depth + 1);
    }
}

//============================================================================== building and applying
bool TolvaneAudioProcessor::isStateTree (const juce::ValueTree& tree)
{
    return tree.isValid() && tree.hasType (parametersType);
}

juce::ValueTree TolvaneAudioProcessor::createStateTree (bool includeScenes)
{
    auto state = parameters.copyState();

    writePatternState (state);
    writeSampleState (state);

    // The parameters' tree can still hold the SCENES child of an applied chunk. Without the
    // removal, a snapshot stored in a scene slot would carry scenes itself.
    if (includeScenes)
        writeSceneState (state);
    else
        state.removeChild (state.getChildWithName (scenesType), nullptr);

    state.setProperty (presetNameKey, getCurrentPresetName(), nullptr);
    state.setProperty (tempoHalfKey, isTempoHalved(), nullptr);
    return state;
}

// A tree that is not a state (another root, or nothing at all) changes nothing: the reader would otherwise
// reset every part that the tree lacks.
void TolvaneAudioProcessor::applyStateTree (const juce::ValueTree& tree, bool includeScenes)
{
    if (! isStateTree (tree))
        return;

    // A generated groove is never written into the state that replaces the one it was made for.
    const juce::ScopedLock stateLock (stateApplyLock);
    // Goes up once for every accepted tree, even one equal to the current state; a rejected tree
    // has returned above and leaves it alone.
    ++stateApplySerial;

    // The copy protects the caller's tree, such as a stored scene: migration edits the nodes, and
    // replaceState makes them the live tree, where later parameter changes would otherwise alter
    // the scene.
    auto copy = tree.createCopy();
    migrateLegacyPanModeState (copy);

    readPatternState (copy);
    readSampleState (copy);

    if (includeScenes)
        readSceneState (copy);

    parameters.replaceState (copy);

    setCurrentPresetNameInternal (copy.getProperty (presetNameKey, "-- init --").toString());
    setTempoHalved (readBool (copy, tempoHalfKey, false));
}

//============================================================================== pattern children
void TolvaneAudioProcessor::writePatternState (juce::ValueTree& state) const
{
    const auto& k = keys();
    juce::ValueTree coreBanks (patternBanksType), shadowBanks (shadowPatternBanksType), song (songArrangementType);

    song.setProperty (lengthKey, arrangementBarCount.load(), nullptr);
    song.setProperty (activeKey, activePatternSlot.load(), nullptr);
    song.setProperty (selectedLaneKey, selectedLanes[0].load(), nullptr);
    song.setProperty (selectedShadowLaneKey, selectedLanes[1].load(), nullptr);
    for (size_t bar = 0; bar < numSongBars; ++bar)
        song.setProperty (k.b[bar], arrangementBarSlots[bar].load(), nullptr);

    for (int slot = 0; slot < numPatternSlots; ++slot)
    {
        const auto s = at (slot);
        juce::ValueTree coreBank (bankType), shadowBank (bankType);

        coreBank.setProperty (indexKey, slot, nullptr);
        coreBank.setProperty (enabledKey, patternSlotEnabled[s].load(), nullptr);
        coreBank.setProperty (gridKey, patternStepGrids[0][s].load(), nullptr);
        writeMacroState (coreBank, grooveMacroStates[0][s]);

        // No enabled flag here: patternSlotEnabled has one entry per slot for both banks and
        // travels with the core bank.
        shadowBank.setProperty (indexKey, slot, nullptr);
        shadowBank.setProperty (gridKey, patternStepGrids[1][s].load(), nullptr);
        writeMacroState (shadowBank, grooveMacroStates[1][s]);

        for (int lane = 0; lane < numLanes; ++lane)
        {
            const auto l = at (lane);
            juce::ValueTree coreLane (laneType), shadowLane (laneType);
            coreLane.setProperty (indexKey, lane, nullptr);
            shadowLane.setProperty (indexKey, lane, nullptr);

            for (size_t step = 0; step < numSteps; ++step)
            {
                const auto& cell = patternCells[0][s][l][step];
                // Retriggers have no bank dimension, so they are stored for the core lanes only.
                const auto& retrigger = beatboxRetriggerCells[s][l][step][0];
                writeFloat (coreLane, k.s[step], cell.velocity.load());
                writeFloat (coreLane, k.o[step], cell.timingOffset.load());
                writeFloat (coreLane, k.rv[step], retrigger.velocity.load());
                writeFloat (coreLane, k.ro[step], retrigger.timingOffset.load());

                const auto& shadowCell = patternCells[1][s][l][step];
                writeFloat (shadowLane, k.s[step], shadowCell.velocity.load());
                writeFloat (shadowLane, k.o[step], shadowCell.timingOffset.load());
            }

            coreBank.appendChild (coreLane, nullptr);
            shadowBank.appendChild (shadowLane, nullptr);
        }

        juce::ValueTree bass (bassType);
        for (size_t step = 0; step < numSteps; ++step)
        {
            const auto& cell = bassPatternCells[s][step];
            writeFloat (bass, k.s[step], cell.velocity.load());
            writeFloat (bass, k.o[step], cell.timingOffset.load());
            bass.setProperty (k.n[step], cell.noteOffset.load(), nullptr);
        }

        // The bass goes last so that child positions 0 to numLanes - 1 match the lanes, which is
        // what readIndex falls back on.
        coreBank.appendChild (bass, nullptr);
        coreBanks.appendChild (coreBank, nullptr);
        shadowBanks.appendChild (shadowBank, nullptr);
    }

    // An old child left in place would be found first by getChildWithName and hide the new one.
    for (auto& node : { coreBanks, shadowBanks, song })
    {
        state.removeChild (state.getChildWithName (node.getType()), nullptr);
        state.appendChild (node, nullptr);
    }

    // readPatternState uses these older children only when no PATTERN_BANKS child exists, and one
    // has just been added, so they would be stale weight.
    state.removeChild (state.getChildWithName (legacyPatternType), nullptr);
    state.removeChild (state.getChildWithName (legacyBassPatternType), nullptr);
}

// Overwrites all steps of one lane; a missing value reads as 0, which gives a step with no
// velocity and no offset. Two nodes with the same index do not merge: the later one replaces every
// step.
void TolvaneAudioProcessor::readPatternLane (const juce::ValueTree& node, DrumBank bank, int slot, int position)
{
    const auto& k = keys();
    const auto lane = readIndex (node, position, 0, numLanes - 1);
    const auto shadow = isShadowBank (bank);

    for (int step = 0; step < numSteps; ++step)
    {
        const auto i = at (step);
        auto& cell = patternCells[at (bankIndex (bank))][at (slot)][at (lane)][i];
        cell.velocity.store (clampVelocity (readFloat (node, k.s[i], 0.0f)));
        cell.timingOffset.store (clampStoredPatternTimingOffset (readFloat (node, k.o[i], 0.0f)));

        if (! shadow)
            setBeatboxRetriggerEvent (slot, lane, step, 0, readFloat (node, k.rv[i], 0.0f), readFloat (node, k.ro[i], 0.0f));
    }
}

void TolvaneAudioProcessor::readBassPattern (const juce::ValueTree& node, int slot)
{
    const auto& k = keys();

    for (size_t step = 0; step < numSteps; ++step)
    {
        auto& cell = bassPatternCells[at (slot)][step];
        cell.velocity.store (clampVelocity (readFloat (node, k.s[step], 0.0f)));
        cell.timingOffset.store (clampFloat (readFloat (node, k.o[step], 0.0f), -maxBassTimingOffset, maxBassTimingOffset));
        cell.noteOffset.store (readInt (node, k.n[step], 0, -maxBassNoteOffset, maxBassNoteOffset));
    }
}

void TolvaneAudioProcessor::readPatternState (const juce::ValueTree& state)
{
    // Taken before the loop below overwrites the macros of every slot.
    const auto live = getCurrentGrooveMacroState();
    // Macros fall back in steps: the bank's own value, then the root's, then the live one. With
    // 0.7 as root density, a Core bank without macroDensity gets 0.7, and so does a Shadow bank
    // without it whose Core bank has none.
    const auto defaultMacro = readMacroState (state, densityKey, humanizeKey, accentKey, live);

    for (int slot = 0; slot < numPatternSlots; ++slot)
    {
        clearPatternSlot (DrumBank::Core, slot);
        clearPatternSlot (DrumBank::Shadow, slot);
        patternSlotEnabled[at (slot)].store (slot == 0);
        setGrooveMacroState (DrumBank::Core, slot, defaultMacro);
        setGrooveMacroState (DrumBank::Shadow, slot, defaultMacro);
    }

    for (auto& barSlot : arrangementBarSlots)
        barSlot.store (0);

    arrangementBarCount.store (4);
    activePatternSlot.store (0);
    for (auto& lane : selectedLanes)
        lane.store (0);

    const auto coreBanks = state.getChildWithName (patternBanksType);

    if (! coreBanks.isValid())
    {
        // The single-slot form of older states: lanes and bass of slot 0 only.
        int position = 0;
        for (const auto& lane : state.getChildWithName (legacyPatternType))
            readPatternLane (lane, DrumBank::Core, 0, position++);

        const auto bass = state.getChildWithName (legacyBassPatternType);
        if (bass.isValid())
            readBassPattern (bass, 0);

        // The song and the shadow banks are not looked up on this path and keep the values set
        // above.
        return;
    }

    int bankPosition = 0;
    for (const auto& bank : coreBanks)
    {
        const auto slot = readIndex (bank, bankPosition++, 0, numPatternSlots - 1);
        // Slot 0 is enabled whatever the tree says, so the slot that serves as default for the
        // song bars and the active pattern is an enabled one.
        patternSlotEnabled[at (slot)].store (slot == 0 || readBool (bank, enabledKey, false));
        patternStepGrids[0][at (slot)].store (readInt (bank, gridKey, 0, 0, 1));
        setGrooveMacroState (DrumBank::Core, slot, readMacroState (bank, macroDensityKey, macroHumanizeKey, macroAccentKey, defaultMacro));

        int position = 0;
        for (const auto& child : bank)
        {
            if (child.hasType (laneType))
                readPatternLane (child, DrumBank::Core, slot, position);
            else if (child.hasType (bassType))
                readBassPattern (child, slot);

            // Counts every child, whatever its type, so a lane's fallback index is its place among
            // all children of the bank.
            ++position;
        }
    }

    const auto song = state.getChildWithName (songArrangementType);
    if (song.isValid())
    {
        arrangementBarCount.store (readInt (song, lengthKey, 4, 1, numSongBars));
        activePatternSlot.store (readInt (song, activeKey, 0, 0, numPatternSlots - 1));
        selectedLanes[0].store (readInt (song, selectedLaneKey, 0, 0, numLanes - 1));
        selectedLanes[1].store (readInt (song, selectedShadowLaneKey, 0, 0, numLanes - 1));

        for (size_t bar = 0; bar < numSongBars; ++bar)
            arrangementBarSlots[bar].store (readInt (song, keys().b[bar], 0, 0, numPatternSlots - 1));
    }

    // Has to follow the core banks: a shadow macro that is missing takes the value its slot's Core
    // bank has just received.
    bankPosition = 0;
    for (const auto& bank : state.getChildWithName (shadowPatternBanksType))
    {
        const auto slot = readIndex (bank, bankPosition++, 0, numPatternSlots - 1);
        patternStepGrids[1][at (slot)].store (readInt (bank, gridKey, 0, 0, 1));
        setGrooveMacroState (DrumBank::Shadow, slot,
                             readMacroState (bank, macroDensityKey, macroHumanizeKey, macroAccentKey,
                                             getGrooveMacroState (DrumBank::Core, slot)));

        int position = 0;
        for (const auto& child : bank)
        {
            if (child.hasType (laneType))
                readPatternLane (child, DrumBank::Shadow, slot, position);

            ++position;
        }
    }
}

//============================================================================== host chunk
void TolvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = createStateTree (true).createXml())
        copyXmlToBinary (*xml, destData);
}

// Same acceptance as the framework's binary reader (magic word, a length above 0, at most the bytes given),
// with the nesting check in front of the parser. A chunk that is not a state changes nothing.
void TolvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356;

    // The order matters: the size is tested before the first four bytes are read. The header takes
    // 8 bytes, magic word and length, so a chunk of exactly 8 holds no text.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return;

    // Lengths from 0x80000000 up turn negative in the cast and are rejected along with 0.
    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (length <= 0)
        return;

    // The smaller of the two lengths counts: a chunk of 100 bytes that announces 500 gives 92
    // bytes of text, and bytes after the announced length are ignored.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data) + 8, juce::jmin (sizeInBytes - 8, length));

    if (auto xml = parseStateXml (text))
        applyStateTree (juce::ValueTree::fromXml (*xml), true);
}
