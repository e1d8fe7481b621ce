#include "arrangement/RenderWorkers.h"

#include <gtest/gtest.h>

#include <array>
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
