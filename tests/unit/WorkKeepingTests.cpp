// The user's work survives what a host, the file system and other instances do around it.
#include "StateTestSupport.h"

#include "generation/GrooveRun.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace juce { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }

using namespace tolvane;
using namespace statetest;

namespace
{
    // A generation that runs until the test releases it: every candidate waits on the event.
    struct HeldGeneration
    {
        // Manual reset: one signal lets through the waiting candidate and each later one, so a
        // test releases the whole run with a single call.
        std::shared_ptr<juce::WaitableEvent> release = std::make_shared<juce::WaitableEvent> (true);
        // Auto reset: one successful wait uses up the signal of the first candidate that ran.
        std::shared_ptr<juce::WaitableEvent> started = std::make_shared<juce::WaitableEvent>();

        HeldGeneration() = default;
        ~HeldGeneration() { release->signal(); } // a failed test never leaves the worker waiting
        HeldGeneration (const HeldGeneration&) = delete;
        HeldGeneration& operator= (const HeldGeneration&) = delete;

        // The lambdas copy the shared pointers and hold no reference to this object, so both
        // events stay valid for a worker that outlasts it.
        GrooveCandidateSource source() const
        {
            GrooveCandidateSource held;
            held.procedural = [releaseEvent = release, startedEvent = started] (const GrooveRunContext&, juce::Random& random)
            {
                startedEvent->signal();
                // The wait gives up after 10 s, so a candidate goes on even if nothing signals the
                // event.
                releaseEvent->wait (10000);

                GrooveCandidate candidate;
                // Each step is either 0.9 or 0, drawn from the run's own random generator. The
                // velocities the stale test stores lie elsewhere, starting at 0.25.
                for (auto& lane : candidate.velocity)
                    for (auto& v : lane)
                        v = random.nextFloat() < 0.5f ? 0.9f : 0.0f;
                return candidate;
            };
            // Every candidate gets the same default score, so scoring does not depend on what was
            // drawn.
            held.score = [] (const GrooveRunContext&, GrooveSeenGrids&, const GrooveCandidate&, bool) { return GrooveCandidateScore {}; };
            return held;
        }
    };

    // Gives up after 20,000 rounds of at least 1 ms without reporting it, so a caller that needs
    // the run finished must check isGrooveGenerationPending itself.
    void pumpUntilIdle (Processor& p)
    {
        // The worker applies its groove under the message-manager lock, which this thread grants by dispatching.
        for (int i = 0; i < 20000 && p.isGrooveGenerationPending(); ++i)
        {
            // Passing true returns at once when no message waits, so the loop gets back to its own
            // pending check.
            juce::dispatchNextMessageOnSystemQueue (true);
            juce::Thread::sleep (1);
        }
    }

    // Counts the Core steps whose velocity differs from a saved state. The tree is applied to a
    // second processor, so both sides are read through the same getter.
    int changedSteps (Processor& p, const juce::ValueTree& before)
    {
        Processor probe (1);
        probe.applyStateTree (before, true);
        int changed = 0;
        for (int lane = 0; lane < numLanes; ++lane)
            for (int step = 0; step < numSteps; ++step)
                changed += p.getStepVelocity (DrumBank::Core, lane, step) != probe.getStepVelocity (DrumBank::Core, lane, step) ? 1 : 0;
        return changed;
    }
}

//============================================================================== generation against state applies
// Host restore, preset load and scene recall all make a pending generation stale, a full timeline included.
TEST (StaleGeneration, AStateAppliedDuringARunIsNeverOverwritten)
{
    // The pattern to protect: lane 0 has every step, lane 1 every second, lane 2 every third, with
    // velocities rising by 0.05 a lane from 0.25. The triplet grid and the pan add state beyond
    // velocities.
    Processor project (1);
    for (int lane = 0; lane < numLanes; ++lane)
        for (int step = 0; step < numSteps; step += lane + 1)
            project.setStepVelocity (DrumBank::Core, lane, step, 0.25f + 0.05f * static_cast<float> (lane));
    project.setPatternStepGrid (DrumBank::Core, 0, PatternStepGrid::Triplet);
    testparams::setParameter (project, "lane2_pan", -0.4f);
    const auto chunk = chunkOf (project);

    for (const auto* how : { "host chunk", "scene recall", "full timeline" })
    {
        SCOPED_TRACE (how);
        Processor p;
        // Declared after the processor and so destroyed before it: the destructor releases the
        // worker before the processor is torn down, also when an ASSERT leaves the test early.
        HeldGeneration held;
        p.setGrooveCandidateSource (held.source());

        if (juce::String (how) == "scene recall")
        {
            // Stores the project as scene 1, then applies a fresh processor's state over it, so
            // the later recall has something to bring back.
            restore (p, chunk);
            p.storeSceneSnapshot (1);
            p.applyStateTree (std::make_unique<Processor> (1)->createStateTree (false), false);
        }

        if (juce::String (how) == "full timeline")
            testparams::setParameter (p, "full_timeline_generation", 1.0f);

        p.requestGrooveGeneration (false);
        // The state must arrive in the middle of a run: this proves a candidate is already being
        // made before anything is applied.
        ASSERT_TRUE (held.started->wait (10000));

        if (juce::String (how) == "scene recall")
            ASSERT_TRUE (p.recallSceneSnapshot (1));
        else
            restore (p, chunk);

        // Taken while the worker is still held, so it shows the applied state before the old run
        // can deliver anything.
        const auto restored = p.createStateTree (false);
        held.release->signal();
        pumpUntilIdle (p);
        // The pump can also end by running out of rounds; without this check the comparisons below
        // could pass before the worker had finished.
        ASSERT_FALSE (p.isGrooveGenerationPending());

        EXPECT_EQ (changedSteps (p, restored), 0);
        // Covers the whole state tree, where the step count looks at Core velocities alone. The
        // grid check after it shows that the project's state really arrived.
        EXPECT_TRUE (p.createStateTree (false).isEquivalentTo (restored));
        EXPECT_EQ (p.getPatternStepGrid (DrumBank::Core, 0), PatternStepGrid::Triplet);
    }
}

TEST (StaleGeneration, ARequestAfterTheApplyIsServed)
{
    Processor p;
    HeldGeneration held;
    // Signalled in advance, so candidates pass straight through and the run needs no second thread
    // to release it.
    held.release->signal();
    p.setGrooveCandidateSource (held.source());

    restore (p, chunkOf (*std::make_unique<Processor> (1)));
    const auto before = p.createStateTree (false);
    p.requestGrooveGeneration (false);
    pumpUntilIdle (p);

    EXPECT_GT (changedSteps (p, before), 0);
}

//============================================================================== long lists in a host chunk
// A chunk of 40,000 history and 40,000 folder entries restores in linear time: the history keeps its 18
// newest entries and the folders their first 1,024 distinct paths.
TEST (LongStateLists, HistoryAndFoldersAreBoundedWhileReading)
{
    Processor source (1);
    auto tree = source.createStateTree (true);
    auto library = tree.getChildWithName ("SAMPLE_LIBRARY");
    ASSERT_TRUE (library.isValid());

    constexpr int entries = 40000;
    for (int i = 0; i < entries; ++i)
    {
        // Entries 0 and 1 both name folder-0, which makes 20,000 distinct folders. The history
        // repeats later: entry 20,000 names hit-0 again.
        juce::ValueTree folder ("FOLDER"), history ("HISTORY");
        folder.setProperty ("path", "/samples/folder-" + juce::String (i / 2), nullptr); // every path twice
        history.setProperty ("path", "/samples/hit-" + juce::String (i % 20000) + ".wav", nullptr);
        library.appendChild (folder, nullptr);
        library.appendChild (history, nullptr);
    }

    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), chunk);
    // Guards the test itself: a chunk this large shows that the long lists really went into it.
    ASSERT_GT (chunk.getSize(), 2000000u);

    Processor p;
    // Stopped before the restore, so no scan works on the restored folders while the lists are
    // compared.
    StateTestAccess::stopScanThread (p);
    restore (p, chunk);

    const auto folders = StateTestAccess::folders (p);
    ASSERT_EQ (folders.size(), 1024);
    // The survivors keep list order with duplicates dropped: folder-0 to folder-1023, which come
    // from the first 2,048 folder entries.
    for (int i = 0; i < folders.size(); ++i)
        EXPECT_EQ (folders[i], "/samples/folder-" + juce::String (i)) << i;

    const auto history = StateTestAccess::history (p);
    ASSERT_EQ (history.size(), maxSampleHistory);
    // The front of the stored list counts as newest: hit-0 is kept first, and entries further back
    // are dropped.
    for (size_t i = 0; i < history.size(); ++i)
        EXPECT_EQ (history[i], "/samples/hit-" + juce::String (static_cast<int> (i)) + ".wav") << i;
}
