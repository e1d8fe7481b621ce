/*
 * Exercises the sample library from the directory walk up to a complete scan, using real files in
 * temporary folders. The helpers build audio files, hand-made headers and a shared fixture tree;
 * the tests then compare what the walk, the reader checks and the scan make of them. Most scan
 * tests first stop the processor's background thread and call runSampleScan themselves, so that
 * results and revision counts are repeatable. Two tests keep the thread running and steer it with
 * the library and scan-file locks. Folders, favourites, overrides and cache entries must be in
 * place before the scan whose outcome is checked.
 */
#include <gtest/gtest.h>

#include "library/SampleAnalysis.h"
#include "library/SampleClassificationRules.h"
#include "library/SampleFileWalk.h"
#include "unit/SampleTestSupport.h"

#include <set>

#include <sys/stat.h>

using namespace tolvane;
using namespace sampletest;
using Access = SampleLibraryTestAccess;
using Processor = TolvaneAudioProcessor;

namespace
{
    // The ASSERT inside returns from this helper only. A failed write marks the test as failed,
    // but the calling test carries on with its next statement.
    void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    // The same seed gives the same bytes on every run, so a garbage file that is refused once is
    // refused each time.
    juce::MemoryBlock randomBytes (size_t count, int seed)
    {
        juce::Random random (seed);
        juce::MemoryBlock block (count);
        for (size_t i = 0; i < count; ++i)
            block[i] = static_cast<char> (random.nextInt (256));
        return block;
    }

    // A canonical PCM WAV header with the given fields, followed by dataBytes zero bytes.
    juce::MemoryBlock wavWithHeader (uint16_t channels, uint32_t rate, uint16_t bits, uint32_t claimedDataSize, size_t dataBytes)
    {
        // The RIFF size follows the bytes really written, while the data chunk repeats
        // claimedDataSize unchecked. Passing 88200 and 100 thus makes a file that promises one
        // second of mono 16-bit sound at 44100 Hz and holds 50 frames.
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        out.writeInt (static_cast<int> (36 + dataBytes));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort (static_cast<short> (channels));
        out.writeInt (static_cast<int> (rate));
        // Byte rate and, below, bytes per frame are derived from the fields even when these are
        // absurd, and the narrowing casts simply drop high bits. With 65535 channels of 16 bits, a
        // frame is 131070 bytes, which is stored as 65534.
        out.writeInt (static_cast<int> (rate * channels * bits / 8u));
        out.writeShort (static_cast<short> (channels * bits / 8));
        out.writeShort (static_cast<short> (bits));
        out.write ("data", 4);
        out.writeInt (static_cast<int> (claimedDataSize));
        for (size_t i = 0; i < dataBytes; ++i)
            out.writeByte (0);
        return out.getMemoryBlock();
    }

    // An AIFF with the given channel count, frame count and 80-bit rate (exponent and top 32 mantissa bits).
    juce::MemoryBlock aiffWithHeader (uint16_t channels, int32_t frames, uint16_t rateExponent, uint32_t rateMantissa, size_t dataBytes)
    {
        juce::MemoryOutputStream out;
        out.write ("FORM", 4);
        // The sum covers the form type (4), the whole COMM chunk (8 + 18), the SSND chunk header
        // with its offset and block size (8 + 8) and the sound bytes.
        out.writeIntBigEndian (static_cast<int> (4 + 26 + 16 + dataBytes));
        out.write ("AIFFCOMM", 8);
        out.writeIntBigEndian (18);
        out.writeShortBigEndian (static_cast<short> (channels));
        out.writeIntBigEndian (frames);
        out.writeShortBigEndian (16);
        // The ten bytes of the rate are the exponent, the top mantissa word and a low word of
        // zero. Exponent 0x400E with mantissa 0xAC440000 means 0xAC44, or 44100 Hz: the mantissa
        // shifted right by 16 bits.
        out.writeShortBigEndian (static_cast<short> (rateExponent));
        out.writeIntBigEndian (static_cast<int> (rateMantissa));
        out.writeIntBigEndian (0);
        out.write ("SSND", 4);
        out.writeIntBigEndian (static_cast<int> (8 + dataBytes));
        out.writeIntBigEndian (0);
        out.writeIntBigEndian (0);
        for (size_t i = 0; i < dataBytes; ++i)
            out.writeByte (0);
        return out.getMemoryBlock();
    }

    // Matches the bare file name and returns the first hit, or nullptr when there is none, so
    // names have to be unique across the subfolders of a test. The result points into the given
    // vector, which must outlive it.
    const SamplePoint* findPoint (const std::vector<SamplePoint>& points, const juce::String& fileName)
    {
        for (const auto& point : points)
            if (juce::File (point.path).getFileName() == fileName)
                return &point;
        return nullptr;
    }

    // A library fixture: sounds of every supported kind, lengths around the limit, bad files, nesting and a
    // link from inside back to the root.
    struct LibraryFixture
    {
        // Declared first because root is initialised from it. It is also destroyed last, and that
        // removes the whole tree from disk.
        TempFolder folder;
        juce::File root = folder.root;
        // Full paths of the nine files that a scan should publish. The over-long file, the
        // unreadable ones and the text file are written without being added here.
        juce::StringArray shortFiles;

        LibraryFixture()
        {
            // Checks with EXPECT, since a constructor cannot use the ASSERT macros. A file that
            // fails to be written is still listed, so later size checks fail as well.
            const auto add = [this] (const juce::String& relative, const juce::AudioBuffer<float>& buffer, double rate = defaultRate)
            {
                const auto file = root.getChildFile (relative);
                EXPECT_TRUE (writeAudio (file, buffer, rate)) << relative;
                shortFiles.add (file.getFullPathName());
            };

            add ("Kick 2.wav", render (0.6, kick()));
            add ("Kick 10.wav", render (0.6, kick()));
            add ("Sine 220.wav", render (1.0, sine (220.0, 0.6, 2.0), 2));
            add ("Noise Burst.aiff", render (0.4, noiseBurst (12.0)));
            add ("Click.wav", render (0.3, click()));
            // At 8000 Hz this is 56000 frames, exactly on the limit, and it counts as short. The
            // neighbours of 6.99 and 7.01 seconds have 55920 and 56080 frames and fall on either
            // side.
            add ("Seven Exactly.wav", render (7.0, sine (300.0, 0.3), 1, 8000.0), 8000.0);
            add ("Almost Seven.wav", render (6.99, sine (300.0, 0.3), 1, 8000.0), 8000.0);
            add ("Deep/Shaker.flac", render (0.25, noiseBurst (30.0, 3)));
            add ("Deep/Deeper/Pad.ogg", render (1.5, sine (330.0, 0.5)));

            EXPECT_TRUE (writeAudio (root.getChildFile ("Just Over Seven.wav"), render (7.01, sine (300.0, 0.3), 1, 8000.0), 8000.0));
            writeBytes (root.getChildFile ("Broken.wav"), randomBytes (3000, 11));
            writeBytes (root.getChildFile ("Truncated.wav"), wavWithHeader (1, 44100, 16, 88200, 100));
            // One frame takes 32767 * 2 = 65534 bytes, so 131068 bytes are exactly two frames. The
            // file is consistent in itself, and only the channel count gives a reason to refuse
            // it.
            writeBytes (root.getChildFile ("Deep/Many Channels.wav"), wavWithHeader (32767, 44100, 16, 131068, 131068));
            writeBytes (root.getChildFile ("notes.txt"), randomBytes (10, 1));
            // The object is the target and the argument is the new link, so the link sits in Deep
            // and leads back up to the root.
            EXPECT_TRUE (root.createSymbolicLink (root.getChildFile ("Deep/Back To Root"), true));
        }

        juce::String path (const juce::String& relative) const { return root.getChildFile (relative).getFullPathName(); }
    };

    // A set hides duplicates, so comparing two of these proves that each file was published once
    // only together with a check of the vector's size.
    std::set<juce::String> pathsOf (const std::vector<SamplePoint>& points)
    {
        std::set<juce::String> paths;
        for (const auto& point : points)
            paths.insert (point.path);
        return paths;
    }
}

TEST (SampleFileWalk, FindsEachFileOnceAndEndsOnLinkCycles)
{
    TempFolder outside;
    LibraryFixture fixture;
    const auto& root = fixture.root;

    // Two links to one folder outside the library, a link cycle inside it and a pipe among the samples.
    ASSERT_TRUE (writeAudio (outside.root.getChildFile ("Outer.wav"), render (0.1, click())));
    // Outer.wav can now be reached through Link A, through Deep/Link B and again through the
    // cycle, which runs root, Link A, Cycle, root. The expected list has it once, under Link A.
    ASSERT_TRUE (outside.root.createSymbolicLink (root.getChildFile ("Link A"), true));
    ASSERT_TRUE (outside.root.createSymbolicLink (root.getChildFile ("Deep/Link B"), true));
    ASSERT_TRUE (root.createSymbolicLink (outside.root.getChildFile ("Cycle"), true));
    // The pipe has a supported extension, so its name alone would let it through. It is missing
    // from the expected list because it is not a regular file.
    ASSERT_EQ (::mkfifo (root.getChildFile ("Pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);

    // The root twice, a subfolder of it, a missing folder, a file and a relative path.
    const juce::StringArray folders { root.getFullPathName(), root.getChildFile ("Deep").getFullPathName(),
                                      root.getFullPathName() + "/", root.getChildFile ("Missing").getFullPathName(),
                                      root.getChildFile ("Click.wav").getFullPathName(), "relative/path" };
    // Root and its subfolder overlap, and the trailing slash only spells the root differently, so
    // the same files are offered several times. The last three entries add nothing: Click.wav is
    // found through the root, not by being listed as a folder.
    const auto files = findSampleFiles (folders);

    std::vector<juce::String> found;
    for (const auto& file : files)
        found.push_back (file.getFullPathName());

    // Thirteen files come from the fixture and one from the linked folder. The walk goes by
    // extension and file type, not by content, so the broken files and the over-long one are
    // included, while notes.txt is not.
    std::vector<juce::String> expected;
    for (const auto& relative : { "Almost Seven.wav", "Broken.wav", "Click.wav", "Deep/Deeper/Pad.ogg", "Deep/Many Channels.wav",
                                  "Deep/Shaker.flac", "Just Over Seven.wav", "Kick 2.wav", "Kick 10.wav", "Link A/Outer.wav",
                                  "Noise Burst.aiff", "Seven Exactly.wav", "Sine 220.wav", "Truncated.wav" })
        expected.push_back (fixture.path (relative));

    // Comparing whole vectors checks content, order and the absence of duplicates at once. Kick 2
    // has to come before Kick 10.
    EXPECT_EQ (found, expected);

    // Asked to stop, the walk returns at once.
    EXPECT_TRUE (findSampleFiles (folders, [] { return true; }).empty());
}

TEST (SampleFileWalk, HelpersAndNaturalOrder)
{
    // Letter case does not matter, but the leading dot is required, as "wav" in the next list
    // shows. The whole extension has to match, so ".wave" fails too.
    for (const char* extension : { ".wav", ".WAV", ".aif", ".aiff", ".Flac", ".mp3", ".ogg" })
        EXPECT_TRUE (isSupportedSampleExtension (extension)) << extension;
    for (const char* extension : { "wav", ".txt", "", ".wave", ".m4a" })
        EXPECT_FALSE (isSupportedSampleExtension (extension)) << extension;

    EXPECT_EQ (folderNameForPath ("/a/Drums/Kick.wav"), "Drums");

    // Plain character order would give Clap, Kick 2, kick 10, kick 2. Natural order ignores case
    // and compares digits as numbers, so both spellings of 2 come before 10.
    std::vector<juce::File> files { juce::File ("/s/kick 10.wav"), juce::File ("/s/Kick 2.wav"), juce::File ("/s/kick 2.wav"),
                                    juce::File ("/s/Clap.wav") };
    sortSampleFilesForScan (files);
    EXPECT_EQ (files[0].getFileName(), "Clap.wav");
    EXPECT_EQ (files[1].getFileName(), "Kick 2.wav");
    EXPECT_EQ (files[2].getFileName(), "kick 2.wav");
    EXPECT_EQ (files[3].getFileName(), "kick 10.wav");
}

TEST (SampleFileWalk, OnlyRegularFilesAreRead)
{
    TempFolder folder;
    const auto file = folder.root.getChildFile ("Click.wav");
    ASSERT_TRUE (writeAudio (file, render (0.1, click())));
    // Links are judged by what they lead to: this one ends at a regular file and counts as one,
    // while the next ends at a device and does not.
    ASSERT_TRUE (file.createSymbolicLink (folder.root.getChildFile ("Linked.wav"), true));
    ASSERT_TRUE (juce::File ("/dev/null").createSymbolicLink (folder.root.getChildFile ("Device.wav"), true));
    ASSERT_EQ (::mkfifo (folder.root.getChildFile ("Pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);

    const std::pair<juce::File, bool> cases[] {
        { file, true }, { folder.root.getChildFile ("Linked.wav"), true }, { folder.root, false },
        { folder.root.getChildFile ("Device.wav"), false }, { folder.root.getChildFile ("Pipe.wav"), false },
        { juce::File ("/dev/stdin"), false }, { folder.root.getChildFile ("Missing.wav"), false },
    };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const auto& [path, regular] : cases)
    {
        EXPECT_EQ (isRegularFile (path), regular) << path.getFullPathName();
        // A pipe or device is never opened: opening a pipe without a writer would wait for ever.
        if (! regular)
        {
            EXPECT_EQ (openSampleReader (formats, path), nullptr) << path.getFullPathName();
        }
    }
}

TEST (SampleReaders, AbsurdOrBrokenHeadersAreRefused)
{
    TempFolder folder;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // In the cases with too many channels the data size is exactly two frames, so nothing else
    // about the file is wrong. The zero cases each clear one field of a header that is otherwise
    // ordinary. The header cut at 20 bytes ends right after the length of the fmt chunk, before
    // any field of it. The huge AIFF rate comes to about 537 million Hz.
    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "many channels.wav", wavWithHeader (32767, 44100, 16, 131068, 131068) },
        { "all channels.wav", wavWithHeader (65535, 44100, 16, 262140, 262140) },
        { "no channels.wav", wavWithHeader (0, 44100, 16, 1000, 1000) },
        { "huge rate.wav", wavWithHeader (1, 2000000000u, 16, 1000, 1000) },
        { "no rate.wav", wavWithHeader (1, 0, 16, 1000, 1000) },
        { "no bits.wav", wavWithHeader (1, 44100, 0, 1000, 1000) },
        { "claims 4 GB.wav", wavWithHeader (2, 44100, 16, 0xFFFFFFFFu, 400) },
        { "cut in the data.wav", wavWithHeader (1, 44100, 16, 88200, 100) },
        { "cut in the header.wav", juce::MemoryBlock (wavWithHeader (1, 44100, 16, 88200, 100).getData(), 20) },
        { "random.wav", randomBytes (5000, 5) },
        { "random.flac", randomBytes (5000, 6) },
        { "random.ogg", randomBytes (5000, 7) },
        { "empty.aiff", juce::MemoryBlock() },
        { "negative frames.aiff", aiffWithHeader (1, -5, 0x400E, 0xAC440000u, 100) },
        { "many channels.aiff", aiffWithHeader (65535, 2, 0x400E, 0xAC440000u, 262140) },
        { "huge rate.aiff", aiffWithHeader (1, 10, 0x401C, 0x7FFFFFFFu, 20) },
    };

    for (const auto& [name, bytes] : cases)
    {
        const auto file = folder.root.getChildFile (name);
        writeBytes (file, bytes);
        // The bytes go through a real file because openSampleReader takes a path. Expecting
        // nullptr also means that a refusal is reported by the return value, not by an exception.
        EXPECT_EQ (openSampleReader (formats, file), nullptr) << name;
    }

    // A sane file of each written kind opens.
    for (const char* name : { "ok.wav", "ok.aiff", "ok.flac", "ok.ogg" })
    {
        const auto file = folder.root.getChildFile (name);
        ASSERT_TRUE (writeAudio (file, render (0.2, sine (440.0))));
        EXPECT_NE (openSampleReader (formats, file), nullptr) << name;
    }

    // Handed such a reader directly, the analysis reads nothing and returns zeros.
    juce::WavAudioFormat wav;
    // The stream keeps its own copy of the bytes, because the block from wavWithHeader is gone at
    // the end of this statement while the reader still reads from it. The reader owns the stream.
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (wavWithHeader (32767, 44100, 16, 131068, 131068), true), true));
    // The format class itself accepts this header and reports a positive length. These two checks
    // show that the refusal comes from the plausibility test and not from a failure to parse.
    ASSERT_NE (reader, nullptr);
    ASSERT_GT (reader->lengthInSamples, 0);
    EXPECT_FALSE (isPlausibleSampleReader (*reader));
    EXPECT_EQ (analyseSampleReader (*reader).duration, 0.0f);
}

TEST (SampleScan, PublishesEveryShortFileOnceInOrder)
{
    LibraryFixture fixture;
    Processor p;
    // Without the background thread no other scan can run in between, so the revision difference
    // below belongs to this one call.
    Access::stopScanThread (p);
    Access::setFolders (p, { fixture.root.getFullPathName() });
    // Favourites are kept by path, apart from the points. The flag appears on a point when the
    // scan builds it, so the path has to be there first.
    Access::addFavourite (p, fixture.path ("Kick 2.wav"));

    const auto revisionBefore = p.getSampleLibraryRevision();
    p.runSampleScan();
    EXPECT_EQ (p.getSampleLibraryRevision(), revisionBefore + 2); // cleared, then the final list: no batch below 20 files
    EXPECT_FALSE (p.isSampleLibraryScanning());
    EXPECT_EQ (p.getSampleScanProgress(), 0.0f);
    EXPECT_TRUE (p.getSampleScanCurrentFile().isEmpty());

    const auto points = Access::points (p);
    // The equal count, together with the equal sets below, proves that no short file is missing or
    // published twice. It is fatal because the later checks rely on these points.
    ASSERT_EQ (points.size(), static_cast<size_t> (fixture.shortFiles.size()));
    const std::set<juce::String> expectedPaths (fixture.shortFiles.begin(), fixture.shortFiles.end());
    EXPECT_EQ (pathsOf (points), expectedPaths);

    // Sorted by category, then by name in natural order.
    for (size_t i = 1; i < points.size(); ++i)
    {
        const auto& a = points[i - 1];
        const auto& b = points[i];
        // Category is the first key and the name decides only within one category. Equal names are
        // allowed, in either order.
        EXPECT_TRUE (static_cast<int> (a.category) < static_cast<int> (b.category)
                     || (a.category == b.category && a.name.compareNatural (b.name, false) <= 0))
            << a.name << " / " << b.name;
    }

    const auto* kick2 = findPoint (points, "Kick 2.wav");
    const auto* kick10 = findPoint (points, "Kick 10.wav");
    // Fatal, because both pointers are dereferenced next.
    ASSERT_TRUE (kick2 != nullptr && kick10 != nullptr);
    // Both files hold the same sound, so they must share a category. Only then does their order
    // depend on the name, which is what the position check below needs.
    EXPECT_EQ (kick2->category, kick10->category);
    EXPECT_LT (kick2 - points.data(), kick10 - points.data());

    // Every point is complete.
    for (const auto& point : points)
    {
        EXPECT_EQ (point.id, sampleIdFromPath (point.path));
        EXPECT_EQ (point.name, juce::File (point.path).getFileNameWithoutExtension());
        EXPECT_EQ (point.category, legacySampleCategoryForContentType (point.contentType)) << point.name;
        EXPECT_EQ (point.colour, colourForCategory (point.category));
        // The position has to be reproducible from category, features and path alone. That is why
        // an unchanged file keeps its place over later scans.
        EXPECT_EQ (juce::Point<float> (point.x, point.y), Processor::makeSpacePoint (point.category, point.features, point.path));
        EXPECT_EQ (point.favourite, point.name == "Kick 2");
        EXPECT_GT (point.features.duration, 0.0f);
    }
    EXPECT_EQ (findPoint (points, "Shaker.flac")->folder, "Deep");
    // A sound of seven seconds has a feature duration of 2.0, so this field must not be taken for
    // the length of the file. The cache entry holds that length as sourceDuration.
    EXPECT_EQ (findPoint (points, "Seven Exactly.wav")->features.duration, 2.0f);

    // The long file is cached without analysis; unreadable files leave no entry.
    const auto cache = Access::cache (p);
    // Caching the length lets the file be recognised as too long. The zero peak and the Unknown
    // type below show that no analysis was stored with it.
    const auto longEntry = cache.find (fixture.path ("Just Over Seven.wav"));
    ASSERT_NE (longEntry, cache.end());
    EXPECT_NEAR (longEntry->second.sourceDuration, 7.01f, 0.001f);
    EXPECT_EQ (longEntry->second.features.peak, 0.0f);
    EXPECT_EQ (longEntry->second.analysis.contentType, SampleContentType::Unknown);
    for (const char* bad : { "Broken.wav", "Truncated.wav", "Deep/Many Channels.wav" })
        EXPECT_EQ (cache.count (fixture.path (bad)), 0u) << bad;
    // Nine short files and the long one make ten entries, so nothing else in the tree, such as
    // notes.txt, has left one.
    EXPECT_EQ (cache.size(), static_cast<size_t> (fixture.shortFiles.size() + 1));
}

TEST (SampleScan, UsesTheCacheAndFollowsChanges)
{
    LibraryFixture fixture;
    Processor p;
    Access::stopScanThread (p);
    Access::setFolders (p, { fixture.root.getFullPathName() });
    p.runSampleScan();
    const auto first = Access::points (p);

    // A valid entry is used as it is, without decoding: mark one with values no analysis gives.
    const auto clickPath = fixture.path ("Click.wav");
    // Works on a copy of the real entry, so the stored size and modification time still match the
    // file and the entry stays valid. Only the features and the analysis are changed.
    auto marked = Access::cache (p).at (clickPath);
    marked.features.tail = 0.777f;
    marked.analysis = makeModelSampleContentAnalysis (SampleContentType::Rim, 0.9f, marked.features);
    Access::setCacheEntry (p, clickPath, marked);

    // A weak cached analysis is classified again from the cached features.
    const auto sinePath = fixture.path ("Sine 220.wav");
    auto weak = Access::cache (p).at (sinePath);
    // Resets the analysis to its defaults but keeps the features, which is all that a new
    // classification needs.
    weak.analysis = {};
    Access::setCacheEntry (p, sinePath, weak);

    // A touched file is analysed again; an entry for a vanished file is dropped.
    const auto kickPath = fixture.path ("Kick 10.wav");
    auto stale = Access::cache (p).at (kickPath);
    // The marker value tells reuse from a new analysis: if 0.555 comes back after the scan, the
    // old entry was used.
    stale.features.tail = 0.555f;
    Access::setCacheEntry (p, kickPath, stale);
    // The new time lies in the past, so an entry must count as outdated when the times differ, not
    // just when the file is newer.
    ASSERT_TRUE (juce::File (kickPath).setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));
    Access::setCacheEntry (p, fixture.path ("Gone.wav"), stale);

    p.runSampleScan();
    const auto second = Access::points (p);
    const auto cache = Access::cache (p);
    ASSERT_EQ (second.size(), first.size());

    const auto* click = findPoint (second, "Click.wav");
    EXPECT_EQ (click->features.tail, 0.777f);
    EXPECT_EQ (click->contentType, SampleContentType::Rim);

    // Classified again (and, still weak, offered to the prototype bank): no longer the emptied analysis.
    const auto* sine = findPoint (second, "Sine 220.wav");
    EXPECT_NE (sine->contentType, SampleContentType::Unknown);
    EXPECT_GT (sine->confidence, 0.0f);
    // The new classification must be stored as well as published; otherwise the cache would still
    // hold the emptied analysis after the scan.
    EXPECT_EQ (cache.at (sinePath).analysis.contentType, sine->contentType);
    EXPECT_EQ (cache.at (sinePath).analysis.confidence, sine->confidence);

    EXPECT_NE (findPoint (second, "Kick 10.wav")->features.tail, 0.555f);
    // The replaced entry carries the file's present time in milliseconds, which makes it valid for
    // the next scan.
    EXPECT_EQ (cache.at (kickPath).modified, juce::File (kickPath).getLastModificationTime().toMilliseconds());
    EXPECT_EQ (cache.count (fixture.path ("Gone.wav")), 0u);

    // Unchanged files land on the same spot.
    EXPECT_EQ (findPoint (second, "Kick 2.wav")->x, findPoint (first, "Kick 2.wav")->x);

    // The user's content type wins and reaches the cache.
    Access::setOverride (p, fixture.path ("Noise Burst.aiff"), SampleContentType::Tambourine);
    // The file has not changed and its cache entry still matches, so the scan has to apply the
    // override on top of cached data. The chosen type is published with full confidence.
    p.runSampleScan();
    const auto third = Access::points (p);
    const auto* overridden = findPoint (third, "Noise Burst.aiff");
    EXPECT_EQ (overridden->contentType, SampleContentType::Tambourine);
    EXPECT_EQ (overridden->confidence, 1.0f);
    EXPECT_EQ (Access::cache (p).at (fixture.path ("Noise Burst.aiff")).analysis.contentType, SampleContentType::Tambourine);

    // No folders: an empty library and an empty cache.
    Access::setFolders (p, {});
    // With no folders nothing is found, so every cache entry belongs to a lost file and is
    // dropped, just as Gone.wav was.
    p.runSampleScan();
    EXPECT_TRUE (Access::points (p).empty());
    EXPECT_TRUE (Access::cache (p).empty());
}

TEST (SampleScan, FolderListOperations)
{
    TempFolder folder;
    Processor p;
    // With no thread to pick them up, scan requests stay pending until the test consumes them, and
    // each step can check whether it raised one.
    Access::stopScanThread (p);
    const auto revision = p.getSampleLibraryRevision();

    // A folder that does not exist is ignored: it is not listed and asks for no scan.
    p.addSampleFolder (folder.root.getChildFile ("missing"));
    EXPECT_TRUE (p.getSampleFolders().isEmpty());
    EXPECT_FALSE (Access::isScanRequested (p));

    p.addSampleFolder (folder.root);
    // Adding the same folder again leaves one entry in the list. The revision has moved by two
    // after both calls.
    p.addSampleFolder (folder.root);
    EXPECT_EQ (p.getSampleFolders(), juce::StringArray (folder.root.getFullPathName()));
    EXPECT_EQ (p.getSampleLibraryRevision(), revision + 2);
    // Consuming also clears the request, so the check after the failed removals starts from a
    // clean state.
    EXPECT_TRUE (p.consumeSampleScanRequest());

    // None of these three names a listed folder: one is a different path, one is relative and one
    // differs in letter case. Neither the revision nor the request flag may move.
    p.removeSampleFolder (folder.root.getChildFile ("other").getFullPathName());
    p.removeSampleFolder ("relative");
    p.removeSampleFolder (folder.root.getFullPathName().toUpperCase());
    EXPECT_EQ (p.getSampleFolders().size(), 1);
    EXPECT_EQ (p.getSampleLibraryRevision(), revision + 2);
    EXPECT_FALSE (Access::isScanRequested (p));

    // The trailing slash is no obstacle: the path still matches the listed folder, the revision
    // moves by one and a scan is requested.
    p.removeSampleFolder (folder.root.getFullPathName() + "/");
    EXPECT_TRUE (p.getSampleFolders().isEmpty());
    EXPECT_EQ (p.getSampleLibraryRevision(), revision + 3);
    EXPECT_TRUE (p.consumeSampleScanRequest());

    p.rescanSampleLibrary();
    EXPECT_TRUE (p.consumeSampleScanRequest());
}

TEST (SampleScan, RequestsDuringAScanCauseOneMoreScan)
{
    TempFolder folder;
    ASSERT_TRUE (writeAudio (folder.root.getChildFile ("Kick.wav"), render (0.3, kick())));
    ASSERT_TRUE (writeAudio (folder.root.getChildFile ("Hat.wav"), render (0.1, noiseBurst (40.0))));

    Processor p;
    // Set directly, so that no scan is asked for yet and the count of revisions starts from a
    // quiet state.
    Access::setFolders (p, { folder.root.getFullPathName() });
    const auto revision = p.getSampleLibraryRevision();

    {
        // Holding the library lock keeps the scan waiting at its first look at the library.
        const juce::ScopedWriteLock hold (Access::libraryLock (p));
        p.requestSampleScan();
        // The further requests must arrive while the first scan is under way. Sent earlier, they
        // could merge with the first request and only one scan would run.
        ASSERT_TRUE (waitFor ([&] { return p.isSampleLibraryScanning(); }));

        // Three requests made during one scan leave a single pending flag, so they lead to one
        // more scan and not three.
        for (int i = 0; i < 3; ++i)
            p.requestSampleScan();
    }

    // Each scan of two files moves the revision by two: exactly two scans.
    ASSERT_TRUE (waitFor ([&] { return p.getSampleLibraryRevision() >= revision + 4 && ! p.isSampleLibraryScanning(); }));
    // The wait above ends as soon as two scans are done. The pause gives a surplus third scan time
    // to start and move the revision past +4.
    std::this_thread::sleep_for (std::chrono::milliseconds (150));
    EXPECT_EQ (p.getSampleLibraryRevision(), revision + 4);
    EXPECT_FALSE (p.isSampleLibraryScanning());
    EXPECT_EQ (Access::points (p).size(), 2u);
}

TEST (SampleScan, StopsBetweenFilesWhenItsThreadMustExit)
{
    TempFolder folder;
    juce::StringArray paths;
    for (int i = 1; i <= 6; ++i)
    {
        const auto file = folder.root.getChildFile ("Hit " + juce::String (i) + ".wav");
        // The loop number is the seed, so each file holds different noise.
        ASSERT_TRUE (writeAudio (file, render (0.2, noiseBurst (20.0, i))));
        paths.add (file.getFullPathName());
    }

    // Held by pointer so that the test can destroy the processor at a chosen point, its last
    // statement.
    auto p = std::make_unique<Processor>();
    Access::setFolders (*p, { folder.root.getFullPathName() });

    // Entries that a finished scan would replace or drop: stale ones for every file and one for a lost file.
    SampleAnalysisCacheEntry stale;
    // No WAV file is one byte long, so the entry cannot match and the file would have to be
    // analysed. The value also marks entries that the scan has not replaced.
    stale.size = 1;
    stale.sourceDuration = 0.2f;
    for (const auto& path : paths)
        Access::setCacheEntry (*p, path, stale);
    const auto lostPath = folder.root.getChildFile ("Lost.wav").getFullPathName();
    Access::setCacheEntry (*p, lostPath, stale);

    // Hold the library until the scan has started, then hold the scan-file lock: the scan runs up to its
    // first file and waits there while the host starts tearing down.
    auto& library = Access::libraryLock (*p);
    auto& scanFile = Access::scanFileLock (*p);
    // The two locks overlap instead of nesting, so they are entered and left by hand.
    library.enterWrite();
    p->requestSampleScan();
    // The result is only kept here. An ASSERT at this point could return with a lock still held,
    // while the processor is being destroyed and its thread waits for that lock.
    const bool started = waitFor ([&] { return p->isSampleLibraryScanning(); });
    // Taken before the library is released; otherwise the scan could run past its first file
    // before the exit signal is set.
    scanFile.enter();
    library.exitWrite();
    // The signal is given while the scan is still held back, so it finds the signal as soon as it
    // can go on.
    Access::scanThread (*p)->signalThreadShouldExit();
    scanFile.exit();
    ASSERT_TRUE (started);

    ASSERT_TRUE (waitFor ([&] { return ! p->isSampleLibraryScanning(); }));

    const auto points = Access::points (*p);
    const auto cache = Access::cache (*p);
    // The file at which the scan was waiting may still be finished, so one point is allowed. A
    // second would mean that the signal was not checked between files.
    EXPECT_LE (points.size(), 1u);
    // Entries are dropped only by a scan that reaches its end. A scan cut short has not seen all
    // files and must not take the rest for lost.
    EXPECT_EQ (cache.count (lostPath), 1u);

    int untouched = 0;
    for (const auto& path : paths)
    {
        ASSERT_EQ (cache.count (path), 1u);
        untouched += cache.at (path).size == 1 ? 1 : 0;
    }
    // Each published point has replaced one stale entry: with one point five entries keep size 1,
    // with none all six do.
    EXPECT_EQ (untouched, 6 - static_cast<int> (points.size()));

    p.reset(); // returns: the thread has ended
}

TEST (SampleScan, ClassifiesRealDrumKitSamples)
{
    // Needs sounds installed on the machine. The test skips itself when the folder or one of the
    // named files is missing.
    const juce::File kits ("/usr/share/hydrogen/data/drumkits");
    if (! kits.isDirectory())
        GTEST_SKIP() << "hydrogen-drumkits is not installed";

    struct Expectation
    {
        const char* kitFile;
        SampleCategory category;
    };

    const Expectation expectations[] {
        { "VariBreaks/VP Kick 1.flac", SampleCategory::Kick },
        { "ElectricEmpireKit/EE_Kick_Dist.flac", SampleCategory::Kick },
        { "ColomboAcousticDrumkit/bassdrum-4mics-br-stereo-normal3.flac", SampleCategory::Kick },
        { "VariBreaks/VP Snare 3.flac", SampleCategory::Snare },
        { "ElectricEmpireKit/EE_Snare_1.flac", SampleCategory::Snare },
        { "ForzeeStereo/Snare-1.wav", SampleCategory::Snare },
        { "The Black Pearl 1.0/SabianHatSwish-Med.wav", SampleCategory::ClosedHat },
        { "The Black Pearl 1.0/PaisteRide-Med.wav", SampleCategory::Cymbal },
    };

    TempFolder folder;
    for (const auto& e : expectations)
    {
        const auto source = kits.getChildFile (e.kitFile);
        if (! source.existsAsFile())
            GTEST_SKIP() << "missing " << e.kitFile;
        // All files land in one flat folder under their bare names, so the names in the table must
        // differ from each other even between kits.
        ASSERT_TRUE (source.copyFileTo (folder.root.getChildFile (source.getFileName())));
    }

    Processor p;
    Access::stopScanThread (p);
    Access::setFolders (p, { folder.root.getFullPathName() });
    p.runSampleScan();

    const auto points = Access::points (p);
    // Every copied sound has to be readable and short enough to be published. A missing one would
    // otherwise show only as a null point.
    ASSERT_EQ (points.size(), std::size (expectations));
    for (const auto& e : expectations)
    {
        const auto* point = findPoint (points, kits.getChildFile (e.kitFile).getFileName());
        ASSERT_NE (point, nullptr) << e.kitFile;
        // Not fatal, so one run lists all wrongly sorted sounds. The message adds the content
        // type, from which the category is derived.
        EXPECT_EQ (point->category, e.category) << e.kitFile << " as " << sampleContentTypeToString (point->contentType);
    }
}
