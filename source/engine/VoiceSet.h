#pragma once

#include "engine/RoomReverb.h"
#include "engine/Voices.h"

#include <array>
#include <cstdint>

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

// One drum hit worked out from the settings, to be played on a voice set: the bass duck of a kick, the lanes of
// its choke group, then the hit. Each voice takes its own part, so the voices of a set can take theirs apart.
struct DrumHitPlan
{
    DrumBank bank = DrumBank::Core;
    int lane = 0;
    bool duck = false;
    float duckAmount = 0.0f, duckAttack = 0.0f, duckRelease = 0.0f;
    uint32_t chokedLanes = 0; // one bit per lane of the bank
    LaneSnapshot snapshot;
    float velocity = 1.0f;
    PanMode panMode = PanMode::Stereo;
    BinauralHrtfProfile profile {};
    std::shared_ptr<LoadedSample> sample;

    void applyToBass (BassVoice& bass) const noexcept;
    // The choke, then the hit, on the drum voice of voiceLane in voiceBank.
    void applyToDrum (DrumVoice& voice, DrumBank voiceBank, int voiceLane) const;
    void applyTo (VoiceSetRefs voices) const;
};

// One bass note worked out from the settings.
struct BassNotePlan
{
    BassVoice::Note note;
    BassVoice::Placement where;
    BinauralHrtfProfile profile {};
    float synthFrequency = 0.0f;
    std::shared_ptr<LoadedSample> sample;

    void applyTo (BassVoice& voice) const;
};

// Whether a gain ramp from g0 to g1 is loud enough to mix at all.
bool isAudibleGain (float g0, float g1) noexcept;

// A rendered voice ready to be mixed: its channels, where it came from, its gain ramp and its room send.
struct MixSource
{
    const float* const* channels = nullptr;
    DrumBank bank = DrumBank::Core;
    int lane = 0;
    float g0 = 1.0f, g1 = 1.0f, send = 0.0f;
};

// A rendered drum voice before its depth stage: its channels, where it came from, and the room send the stage gives.
struct DepthStageVoice
{
    float* const* channels = nullptr;
    int channelCount = 0;
    DrumBank bank = DrumBank::Core;
    int lane = 0;
    float send = 0.0f;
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
