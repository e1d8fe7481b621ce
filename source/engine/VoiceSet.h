#pragma once

#include "engine/RoomReverb.h"
#include "engine/Voices.h"

#include <array>

namespace tolvane
{
// The voices one player renders, with their depth filters and room: the live engine's members or an offline
// render's own set. Both run through the same trigger and mixing code.
struct VoiceSetRefs
{
    std::array<DrumVoice, numLanes>& core;
    std::array<DrumVoice, numLanes>& shadow;
    BassVoice& bass;
    std::array<std::array<BridgeDepthLaneRuntime, numLanes>, numBanks>& depth;
    RoomReverb& room;
    bool& roomRinging;
    juce::AudioBuffer<float>& roomSend;

    DrumVoice& drum (DrumBank bank, int lane) noexcept
    {
        return (isShadowBank (bank) ? shadow : core)[static_cast<size_t> (juce::jlimit (0, numLanes - 1, lane))];
    }
};

// A voice set of its own, for a render beside the live one.
struct OwnedVoiceSet
{
    std::array<DrumVoice, numLanes> core, shadow;
    BassVoice bass;
    std::array<std::array<BridgeDepthLaneRuntime, numLanes>, numBanks> depth {};
    RoomReverb room;
    bool roomRinging = false;
    juce::AudioBuffer<float> roomSend;

    VoiceSetRefs refs() noexcept { return { core, shadow, bass, depth, room, roomRinging, roomSend }; }
};

// One stretch of a voice mix: where it goes in the output, where it starts in the Lab dry buses, the Shadow
// bank's gain ramp, and whether the per-lane buses and the Lab buses are fed.
struct VoiceMixSpan
{
    int start = 0, numSamples = 0, labStart = 0;
    double ppq = 0.0;
    float shadowStart = 1.0f, shadowEnd = 1.0f;
    bool directBuses = true, labOn = false;
};
} // namespace tolvane
