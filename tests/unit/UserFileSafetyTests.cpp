// Files that must never hang or lose a save: special files in place of the ui-state file, preset names taken by
// two processes at once, preset listing from each file's head, and folders stored in another spelling.
#include "SampleTestSupport.h"
#include "StateTestSupport.h"

#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
    juce::File homeFolder() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

    // Opens a pipe's writing end after a while, which lets a reader that blocked on it go on: a regression then
    // fails on the time taken instead of hanging the run.
    struct PipeRescue
    {
        // The lambda keeps its own copy of the path, so the thread does not depend on the caller's
        // File staying alive.
        explicit PipeRescue (const juce::File& fifo)
            : thread ([this, path = fifo.getFullPathName()]
                      {
                          // Waits up to 200 times 10 ms, about 2 s, and leaves early once the
                          // destructor sets done.
                          for (int i = 0; i < 200 && ! done; ++i)
                              std::this_thread::sleep_for (std::chrono::milliseconds (10));
                          // With O_NONBLOCK, opening a pipe for writing fails at once when nobody
                          // has it open for reading, so the rescue cannot block itself. If a save
                          // has already put a regular file there, the open and close leave its
                          // content alone.
                          if (const auto fd = ::open (path.toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
                              ::close (fd);
                      })
        {
        }
        ~PipeRescue()
        {
            // The flag has to be set before the join, or the destructor would sit out the full 2
            // s. The join also keeps the thread from outliving the members it reads.
            done = true;
            thread.join();
        }
        // Declared before the thread because members are initialised in this order: the lambda
        // reads done as soon as the thread starts.
        std::atomic<bool> done { false };
        std::thread thread;
    };
}

TEST (UiStateFile, APipeOrADeviceInItsPlaceIsNotRead)
{
    sampletest::TempFolder folder;
    const auto fifo = folder.root.getChildFile ("pipe").getChildFile ("ui-state.xml");
    const auto link = folder.root.getChildFile ("link").getChildFile ("ui-state.xml");
    fifo.getParentDirectory().createDirectory();
    link.getParentDirectory().createDirectory();
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // /dev/zero never reports an end of file, so a reader that tries to load all of it would not
    // finish.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (link, true));

    for (const auto& file : { fifo, link })
    {
        SCOPED_TRACE (file.getFullPathName());
        const PipeRescue rescue (fifo);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        EXPECT_FALSE (readTutorialCompletedFlag (file)); // the tutorial simply shows
        // The limit is far below the 2 s of the rescue, so a read that blocked on the pipe until
        // it was rescued fails here.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 100.0);

        // A save puts a real file in its place.
        EXPECT_TRUE (writeTutorialCompletedFlag (file, true));
        EXPECT_TRUE (readTutorialCompletedFlag (file));
    }
}

TEST (LibraryFolders, AFolderStoredWithATrailingSlashCanBeRemoved)
{
    sampletest::TempFolder samples;
    const auto kit = samples.root.getChildFile ("kit");
    kit.createDirectory();
    const auto slashed = kit.getFullPathName() + "/";

    // The stored spelling keeps its slash in both rounds while the request comes without and with
    // it. Each round needs a new processor because the removal changes the folder list.
    for (const auto& asked : { kit.getFullPathName(), slashed })
    {
        TolvaneAudioProcessor p;
        SampleLibraryTestAccess::stopScanThread (p);
        // The second folder is the parent of the first. It has to stay, so a removal that matched
        // by path prefix would be caught.
        SampleLibraryTestAccess::setFolders (p, { slashed, samples.root.getFullPathName() });
        p.removeSampleFolder (asked);
        EXPECT_EQ (p.getSampleFolders(), juce::StringArray { samples.root.getFullPathName() }) << asked;
    }
}

//============================================================================== presets
namespace
{
    juce::File presetFolder() { return homeFolder().getChildFile ("Library/Application Support/Tolvane Meridune/Presets"); }

    const char* const raceRoleVariable = "MERIDUNE_PRESET_RACE_ROLE";
    const char* const raceHomeVariable = "MERIDUNE_PRESET_RACE_HOME";
    constexpr int raceRounds = 50;

    // In one round the two names differ only by a space against a hyphen, as in "Take 7" and
    // "Take-7". They are two presets, and neither save may replace the other.
    juce::String raceName (const juce::String& role, int round)
    {
        return role == "a" ? "Take " + juce::String (round) : "Take-" + juce::String (round);
    }
}

// The child process of the test below: in every round it waits for the other process and then saves its name.
TEST (PresetSaveRace, ChildProcessSaves)
{
    // The parent sets this variable for its children. In a normal run it is empty and the test
    // skips itself.
    const auto role = juce::SystemStats::getEnvironmentVariable (raceRoleVariable, {});
    if (role.isEmpty())
        GTEST_SKIP() << "runs only as a child process of PresetSaveRace.TwoProcessesKeepEveryPreset";

    // The parent passes on its own home folder. HOME is pointed at it before the processor is
    // built, so both children save where the parent looks afterwards.
    const juce::File home (juce::SystemStats::getEnvironmentVariable (raceHomeVariable, {}));
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    const auto sync = home.getChildFile ("sync");
    const auto other = role == "a" ? juce::String ("b") : juce::String ("a");

    TolvaneAudioProcessor p;
    for (int round = 0; round < raceRounds; ++round)
    {
        // Each process leaves its own marker before it looks for the other's. The other way round,
        // both would wait for a marker that nobody has made yet.
        sync.getChildFile (role + juce::String (round)).create();
        // Gives up after 5000 waits of 1 ms, so a child whose partner has died goes on alone
        // instead of hanging.
        for (int wait = 0; wait < 5000 && ! sync.getChildFile (other + juce::String (round)).exists(); ++wait)
            juce::Thread::sleep (1);

        juce::String error;
        ASSERT_TRUE (p.saveCurrentPreset (raceName (role, round), error)) << error;
    }
}

TEST (PresetSaveRace, TwoProcessesKeepEveryPreset)
{
    const auto home = homeFolder();
    home.getChildFile ("sync").createDirectory();
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    juce::ChildProcess a, b;
    ::setenv (raceHomeVariable, home.getFullPathName().toRawUTF8(), 1);
    ::setenv (raceRoleVariable, "a", 1);
    // A child inherits the environment as it is when it starts, so the role is set right before
    // each start and removed after the second.
    ASSERT_TRUE (a.start (juce::StringArray { exe, "--gtest_filter=PresetSaveRace.ChildProcessSaves" }));
    ::setenv (raceRoleVariable, "b", 1);
    ASSERT_TRUE (b.start (juce::StringArray { exe, "--gtest_filter=PresetSaveRace.ChildProcessSaves" }));
    ::unsetenv (raceRoleVariable);
    ::unsetenv (raceHomeVariable);

    // The output is read before waiting for the exit, since a child that fills its output pipe
    // would block and never finish.
    const auto outputA = a.readAllProcessOutput(), outputB = b.readAllProcessOutput();
    ASSERT_TRUE (a.waitForProcessToFinish (120000) && b.waitForProcessToFinish (120000));
    ASSERT_EQ (a.getExitCode(), 0u) << outputA;
    ASSERT_EQ (b.getExitCode(), 0u) << outputB;

    TolvaneAudioProcessor p;
    const auto names = p.getUserPresetNames();
    // Two roles times 50 rounds make 100 names. The count holds only if the preset folder was
    // empty before the children ran.
    EXPECT_EQ (names.size(), 2 * raceRounds);
    for (int round = 0; round < raceRounds; ++round)
        for (const char* role : { "a", "b" })
            EXPECT_TRUE (names.contains (raceName (role, round))) << raceName (role, round);

    EXPECT_EQ (presetFolder().findChildFiles (juce::File::findFiles, false, "*").size(), 2 * raceRounds); // nothing else
    juce::String error;
    // Loading both look-alike names shows that each still leads to its own preset and not merely
    // that both are listed.
    EXPECT_TRUE (p.loadUserPreset ("Take-7", error)) << error;
    EXPECT_EQ (p.getCurrentPresetName(), "Take-7");
    EXPECT_TRUE (p.loadUserPreset ("Take 7", error)) << error;
    EXPECT_EQ (p.getCurrentPresetName(), "Take 7");
}

// The list reads each file's root element only: the name stored there, else the file name; a name claimed by
// a save that has not written yet (an empty file) is not listed.
TEST (PresetList, NamesComeFromEachFilesRootElement)
{
    TolvaneAudioProcessor p;
    juce::String error;
    ASSERT_TRUE (p.saveCurrentPreset ("Alpha", error)) << error;

    const auto folder = presetFolder();
    ASSERT_TRUE (folder.getChildFile ("Claimed.meridunepreset").create());
    // The > inside the comment and the one inside the note attribute would both end the head too
    // early for a plain search. The stored name also has to be trimmed and its &amp; decoded,
    // giving "Gamma & Co". The 5000 children add about 125,000 characters that the list does not
    // need.
    ASSERT_TRUE (folder.getChildFile ("Gamma.meridunepreset").replaceWithText (
        "<?xml version=\"1.0\"?>\n<!-- a comment > with a bracket -->\n"
        "<PARAMETERS density=\"0.5\" note=\"a > b\" presetName=\"  Gamma &amp; Co \">"
        + juce::String::repeatedString ("<PARAM id=\"x\" value=\"1\"/>", 5000) + "</PARAMETERS>"));
    // Without a root element to read, the file is still listed, under its file name. The next file
    // has a root but no presetName and is treated alike.
    ASSERT_TRUE (folder.getChildFile ("Delta.meridunepreset").replaceWithText ("not xml at all"));
    ASSERT_TRUE (folder.getChildFile ("Epsilon.meridunepreset").replaceWithText ("<?xml version=\"1.0\"?><PARAMETERS/>"));
    // The attribute name of 20,000 characters pushes presetName far back in the root element, so
    // reading a short fixed piece of the file would miss it.
    ASSERT_TRUE (folder.getChildFile ("Zeta.meridunepreset").replaceWithText (
        "<?xml version=\"1.0\"?><PARAMETERS " + juce::String::repeatedString ("a", 20000) + "=\"1\" presetName=\"Long head\"/>"));

    // Six files give five names: the empty Claimed file is left out, and Zeta appears under its
    // stored name.
    EXPECT_EQ (p.getUserPresetNames(),
               (juce::StringArray { "Alpha", "Delta", "Epsilon", "Gamma & Co", "Long head" }));
    EXPECT_TRUE (p.loadUserPreset ("Alpha", error)) << error;
}
