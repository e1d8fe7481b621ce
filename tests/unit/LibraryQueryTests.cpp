/*
 * Checks the sample library through its queries: text search with filters, play history, distance
 * between samples, favourites and manual content types. The fixture tests that query the library
 * add points, publish them and only then read back, because edits to the fixture's list count once
 * they are published. The distance test works on plain copies and publishes nothing, and the last
 * test calls free helper functions without the fixture.
 */
#include "SampleLibraryFixture.h"

#include "library/LibraryQueries.h"

using namespace sampletest;
using tolvane::DrumBank;
using tolvane::SampleCategory;
using tolvane::SampleContentType;

namespace
{
    using Access = SampleLibraryTestAccess;
    using Filter = TolvaneAudioProcessor::SpaceViewFilter;

    // Keeps the order of the points, so comparing the result with a list of names checks the sort
    // order as well as the contents.
    std::vector<juce::String> namesOf (const std::vector<tolvane::SamplePoint>& points)
    {
        std::vector<juce::String> names;
        for (const auto& point : points)
            names.push_back (point.name);
        return names;
    }
}

using LibraryQueries = LibraryFixture;

TEST_F (LibraryQueries, FiltersAndSearch)
{
    // All three files sit below a Drums folder, so the query "drums" can match each of them by
    // path alone.
    const auto root = folder.root.getFullPathName() + "/Drums/";
    addPoint (root + "Big Kick.wav", SampleCategory::Kick, SampleContentType::Kick);
    const auto fav = addPoint (root + "Tight.wav", SampleCategory::Snare, SampleContentType::Snare);
    addPoint (root + "Shaker Loop.wav", SampleCategory::Loop, SampleContentType::Loop);
    // The favourite is stored by path, while isSampleFavourite below asks by id, so the test also
    // covers the step from one to the other.
    Access::addFavourite (p, fav.path);
    publish();

    using Names = std::vector<juce::String>;
    struct Case { const char* query; Filter filter; Names expected; };
    // Every word must match somewhere and the filter must pass too. "kick drums" leaves out Tight,
    // which has the folder but no kick, and "loop" under Favourites is empty because Shaker Loop
    // is not a favourite. A query of blanks counts as no query.
    const Case cases[] {
        { "", Filter::All, { "Big Kick", "Tight", "Shaker Loop" } },
        { "  ", Filter::All, { "Big Kick", "Tight", "Shaker Loop" } },
        { "", Filter::Favourites, { "Tight" } },
        { "SNARE", Filter::All, { "Tight" } },           // the content type, not the name
        { "kick drums", Filter::All, { "Big Kick" } },   // spans name and folder
        { "loop", Filter::Favourites, {} },
        { "drums", Filter::All, { "Big Kick", "Tight", "Shaker Loop" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (namesOf (p.getSamplePoints (c.query, c.filter)), c.expected) << c.query;

    EXPECT_TRUE (p.isSampleFavourite (fav.id));
    EXPECT_FALSE (p.isSampleFavourite (points[0].id));
    // An id that belongs to no point reads as not favourite instead of failing.
    EXPECT_FALSE (p.isSampleFavourite (42));
}

TEST_F (LibraryQueries, HistoryKeepsTheNewestEighteen)
{
    // Nineteen paths, 0 to 18, are one more than the history holds, so path 0 drops out and path 1
    // becomes the oldest.
    for (int i = 0; i < 19; ++i)
        p.noteSampleInteraction ("/s/" + juce::String (i) + ".wav");

    auto history = p.getSampleHistory();
    ASSERT_EQ (history.size(), 18u);
    EXPECT_EQ (history.front(), "/s/18.wav");
    EXPECT_EQ (history.back(), "/s/1.wav");

    // Path 5 is already stored, so it moves to the front without a second entry or a longer list.
    // The empty path is ignored; otherwise it would now be at the front.
    p.noteSampleInteraction ("/s/5.wav");
    p.noteSampleInteraction ("");
    history = p.getSampleHistory();
    EXPECT_EQ (history.size(), 18u);
    EXPECT_EQ (history.front(), "/s/5.wav");
    EXPECT_EQ (std::count (history.begin(), history.end(), juce::String ("/s/5.wav")), 1);

    // The history listing follows the history's order and skips paths that left the library.
    addPoint ("/s/3.wav", SampleCategory::Kick);
    addPoint ("/s/5.wav", SampleCategory::Snare);
    publish();
    // Path 3 is also in the history already. Noting it puts it ahead of path 5 and leaves the
    // count at 18.
    p.noteSampleInteraction ("/s/3.wav");
    EXPECT_EQ (namesOf (p.getSamplePoints ("", Filter::History)), (std::vector<juce::String> { "3", "5" }));
    // Paths without a point are skipped only in the listing; the stored history still has them.
    EXPECT_EQ (p.getSampleHistory().size(), 18u);
}

TEST_F (LibraryQueries, Distance)
{
    auto a = addPoint ("/a.wav", SampleCategory::Kick, SampleContentType::Kick);
    a.features.low = 0.4f;
    a.features.embed[3] = 0.5f;
    // The copy starts out identical, so each distance below comes only from the fields changed
    // after it.
    auto b = a;

    EXPECT_EQ (TolvaneAudioProcessor::sampleDistance (a, a), 0.0f);

    // Two different known content types add 0.1 under the root, giving about 0.316. The categories
    // differ as well but add nothing while both types are known.
    b.contentType = SampleContentType::Snare;
    b.category = SampleCategory::Snare;
    EXPECT_NEAR (TolvaneAudioProcessor::sampleDistance (a, b), std::sqrt (0.1f), 1.0e-6f);

    // With both types unknown the categories decide, and the cost depends on the pair: Kick to
    // Tonal adds 0.16, Kick to Snare 0.12.
    a.contentType = b.contentType = SampleContentType::Unknown;
    b.category = SampleCategory::Tonal;
    EXPECT_NEAR (TolvaneAudioProcessor::sampleDistance (a, b), std::sqrt (0.16f), 1.0e-6f);
    b.category = SampleCategory::Snare;
    EXPECT_NEAR (TolvaneAudioProcessor::sampleDistance (a, b), std::sqrt (0.12f), 1.0e-6f);

    // Copying again makes type and category equal, so only the weighted squared feature
    // differences remain: 0.046 + 0.105 = 0.151, whose root is about 0.389.
    b = a;
    b.features.low = 0.6f;      // 1.15 x 0.04
    b.features.embed[3] = 0.0f; // 0.42 x 0.25
    b.features.stereoWidth = 1.0f; // takes no part
    EXPECT_NEAR (TolvaneAudioProcessor::sampleDistance (a, b), std::sqrt (1.15f * 0.04f + 0.42f * 0.25f), 1.0e-6f);
}

TEST_F (LibraryQueries, FavouritesToggleAndUnknownIdsChangeNothing)
{
    const auto point = addPoint ("/x/Hat.wav", SampleCategory::ClosedHat);
    publish();
    // Taken after publish, so that only the toggles below can move it.
    const auto revision = p.getSampleLibraryRevision();

    p.toggleSampleFavourite (777);
    EXPECT_EQ (p.getSampleLibraryRevision(), revision);

    p.toggleSampleFavourite (point.id);
    EXPECT_TRUE (p.isSampleFavourite (point.id));
    EXPECT_EQ (namesOf (p.getSamplePoints ("", Filter::Favourites)), (std::vector<juce::String> { "Hat" }));
    p.toggleSampleFavourite (point.id);
    EXPECT_FALSE (p.isSampleFavourite (point.id));
    // Switching on and off again raises the revision by two in total; the call with the unknown id
    // added nothing.
    EXPECT_EQ (p.getSampleLibraryRevision(), revision + 2);
}

// A manual type is certain and moves the point; Unknown brings back the cached analysis. Lanes playing
// the file take the new category and a root detected for it.
TEST_F (LibraryQueries, ContentOverride)
{
    auto point = addSample ("Thing", render (0.6, sine (110.0, 0.8, 2.0)), SampleCategory::Perc, SampleContentType::TonalPerc);
    // This changes a local copy. It has to go back into the list before publish, or the library
    // would hold the point without these features.
    point.features.low = 0.7f;
    point.features.duration = 0.6f;
    points.back() = point;
    publish();

    tolvane::SampleAnalysisCacheEntry entry;
    entry.features = point.features;
    entry.analysis = point.getAnalysis();
    // A confidence of 0.64 differs from the 1.0 of a manual type, so the last checks can tell that
    // the cached analysis really came back.
    entry.analysis.confidence = 0.64f;
    Access::setCacheEntry (p, point.path, entry);

    // The lane must hold the sample before the type changes, since the test follows how the
    // override reaches a lane that already plays the file.
    ASSERT_TRUE (p.assignSampleToLaneInternal (DrumBank::Shadow, point.id, 6, false, false, 0, 0));
    const auto before = Access::points (p).front();

    // Id 0 and an id the library does not hold are both refused with false.
    EXPECT_FALSE (p.setSampleContentOverride (0, SampleContentType::Kick));
    EXPECT_FALSE (p.setSampleContentOverride (31337, SampleContentType::Kick));

    ASSERT_TRUE (p.setSampleContentOverride (point.id, SampleContentType::Bass808));
    auto after = Access::points (p).front();
    EXPECT_EQ (after.contentType, SampleContentType::Bass808);
    EXPECT_EQ (after.category, SampleCategory::Bass);
    EXPECT_EQ (after.confidence, 1.0f);
    EXPECT_EQ (after.colour, tolvane::colourForCategory (SampleCategory::Bass));
    // Only a move is required, not a certain place, so a change in either coordinate is enough.
    EXPECT_TRUE (after.x != before.x || after.y != before.y);
    EXPECT_EQ (p.getSampleContentOverride (point.id), SampleContentType::Bass808);

    const auto lane = p.getLaneSampleAssignment (DrumBank::Shadow, 6);
    EXPECT_EQ (lane.category, SampleCategory::Bass);
    // The sample is a 110 Hz sine, two octaves below A at 440 Hz, so the root is 69 - 24 = 45.
    EXPECT_EQ (lane.detectedPitchMidi, 45);
    EXPECT_GT (lane.detectedPitchConfidence, 0.0f);

    // Unknown is not stored as a type of its own: it removes the override, and point and lane both
    // return to Perc.
    ASSERT_TRUE (p.setSampleContentOverride (point.id, SampleContentType::Unknown));
    after = Access::points (p).front();
    EXPECT_EQ (after.contentType, SampleContentType::TonalPerc);
    EXPECT_EQ (after.category, SampleCategory::Perc);
    EXPECT_NEAR (after.confidence, 0.64f, 1.0e-6f);
    EXPECT_EQ (p.getSampleContentOverride (point.id), SampleContentType::Unknown);
    EXPECT_EQ (p.getLaneSampleAssignment (DrumBank::Shadow, 6).category, SampleCategory::Perc);
}

TEST (LibraryHelpers, LaneCategoryRanks)
{
    // The rank depends on lane and category together: Kick gets 0 on lane 0 but 99 on lane 7. Lane
    // 9 has a list of preferences that begins with Unknown.
    EXPECT_EQ (tolvane::laneCategoryRank (0, SampleCategory::Kick), 0);
    EXPECT_EQ (tolvane::laneCategoryRank (0, SampleCategory::Snare), 3);
    EXPECT_EQ (tolvane::laneCategoryRank (5, SampleCategory::Cymbal), 2);
    EXPECT_EQ (tolvane::laneCategoryRank (7, SampleCategory::Kick), 99);
    EXPECT_EQ (tolvane::preferredCategoriesForLane (9)[0], SampleCategory::Unknown);
    EXPECT_TRUE (tolvane::isNonDrumSampleCategory (SampleCategory::Ambience));
    EXPECT_FALSE (tolvane::isNonDrumSampleCategory (SampleCategory::FX));
    EXPECT_FALSE (tolvane::isManualSampleContentType (SampleContentType::Unknown));
}
