#include "core/PluginProcessor.h"

// One hash serves the probability gate, the timing jitter and the pan jitter, so live playback and the
// offline render make the same decisions for the same event.
uint32_t TolvaneAudioProcessor::patternEventHash (DrumBank bank, int a, int b, int c, int d) noexcept
{
    constexpr uint32_t golden = 0x9E3779B9u;
    auto h = static_cast<uint32_t> (tolvane::bankIndex (bank)) * 0x85EBCA6Bu;
    h ^= golden;

    const uint32_t values[] { static_cast<uint32_t> (a) + 256u, static_cast<uint32_t> (b) + 512u,
                              static_cast<uint32_t> (c) + 768u, static_cast<uint32_t> (d) + 1024u };

    for (const auto v : values)
    {
        h ^= v + golden + (h << 6) + (h >> 2);
        h *= 0x27D4EB2Du;
    }

    return h;
}

float tolvane::hashToSignedUnit (uint32_t hash) noexcept
{
    const auto unit = static_cast<float> (hash & 0xFFFFFFu) / 16777215.0f;
    return 2.0f * unit - 1.0f;
}
