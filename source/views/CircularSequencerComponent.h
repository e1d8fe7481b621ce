#pragma once

#include "core/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// The ring sequencer of one bank. This form holds the view's interface only: it keeps its selection and
// editing flag and draws nothing of its own.
class CircularSequencerComponent : public juce::Component
{
public:
    using DrumBank = TolvaneAudioProcessor::DrumBank;
    enum class LaneRate : int { Half = 0, Normal = 1, Double = 2 };

    CircularSequencerComponent (TolvaneAudioProcessor& owner, DrumBank bankToShow)
        : processor (owner), bank (bankToShow) {}

    std::function<void (DrumBank)> onBankFocused;

    int getSelectedBassStep() const noexcept { return selectedBassStep; }
    void setSelectedBassStep (int step) noexcept { selectedBassStep = step; }

    void setEditingEnabled (bool enabled)
    {
        if (editingEnabled != enabled)
        {
            editingEnabled = enabled;
            repaint();
        }
    }

    bool isEditingEnabled() const noexcept { return editingEnabled; }

    void setLaneRates (const std::array<LaneRate, tolvane::numLanes>& rates)
    {
        laneRates = rates;
        repaint();
    }

    DrumBank getBank() const noexcept { return bank; }

private:
    TolvaneAudioProcessor& processor;
    DrumBank bank;
    int selectedBassStep = -1;
    bool editingEnabled = true;
    std::array<LaneRate, tolvane::numLanes> laneRates {};

    JUCE_DECLARE_NON_COPYABLE (CircularSequencerComponent)
};
