/*
 * Pins down the library's plain data: names and their parsing, the mapping from content type to
 * category, default values, ids hashed from paths, and the table of embedded resources. Most
 * checks call a free function with a valid value and then with one out of range, where a fixed
 * fallback is expected instead of a failure. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "library/LibraryTypes.h"

#include <cstring>

using namespace tolvane;

TEST (LibraryTypes, NamesAndConversions)
{
    EXPECT_EQ (sampleCategoryToString (static_cast<SampleCategory> (15)), "Unknown");
    EXPECT_EQ (sampleContentTypeToString (static_cast<SampleContentType> (-1)), "Unknown");
    EXPECT_EQ (sampleContentTypeToString (SampleContentType::Bass808), "808 Bass");
    // Parsing trims blanks and ignores case but needs the whole name, so "hat" gives Unknown
    // although Closed Hat exists, and "noise" fails in the same way.
    EXPECT_EQ (categoryFromString ("  Closed Hat  "), SampleCategory::ClosedHat);
    EXPECT_EQ (categoryFromString ("hat"), SampleCategory::Unknown);
    EXPECT_EQ (categoryFromString ("unknown"), SampleCategory::Unknown);
    EXPECT_EQ (categoryFromString ("AMBIENCE"), SampleCategory::Ambience);
    EXPECT_EQ (sampleContentTypeFromString ("808 BASS"), SampleContentType::Bass808);
    EXPECT_EQ (sampleContentTypeFromString ("texture fx"), SampleContentType::TextureFX);
    EXPECT_EQ (sampleContentTypeFromString ("noise"), SampleContentType::Unknown);

    // Going to text and back must return the same value. A value within the count that has no name
    // of its own would print as Unknown, parse to Unknown and fail here.
    for (int i = 0; i < numSampleCategories; ++i)
        EXPECT_EQ (categoryFromString (sampleCategoryToString (static_cast<SampleCategory> (i))), static_cast<SampleCategory> (i));
    for (int i = 0; i < numSampleContentTypes; ++i)
        EXPECT_EQ (sampleContentTypeFromString (sampleContentTypeToString (static_cast<SampleContentType> (i))),
                   static_cast<SampleContentType> (i));

    // A category outside the enum gets a fixed fallback colour.
    EXPECT_EQ (colourForCategory (static_cast<SampleCategory> (99)), juce::Colour (0xFF243B55));
    EXPECT_EQ (colourForCategory (SampleCategory::Bass), juce::Colour (0xFF4ADE80));
    // The index is clamped at both ends: 40 comes down to 21 and -3 goes up to 0.
    EXPECT_EQ (sampleContentTypeIndex (static_cast<SampleContentType> (40)), 21);
    EXPECT_EQ (sampleContentTypeIndex (static_cast<SampleContentType> (-3)), 0);
}

TEST (LibraryTypes, ContentTypeCategories)
{
    using T = SampleContentType;
    using C = SampleCategory;
    // Several types share a category, such as Shaker and Tambourine under ClosedHat or Rim under
    // Snare, so a category cannot be turned back into its type. The last two rows are numbers
    // without an enumerator and must give Unknown.
    const std::pair<T, C> mapping[] {
        { T::Kick, C::Kick }, { T::Snare, C::Snare }, { T::Clap, C::Clap }, { T::ClosedHat, C::ClosedHat },
        { T::OpenHat, C::OpenHat }, { T::Shaker, C::ClosedHat }, { T::Tambourine, C::ClosedHat },
        { T::Rim, C::Snare }, { T::Tom, C::Tom }, { T::Cymbal, C::Cymbal }, { T::TonalPerc, C::Perc },
        { T::NoisePerc, C::Perc }, { T::Bass808, C::Bass }, { T::TonalBass, C::Bass }, { T::ImpactFX, C::FX },
        { T::RiserFX, C::FX }, { T::TextureFX, C::FX }, { T::Vocal, C::Vocal }, { T::Tonal, C::Tonal },
        { T::Loop, C::Loop }, { T::Ambience, C::Ambience }, { T::Unknown, C::Unknown },
        { static_cast<T> (30), C::Unknown }, { static_cast<T> (-1), C::Unknown },
    };
    for (const auto& [type, category] : mapping)
        EXPECT_EQ (legacySampleCategoryForContentType (type), category) << static_cast<int> (type);
}

TEST (LibraryTypes, NewRecords)
{
    const SamplePoint point;
    EXPECT_EQ (point.category, SampleCategory::Unknown);
    EXPECT_EQ (point.contentType, SampleContentType::Unknown);
    EXPECT_EQ (point.confidence, 0.0f);
    EXPECT_EQ (point.colour, juce::Colour());
    // The numbered values and the embed array are separate storage, so each needs its own loop.
    for (int i = 0; i < SampleFeatures::numValues; ++i)
        EXPECT_EQ (point.features.getValue (i), 0.0f);
    for (auto value : point.features.embed)
        EXPECT_EQ (value, 0.0f);

    const LaneSampleAssignment assignment;
    EXPECT_EQ (assignment.sampleId, 0);
    EXPECT_EQ (assignment.category, SampleCategory::Unknown);
    // No pitch is -1 because 0 is a valid MIDI note.
    EXPECT_EQ (assignment.detectedPitchMidi, -1);
    EXPECT_EQ (assignment.sample, nullptr);

    SampleFeatures features;
    // Index 19 must reach stereoWidth and key 9 must read "peakPos", so reordering the fields or
    // the keys breaks these checks. Reading an index out of range gives 0.
    features.setValue (19, 0.5f);
    features.setValue (20, 9.0f); // ignored
    EXPECT_EQ (features.stereoWidth, 0.5f);
    EXPECT_EQ (features.getValue (-1), 0.0f);
    EXPECT_STREQ (SampleFeatures::getKeys()[9], "peakPos");
}

TEST (LibraryTypes, SampleIdFromPath)
{
    // Lengths cover every branch of the hash: empty, 1-3, 4-8, 9-16, 17-32, 33-64 and over 64 bytes.
    const juce::String paths[] {
        "", "/a", "/abc", "/abcdefg", "/music/kick.wav", "/music/drums/kick 01.wav",
        "/home/producer/Samples/Drums/Kicks/808 Sub Boom.wav",
        "/home/producer/Samples/Drums/Kicks/Very Long Folder Name/Another Level/Kick Heavy 1234567890.wav",
        juce::String::fromUTF8 ("/home/prod/Échantillons/Caisse claire ß.wav"),
    };

    // A set drops duplicates, so its final size equals the number of paths only if no two of them
    // share an id.
    std::set<int64_t> ids;
    for (const auto& path : paths)
    {
        const auto id = sampleIdFromPath (path);
        // Ids are signed, so a 64-bit hash with its top bit set must still come out as zero or
        // more.
        EXPECT_GE (id, 0) << path;
        EXPECT_EQ (id, sampleIdFromPath (juce::String (path))) << path;
        ids.insert (id);
    }
    EXPECT_EQ (ids.size(), std::size (paths));

    // Letter case is part of the id: paths that differ only in case are different samples.
    EXPECT_NE (sampleIdFromPath ("/Samples/Kick.wav"), sampleIdFromPath ("/samples/kick.wav"));
    // The empty input hashes to the algorithm's k2 constant.
    EXPECT_EQ (cityHash64 ("", 0), 0x9ae16a3b2f90404fULL);
}

TEST (ResourceTable, LookupByIdentifier)
{
    // The size starts at -1, and is set back to it before each failing lookup, so that a 0 shows
    // the call wrote it.
    int size = -1;
    EXPECT_NE (BinaryData::getNamedResource ("lab_phone_speaker_wav", size), nullptr);
    EXPECT_GT (size, 44);

    size = -1;
    // Lookup goes by identifier, in which the dot of the file name is an underscore; the file name
    // itself is not found.
    EXPECT_EQ (BinaryData::getNamedResource ("lab_phone_speaker.wav", size), nullptr);
    EXPECT_EQ (size, 0);

    size = -1;
    EXPECT_EQ (BinaryData::getNamedResource ("", size), nullptr);
    EXPECT_EQ (size, 0);

    size = -1;
    // A null name is handled like an unknown one: null comes back and the size is 0.
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);

    // The reverse lookup turns an identifier into the file name with its dot, and gives null for
    // an unknown one.
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("lab_tiny_speaker_wav"), "lab_tiny_speaker.wav");
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("no_such_resource"), nullptr);

    // Every asset present keeps its stated format.
    struct Image { const char* id; int width; int height; };
    for (const auto& image : { Image { "meridune_planet_png", 714, 536 }, Image { "meridune_wordmark_png", 3796, 536 } })
    {
        const auto* data = BinaryData::getNamedResource (image.id, size);
        // Stops the test on a missing resource, because the lines below read through the pointer.
        ASSERT_NE (data, nullptr) << image.id;
        ASSERT_GT (size, 24);
        const auto* bytes = reinterpret_cast<const unsigned char*> (data);
        // PNG stores numbers with the highest byte first: 00 00 02 CA is 2 x 256 + 202 = 714. The
        // bytes must be unsigned, or CA would be read as a negative number and spoil the sum.
        const auto be32 = [bytes] (int offset) { return (bytes[offset] << 24) | (bytes[offset + 1] << 16) | (bytes[offset + 2] << 8) | bytes[offset + 3]; };
        EXPECT_EQ (std::memcmp (bytes + 1, "PNG", 3), 0);
        // The width starts at byte 16, after the 8-byte signature and the length and name of the
        // first chunk, and the height follows it.
        EXPECT_EQ (be32 (16), image.width);
        EXPECT_EQ (be32 (20), image.height);
        EXPECT_EQ (bytes[24], 8);  // bit depth
        EXPECT_EQ (bytes[25], 6);  // RGBA
    }

    EXPECT_NE (BinaryData::getNamedResource ("meridune_svg", size), nullptr);
}
