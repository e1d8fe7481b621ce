// Saves on a nearly full disk: every file kept for the user either reaches the disk whole or fails with a
// message, leaving the previous file byte for byte as it was. The disk is the writer's simulated one, and a
// small real tmpfs where the test may mount one.
#include "ArrangementTestSupport.h"
#include "SampleTestSupport.h"

#include "core/UserFiles.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <map>
#include <sys/mount.h>
#include <sys/statvfs.h>

using namespace arrangementtest;

namespace
{
    // The unit in which budgets are cut and the filler file is written. The exact check at the end
    // of TmpfsDisk::leaveFree holds only while the filesystem hands out blocks of this size.
    constexpr juce::int64 page = 4096;

    // Looked up anew on each call, so it follows HOME when a HomeAt has redirected it.
    juce::File productFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
            .getChildFile ("Library").getChildFile ("Application Support").getChildFile ("Tolvane Meridune");
    }

    // Every file below a folder (hidden ones included) with its bytes.
    std::map<juce::String, juce::MemoryBlock> snapshot (const juce::File& folder)
    {
        std::map<juce::String, juce::MemoryBlock> files;
        // The map entry is made before the file is read, so an empty file still counts as present.
        // Hidden files matter here because a forgotten temporary with a leading dot must show up
        // as a difference.
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*"))
            file.loadFileAsData (files[file.getFullPathName()]);
        return files;
    }

    // What differs between two snapshots, one path per line; empty when nothing does.
    juce::String differences (const std::map<juce::String, juce::MemoryBlock>& before,
                              const std::map<juce::String, juce::MemoryBlock>& now)
    {
        juce::StringArray lines;
        for (const auto& [path, bytes] : before)
            if (now.count (path) == 0)
                lines.add ("removed " + path);
            else if (now.at (path) != bytes)
                lines.add ("changed " + path);
        // The first loop sees only paths that existed before, so new files need this second pass
        // the other way round.
        for (const auto& [path, bytes] : now)
            if (before.count (path) == 0)
                lines.add ("added " + path);
        return lines.joinIntoString ("\n");
    }

    // Rounds up to whole pages: 0 bytes give 0, 4096 give 1 and 4097 give 2.
    juce::int64 pagesOf (juce::int64 bytes) { return (bytes + page - 1) / page; }

    // Collects what the program logs, where the saves that nobody waits on report their failures.
    struct LogCapture : juce::Logger
    {
        LogCapture() { juce::Logger::setCurrentLogger (this); }
        // Leaves no logger at all instead of restoring an earlier one, so captures must not be
        // nested.
        ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }
        void logMessage (const juce::String& message) override { lines.add (message); }
        juce::StringArray lines;
    };

    // One kind of file the user keeps: how to make it exist, and how to save it again with other content.
    struct SaveCase
    {
        // The round number must change the bytes written, since runSaveTable counts changed files
        // and expects a save that fits to leave a visible difference.
        const char* name;
        std::function<juce::File (Processor&)> folder;                  // where its files live
        std::function<bool (Processor&, int round, juce::String&)> save; // false with the message shown
    };

    // Saves nobody waits on report through the log: the message is the logged line.
    bool loggedSave (const std::function<void()>& save, juce::String& error)
    {
        // Any line logged during the save counts as a failure, and silence as success. The capture
        // covers just this call, so messages from setting up a case do not count.
        LogCapture log;
        save();
        error = log.lines.joinIntoString ("\n");
        return log.lines.isEmpty();
    }

    std::vector<SaveCase> saveCases()
    {
        const auto exportFolder = [] (Processor& p) { return p.getExportFolder(); };
        return {
            { "library-state", [] (Processor&) { return productFolder(); },
              [] (Processor& p, int round, juce::String& error)
              {
                  // Rounds 0 to 4 choose channels 3 to 7, so each one changes the stored state.
                  return loggedSave ([&] { p.setMidiOutputChannel (3 + round); }, error);
              } },
            { "preset", [] (Processor& p) { return p.getUserPresetFolder(); },
              [] (Processor& p, int round, juce::String& error)
              {
                  setParameter (p, "swing", 0.1f * static_cast<float> (round));
                  // Set back before each save so that the check below can tell the outcomes apart:
                  // the name may become Groove only when the file was really written, and a failed
                  // save has to leave Before in place.
                  p.setCurrentPresetNameInternal ("Before");
                  const auto saved = p.saveCurrentPreset ("Groove", error);
                  EXPECT_EQ (p.getCurrentPresetName(), saved ? "Groove" : "Before");
                  return saved;
              } },
            { "ui-state", [] (Processor&) { return productFolder(); },
              [] (Processor&, int round, juce::String& error)
              {
                  // The flag alternates, true in round 0, false in round 1 and true in round 2, so
                  // each save up to the one that must fit differs from the file before it.
                  return loggedSave ([&] { writeTutorialCompletedFlag (productFolder().getChildFile ("ui-state.xml"), round % 2 == 0); },
                                     error);
              } },
            { "analysis cache", [] (Processor&) { return productFolder(); },
              [] (Processor& p, int round, juce::String& error)
              {
                  // The same 40 paths are used in every round; the modification time and the first
                  // feature move with the round, which is what changes the saved bytes.
                  for (int i = 0; i < 40; ++i)
                  {
                      tolvane::SampleAnalysisCacheEntry entry;
                      entry.size = 1000 + i;
                      entry.modified = 1700000000000LL + round;
                      entry.features.setValue (0, 0.01f * static_cast<float> (i + round));
                      SampleLibraryTestAccess::setCacheEntry (p, "/samples/hit-" + juce::String (i) + ".wav", entry);
                  }
                  return loggedSave ([&] { p.savePersistentSampleAnalysisCache(); }, error);
              } },
            { "WAV mix", exportFolder,
              [] (Processor& p, int, juce::String& error)
              {
                  juce::File file;
                  const auto ok = p.exportFullArrangementWav (file, error);
                  // The returned file has to agree with the result: a failed export may not hand
                  // back a path at which a file exists.
                  EXPECT_EQ (file.existsAsFile(), ok);
                  return ok;
              } },
            { "stems", exportFolder,
              [] (Processor& p, int, juce::String& error)
              {
                  juce::StringArray paths;
                  return p.exportArrangementStemWavs (paths, error);
              } },
            { "MIDI file", exportFolder,
              [] (Processor& p, int, juce::String& error)
              {
                  juce::File file;
                  const auto ok = p.exportArrangementMidiFile (file, error);
                  EXPECT_EQ (file.existsAsFile(), ok);
                  return ok;
              } },
        };
    }

    // A disk that can be told to leave only so many bytes free for what follows.
    struct Disk
    {
        // Used in a fixed order by runSaveTable: leaveFree, one save, unlimited. The two size
        // questions are const and turn a measured byte count into a budget, each disk by its own
        // way of counting space.
        virtual ~Disk() = default;
        virtual void leaveFree (juce::int64 bytes) = 0;
        virtual void unlimited() = 0;
        // The free space a save of these files needs, and the free space one page short of it.
        virtual juce::int64 fits (juce::int64 bytes, int files) const = 0;
        virtual juce::int64 shortByAPage (juce::int64 bytes, int files) const = 0;
    };

    struct SimulatedDisk final : Disk
    {
        // The limit is static in the writer and so shared by the whole process. Lifting it here
        // keeps it from reaching later tests when an assertion ends this one early.
        ~SimulatedDisk() override { unlimited(); }
        void leaveFree (juce::int64 bytes) override { tolvane::UserFileWriter::simulateFreeSpace (bytes); }
        void unlimited() override { tolvane::UserFileWriter::simulateFreeSpace (-1); }
        // The simulated limit is counted in plain bytes, so neither page rounding nor the number
        // of files plays a part.
        juce::int64 fits (juce::int64 bytes, int) const override { return bytes; }
        // A file smaller than a page is cut in half instead.
        juce::int64 shortByAPage (juce::int64 bytes, int) const override { return bytes > page ? bytes - page : bytes / 2; }
    };

    // A small tmpfs mounted for the test; a filler file takes the space that is not to be left free.
    struct TmpfsDisk final : Disk
    {
        // The process id keeps test runs going on at the same time apart, and the
        // nonexistent-child lookup steps around a folder left by an earlier run.
        juce::File mountPoint = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                    .getNonexistentChildFile ("meridune-full-disk-" + juce::String ((int) ::getpid()), {}, false);
        juce::String problem;
        bool mounted = false;

        TmpfsDisk()
        {
            // A mount needs an existing directory to cover, so it is made first. Mounting usually
            // needs privileges; a refusal is kept in problem and the test skips itself.
            mountPoint.createDirectory();
            if (::mount ("tmpfs", mountPoint.getFullPathName().toRawUTF8(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64m,mode=0700") == 0)
                mounted = true;
            else
                problem = std::strerror (errno);
        }

        ~TmpfsDisk() override
        {
            // Must come before the deletion, because a directory that is still a mount point
            // cannot be removed. The detaching form succeeds even while a file on the mount is
            // still open.
            if (mounted)
                ::umount2 (mountPoint.getFullPathName().toRawUTF8(), MNT_DETACH);
            mountPoint.deleteRecursively();
        }

        // Lies beside the home folder on the mount, not in it, so it takes space without being one
        // of the program's files.
        juce::File filler() const { return mountPoint.getChildFile ("filler"); }

        juce::int64 freeBytes() const
        {
            // Counts the blocks open to ordinary users, in fragment-size units, which is the unit
            // statvfs reports them in.
            struct statvfs info {};
            ::statvfs (mountPoint.getFullPathName().toRawUTF8(), &info);
            return static_cast<juce::int64> (info.f_bavail) * static_cast<juce::int64> (info.f_frsize);
        }

        void unlimited() override { filler().deleteFile(); }

        void leaveFree (juce::int64 bytes) override
        {
            // An earlier filler goes first, so that freeBytes measures the disk without it and the
            // new filler has the right size.
            unlimited();
            const auto take = freeBytes() - bytes;
            // An assertion that fails in this function ends only this function; the caller carries
            // on with its save.
            ASSERT_GE (take, 0);
            juce::FileOutputStream out (filler());
            juce::HeapBlock<char> zeros (static_cast<size_t> (page), true);
            // With 20480 bytes free and 8192 to leave, 12288 are taken, which is 3 pages. The
            // budget must be a whole number of pages or the exact check below fails; fits,
            // shortByAPage and 0 all are.
            for (juce::int64 i = 0; i < take / page; ++i)
                out.write (zeros, static_cast<size_t> (page));
            // The stream buffers its writes, so without the flush the last pages would not yet be
            // missing from the free space when it is measured.
            out.flush();
            ASSERT_TRUE (out.getStatus().wasOk());
            ASSERT_EQ (freeBytes(), bytes);
        }

        // Each file takes whole pages.
        juce::int64 fits (juce::int64 bytes, int files) const override { return (pagesOf (bytes) + files) * page; }
        // For 10000 bytes in one file, 3 pages hold the data: fits gives 4 pages (16384 bytes),
        // this gives 2 (8192). Data of one page or less leaves no space at all.
        juce::int64 shortByAPage (juce::int64 bytes, int) const override { return std::max<juce::int64> (0, pagesOf (bytes) - 1) * page; }
    };

    // Points the home folder (and so every file the program keeps) somewhere else while alive.
    struct HomeAt
    {
        // The old value is read in the initializer list, before the body overwrites the variable.
        explicit HomeAt (const juce::File& folder) : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
        {
            ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        }
        ~HomeAt() { ::setenv ("HOME", previous.toRawUTF8(), 1); }
        const juce::String previous;
    };

    // Runs every case against every budget on the disk below the home folder.
    void runSaveTable (Disk& disk)
    {
        // Each case gets its own Processor and goes through five rounds: 0 and 1 without a limit
        // to create and measure, then 2 to 4 for the three budgets.
        for (const auto& c : saveCases())
        {
            SCOPED_TRACE (c.name);
            Processor p;
            // Stopped so that a scan in the background cannot disturb the byte count, the log or
            // the snapshots taken around a save.
            SampleLibraryTestAccess::stopScanThread (p);
            thumpOnEveryBeat (p);
            StateTestAccess::setBarCount (p, 1);
            useFreshExportFolder (p);
            // Asked for only after the fresh export folder is set, because the export cases answer
            // with the folder in use at that moment.
            const auto folder = c.folder (p);

            // The first save makes the file that a failed save must keep; the second measures what a save needs.
            juce::String error;
            ASSERT_TRUE (c.save (p, 0, error)) << error;
            auto before = snapshot (folder);
            // The counter runs on over all saves, so the cost of one save is the difference
            // between two readings.
            const auto written = tolvane::UserFileWriter::bytesWritten();
            ASSERT_TRUE (c.save (p, 1, error)) << error;
            const auto needed = tolvane::UserFileWriter::bytesWritten() - written;
            const auto after = snapshot (folder);
            int files = 0;
            // Counts files that are new or have changed bytes, since an export may add a file
            // where a settings save replaces one. The tmpfs budget grants one extra page for each.
            for (const auto& [path, bytes] : after)
                files += before.count (path) == 0 || before.at (path) != bytes ? 1 : 0;
            ASSERT_GT (needed, 0);
            ASSERT_GT (files, 0);

            // The measured cost of round 1 serves for the later rounds, which relies on their
            // sizes staying the same. On the simulated disk 10000 bytes give budgets of 10000,
            // 5904 and 0; 3000 bytes give 3000, 1500 and 0.
            const struct { const char* name; juce::int64 free; bool fits; } budgets[] {
                { "fits", disk.fits (needed, files), true },
                { "short by one page", disk.shortByAPage (needed, files), false },
                { "no space", 0, false },
            };

            int round = 2;
            for (const auto& budget : budgets)
            {
                SCOPED_TRACE (budget.name);
                // Taken anew for each budget, so a failed save is compared with the newest good
                // files, those of the round that fitted, and not with the first ones.
                before = snapshot (folder);
                disk.leaveFree (budget.free);
                error.clear();
                const auto saved = c.save (p, round++, error);
                disk.unlimited();
                const auto now = snapshot (folder);

                if (budget.fits)
                {
                    EXPECT_TRUE (saved) << error;
                    // A save that reports success without writing anything would otherwise pass.
                    EXPECT_NE (differences (before, now), "");
                    continue;
                }

                EXPECT_FALSE (saved);
                EXPECT_TRUE (error.containsIgnoreCase ("not enough free disk space")) << error;

                // Stems are several files saved one after another, so running out of space halfway
                // may leave some of them. The other cases must leave the folder exactly as it was.
                if (juce::String (c.name) == "stems")
                {
                    // The stems written before the one that failed stay, each whole; nothing else is new.
                    for (const auto& [path, bytes] : now)
                    {
                        if (before.count (path) != 0)
                        {
                            EXPECT_TRUE (before.at (path) == bytes) << path;
                            continue;
                        }
                        const juce::File file (path);
                        // A name with a leading dot would be a temporary that the failed save did
                        // not clear away.
                        EXPECT_FALSE (file.getFileName().startsWithChar ('.')) << path;
                        auto reader = openWav (file);
                        ASSERT_NE (reader, nullptr) << path;
                        // One bar of four beats at 120 BPM lasts 2 s, which is 88200 samples at
                        // 44100 Hz. A stem cut short would have fewer, even if its header can be
                        // read.
                        EXPECT_EQ (reader->lengthInSamples, 88200) << path;
                    }
                    // A save that fails on its very first stem must also take back the folder it
                    // made for the set. Only folders directly below the export folder are looked
                    // at.
                    for (const auto& stems : folder.findChildFiles (juce::File::findDirectories, false, "*"))
                        EXPECT_GT (stems.getNumberOfChildFiles (juce::File::findFiles, "*"), 0) << "an empty stems folder is left";
                }
                else
                {
                    EXPECT_EQ (differences (before, now), "");
                }
            }
        }
    }
}

// Needs no privileges, so the whole table runs even where the tmpfs test has to skip.
TEST (SaveOnFullDisk, EveryFileKeptForTheUserSurvivesASaveThatDoesNotFit)
{
    SimulatedDisk disk;
    runSaveTable (disk);
}

TEST (SaveOnFullDisk, RealFilesystemRunningOutOfSpace)
{
    TmpfsDisk disk;
    if (! disk.mounted)
        GTEST_SKIP() << "A tmpfs cannot be mounted here (" << disk.problem
                     << "); the simulated disk of the test above covers every case.";

    // Declared after the disk and so undone first: HOME points back to its old place before the
    // mount goes away.
    const HomeAt home (disk.mountPoint.getChildFile ("home"));
    // Setting HOME does not create the folder; it must exist before runSaveTable builds the first
    // Processor.
    disk.mountPoint.getChildFile ("home").createDirectory();
    runSaveTable (disk);
}

TEST (UserFileWriter, WritesWholeFilesAndLeavesNoTemporary)
{
    sampletest::TempFolder folder;
    const auto target = folder.root.getChildFile ("file.bin");
    juce::MemoryBlock big (300000);
    for (size_t i = 0; i < big.getSize(); ++i)
        big[i] = static_cast<char> (i * 7);

    juce::String reason;
    // A 3-byte file comes first, so the second write has to replace an existing file of another
    // length.
    ASSERT_TRUE (tolvane::writeUserFile (target, "old", 3, reason)) << reason;
    ASSERT_TRUE (tolvane::writeUserFile (target, big.getData(), big.getSize(), reason)) << reason;
    juce::MemoryBlock read;
    target.loadFileAsData (read);
    EXPECT_EQ (read, big);

    // A header written last, after seeking back, lands where it belongs.
    {
        tolvane::UserFileWriter writer (target);
        ASSERT_TRUE (writer.open (reason)) << reason;
        writer.getStream().writeRepeatedByte ('x', 100000);
        // Writing 4 bytes at position 2 overwrites and does not insert, so the length stays 100000
        // and the text starts with xxHEADxx. The commit happens with the position at 6 and must
        // still keep everything after it.
        ASSERT_TRUE (writer.getStream().setPosition (2));
        writer.getStream().write ("HEAD", 4);
        ASSERT_TRUE (writer.commit (reason)) << reason;
    }
    const auto text = target.loadFileAsString();
    EXPECT_EQ (text.length(), 100000);
    EXPECT_TRUE (text.startsWith ("xxHEADxx"));
    // The listing includes hidden files, so a temporary left beside the target would make the
    // count 2.
    EXPECT_EQ (folder.root.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    // An abandoned writer leaves nothing behind.
    {
        // Without a commit, the end of the scope discards the 7 bytes, and the target keeps its
        // 100000 from the save before.
        tolvane::UserFileWriter writer (target);
        ASSERT_TRUE (writer.open (reason));
        writer.getStream().write ("partial", 7);
    }
    EXPECT_EQ (target.getSize(), 100000);
    EXPECT_EQ (folder.root.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST (UserFileWriter, LeftoversOfACrashedSaveGoOnlyWhenStale)
{
    sampletest::TempFolder folder;
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5);
    // All of these have both a leading dot and a mark of a save in progress, such as .saving,
    // .partial or _temp.
    const juce::StringArray stale { ".Groove.meridunepreset_temp1a2b3c4d.saving", ".Groove-5f3e.saving",
                                    ".Arrangement.wav.partial", ".library-state_temp0042.xml",
                                    ".sample-analysis-cache.xml_temp00ff.gz", ".ui-state_temp1.xml" };
    // Each of these lacks one half of the pattern: take.partial has the ending but no dot,
    // .hidden-notes.txt the dot but no save mark. They are made just as old, so age alone must not
    // be enough to delete a file.
    const juce::StringArray kept { "Groove.meridunepreset", ".hidden-notes.txt", "take.partial", "library-state.xml" };

    for (const auto& name : stale)
    {
        ASSERT_TRUE (folder.root.getChildFile (name).replaceWithText ("x"));
        // Set after the content, because writing would move the modification time back to now.
        folder.root.getChildFile (name).setLastModificationTime (old);
    }
    for (const auto& name : kept)
    {
        ASSERT_TRUE (folder.root.getChildFile (name).replaceWithText ("x"));
        folder.root.getChildFile (name).setLastModificationTime (old);
    }
    const auto fresh = folder.root.getChildFile (".Other.meridunepreset_temp0000.saving"); // a save running now
    ASSERT_TRUE (fresh.replaceWithText ("x"));

    tolvane::removeStaleSaveLeftovers (folder.root);

    for (const auto& name : stale)
        EXPECT_FALSE (folder.root.getChildFile (name).exists()) << name;
    for (const auto& name : kept)
        EXPECT_TRUE (folder.root.getChildFile (name).exists()) << name;
    // Its name matches a leftover but its time is current, so it may belong to a save still under
    // way.
    EXPECT_TRUE (fresh.exists());
}

TEST (UserFileWriter, ExclusiveClaims)
{
    sampletest::TempFolder folder;
    const auto file = folder.root.getChildFile ("claimed.wav");
    // The first claim creates the file, empty, and so reserves the name; the second finds it there
    // and fails. Two exports picking the same name therefore cannot both get it.
    EXPECT_TRUE (tolvane::claimNewFile (file));
    EXPECT_FALSE (tolvane::claimNewFile (file));
    EXPECT_EQ (file.getSize(), 0);

    const auto sub = folder.root.getChildFile ("Stems");
    EXPECT_TRUE (tolvane::claimNewFolder (sub));
    EXPECT_FALSE (tolvane::claimNewFolder (sub));
    // Only the last folder of the path is created: with its parent missing, the claim fails.
    EXPECT_FALSE (tolvane::claimNewFolder (folder.root.getChildFile ("missing").getChildFile ("deeper")));
}

// A file of several megabytes, which reaches the disk in stretches as it grows, comes out whole, its header
// (written last) in place.
TEST (UserFileWriter, LargeFileWrittenInPiecesWithItsHeaderLast)
{
    sampletest::TempFolder folder;
    const auto target = folder.root.getChildFile ("large.bin");
    // The odd size leaves a short last piece: after the 8 header bytes, 5242995 remain, which
    // makes 1048 pieces of 5000 and one of 2995.
    juce::MemoryBlock expected (5 * 1024 * 1024 + 123);
    // The pattern repeats every 2048 bytes, which does not divide 5000, so a piece that is lost or
    // lands in another's place changes the content.
    for (size_t i = 0; i < expected.getSize(); ++i)
        expected[i] = static_cast<char> ((i * 131) >> 3);

    const char header[] = "RIFFHEAD";
    // Copies the 8 letters without the terminating zero, which would otherwise overwrite the first
    // byte of the body.
    std::memcpy (expected.getData(), header, 8);

    juce::String reason;
    {
        tolvane::UserFileWriter writer (target);
        ASSERT_TRUE (writer.open (reason)) << reason;
        auto& stream = writer.getStream();
        // Holds the place of the header, so that the body starts at offset 8 and the real header
        // can be written over these zeros.
        ASSERT_TRUE (stream.writeRepeatedByte (0, 8));
        const auto* bytes = static_cast<const char*> (expected.getData());
        for (size_t at = 8, piece = 5000; at < expected.getSize(); at += piece)
            ASSERT_TRUE (stream.write (bytes + at, std::min (piece, expected.getSize() - at)));

        const auto end = stream.getPosition();
        ASSERT_TRUE (stream.setPosition (0));
        ASSERT_TRUE (stream.write (header, 8));
        // Goes back to the end before the commit, as a writer that patches its header and might
        // continue would do; the finished file must hold all 5243003 bytes.
        ASSERT_TRUE (stream.setPosition (end));
        ASSERT_TRUE (writer.commit (reason)) << reason;
    }

    juce::MemoryBlock read;
    ASSERT_TRUE (target.loadFileAsData (read));
    EXPECT_EQ (read, expected);
    EXPECT_EQ (folder.root.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}
