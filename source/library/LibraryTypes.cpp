/*
 * Converts sample categories, content types and paths to names, colours, indices and ids, and
 * moves analysis values in and out of the sample structs. Enum values serve as table indices, so
 * the tables here must keep the order of the enums, with Unknown last. Text returns to an enum
 * through indexOfName, whose result for a miss lands on Unknown. Path ids come from cityHash64,
 * which picks a routine by length, and feature values are reached by index through featureSlot.
 */
#include "library/LibraryTypes.h"

#include <cstring>
#include <utility>

namespace tolvane
{

namespace
{
    const char* const categoryNames[numSampleCategories] {
        "Kick", "Snare", "Clap", "Closed Hat", "Open Hat", "Perc", "Tom", "Bass", "Cymbal", "FX", "Tonal",
        "Vocal", "Loop", "Ambience", "Unknown"
    };

    const char* const contentTypeNames[numSampleContentTypes] {
        "Kick", "Snare", "Clap", "Closed Hat", "Open Hat", "Shaker", "Tambourine", "Rim", "Tom", "Cymbal",
        "Tonal Perc", "Noise Perc", "808 Bass", "Tonal Bass", "Impact FX", "Riser FX", "Texture FX", "Vocal",
        "Tonal", "Loop", "Ambience", "Unknown"
    };

    // Category index for each content type but Unknown, which legacySampleCategoryForContentType
    // catches before the lookup. Types may share one: Shaker (5) and Tambourine (6) both give 3,
    // ClosedHat. If the count grows without an entry here, the last slot is filled with 0, which
    // is Kick.
    constexpr int contentTypeCategories[numSampleContentTypes - 1] {
        0, 1, 2, 3, 4, 3, 3, 1, 6, 8, 5, 5, 7, 7, 9, 9, 9, 11, 10, 12, 13
    };

    constexpr juce::uint32 categoryColours[numSampleCategories] {
        0xFF1D4ED8, 0xFF22D3EE, 0xFFA3E635, 0xFFE6F7FF, 0xFF00C6FF, 0xFF7BE495, 0xFF6A11CB, 0xFF4ADE80,
        0xFFF9FAFB, 0xFF8D68FF, 0xFF7C8CFF, 0xFFC084FC, 0xFF14B8A6, 0xFF94A3B8, 0xFF243B55
    };

    // Returns count, not -1, on a miss. Callers pass the number of names before Unknown, so a miss
    // is already the index of Unknown: "Shaker" among the 14 category names gives 14.
    int indexOfName (const juce::String& text, const char* const* names, int count)
    {
        const auto wanted = text.trim().toLowerCase();
        for (int i = 0; i < count; ++i)
            if (wanted == juce::String (names[i]).toLowerCase())
                return i;
        return count;
    }

    // CityHash64, as published in the 1.0 releases.
    constexpr uint64_t k0 = 0xc3a5c85c97cb3127ULL;
    constexpr uint64_t k1 = 0xb492b66fbe98f273ULL;
    constexpr uint64_t k2 = 0x9ae16a3b2f90404fULL;
    constexpr uint64_t k3 = 0xc949d7c7509e6557ULL;

    // memcpy allows a read at any byte offset, where a cast pointer would break alignment and
    // aliasing rules. The caller must have 8 readable bytes at p.
    uint64_t fetch64 (const char* p) { uint64_t r; std::memcpy (&r, p, sizeof (r)); return r; } // little-endian host
    uint32_t fetch32 (const char* p) { uint32_t r; std::memcpy (&r, p, sizeof (r)); return r; }

    uint64_t rotate (uint64_t v, int shift)          { return shift == 0 ? v : ((v >> shift) | (v << (64 - shift))); }
    uint64_t rotateByAtLeast1 (uint64_t v, int shift) { return (v >> shift) | (v << (64 - shift)); }
    uint64_t shiftMix (uint64_t v)                   { return v ^ (v >> 47); }

    uint64_t hash128to64 (uint64_t low, uint64_t high)
    {
        constexpr uint64_t kMul = 0x9ddfea08eb382d69ULL;
        uint64_t a = (low ^ high) * kMul;
        a ^= (a >> 47);
        uint64_t b = (high ^ a) * kMul;
        b ^= (b >> 47);
        b *= kMul;
        return b;
    }

    uint64_t hashLen16 (uint64_t u, uint64_t v) { return hash128to64 (u, v); }

    // Reads short input from both ends with overlapping loads, so no byte past len is touched: 12
    // bytes are loaded as offsets 0 to 7 and 4 to 11.
    uint64_t hashLen0to16 (const char* s, size_t len)
    {
        if (len > 8)
        {
            const uint64_t a = fetch64 (s);
            const uint64_t b = fetch64 (s + len - 8);
            // len is 9 to 16 here, so the unguarded rotate never shifts by 0 or 64.
            return hashLen16 (a, rotateByAtLeast1 (b + len, static_cast<int> (len))) ^ b;
        }
        if (len >= 4)
        {
            const uint64_t a = fetch32 (s);
            return hashLen16 (len + (a << 3), fetch32 (s + len - 4));
        }
        if (len > 0)
        {
            // For 1 to 3 bytes the first, middle and last cover the whole input; with one byte all
            // three are the same.
            const auto a = static_cast<uint8_t> (s[0]);
            const auto b = static_cast<uint8_t> (s[len >> 1]);
            const auto c = static_cast<uint8_t> (s[len - 1]);
            const uint32_t y = static_cast<uint32_t> (a) + (static_cast<uint32_t> (b) << 8);
            const uint32_t z = static_cast<uint32_t> (len) + (static_cast<uint32_t> (c) << 2);
            return shiftMix (y * k2 ^ z * k3) * k2;
        }
        return k2;
    }

    // The four loads cover the whole input: at 17 bytes they start at 0, 8, 9 and 1, at 32 at 0,
    // 8, 24 and 16.
    uint64_t hashLen17to32 (const char* s, size_t len)
    {
        const uint64_t a = fetch64 (s) * k1;
        const uint64_t b = fetch64 (s + 8);
        const uint64_t c = fetch64 (s + len - 8) * k2;
        const uint64_t d = fetch64 (s + len - 16) * k0;
        return hashLen16 (rotate (a - b, 43) + rotate (c, 30) + d, a + rotate (b ^ k3, 20) - c + len);
    }

    // Mixes four words into two seeds, with unsigned wrap-around as part of the result. c keeps a
    // as it stands after adding w alone, so the statements cannot be reordered.
    std::pair<uint64_t, uint64_t> weakHashLen32WithSeeds (uint64_t w, uint64_t x, uint64_t y, uint64_t z,
                                                          uint64_t a, uint64_t b)
    {
        a += w;
        b = rotate (b + a + z, 21);
        const uint64_t c = a;
        a += x;
        a += y;
        b += rotate (a, 44);
        return { a + z, b + c };
    }

    std::pair<uint64_t, uint64_t> weakHashLen32WithSeeds (const char* s, uint64_t a, uint64_t b)
    {
        return weakHashLen32WithSeeds (fetch64 (s), fetch64 (s + 8), fetch64 (s + 16), fetch64 (s + 24), a, b);
    }

    // Mixes the first 32 bytes into vf and vs and the last 32 into wf and ws, each with one word
    // from the other half, then folds the pairs together. At 33 bytes the halves overlap by 31, at
    // 64 they just meet.
    uint64_t hashLen33to64 (const char* s, size_t len)
    {
        uint64_t z = fetch64 (s + 24);
        uint64_t a = fetch64 (s) + (len + fetch64 (s + len - 16)) * k0;
        uint64_t b = rotate (a + z, 52);
        uint64_t c = rotate (a, 37);
        a += fetch64 (s + 8);
        c += rotate (a, 7);
        a += fetch64 (s + 16);
        const uint64_t vf = a + z;
        const uint64_t vs = b + rotate (a, 31) + c;
        a = fetch64 (s + 16) + fetch64 (s + len - 32);
        z = fetch64 (s + len - 8);
        b = rotate (a + z, 52);
        c = rotate (a, 37);
        a += fetch64 (s + len - 24);
        c += rotate (a, 7);
        a += fetch64 (s + len - 16);
        const uint64_t wf = a + z;
        const uint64_t ws = b + rotate (a, 31) + c;
        const uint64_t r = shiftMix ((vf + ws) * k2 + (wf + vs) * k0);
        return shiftMix (r * k0 + vs) * k2;
    }
}

uint64_t cityHash64 (const char* s, size_t len)
{
    if (len <= 32)
        return len <= 16 ? hashLen0to16 (s, len) : hashLen17to32 (s, len);

    if (len <= 64)
        return hashLen33to64 (s, len);

    // The last 64 bytes seed x, y, z, v and w, so a tail shorter than a block is still hashed. The
    // returns above ensure that len exceeds 64.
    uint64_t x = fetch64 (s + len - 40);
    uint64_t y = fetch64 (s + len - 16) + fetch64 (s + len - 56);
    uint64_t z = hashLen16 (fetch64 (s + len - 48) + len, fetch64 (s + len - 24));
    auto v = weakHashLen32WithSeeds (s + len - 64, len, z);
    auto w = weakHashLen32WithSeeds (s + len - 32, y + k1, x);
    x = x * k1 + fetch64 (s);

    // Rounds down to whole blocks, leaving out a final full one already used as seed: 65 and 128
    // both give 64, 129 gives 128. The result is never 0 here, as the do loop requires.
    len = (len - 1) & ~static_cast<size_t> (63);
    do
    {
        // Steps read values changed by the steps before them, so their order fixes the hash and
        // with it the ids of long paths.
        x = rotate (x + y + v.first + fetch64 (s + 8), 37) * k1;
        y = rotate (y + v.second + fetch64 (s + 48), 42) * k1;
        x ^= w.second;
        y += v.first + fetch64 (s + 40);
        z = rotate (z + w.first, 33) * k1;
        v = weakHashLen32WithSeeds (s, v.second * k1, x + w.first);
        w = weakHashLen32WithSeeds (s + 32, z + w.second, y + fetch64 (s + 16));
        std::swap (z, x);
        s += 64;
        len -= 64;
    } while (len != 0);

    return hashLen16 (hashLen16 (v.first, w.first) + shiftMix (y) * k1 + z,
                      hashLen16 (v.second, w.second) + x);
}

// The id follows the exact text of the path, so a moved or renamed file, or a different letter
// case, is hashed anew. Clearing the top bit keeps the signed result from being negative.
int64_t sampleIdFromPath (const juce::String& path)
{
    const auto utf8 = path.toUTF8();
    // sizeInBytes counts the terminating null, which must stay out of the hash.
    const auto hash = cityHash64 (utf8.getAddress(), utf8.sizeInBytes() - 1);
    return static_cast<int64_t> (hash & 0x7FFFFFFFFFFFFFFFULL);
}

// Positions must match featureSlot: index 8 is rms in both.
const std::array<const char*, SampleFeatures::numValues>& SampleFeatures::getKeys()
{
    static const std::array<const char*, numValues> keys {
        "duration", "centroid", "low", "mid", "high", "transient", "zcr", "peak", "rms", "peakPos", "rolloff",
        "flatness", "dominant", "sub", "tail", "crest", "onsets", "harmonicity", "stereoBias", "stereoWidth"
    };
    return keys;
}

namespace
{
    // As a template it yields float* for a mutable object and const float* for a const one, so
    // getValue and setValue share one order. The embedding has no index here.
    template <typename Features>
    auto* featureSlot (Features& f, int index) noexcept
    {
        decltype (&f.duration) slots[SampleFeatures::numValues] {
            &f.duration, &f.centroid, &f.low, &f.mid, &f.high, &f.transient, &f.zcr, &f.peak, &f.rms,
            &f.peakPos, &f.rolloff, &f.flatness, &f.dominant, &f.sub, &f.tail, &f.crest, &f.onsets,
            &f.harmonicity, &f.stereoBias, &f.stereoWidth
        };
        return (index >= 0 && index < SampleFeatures::numValues) ? slots[index] : nullptr;
    }
}

float SampleFeatures::getValue (int index) const noexcept
{
    const auto* slot = featureSlot (*this, index);
    return slot != nullptr ? *slot : 0.0f;
}

void SampleFeatures::setValue (int index, float value) noexcept
{
    if (auto* slot = featureSlot (*this, index))
        *slot = value;
}

SampleContentAnalysis SamplePoint::getAnalysis() const
{
    return { contentType, category, confidence, loop, pitched, percussive };
}

// Leaves colour as it was; a caller that wants it to match the new category sets it separately.
void SamplePoint::setAnalysis (const SampleContentAnalysis& analysis)
{
    contentType = analysis.contentType;
    category = analysis.category;
    confidence = analysis.confidence;
    loop = analysis.loop;
    pitched = analysis.pitched;
    percussive = analysis.percussive;
}

juce::String sampleCategoryToString (SampleCategory category)
{
    const auto index = static_cast<int> (category);
    return (index >= 0 && index < numSampleCategories) ? categoryNames[index] : "Unknown";
}

juce::String sampleContentTypeToString (SampleContentType type)
{
    const auto index = static_cast<int> (type);
    return (index >= 0 && index < numSampleContentTypes) ? contentTypeNames[index] : "Unknown";
}

SampleCategory categoryFromString (const juce::String& text)
{
    return static_cast<SampleCategory> (juce::jmin (indexOfName (text, categoryNames, numSampleCategories - 1),
                                                    numSampleCategories - 1));
}

SampleContentType sampleContentTypeFromString (const juce::String& text)
{
    return static_cast<SampleContentType> (juce::jmin (indexOfName (text, contentTypeNames, numSampleContentTypes - 1),
                                                       numSampleContentTypes - 1));
}

SampleCategory legacySampleCategoryForContentType (SampleContentType type)
{
    const auto index = static_cast<int> (type);
    if (index < 0 || index >= numSampleContentTypes - 1)
        return SampleCategory::Unknown;
    return static_cast<SampleCategory> (contentTypeCategories[index]);
}

// The fallback repeats the table's Unknown colour, so the two must change together.
juce::Colour colourForCategory (SampleCategory category)
{
    const auto index = static_cast<int> (category);
    return juce::Colour ((index >= 0 && index < numSampleCategories) ? categoryColours[index] : 0xFF243B55);
}

// Clamps rather than falling back to Unknown: a value above 21 becomes 21, but one below 0 becomes
// 0, the index of Kick.
int sampleContentTypeIndex (SampleContentType type)
{
    return juce::jlimit (0, numSampleContentTypes - 1, static_cast<int> (type));
}

} // namespace tolvane
