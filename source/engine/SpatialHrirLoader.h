#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tolvane
{

// Loads the process-wide HRIR sets off the audio thread as soon as "pan_mode" turns Binaural: at once when the
// change arrives on the message thread, otherwise through a message posted to it. The audio thread never loads.
class BinauralHrirLoadTrigger : private juce::AudioProcessorValueTreeState::Listener,
                                private juce::AsyncUpdater
{
public:
    explicit BinauralHrirLoadTrigger (juce::AudioProcessorValueTreeState& stateToWatch);
    ~BinauralHrirLoadTrigger() override;

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;

    juce::AudioProcessorValueTreeState& state;

    JUCE_DECLARE_NON_COPYABLE (BinauralHrirLoadTrigger)
};

} // namespace tolvane
