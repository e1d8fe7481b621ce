#pragma once

#include "core/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The step grid of one bank. This form holds the view's interface only: rates, the visible step count,
// the bass-row selection and the editing flag; it draws nothing of its own.
class StepGridSequencerComponent : public juce::Component
{
public:
    using DrumBank = TolvaneAudioProcessor::DrumBank;
    using StepRate = int; // 0 = 1/2, 1 = 1/4, 2 = 1/8, 3 = 1/16 of a bar per column

    StepGridSequencerComponent (TolvaneAudioProcessor& owner, DrumBank bankToShow)
        : processor (owner), bank (bankToShow) {}

    std::function<void (DrumBank)> onBankFocused;

    static int getColumnsPerBarForRate (StepRate rate) noexcept { return 2 << juce::jlimit (0, 3, rate); }
    static int getMinimumVisibleStepCountForRate (StepRate rate) noexcept { return juce::jmax (4, getColumnsPerBarForRate (rate)); }
    static int getVisibleStepIncrementForRate (StepRate rate) noexcept { return juce::jmax (4, getColumnsPerBarForRate (rate)); }
    static int getMaxVisibleStepCountForRate (StepRate rate) noexcept { return juce::jmin (32, 16 * getColumnsPerBarForRate (rate)); }

    static int clampVisibleStepCount (StepRate rate, int count) noexcept
    {
        const int low = getMinimumVisibleStepCountForRate (rate), high = getMaxVisibleStepCountForRate (rate);
        const int increment = getVisibleStepIncrementForRate (rate);
        const int limited = juce::jlimit (low, high, count);
        return juce::jlimit (low, high, juce::roundToInt ((double) limited / increment) * increment);
    }

    int getVisibleStepCount() const noexcept { return visibleStepCount; }
    StepRate getStepRate() const noexcept { return stepRate; }

    void setStepRate (StepRate rate)
    {
        if (rate != stepRate)
        {
            stepRate = rate;
            visibleStepCount = clampVisibleStepCount (stepRate, visibleStepCount);
            repaint();
        }
    }

    void setVisibleStepCount (int count)
    {
        const int clamped = clampVisibleStepCount (stepRate, count);
        if (clamped != visibleStepCount)
        {
            visibleStepCount = clamped;
            repaint();
        }
    }

    bool isBassRowSelected() const noexcept { return bassRowSelected; }
    int getSelectedBassStep() const noexcept { return bassRowSelected ? selectedBassStep : -1; }
    int getSelectedBassPatternSlot() const noexcept { return bassRowSelected ? selectedBassPatternSlot : -1; }

    void selectBassCell (int storageStep, int patternSlot) noexcept
    {
        bassRowSelected = storageStep >= 0;
        selectedBassStep = storageStep;
        selectedBassPatternSlot = patternSlot;
    }

    void setEditingEnabled (bool enabled)
    {
        if (editingEnabled != enabled)
        {
            editingEnabled = enabled;
            repaint();
        }
    }

    bool isEditingEnabled() const noexcept { return editingEnabled; }

private:
    TolvaneAudioProcessor& processor;
    DrumBank bank;
    StepRate stepRate = 3;
    int visibleStepCount = 16;
    bool bassRowSelected = false;
    int selectedBassStep = -1, selectedBassPatternSlot = -1;
    bool editingEnabled = true;

    JUCE_DECLARE_NON_COPYABLE (StepGridSequencerComponent)
};
