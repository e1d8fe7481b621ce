/*
 * Runs complete groove generations through a real processor and checks what reaches the pattern,
 * the lane sounds, the signature history and the undo state. Most tests plug in a small candidate
 * source, so the results depend on the run's own rules rather than on the decoder. The run tests
 * use a mode in which a request has finished when it returns, and the request tests use the
 * default mode with its worker thread. There, events hold a run at a known point, and the test
 * thread must dispatch messages before the worker can apply its groove. Source and seed are set
 * before the request they are meant for.
 */
#include "TestParameters.h"

#include "generation/GrooveCandidates.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

// The framework's own step of its message loop (the modal loop is not compiled in).
namespace juce { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }

using namespace tolvane;
using testparams::setParameter;

namespace
{
    // In this mode a request is complete on return, so tests read the pattern straight away
    // without waiting or dispatching messages.
    constexpr TolvaneAudioProcessor::RuntimeMode isolatedMode = 1;

    // A small deterministic candidate source: random hits with wide timings, scored by the kick's weight.
    GrooveCandidate drawTestCandidate (const GrooveRunContext&, juce::Random& random)
    {
        GrooveCandidate candidate;
        for (size_t lane = 0; lane < 8; ++lane)
        {
            for (size_t step = 0; step < 16; ++step)
            {
                if (random.nextFloat() < 0.35f)
                {
                    candidate.velocity[lane][step] = 0.4f + 0.6f * random.nextFloat();
                    // Spans -0.3 to 0.3, wider than the 0.24 a finished groove may hold, so the
                    // range test depends on the run limiting the timing.
                    candidate.timing[lane][step] = (random.nextFloat() - 0.5f) * 0.6f;
                }
            }
        }
        return candidate;
    }

    // Sums the 16 velocities of lane 0 and leaves the rest of the score at its defaults. It
    // depends on the candidate alone, which keeps the choice repeatable.
    GrooveCandidateScore scoreByKick (const GrooveRunContext&, GrooveSeenGrids&, const GrooveCandidate& candidate, bool)
    {
        GrooveCandidateScore score;
        for (auto v : candidate.velocity[0])
            score.total += v;
        return score;
    }

    // The neural function stays unset, so candidates come from the procedural one only and the
    // embedded decoder plays no part.
    GrooveCandidateSource testSource()
    {
        GrooveCandidateSource source;
        source.procedural = drawTestCandidate;
        source.score = scoreByKick;
        return source;
    }

    struct Snapshot
    {
        LaneStepGrid velocity {}, timing {};
        std::array<float, 8> pan {}, nudge {}, groove {}, level {}, decay {}, tone {};

        // Floats are compared exactly, with no tolerance. A field added to this type must be added
        // here too, or differences in it go unnoticed.
        bool operator== (const Snapshot& other) const
        {
            return velocity == other.velocity && timing == other.timing && pan == other.pan && nudge == other.nudge
                && groove == other.groove && level == other.level && decay == other.decay && tone == other.tone;
        }
    };

    // Steps come from the pattern getters, while the lane values are read as raw parameters by
    // their ids.
    Snapshot snapshot (TolvaneAudioProcessor& p, DrumBank bank = DrumBank::Core)
    {
        Snapshot s;
        for (int lane = 0; lane < 8; ++lane)
        {
            const auto l = static_cast<size_t> (lane);
            for (int step = 0; step < 16; ++step)
            {
                s.velocity[l][static_cast<size_t> (step)] = p.getStepVelocity (bank, lane, step);
                s.timing[l][static_cast<size_t> (step)] = p.getStepTimingOffset (bank, lane, step);
            }
            auto raw = [&] (const char* key) { return testparams::rawValue (p, makeLaneParameterId (bank, lane, key)); };
            s.pan[l] = raw ("pan");
            s.nudge[l] = raw ("nudge");
            s.groove[l] = raw ("groove");
            s.level[l] = raw ("level");
            s.decay[l] = raw ("decay");
            s.tone[l] = raw ("tone");
        }
        return s;
    }

    // Mode 1 takes style, feel and rhythm from the parameters set here, where mode 0 would draw
    // them. The parameters must be set before the request.
    void chooseSingle (TolvaneAudioProcessor& p, int style, int feel, int rhythm)
    {
        setParameter (p, "generation_mode", 1.0f);
        setParameter (p, "generation_style", static_cast<float> (style));
        setParameter (p, "generation_feel", static_cast<float> (feel));
        setParameter (p, "generation_rhythm_mode", static_cast<float> (rhythm));
    }

    // Gives up after 20000 rounds, at least about 20 seconds, instead of hanging. It reports
    // nothing, so the caller has to check the pending state afterwards.
    void pumpUntilIdle (TolvaneAudioProcessor& p)
    {
        // The worker applies its groove under the message-manager lock, which this thread grants by dispatching.
        for (int i = 0; i < 20000 && p.isGrooveGenerationPending(); ++i)
        {
            // With true the call returns at once when no message waits, so the loop gets back to
            // its pending check. The short sleep keeps it from spinning.
            juce::dispatchNextMessageOnSystemQueue (true);
            juce::Thread::sleep (1);
        }
    }
}

TEST (GrooveGenerationRun, SameSeedGivesBitIdenticalGrooves)
{
    std::vector<Snapshot> results;

    for (int instance = 0; instance < 2; ++instance)
    {
        TolvaneAudioProcessor p (isolatedMode);
        p.setGrooveCandidateSource (testSource());
        setParameter (p, "generation_mode", 0.0f);   // Random mode: style, feel and rhythm all drawn
        // Set before the first request and not again, so the second run continues from the state
        // the first one left.
        p.debugSetGrooveSeed (1234);
        p.requestGrooveGeneration (false);
        EXPECT_FALSE (p.isGrooveGenerationPending());
        p.requestGrooveGeneration (true);
        results.push_back (snapshot (p));
    }

    EXPECT_TRUE (results[0] == results[1]);

    // Two empty grooves would also be equal, so the comparison counts only if something was
    // written.
    float hits = 0.0f;
    for (const auto& lane : results[0].velocity)
        for (auto v : lane)
            hits += v;
    EXPECT_GT (hits, 0.0f);
}

TEST (GrooveGenerationRun, LocksKeepPatternAndSound)
{
    TolvaneAudioProcessor p (isolatedMode);
    p.setGrooveCandidateSource (testSource());
    p.debugSetGrooveSeed (5);   // fixed: about one draw in 3000 leaves SLAP's lane as empty as it starts
    chooseSingle (p, 7, 3, 1);

    // THUMP pattern-locked with its own pattern, groove and nudge; SLAP sound-locked with its own sound.
    for (int step = 0; step < 16; ++step)
    {
        // Hits on steps 0, 3, 6, 9, 12 and 15.
        p.setStepVelocity (DrumBank::Core, 0, step, step % 3 == 0 ? 0.8f : 0.0f);
        p.setStepTimingOffset (DrumBank::Core, 0, step, step % 3 == 0 ? 0.05f : 0.0f);
    }
    // Groove and nudge go with the pattern lock, while pan, level, decay and tone go with the
    // sound lock.
    p.setLaneGrooveChoiceValue (DrumBank::Core, 0, 11);
    p.setLaneNudgeValue (DrumBank::Core, 0, 0.6f);
    p.setLaneLockMode (DrumBank::Core, 0, LaneLockMode::Pattern);
    p.setLanePanValue (DrumBank::Core, 3, -0.7f);
    p.setLaneLevelValue (DrumBank::Core, 3, 0.33f);
    p.setLaneDecayValue (DrumBank::Core, 3, 1.2f);
    p.setLaneToneValue (DrumBank::Core, 3, 0.9f);
    p.setLaneLockMode (DrumBank::Core, 3, LaneLockMode::Sound);

    const auto before = snapshot (p);

    // Covers fresh grooves and variations, as both must respect the locks. The reference snapshot
    // is never renewed, so a small drift from run to run would show as well.
    for (auto variation : { false, true, false })
    {
        p.requestGrooveGeneration (variation);
        const auto after = snapshot (p);
        EXPECT_EQ (after.velocity[0], before.velocity[0]);
        EXPECT_EQ (after.timing[0], before.timing[0]);
        EXPECT_EQ (after.groove[0], before.groove[0]);
        EXPECT_EQ (after.nudge[0], before.nudge[0]);
        EXPECT_EQ (after.pan[3], before.pan[3]);
        EXPECT_EQ (after.level[3], before.level[3]);
        EXPECT_EQ (after.decay[3], before.decay[3]);
        EXPECT_EQ (after.tone[3], before.tone[3]);
        EXPECT_EQ (p.getAssignedSampleId (DrumBank::Core, 3), 0);
    }

    EXPECT_NE (snapshot (p).velocity[3], before.velocity[3]);   // SLAP's pattern is still written
}

TEST (GrooveGenerationRun, SignaturesGridAndGeneratedRanges)
{
    TolvaneAudioProcessor p (isolatedMode);
    p.setGrooveCandidateSource (testSource());
    p.debugSetGrooveSeed (99);

    // The triplet run comes first, so the straight runs after it also prove that the grid is set
    // back and does not stay at its last value.
    chooseSingle (p, 9, 3, 2);   // Jazz, Swing, Triplet
    p.requestGrooveGeneration (false);
    EXPECT_EQ (p.getPatternStepGrid (DrumBank::Core, 0), PatternStepGrid::Triplet);

    chooseSingle (p, 4, 1, 1);   // House, Tight, Straight
    // Even runs are fresh grooves, odd runs are variations.
    for (int run = 0; run < 12; ++run)
    {
        p.requestGrooveGeneration (run % 2 == 1);
        EXPECT_EQ (p.getPatternStepGrid (DrumBank::Core, 0), PatternStepGrid::Straight);

        const auto s = snapshot (p);
        for (size_t lane = 0; lane < 8; ++lane)
        {
            // The small tolerance covers float rounding at the limit itself.
            EXPECT_LE (std::abs (s.nudge[lane]), 0.22f + 1.0e-6f);
            for (auto t : s.timing[lane])
                EXPECT_LE (std::abs (t), 0.24f + 1.0e-6f);
        }

        // Pan is checked after fresh grooves only. Lanes 0 and 1 must sit exactly in the centre,
        // lanes 2 and 3 within 0.14, and no lane may go beyond 0.42.
        if (run % 2 == 0)
        {
            EXPECT_EQ (s.pan[0], 0.0f);
            EXPECT_EQ (s.pan[1], 0.0f);
            EXPECT_LE (std::abs (s.pan[2]), 0.14f);
            EXPECT_LE (std::abs (s.pan[3]), 0.14f);
            for (auto pan : s.pan)
                EXPECT_LE (std::abs (pan), 0.42f);
        }
    }

    // Thirteen runs were made, one triplet and twelve straight, yet twelve signatures remain: the
    // history is bounded and the newest entry is at the back. The Shadow bank has its own history,
    // which these runs leave empty.
    const auto signatures = p.copyRecentSignatures (DrumBank::Core);
    ASSERT_EQ (signatures.size(), 12u);
    EXPECT_EQ (signatures.back().styleChoice, 4);
    EXPECT_EQ (signatures.back().thumpMask, laneHitMask (snapshot (p).velocity, 0));
    EXPECT_TRUE (p.copyRecentSignatures (DrumBank::Shadow).empty());
}

// TICK and SPARK share the hat choke group: in House and Disco the rhythm pass's straight or shuffled eighths must
// not land TICK on the off-beat open hats, with the decoder and without it.
TEST (GrooveGenerationRun, OpenHatsNeverShareAStepWithTick)
{
    for (const auto decoder : { true, false })
    {
        for (const auto style : { GenerationStyle::House, GenerationStyle::Disco })
        {
            TolvaneAudioProcessor p (isolatedMode);
            // Fatal on purpose: without a neural source this pass would only repeat the procedural
            // case.
            if (decoder)
                ASSERT_TRUE (static_cast<bool> (p.getGrooveCandidateSource().neural));
            else
                p.setGrooveCandidateSource (makeProceduralCandidateSource());
            setParameter (p, "generation_mode", 1.0f);
            setParameter (p, "generation_style", static_cast<float> (style));

            auto openHats = 0;
            // Fewer seeds with the decoder. Even six reach feels 0 to 5, which include Swing at 3,
            // so both straight and shuffled eighths occur in either case.
            for (int seed = 0; seed < (decoder ? 6 : 30); ++seed)
            {
                setParameter (p, "generation_feel", static_cast<float> (seed % 7));   // Swing shuffles, the rest are straight
                // Gives the two styles different seeds for the same loop value: seed 2 for House,
                // style 4, is 2 x 7919 + 4 = 15842.
                p.debugSetGrooveSeed (seed * 7919 + static_cast<int> (style));
                p.requestGrooveGeneration (false);
                for (int step = 0; step < 16; ++step)
                {
                    const auto spark = p.getStepVelocity (DrumBank::Core, 5, step) > hitThreshold;
                    openHats += spark ? 1 : 0;
                    EXPECT_FALSE (spark && p.getStepVelocity (DrumBank::Core, 4, step) > hitThreshold)
                        << "decoder " << decoder << " style " << static_cast<int> (style) << " seed " << seed << " step " << step;
                }
            }
            // Without a single open hat the check above could not fail, so at least one is
            // required over all the seeds.
            EXPECT_GT (openHats, 0);
        }
    }
}

TEST (GrooveGenerationRun, AllSkippedCandidatesNeverWriteAnEmptyGroove)
{
    TolvaneAudioProcessor p (isolatedMode);
    chooseSingle (p, 1, 2, 1);
    // Hits on steps 0, 4, 8 and 12 of lane 2, a pattern the test can recognise later, both as
    // velocities and as a mask.
    for (int step = 0; step < 16; step += 4)
        p.setStepVelocity (DrumBank::Core, 2, step, 0.9f);
    const auto before = snapshot (p);

    int neuralDrawn = 0;
    GrooveCandidateSource skipping;
    skipping.neural = [&neuralDrawn] (const GrooveRunContext& context, juce::Random& random)
    {
        ++neuralDrawn;
        return drawTestCandidate (context, random);
    };
    skipping.score = [] (const GrooveRunContext&, GrooveSeenGrids&, const GrooveCandidate&, bool neural)
    {
        // The first field marks a candidate as skipped. Neural candidates are thus dropped and
        // procedural ones kept, all with the same total.
        return GrooveCandidateScore { neural, 1.0f };
    };

    // Only skipped neural candidates: the current groove stays.
    p.setGrooveCandidateSource (skipping);
    p.requestGrooveGeneration (false);
    // A fresh run draws at least twelve candidates, and the first of them are always neural; how many of the
    // rest are neural depends on the run's random seed.
    EXPECT_GE (neuralDrawn, 12);
    EXPECT_EQ (snapshot (p).velocity, before.velocity);
    // Bits 0, 4, 8 and 12 are set, the steps written on lane 2 above. The run records a signature
    // of the kept groove even though it wrote no new one.
    EXPECT_EQ (p.copyRecentSignatures (DrumBank::Core).back().backbeatMask, 0x1111u);

    // With procedural candidates too, one of them is drawn and written.
    skipping.procedural = [] (const GrooveRunContext&, juce::Random&)
    {
        // One hit on lane 0, step 0, which the old pattern lacked. Finding it and an empty lane 2
        // shows that the candidate replaced the groove rather than being merged into it.
        GrooveCandidate candidate;
        candidate.velocity[0][0] = 1.0f;
        return candidate;
    };
    p.setGrooveCandidateSource (skipping);
    p.requestGrooveGeneration (false);
    const auto after = snapshot (p);
    EXPECT_EQ (after.velocity[0][0], 1.0f);
    EXPECT_EQ (after.velocity[2][0], 0.0f);
}

TEST (GrooveGenerationRequests, RequestsDuringARunCoalesceIntoOneVariation)
{
    // A manual-reset event: once signalled it stays so, and the second run passes its wait without
    // another signal. The objects are shared pointers because the worker uses them through its own
    // copy of the source.
    auto release = std::make_shared<juce::WaitableEvent> (true);
    auto started = std::make_shared<juce::WaitableEvent>();
    auto variations = std::make_shared<std::vector<bool>>();
    auto runs = std::make_shared<std::atomic<int>> (0);

    GrooveCandidateSource blocking;
    blocking.procedural = drawTestCandidate;
    blocking.score = [=] (const GrooveRunContext& context, GrooveSeenGrids& seen, const GrooveCandidate& candidate, bool neural)
    {
        // The seen grids are empty when a run starts, so the entry pushed here makes the rest of
        // that run's candidates skip the block. The run is counted once and blocks once.
        if (seen.kit.empty())
        {
            seen.kit.push_back ({});   // marks the first candidate of this run
            variations->push_back (context.variation);
            runs->fetch_add (1);
            started->signal();
            // The time limit lets the worker go on even if the test stops early and never signals.
            release->wait (10000);
        }
        return scoreByKick (context, seen, candidate, neural);
    };

    TolvaneAudioProcessor p;
    p.setGrooveCandidateSource (blocking);
    p.captureUndoSnapshot();
    p.requestGrooveGeneration (false);
    // The first run must be under way before the next requests arrive, otherwise they might be
    // merged into it and the count of two would mean nothing.
    ASSERT_TRUE (started->wait (10000));

    // Taken while the run is held. Undo and redo must both be unavailable until the pending work
    // is done.
    p.captureUndoSnapshot();
    p.requestGrooveGeneration (true);
    p.requestGrooveGeneration (true);
    EXPECT_TRUE (p.isGrooveGenerationPending());
    EXPECT_FALSE (p.canUndoStateChange());
    EXPECT_FALSE (p.canRedoStateChange());

    release->signal();
    // Waiting on an event here would block the worker, which needs this thread to dispatch
    // messages before it can apply its groove.
    pumpUntilIdle (p);

    EXPECT_FALSE (p.isGrooveGenerationPending());
    EXPECT_TRUE (p.canUndoStateChange());
    // Three requests lead to two runs: the first, and one for the two variations asked for
    // meanwhile.
    ASSERT_EQ (runs->load(), 2);
    EXPECT_FALSE ((*variations)[0]);
    EXPECT_TRUE ((*variations)[1]);
}

TEST (GrooveGenerationRequests, DestroyingTheProcessorDuringARunReturns)
{
    // Shared with the source's lambda and with the releasing thread, so neither depends on when
    // the processor goes away.
    auto release = std::make_shared<juce::WaitableEvent> (true);
    auto started = std::make_shared<juce::WaitableEvent>();

    GrooveCandidateSource blocking;
    blocking.procedural = [=] (const GrooveRunContext& context, juce::Random& random)
    {
        started->signal();
        release->wait (10000);
        return drawTestCandidate (context, random);
    };

    // Held by pointer so that the destructor can be started at a chosen moment, in the middle of a
    // run.
    auto p = std::make_unique<TolvaneAudioProcessor>();
    p->setGrooveCandidateSource (blocking);
    p->requestGrooveGeneration (false);
    // Makes sure the worker is inside the candidate function, blocked, before the destruction
    // begins.
    ASSERT_TRUE (started->wait (10000));

    // The run finishes after the destructor has asked the worker to stop; its groove is dropped.
    std::thread releaser ([release] { juce::Thread::sleep (50); release->signal(); });
    p.reset();
    // Needed before the thread object goes out of scope, because destroying a joinable std::thread
    // ends the program.
    releaser.join();
    // Getting here is the result. A destructor that deadlocked with the worker would hang instead.
    SUCCEED();
}
