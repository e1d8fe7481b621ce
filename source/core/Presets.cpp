#include "core/PluginProcessor.h"

#include "core/StateValues.h"

using namespace tolvane;

juce::String TolvaneAudioProcessor::getCurrentPresetName() const
{
    const juce::ScopedLock lock (presetLock);
    return currentPresetName;
}

void TolvaneAudioProcessor::setCurrentPresetNameInternal (const juce::String& name)
{
    const juce::ScopedLock lock (presetLock);
    currentPresetName = name.isEmpty() ? juce::String ("-- init --") : name;
}
