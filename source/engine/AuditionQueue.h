/*
 * Passes voice start requests to the audio thread through a fixed ring of cells. Each cell's
 * sequence number says whose turn it is: equal to a position, the cell is free for the push at
 * that position; one higher, it holds the request for the pop there. A push claims its position
 * before filling the cell, and a pop hands the emptied cell to the push one lap later.
 */
#pragma once

#include "core/Vocabulary.h"
#include "library/LibraryTypes.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>

namespace tolvane
{

// A voice start requested by a thread other than the audio thread.
struct AuditionRequest
{
    enum class Kind { Lane, Bass, GivenSample };

    Kind kind = Kind::Lane;
    DrumBank bank = DrumBank::Core;
    int lane = 0;
    int noteOffset = 0;
    float velocity = 0.0f;
    std::shared_ptr<LoadedSample> sample;
    int64_t sampleId = 0;
};

// Bounded lock-free queue: any number of posting threads, the audio thread as its only consumer.
// A full queue refuses the request.
class AuditionQueue
{
public:
    static constexpr size_t capacity = 256;

    AuditionQueue() noexcept
    {
        for (size_t i = 0; i < capacity; ++i)
            cells[i].sequence.store (i, std::memory_order_relaxed);
    }

    bool push (AuditionRequest request) noexcept
    {
        auto position = enqueuePosition.load (std::memory_order_relaxed);

        for (;;)
        {
            auto& cell = cells[position % capacity];
            const auto sequence = cell.sequence.load (std::memory_order_acquire);
            // Negative means the cell still belongs to the previous lap: with 256 requests
            // waiting, position 256 finds cell 0 at sequence 1, so the queue is full. Positive
            // means another thread has taken this position.
            const auto difference = static_cast<std::ptrdiff_t> (sequence) - static_cast<std::ptrdiff_t> (position);

            if (difference == 0)
            {
                // A failed exchange reloads position, so the loop retries with the current value.
                if (enqueuePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    cell.request = std::move (request);
                    cell.sequence.store (position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (difference < 0)
            {
                return false;
            }
            else
            {
                position = enqueuePosition.load (std::memory_order_relaxed);
            }
        }
    }

    bool pop (AuditionRequest& out) noexcept
    {
        const auto position = dequeuePosition.load (std::memory_order_relaxed);
        auto& cell = cells[position % capacity];
        const auto sequence = cell.sequence.load (std::memory_order_acquire);

        // A cell claimed but not yet filled also reads as empty, and finished requests behind it
        // wait.
        if (static_cast<std::ptrdiff_t> (sequence) - static_cast<std::ptrdiff_t> (position + 1) < 0)
            return false;

        dequeuePosition.store (position + 1, std::memory_order_relaxed);
        out = std::move (cell.request);
        // Released only after the move, or a push could overwrite a request still being read.
        cell.sequence.store (position + capacity, std::memory_order_release);
        return true;
    }

private:
    struct Cell
    {
        std::atomic<size_t> sequence { 0 };
        AuditionRequest request;
    };

    std::array<Cell, capacity> cells;
    std::atomic<size_t> enqueuePosition { 0 };
    std::atomic<size_t> dequeuePosition { 0 };
};

} // namespace tolvane
