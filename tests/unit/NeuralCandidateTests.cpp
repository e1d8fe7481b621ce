// Neural candidates: the style rules they always keep, hit-count targets, the sparse fallback and the run's
// candidate count with and without a decoder.
#include "GrooveModelTestSupport.h"
#include "TestParameters.h"

#include "generation/GrooveCandidates.h"
#include "generation/NeuralCandidate.h"

#include <memory>

using namespace tolvane;
using namespace groovemodeltest;
using testparams::setParameter;

namespace
{
    constexpr TolvaneAudioProcessor::RuntimeMode isolatedMode = 1;
    // Lane numbers, used directly as array indices, so their order has to match the lanes' own.
    enum { THUMP = 0, KNOCK, STRIKE, SLAP, TICK, SPARK, GLITCH, TEXTURE };

    void chooseStyle (TolvaneAudioProcessor& p, GenerationStyle style, GenerationFeel feel)
    {
        setParameter (p, "generation_mode", 1.0f);
        setParameter (p, "generation_style", static_cast<float> (style));
        setParameter (p, "generation_feel", static_cast<float> (feel));
    }

    // The context of a real fresh (or varied) run, taken from its first procedural candidate.
    GrooveRunContext captureContext (GenerationStyle style, GenerationFeel feel, bool variation = false)
    {
        TolvaneAudioProcessor p (isolatedMode);
        chooseStyle (p, style, feel);
        // Held by shared pointer because the lambda below captures by value and is copied along
        // with the source; what it writes must still be reachable here.
        auto captured = std::make_shared<GrooveRunContext>();
        auto taken = std::make_shared<bool> (false);
        auto source = makeProceduralCandidateSource();
        // Taken out before it is replaced: the wrapper has to call the original source, not
        // itself.
        const auto procedural = source.procedural;
        source.procedural = [=] (const GrooveRunContext& context, juce::Random& random)
        {
            if (! *taken)
                *captured = context;
            *taken = true;
            return procedural (context, random);
        };
        p.setGrooveCandidateSource (source);
        p.debugSetGrooveSeed (static_cast<int64_t> (style) * 31 + static_cast<int64_t> (feel) + 5);
        p.requestGrooveGeneration (variation);
        // Read straight after the request, so this relies on the run finishing before
        // requestGrooveGeneration returns. If nothing was captured the test fails but still goes
        // on with a default context.
        EXPECT_TRUE (*taken);
        return *captured;
    }

    std::unique_ptr<GrooveCvaeModel> loadModel (const juce::var& root)
    {
        auto model = std::make_unique<GrooveCvaeModel>();
        EXPECT_TRUE (model->loadFromJsonText (toJson (root), nullptr));
        return model;
    }

    bool hit (const GrooveCandidate& c, int lane, int step) { return c.velocity[(size_t) lane][(size_t) step] > 0.001f; }
    float velocity (const GrooveCandidate& c, int lane, int step) { return c.velocity[(size_t) lane][(size_t) step]; }

    int hitCount (const GrooveCandidate& c)
    {
        auto n = 0;
        for (int lane = 0; lane < 8; ++lane)
            for (int step = 0; step < 16; ++step)
                n += hit (c, lane, step) ? 1 : 0;
        return n;
    }

    bool sameGroove (const GrooveCandidate& a, const GrooveCandidate& b)
    {
        // An exact comparison, with no tolerance: two candidates made from the same random state
        // must agree to the last bit. The archetype is left out and is checked on its own.
        return a.velocity == b.velocity && a.timing == b.timing;
    }

    // Lower in Debug than a statistical check would like; the rules tested hold for every candidate.
    constexpr int seedsPerStyle = 120;
}

TEST (NeuralCandidate, EveryStyleKeepsItsFixedRules)
{
    const auto model = loadModel (makeRandomModelVar (11));

    for (int s = 0; s < 16; ++s)
    {
        const auto style = static_cast<GenerationStyle> (s);
        const auto context = captureContext (style, GenerationFeel::Random);
        const auto houseOrDisco = style == GenerationStyle::House || style == GenerationStyle::Disco;
        auto neural = 0;

        for (int seed = 0; seed < seedsPerStyle; ++seed)
        {
            // s stays below 977, so no two pairs of style and seed share a starting value: style 3
            // with seed 2 gives 1957.
            juce::Random random (seed * 977 + s);
            const auto c = generateNeuralCandidate (context, model.get(), random);
            // A candidate of the decoder carries an archetype of 0 or more, a procedural fallback
            // -1.
            neural += c.lowEndArchetype >= 0 ? 1 : 0;

            for (int step = 0; step < 16; ++step)
            {
                EXPECT_FALSE (hit (c, TICK, step) && hit (c, SPARK, step)) << s << " " << seed << " " << step;
                // The two may share a step as long as one of them stays at or below 0.52.
                EXPECT_FALSE (velocity (c, STRIKE, step) > 0.52f && velocity (c, SLAP, step) > 0.52f) << s << " " << seed;
                for (int lane = 0; lane < 8; ++lane)
                    EXPECT_LE (std::abs (c.timing[(size_t) lane][(size_t) step]), 0.24f);
            }

            // The strong quarters are checked on the decoder's own candidates only; fallbacks are
            // passed over.
            if (houseOrDisco && c.lowEndArchetype >= 0)
            {
                for (int step : { 0, 4, 8, 12 })
                    EXPECT_GE (velocity (c, THUMP, step), 0.88f) << s << " " << seed << " " << step;
            }
        }

        // Also keeps the check above from passing on nothing: at least 61 of the 120 seeds must
        // come from the decoder.
        EXPECT_GT (neural, seedsPerStyle / 2) << s; // most candidates are the decoder's own
    }
}

// SPARK is far over its maximum on every step; trimming never takes the off-beat eighths.
TEST (NeuralCandidate, TrimmingKeepsSparkOnTheOffbeatEighths)
{
    const auto model = loadModel (makeConstantModelVar ([] (int plane, int lane, int)
    {
        // Plane 0 asks for a hit with 12 and for none with -12. Plane 1 then sets SPARK far above
        // the other lanes, and the remaining planes stay at 0.
        if (plane == 0)
            return lane == SPARK || lane == THUMP || lane == SLAP ? 12.0f : -12.0f;
        return plane == 1 ? (lane == SPARK ? 12.0f : -1.0f) : 0.0f;
    }));
    const auto context = captureContext (GenerationStyle::House, GenerationFeel::Tight);

    for (int seed = 0; seed < 40; ++seed)
    {
        juce::Random random (seed);
        const auto c = generateNeuralCandidate (context, model.get(), random);
        // A fallback would say nothing about trimming, so here it ends the test.
        ASSERT_GE (c.lowEndArchetype, 0);
        for (int step : { 2, 6, 10, 14 })
            EXPECT_TRUE (hit (c, SPARK, step)) << seed << " " << step;
    }
}

// A decoder that always asks for four on the floor: a fresh Pop Laidback groove moves off its last quarter,
// a Tight one keeps it.
TEST (NeuralCandidate, PopLaidbackLeavesPlainFourOnTheFloor)
{
    const auto model = loadModel (makeConstantModelVar ([] (int plane, int lane, int step)
    {
        if (plane != 0)
            return 0.0f;
        // Four THUMPs and eight TICKs make 12 hits asked for, well above the five that keep a
        // candidate from being replaced as sparse.
        if (lane == THUMP)
            return step % 4 == 0 ? 12.0f : -12.0f;
        return lane == TICK && step % 2 == 0 ? 12.0f : -12.0f;
    }));

    // Candidates whose THUMP is exactly the four quarters, and those with THUMP on step 12.
    auto quarters = [&model] (GenerationFeel feel)
    {
        const auto context = captureContext (GenerationStyle::Pop, feel);
        std::pair<int, int> counts {};
        auto neural = 0;
        for (int seed = 0; seed < 60; ++seed)
        {
            // The same 60 seeds serve both feels, so the two counts differ through the feel's
            // context and not through the seeds.
            juce::Random random (seed + 100);
            const auto c = generateNeuralCandidate (context, model.get(), random);
            if (c.lowEndArchetype < 0)
                continue;
            ++neural;
            // 0x1111 has bits 0, 4, 8 and 12 set, one for each quarter.
            counts.first += laneHitMask (c.velocity, THUMP) == 0x1111u ? 1 : 0;
            counts.second += hit (c, THUMP, 12) ? 1 : 0;
        }
        // Without enough decoder candidates, a count of zero for Laidback would mean nothing.
        EXPECT_GT (neural, 40);
        return counts;
    };

    const auto laidback = quarters (GenerationFeel::Laidback);
    const auto tight = quarters (GenerationFeel::Tight);
    EXPECT_EQ (laidback.first, 0);
    EXPECT_GT (tight.first, 0);
    // Step 12 may still be hit in a Laidback groove whose other steps differ from the plain four,
    // hence fewer rather than none.
    EXPECT_LT (laidback.second, tight.second);
}

TEST (NeuralCandidate, SparseResultsGiveWayToTheProceduralCandidate)
{
    const auto context = captureContext (GenerationStyle::Rock, GenerationFeel::Tight);
    GrooveCandidate sparse;
    sparse.lowEndArchetype = 2;
    // Four hits, one short of what is kept.
    for (int step : { 0, 4, 8, 12 })
        sparse.velocity[THUMP][(size_t) step] = 0.9f;

    // Equal seeds: a goes through the fallback and b straight into the procedural generator, so a
    // match shows that the hit check itself drew nothing beforehand.
    juce::Random a (5), b (5);
    const auto kept = keepNeuralOrFallBack (sparse, context, a);
    EXPECT_TRUE (sameGroove (kept, generateProceduralCandidate (context, b)));
    // The 2 set above must not survive the replacement.
    EXPECT_EQ (kept.lowEndArchetype, -1);

    sparse.velocity[STRIKE][4] = 0.8f;
    juce::Random c (5), d (5);
    const auto five = keepNeuralOrFallBack (sparse, context, c);
    EXPECT_TRUE (sameGroove (five, sparse));
    EXPECT_EQ (c.nextInt(), d.nextInt()); // nothing drawn
    EXPECT_EQ (hitCount (five), 5);
}

TEST (NeuralCandidate, WithoutAUsableDecoderEveryCandidateIsProcedural)
{
    const auto context = captureContext (GenerationStyle::HipHop, GenerationFeel::Swing);
    GrooveCvaeModel unloaded;
    // One generator per call, all from seed 77, since a call can move its generator on.
    juce::Random a (77), b (77), c (77), d (77);
    EXPECT_TRUE (sameGroove (generateNeuralCandidate (context, nullptr, a), generateProceduralCandidate (context, b)));
    EXPECT_TRUE (sameGroove (generateNeuralCandidate (context, &unloaded, c), generateProceduralCandidate (context, d)));
}

//============================================================================== the run
namespace
{
    struct CandidateCounts
    {
        // Shared, because the wrappers keep counting after countCandidates has returned its copy.
        std::shared_ptr<int> procedural = std::make_shared<int> (0), neural = std::make_shared<int> (0);
        int total() const { return *procedural + *neural; }
    };

    CandidateCounts countCandidates (TolvaneAudioProcessor& p)
    {
        CandidateCounts counts;
        // Wraps whatever source is in place, so a second call nests its wrapper around the first
        // and the earlier counters go on counting too. Check one set of counts before starting the
        // next run.
        auto source = p.getGrooveCandidateSource();
        const auto procedural = source.procedural;
        source.procedural = [procedural, n = counts.procedural] (const GrooveRunContext& c, juce::Random& r) { ++*n; return procedural (c, r); };
        // An absent neural source must stay absent; a wrapper around it would make it look usable.
        if (source.neural)
        {
            const auto neural = source.neural;
            source.neural = [neural, n = counts.neural] (const GrooveRunContext& c, juce::Random& r) { ++*n; return neural (c, r); };
        }
        p.setGrooveCandidateSource (source);
        return counts;
    }
}

TEST (NeuralCandidate, UsableDecoderDoublesTheRunsCandidates)
{
    TolvaneAudioProcessor p (isolatedMode);
    // Loaded before countCandidates, which can only wrap a neural source that is already there.
    ASSERT_TRUE (p.debugLoadGrooveCvaeModelText (toJson (makeRandomModelVar (3))));
    EXPECT_TRUE (p.hasGrooveDecoder());

    for (int seed = 1; seed <= 3; ++seed)
    {
        chooseStyle (p, static_cast<GenerationStyle> (seed * 4), GenerationFeel::Random);
        const auto fresh = countCandidates (p);
        p.debugSetGrooveSeed (seed);
        p.requestGrooveGeneration (false);
        // Twice the 12 to 28 candidates of a run without a decoder, as the next test has it.
        EXPECT_GE (fresh.total(), 24);
        EXPECT_LE (fresh.total(), 56);
        EXPECT_EQ (fresh.total() % 2, 0);
        EXPECT_GE (*fresh.neural, fresh.total() / 2);

        const auto varied = countCandidates (p);
        p.requestGrooveGeneration (true);
        EXPECT_GE (varied.total(), 16);
        EXPECT_LE (varied.total(), 36);
        EXPECT_GE (*varied.neural, varied.total() / 2);
    }
}

TEST (NeuralCandidate, DefectiveDecoderLeavesTheProceduralRun)
{
    TolvaneAudioProcessor withDefect (isolatedMode), procedural (isolatedMode);
    auto broken = makeRandomModelVar (3);
    // Dropping a single bias makes the layer's sizes disagree, which loading must refuse.
    broken["layers"][0]["bias"].getArray()->removeLast();
    EXPECT_FALSE (withDefect.debugLoadGrooveCvaeModelText (toJson (broken)));
    EXPECT_FALSE (withDefect.hasGrooveDecoder());
    procedural.setGrooveCandidateSource (makeProceduralCandidateSource());

    for (auto* p : { &withDefect, &procedural })
        chooseStyle (*p, GenerationStyle::Funk, GenerationFeel::Broken);

    // The counters only pass calls through and draw nothing, so the two runs stay comparable from
    // the same seed 21.
    const auto counts = countCandidates (withDefect);
    withDefect.debugSetGrooveSeed (21);
    procedural.debugSetGrooveSeed (21);
    withDefect.requestGrooveGeneration (false);
    procedural.requestGrooveGeneration (false);

    EXPECT_EQ (*counts.neural, 0);
    EXPECT_GE (counts.total(), 12);
    EXPECT_LE (counts.total(), 28);
    for (int lane = 0; lane < 8; ++lane)
        for (int step = 0; step < 16; ++step)
            EXPECT_EQ (withDefect.getStepVelocity (DrumBank::Core, lane, step),
                       procedural.getStepVelocity (DrumBank::Core, lane, step));
}
