// Shared helpers of the sample-library tests: generated sounds, fixture folders and access to the
// processor's library members.
#pragma once

#include "core/PluginProcessor.h"
#include "library/SampleScanThread.h"

#include <unistd.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

// Reads and changes of library data take the matching lock for that single step, so they can be
// used while a scan runs. Getters for containers return copies. Two calls in a row are not atomic
// together: a scan may publish in between.
struct SampleLibraryTestAccess
{
    using Processor = TolvaneAudioProcessor;

    // A copy, so pointers and positions taken from it stay valid when a later scan replaces the
    // library.
    static std::vector<tolvane::SamplePoint> points (Processor& p)
    {
        const juce::ScopedReadLock lock (p.libraryLock);
        return p.samplePoints;
    }

    static std::map<juce::String, tolvane::SampleAnalysisCacheEntry> cache (Processor& p)
    {
        const juce::ScopedReadLock lock (p.libraryLock);
        return p.sampleAnalysisCache;
    }

    static void setCacheEntry (Processor& p, const juce::String& path, const tolvane::SampleAnalysisCacheEntry& entry)
    {
        const juce::ScopedWriteLock lock (p.libraryLock);
        p.sampleAnalysisCache[path] = entry;
    }

    // Replaces the folder list without requesting a scan.
    static void setFolders (Processor& p, const juce::StringArray& folders)
    {
        const juce::ScopedWriteLock lock (p.libraryLock);
        p.sampleFolders = folders;
    }

    // Changes only the table of overrides. Points already published keep their type until the next
    // scan.
    static void setOverride (Processor& p, const juce::String& path, tolvane::SampleContentType type)
    {
        const juce::ScopedWriteLock lock (p.libraryLock);
        p.sampleContentOverrides[path] = type;
    }

    // Enters the path in the favourite set alone; flags on existing points are not updated here.
    static void addFavourite (Processor& p, const juce::String& path)
    {
        const juce::ScopedWriteLock lock (p.libraryLock);
        p.favouriteSamplePaths.insert (path);
    }

    static tolvane::SampleContentPrototypeBank prototypes (Processor& p)
    {
        const juce::ScopedReadLock lock (p.libraryLock);
        return p.sampleContentPrototypes;
    }

    static void setPrototypes (Processor& p, const tolvane::SampleContentPrototypeBank& bank)
    {
        const juce::ScopedWriteLock lock (p.libraryLock);
        p.sampleContentPrototypes = bank;
    }

    static void clearCache (Processor& p)
    {
        const juce::ScopedWriteLock lock (p.libraryLock);
        p.sampleAnalysisCache.clear();
    }

    // Publishes the points as the library, as a finished scan would (favourite flags from the favourite set).
    static void setPoints (Processor& p, std::vector<tolvane::SamplePoint> points)
    {
        // The lock covers both the flags and the replacement, so a reader sees either the old list
        // or the complete new one.
        const juce::ScopedWriteLock lock (p.libraryLock);
        for (auto& point : points)
            point.favourite = p.favouriteSamplePaths.count (point.path) != 0;
        p.samplePoints = std::move (points);
    }

    // Sets the limit only; nothing is removed from the cache by this call.
    static void setLoadedSampleCacheBudget (Processor& p, size_t bytes)
    {
        const juce::ScopedWriteLock lock (p.libraryLock);
        p.loadedSampleCacheBudget = bytes;
    }

    static size_t loadedSampleCacheBytes (Processor& p)
    {
        const juce::ScopedReadLock lock (p.libraryLock);
        return p.loadedSampleCache.getTotalBytes();
    }

    static bool isLoadedSampleCached (Processor& p, const juce::String& path)
    {
        const juce::ScopedReadLock lock (p.libraryLock);
        return p.loadedSampleCache.contains (path);
    }

    static void clearKitHistory (Processor& p)
    {
        const juce::ScopedLock lock (p.kitHistoryLock);
        p.kitHistory.clear();
    }

    // These return the locks themselves, so a test can hold back another thread at a known place.
    // The caller must release them before waiting for that thread to finish.
    static juce::CriticalSection& sampleLock (Processor& p) { return p.sampleAssignmentLock; }
    static juce::ReadWriteLock& libraryLock (Processor& p) { return p.libraryLock; }
    static juce::CriticalSection& scanFileLock (Processor& p) { return p.scanFileLock; }
    // Null once stopScanThread has run, so a test uses either this or runSampleScan on its own
    // thread.
    static juce::Thread* scanThread (Processor& p) { return p.sampleScanThread.get(); }
    // Only looks at the flag, whereas consumeSampleScanRequest also clears it.
    static bool isScanRequested (Processor& p) { return p.sampleScanRequested.load(); }

    // Stops the background scanner so that a test drives every scan itself.
    static void stopScanThread (Processor& p) { p.sampleScanThread.reset(); }
};

namespace sampletest
{
    constexpr double defaultRate = 44100.0;

    // A folder below the temporary directory, removed with everything in it (links are not followed). The
    // process id keeps test processes that run side by side out of each other's folders.
    struct TempFolder
    {
        // The name is free only until someone creates it, so the constructor makes the folder at
        // once. The next TempFolder of this process then finds the name taken and gets a number
        // after the final dash.
        juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("meridune-samples-" + juce::String (static_cast<int> (::getpid())) + "-", "", false);

        TempFolder() { root.createDirectory(); }
        // Not following links matters here: the fixtures contain links to their own root and to
        // folders that belong to another TempFolder.
        ~TempFolder() { root.deleteRecursively (false); }
        // A copy would name the same folder, and the first of the two to be destroyed would delete
        // it under the other.
        TempFolder (const TempFolder&) = delete;
        TempFolder& operator= (const TempFolder&) = delete;
    };

    using Shape = std::function<float (double seconds, int channel)>;

    // Calls the shape channel after channel, each from time zero. A shape with inner state, such
    // as noiseBurst, therefore gives each channel different values.
    inline juce::AudioBuffer<float> render (double seconds, const Shape& shape, int channels = 1, double rate = defaultRate)
    {
        // Rounds instead of cutting off, so a product that lands just below a whole number does
        // not lose a frame: 7.01 s at 8000 Hz is 56080 frames.
        const auto length = static_cast<int> (std::llround (seconds * rate));
        juce::AudioBuffer<float> buffer (channels, length);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                buffer.setSample (ch, i, shape (i / rate, ch));
        return buffer;
    }

    // A decay of 0 keeps the amplitude constant. With amplitude 0.6 and decay 2, about 0.08 is
    // left after one second.
    inline Shape sine (double hz, double amplitude = 0.8, double decayPerSecond = 0.0)
    {
        return [=] (double t, int) { return static_cast<float> (amplitude * std::exp (-decayPerSecond * t) * std::sin (2.0 * M_PI * hz * t)); };
    }

    // A kick: a sine falling from 150 Hz to 50 Hz under a fast decay.
    inline Shape kick()
    {
        return [] (double t, int)
        {
            // This is the integral of the falling frequency 50 + 100 * exp(-30 t), so the pitch
            // glides without jumps in phase. It starts at 150 Hz and is near 55 Hz after 0.1 s.
            const double phase = 2.0 * M_PI * (50.0 * t + (100.0 / 30.0) * (1.0 - std::exp (-30.0 * t)));
            return static_cast<float> (0.95 * std::exp (-7.0 * t) * std::sin (phase));
        };
    }

    // Deterministic white noise under an exponential decay.
    inline Shape noiseBurst (double decayPerSecond, int seed = 1, double amplitude = 0.7)
    {
        // Copies of the returned function share one generator, so rendering the same shape twice
        // continues the sequence. A new call with the same seed starts it again.
        auto random = std::make_shared<juce::Random> (seed);
        return [=] (double t, int) { return static_cast<float> (amplitude * std::exp (-decayPerSecond * t) * (2.0 * random->nextDouble() - 1.0)); };
    }

    inline Shape click()
    {
        // At 44100 Hz the first 23 samples are 0.9, since 0.0005 s is 22.05 samples, and the rest
        // is zero.
        return [] (double t, int) { return t < 0.0005 ? 0.9f : 0.0f; };
    }

    inline Shape silence()
    {
        return [] (double, int) { return 0.0f; };
    }

    // Writes the buffer with the format that the file's extension names (wav, aiff, flac or ogg).
    inline bool writeAudio (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate = defaultRate, int bits = 16)
    {
        file.getParentDirectory().createDirectory();
        // An output stream on an existing file starts at its end, so old content has to go first.
        // This happens before the extension is checked, so an unsupported name also loses its
        // file.
        file.deleteFile();

        std::unique_ptr<juce::AudioFormat> format;
        const auto extension = file.getFileExtension().toLowerCase();
        if (extension == ".wav")                              format = std::make_unique<juce::WavAudioFormat>();
        else if (extension == ".aif" || extension == ".aiff") format = std::make_unique<juce::AiffAudioFormat>();
        else if (extension == ".flac")                        format = std::make_unique<juce::FlacAudioFormat>();
        else if (extension == ".ogg")                         format = std::make_unique<juce::OggVorbisAudioFormat>();
        else                                                  return false;

        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
        if (stream == nullptr)
            return false;

        // The writer takes over the stream only on success. Until then the unique_ptr keeps it, so
        // a refused format does not leak it.
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), rate,
                                                                                  static_cast<unsigned int> (buffer.getNumChannels()),
                                                                                  bits, {}, extension == ".ogg" ? 4 : 0));
        if (writer == nullptr)
            return false;

        stream.release(); // owned by the writer now
        // The writer is destroyed on return, which completes the header and closes the file, so
        // callers can read it straight away.
        return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    // A reader over an in-memory WAV of the buffer.
    inline std::unique_ptr<juce::AudioFormatReader> makeReader (const juce::AudioBuffer<float>& buffer, double rate = defaultRate)
    {
        // The inner scope ends the writer before the block is read. Only then are the header and
        // the size of the block final.
        juce::MemoryBlock block;
        {
            juce::WavAudioFormat wav;
            auto* stream = new juce::MemoryOutputStream (block, false);
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, rate,
                                                                                  static_cast<unsigned int> (buffer.getNumChannels()),
                                                                                  32, {}, 0));
            if (writer == nullptr)
            {
                // A writer that was not created has not taken the stream, so it must be deleted
                // here.
                delete stream;
                return nullptr;
            }
            writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        }

        juce::WavAudioFormat wav;
        // The stream copies the block, which is a local variable and would be gone while the
        // returned reader still needs the data.
        return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (new juce::MemoryInputStream (block, true), true));
    }

    // Polls the condition until it holds or the time runs out.
    inline bool waitFor (const std::function<bool()>& condition, int timeoutMs = 10000)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
        // The condition is tested before the clock, so one that already holds returns true without
        // a pause. Running out of time only returns false; the caller has to assert on it.
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        return true;
    }
}
