/*
 * Checks which sample each lane receives when a groove is generated, and when a lane keeps the one
 * it has. Synthesised sounds are written as WAV files, analysed once into a shared library and
 * handed to processors whose groove source is replaced by plain quarter notes. Tests then either
 * call the kit stage directly with a prepared context or go through a whole groove request, and
 * compare lane ids, lane settings and the kit history. Fixed seeds make the runs repeatable, and a
 * test that alters points works on its own copy. The last two tests scan installed drum kits and
 * are skipped when those are missing.
 */
#include "SampleLibraryFixture.h"
#include "TestParameters.h"

#include "generation/KitSearch.h"
#include "library/SampleAnalysis.h"
#include "engine/Voices.h"

#include <iomanip>
#include <set>
#include <sstream>

using namespace sampletest;
using namespace tolvane;
using testparams::setParameter;

namespace
{
    using Access = SampleLibraryTestAccess;
    constexpr TolvaneAudioProcessor::RuntimeMode isolatedMode = 1;
    constexpr int samplesPerCategory = 5;

    // Quarter-note hits on every lane: the kit is what these tests look at.
    GrooveCandidateSource quarterNoteSource()
    {
        GrooveCandidateSource source;
        // Sets steps 0, 4, 8 and so on to a velocity from 0.5 up to just under 1. Step 0 is
        // therefore above zero on every lane, which the test without a published library uses to
        // see that the pattern arrived.
        source.procedural = [] (const GrooveRunContext&, juce::Random& random)
        {
            GrooveCandidate candidate;
            for (auto& lane : candidate.velocity)
                for (size_t step = 0; step < lane.size(); step += 4)
                    lane[step] = 0.5f + 0.5f * random.nextFloat();
            return candidate;
        };
        return source;
    }

    // Brightens a noise burst by returning the difference between successive values, which weakens
    // low frequencies. The previous value sits behind a shared pointer because the lambda's own
    // captures are const, and copies of the shape then share it too. The result depends on the
    // order of calls, so make a new shape for each render.
    Shape highNoise (double decayPerSecond, int seed)
    {
        auto noise = noiseBurst (decayPerSecond, seed);
        auto last = std::make_shared<float> (0.0f);
        return [=] (double t, int ch)
        {
            const auto x = noise (t, ch);
            const auto y = x - *last;
            *last = x;
            return y * 0.6f;
        };
    }

    Shape mix (Shape a, Shape b) { return [=] (double t, int ch) { return a (t, ch) + b (t, ch); }; }

    // Restarts the shape every period by folding the time: with a period of 0.012 s, t = 0.030 is
    // played as t = 0.006.
    Shape repeated (Shape shape, double period)
    {
        return [=] (double t, int ch) { return shape (std::fmod (t, period), ch); };
    }

    // Recipe for one family of sounds. The category and content type are copied onto the points as
    // they stand, not derived from the audio, so the tests know the role of every sample for
    // certain.
    struct CategorySound
    {
        SampleCategory category;
        SampleContentType type;
        const char* name;
        double seconds;
        // Builds the shape for a variant from 0 to samplesPerCategory - 1; the variant shifts
        // pitch, decay, noise seed or repeat period so that the files of one family differ.
        std::function<Shape (int variant)> shape;
    };

    // One synthesised family of sounds per category, five variants each.
    const std::vector<CategorySound>& categorySounds()
    {
        using C = SampleCategory;
        using T = SampleContentType;
        static const std::vector<CategorySound> sounds {
            { C::Kick, T::Kick, "Kick", 0.35, [] (int v) { return mix (noiseBurst (900.0, 80 + v, 0.5), [v] (double t, int) {
                  // The exponential term adds a falling pitch: the frequency is 48 + 2v + 70
                  // exp(-35t) Hz, so variant 0 starts at 118 Hz and settles towards 48 Hz.
                  const double phase = 2.0 * M_PI * ((48.0 + 2.0 * v) * t + 2.0 * (1.0 - std::exp (-35.0 * t)));
                  return static_cast<float> (0.9 * std::exp (-(11.0 + v) * t) * std::sin (phase)); }); } },
            { C::Snare, T::Snare, "Snare", 0.3, [] (int v) { return mix (sine (180.0 + 10 * v, 0.5, 25.0), noiseBurst (18.0 + v, v)); } },
            { C::Clap, T::Clap, "Clap", 0.3, [] (int v) { return repeated (noiseBurst (60.0 + 5 * v, 10 + v), 0.012); } },
            { C::ClosedHat, T::ClosedHat, "Closed Hat", 0.09, [] (int v) { return highNoise (55.0 + 5 * v, 20 + v); } },
            { C::OpenHat, T::OpenHat, "Open Hat", 0.45, [] (int v) { return highNoise (7.0 + v, 30 + v); } },
            { C::Perc, T::NoisePerc, "Perc", 0.2, [] (int v) { return mix (sine (800.0 + 250 * v, 0.5, 28.0), sine (1340.0 + 410 * v, 0.4, 30.0)); } },
            { C::Tom, T::Tom, "Tom", 0.5, [] (int v) { return sine (120.0 + 25 * v, 0.85, 7.0); } },
            { C::Bass, T::Bass808, "Bass", 1.2, [] (int v) { return sine (45.0 + 5 * v, 0.8, 1.5); } },
            { C::Cymbal, T::Cymbal, "Cymbal", 1.5, [] (int v) { return highNoise (2.0 + 0.3 * v, 40 + v); } },
            { C::FX, T::ImpactFX, "FX", 1.0, [] (int v) { return mix (noiseBurst (3.0, 50 + v), sine (60.0 + 15 * v, 0.6, 2.0)); } },
            { C::Tonal, T::Tonal, "Tonal", 1.0, [] (int v) { return mix (sine (440.0 + 40 * v, 0.4, 1.0), sine (660.0 + 60 * v, 0.3, 1.0)); } },
            { C::Vocal, T::Vocal, "Vocal", 1.0, [] (int v) { return [v] (double t, int) {
                  // The first factor is a 5 Hz tremolo that moves the amplitude between 0.1 and
                  // 0.5. The second is a tone from 220 Hz upwards whose phase is swung by a 660 Hz
                  // sine, which adds overtones.
                  return static_cast<float> (0.5 * (0.6 + 0.4 * std::sin (2.0 * M_PI * 5.0 * t))
                                             * std::sin (2.0 * M_PI * (220.0 + 20 * v) * t + 2.0 * std::sin (2.0 * M_PI * 660.0 * t))); }; } },
            { C::Loop, T::Loop, "Loop", 2.0, [] (int v) { return repeated (mix (kick(), noiseBurst (30.0, 60 + v)), 0.25 + 0.02 * v); } },
            { C::Ambience, T::Ambience, "Ambience", 2.0, [] (int v) { return noiseBurst (0.5, 70 + v, 0.2); } },
            { C::Unknown, T::Unknown, "Sample", 0.4, [] (int v) { return repeated (click(), 0.05 + 0.01 * v); } },
        };
        return sounds;
    }

    // Writes the five sounds of every category below the folder and returns their analysed points.
    std::vector<SamplePoint> writeCategoryLibrary (const juce::File& root)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::vector<SamplePoint> points;
        int index = 0;

        for (const auto& sound : categorySounds())
        {
            for (int v = 0; v < samplesPerCategory; ++v, ++index)
            {
                const auto file = root.getChildFile (juce::String (sound.name) + " " + juce::String (v + 1) + ".wav");
                // This has to be EXPECT and not ASSERT: a fatal assertion returns without a value,
                // which does not compile in a function that returns the points.
                EXPECT_TRUE (writeAudio (file, render (sound.seconds, sound.shape (v))));

                SamplePoint point;
                point.path = file.getFullPathName();
                // The id is computed from the path, so a test that moves a point to another file
                // must set the path first and then compute the id again.
                point.id = sampleIdFromPath (point.path);
                point.name = file.getFileNameWithoutExtension();
                point.category = sound.category;
                point.contentType = sound.type;
                // Spreads the points over the map without a random generator. 37 and 61 share no
                // factor with 100, so the 75 points all get different x values and different y
                // values; index 3 gives 0.11 and 0.83.
                point.x = static_cast<float> ((index * 37) % 100) / 100.0f;
                point.y = static_cast<float> ((index * 61) % 100) / 100.0f;
                if (auto reader = openSampleReader (formats, file))
                    point.features = analyseSampleReader (*reader);
                points.push_back (point);
            }
        }

        return points;
    }

    // An id that is not in the list also gives Unknown, which is a real category of the library as
    // well, so this result alone does not prove that a sample was found.
    SampleCategory categoryOf (const std::vector<SamplePoint>& points, int64_t id)
    {
        for (const auto& point : points)
            if (point.id == id)
                return point.category;
        return SampleCategory::Unknown;
    }

    std::array<int64_t, numLanes> laneIds (const TolvaneAudioProcessor& p)
    {
        std::array<int64_t, numLanes> ids {};
        for (int lane = 0; lane < numLanes; ++lane)
            ids[static_cast<size_t> (lane)] = p.getAssignedSampleId (DrumBank::Core, lane);
        return ids;
    }

    struct LaneSound
    {
        float level, decay, tone;
        // Compares exactly, without a tolerance: the tests ask whether settings were left alone or
        // reproduced from the same inputs, and then the floats must be identical.
        bool operator== (const LaneSound& o) const { return level == o.level && decay == o.decay && tone == o.tone; }
    };

    std::array<LaneSound, numLanes> laneSounds (TolvaneAudioProcessor& p)
    {
        std::array<LaneSound, numLanes> sounds {};
        for (int lane = 0; lane < numLanes; ++lane)
        {
            auto raw = [&] (const char* key) { return testparams::rawValue (p, makeLaneParameterId (DrumBank::Core, lane, key)); };
            sounds[static_cast<size_t> (lane)] = { raw ("level"), raw ("decay"), raw ("tone") };
        }
        return sounds;
    }

    // What a run hands its kit stage: the prepared settings of one style, no lane samples or locks.
    GrooveRunContext kitRunContext (GenerationStyle style)
    {
        GrooveRunContext context;
        // A fixed seed, separate from the generator a test passes to the kit stage, so the
        // prepared settings are the same each time for a given style.
        juce::Random random (1);
        context.prepared = prepareGenerationState (GenerationMode::Single, style, GenerationSubstyle::Auto, style,
                                                   GenerationSubstyle::Auto, GenerationFeel::Random,
                                                   GenerationRhythmMode::Auto, 0.5f, 120.0, random);
        context.candidateSwingFactor = 1.0f;
        return context;
    }

    // Builds a processor that has the points at once, without scanning a folder. The style is the
    // choice index of the parameter, so 4 here goes with GenerationStyle::House in the tests that
    // also build a context themselves.
    std::unique_ptr<TolvaneAudioProcessor> makeProcessor (const std::vector<SamplePoint>& points, int style)
    {
        auto p = std::make_unique<TolvaneAudioProcessor> (isolatedMode);
        p->setGrooveCandidateSource (quarterNoteSource());
        setParameter (*p, "generation_mode", 1.0f);
        setParameter (*p, "generation_style", static_cast<float> (style));
        Access::setPoints (*p, points);
        return p;
    }
}

// Five real WAV files per category, written and analysed once for the suite.
struct KitSelection : ::testing::Test
{
    // Static because the suite hooks are static and run once for all tests of the fixture. Treat
    // both as read-only inside a test: changed points or deleted files would carry over into the
    // tests that follow.
    static TempFolder* folder;
    static std::vector<SamplePoint>* library;

    static void SetUpTestSuite()
    {
        folder = new TempFolder();
        // The folder must exist first, since the library is written below its root and the points
        // keep the full paths of those files.
        library = new std::vector<SamplePoint> (writeCategoryLibrary (folder->root));
    }

    static void TearDownTestSuite()
    {
        delete library;
        delete folder;
        library = nullptr;
        folder = nullptr;
    }
};

TempFolder* KitSelection::folder = nullptr;
std::vector<SamplePoint>* KitSelection::library = nullptr;

TEST_F (KitSelection, LanesGetSamplesOfTheirRoleOverManySeeds)
{
    using C = SampleCategory;
    int kicksOnThump = 0;
    constexpr int seeds = 200;

    // The run's kit stage as on a fresh processor: no history, and the stage assigns no lane samples.
    auto p = makeProcessor (*library, 0);

    // The style cycles with the seed, so 200 seeds give every one of the 16 indices 12 or 13 runs.
    for (int seed = 0; seed < seeds; ++seed)
    {
        // Without this, the kits of earlier seeds would remain in the history, and the check for
        // exactly one recorded kit would fail from the second seed on.
        Access::clearKitHistory (*p);
        juce::Random random (seed);
        const auto context = kitRunContext (static_cast<GenerationStyle> (seed % 16));
        GrooveGenerationResult result;
        p->chooseGeneratedKit (context, random, result);

        const auto thump = categoryOf (*library, result.sampleId[0]);
        const auto tick = categoryOf (*library, result.sampleId[4]);
        // The two lists hold only the categories that must never appear. A tom, for example, is
        // allowed on lane 0, and the count after the loop limits how often anything but a kick is
        // taken there.
        for (auto wrong : { C::Snare, C::Clap, C::ClosedHat, C::OpenHat, C::Cymbal, C::FX })
            EXPECT_NE (thump, wrong) << "seed " << seed;
        for (auto wrong : { C::Kick, C::Snare, C::Clap, C::Tom, C::OpenHat, C::Cymbal })
            EXPECT_NE (tick, wrong) << "seed " << seed;
        kicksOnThump += thump == C::Kick ? 1 : 0;

        for (auto id : result.sampleId)
            EXPECT_GT (id, 0) << "seed " << seed;
        EXPECT_EQ (p->copyKitHistory().size(), 1u);
    }

    // 200 * 95 / 100 is 190 in integer arithmetic, so at most 10 seeds may put something other
    // than a kick on lane 0.
    EXPECT_GE (kicksOnThump, seeds * 95 / 100);
}

// Some kits ship an empty placeholder file. Every kick of the library is made one (silent audio behind a kick's
// analysis): a fresh kit must play none of them, whatever the search picks.
TEST_F (KitSelection, SilentFilesAreNeverChosen)
{
    TempFolder silentFolder;
    auto points = *library;
    std::set<int64_t> silentIds;
    for (auto& point : points)
    {
        if (point.category != SampleCategory::Kick)
            continue;
        const auto file = silentFolder.root.getChildFile (point.name + " empty.wav");
        juce::AudioBuffer<float> silence (1, 4410);
        // The buffer's constructor does not initialise its memory, so the samples are undefined
        // until they are cleared.
        silence.clear();
        ASSERT_TRUE (writeAudio (file, silence));
        point.path = file.getFullPathName();
        // The point keeps its category and features and changes only its path and id. To the
        // search it still looks like a good kick, and only the audio itself shows that it is
        // silent.
        point.id = sampleIdFromPath (point.path);
        silentIds.insert (point.id);
    }
    // A set drops duplicates, so a size of 5 shows that every kick was replaced and that each
    // replacement has its own id.
    ASSERT_EQ (silentIds.size(), static_cast<size_t> (samplesPerCategory));

    auto p = makeProcessor (points, 4);
    for (int seed = 0; seed < 6; ++seed)
    {
        p->debugSetGrooveSeed (300 + seed);
        // False asks for a fresh groove with a new kit; true, as used further down, asks for a
        // variation that keeps the kit.
        p->requestGrooveGeneration (false);
        for (int lane = 0; lane < numLanes; ++lane)
        {
            const auto id = p->getAssignedSampleId (DrumBank::Core, lane);
            EXPECT_GT (id, 0) << "seed " << seed << " lane " << lane;
            EXPECT_EQ (silentIds.count (id), 0u) << "seed " << seed << " lane " << lane;
        }
    }

    // One the user put on a lane stays through a variation, which keeps the kit as it is.
    const auto own = *silentIds.begin();
    // An explicit assignment must succeed even for a silent file: the exclusion applies to what
    // the search picks, not to what the user chooses.
    ASSERT_TRUE (p->assignSampleToLane (DrumBank::Core, own, 0));
    p->requestGrooveGeneration (true);
    EXPECT_EQ (p->getAssignedSampleId (DrumBank::Core, 0), own);
}

TEST_F (KitSelection, SameSeedLibraryAndHistoryGiveTheSameKit)
{
    auto a = makeProcessor (*library, 3);
    auto b = makeProcessor (*library, 3);

    // Three runs and not one, because a kit is recorded after each: the second and third choices
    // are made with a history that is no longer empty, and the two processors must still agree.
    for (int run = 0; run < 3; ++run)
    {
        a->debugSetGrooveSeed (77 + run);
        b->debugSetGrooveSeed (77 + run);
        a->requestGrooveGeneration (false);
        b->requestGrooveGeneration (false);
        EXPECT_EQ (laneIds (*a), laneIds (*b)) << run;
        EXPECT_EQ (laneSounds (*a), laneSounds (*b)) << run;
    }

    EXPECT_EQ (a->copyKitHistory(), b->copyKitHistory());
}

TEST_F (KitSelection, HistoryKeepsFortyKitsAndMutateKeepsTheKit)
{
    auto p = makeProcessor (*library, 4);
    const auto context = kitRunContext (GenerationStyle::House);
    juce::Random random (5);

    // One run more than the history holds. Its size follows run + 1 up to 40 at run 39 and stays
    // at 40 for run 40, while the newest kit is found at the front each time.
    for (int run = 0; run < 41; ++run)
    {
        GrooveGenerationResult result;
        p->chooseGeneratedKit (context, random, result);
        const auto history = p->copyKitHistory();
        ASSERT_EQ (history.size(), static_cast<size_t> (std::min (run + 1, 40)));
        for (size_t lane = 0; lane < result.sampleId.size(); ++lane)
            EXPECT_EQ (history.front()[lane], result.sampleId[lane]);
    }

    // A fresh groove through the processor assigns the kit it records; MUTATE keeps both.
    p->debugSetGrooveSeed (6);
    p->requestGrooveGeneration (false);
    const auto history = p->copyKitHistory();
    ASSERT_EQ (history.size(), 40u);
    const auto ids = laneIds (*p);
    for (size_t lane = 0; lane < ids.size(); ++lane)
        EXPECT_EQ (history.front()[lane], ids[lane]);

    // The history is compared as a whole, so a variation that recorded its unchanged kit a second
    // time would fail here even though the size stayed at 40.
    p->requestGrooveGeneration (true);
    EXPECT_EQ (p->copyKitHistory(), history);
    EXPECT_EQ (laneIds (*p), ids);
}

TEST_F (KitSelection, ADeletedChoiceGivesWayToTheNextLoadableOfItsPool)
{
    // A copy of the library whose files this test may delete.
    TempFolder copy;
    auto points = *library;
    for (auto& point : points)
    {
        const auto target = copy.root.getChildFile (juce::File (point.path).getFileName());
        ASSERT_TRUE (juce::File (point.path).copyFileTo (target));
        point.path = target.getFullPathName();
        point.id = sampleIdFromPath (point.path);
    }

    constexpr int house = 4;
    // The first processor runs while all files exist, to learn which sample this seed puts on lane
    // 0. That file is then deleted, and a second processor without history repeats the run.
    auto first = makeProcessor (points, house);
    first->debugSetGrooveSeed (31);
    first->requestGrooveGeneration (false);
    const auto chosen = laneIds (*first);

    SamplePoint gone;
    ASSERT_TRUE (first->findSamplePointById (chosen[0], gone));
    // Only the file goes. Its point stays in the list given to the second processor, so the search
    // can still pick it and the loss shows only when the sample is to be loaded.
    ASSERT_TRUE (juce::File (gone.path).deleteFile());

    KitChoiceContext context;
    context.run = makeKitRunValues (GenerationStyle::House, nullptr, true, {});
    const auto pool = buildKitCandidatePools (context, points)[0];
    ASSERT_GE (pool.size(), 2u);
    // The replacement is the first pool entry that is not the deleted one. With a pool of A, B, C,
    // losing A gives B, while losing B or C gives A.
    const auto expected = pool[0].point.id != gone.id ? pool[0].point.id : pool[1].point.id;

    auto second = makeProcessor (points, house);
    second->debugSetGrooveSeed (31);
    second->requestGrooveGeneration (false);
    const auto repaired = laneIds (*second);

    EXPECT_EQ (repaired[0], expected);
    for (size_t lane = 1; lane < repaired.size(); ++lane)
    {
        // Another lane may have chosen the same sample and then needs a replacement too, so only
        // lanes whose file still exists must be unchanged.
        if (chosen[lane] != gone.id)
        {
            EXPECT_EQ (repaired[lane], chosen[lane]) << lane;
        }
    }
}

TEST_F (KitSelection, EverySoundLockedLaneKeepsItsSample)
{
    auto p = makeProcessor (*library, 4);
    p->debugSetGrooveSeed (8);
    p->requestGrooveGeneration (false);
    const auto ids = laneIds (*p);

    for (int lane = 0; lane < numLanes; ++lane)
    {
        // A different level per lane, so that settings moved to another lane or recalculated from
        // the sample would show up in the comparison.
        p->setLaneLevelValue (DrumBank::Core, lane, 0.11f * static_cast<float> (lane + 1));
        p->setLaneLockMode (DrumBank::Core, lane, LaneLockMode::Sound);
    }
    // Read back after the writes and not computed from the formula, so the comparison uses the
    // values the parameters really hold.
    const auto sounds = laneSounds (*p);

    p->requestGrooveGeneration (false);
    EXPECT_EQ (laneIds (*p), ids);
    EXPECT_EQ (laneSounds (*p), sounds);
    // A run with every lane locked still records its kit, and the entry holds the locked samples.
    const auto front = p->copyKitHistory().front();
    for (size_t lane = 0; lane < ids.size(); ++lane)
        EXPECT_EQ (front[lane], ids[lane]);

    // The stage itself gives the locked lanes their own samples' settings.
    GrooveRunContext context;
    context.prepared.style = GenerationStyle::House;
    for (size_t lane = 0; lane < ids.size(); ++lane)
    {
        context.lanes[lane].sampleId = ids[lane];
        context.lanes[lane].soundLocked = true;
    }
    GrooveGenerationResult result;
    juce::Random random (3);
    p->chooseGeneratedKit (context, random, result);

    // The expected settings are calculated from each lane's own sample. The stage returns these
    // and not the levels set by hand above, yet the request left the parameters as they were, so
    // for locked lanes the result and the parameters may differ.
    const auto run = makeKitRunValues (GenerationStyle::House, nullptr, true, {});
    for (int lane = 0; lane < numLanes; ++lane)
    {
        const auto l = static_cast<size_t> (lane);
        SamplePoint point;
        ASSERT_TRUE (p->findSamplePointById (ids[l], point));
        const auto expected = laneSoundSettings (run, lane, point);
        EXPECT_EQ (result.sampleId[l], ids[l]);
        EXPECT_EQ (result.level[l], expected.level);
        EXPECT_EQ (result.decay[l], expected.decay);
        EXPECT_EQ (result.tone[l], expected.tone);
    }
}

TEST_F (KitSelection, WithoutAPublishedLibraryNothingIsAssigned)
{
    // Samples from an earlier library; the folder's new scan has not published yet.
    auto p = makeProcessor (*library, 0);
    p->debugSetGrooveSeed (12);
    p->requestGrooveGeneration (false);
    const auto ids = laneIds (*p);

    // Clearing the points does not clear the lanes, so this processor has assigned samples but
    // nothing to choose from. The one created next has neither.
    Access::setPoints (*p, {});
    Access::setFolders (*p, { folder->root.getFullPathName() });

    auto empty = makeProcessor ({}, 0);

    for (auto* processor : { p.get(), empty.get() })
    {
        // Distinct tone values per lane, set before the state is captured, so a request that
        // resets or recalculates the sound settings is noticed.
        for (int lane = 0; lane < numLanes; ++lane)
            processor->setLaneToneValue (DrumBank::Core, lane, 0.05f * static_cast<float> (lane));
        const auto before = laneIds (*processor);
        const auto sounds = laneSounds (*processor);

        processor->requestGrooveGeneration (false);

        EXPECT_EQ (laneIds (*processor), before);
        EXPECT_EQ (laneSounds (*processor), sounds);
        for (int lane = 0; lane < numLanes; ++lane)
            EXPECT_GT (processor->getStepVelocity (DrumBank::Core, lane, 0), 0.0f) << lane;   // the pattern is applied
    }

    EXPECT_EQ (laneIds (*p), ids);
    // A value-initialised array is all zeros, and 0 is the id reported for a lane without a
    // sample.
    EXPECT_EQ (laneIds (*empty), (std::array<int64_t, numLanes> {}));
}

namespace
{
    // The named kits of the hydrogen-drumkits package; empty unless every one is installed.
    juce::StringArray hydrogenKitFolders (const juce::StringArray& names)
    {
        const juce::File kits ("/usr/share/hydrogen/data/drumkits");
        juce::StringArray folders;
        for (const auto& name : names)
            if (kits.getChildFile (name).isDirectory())
                folders.add (kits.getChildFile (name).getFullPathName());
        return folders.size() == names.size() ? folders : juce::StringArray();
    }
}

TEST (KitSelectionRealSamples, HydrogenKitsGiveAPlayableKit)
{
    const auto folders = hydrogenKitFolders ({ "HardElectro1", "ElectricEmpireKit", "VariBreaks" });
    if (folders.isEmpty())
        GTEST_SKIP() << "hydrogen-drumkits is not installed";

    TolvaneAudioProcessor p (isolatedMode);
    p.setGrooveCandidateSource (quarterNoteSource());
    Access::setFolders (p, folders);
    p.runSampleScan();
    const auto points = Access::points (p);
    ASSERT_GT (points.size(), 30u);

    auto pointOf = [&] (int lane)
    {
        SamplePoint point;
        // The return value is ignored: for an unknown id the caller gets whatever the point then
        // holds, and the category checks have to catch it.
        p.findSamplePointById (p.getAssignedSampleId (DrumBank::Core, lane), point);
        return point;
    };

    using C = SampleCategory;
    setParameter (p, "generation_mode", 1.0f);
    for (auto style : { GenerationStyle::House, GenerationStyle::Trap, GenerationStyle::BoomBap })
    {
        setParameter (p, "generation_style", static_cast<float> (style));
        for (int seed = 0; seed < 3; ++seed)
        {
            p.debugSetGrooveSeed (100 + seed);
            p.requestGrooveGeneration (false);

            const auto thump = pointOf (0);
            const auto strike = pointOf (2);
            const auto slap = pointOf (3);
            const auto tick = pointOf (4);
            const auto info = " style " + juce::String (static_cast<int> (style)) + " seed " + juce::String (seed);

            // THUMP's pool also holds toms (a small cue of their own) and the kit search may take one for
            // a kit's coherence: a low drum, never a snare, hat or cymbal.
            EXPECT_TRUE (thump.category == C::Kick || thump.category == C::Tom || makeKitSampleFlags (thump).kick)
                << thump.name << info;
            // A kit passes if either lane 2 or lane 3 carries the backbeat. The flags are
            // consulted beside the category because scanned files are classified by the scan and
            // not labelled by the test.
            const auto backbeat = [] (const SamplePoint& point)
            {
                const auto flags = makeKitSampleFlags (point);
                return point.category == C::Snare || point.category == C::Clap || flags.snare || flags.clap;
            };
            EXPECT_TRUE (backbeat (strike) || backbeat (slap)) << strike.name << " / " << slap.name << info;
            EXPECT_TRUE (tick.category == C::ClosedHat || tick.category == C::OpenHat || makeKitSampleFlags (tick).hat)
                << tick.name << info;
        }
    }
}

namespace
{
    float bufferPeak (const juce::AudioBuffer<float>& buffer)
    {
        float peak = 0.0f;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            peak = std::max (peak, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));
        return peak;
    }

    // Peak of one full-velocity hit of the lane, centred and close, played as the lane plays it.
    float hitPeak (int lane, LaneSnapshot snapshot, std::shared_ptr<LoadedSample> sample)
    {
        constexpr double rate = 44100.0;
        // The snapshot was passed by value, so centring it here does not affect the caller. Pan
        // and depth would otherwise alter the peak, and the fixed noise seed below keeps repeated
        // measurements equal.
        snapshot.pan = 0.0f;
        snapshot.depth = 0.0f;
        DrumVoice voice;
        voice.setNoiseSeed (5);
        voice.prepare (rate);
        if (sample != nullptr)
            voice.startSample (lane, snapshot, 1.0f, std::move (sample), PanMode::Stereo, BinauralHrtfProfile::MitNormal);
        else
            voice.startSynth (lane, snapshot, 1.0f, PanMode::Stereo, BinauralHrtfProfile::MitNormal);
        // 3.5 s at 44.1 kHz is 154350 samples; anything a longer sample plays after that does not
        // count towards the peak.
        juce::AudioBuffer<float> out (2, static_cast<int> (rate * 3.5));
        out.clear();
        voice.render (out, 0, out.getNumSamples());
        return bufferPeak (out);
    }

    // The floor keeps a silent buffer finite at -180 dB instead of minus infinity. A gain of 0.5
    // gives about -6 dB.
    double decibels (double gain) { return 20.0 * std::log10 (std::max (1.0e-9, gain)); }
}

// A fresh kit over real drum kits plays its lanes about as loud as the built-in sounds they replace: every lane
// whose file peaks above -12 dBFS comes within 6 dB of the synthesised lane's peak, or, when the file itself is
// the quieter one and the lane already plays it at full level, within 6 dB of the file's own peak. No silent
// file (some kits ship an empty placeholder) is ever chosen. Prints the table it judges.
TEST (KitSelectionRealSamples, FreshKitsPlayNearTheSynthesisedKit)
{
    const auto folders = hydrogenKitFolders ({ "HardElectro1", "ElectricEmpireKit", "VariBreaks", "Millo-Drums_v.1",
                                               "Millo_MultiLayered2", "TR808EmulationKit", "GMRockKit", "ColomboAcousticDrumkit" });
    if (folders.isEmpty())
        GTEST_SKIP() << "hydrogen-drumkits is not installed";

    TolvaneAudioProcessor p (isolatedMode);
    std::array<float, numLanes> synthPeaks {};
    // Measured before any kit is generated, while the lanes still have their initial settings; a
    // fresh kit changes level, decay and tone, and the reference would shift with them.
    for (int lane = 0; lane < numLanes; ++lane)
        synthPeaks[static_cast<size_t> (lane)] = hitPeak (lane, p.getLaneSnapshot (DrumBank::Core, lane), nullptr);

    Access::setFolders (p, folders);
    p.runSampleScan();
    ASSERT_GT (Access::points (p).size(), 100u);

    std::ostringstream table;
    table << std::fixed << std::setprecision (1);
    table << "seed lane file-peak-dBFS ch level tone  played-dB synth-dB  file\n";
    const auto healthyFilePeak = -12.0;
    auto samplesHeard = 0, quietFiles = 0;

    for (int seed = 0; seed < 10; ++seed)
    {
        p.debugSetGrooveSeed (4100 + seed * 7);
        p.requestGrooveGeneration (false);

        for (int lane = 0; lane < numLanes; ++lane)
        {
            const auto assignment = p.getLaneSampleAssignment (DrumBank::Core, lane);
            if (assignment.sample == nullptr)
                continue;

            const auto snapshot = p.getLaneSnapshot (DrumBank::Core, lane);
            const auto channels = assignment.sample->buffer.getNumChannels();
            const auto fileDb = decibels (bufferPeak (assignment.sample->buffer));
            const auto playedDb = decibels (hitPeak (lane, snapshot, assignment.sample));
            const auto synthDb = decibels (synthPeaks[static_cast<size_t> (lane)]);
            const auto atFullLevel = snapshot.level >= 0.999f;
            table << std::setw (4) << seed << std::setw (5) << lane << std::setw (15) << fileDb << std::setw (3) << channels
                  << std::setprecision (2) << std::setw (7) << snapshot.level << std::setw (6) << snapshot.tone
                  << std::setprecision (1) << std::setw (10) << playedDb << std::setw (9) << synthDb
                  << "  " << assignment.name << (atFullLevel && playedDb < synthDb - 6.0 ? "  (quiet file)" : "") << "\n";

            const auto where = "seed " + std::to_string (seed) + " lane " + std::to_string (lane) + " " + assignment.name.toStdString();
            // Stands before the skip for quiet files, so that every chosen file is tested for
            // silence, including those too quiet for the loudness comparison.
            EXPECT_GT (fileDb, -60.0) << where;
            if (fileDb <= healthyFilePeak)
                continue;

            // The voice plays a stereo file's channels at their own level and places a mono one 3 dB down at
            // the centre, as it does the synthesised sound: a stereo file may sound 3 dB hotter for that alone.
            ++samplesHeard;
            const auto placement = channels > 1 ? 0.0 : -3.0;
            // For a mono file the limit is synthDb + 6, as the two 3 dB terms cancel out; for a
            // stereo file it is synthDb + 9.
            EXPECT_LT (playedDb, synthDb + 6.0 + 3.0 + placement) << where;
            if (! atFullLevel)
            {
                EXPECT_GT (playedDb, synthDb - 6.0) << where;
            }
            else if (playedDb < synthDb - 6.0)
            {
                ++quietFiles;
                // A lane at full level cannot be raised further, so it is measured against its
                // file instead. A mono file peaking at -10 dBFS must play above -10 - 3 - 6 = -19
                // dB.
                EXPECT_GT (playedDb, fileDb + placement - 6.0) << where;
            }
        }
    }

    std::cout << table.str();
    EXPECT_GT (samplesHeard, 60);
    // Integer division: with 61 samples heard the bound is 7, so at most 6 of them may be quiet
    // files. The count above makes sure that this share is not judged from a handful of lanes.
    EXPECT_LT (quietFiles, samplesHeard / 8) << "most lanes play a file near full scale";
}
