/*
 * Keeps snapshots of the plugin state in numbered scene slots, recalls them, and carries them
 * inside the saved state. Storing and recalling go through createStateTree and applyStateTree with
 * scenes left out, while writeSceneState and readSceneState move the whole slot array to and from
 * a SCENES child. An invalid tree in a slot means the slot is empty.
 */
#include "core/PluginProcessor.h"

#include "core/StateValues.h"

using namespace tolvane;

namespace
{
    const juce::Identifier scenesType ("SCENES"), sceneType ("SCENE"), indexKey ("index");

    bool isSceneSlot (int slot) noexcept { return slot >= 0 && slot < TolvaneAudioProcessor::numSceneSlots; }
}

bool TolvaneAudioProcessor::hasSceneSnapshot (int slot) const
{
    return isSceneSlot (slot) && sceneSlots[static_cast<size_t> (slot)].isValid();
}

void TolvaneAudioProcessor::storeSceneSnapshot (int slot)
{
    if (isSceneSlot (slot))
        sceneSlots[static_cast<size_t> (slot)] = createStateTree (false);
}

bool TolvaneAudioProcessor::recallSceneSnapshot (int slot)
{
    if (! hasSceneSnapshot (slot))
        return false;

    // Passing false leaves the scene slots alone, so a recall neither replaces nor clears the
    // other scenes.
    applyStateTree (sceneSlots[static_cast<size_t> (slot)], false);
    return true;
}

void TolvaneAudioProcessor::clearSceneSnapshot (int slot)
{
    if (isSceneSlot (slot))
        sceneSlots[static_cast<size_t> (slot)] = {};
}

void TolvaneAudioProcessor::writeSceneState (juce::ValueTree& state) const
{
    juce::ValueTree scenes (scenesType);

    for (int slot = 0; slot < numSceneSlots; ++slot)
    {
        const auto& snapshot = sceneSlots[static_cast<size_t> (slot)];
        if (! snapshot.isValid())
            continue;

        juce::ValueTree scene (sceneType);
        scene.setProperty (indexKey, slot, nullptr);
        // A ValueTree node can have only one parent, so a copy is attached and the stored snapshot
        // stays separate.
        scene.appendChild (snapshot.createCopy(), nullptr);
        scenes.appendChild (scene, nullptr);
    }

    state.removeChild (state.getChildWithName (scenesType), nullptr);
    state.appendChild (scenes, nullptr);
}

// A scene holds one state without scenes of its own: a stored tree whose first child is not a state is
// skipped, and scenes nested inside a scene are dropped, so scenes never nest however often they travel.
void TolvaneAudioProcessor::readSceneState (const juce::ValueTree& state)
{
    for (auto& slot : sceneSlots)
        slot = {};

    int position = 0;
    for (const auto& scene : state.getChildWithName (scenesType))
    {
        // position advances for every child, even one skipped below: a third child without an
        // index goes to slot 2. When two scenes name the same slot, the later one wins.
        const auto slot = static_cast<size_t> (state::readInt (scene, indexKey, juce::jmin (position++, numSceneSlots - 1),
                                                               0, numSceneSlots - 1));

        if (! scene.hasType (sceneType) || ! isStateTree (scene.getChild (0)))
            continue;

        auto snapshot = scene.getChild (0).createCopy();
        snapshot.removeChild (snapshot.getChildWithName (scenesType), nullptr);
        sceneSlots[slot] = snapshot;
    }
}
