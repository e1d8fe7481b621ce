#include "arrangement/RenderWorkers.h"

#include <gtest/gtest.h>

#include <array>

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
