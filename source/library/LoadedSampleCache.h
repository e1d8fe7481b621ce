#pragma once

#include "library/LibraryTypes.h"

#include <atomic>
#include <map>
#include <memory>
#include <vector>

namespace tolvane
{

// Decoded samples by full path (exact, case-sensitive), bounded by their total decoded bytes. The owner's
// lock guards it: lookups under a read lock, inserts and evictions under a write lock.
class LoadedSampleCache
{
public:
    static constexpr size_t defaultByteBudget = size_t { 256 } << 20;

    // Bytes of decoded audio a sample holds.
    static size_t decodedBytes (const LoadedSample& sample) noexcept;

    // The cached sample of the path, or an empty pointer; marks it as used.
    std::shared_ptr<LoadedSample> find (const juce::String& path) const;

    // Stores the sample unless the path already has one, and returns the one the cache now holds, so
    // every caller of one path shares one object.
    std::shared_ptr<LoadedSample> insert (const juce::String& path, std::shared_ptr<LoadedSample> sample);

    // While the total is above the budget, removes the least recently used entries that nothing outside
    // the cache holds (no assignment, voice or caller keeps a reference). The removed samples are moved
    // into `released`, so the caller frees them after releasing its lock. Held entries are never removed,
    // so the total may stay above the budget while they are held.
    void evictUnheld (size_t budgetBytes, std::vector<std::shared_ptr<LoadedSample>>& released);

    size_t getTotalBytes() const noexcept { return totalBytes; }
    size_t size() const noexcept { return entries.size(); }
    bool contains (const juce::String& path) const { return entries.count (path) != 0; }

private:
    struct Entry
    {
        std::shared_ptr<LoadedSample> sample;
        size_t bytes = 0;
        mutable std::atomic<uint64_t> lastUse { 0 };
    };

    std::map<juce::String, Entry> entries;
    size_t totalBytes = 0;
    mutable std::atomic<uint64_t> useCounter { 0 };
};

} // namespace tolvane
