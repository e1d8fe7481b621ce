/*
 * Exercises a Processor's scene slots and user presets through its store, recall, save and load
 * calls, then checks what comes back. The scene tests edit a step, a parameter or the preset name
 * around a recall, and compare serialised chunks to see that nothing else changed or grew. The
 * preset tests that touch the disk work on real files in the folder the processor reports, and
 * each declares a PresetFolder first so that it starts from nothing. Some files are made by saving
 * and others written by hand, which lets a test present broken, renamed or blocking files to the
 * loader.
 */
#include "StateTestSupport.h"
#include "core/PresetFiles.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>

using namespace tolvane;
using namespace statetest;
using Access = StateTestAccess;

namespace
{
    // Reads the one step that setVelocity writes: Core bank, slot 2, lane 3, step 4. Both helpers
    // must name the same step, because the tests use its velocity as the mark that tells one
    // stored state from another.
    float velocity (Processor& p) { return p.getStepVelocity (DrumBank::Core, 2, 3, 4); }
    void setVelocity (Processor& p, float v) { p.setStepVelocity (DrumBank::Core, 2, 3, 4, v); }

    // Gives each test an empty preset folder and removes it afterwards.
    struct PresetFolder
    {
        // Needed only to ask for the folder's path. It must stay declared before folder, since
        // members are initialised in declaration order and folder's initialiser calls it.
        Processor probe;
        juce::File folder = probe.getUserPresetFolder();
        // Removes the folder itself, not just its files, so a test that writes files by hand
        // before any successful save has to create the folder first.
        PresetFolder() { folder.deleteRecursively(); }
        ~PresetFolder() { folder.deleteRecursively(); }
        // A copy's destructor would delete the folder while the original was still using it.
        PresetFolder (const PresetFolder&) = delete;
        PresetFolder& operator= (const PresetFolder&) = delete;
    };
}

//============================================================================== scenes
TEST (Scenes, StoreRecallAndClear)
{
    Processor p;
    // Slots run from 0 to 3, so 4 and -1 lie just outside the range. Queries and recalls there
    // must answer false, and a store or clear must simply return.
    EXPECT_FALSE (p.hasSceneSnapshot (4));
    EXPECT_FALSE (p.hasSceneSnapshot (-1));
    p.storeSceneSnapshot (4);
    p.clearSceneSnapshot (-1);
    EXPECT_FALSE (p.recallSceneSnapshot (4));

    setVelocity (p, 0.5f);
    testparams::setParameter (p, "swing", 0.4f);
    // Comparing the whole serialised state shows a change to any saved value, not only to the two
    // edited here.
    const auto before = chunkOf (p);
    EXPECT_FALSE (p.recallSceneSnapshot (1)); // empty slot: nothing changes
    EXPECT_TRUE (chunkOf (p) == before);

    // Two slots receive the same state, so the later checks can show that recalling slot 2 empties
    // neither slot 0 nor slot 2 itself.
    p.storeSceneSnapshot (2);
    p.storeSceneSnapshot (0);
    setVelocity (p, 0.9f);
    testparams::setParameter (p, "swing", 0.8f);
    // Renamed after the store, so the recall has to bring back the initial name along with the
    // pattern and the parameter.
    p.setCurrentPresetNameInternal ("Later");

    ASSERT_TRUE (p.recallSceneSnapshot (2));
    EXPECT_FLOAT_EQ (velocity (p), 0.5f);
    EXPECT_NEAR (testparams::rawValue (p, "swing"), 0.4f, 1.0e-4f);
    EXPECT_EQ (p.getCurrentPresetName(), "-- init --");
    EXPECT_TRUE (p.hasSceneSnapshot (0));
    EXPECT_TRUE (p.hasSceneSnapshot (2));
    EXPECT_FALSE (p.hasSceneSnapshot (1));

    setVelocity (p, 0.1f);
    p.storeSceneSnapshot (2); // replaces what the slot held
    setVelocity (p, 0.0f);
    p.recallSceneSnapshot (2);
    EXPECT_FLOAT_EQ (velocity (p), 0.1f);

    p.clearSceneSnapshot (2);
    EXPECT_FALSE (p.hasSceneSnapshot (2));
}

TEST (Scenes, ScenesNeverNestHoweverOftenTheyTravel)
{
    Processor p;
    for (int slot = 0; slot < 4; ++slot)
    {
        // Gives the four scenes different velocities, from 0.2 in slot 0 to 0.8 in slot 3.
        setVelocity (p, 0.2f * static_cast<float> (slot + 1));
        p.storeSceneSnapshot (slot);
    }

    auto chunk = chunkOf (p);
    for (int round = 0; round < 3; ++round)
    {
        // Each round loads the last chunk into a fresh processor, recalls one scene, stores the
        // result in another slot and saves again. If a snapshot carried the SCENES child with it,
        // every pass would wrap the earlier scenes inside a new one.
        Processor next;
        restore (next, chunk);
        ASSERT_TRUE (next.recallSceneSnapshot (3));
        next.storeSceneSnapshot (1);
        const auto again = chunkOf (next);
        // The limit is relative to the round before, because chunk is replaced below. Small
        // differences in length pass, but three rounds together can add less than 3 * 64 = 192
        // bytes.
        EXPECT_LT (again.getSize(), chunk.getSize() + 64) << round; // nesting would double it
        chunk = again;
    }

    // Unpacks the chunk to its XML, since size alone would not prove that no scene holds another
    // set of scenes.
    const auto tree = juce::ValueTree::fromXml (*juce::AudioProcessor::getXmlFromBinary (chunk.getData(), static_cast<int> (chunk.getSize())));
    const auto scenes = tree.getChildWithName ("SCENES");
    ASSERT_EQ (scenes.getNumChildren(), 4);
    // A SCENE element wraps one complete state as its first child, so that child is where a nested
    // SCENES would appear.
    for (const auto& scene : scenes)
        EXPECT_FALSE (scene.getChild (0).getChildWithName ("SCENES").isValid());
}

TEST (Scenes, ReadingTheScenesChild)
{
    Processor p;
    // Fills slot 0 so that the load below has something to empty.
    p.storeSceneSnapshot (0);
    applyXml (p, "<PARAMETERS><PATTERN_BANKS/></PARAMETERS>"); // no SCENES: all slots empty
    EXPECT_FALSE (p.hasSceneSnapshot (0));

    // Covers damaged lists of scenes. Of two entries with index 1 the later wins. The entry
    // without an index, at position 2 counting from 0, ends up in slot 2, and index 9 ends up in
    // slot 3, the last one. An entry whose child is not a state, or that has no child, leaves slot
    // 0 empty.
    applyXml (p, "<PARAMETERS><SCENES>"
                 "<SCENE index='1'><PARAMETERS presetName='first'/></SCENE>"
                 "<SCENE index='1'><PARAMETERS presetName='second'/></SCENE>"
                 "<SCENE><PARAMETERS presetName='third'/></SCENE>"
                 "<SCENE index='9'><PARAMETERS presetName='nine'><SCENES><SCENE index='0'><PARAMETERS/></SCENE></SCENES></PARAMETERS></SCENE>"
                 "<SCENE index='0'><NOT_A_STATE/></SCENE><SCENE index='0'/>"
                 "</SCENES></PARAMETERS>");

    EXPECT_FALSE (p.hasSceneSnapshot (0));
    // The preset name inside each state shows which entry filled the slot.
    ASSERT_TRUE (p.recallSceneSnapshot (1));
    EXPECT_EQ (p.getCurrentPresetName(), "second");
    ASSERT_TRUE (p.recallSceneSnapshot (2));
    EXPECT_EQ (p.getCurrentPresetName(), "third");
    ASSERT_TRUE (p.recallSceneSnapshot (3));
    EXPECT_EQ (p.getCurrentPresetName(), "nine");
    EXPECT_TRUE (p.hasSceneSnapshot (1)); // a recall leaves the scenes alone
    // Slot 0 is empty and is not written, so the children are slots 1, 2 and 3, and child 2 is
    // slot 3. Its index is written as the slot it occupies, not as the 9 that was read.
    const auto nine = p.createStateTree (true).getChildWithName ("SCENES").getChild (2);
    EXPECT_EQ (nine.getProperty ("index").toString(), "3");
    EXPECT_FALSE (nine.getChild (0).getChildWithName ("SCENES").isValid()); // the nested scenes were dropped
}

//============================================================================== presets
TEST (Presets, Sanitiser)
{
    // Runs of spaces, hyphens and punctuation become one hyphen and are trimmed from both ends.
    // Path separators are treated the same way, so "../../etc" becomes plain "etc" and names a
    // file inside the folder. Letters outside ASCII are kept, and a name with nothing left takes a
    // fixed fallback.
    const std::pair<const char*, const char*> cases[] {
        { "  Deep  Space!! 2 ", "Deep-Space-2" }, { "Kick--Room", "Kick-Room" }, { "***", "Meridune-Preset" },
        { "", "Meridune-Preset" }, { "My Beat", "My-Beat" }, { "My-Beat", "My-Beat" }, { "a/b\\c:d", "a-b-c-d" },
        { "../../etc", "etc" }, { "Größe 7", "Größe-7" },
    };
    // Both strings are decoded explicitly because juce::String's plain char pointer constructor
    // expects ASCII, which "Größe" is not.
    for (const auto& [name, stem] : cases)
        EXPECT_EQ (Processor::sanitizePresetNameForFile (juce::String::fromUTF8 (name)), juce::String::fromUTF8 (stem)) << name;
}

TEST (Presets, SaveListAndLoad)
{
    PresetFolder presets;
    Processor p;
    juce::String error;
    EXPECT_TRUE (p.getUserPresetNames().isEmpty());

    setVelocity (p, 0.6f);
    // The spaces around the name are trimmed from the stored name as well as from the file name.
    ASSERT_TRUE (p.saveCurrentPreset (" Orbit ", error)) << error;
    EXPECT_EQ (p.getCurrentPresetName(), "Orbit");
    EXPECT_TRUE (presets.folder.getChildFile ("Orbit.meridunepreset").existsAsFile());

    // The name shown is stored inside the file, apart from the file name. "!!!" leaves nothing to
    // build a stem from and takes the fallback, yet it is still listed and loaded as "!!!".
    ASSERT_TRUE (p.saveCurrentPreset ("!!!", error));
    EXPECT_TRUE (presets.folder.getChildFile ("Meridune-Preset.meridunepreset").existsAsFile());
    ASSERT_TRUE (p.saveCurrentPreset ("orbit b", error));
    ASSERT_TRUE (p.saveCurrentPreset ("Alpha", error));
    // Text that is not XML has no stored name to offer, so the file is listed under its stem,
    // "zeta". Being listed does not mean that a file can be loaded.
    presets.folder.getChildFile ("zeta.meridunepreset").replaceWithText ("not xml at all");
    EXPECT_EQ (p.getUserPresetNames(), juce::StringArray ({ "!!!", "Alpha", "Orbit", "orbit b", "zeta" }));

    // No temporary files are left behind by the atomic writes.
    EXPECT_EQ (presets.folder.findChildFiles (juce::File::findFiles, false, "*").size(), 5);

    // Overwrites the velocity and fills a slot, so that the 0.6 and the empty slot checked below
    // can only come from the load.
    setVelocity (p, 0.0f);
    p.storeSceneSnapshot (3);
    ASSERT_TRUE (p.loadUserPreset ("Orbit", error)) << error;
    EXPECT_FLOAT_EQ (velocity (p), 0.6f);
    EXPECT_EQ (p.getCurrentPresetName(), "Orbit");
    EXPECT_FALSE (p.hasSceneSnapshot (3)); // a preset brings its own scenes
    ASSERT_TRUE (p.loadUserPreset ("!!!", error));
    EXPECT_EQ (p.getCurrentPresetName(), "!!!");

    // A file renamed on disk is listed under its stored name and loads by it; saving the name again replaces
    // that file rather than adding a second one listed alike.
    presets.folder.getChildFile ("Alpha.meridunepreset").moveFileTo (presets.folder.getChildFile ("Renamed.meridunepreset"));
    EXPECT_TRUE (p.getUserPresetNames().contains ("Alpha"));
    EXPECT_TRUE (userPresetExists (p, "Alpha"));
    ASSERT_TRUE (p.loadUserPreset ("Alpha", error)) << error;
    EXPECT_EQ (p.getCurrentPresetName(), "Alpha");
    ASSERT_TRUE (p.saveCurrentPreset ("Alpha", error));
    EXPECT_FALSE (presets.folder.getChildFile ("Alpha.meridunepreset").exists());
    EXPECT_TRUE (presets.folder.getChildFile ("Renamed.meridunepreset").existsAsFile());
}

// A name whose listed file is gone is not found, even when a file of its stem lists another preset.
TEST (Presets, AMissingPresetNeverLoadsAnotherOfItsStem)
{
    PresetFolder presets;
    Processor p;
    juce::String error;

    // Both names have the stem "My-Beat". The first save takes that file and the second takes
    // "My-Beat-2", so deleting the numbered file leaves one with the right stem but another
    // preset's name inside.
    setVelocity (p, 0.3f);
    ASSERT_TRUE (p.saveCurrentPreset ("My-Beat", error));
    setVelocity (p, 0.7f);
    ASSERT_TRUE (p.saveCurrentPreset ("My Beat", error));
    ASSERT_TRUE (presets.folder.getChildFile ("My-Beat-2.meridunepreset").deleteFile());

    // Differs from both saved velocities, 0.3 and 0.7, so a wrong load of the remaining preset
    // would show in the last check.
    setVelocity (p, 0.5f);
    EXPECT_FALSE (userPresetExists (p, "My Beat"));
    EXPECT_FALSE (p.loadUserPreset ("My Beat", error));
    EXPECT_EQ (error, "Preset file was not found.");
    EXPECT_FLOAT_EQ (velocity (p), 0.5f);
}

// Two names that sanitise to one file each keep their own preset; saving a name again replaces its own.
TEST (Presets, NamesSharingAFileNeverOverwriteEachOther)
{
    PresetFolder presets;
    Processor p;
    juce::String error;

    setVelocity (p, 0.3f);
    ASSERT_TRUE (p.saveCurrentPreset ("My Beat", error));
    setVelocity (p, 0.7f);
    ASSERT_TRUE (p.saveCurrentPreset ("My-Beat", error));
    // This third save must go back to the file that stores "My Beat". Its 0.3 becomes 0.8, the 0.7
    // of "My-Beat" stays, and the folder still holds two files.
    setVelocity (p, 0.8f);
    ASSERT_TRUE (p.saveCurrentPreset ("My Beat", error));

    EXPECT_EQ (p.getUserPresetNames(), juce::StringArray ({ "My Beat", "My-Beat" }));
    EXPECT_EQ (presets.folder.findChildFiles (juce::File::findFiles, false, "*").size(), 2);

    ASSERT_TRUE (p.loadUserPreset ("My-Beat", error));
    EXPECT_FLOAT_EQ (velocity (p), 0.7f);
    ASSERT_TRUE (p.loadUserPreset ("My Beat", error));
    EXPECT_FLOAT_EQ (velocity (p), 0.8f);
}

TEST (Presets, FailuresReportTheirMessageAndChangeNothing)
{
    PresetFolder presets;
    Processor p;
    juce::String error;
    setVelocity (p, 0.45f);
    // Baseline for the last line of the test: after all the failed saves and loads the serialised
    // state must still equal this.
    const auto before = chunkOf (p);

    EXPECT_FALSE (p.saveCurrentPreset ("   ", error));
    EXPECT_EQ (error, "Preset name was empty.");

    // The parent has to exist before a plain file can be put at the folder's own path. While that
    // file stands there, no directory can be created, which forces the folder error.
    presets.folder.getParentDirectory().createDirectory();
    presets.folder.replaceWithText ("a file where the folder belongs");
    EXPECT_FALSE (p.saveCurrentPreset ("Blocked", error));
    EXPECT_EQ (error, "Could not create the preset folder.");
    presets.folder.deleteFile();

    // Gives the hand-written files below a real folder to go into. The name check then shows that
    // the failed save did not rename the current preset.
    presets.folder.createDirectory();
    EXPECT_EQ (p.getCurrentPresetName(), "-- init --");

    // Three load failures follow, each with its own message: no such file, XML whose elements are
    // never closed, and well-formed XML whose root is not PARAMETERS.
    EXPECT_FALSE (p.loadUserPreset ("Nothing Here", error));
    EXPECT_EQ (error, "Preset file was not found.");

    presets.folder.getChildFile ("Broken.meridunepreset").replaceWithText ("<PARAMETERS><PATTERN_BANKS>");
    EXPECT_FALSE (p.loadUserPreset ("Broken", error));
    EXPECT_EQ (error, "Preset file could not be read.");

    presets.folder.getChildFile ("Stranger.meridunepreset").replaceWithText ("<?xml version=\"1.0\"?><SONG presetName=\"Stranger\"/>");
    EXPECT_FALSE (p.loadUserPreset ("Stranger", error));
    EXPECT_EQ (error, "Preset file was invalid.");

    EXPECT_TRUE (chunkOf (p) == before);
}

// A name of any length saves: its file stem is cut at a character boundary, and names that then share a
// stem take numbered files. A save's temporary file is never listed.
TEST (Presets, LongNamesSaveUnderAShortenedFile)
{
    PresetFolder presets;
    Processor p;
    juce::String error;

    // Each of these characters takes three bytes in UTF-8. A stem holds at most 120 bytes, so 120
    // / 3 = 40 characters survive, and the two names below, which agree in exactly their first 40,
    // end up with the same stem.
    const auto drum = juce::String::fromUTF8 ("\xe9\xbc\x93"), sound = juce::String::fromUTF8 ("\xe9\x9f\xb3");
    const auto first = juce::String::repeatedString (drum, 75);                                    // 225 bytes
    const auto second = juce::String::repeatedString (drum, 40) + juce::String::repeatedString (sound, 35);

    setVelocity (p, 0.3f);
    ASSERT_TRUE (p.saveCurrentPreset (first, error)) << error;
    setVelocity (p, 0.7f);
    ASSERT_TRUE (p.saveCurrentPreset (second, error)) << error;
    EXPECT_EQ (p.getCurrentPresetName(), second);

    const auto stem = Processor::sanitizePresetNameForFile (first);
    EXPECT_EQ (stem, juce::String::repeatedString (drum, 40));
    EXPECT_TRUE (presets.folder.getChildFile (stem + ".meridunepreset").existsAsFile());
    EXPECT_TRUE (presets.folder.getChildFile (stem + "-2.meridunepreset").existsAsFile());
    // One-byte characters can fill the limit exactly: 200 letters are cut to 120.
    EXPECT_EQ (Processor::sanitizePresetNameForFile (juce::String::repeatedString ("ab", 100)).getNumBytesAsUTF8(), 120u);

    // Imitates a save's temporary file. It holds a readable state with a name, so it is the file
    // name that has to keep it out of the list.
    presets.folder.getChildFile ("." + stem + "-1a2b.saving").replaceWithText ("<PARAMETERS presetName=\"Half\"/>");
    EXPECT_EQ (p.getUserPresetNames(), juce::StringArray (second, first)); // sorted: the second differs first, by a lower character

    ASSERT_TRUE (p.loadUserPreset (first, error)) << error;
    EXPECT_FLOAT_EQ (velocity (p), 0.3f);
    EXPECT_EQ (p.getCurrentPresetName(), first);
    ASSERT_TRUE (p.loadUserPreset (second, error)) << error;
    EXPECT_FLOAT_EQ (velocity (p), 0.7f);
}

// A pipe, a link to a device or an oversized file in the preset folder is neither listed nor read.
TEST (Presets, OnlyRegularFilesOfSaneSizeAreRead)
{
    PresetFolder presets;
    Processor p;
    juce::String error;
    // An ordinary preset shows that the listing still works beside the odd files, and saving it
    // creates the folder they go into.
    ASSERT_TRUE (p.saveCurrentPreset ("Good", error)) << error;

    // Opening a pipe for reading blocks until something opens it for writing, which nothing here
    // does, and /dev/zero never comes to an end.
    ASSERT_EQ (::mkfifo (presets.folder.getChildFile ("Pipe.meridunepreset").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (presets.folder.getChildFile ("Zero.meridunepreset"), true));
    {
        // The inner scope closes the file, and so flushes it, before anything reads it. The
        // padding is 5 * 1024 * 1024 = 5,242,880 bytes of spaces inside a well-formed state, so
        // size is the only reason to refuse it.
        juce::FileOutputStream huge (presets.folder.getChildFile ("Huge.meridunepreset"));
        huge << "<PARAMETERS presetName=\"Huge\">";
        for (int i = 0; i < 5 * 1024; ++i)
            huge << juce::String::repeatedString (" ", 1024);
        huge << "</PARAMETERS>";
    }

    // Reading a pipe or /dev/zero never returns: the whole run is cut off rather than left hanging.
    juce::WaitableEvent finished;
    // The worker fills these and the main thread reads them only after join, so no lock is needed.
    juce::StringArray names;
    std::vector<std::pair<bool, juce::String>> loads;
    auto worker = std::thread ([&]
    {
        names = p.getUserPresetNames();
        for (const auto* name : { "Pipe", "Zero", "Huge" })
        {
            juce::String message;
            const auto loaded = p.loadUserPreset (name, message);
            loads.emplace_back (loaded, message);
        }
        finished.signal();
    });

    // The three seconds cover the listing and all three loads together.
    if (! finished.wait (3000))
    {
        std::fprintf (stderr, "Reading the preset folder hung on a pipe or device.\n");
        // Ends the process without running destructors. Joining a stuck worker would never return,
        // and destroying its std::thread unjoined would call std::terminate.
        std::_Exit (1);
    }
    worker.join();

    EXPECT_EQ (names, juce::StringArray { "Good" });
    ASSERT_EQ (loads.size(), 3u);
    for (const auto& [loaded, message] : loads)
    {
        // These files do exist, so the message is "invalid" and not the "not found" given for a
        // name without a file.
        EXPECT_FALSE (loaded);
        EXPECT_EQ (message, "Preset file was invalid.");
    }
}
