/*
 * Parses HRIR measurement sets from memory, embedded resources or a user file, and holds one
 * process-wide copy of them. The file and resource loaders both end in the memory parser, which
 * returns an empty, invalid set on malformed input. ensureBinauralHrirSetsLoaded() builds the
 * three sets under a mutex and then publishes a pointer to them; readers go through that pointer
 * without locking. Until it is published, or when a set is invalid, lookups fall back to the
 * normal set or to a static empty one.
 */
#include "engine/Spatial.h"

#include "BinaryData.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace tolvane
{

namespace
{
    constexpr uint32_t hrirMagic = 0x52485654; // "TVHR" read as a little-endian u32
    constexpr int hrirVersion = 1;
    // Five 4-byte fields: magic, version, sample rate, measurement count and taps per ear.
    constexpr int hrirHeaderBytes = 20;

    // Bounds beyond which a header cannot describe a real measurement set.
    constexpr int minHrirSampleRate = 8000;
    constexpr int maxHrirSampleRate = 768000;
    constexpr int maxHrirTapsPerEar = 32768;

    const BinauralHrirData emptyHrirData;

    // Counts load attempts, including those that fail, since each loader increments it before its
    // checks. The first full load adds four: one for the load itself, two for the embedded sets
    // and one for the custom file.
    std::atomic<int> loaderActivity { 0 };

    // Owns the process-wide sets once loaded; the audio thread reads them only through `ready`.
    struct ProcessWideHrirSets
    {
        std::mutex loadMutex;
        std::unique_ptr<BinauralHrirSets> sets;
        std::atomic<const BinauralHrirSets*> ready { nullptr };

        // The destructor body runs before the members are destroyed, so the pointer is already
        // null when the sets are freed.
        ~ProcessWideHrirSets() { ready.store (nullptr); }
    };

    ProcessWideHrirSets processWideSets;

    class LittleEndianReader
    {
    public:
        LittleEndianReader (const uint8_t* dataToRead, int64_t sizeInBytes) noexcept : data (dataToRead), size (sizeInBytes) {}

        // A field that would run past the end reads as 0.
        uint32_t readU32 (int64_t offset) const noexcept
        {
            if (offset < 0 || offset + 4 > size)
                return 0;

            const auto* p = data + offset;
            // Assembled byte by byte, so neither the alignment of the data nor the byte order of
            // the host matters.
            return static_cast<uint32_t> (p[0]) | (static_cast<uint32_t> (p[1]) << 8)
                 | (static_cast<uint32_t> (p[2]) << 16) | (static_cast<uint32_t> (p[3]) << 24);
        }

        int32_t readInt (int64_t offset) const noexcept
        {
            const auto bits = readU32 (offset);
            int32_t value;
            std::memcpy (&value, &bits, sizeof (value));
            return value;
        }

        float readFloat (int64_t offset) const noexcept
        {
            const auto bits = readU32 (offset);
            float value;
            // Copies the bit pattern; a cast of the value would convert the integer to a float
            // instead.
            std::memcpy (&value, &bits, sizeof (value));
            return value;
        }

    private:
        const uint8_t* data;
        int64_t size;
    };

    // Reads `count` floats; false when any of them is not finite.
    bool readFiniteFloats (const LittleEndianReader& reader, int64_t offset, int count, std::vector<float>& out)
    {
        // On failure the vector keeps its full size with only the leading values filled in, so the
        // caller has to discard it.
        out.resize (static_cast<size_t> (count));
        for (int i = 0; i < count; ++i)
        {
            const auto value = reader.readFloat (offset + 4 * static_cast<int64_t> (i));
            if (! std::isfinite (value))
                return false;

            out[static_cast<size_t> (i)] = value;
        }
        return true;
    }
}

bool BinauralHrirData::isValid() const noexcept
{
    return sampleRate >= 1 && measurementCount >= 1 && tapsPerEar >= 1
        && measurements.size() == static_cast<size_t> (measurementCount);
}

//==============================================================================
BinauralHrirData loadBinauralHrirDataFromMemory (const void* data, int size)
{
    if (data == nullptr || size < hrirHeaderBytes)
        return {};

    const LittleEndianReader reader (static_cast<const uint8_t*> (data), size);
    if (reader.readU32 (0) != hrirMagic || reader.readInt (4) != hrirVersion)
        return {};

    const auto sampleRate = reader.readInt (8);
    const auto count = reader.readInt (12);
    const auto taps = reader.readInt (16);

    if (sampleRate < minHrirSampleRate || sampleRate > maxHrirSampleRate || count < 1 || taps < 1 || taps > maxHrirTapsPerEar)
        return {};

    // One record is three direction floats, then all left taps, then all right taps. With 512 taps
    // that is 12 + 8 * 512 = 4108 bytes. The arithmetic is 64-bit because count times record size
    // can exceed an int.
    const auto recordBytes = 12 + 8 * static_cast<int64_t> (taps);
    // Checked before the resize below, so a header cannot request more measurements than the data
    // holds. Bytes after the last record are accepted and ignored.
    if (static_cast<int64_t> (size) < hrirHeaderBytes + static_cast<int64_t> (count) * recordBytes)
        return {};

    BinauralHrirData result;
    result.sampleRate = sampleRate;
    result.measurementCount = count;
    result.tapsPerEar = taps;
    result.measurements.resize (static_cast<size_t> (count));

    for (int i = 0; i < count; ++i)
    {
        const auto offset = hrirHeaderBytes + static_cast<int64_t> (i) * recordBytes;
        auto& m = result.measurements[static_cast<size_t> (i)];
        const SpatialVector direction { reader.readFloat (offset), reader.readFloat (offset + 4), reader.readFloat (offset + 8) };
        const auto length = spatialVectorMagnitude (direction);

        // A direction must be a real one; lengths that are not exactly 1 are normalised.
        if (! std::isfinite (length) || length <= 0.000001f)
            return {};

        // A direction within 0.000001 of unit length is kept bit for bit.
        m.direction = std::abs (length - 1.0f) <= 0.000001f ? direction : normaliseSpatialVector (direction);

        // One non-finite tap rejects the whole set, not just its measurement, so a returned set is
        // either complete or empty.
        if (! readFiniteFloats (reader, offset + 12, taps, m.left)
            || ! readFiniteFloats (reader, offset + 12 + 4 * static_cast<int64_t> (taps), taps, m.right))
            return {};
    }

    return result;
}

BinauralHrirData loadBinauralHrirDataFromFile (const juce::File& file)
{
    ++loaderActivity;

    if (! file.existsAsFile())
        return {};

    const auto size = file.getSize();
    if (size < hrirHeaderBytes || size > maxCustomHrirFileBytes)
        return {};

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return {};

    // One byte more than allowed, so that a file that grew since its size was read is still caught.
    juce::MemoryBlock contents;
    stream.readIntoMemoryBlock (contents, static_cast<ssize_t> (maxCustomHrirFileBytes + 1));

    // Any difference from the size seen before opening, whether from a short read or a changed
    // file, rejects the contents.
    if (contents.getSize() != static_cast<size_t> (size) || contents.getSize() > static_cast<size_t> (maxCustomHrirFileBytes))
        return {};

    return loadBinauralHrirDataFromMemory (contents.getData(), static_cast<int> (contents.getSize()));
}

BinauralHrirData loadBinauralHrirDataFromEmbeddedAsset (const char* resourceName)
{
    ++loaderActivity;

    // The table's lookup selects by hash alone; insist on an exact identifier first.
    if (resourceName == nullptr || BinaryData::getNamedResourceOriginalFilename (resourceName) == nullptr)
        return {};

    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);
    return loadBinauralHrirDataFromMemory (data, size);
}

juce::File getCustomBinauralHrirAssetFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Tolvane Meridune")
        .getChildFile ("HRTF")
        .getChildFile ("custom_hrir.bin");
}

//==============================================================================
BinauralHrirSets loadBinauralHrirSets()
{
    // A set that fails to load simply stays empty; selectBinauralHrirData() deals with that at
    // lookup time.
    BinauralHrirSets sets;
    sets.normal = loadBinauralHrirDataFromEmbeddedAsset ("mit_kemar_normal_dense_512taps_bin");
    sets.large = loadBinauralHrirDataFromEmbeddedAsset ("mit_kemar_large_dense_512taps_bin");
    sets.custom = loadBinauralHrirDataFromFile (getCustomBinauralHrirAssetFile());
    return sets;
}

const BinauralHrirData& selectBinauralHrirData (const BinauralHrirSets& sets, BinauralHrtfProfile profile) noexcept
{
    // An invalid large or custom set falls back to normal, and an invalid normal set to the empty
    // data. The returned reference points into `sets` or to the static empty set, so it must not
    // outlive `sets`.
    const auto& normal = sets.normal.isValid() ? sets.normal : emptyHrirData;

    switch (profile)
    {
        case BinauralHrtfProfile::MitLarge: return sets.large.isValid() ? sets.large : normal;
        case BinauralHrtfProfile::Custom:   return sets.custom.isValid() ? sets.custom : normal;
        case BinauralHrtfProfile::MitNormal:
        default:                            return normal;
    }
}

void ensureBinauralHrirSetsLoaded()
{
    auto& holder = processWideSets;
    if (holder.ready.load (std::memory_order_acquire) != nullptr)
        return;

    const std::lock_guard<std::mutex> lock (holder.loadMutex);
    // Checked again under the lock, because another thread may have finished the load while this
    // one waited for the mutex.
    if (holder.ready.load (std::memory_order_acquire) != nullptr)
        return;

    ++loaderActivity;
    holder.sets = std::make_unique<BinauralHrirSets> (loadBinauralHrirSets());
    // Published last with release order, so a reader whose acquire load sees the pointer also sees
    // the finished sets. It is stored even if every set came out empty, so the load is not
    // repeated in this process.
    holder.ready.store (holder.sets.get(), std::memory_order_release);
}

bool areBinauralHrirSetsReady() noexcept
{
    return processWideSets.ready.load (std::memory_order_acquire) != nullptr;
}

const BinauralHrirData& getBinauralHrirData (BinauralHrtfProfile profile) noexcept
{
    if (const auto* sets = processWideSets.ready.load (std::memory_order_acquire))
        return selectBinauralHrirData (*sets, profile);

    return emptyHrirData;
}

int getBinauralHrirLoaderActivityCount() noexcept
{
    return loaderActivity.load();
}

} // namespace tolvane
