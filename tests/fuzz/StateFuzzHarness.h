#pragma once

// One input of the state readers, as the fuzzer and the regression test run it: the first byte picks the
// reader (even: host chunk, odd: preset file text), the rest is the input. Returns false when an input that
// the reader refused has changed the present state.
#include "core/PluginProcessor.h"
#include "core/StateValues.h"

#include <cstdint>

namespace statefuzz
{
struct Fingerprint
{
    TolvaneAudioProcessor::HistorySnapshot history;
    juce::String presetName, folders, exportFolder;
    bool halved = false, midiEnabled = false;
    int midiChannel = 0;
    std::array<bool, TolvaneAudioProcessor::numSceneSlots> scenes {};

    static Fingerprint of (TolvaneAudioProcessor& p)
    {
        Fingerprint f;
        f.history = p.captureHistorySnapshot();
        f.presetName = p.getCurrentPresetName();
        f.folders = p.getSampleFolders().joinIntoString ("\n");
        f.exportFolder = p.getExportFolder().getFullPathName();
        f.halved = p.isTempoHalved();
        f.midiEnabled = p.isMidiOutputEnabled();
        f.midiChannel = p.getMidiOutputChannel();
        for (int slot = 0; slot < TolvaneAudioProcessor::numSceneSlots; ++slot)
            f.scenes[static_cast<size_t> (slot)] = p.hasSceneSnapshot (slot);
        return f;
    }

    bool operator== (const Fingerprint& o) const
    {
        return TolvaneAudioProcessor::historySnapshotsEqual (history, o.history) && presetName == o.presetName
               && folders == o.folders && exportFolder == o.exportFolder && halved == o.halved
               && midiEnabled == o.midiEnabled && midiChannel == o.midiChannel && scenes == o.scenes;
    }
};

// The processor's acceptance rule for a chunk: header, a length above 0, bounded nesting, a state root.
inline bool chunkIsAState (const uint8_t* data, size_t size)
{
    if (size <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356u)
        return false;

    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (data + 4));
    if (length <= 0)
        return false;

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data) + 8, juce::jmin (static_cast<int> (size) - 8, length));
    const auto xml = tolvane::state::parseStateXml (text);
    return xml != nullptr && TolvaneAudioProcessor::isStateTree (juce::ValueTree::fromXml (*xml));
}

inline bool runInput (TolvaneAudioProcessor& p, const uint8_t* data, size_t size)
{
    if (size < 1)
        return true;

    const auto before = Fingerprint::of (p);
    bool accepted = false;

    if ((data[0] & 1) == 0)
    {
        accepted = chunkIsAState (data + 1, size - 1);
        p.setStateInformation (data + 1, static_cast<int> (size - 1));
    }
    else
    {
        juce::String error;
        accepted = p.applyPresetText (juce::String::fromUTF8 (reinterpret_cast<const char*> (data) + 1, static_cast<int> (size - 1)), error);
    }

    return accepted || Fingerprint::of (p) == before;
}
}
