#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvane
{
// A few threads that run the tasks of one job at a time beside the thread that gives the job: an offline render
// hands out its voices this way. Tasks are taken in index order; the giver takes what is left when it finishes.
class RenderWorkers
{
public:
    explicit RenderWorkers (int threadCount);
    ~RenderWorkers();

    RenderWorkers (const RenderWorkers&) = delete;
    RenderWorkers& operator= (const RenderWorkers&) = delete;

    // Hands out tasks 0 .. taskCount - 1; the job before must be finished.
    void start (int taskCount, std::function<void (int)> task);
    // Runs the tasks no thread has taken yet, then waits for the others.
    void finish();

    // The threads worth starting beside the caller on this machine.
    static int suggestedThreadCount() noexcept;

private:
    void runTasks (const std::function<void (int)>& task, int count);
    void workerLoop();

    std::mutex mutex;
    std::condition_variable wake, idle;
    std::function<void (int)> job;
    int jobTasks = 0, generation = 0, busy = 0;
    bool quitting = false;
    std::atomic<int> nextTask { 0 };
    std::vector<std::thread> threads;
};

// Streams of steps that every joining thread works through together: each stream runs its steps one at a time and
// in order, a step only once `ready` allows it. A free thread takes the ready stream of the lowest rank, among equal
// ranks the one furthest behind, so one thread alone goes through the streams step by step. `ready` runs under the
// schedule's lock and may look only at how far the streams have come (`finished`).
class RenderSchedule
{
public:
    using Ready = std::function<bool (const RenderSchedule&, int stream, int step)>;
    using Step = std::function<void (int stream, int step)>;

    RenderSchedule (std::vector<int> streamRanks, int stepsPerStream, Ready ready, Step step);

    RenderSchedule (const RenderSchedule&) = delete;
    RenderSchedule& operator= (const RenderSchedule&) = delete;

    // Runs ready steps, waiting while there are none, until every stream has run all of its steps.
    void join();

    // The steps of a stream that have finished: for `ready`, under the lock.
    int finished (int stream) const noexcept { return streams[static_cast<size_t> (stream)].finished; }

private:
    struct Stream
    {
        int rank = 0, finished = 0;
        bool running = false;
    };

    int pickLocked() const;
    bool allDoneLocked() const noexcept { return remaining == 0; }

    std::vector<Stream> streams;
    const int steps;
    const Ready ready;
    const Step step;

    std::mutex mutex;
    std::condition_variable progressed;
    int remaining = 0, sleepers = 0, wakesPending = 0;
    std::atomic<unsigned> progress { 0 };
};
} // namespace tolvane
