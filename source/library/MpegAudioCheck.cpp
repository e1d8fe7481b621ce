#include "library/MpegAudioCheck.h"

#include <array>
#include <cstring>

namespace tolvane
{
namespace
{
    struct MpegFrameHeader
    {
        int length = 0; // bytes, 0 when the four bytes are no frame header
        int rate = 0;
        int version = 0;
        int layer = 0;
    };

    MpegFrameHeader readMpegFrameHeader (const juce::uint8* h)
    {
        if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
            return {};

        const int version = (h[1] >> 3) & 3; // 0: MPEG 2.5, 1: reserved, 2: MPEG 2, 3: MPEG 1
        const int layer = (h[1] >> 1) & 3;   // 1: III, 2: II, 3: I, 0: reserved
        const int bitrateIndex = h[2] >> 4;
        const int rateIndex = (h[2] >> 2) & 3;
        const int padding = (h[2] >> 1) & 1;
        if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
            return {};

        static constexpr std::array<std::array<int, 15>, 5> kbps { {
            { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 }, // MPEG 1, layer I
            { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },    // MPEG 1, layer II
            { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 },     // MPEG 1, layer III
            { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },    // MPEG 2/2.5, layer I
            { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },         // MPEG 2/2.5, layers II, III
        } };
        const bool mpeg1 = version == 3;
        const int table = mpeg1 ? 3 - layer : (layer == 3 ? 3 : 4);
        const int bitrate = kbps[static_cast<size_t> (table)][static_cast<size_t> (bitrateIndex)] * 1000;

        static constexpr std::array<int, 3> baseRates { 44100, 48000, 32000 };
        const int rate = baseRates[static_cast<size_t> (rateIndex)] >> (mpeg1 ? 0 : (version == 2 ? 1 : 2));

        MpegFrameHeader header;
        header.rate = rate;
        header.version = version;
        header.layer = layer;
        if (layer == 3)
            header.length = (12 * bitrate / rate + padding) * 4;
        else
            header.length = ((layer == 1 && ! mpeg1) ? 72 : 144) * bitrate / rate + padding;
        return header;
    }
}

bool looksLikeMpegAudioFile (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    // ID3v2: a ten-byte header with the tag's size in four 7-bit bytes, and an optional ten-byte footer.
    juce::uint8 tag[10] {};
    juce::int64 start = 0;
    if (in.read (tag, 10) == 10 && tag[0] == 'I' && tag[1] == 'D' && tag[2] == '3')
        start = 10 + ((juce::int64 (tag[6] & 0x7F) << 21) | (juce::int64 (tag[7] & 0x7F) << 14)
                      | (juce::int64 (tag[8] & 0x7F) << 7) | juce::int64 (tag[9] & 0x7F))
              + ((tag[5] & 0x10) != 0 ? 10 : 0);

    juce::MemoryBlock head;
    if (! in.setPosition (start))
        return false;
    in.readIntoMemoryBlock (head, 16 * 1024);
    const auto* data = static_cast<const juce::uint8*> (head.getData());
    const auto size = static_cast<juce::int64> (head.getSize());

    // Zero padding may sit between the tag and the first frame.
    juce::int64 position = 0;
    while (position < juce::jmin<juce::int64> (size, 4096) && data[position] == 0)
        ++position;

    if (position + 4 > size)
        return false;
    const auto first = readMpegFrameHeader (data + position);
    if (first.length < 4)
        return false;

    const auto next = position + first.length;
    if (next + 4 > size)
        return start + next == file.getSize(); // a single whole frame
    const auto second = readMpegFrameHeader (data + next);
    if (second.length < 4 || second.rate != first.rate || second.version != first.version || second.layer != first.layer)
        return false;

    // A "Xing" or "Info" frame states the stream's frame count, which the reader takes as the length, and
    // usually its size in bytes: a file shorter than that was cut.
    for (const char* name : { "Xing", "Info" })
    {
        for (juce::int64 i = position + 4; i + 16 <= position + first.length && i + 16 <= size; ++i)
        {
            if (std::memcmp (data + i, name, 4) != 0)
                continue;
            const auto word = [&] (juce::int64 at)
            { return (juce::uint32 (data[at]) << 24) | (juce::uint32 (data[at + 1]) << 16) | (juce::uint32 (data[at + 2]) << 8) | data[at + 3]; };
            const auto flags = word (i + 4);
            const auto bytesAt = i + 8 + ((flags & 1) != 0 ? 4 : 0);
            if ((flags & 2) != 0 && bytesAt + 4 <= size)
                return start + static_cast<juce::int64> (word (bytesAt)) <= file.getSize();
            return true;
        }
    }
    return true;
}

} // namespace tolvane
