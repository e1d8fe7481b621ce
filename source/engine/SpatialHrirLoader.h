#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace tolvane
{

// Loads the process-wide HRIR sets off the audio thread as soon as "pan_mode" turns Binaural: at once when the
// change arrives on the message thread. A change from any other thread (host automation on the audio thread)
// only sets a flag, which a timer on the message thread picks up; that thread never posts, allocates or loads.
class BinauralHrirLoadTrigger : private juce::AudioProcessorValueTreeState::Listener,
                                private juce::Timer
{
public:
    explicit BinauralHrirLoadTrigger (juce::AudioProcessorValueTreeState& stateToWatch);
    ~BinauralHrirLoadTrigger() override;

    bool isLoadRequested() const noexcept { return loadRequested.load(); }

    // The timer's work, also callable directly on the message thread.
    void loadIfRequested();

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback() override;

    juce::AudioProcessorValueTreeState& state;
    std::atomic<bool> loadRequested { false };

    JUCE_DECLARE_NON_COPYABLE (BinauralHrirLoadTrigger)
};

} // namespace tolvane
