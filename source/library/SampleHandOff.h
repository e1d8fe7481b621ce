#pragma once

#include "library/LibraryTypes.h"

#include <array>
#include <atomic>
#include <memory>
#include <thread>

namespace tolvane
{

// What the audio thread needs of one lane's or the bass's sample assignment.
struct PublishedSample
{
    std::shared_ptr<LoadedSample> sample;
    int64_t sampleId = 0;
};

// Hands the lane and bass samples to the audio thread without a lock it could find busy. Each slot holds
// an immutable record behind an atomic pointer. A reader copies the record (a reference count increment,
// no allocation) and never waits; a writer swaps in a new record, waits until no reader can still be
// looking at the old one and frees it on its own thread, so the audio thread never frees a record.
// Writers must be serialised by the caller (the processor's sample lock).
template <size_t NumSlots>
class SampleHandOff
{
public:
    SampleHandOff() = default;
    SampleHandOff (const SampleHandOff&) = delete;
    SampleHandOff& operator= (const SampleHandOff&) = delete;

    ~SampleHandOff()
    {
        for (auto& slot : slots)
            delete slot.exchange (nullptr);
    }

    // Wait-free; any thread. An index outside the slots gives an empty record.
    PublishedSample read (size_t index) const noexcept
    {
        if (index >= NumSlots)
            return {};

        activeReaders.fetch_add (1);
        PublishedSample copy;
        if (const auto* record = slots[index].load())
            copy = *record;
        activeReaders.fetch_sub (1);
        return copy;
    }

    // Writer thread only: publishes the record and frees the one it replaces.
    void publish (size_t index, std::shared_ptr<LoadedSample> sample, int64_t sampleId)
    {
        if (index >= NumSlots)
            return;

        auto* fresh = new PublishedSample { std::move (sample), sampleId };
        const auto* old = slots[index].exchange (fresh);

        // A reader that loaded the old pointer entered before the exchange; once the count has been seen
        // at zero, every later reader loads the new pointer.
        while (activeReaders.load() != 0)
            std::this_thread::yield();

        delete old;
    }

private:
    std::array<std::atomic<const PublishedSample*>, NumSlots> slots {};
    mutable std::atomic<int> activeReaders { 0 };
};

} // namespace tolvane
