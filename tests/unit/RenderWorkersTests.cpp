#include "arrangement/RenderWorkers.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <vector>

using tolvane::RenderWorkers;

// Every task of every job runs once, before finish() returns, whether the caller runs them alone or beside threads.
TEST (RenderWorkers, EveryTaskOfEachJobRunsOnceBeforeFinishReturns)
{
    for (const int threads : { 0, 1, 3 })
    {
        SCOPED_TRACE (threads);
        RenderWorkers workers (threads);
        std::array<std::atomic<int>, 17> runs {};

        for (int job = 1; job <= 200; ++job)
        {
            workers.start (static_cast<int> (runs.size()), [&] (int task) { runs[static_cast<size_t> (task)].fetch_add (1); });
            workers.finish();
            for (const auto& r : runs)
                ASSERT_EQ (r.load(), job);
        }

        workers.start (0, [] (int) { FAIL() << "a job of no tasks runs nothing"; });
        workers.finish();
    }
}

// Jobs so short that the caller takes every task and the threads wake after finish() has returned: a late thread
// must not run the job it woke for once the next one has started, nor take the next job's tasks.
TEST (RenderWorkers, ThreadsWakingLateNeverRunAFinishedJob)
{
    constexpr int jobs = 20000, tasks = 2;
    std::vector<std::array<std::atomic<int>, tasks>> runs (jobs);
    RenderWorkers workers (6);

    for (int job = 0; job < jobs; ++job)
    {
        auto& mine = runs[static_cast<size_t> (job)];
        workers.start (tasks, [&mine] (int task) { mine[static_cast<size_t> (task)].fetch_add (1); });
        workers.finish();
        for (const auto& r : mine)
            ASSERT_EQ (r.load(), 1) << "job " << job;
    }

    for (size_t job = 0; job < runs.size(); ++job)
        for (const auto& r : runs[job])
            ASSERT_EQ (r.load(), 1) << "job " << job;
}

// Every step of every stream runs once, a stream's steps one at a time and in order, each only once `ready` allows
// it: here a stream that merges two others, which may run at most two steps ahead of it.
TEST (RenderSchedule, EveryStepOnceInOrderAndOnlyWhenReady)
{
    for (const int threads : { 0, 1, 4 })
    {
        SCOPED_TRACE (threads);
        constexpr int steps = 500;
        std::array<std::atomic<int>, 3> done {}; // the steps of each stream finished, as the steps count them
        std::atomic<int> faults { 0 };

        tolvane::RenderSchedule schedule ({ 0, 1, 1 }, steps,
            [] (const tolvane::RenderSchedule& s, int stream, int step)
            {
                return stream == 0 ? s.finished (1) > step && s.finished (2) > step : step < s.finished (0) + 2;
            },
            [&] (int stream, int step)
            {
                auto& mine = done[static_cast<size_t> (stream)];
                const bool early = stream == 0 ? done[1].load() <= step || done[2].load() <= step
                                               : step >= done[0].load() + 2;
                if (mine.load() != step || early)
                    faults.fetch_add (1);
                mine.store (step + 1);
            });

        RenderWorkers workers (threads);
        workers.start (threads + 1, [&] (int) { schedule.join(); });
        workers.finish();

        EXPECT_EQ (faults.load(), 0);
        for (const auto& d : done)
            EXPECT_EQ (d.load(), steps);
    }
}
