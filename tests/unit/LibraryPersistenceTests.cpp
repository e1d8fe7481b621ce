/*
 * Checks that the user's library settings and the sample analysis cache survive being written,
 * read, damaged, shared and upgraded. Some tests hand text straight to the read functions; others
 * build a processor, which loads the files on construction, change it, save, and then read the
 * file back without that processor's help. The files in the home folder are state shared by all
 * processors, so tests using one home must not run at the same time. A test with a processor first
 * declares a CleanLibraryFiles, then stops the processor's scan thread before it looks at or
 * alters the settings, cache or points, so that no background scan changes them meanwhile.
 * Separate processors in one test play the part of several open plug-in instances or of a later
 * session.
 */
#include <gtest/gtest.h>

#include "library/LibraryFiles.h"
#include "unit/SampleTestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace tolvane;
using namespace sampletest;
using Access = SampleLibraryTestAccess;
using Processor = TolvaneAudioProcessor;

namespace
{
    juce::File supportFolder (const char* product)
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
            .getChildFile ("Library").getChildFile ("Application Support").getChildFile (product);
    }

    // The current and legacy folders hold files of the same names. The current one is where saves
    // go; the legacy one is only a source to load from, and the tests compare its state file
    // before and after to prove it.
    juce::File currentFile (const char* name) { return supportFolder ("Tolvane Meridune").getChildFile (name); }
    juce::File legacyFile (const char* name) { return supportFolder ("Pelsinor").getChildFile (name); }

    // Every test starts and ends without library files in the (temporary) home folder.
    struct CleanLibraryFiles
    {
        // Cleaning on construction covers leftovers from a run that was cut short. Declare it
        // before any processor in the test: locals are destroyed in reverse order, so the last
        // clean then runs after the processors are gone. It leaves folders made by someFolder in
        // place.
        CleanLibraryFiles() { clean(); }
        ~CleanLibraryFiles() { clean(); }
        static void clean()
        {
            supportFolder ("Tolvane Meridune").deleteRecursively();
            supportFolder ("Pelsinor").deleteRecursively();
        }
    };

    // Writes a real gzip file, creating its folder first. The ASSERT returns from this helper
    // only, so after a failed write the calling test is marked failed but still runs on.
    void writeGzipText (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        juce::MemoryOutputStream memory;
        {
            // The inner scope matters: the compressor writes its last block and trailer when it is
            // destroyed, so reading the memory before the closing brace would give a cut-off file.
            juce::GZIPCompressorOutputStream gzip (memory, 6, juce::GZIPCompressorOutputStream::windowBitsGZIP);
            gzip.writeString (text);
        }
        ASSERT_TRUE (file.replaceWithData (memory.getData(), memory.getDataSize()));
    }

    // Builds an entry wholly from the seed, so two calls with the same seed give identical bits
    // and a test can compare a stored entry with a freshly made one.
    SampleAnalysisCacheEntry makeEntry (int seed)
    {
        juce::Random random (seed);
        SampleAnalysisCacheEntry entry;
        // Chosen to exceed 32 bits: seed 3 gives 3000000021, more than a signed 32-bit value
        // holds, and seed 5 gives 5000000035, more than an unsigned one holds. The time below is
        // also beyond 32 bits and keeps odd milliseconds, so rounding to seconds would show.
        entry.size = 1000000007LL * seed;
        entry.modified = 1700000000123LL + seed;
        entry.sourceDuration = random.nextFloat() * 7.0f;
        // Value 18 is made negative or zero while the others lie from 0 up to 1, so the round trip
        // also covers a minus sign.
        for (int i = 0; i < SampleFeatures::numValues; ++i)
            entry.features.setValue (i, random.nextFloat() * (i == 18 ? -1.0f : 1.0f));
        for (auto& value : entry.features.embed)
            value = random.nextFloat();
        // Seeds 1 to 40 reach every remainder from 0 to 20, so the round trip test stores each of
        // those 21 type values at least once. The flags vary too: seed 6 gives a loop that is
        // pitched and not percussive.
        const auto type = static_cast<SampleContentType> (seed % 21);
        entry.analysis = { type, legacySampleCategoryForContentType (type), random.nextFloat(), seed % 2 == 0,
                           seed % 3 == 0, seed % 5 == 0 };
        return entry;
    }

    // Compares the stored bytes, which is stricter than ==: 0.0 and -0.0 count as different, and a
    // value off by its last bit fails. This is what makes the round trip exact and not just close.
    bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

    void expectSameEntry (const SampleAnalysisCacheEntry& a, const SampleAnalysisCacheEntry& b)
    {
        EXPECT_EQ (a.size, b.size);
        EXPECT_EQ (a.modified, b.modified);
        EXPECT_TRUE (sameBits (a.sourceDuration, b.sourceDuration));
        for (int i = 0; i < SampleFeatures::numValues; ++i)
            EXPECT_TRUE (sameBits (a.features.getValue (i), b.features.getValue (i))) << i;
        for (size_t i = 0; i < a.features.embed.size(); ++i)
            EXPECT_TRUE (sameBits (a.features.embed[i], b.features.embed[i])) << i;
        EXPECT_EQ (a.analysis.contentType, b.analysis.contentType);
        EXPECT_EQ (a.analysis.category, b.analysis.category);
        EXPECT_TRUE (sameBits (a.analysis.confidence, b.analysis.confidence));
        EXPECT_EQ (a.analysis.loop, b.analysis.loop);
        EXPECT_EQ (a.analysis.pitched, b.analysis.pitched);
        EXPECT_EQ (a.analysis.percussive, b.analysis.percussive);
    }

    // Wraps the children in a root element without escaping them, so they must already be
    // well-formed XML. Pass the legacy root name to imitate a file from the legacy folder.
    juce::String libraryStateText (const juce::String& children, const char* root = "TOLVANE_MERIDUNE_LIBRARY_STATE")
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + juce::String (root) + " version=\"1\">" + children
               + "</" + juce::String (root) + ">";
    }

    // Reads into freshly constructed settings, so whatever the text leaves out shows its default
    // in the result. A failed read marks the test as failed but still returns the settings.
    PersistentLibrarySettings readSettings (const juce::String& text, bool* folderRead = nullptr)
    {
        PersistentLibrarySettings settings;
        bool read = false;
        EXPECT_TRUE (readLibraryStateData (text.toRawUTF8(), text.getNumBytesAsUTF8(), settings, read));
        if (folderRead != nullptr)
            *folderRead = read;
        return settings;
    }

    // Reads what is on disk now, independent of any processor's memory. A missing file gives
    // default settings and no failure, so a check for emptiness alone does not prove that a file
    // was written.
    PersistentLibrarySettings fileSettings()
    {
        PersistentLibrarySettings settings;
        bool folderRead = false;
        juce::MemoryBlock data;
        if (currentFile ("library-state.xml").loadFileAsData (data))
            readLibraryStateData (data.getData(), data.getSize(), settings, folderRead);
        return settings;
    }

    // Creates the folder as well as naming it, so that a processor given this path finds a real
    // directory.
    juce::String someFolder (const juce::String& name)
    {
        auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("samples").getChildFile (name);
        folder.createDirectory();
        return folder.getFullPathName();
    }
}

TEST (AnalysisCacheFile, RoundTripIsExact)
{
    CleanLibraryFiles clean;
    SampleAnalysisCacheMap written;
    {
        Processor p;
        Access::stopScanThread (p);
        for (int i = 1; i <= 40; ++i)
        {
            // The names hold a quote, an ampersand and angle brackets, which must be escaped in an
            // XML attribute. For i = 1 the path is /music/kit 1/hit "&<1>.wav, and it must come
            // back unchanged as the map key.
            written["/music/kit " + juce::String (i) + "/hit \"&<" + juce::String (i) + ">.wav"] = makeEntry (i);
            Access::setCacheEntry (p, "/music/kit " + juce::String (i) + "/hit \"&<" + juce::String (i) + ">.wav", makeEntry (i));
        }

        // Three teachers of one type make a bank in which only the Cymbal slot is valid, with a
        // seed count of 3. Their feature seeds start at 100, apart from the 1 to 40 used for the
        // entries.
        std::vector<SamplePoint> teachers;
        for (int i = 0; i < 3; ++i)
        {
            SamplePoint point;
            point.contentType = SampleContentType::Cymbal;
            point.category = SampleCategory::Cymbal;
            point.confidence = 0.91f;
            point.features = makeEntry (100 + i).features;
            teachers.push_back (point);
        }
        Access::setPrototypes (p, buildSampleContentPrototypeBank (teachers));
        p.savePersistentSampleAnalysisCache();
    }

    ASSERT_TRUE (currentFile ("sample-analysis-cache.xml.gz").existsAsFile());

    // The first processor has gone out of scope, so what this one holds can only have come from
    // the file, loaded by its constructor.
    Processor q;
    Access::stopScanThread (q);
    const auto read = Access::cache (q);
    ASSERT_EQ (read.size(), written.size());
    for (const auto& [path, entry] : written)
    {
        ASSERT_EQ (read.count (path), 1u) << path;
        expectSameEntry (read.at (path), entry);
    }

    const auto bank = Access::prototypes (q);
    const auto& cymbal = bank[static_cast<size_t> (SampleContentType::Cymbal)];
    EXPECT_TRUE (cymbal.valid);
    EXPECT_EQ (cymbal.seedCount, 3);
    // Every other slot must be invalid, so a reader that marked absent prototypes as valid would
    // fail here.
    for (size_t i = 0; i < bank.size(); ++i)
        EXPECT_EQ (bank[i].valid, i == static_cast<size_t> (SampleContentType::Cymbal)) << i;

    // Once the entries are ones it wrote itself (as its first scan does), an empty cache deletes the file,
    // prototypes or not.
    q.savePersistentSampleAnalysisCache();
    // The save just above is needed. Before it, these entries were only loaded, and an instance
    // saving an empty cache leaves alone what it did not write, as InstancesKeepEachOthersEntries
    // checks.
    Access::clearCache (q);
    q.savePersistentSampleAnalysisCache();
    EXPECT_FALSE (currentFile ("sample-analysis-cache.xml.gz").exists());
}

TEST (AnalysisCacheFile, DamagedFilesAndEntriesAreDropped)
{
    // Gives a valid entry to which extra adds the attribute under test. Extra must not repeat one
    // that is already there, since XML allows an attribute name only once per element.
    const auto entry = [] (const juce::String& path, const juce::String& extra)
    {
        return "<ENTRY path=\"" + path + "\" size=\"10\" modified=\"20\" sourceDuration=\"0.5\" contentType=\"Open Hat\" "
               "confidence=\"0.7\" duration=\"0.5\" low=\"0.25\" " + extra + "/>";
    };
    // The version argument is the whole attribute, not just its number, so an empty string leaves
    // the attribute out and tests a missing version.
    const auto document = [] (const juce::String& body, const juce::String& version = "version=\"4\"")
    {
        return "<?xml version=\"1.0\"?><TOLVANE_MERIDUNE_SAMPLE_ANALYSIS_CACHE " + version + ">" + body
               + "</TOLVANE_MERIDUNE_SAMPLE_ANALYSIS_CACHE>";
    };

    // Compresses the text and reads it in memory without touching the home folder. The cache and
    // bank come from the caller and are used again by later reads, which shows what a read does to
    // earlier contents.
    const auto read = [] (const juce::String& text, SampleAnalysisCacheMap& cache, SampleContentPrototypeBank& bank)
    {
        juce::MemoryOutputStream memory;
        {
            juce::GZIPCompressorOutputStream gzip (memory, 6, juce::GZIPCompressorOutputStream::windowBitsGZIP);
            gzip.writeString (text);
        }
        return readSampleAnalysisCacheData (memory.getData(), memory.getDataSize(), cache, bank);
    };

    SampleAnalysisCacheMap cache;
    auto bank = makeResetSampleContentPrototypeBank();

    // Entries with values that are not finite never reach the library; the rest are kept.
    ASSERT_TRUE (read (document (entry ("/a.wav", "high=\"nan\"") + entry ("/b.wav", "tail=\"1e999\"")
                                 + entry ("/c.wav", "embed3=\"-inf\"") + entry ("/d.wav", "")
                                 + entry ("/d.wav", "rms=\"1e400\"") + entry ("/e.wav", "category=\"nonsense\"")
                                 + entry ("/f.wav", "embed1=\"1e4294967297\"")
                                 + entry ("", "") + "<PROTOTYPES><PROTOTYPE type=\"Kick\" weightSum=\"nan\"/>"
                                   "<PROTOTYPE type=\"no such type\" seedCount=\"2\" weightSum=\"1\"/></PROTOTYPES>"),
                       cache, bank));
    // Only /e.wav survives. The entries for a, b and c hold nan or infinities, and the one with an
    // empty path has no key. The first /d.wav is good, but its duplicate overflows with 1e400, and
    // the path is dropped altogether. In /f.wav the exponent is 2^32 + 1, which a parser wrapping
    // at 32 bits would take for 1 and read as a harmless 10.
    EXPECT_EQ (cache.size(), 1u);
    ASSERT_EQ (cache.count ("/e.wav"), 1u);
    // An unreadable category does not cost the entry: the category is then the one that belongs to
    // the content type, here Open Hat.
    EXPECT_EQ (cache.at ("/e.wav").analysis.category, SampleCategory::OpenHat);
    EXPECT_FLOAT_EQ (cache.at ("/e.wav").features.low, 0.25f);
    // The Kick prototype has a weight sum of nan and must not become valid. The Unknown slot must
    // be valid after a prototype whose type name matches nothing but whose numbers are finite.
    EXPECT_FALSE (bank[static_cast<size_t> (SampleContentType::Kick)].valid);
    EXPECT_TRUE (bank[static_cast<size_t> (SampleContentType::Unknown)].valid);

    // Wrong versions, roots, or bytes: nothing at all.
    const juce::String rejected[] {
        document (entry ("/x.wav", ""), "version=\"3\""),
        document (entry ("/x.wav", ""), ""),
        "<?xml version=\"1.0\"?><OTHER version=\"4\">" + entry ("/x.wav", "") + "</OTHER>",
        "<TOLVANE_MERIDUNE_SAMPLE_ANALYSIS_CACHE version=\"4\"><ENTRY path=",
    };
    for (const auto& text : rejected)
    {
        // The cache still holds /e.wav when the first of these texts is read, so finding it empty
        // afterwards shows that a failed read also clears old entries instead of leaving them to
        // pass for the file's contents.
        EXPECT_FALSE (read (text, cache, bank)) << text;
        EXPECT_TRUE (cache.empty());
    }
    // The root and version are right, but the bytes are plain text. The reader must refuse them,
    // as it takes only compressed data.
    const char notGzip[] = "<TOLVANE_MERIDUNE_SAMPLE_ANALYSIS_CACHE version=\"4\"/>";
    EXPECT_FALSE (readSampleAnalysisCacheData (notGzip, sizeof (notGzip), cache, bank));

    // The decompressed text is capped.
    juce::MemoryOutputStream memory;
    {
        juce::GZIPCompressorOutputStream gzip (memory, 6, juce::GZIPCompressorOutputStream::windowBitsGZIP);
        gzip.writeRepeatedByte (' ', 5000);
    }
    // The limit is inclusive: 5000 spaces fit a cap of 5000. With a cap of 4999 the result is
    // empty and not the first 4999 characters, so text that is too long can never be parsed as if
    // it were whole.
    EXPECT_EQ (decompressGzipText (memory.getData(), memory.getDataSize(), 5000).length(), 5000);
    EXPECT_TRUE (decompressGzipText (memory.getData(), memory.getDataSize(), 4999).isEmpty());
}

TEST (LibraryStateFile, ReadsValuesAsTheFileFormatSays)
{
    bool folderRead = false;
    auto settings = readSettings (libraryStateText (
        "<FOLDER path=\"/a\"/><FOLDER path=\"/a\"/><FOLDER path=\"relative/b\"/><FOLDER path=\"\"/>"
        "<FAVOURITE path=\"/a/kick.wav\"/><CONTENT_OVERRIDE path=\"/a/x.wav\" type=\"Unknown\"/>"
        "<CONTENT_OVERRIDE path=\"/a/y.wav\" type=\"Rim\"/><CONTENT_OVERRIDE path=\"/a/y.wav\" type=\"open hat\"/>"
        "<CONTENT_OVERRIDE path=\"/a/z.wav\" type=\"banana\"/><OTHER path=\"/q\"/>"
        "<EXPORT_SETTINGS folder=\"/exports\" midiOutputEnabled=\"1\" midiOutputMap=\"7\" midiOutputChannel=\"0\" "
        "customMidiNote3=\"200\"/>"), &folderRead);
    // True here and false for the next text, which has neither a FOLDER element nor a folder
    // attribute. It lets a caller tell a file without a folder from one that names it.
    EXPECT_TRUE (folderRead);
    // The duplicate, the relative path and the empty path are all dropped, leaving one folder.
    EXPECT_EQ (settings.folders, juce::StringArray { "/a" });
    EXPECT_EQ (settings.favourites.size(), 1u);
    // Of four overrides one is left: Unknown and banana are dropped, and the two for /a/y.wav
    // share a key, so the later one wins. Its lower-case open hat still matches, so type names are
    // read without regard to case.
    ASSERT_EQ (settings.overrides.size(), 1u);
    EXPECT_EQ (settings.overrides.at ("/a/y.wav"), SampleContentType::OpenHat);
    EXPECT_EQ (settings.exportFolder, "/exports");
    EXPECT_TRUE (settings.midiOutputEnabled);
    // Numbers out of range are moved to the nearest limit and not refused: map 7 becomes 3,
    // channel 0 becomes 1 and note 200 becomes 127. Further down, channel 99 becomes 16, while an
    // absent channel keeps its default of 10.
    EXPECT_EQ (settings.midiOutputMap, 3);
    EXPECT_EQ (settings.midiOutputChannel, 1);
    EXPECT_EQ (settings.customMidiNotes[3], 127);
    EXPECT_EQ (settings.customMidiNotes[5], 46); // absent: unchanged

    settings = readSettings (libraryStateText ("<EXPORT_SETTINGS midiOutputChannel=\"99\"/>", "PELSINOR_LIBRARY_STATE"), &folderRead);
    EXPECT_FALSE (folderRead);
    EXPECT_EQ (settings.midiOutputChannel, 16);
    EXPECT_EQ (readSettings (libraryStateText ("<EXPORT_SETTINGS/>")).midiOutputChannel, 10);

    // Written and read back, the settings are the same.
    PersistentLibrarySettings full;
    full.folders = { "/b", "/a" };
    full.favourites = { "/a/1.wav", "/b/2.wav" };
    full.overrides = { { "/a/1.wav", SampleContentType::Bass808 } };
    full.exportFolder = "/exports/here";
    full.midiOutputMap = 2;
    full.customMidiNotes[8] = 40;
    const auto text = makeLibraryStateTree (full).createXml()->toString();
    EXPECT_EQ (readSettings (text), full);

    PersistentLibrarySettings untouched;
    bool read = false;
    const char wrongRoot[] = "<SOMETHING/>";
    // A wrong root is reported as a failure and must leave the caller's settings as they were.
    EXPECT_FALSE (readLibraryStateData (wrongRoot, sizeof (wrongRoot), untouched, read));
    EXPECT_TRUE (untouched.isEmpty());
}

TEST (LibraryStateFile, LegacyFilesAreReadOnlyWhenCurrentOnesAreAbsent)
{
    CleanLibraryFiles clean;
    const auto folder = someFolder ("legacy kit");
    legacyFile ("library-state.xml").getParentDirectory().createDirectory();
    ASSERT_TRUE (legacyFile ("library-state.xml").replaceWithText (libraryStateText (
        "<FOLDER path=\"" + folder + "\"/><FAVOURITE path=\"/fav.wav\"/>", "PELSINOR_LIBRARY_STATE")));
    // The cached file lies in the scanned folder and matches its entry, so the scan the processor starts
    // keeps the entry; the file cannot be decoded, so only the legacy cache can have made it.
    const auto oldSample = juce::File (folder).getChildFile ("old.wav");
    // Three bytes of text, to agree with size="3" in the cache entry below. The entry's time is
    // taken from the file itself, because an entry counts as current only if both match.
    ASSERT_TRUE (oldSample.replaceWithText ("abc"));
    writeGzipText (legacyFile ("sample-analysis-cache.xml.gz"),
                   "<TOLVANE_MERIDUNE_SAMPLE_ANALYSIS_CACHE version=\"4\"><ENTRY path=\"" + oldSample.getFullPathName()
                       + "\" size=\"3\" modified=\"" + juce::String (oldSample.getLastModificationTime().toMilliseconds())
                       + "\"/></TOLVANE_MERIDUNE_SAMPLE_ANALYSIS_CACHE>");
    const auto legacyText = legacyFile ("library-state.xml").loadFileAsString();

    {
        Processor p;
        Access::stopScanThread (p);
        EXPECT_EQ (p.getSampleFolders(), juce::StringArray { folder });
        EXPECT_EQ (Access::cache (p).count (oldSample.getFullPathName()), 1u);

        // The first save writes the current file and leaves the legacy one alone.
        p.setMidiOutputChannel (5);
        // Only the channel was changed, yet the folder loaded from the legacy file must be in the
        // new file too. Later sessions read the current file alone, so anything left out of this
        // first save would be lost to them.
        EXPECT_EQ (fileSettings().folders, juce::StringArray { folder });
        EXPECT_EQ (fileSettings().midiOutputChannel, 5);
        EXPECT_EQ (legacyFile ("library-state.xml").loadFileAsString(), legacyText);
    }

    // A current file that cannot be read does not fall back to the legacy one.
    ASSERT_TRUE (currentFile ("library-state.xml").replaceWithText ("<TOLVANE_MERIDUNE_LIBRARY_STATE"));
    Processor q;
    Access::stopScanThread (q);
    EXPECT_TRUE (q.getSampleFolders().isEmpty());
}

TEST (LibraryStateFile, InstancesKeepEachOthersChangesAndRestoresNeverReachTheFile)
{
    CleanLibraryFiles clean;
    const auto drums = someFolder ("drums"), vocals = someFolder ("vocals"), project = someFolder ("their project");

    // Both instances are built before either saves, so neither has loaded the other's changes.
    // They are held by pointer so that the test can choose when each one closes.
    auto first = std::make_unique<Processor>();
    auto second = std::make_unique<Processor>();
    Access::stopScanThread (*first);
    Access::stopScanThread (*second);

    first->addSampleFolder (juce::File (drums));
    second->addSampleFolder (juce::File (vocals));
    second->setMidiOutputChannel (3);
    Access::addFavourite (*first, "/drums/kick.wav");
    // The first instance has never heard of channel 3 or the vocals folder. Both must still be in
    // the file after its save, so a save has to merge its own changes into the file and not write
    // out all it holds.
    first->savePersistentLibraryState();

    auto saved = fileSettings();
    EXPECT_EQ (saved.folders, (juce::StringArray { drums, vocals }));
    EXPECT_EQ (saved.favourites.count ("/drums/kick.wav"), 1u);
    EXPECT_EQ (saved.midiOutputChannel, 3);

    // Someone else's project restored in one instance replaces its settings in memory only.
    juce::MemoryBlock theirProject;
    {
        Processor theirs;
        Access::stopScanThread (theirs);
        Access::setFolders (theirs, { project });
        Access::setOverride (theirs, "/theirs/snare.wav", SampleContentType::Clap);
        theirs.getStateInformation (theirProject);
    }
    second->setStateInformation (theirProject.getData(), static_cast<int> (theirProject.getSize()));
    ASSERT_EQ (second->getSampleFolders(), juce::StringArray { project });
    // Changing one setting after the restore triggers a save. Only the map may reach the file: the
    // project's folder and its override, which this instance now holds in memory, must stay out.
    second->setMidiOutputMap (tolvane::MidiOutputMap::Custom);
    saved = fileSettings();
    EXPECT_EQ (saved.folders, (juce::StringArray { drums, vocals }));
    EXPECT_TRUE (saved.overrides.empty());
    EXPECT_EQ (saved.midiOutputMap, 3);

    // Removing a folder in one instance removes it for the user, and closing instances writes nothing.
    first->removeSampleFolder (drums);
    Access::setFolders (*first, { project }); // a restore without adoption must still not be saved by closing
    second.reset();
    first.reset();
    saved = fileSettings();
    EXPECT_EQ (saved.folders, juce::StringArray { vocals });
    EXPECT_EQ (saved.midiOutputChannel, 3);

    // A new instance starts from what was saved last.
    Processor third;
    Access::stopScanThread (third);
    EXPECT_EQ (third.getSampleFolders(), juce::StringArray { vocals });
    EXPECT_EQ (third.getMidiOutputChannel(), 3);
}

TEST (LibraryStateFile, ReplacingAFileIsAtomic)
{
    TempFolder folder;
    const auto target = folder.root.getChildFile ("state.xml");
    const char first[] = "first", second[] = "second";
    // The lengths 5 and 6 leave out the terminating zero of the arrays, so the file holds just the
    // words.
    ASSERT_TRUE (replaceFileAtomically (target, first, 5));
    ASSERT_TRUE (replaceFileAtomically (target, second, 6));
    EXPECT_EQ (target.loadFileAsString(), "second");
    EXPECT_EQ (folder.root.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // Unlike the count above, this one includes hidden files, so a leftover temporary file with a
    // leading dot would make it 2.
    EXPECT_EQ (folder.root.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1); // no temporary left

    // When the target cannot be replaced, whatever stood there stays.
    const auto blocked = folder.root.getChildFile ("blocked");
    // A directory with a file in it cannot be replaced by a plain file, which gives a reliable way
    // to make the last step fail.
    ASSERT_TRUE (blocked.createDirectory());
    ASSERT_TRUE (blocked.getChildFile ("inside.txt").replaceWithText ("kept"));
    EXPECT_FALSE (replaceFileAtomically (blocked, first, 5));
    EXPECT_EQ (blocked.getChildFile ("inside.txt").loadFileAsString(), "kept");
}

TEST (SampleScan, SecondScanOfAnUnchangedFolderDecodesNothing)
{
    CleanLibraryFiles clean;
    TempFolder folder;
    juce::StringArray files { "Kick.wav", "Snare.aiff", "Hat.flac", "Pad.ogg" };
    EXPECT_TRUE (writeAudio (folder.root.getChildFile (files[0]), render (0.5, kick())));
    EXPECT_TRUE (writeAudio (folder.root.getChildFile (files[1]), render (0.3, noiseBurst (15.0, 2))));
    EXPECT_TRUE (writeAudio (folder.root.getChildFile (files[2]), render (0.1, noiseBurst (60.0, 3))));
    EXPECT_TRUE (writeAudio (folder.root.getChildFile (files[3]), render (1.2, sine (440.0, 0.5))));

    std::vector<SamplePoint> first;
    {
        Processor p;
        Access::stopScanThread (p);
        Access::setFolders (p, { folder.root.getFullPathName() });
        // Called directly, so the scan runs on the test's own thread and is finished when the
        // points are read on the next line.
        p.runSampleScan();
        first = Access::points (p);
    }
    ASSERT_EQ (first.size(), 4u);

    // Same sizes and times, unreadable contents: only a scan that decodes nothing still knows every file.
    for (const auto& name : files)
    {
        const auto file = folder.root.getChildFile (name);
        const auto size = file.getSize();
        // Must be read before the contents are replaced, since writing gives the file a new time.
        // Putting the old time back, with the size unchanged, is what makes the cached entry still
        // match.
        const auto modified = file.getLastModificationTime();
        juce::MemoryBlock zeros (static_cast<size_t> (size), true);
        ASSERT_TRUE (file.replaceWithData (zeros.getData(), zeros.getSize()));
        ASSERT_TRUE (file.setLastModificationTime (modified));
    }

    Processor q;
    Access::stopScanThread (q);
    Access::setFolders (q, { folder.root.getFullPathName() });
    q.runSampleScan();
    const auto second = Access::points (q);
    ASSERT_EQ (second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i)
    {
        // Compared index by index, so the scan must also list the files in the same order both
        // times.
        EXPECT_EQ (second[i].path, first[i].path);
        EXPECT_EQ (second[i].contentType, first[i].contentType);
        EXPECT_EQ (second[i].features.centroid, first[i].features.centroid);
    }
}

//============================================================================== keeping the user's files
namespace
{
    // Gives the paths in the cache file as a set, so tests need not care about order. A missing
    // file gives an empty set; where the difference matters, check for the file itself.
    std::set<juce::String> cacheFilePaths()
    {
        SampleAnalysisCacheMap cache;
        auto bank = makeResetSampleContentPrototypeBank();
        juce::MemoryBlock data;
        if (currentFile ("sample-analysis-cache.xml.gz").loadFileAsData (data))
            readSampleAnalysisCacheData (data.getData(), data.getSize(), cache, bank);

        std::set<juce::String> paths;
        for (const auto& entry : cache)
            paths.insert (entry.first);
        return paths;
    }

    // Finds the copies set aside for one file. The pattern leaves the end of the name open, so
    // tests can count copies without knowing how each is named.
    juce::Array<juce::File> unreadableCopies (const char* name)
    {
        return supportFolder ("Tolvane Meridune").findChildFiles (juce::File::findFiles, false, juce::String (name) + ".unreadable-*");
    }
}

// Removing a folder or favourite after an upgrade must not let the untouched legacy file bring it back.
TEST (LibraryStateFile, RemovedSettingsStayRemovedAfterALegacyUpgrade)
{
    CleanLibraryFiles clean;
    const auto folder = someFolder ("legacy kit");
    legacyFile ("library-state.xml").getParentDirectory().createDirectory();
    ASSERT_TRUE (legacyFile ("library-state.xml").replaceWithText (libraryStateText (
        "<FOLDER path=\"" + folder + "\"/><FAVOURITE path=\"/fav.wav\"/>", "PELSINOR_LIBRARY_STATE")));
    // The entry names a sample that does not exist on disk, and the legacy cache keeps listing it
    // throughout. It must not come back when the second processor starts.
    writeGzipText (legacyFile ("sample-analysis-cache.xml.gz"),
                   "<TOLVANE_MERIDUNE_SAMPLE_ANALYSIS_CACHE version=\"4\"><ENTRY path=\"/gone.wav\"/></TOLVANE_MERIDUNE_SAMPLE_ANALYSIS_CACHE>");
    const auto legacyText = legacyFile ("library-state.xml").loadFileAsString();

    {
        Processor p;
        Access::stopScanThread (p);
        ASSERT_EQ (p.getSampleFolders(), juce::StringArray { folder });

        SamplePoint favourite;
        favourite.id = sampleIdFromPath ("/fav.wav");
        favourite.path = "/fav.wav";
        // The toggle works by sample id, so a point with the favourite's id and path has to be in
        // place first. As /fav.wav is already a favourite from the legacy file, the toggle removes
        // it.
        Access::setPoints (p, { favourite });
        p.toggleSampleFavourite (favourite.id);
        p.removeSampleFolder (folder);
        // The scan the constructor may have started before it was stopped drops the missing file's entry
        // without writing it: hold it again, as the first scan does, and write it.
        Access::setCacheEntry (p, "/gone.wav", makeEntry (1));
        p.savePersistentSampleAnalysisCache();
        Access::clearCache (p);
        p.savePersistentSampleAnalysisCache();
    }

    Processor q;
    Access::stopScanThread (q);
    EXPECT_TRUE (q.getSampleFolders().isEmpty());
    EXPECT_TRUE (fileSettings().favourites.empty());
    EXPECT_TRUE (Access::cache (q).empty());
    EXPECT_EQ (legacyFile ("library-state.xml").loadFileAsString(), legacyText);
}

// A file that cannot be read is kept byte for byte beside the new one, never overwritten.
TEST (LibraryStateFile, AnUnreadableFileIsMovedAsideBeforeASave)
{
    CleanLibraryFiles clean;
    const auto folder = someFolder ("kit");
    const auto head = libraryStateText ("<FOLDER path=\"" + folder + "\"/><FAVOURITE path=\"/a.wav\"/><FAVOURITE path=\"/b.wav\"/>"
                                        "<FAVOURITE path=\"/c.wav\"/><FAVOURITE path=\"/d.wav\"/><FAVOURITE path=\"/caf@@");
    // Builds the file around the @@ mark: the text before it, the given byte, the rest of that
    // favourite and the export settings, then the closing root tag that follows the mark. The
    // result is raw bytes, since the byte need not be valid UTF-8.
    const auto withByte = [&head] (const char* byte)
    {
        juce::MemoryOutputStream text;
        text << head.upToFirstOccurrenceOf ("@@", false, false) << byte << ".wav\"/><EXPORT_SETTINGS midiOutputChannel=\"5\"/>"
             << head.fromFirstOccurrenceOf ("@@", false, false);
        return text.getMemoryBlock();
    };

    // Only the one byte makes it unreadable: with an "e" in its place it holds everything.
    const auto readable = withByte ("e");
    PersistentLibrarySettings intact;
    bool folderRead = false;
    ASSERT_TRUE (readLibraryStateData (readable.getData(), readable.getSize(), intact, folderRead));
    ASSERT_EQ (intact.favourites.size(), 5u);
    ASSERT_EQ (intact.midiOutputChannel, 5);

    // In UTF-8 this byte opens a three-byte character, but a full stop follows it where a
    // continuation byte is required, so the text is invalid.
    const auto bytes = withByte ("\xe9"); // Latin-1, not UTF-8
    currentFile ("library-state.xml").getParentDirectory().createDirectory();
    ASSERT_TRUE (currentFile ("library-state.xml").replaceWithData (bytes.getData(), bytes.getSize()));

    // The first two bytes are the gzip signature and the rest is not compressed data, so a check
    // of the signature alone would let it through. The length is 2 + 16 = 18 bytes, without the
    // terminating zero.
    const juce::MemoryBlock badCache ("\x1f\x8b not really gzip", 18);
    ASSERT_TRUE (currentFile ("sample-analysis-cache.xml.gz").replaceWithData (badCache.getData(), badCache.getSize()));

    Processor p;
    Access::stopScanThread (p);
    EXPECT_TRUE (p.getSampleFolders().isEmpty());

    // This setter saves at once, so the damaged state file has to be moved aside here. The cache
    // has its own save two lines on, and the loop below expects exactly one copy of each.
    p.setMidiOutputChannel (3);
    Access::setCacheEntry (p, "/new.wav", makeEntry (1));
    p.savePersistentSampleAnalysisCache();

    for (const auto& [name, original] : { std::pair { "library-state.xml", bytes }, std::pair { "sample-analysis-cache.xml.gz", badCache } })
    {
        SCOPED_TRACE (name);
        const auto copies = unreadableCopies (name);
        ASSERT_EQ (copies.size(), 1);
        juce::MemoryBlock kept;
        ASSERT_TRUE (copies[0].loadFileAsData (kept));
        EXPECT_EQ (kept, original);
    }

    EXPECT_EQ (fileSettings().midiOutputChannel, 3);
    EXPECT_EQ (cacheFilePaths(), std::set<juce::String> { "/new.wav" });

    // The next save finds a readable file and keeps no further copy.
    p.setMidiOutputChannel (4);
    EXPECT_EQ (unreadableCopies ("library-state.xml").size(), 1);
}

// A file damaged while an instance runs: the save keeps the damaged file aside and writes what this instance
// holds, not its changes over an empty library.
TEST (LibraryStateFile, AFileDamagedWhileRunningKeepsWhatThisInstanceLoaded)
{
    CleanLibraryFiles clean;
    juce::StringArray folders;
    juce::String children;
    for (int i = 0; i < 5; ++i)
    {
        folders.add (someFolder ("kit-" + juce::String (i)));
        children << "<FOLDER path=\"" << folders[i] << "\"/>";
    }
    currentFile ("library-state.xml").getParentDirectory().createDirectory();
    ASSERT_TRUE (currentFile ("library-state.xml").replaceWithText (libraryStateText (children + "<FAVOURITE path=\"/a.wav\"/>")));

    Processor p;
    Access::stopScanThread (p);
    ASSERT_EQ (p.getSampleFolders(), folders);

    const juce::String damaged ("<TOLVANE_MERIDUNE_LIBRARY_STATE version=\"1\"><FOLDER path=");
    // The processor has loaded the good file by now, so its memory is the only place left with the
    // five folders and the favourite.
    ASSERT_TRUE (currentFile ("library-state.xml").replaceWithText (damaged));
    const auto added = someFolder ("added");
    p.addSampleFolder (juce::File (added));

    folders.add (added);
    const auto saved = fileSettings();
    // All five loaded folders come first and the added one last. The favourite must be there too,
    // although this instance never changed it.
    EXPECT_EQ (saved.folders, folders);
    EXPECT_EQ (saved.favourites, std::set<juce::String> { "/a.wav" });
    ASSERT_EQ (unreadableCopies ("library-state.xml").size(), 1);
    EXPECT_EQ (unreadableCopies ("library-state.xml")[0].loadFileAsString(), damaged);
}

// Two instances sharing one home: each save merges with the file and never removes what it did not write.
TEST (AnalysisCacheFile, InstancesKeepEachOthersEntries)
{
    CleanLibraryFiles clean;
    // Both are built while no cache file exists, so neither starts with the other's entries. The
    // second save must therefore take /first/kick.wav from the file itself.
    Processor first, second;
    Access::stopScanThread (first);
    Access::stopScanThread (second);

    Access::setCacheEntry (first, "/first/kick.wav", makeEntry (1));
    first.savePersistentSampleAnalysisCache();
    Access::setCacheEntry (second, "/second/snare.wav", makeEntry (2));
    second.savePersistentSampleAnalysisCache();
    EXPECT_EQ (cacheFilePaths(), (std::set<juce::String> { "/first/kick.wav", "/second/snare.wav" }));

    // An instance whose cache is empty (a project without folders) deletes nothing of the others'.
    Access::clearCache (second);
    second.savePersistentSampleAnalysisCache();
    // The second instance's own entry goes, because it wrote that entry and no longer holds it.
    // The first one's entry stays.
    EXPECT_EQ (cacheFilePaths(), std::set<juce::String> { "/first/kick.wav" });

    Processor third;
    Access::stopScanThread (third);
    // This instance has written nothing, so its save has nothing of its own to withdraw and must
    // leave the file's entry in place.
    third.savePersistentSampleAnalysisCache();
    EXPECT_EQ (cacheFilePaths(), std::set<juce::String> { "/first/kick.wav" });

    // The entries an instance wrote and then dropped leave the file; with none left, the file goes.
    Access::clearCache (first);
    first.savePersistentSampleAnalysisCache();
    EXPECT_FALSE (currentFile ("sample-analysis-cache.xml.gz").exists());
}
