#include "arrangement/RenderWorkers.h"

#include <algorithm>
#include <chrono>

#if defined(__linux__)
 #include <sched.h>
#endif
#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
 #include <immintrin.h>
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
    return std::clamp (cores - 1, 0, 7);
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

//==============================================================================
RenderSchedule::RenderSchedule (std::vector<int> streamRanks, int stepsPerStream, Ready readiness, Step work)
    : steps (std::max (0, stepsPerStream)), ready (std::move (readiness)), step (std::move (work))
{
    for (const auto rank : streamRanks)
        streams.push_back ({ rank, 0, false });
    remaining = static_cast<int> (streams.size()) * steps;
}

int RenderSchedule::pickLocked() const
{
    int best = -1;
    for (int index = 0; index < static_cast<int> (streams.size()); ++index)
    {
        const auto& s = streams[static_cast<size_t> (index)];
        if (s.running || s.finished >= steps)
            continue;

        if (best >= 0)
        {
            const auto& b = streams[static_cast<size_t> (best)];
            if (b.rank < s.rank || (b.rank == s.rank && b.finished <= s.finished))
                continue;
        }

        if (ready (*this, index, s.finished))
            best = index;
    }
    return best;
}

namespace
{
    void pauseBriefly() noexcept
    {
       #if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
        _mm_pause();
       #endif
    }

    // How long a thread with nothing ready keeps looking before it sleeps: waking a sleeper can cost the thread that
    // wakes it more than a step is worth (a core that went idle wakes slowly), and a step in flight soon makes the
    // next ready. After a few pauses it yields, so a thread put aside in the middle of a step gets its core back.
    constexpr int pausesBeforeYield = 64;
    constexpr auto lookingBeforeSleep = std::chrono::milliseconds (2);
}

// A thread that takes a step wakes one sleeper when another step is ready too, and counts it woken at once, so a
// sleeper slow to wake is not woken again; one that finishes a step looks for the next itself, so every step that
// becomes ready finds a thread.
void RenderSchedule::join()
{
    std::unique_lock<std::mutex> lock (mutex);

    while (! allDoneLocked())
    {
        if (const auto index = pickLocked(); index >= 0)
        {
            auto& s = streams[static_cast<size_t> (index)];
            s.running = true;
            const auto number = s.finished;
            if (sleepers > 0 && pickLocked() >= 0)
            {
                --sleepers;
                ++wakesPending;
                progressed.notify_one();
            }

            lock.unlock();
            step (index, number);
            lock.lock();

            s.running = false;
            ++s.finished;
            --remaining;
            progress.fetch_add (1);
            if (allDoneLocked())
                progressed.notify_all();
            continue;
        }

        const auto seen = progress.load();
        lock.unlock();
        const auto sleepAt = std::chrono::steady_clock::now() + lookingBeforeSleep;
        for (int spin = 0; progress.load (std::memory_order_relaxed) == seen; ++spin)
        {
            if (spin < pausesBeforeYield)
            {
                pauseBriefly();
                continue;
            }

            std::this_thread::yield();
            if (spin % 16 == 0 && std::chrono::steady_clock::now() >= sleepAt)
                break;
        }
        lock.lock();

        if (progress.load() != seen)
            continue;

        ++sleepers;
        progressed.wait (lock, [this] { return wakesPending > 0 || allDoneLocked(); });
        if (wakesPending > 0)
            --wakesPending;
        else
            --sleepers;
    }
}
} // namespace tolvane
