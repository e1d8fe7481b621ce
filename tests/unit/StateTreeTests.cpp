/*
 * Checks that a Processor's state survives being saved to a binary chunk, restored and saved
 * again, and fixes how partial, odd or damaged input is read. Input arrives by two routes: chunkOf
 * and restore use the binary form, while applyXml feeds hand-written XML so that single nodes and
 * attributes can be tried alone. Where a default or a cleared value is expected, the target is
 * usually given other content first, so that the result has to come from the restore. The sample
 * library tests stop the scan thread before they touch the library. No objects are shared between
 * tests; each builds its own processors and folders.
 */
#include "StateTestSupport.h"
#include "core/StateValues.h"

#include <cstring>
#include <functional>
#include <limits>

using namespace tolvane;
using namespace statetest;
using Access = StateTestAccess;

namespace
{
    // Skips the 8 header bytes and drops the closing zero, hence size - 9. The block must hold at
    // least 9 bytes or the length turns negative, so the caller asserts the size first.
    juce::String chunkText (const juce::MemoryBlock& block)
    {
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, static_cast<int> (block.getSize()) - 9);
    }

    // The path is used to look at the user's own library file, never to write it; the restore test
    // compares its presence and time stamp before and after.
    juce::String libraryStateFilePath()
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
            .getChildFile ("Library/Application Support/Tolvane Meridune/library-state.xml").getFullPathName();
    }
}

// Equality of the two saves proves that nothing is lost or reordered between them, but not that
// the restored values are right. The loops therefore compare the two processors value by value,
// and the last block compares with literal values.
TEST (StateTree, SaveRestoreSaveIsByteIdenticalAndRestoresEveryPart)
{
    // The folder has to exist for as long as chunks are restored, because a saved export folder
    // that is not on disk is not taken over. ChildReadingRules shows that rule.
    TempFolder exportFolder;
    Processor original;
    // Each fill replaces the live state and each snapshot keeps what is live at that moment. Slot
    // 0 thus gets fill 3, slot 2 gets fill 8, and fill 5 stays live, so a mix-up between scenes
    // and live state would show. Slot 1 is left empty on purpose for the check further down.
    fillEverything (original, 3, exportFolder.root);
    original.storeSceneSnapshot (0);
    fillEverything (original, 8, exportFolder.root);
    original.storeSceneSnapshot (2);
    fillEverything (original, 5, exportFolder.root);

    const auto first = chunkOf (original);

    // The framework's binary wrapper: magic, length, single-line XML with its declaration, a closing zero.
    ASSERT_GT (first.getSize(), 9u);
    const auto* bytes = static_cast<const juce::uint8*> (first.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    // The stored length counts the XML text alone: total size less 8 header bytes and 1 closing
    // zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), static_cast<juce::uint32> (first.getSize() - 9));
    EXPECT_EQ (bytes[first.getSize() - 1], 0);
    const auto text = chunkText (first);
    EXPECT_TRUE (text.startsWith ("<?xml")) << text.substring (0, 60);
    EXPECT_FALSE (text.containsChar ('\n'));

    Processor restored;
    restore (restored, first);
    const auto second = chunkOf (restored);
    // Sizes are compared first so that a lost or added node is reported as two numbers, not just
    // as unequal blocks.
    ASSERT_EQ (first.getSize(), second.getSize());
    EXPECT_TRUE (first == second);

    for (int slot = 0; slot < numPatternSlots; ++slot)
    {
        EXPECT_EQ (restored.isPatternSlotEnabled (slot), original.isPatternSlotEnabled (slot)) << slot;
        for (auto bank : { DrumBank::Core, DrumBank::Shadow })
        {
            EXPECT_EQ (restored.getPatternStepGrid (bank, slot), original.getPatternStepGrid (bank, slot));
            EXPECT_EQ (restored.getGrooveMacroState (bank, slot).accent.load(), original.getGrooveMacroState (bank, slot).accent.load());
            for (int lane = 0; lane < numLanes; ++lane)
                for (int step = 0; step < numSteps; ++step)
                {
                    // Exact comparison, not a tolerance: a velocity that came back even slightly
                    // different could be written as different text and break the byte identity.
                    ASSERT_EQ (restored.getStepVelocity (bank, slot, lane, step), original.getStepVelocity (bank, slot, lane, step));
                    ASSERT_EQ (restored.getStepTimingOffset (bank, slot, lane, step), original.getStepTimingOffset (bank, slot, lane, step));
                }
        }
        for (int step = 0; step < numSteps; ++step)
        {
            ASSERT_EQ (restored.getBassStepNoteOffset (slot, step), original.getBassStepNoteOffset (slot, step));
            ASSERT_EQ (restored.getBassStepTimingOffset (slot, step), original.getBassStepTimingOffset (slot, step));
            // Samples lane 2 and the first retrigger of each step; the other lanes are covered by
            // the byte comparison.
            ASSERT_EQ (restored.getBeatboxRetriggerTimingOffsetSteps (slot, 2, step, 0),
                       original.getBeatboxRetriggerTimingOffsetSteps (slot, 2, step, 0));
        }
    }

    // Literal values that belong to fill 5. Comparing with the original alone would also pass if
    // both processors had stayed at their defaults.
    EXPECT_EQ (restored.getArrangementBarCount(), 7);
    EXPECT_EQ (restored.getActivePatternSlot(), 5);
    EXPECT_EQ (Access::selectedLane (restored, 0), 3);
    EXPECT_EQ (Access::selectedLane (restored, 1), 6);
    EXPECT_EQ (restored.getCurrentPresetName(), "Night Drive 5");
    EXPECT_TRUE (restored.isTempoHalved());
    EXPECT_FLOAT_EQ (testparams::rawValue (restored, "tempo"), 102.0f);
    EXPECT_TRUE (restored.hasSceneSnapshot (0));
    EXPECT_FALSE (restored.hasSceneSnapshot (1));
    EXPECT_TRUE (restored.hasSceneSnapshot (2));
    EXPECT_EQ (restored.getExportFolder(), exportFolder.root);
    EXPECT_TRUE (restored.isMidiOutputEnabled());
    EXPECT_EQ (restored.getMidiOutputChannel(), 5);
    EXPECT_EQ (restored.getCustomMidiOutputNote (3, false), 60);
    EXPECT_EQ (Access::folders (restored), Access::folders (original));
    EXPECT_EQ (Access::history (restored), Access::history (original));
    EXPECT_EQ (Access::overrides (restored), Access::overrides (original));
    // The first index picks the group: 0 for Core lanes, 1 for Shadow lanes and -1 for the bass,
    // which has the single lane 0.
    EXPECT_EQ (Access::assignment (restored, 1, 4).name, "kick shadow");
    EXPECT_EQ (Access::assignment (restored, -1, 0).detectedPitchMidi, 40);

    // Restoring the same chunk again, any number of times, changes nothing more.
    restore (restored, second);
    EXPECT_TRUE (chunkOf (restored) == first);
}

// Fixes the shape of the tree for an untouched Processor: steps at their default are still written
// out, so the node and property counts do not depend on the pattern's content.
TEST (StateTree, SavedTreeHoldsEveryNodeAndStepOfAnEmptyPattern)
{
    Processor p;
    // Passing true includes the SCENES node, which is present even when it has no children;
    // passing false leaves it out, as SceneFreeTreeAfterRestoringScenes shows.
    const auto tree = p.createStateTree (true);

    const auto core = tree.getChildWithName ("PATTERN_BANKS");
    const auto shadow = tree.getChildWithName ("SHADOW_PATTERN_BANKS");
    ASSERT_EQ (core.getNumChildren(), 9);
    ASSERT_EQ (shadow.getNumChildren(), 9);
    for (int slot = 0; slot < 9; ++slot)
    {
        // A Core bank holds 8 lanes followed by the bass, so child 8 is BASS and child 7 is the
        // last drum lane.
        ASSERT_EQ (core.getChild (slot).getNumChildren(), 9);
        EXPECT_TRUE (core.getChild (slot).getChild (8).hasType ("BASS"));
        // A Core lane has its index plus four keys for each of 16 steps, 65 in all. The bass has
        // three keys per step and no index, 48 in all.
        EXPECT_EQ (core.getChild (slot).getChild (7).getNumProperties(), 1 + 4 * 16);
        EXPECT_EQ (core.getChild (slot).getChild (8).getNumProperties(), 3 * 16);
        // A Shadow bank has the 8 lanes but no bass, and its lanes carry no retrigger keys: 1 + 2
        // * 16 = 33. Whether a slot is enabled is stored once, with the Core bank.
        ASSERT_EQ (shadow.getChild (slot).getNumChildren(), 8);
        EXPECT_EQ (shadow.getChild (slot).getChild (0).getNumProperties(), 1 + 2 * 16);
        EXPECT_FALSE (shadow.getChild (slot).hasProperty ("enabled"));
    }
    // Length, active slot and the two selected lanes, then one slot entry for each of the 16
    // possible bars, whatever the current length is.
    EXPECT_EQ (tree.getChildWithName ("SONG_ARRANGEMENT").getNumProperties(), 4 + 16);
    EXPECT_TRUE (tree.getChildWithName ("SAMPLE_LIBRARY").isValid());
    EXPECT_TRUE (tree.getChildWithName ("SCENES").isValid());
    EXPECT_EQ (tree.getChildWithName ("SCENES").getNumChildren(), 0);
    EXPECT_EQ (tree.getProperty ("presetName").toString(), "-- init --");

    // Key order within a Core lane: index, then s, o, rv0_, ro0_ per step.
    const auto lane = core.getChild (0).getChild (0);
    // The keys of step n start at position 1 + 4 * n, so rv0_0 sits at 3 and ro0_15 at 1 + 60 + 3
    // = 64. The order matters because properties become XML attributes in this order; swapping two
    // would change the saved bytes.
    EXPECT_EQ (lane.getPropertyName (0).toString(), "index");
    EXPECT_EQ (lane.getPropertyName (1).toString(), "s0");
    EXPECT_EQ (lane.getPropertyName (3).toString(), "rv0_0");
    EXPECT_EQ (lane.getPropertyName (64).toString(), "ro0_15");
}

// Every reader clamp and default of the pattern, arrangement and root nodes, one case per row.
TEST (StateTree, ReaderClampsAndDefaults)
{
    // One input document and what it must lead to. The two text parts are pasted into the XML
    // unescaped, so they have to be well formed themselves.
    struct Case
    {
        const char* name;
        const char* children;   // inside <PARAMETERS ...>
        // Goes inside the PARAMETERS start tag and may be empty.
        const char* rootAttributes;
        std::function<void (Processor&)> check;
    };

    const Case cases[] {
        { "bank index 12 fills slot 8, -3 slot 0, none its position",
          "<PATTERN_BANKS><BANK index='12' enabled='1'><LANE index='0' s0='0.5'/></BANK>"
          "<BANK index='-3'><LANE s1='0.25'/></BANK><BANK enabled='yes'/><BANK/><BANK index='4' enabled='TRUE'/></PATTERN_BANKS>",
          "", [] (Processor& p)
          {
              // Index 12 is clamped to 8 and -3 to 0. The third and fourth banks have no index and
              // use their positions, 2 and 3; the lane without an index likewise becomes lane 0.
              // Both 'yes' and 'TRUE' count as enabled, whereas a missing attribute, as in slot 3,
              // or a missing bank, as in slot 5, means disabled.
              EXPECT_FLOAT_EQ (p.getStepVelocity (DrumBank::Core, 8, 0, 0), 0.5f);
              EXPECT_FLOAT_EQ (p.getStepVelocity (DrumBank::Core, 0, 0, 1), 0.25f);
              EXPECT_TRUE (p.isPatternSlotEnabled (8));
              EXPECT_TRUE (p.isPatternSlotEnabled (2));
              EXPECT_FALSE (p.isPatternSlotEnabled (3));
              EXPECT_TRUE (p.isPatternSlotEnabled (4));
              EXPECT_FALSE (p.isPatternSlotEnabled (5));
          } },
        { "slot 0 stays enabled; grid 5 is Triplet and -1 Straight",
          "<PATTERN_BANKS><BANK index='0' enabled='0' grid='5'/><BANK index='1' grid='-1'/></PATTERN_BANKS>",
          "", [] (Processor& p)
          {
              // Slot 0 ignores enabled='0', so at least one slot is always usable after a restore.
              // Grid numbers outside the range go to the nearest end.
              EXPECT_TRUE (p.isPatternSlotEnabled (0));
              EXPECT_EQ (p.getPatternStepGrid (DrumBank::Core, 0), PatternStepGrid::Triplet);
              EXPECT_EQ (p.getPatternStepGrid (DrumBank::Core, 1), PatternStepGrid::Straight);
          } },
        { "step values are clamped; text that is no number reads 0",
          "<PATTERN_BANKS><BANK><LANE index='2' s3='1.5' o3='2' o4='-2' s5='abc' o6='nan' s7='inf' rv0_3='-1' ro0_3='5'/>"
          "<BASS s3='0.7' o3='0.5' o4='-0.5' n3='20' n4='-99999999999999' n5='3.9'/></BANK></PATTERN_BANKS>",
          "", [] (Processor& p)
          {
              // Velocities are held to 0..1, drum offsets to -0.96..0.96, bass offsets to
              // -0.24..0.24 and bass notes to -12..12. For steps, 'nan' reads 0 while 'inf' is
              // clamped to the upper limit, unlike parameters, which take their default for both.
              EXPECT_FLOAT_EQ (p.getStepVelocity (DrumBank::Core, 0, 2, 3), 1.0f);
              EXPECT_FLOAT_EQ (p.getStepTimingOffset (DrumBank::Core, 0, 2, 3), 0.96f);
              EXPECT_FLOAT_EQ (p.getStepTimingOffset (DrumBank::Core, 0, 2, 4), -0.96f);
              EXPECT_FLOAT_EQ (p.getStepVelocity (DrumBank::Core, 0, 2, 5), 0.0f);
              EXPECT_FLOAT_EQ (p.getStepTimingOffset (DrumBank::Core, 0, 2, 6), 0.0f);
              EXPECT_FLOAT_EQ (p.getStepVelocity (DrumBank::Core, 0, 2, 7), 1.0f);
              EXPECT_FLOAT_EQ (p.getBeatboxRetriggerVelocity (0, 2, 3, 0), 0.0f);
              EXPECT_FLOAT_EQ (p.getBeatboxRetriggerTimingOffsetSteps (0, 2, 3, 0), 0.96f);
              EXPECT_FLOAT_EQ (p.getBassStepTimingOffset (0, 3), 0.24f);
              EXPECT_FLOAT_EQ (p.getBassStepTimingOffset (0, 4), -0.24f);
              EXPECT_EQ (p.getBassStepNoteOffset (0, 3), 12);
              // The text is far below the range of an int, so clamping has to come before the
              // conversion for -12 to result. The next value, 3.9, shows that fractions are cut
              // off, not rounded.
              EXPECT_EQ (p.getBassStepNoteOffset (0, 4), -12);
              EXPECT_EQ (p.getBassStepNoteOffset (0, 5), 3);
          } },
        { "song length, bar slots and selected lanes are clamped",
          "<PATTERN_BANKS/><SONG_ARRANGEMENT length='40' active='11' selectedLane='9' selectedShadowLane='-2' b3='9' b4='-1'/>",
          "", [] (Processor& p)
          {
              // Upper limits are 16 bars, slot 8 and lane 7; a negative lane reads 0.
              EXPECT_EQ (p.getArrangementBarCount(), 16);
              EXPECT_EQ (p.getActivePatternSlot(), 8);
              EXPECT_FALSE (p.isPatternSlotEnabled (8)); // the edit slot is restored without enabling it
              EXPECT_EQ (Access::selectedLane (p, 0), 7);
              EXPECT_EQ (Access::selectedLane (p, 1), 0);
          } },
        { "length 0 reads 1, a missing length 4",
          "<PATTERN_BANKS/><SONG_ARRANGEMENT length='0'/>", "",
          [] (Processor& p) { EXPECT_EQ (p.getArrangementBarCount(), 1); } },
        { "missing song arrangement: four bars of slot 0",
          "<PATTERN_BANKS/>", "",
          [] (Processor& p) { EXPECT_EQ (p.getArrangementBarCount(), 4); EXPECT_EQ (p.getActivePatternSlot(), 0); } },
        { "macro states: clamped, missing from the root defaults, Shadow from the Core slot",
          "<PATTERN_BANKS><BANK index='1' macroDensity='3' macroAccent='0.2'/></PATTERN_BANKS>"
          "<SHADOW_PATTERN_BANKS><BANK index='1' macroHumanize='0.9'><LANE index='3' s2='0.4'/></BANK></SHADOW_PATTERN_BANKS>",
          "density='0.1' humanize='-4' accent='0.8'", [] (Processor& p)
          {
              // Core slot 1 has its own density, 3, clamped to 1. It has no humanize, so the
              // root's -4 is used and clamped to 0. Its own accent of 0.2 wins over the root's
              // 0.8.
              const auto core = p.getGrooveMacroState (DrumBank::Core, 1);
              EXPECT_FLOAT_EQ (core.density.load(), 1.0f);
              EXPECT_FLOAT_EQ (core.humanize.load(), 0.0f);
              EXPECT_FLOAT_EQ (core.accent.load(), 0.2f);
              // Shadow slot 1 names only humanize. Density and accent come from Core slot 1 after
              // clamping, 1.0 and 0.2, and not from the root's 0.1 and 0.8.
              const auto shadow = p.getGrooveMacroState (DrumBank::Shadow, 1);
              EXPECT_FLOAT_EQ (shadow.density.load(), 1.0f);
              EXPECT_FLOAT_EQ (shadow.humanize.load(), 0.9f);
              EXPECT_FLOAT_EQ (shadow.accent.load(), 0.2f);
              // Slot 6 has no BANK node at all and still takes the root's density.
              EXPECT_FLOAT_EQ (p.getGrooveMacroState (DrumBank::Core, 6).density.load(), 0.1f);
              EXPECT_FLOAT_EQ (p.getStepVelocity (DrumBank::Shadow, 1, 3, 2), 0.4f);
          } },
        { "without PATTERN_BANKS the song and the Shadow bank are not read",
          "<SONG_ARRANGEMENT length='7'/><SHADOW_PATTERN_BANKS><BANK><LANE s0='1'/></BANK></SHADOW_PATTERN_BANKS>", "",
          [] (Processor& p)
          {
              // The length of 7 in the input is ignored and the default of 4 bars applies.
              EXPECT_EQ (p.getArrangementBarCount(), 4);
              EXPECT_FLOAT_EQ (p.getStepVelocity (DrumBank::Shadow, 0, 0, 0), 0.0f);
          } },
        { "single-slot form fills lanes 0, 2 and 7 and the bass of slot 0",
          "<PATTERN><LANE index='0' s0='0.5'/><ANY index='2' s1='0.6'/><LANE index='9' s2='0.7' rv0_2='0.3'/></PATTERN>"
          "<BASS_PATTERN s4='0.9' n4='-5'/>", "", [] (Processor& p)
          {
              // Lanes are recognised by position in PATTERN and not by tag name, so the ANY node
              // fills lane 2. Index 9 is clamped to 7, which is why the third node lands in the
              // last lane, retrigger included.
              EXPECT_FLOAT_EQ (p.getStepVelocity (DrumBank::Core, 0, 0, 0), 0.5f);
              EXPECT_FLOAT_EQ (p.getStepVelocity (DrumBank::Core, 0, 2, 1), 0.6f);
              EXPECT_FLOAT_EQ (p.getStepVelocity (DrumBank::Core, 0, 7, 2), 0.7f);
              EXPECT_FLOAT_EQ (p.getBeatboxRetriggerVelocity (0, 7, 2, 0), 0.3f);
              EXPECT_FLOAT_EQ (p.getBassStepVelocity (0, 4), 0.9f);
              EXPECT_EQ (p.getBassStepNoteOffset (0, 4), -5);
              for (int slot = 1; slot < numPatternSlots; ++slot)
                  EXPECT_FALSE (p.isPatternSlotEnabled (slot));
          } },
        { "root properties: empty preset name and missing half tempo",
          "", "presetName=''", [] (Processor& p)
          {
              // An empty name counts as a missing one.
              EXPECT_EQ (p.getCurrentPresetName(), "-- init --");
              EXPECT_FALSE (p.isTempoHalved());
          } },
        { "pan_mode 2 and 3 restore as Binaural, at the root and in a scene",
          "<PARAM id='pan_mode' value='2.6'/><SCENES><SCENE index='1'><PARAMETERS><PARAM id='pan_mode' value='2'/></PARAMETERS>"
          "</SCENE></SCENES>", "", [] (Processor& p)
          {
              EXPECT_FLOAT_EQ (testparams::rawValue (p, "pan_mode"), 1.0f);
              // Set back to 0 so that the 1 seen after the recall must come from the scene and not
              // from the root value restored before.
              testparams::setParameter (p, "pan_mode", 0.0f);
              ASSERT_TRUE (p.recallSceneSnapshot (1));
              EXPECT_FLOAT_EQ (testparams::rawValue (p, "pan_mode"), 1.0f);
          } },
        { "exponent digit runs too long for the text reader saturate instead of wrapping",
          "<PARAM id='master_gain' value='8.5e-4294967297'/><PARAM id='tempo' value='1.0e4294967297'/>"
          "<PATTERN_BANKS><BANK><LANE index='1' s2='5e-4294967297' s3='0.5e00000000000000000000'/></BANK></PATTERN_BANKS>",
          "", [] (Processor& p)
          {
              // 4294967297 is 2^32 + 1, so an exponent kept in 32 bits would wrap to 1. 8.5e-1
              // would then read 0.85, which equals the default gain and would hide the mistake,
              // instead of the correct 0.
              EXPECT_FLOAT_EQ (testparams::rawValue (p, "master_gain"), 0.0f);
              // The number saturates to infinity, which is not finite, so the parameter takes its
              // default of 120. A wrapped exponent would have given 10.
              EXPECT_FLOAT_EQ (testparams::rawValue (p, "tempo"), 120.0f);
              EXPECT_FLOAT_EQ (p.getStepVelocity (DrumBank::Core, 0, 1, 2), 0.0f);
              // An exponent made of zeros alone is 0 however long it is, so the value stays 0.5.
              EXPECT_FLOAT_EQ (p.getStepVelocity (DrumBank::Core, 0, 1, 3), 0.5f);
          } },
        { "a parameter value that is no finite number takes the default",
          "<PARAM id='master_gain' value='nan'/><PARAM id='tempo' value='inf'/>", "", [] (Processor& p)
          {
              EXPECT_FLOAT_EQ (testparams::rawValue (p, "master_gain"), 0.85f);
              EXPECT_FLOAT_EQ (testparams::rawValue (p, "tempo"), 120.0f);
          } },
    };

    for (const auto& c : cases)
    {
        // Adds the case name to a failure message, since all rows share the same check code and
        // loop.
        SCOPED_TRACE (c.name);
        Processor p;
        TempFolder folder;
        // Gives the Processor other content before the input is applied, so that defaults have to
        // be restored and are not simply still in place.
        fillEverything (p, 1, folder.root);
        // Starts from the opposite of what the pan_mode case expects, so the value 1 can only come
        // from the input.
        testparams::setParameter (p, "pan_mode", 0.0f);
        applyXml (p, juce::String ("<PARAMETERS ") + c.rootAttributes + ">" + c.children + "</PARAMETERS>");
        c.check (p);
    }
}

TEST (StateTree, NumbersWithHugeExponentsReadAsTheirLimit)
{
    const auto inf = std::numeric_limits<double>::infinity();
    // Expected values are exact: finite results are representable in double and float alike, and
    // overflow gives an infinity with the sign of the number. Too small a number gives 0.
    const struct { const char* text; double expected; } cases[] = {
        { "2.5e3", 2500.0 },
        { "1e0000000000000000003", 1000.0 },        // leading zeros of an exponent do not count
        { "1.5E+3", 1500.0 },
        { "1e98888888888888888888", inf },
        { "-7.e98888888888888888888", -inf },
        { "3e-98888888888888888888", 0.0 },
        { "1e99999", inf },
        { "1e2147483648", inf },                    // past the range of an int
        { "1e4294967297", inf },
        { "0.25 e98888888888888888888", 0.25 },     // not an exponent of the number
        { "e98888888888888888888", 0.0 },
    };

    for (const auto& c : cases)
    {
        // Tests the number reader directly, then the same text through a tree property, where the
        // result is narrowed to float.
        EXPECT_EQ (state::readNumber (juce::var (juce::String (c.text))), c.expected) << c.text;
        juce::ValueTree tree ("T");
        tree.setProperty ("v", juce::String (c.text), nullptr);
        // The fallback 9 is none of the expected values, so a reader that wrongly fell back would
        // fail in each row.
        EXPECT_EQ (state::readFloat (tree, "v", 9.0f), static_cast<float> (c.expected)) << c.text;
    }
    // Infinity has to be clamped before it becomes an int, as that conversion is undefined in C++.
    // The result is the upper limit 5 and not the fallback 0.
    EXPECT_EQ (state::readInt (juce::ValueTree ("T").setProperty ("v", "1e98888888888888888888", nullptr), "v", 0, -5, 5), 5);
}

TEST (StateTree, BinauralAndStereoPanModesRoundTrip)
{
    for (const auto mode : { 0.0f, 1.0f })
    {
        Processor p;
        testparams::setParameter (p, "pan_mode", mode);
        const auto chunk = chunkOf (p);

        Processor restored;
        // Starts from the other mode, so the restore has to change the value in both rounds.
        testparams::setParameter (restored, "pan_mode", 1.0f - mode);
        restore (restored, chunk);
        EXPECT_FLOAT_EQ (testparams::rawValue (restored, "pan_mode"), mode);
    }
}

// A chunk or tree that is not a state, whatever its form, leaves the whole present state as it was.
TEST (StateTree, RejectedInputChangesNothing)
{
    TempFolder folder;
    Processor p;
    fillEverything (p, 2, folder.root);
    p.storeSceneSnapshot (3);
    // A full save serves as the reference; comparing later saves with it covers the live state,
    // the library and the stored scene together.
    const auto before = chunkOf (p);

    // 200000 open tags without an end. A parser that calls itself per level would need stack for
    // each of them, so this has to be turned away before such a parse runs.
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<PARAMETERS>";

    // Builds a chunk around any text: magic, length, text, closing zero. lengthAdjust makes the
    // stored length disagree with the text without changing the bytes that follow.
    const auto withHeader = [] (const std::string& xml, juce::uint32 magic, juce::int64 lengthAdjust)
    {
        juce::MemoryOutputStream out;
        out.writeInt (static_cast<int> (magic));
        out.writeInt (static_cast<int> (static_cast<juce::int64> (xml.size()) + lengthAdjust));
        out.write (xml.data(), xml.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    };

    // Each entry breaks one layer: the header, the XML syntax, the root type, the nesting or the
    // character coding. The 13 characters of the empty PARAMETERS element less 13 give the stored
    // length 0. The bytes c0 af are a two-byte form of '/', which a lenient decoder would accept.
    // The last entry keeps a good header but has half of the bytes.
    const std::pair<const char*, juce::MemoryBlock> chunks[] {
        { "empty", juce::MemoryBlock() },
        { "eight bytes", withHeader ("", 0x21324356, 0) },
        { "wrong magic", withHeader ("<PARAMETERS/>", 0x21324357, 0) },
        { "length 0", withHeader ("<PARAMETERS/>", 0x21324356, -13) },
        { "broken XML", withHeader ("<PARAMETERS><PATTERN_BANKS>", 0x21324356, 0) },
        { "another root", withHeader ("<FOO><PATTERN_BANKS/></FOO>", 0x21324356, 0) },
        { "not XML", withHeader ("just text", 0x21324356, 0) },
        { "nested beyond any state", withHeader (deep, 0x21324356, 0) },
        { "invalid UTF-8", withHeader ("<PARAMETERS><PATTERN_BANKS/></\xff\xff\xff\xff", 0x21324356, 0) },
        { "malformed character reference", withHeader ("<PARAMETERS>&#x ?><PATTERN_BANKS/>&#x0;</PARAMETERS>", 0x21324356, 0) },
        { "overlong UTF-8", withHeader ("<PARAMETERS presetName=\"\xc0\xaf\"/>", 0x21324356, 0) },
        { "truncated", juce::MemoryBlock (before.getData(), before.getSize() / 2) },
    };

    for (const auto& [name, chunk] : chunks)
    {
        SCOPED_TRACE (name);
        restore (p, chunk);
        // Stops at the first change, because the following chunks are restored into the same
        // Processor and would be compared with a state already altered.
        ASSERT_TRUE (chunkOf (p) == before);
    }

    // Goes past the chunk reader to show that applying a tree has its own check: first an invalid
    // tree, then a valid one of another type.
    p.applyStateTree ({}, true);
    p.applyStateTree (juce::ValueTree ("SCENE"), true);
    EXPECT_TRUE (chunkOf (p) == before);
}

// Restored scenes live on in the Processor but must not slip into a tree that was asked for
// without them.
TEST (StateTree, SceneFreeTreeAfterRestoringScenes)
{
    Processor p;
    p.storeSceneSnapshot (1);
    const auto chunk = chunkOf (p);

    Processor restored;
    restore (restored, chunk);
    EXPECT_TRUE (restored.hasSceneSnapshot (1));
    EXPECT_FALSE (restored.createStateTree (false).getChildWithName ("SCENES").isValid());
}

TEST (SampleLibraryState, RestoreReplacesLibraryWithoutWritingTheUserFile)
{
    TempFolder folder;
    Processor source;
    fillEverything (source, 4, folder.root);
    const auto chunk = chunkOf (source);

    const juce::File userFile (libraryStateFilePath());
    // Both facts are taken before the restore. If the file does not exist, its modification time
    // reads as zero both times, so the test also holds on a machine without one.
    const auto existedBefore = userFile.existsAsFile();
    const auto modifiedBefore = userFile.getLastModificationTime();

    Processor p;
    // Stopped first, so that no background scan alters the library or the scan request while the
    // test works with them.
    Access::stopScanThread (p);
    // Content that the chunk does not contain; if the restore merged instead of replacing, this
    // folder would still be in the list.
    Access::setLibrary (p, { "/tmp/other" }, { "/tmp/other/x.wav" }, {}, {});
    restore (p, chunk);

    EXPECT_EQ (Access::folders (p), juce::StringArray ({ "/tmp/meridune-kits/a", "/tmp/meridune-kits/b" }));
    EXPECT_EQ (Access::favourites (p).size(), 2u);
    EXPECT_EQ (Access::history (p).front(), "/tmp/meridune-kits/b/hat.wav");
    EXPECT_EQ (Access::overrides (p).at ("/tmp/meridune-kits/a/kick.wav"), SampleContentType::Bass808);
    // The id is expected to follow from the path alone.
    EXPECT_EQ (Access::assignment (p, 0, 0).sampleId, sampleIdFromPath ("/tmp/meridune-kits/a/kick.wav"));
    EXPECT_EQ (Access::assignment (p, 0, 0).category, SampleCategory::Kick);
    EXPECT_EQ (Access::assignment (p, 0, 1).path, "");
    EXPECT_TRUE (Access::isScanRequested (p));
    EXPECT_EQ (userFile.existsAsFile(), existedBefore);
    EXPECT_EQ (userFile.getLastModificationTime(), modifiedBefore);
}

// Applies several documents in a row to one Processor, so the order counts: the first check needs
// the scan request still unset, and later documents must not inherit values from earlier ones.
TEST (SampleLibraryState, ChildReadingRules)
{
    TempFolder folder;
    const auto existing = folder.root.getFullPathName();

    Processor p;
    Access::stopScanThread (p);
    Access::setLibrary (p, { "/tmp/kept" }, {}, {}, {});
    const auto exportBefore = p.getExportFolder();

    // No library child: lanes lose their samples, the library is left alone and no scan is asked for.
    LaneSampleAssignment lane;
    lane.path = "/tmp/x.wav";
    // Gives the lane a sample so that its removal can be seen.
    Access::setAssignment (p, 1, 2, lane);
    applyXml (p, "<PARAMETERS/>");
    EXPECT_EQ (Access::assignment (p, 1, 2).path, "");
    EXPECT_EQ (Access::folders (p), juce::StringArray ({ "/tmp/kept" }));
    EXPECT_FALSE (Access::isScanRequested (p));

    applyXml (p, "<PARAMETERS><SAMPLE_LIBRARY>"
                 "<FOLDER path='/tmp/a'/><FOLDER path='/tmp/a'/><FOLDER path='relative/b'/><FOLDER path=''/>"
                 "<ASSIGNMENT lane='7' path='/tmp/s/one.wav'/><ASSIGNMENT lane='12' path='/tmp/s/two.wav' name='Two'/>"
                 "<ASSIGNMENT path='/tmp/s/zero.wav' category='closed hat' detectedPitchMidi='50'/><ASSIGNMENT lane='3'/>"
                 "<HISTORY path='/tmp/h1'/><HISTORY path='/tmp/h2'/><HISTORY path='/tmp/h1'/>"
                 "<CONTENT_OVERRIDE path='/tmp/o1' type='Unknown'/><CONTENT_OVERRIDE path='/tmp/o2' type='Rim'/>"
                 "<EXPORT_SETTINGS folder='/tmp/does/not/exist' midiOutputMap='7' midiOutputChannel='0' customMidiNote3='200'/>"
                 "</SAMPLE_LIBRARY></PARAMETERS>");

    // Of four entries one remains: the repeated path, the relative path and the empty path are
    // dropped.
    EXPECT_EQ (Access::folders (p), juce::StringArray ({ "/tmp/a" }));
    // Lane 12 is clamped to 7 and meets the entry already there; the later one wins, so the name
    // is "Two" and not "one".
    EXPECT_EQ (Access::assignment (p, 0, 7).name, "Two");
    // Without a lane number the entry goes to lane 0, and without a name it takes the file name
    // less its extension.
    EXPECT_EQ (Access::assignment (p, 0, 0).name, "zero");
    EXPECT_EQ (Access::assignment (p, 0, 0).category, SampleCategory::ClosedHat);
    EXPECT_EQ (Access::assignment (p, 0, 0).detectedPitchMidi, 50);
    EXPECT_EQ (Access::assignment (p, 0, 3).path, "");
    // A repeated path keeps its first place in the history and is not added again.
    EXPECT_EQ (Access::history (p), (std::deque<juce::String> { "/tmp/h1", "/tmp/h2" }));
    // The entry of type Unknown stores nothing, which leaves the one for Rim.
    EXPECT_EQ (Access::overrides (p).size(), 1u);
    // A folder that does not exist leaves the present export folder in place.
    EXPECT_EQ (p.getExportFolder(), exportBefore);
    // Out-of-range export settings are clamped: map 7 to 3, channel 0 to 1, note 200 to 127.
    // Absent ones take defaults, so output is off and lane 5 has note 46.
    EXPECT_EQ (static_cast<int> (p.getMidiOutputMap()), 3);
    EXPECT_EQ (p.getMidiOutputChannel(), 1);
    EXPECT_FALSE (p.isMidiOutputEnabled());
    EXPECT_EQ (p.getCustomMidiOutputNote (3, false), 127);
    EXPECT_EQ (p.getCustomMidiOutputNote (5, false), 46);
    EXPECT_TRUE (Access::isScanRequested (p));

    applyXml (p, "<PARAMETERS><SAMPLE_LIBRARY><EXPORT_SETTINGS folder='" + existing + "'/></SAMPLE_LIBRARY></PARAMETERS>");
    EXPECT_EQ (p.getExportFolder().getFullPathName(), existing);
    // The new document has no channel, so the default 10 returns instead of the 1 left by the
    // previous document.
    EXPECT_EQ (p.getMidiOutputChannel(), 10);

    // Writing twice leaves one library child, the last child of the tree.
    auto tree = p.createStateTree (true);
    p.writeSampleState (tree);
    int libraries = 0;
    // Counts over all children, as a lookup by name would stop at the first match and miss a
    // second library.
    for (const auto& child : tree)
        libraries += child.hasType ("SAMPLE_LIBRARY") ? 1 : 0;
    EXPECT_EQ (libraries, 1);
    EXPECT_TRUE (tree.getChild (tree.getNumChildren() - 1).hasType ("SAMPLE_LIBRARY"));
}

#include "SampleTestSupport.h"

// A restored lane whose file exists plays it again; one whose file is gone keeps its record without audio.
TEST (SampleLibraryState, LaneSamplesReloadByPath)
{
    sampletest::TempFolder folder;
    const auto kick = folder.root.getChildFile ("Deep Kick.wav");
    // The reload needs a real audio file, so the test ends here if it cannot be written.
    ASSERT_TRUE (sampletest::writeAudio (kick, sampletest::render (0.4, sampletest::sine (110.0, 0.8, 6.0))));

    Processor p;
    Access::stopScanThread (p);
    applyXml (p, "<PARAMETERS><SAMPLE_LIBRARY><SHADOW_ASSIGNMENT lane='2' path='" + kick.getFullPathName() + "' category='Kick'/>"
                 "<BASS_ASSIGNMENT path='" + folder.root.getChildFile ("gone.wav").getFullPathName() + "' detectedPitchMidi='33'/>"
                 "</SAMPLE_LIBRARY></PARAMETERS>");

    const auto shadow = Access::assignment (p, 1, 2);
    EXPECT_EQ (shadow.name, "Deep Kick");
    // Checked before the next line, since two null pointers would also compare equal there.
    ASSERT_NE (shadow.sample, nullptr);
    // The published sample must be the very object that the lane's record holds, not a second load
    // of the file.
    EXPECT_EQ (p.getPublishedLaneSample (DrumBank::Shadow, 2).sample, shadow.sample);
    EXPECT_GE (shadow.detectedPitchMidi, 0); // detected again from the audio

    const auto bass = Access::assignment (p, -1, 0);
    EXPECT_EQ (bass.sample, nullptr);
    // With no audio to detect a pitch from, the saved 33 is kept.
    EXPECT_EQ (bass.detectedPitchMidi, 33);
    EXPECT_EQ (bass.name, "gone");
}
