/*
 * Looks up library points and lane assignments, and supplies decoded audio by path through a
 * shared cache. The points and the cache are guarded by libraryLock, the lane assignments by their
 * own sampleAssignmentLock. Each lookup copies its result out under the lock, so callers never
 * hold a reference into shared state.
 */
#include "core/PluginProcessor.h"

#include "library/SampleAnalysis.h"

using namespace tolvane;

bool TolvaneAudioProcessor::findSamplePointById (int64_t id, SamplePoint& out) const
{
    const juce::ScopedReadLock lock (libraryLock);

    for (const auto& point : samplePoints)
    {
        if (point.id == id)
        {
            out = point;
            return true;
        }
    }

    return false;
}

int64_t TolvaneAudioProcessor::getAssignedSampleId (DrumBank bank, int lane) const
{
    if (! isValidLane (lane))
        return 0;

    const juce::ScopedLock lock (sampleAssignmentLock);
    return laneSampleAssignments[static_cast<size_t> (bankIndex (bank))][static_cast<size_t> (lane)].sampleId;
}

// The cached sample of the path, else the file decoded (at most 8 s); null when it cannot be read.
std::shared_ptr<TolvaneAudioProcessor::LoadedSample> TolvaneAudioProcessor::loadSampleFromPath (const juce::String& path)
{
    if (path.isEmpty())
        return nullptr;

    {
        // The read lock ends with this block, so the slow decoding below blocks nobody. Two
        // threads that miss together may both decode the path; the later store replaces the
        // earlier one.
        const juce::ScopedReadLock lock (libraryLock);
        if (const auto cached = loadedSampleCache.find (path); cached != loadedSampleCache.end())
            return cached->second;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto reader = openSampleReader (formats, juce::File (path));

    if (reader == nullptr || reader->sampleRate <= 0.0)
        return nullptr;

    // The limit is applied in 64 bits before narrowing to int: at 44100 Hz it is 352800 frames.
    const auto length = static_cast<int> (std::min<int64_t> (reader->lengthInSamples,
                                                             static_cast<int64_t> (8.0 * reader->sampleRate)));
    auto sample = std::make_shared<LoadedSample>();
    sample->sampleRate = reader->sampleRate;
    // Files with more than two channels get a stereo buffer. An empty file still gets one silent
    // frame.
    sample->buffer.setSize (static_cast<int> (juce::jlimit (1u, 2u, reader->numChannels)), juce::jmax (1, length));
    sample->buffer.clear();

    if (! reader->read (&sample->buffer, 0, length, 0, true, true))
        return nullptr;

    const juce::ScopedWriteLock lock (libraryLock);
    loadedSampleCache[path] = sample;
    return sample;
}
