#include "arrangement/RenderWorkers.h"

#include <algorithm>

#if defined(__linux__)
 #include <sched.h>
#endif

namespace tolvane
{
RenderWorkers::RenderWorkers (int threadCount)
{
    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back ([this] { workerLoop(); });
}

RenderWorkers::~RenderWorkers()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        quitting = true;
    }
    wake.notify_all();

    for (auto& t : threads)
        t.join();
}

// The cores this process may run on (a process pinned to fewer cores than the machine has gets fewer threads, as
// more would only take turns), less the caller's.
int RenderWorkers::suggestedThreadCount() noexcept
{
    auto cores = static_cast<int> (std::thread::hardware_concurrency());
   #if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO (&allowed);
    if (sched_getaffinity (0, sizeof (allowed), &allowed) == 0)
        cores = CPU_COUNT (&allowed);
   #endif
    return std::clamp (cores - 1, 0, 6);
}

void RenderWorkers::start (int taskCount, std::function<void (int)> task)
{
    {
        // A worker that woke for the job before after finish() returned still holds it: the counter is only reset
        // once it has let go, or it could run the old job's task with the new job's index.
        std::unique_lock<std::mutex> lock (mutex);
        idle.wait (lock, [this] { return busy == 0; });
        job = std::move (task);
        jobTasks = taskCount;
        nextTask.store (0);
        ++generation;
    }
    wake.notify_all();
}

void RenderWorkers::finish()
{
    std::unique_lock<std::mutex> lock (mutex);
    const auto task = job;
    const auto count = jobTasks;
    lock.unlock();

    runTasks (task, count);

    // Every task is taken; those still running belong to busy workers.
    lock.lock();
    idle.wait (lock, [this] { return busy == 0; });
}

void RenderWorkers::runTasks (const std::function<void (int)>& task, int count)
{
    for (auto i = nextTask.fetch_add (1); i < count; i = nextTask.fetch_add (1))
        task (i);
}

// A worker copies the job it wakes for under the lock, and start() replaces the job only once no worker is busy, so
// a worker never runs one job's task with another's index.
void RenderWorkers::workerLoop()
{
    int seen = 0;
    std::unique_lock<std::mutex> lock (mutex);

    for (;;)
    {
        wake.wait (lock, [&] { return quitting || generation != seen; });
        if (quitting)
            return;

        seen = generation;
        const auto task = job;
        const auto count = jobTasks;
        ++busy;
        lock.unlock();

        runTasks (task, count);

        lock.lock();
        if (--busy == 0)
            idle.notify_all();
    }
}
} // namespace tolvane
