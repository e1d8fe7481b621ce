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
} // namespace tolvane
