/*
 * Keeps decoded samples by path and drops the least recently used ones when their total size
 * passes a budget. find and insert stamp an entry from a rising counter, and evictUnheld sorts by
 * that stamp. insert itself never evicts, so the total may exceed the budget until evictUnheld
 * runs.
 */
#include "library/LoadedSampleCache.h"

#include <algorithm>

namespace tolvane
{

size_t LoadedSampleCache::decodedBytes (const LoadedSample& sample) noexcept
{
    return static_cast<size_t> (std::max (0, sample.buffer.getNumChannels()))
         * static_cast<size_t> (std::max (0, sample.buffer.getNumSamples())) * sizeof (float);
}

std::shared_ptr<LoadedSample> LoadedSampleCache::find (const juce::String& path) const
{
    const auto it = entries.find (path);
    if (it == entries.end())
        return {};

    it->second.lastUse.store (++useCounter);
    return it->second.sample;
}

// The first sample stored for a path wins, so callers must go on with the returned pointer, not
// their own.
std::shared_ptr<LoadedSample> LoadedSampleCache::insert (const juce::String& path, std::shared_ptr<LoadedSample> sample)
{
    if (sample == nullptr)
        return {};

    if (auto existing = find (path))
        return existing;

    auto& entry = entries[path];
    entry.bytes = decodedBytes (*sample);
    entry.sample = std::move (sample);
    entry.lastUse.store (++useCounter);
    totalBytes += entry.bytes;
    return entry.sample;
}

// With budget 100, total 150 and unheld sizes 30, 40 and 50 from the oldest, the first two go,
// leaving 80. Held entries can keep the total above the budget.
void LoadedSampleCache::evictUnheld (size_t budgetBytes, std::vector<std::shared_ptr<LoadedSample>>& released)
{
    if (totalBytes <= budgetBytes)
        return;

    // Only the cache holds an entry whose count is 1, and no one can take a new reference while the
    // owner's write lock is held, so removing it cannot take audio from anyone.
    std::vector<std::map<juce::String, Entry>::iterator> unheld;
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->second.sample.use_count() == 1)
            unheld.push_back (it);

    std::sort (unheld.begin(), unheld.end(),
               [] (const auto& a, const auto& b) { return a->second.lastUse.load() < b->second.lastUse.load(); });

    for (auto it : unheld)
    {
        if (totalBytes <= budgetBytes)
            break;

        totalBytes -= it->second.bytes;
        // The caller's list takes over the last reference, so the audio is freed when that list
        // lets go, not in this loop.
        released.push_back (std::move (it->second.sample));
        entries.erase (it);
    }
}

} // namespace tolvane
