#include "core/PluginProcessor.h"

// What the editor asks of the library: the selected lanes, the listed samples and content overrides.

int TolvaneAudioProcessor::getSelectedLane (DrumBank bank) const noexcept
{
    return selectedLanes[(size_t) tolvane::bankIndex (bank)].load();
}

void TolvaneAudioProcessor::setSelectedLane (DrumBank bank, int lane) noexcept
{
    selectedLanes[(size_t) tolvane::bankIndex (bank)].store (juce::jlimit (0, tolvane::numLanes - 1, lane));
}

std::vector<TolvaneAudioProcessor::SamplePoint> TolvaneAudioProcessor::getSamplePoints (const juce::String& search,
                                                                                        SpaceViewFilter filter) const
{
    const auto needle = search.trim().toLowerCase();
    std::vector<SamplePoint> result;

    const juce::ScopedReadLock lock (libraryLock);
    const auto matches = [&needle] (const SamplePoint& point)
    {
        return needle.isEmpty()
               || (point.name + " " + point.folder + " " + tolvane::sampleContentTypeToString (point.contentType))
                      .toLowerCase()
                      .contains (needle);
    };

    if (filter == 2)
    {
        for (const auto& path : sampleHistory)
            for (const auto& point : samplePoints)
                if (point.path == path && matches (point))
                    result.push_back (point);
        return result;
    }

    for (const auto& point : samplePoints)
        if ((filter != 1 || favouriteSamplePaths.count (point.path) > 0) && matches (point))
            result.push_back (point);
    return result;
}

TolvaneAudioProcessor::SampleContentType TolvaneAudioProcessor::getSampleContentOverride (int64_t id) const
{
    if (id <= 0)
        return SampleContentType::Unknown;

    const juce::ScopedReadLock lock (libraryLock);
    for (const auto& point : samplePoints)
        if (point.id == id)
        {
            const auto found = sampleContentOverrides.find (point.path);
            return found != sampleContentOverrides.end() ? found->second : SampleContentType::Unknown;
        }
    return SampleContentType::Unknown;
}
