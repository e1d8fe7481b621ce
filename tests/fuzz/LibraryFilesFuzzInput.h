// One fuzz input for the readers of the library files. The first byte chooses the reader:
//   0: the library-state reader, the rest taken as the file's bytes
//   1: the analysis-cache reader, the rest taken as the (gzip) file's bytes
//   2: the analysis-cache reader, the rest taken as the XML text inside the gzip stream
// Shared by the libFuzzer target and the regression test that replays the inputs it found.
#pragma once

#include "library/LibraryFiles.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace libraryfuzz
{
    inline void check (bool condition)
    {
        if (! condition)
            std::abort();
    }

    inline void checkCache (const tolvane::SampleAnalysisCacheMap& cache, const tolvane::SampleContentPrototypeBank& bank)
    {
        for (const auto& [path, entry] : cache)
        {
            check (path.isNotEmpty());
            check (std::isfinite (entry.sourceDuration) && std::isfinite (entry.analysis.confidence));
            for (int i = 0; i < tolvane::SampleFeatures::numValues; ++i)
                check (std::isfinite (entry.features.getValue (i)));
            for (const auto value : entry.features.embed)
                check (std::isfinite (value));
        }
        for (size_t i = 0; i < bank.size(); ++i)
            check (! bank[i].valid || (std::isfinite (bank[i].weightSum) && std::isfinite (bank[i].lowRatio)
                                       && static_cast<size_t> (bank[i].type) == i));
    }

    inline void run (const uint8_t* data, size_t size)
    {
        if (size == 0)
            return;

        const auto mode = data[0] % 3;
        const auto* body = data + 1;
        const auto bodySize = size - 1;

        if (mode == 0)
        {
            tolvane::PersistentLibrarySettings settings;
            bool folderRead = false;
            if (tolvane::readLibraryStateData (body, bodySize, settings, folderRead))
            {
                check (settings.midiOutputMap >= 0 && settings.midiOutputMap <= 3);
                check (settings.midiOutputChannel >= 1 && settings.midiOutputChannel <= 16);
                for (const auto note : settings.customMidiNotes)
                    check (note >= 0 && note <= 127);
                for (const auto& [path, type] : settings.overrides)
                    check (type != tolvane::SampleContentType::Unknown && path.isNotEmpty());
                // What was read writes and reads back the same.
                tolvane::PersistentLibrarySettings again;
                bool ignored = false;
                const auto text = tolvane::makeLibraryStateTree (settings).createXml()->toString();
                check (tolvane::readLibraryStateData (text.toRawUTF8(), text.getNumBytesAsUTF8(), again, ignored));
                check (again == settings);
                check (settings.folders.size() <= tolvane::SampleFolderListBuilder::maxSampleFolders);
            }
            else
            {
                check (settings == tolvane::PersistentLibrarySettings()); // a refused file changes nothing
            }
            return;
        }

        tolvane::SampleAnalysisCacheMap cache;
        auto bank = tolvane::makeResetSampleContentPrototypeBank();

        if (mode == 1)
        {
            tolvane::readSampleAnalysisCacheData (body, bodySize, cache, bank);
        }
        else
        {
            juce::MemoryOutputStream memory;
            {
                juce::GZIPCompressorOutputStream gzip (memory, 1, juce::GZIPCompressorOutputStream::windowBitsGZIP);
                gzip.write (body, bodySize);
            }
            tolvane::readSampleAnalysisCacheData (memory.getData(), memory.getDataSize(), cache, bank);
        }

        checkCache (cache, bank);
    }
}
