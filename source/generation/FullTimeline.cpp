// Three related grooves in slots 0, 1 and 2 and a five-bar song that plays them A B A B C.
#include "core/PluginProcessor.h"

using namespace tolvane;

void TolvaneAudioProcessor::runFullTimelineGeneration (bool variation)
{
    runFullTimelineGeneration (DrumBank::Core, variation);
}

void TolvaneAudioProcessor::runFullTimelineGeneration (DrumBank bank, bool variation)
{
    if (isShadowBank (bank))
    {
        runGrooveGeneration (bank, variation);
        return;
    }

    // A state applied meanwhile (host restore, preset, scene) ends the sequence: nothing more is written.
    const auto step = [this] (auto&& write)
    {
        const juce::ScopedLock lock (stateApplyLock);
        if (isGrooveResultStale())
            return false;
        write();
        return true;
    };

    // A variation of slot 0 starts from the pattern being edited.
    if (! step ([&]
        {
            const auto editSlot = normalizePatternSlot (activePatternSlot.load());
            if (variation && editSlot != 0)
                copyPatternSlot (DrumBank::Core, editSlot, 0);

            for (int slot = 0; slot < 3; ++slot)
                patternSlotEnabled[static_cast<size_t> (slot)].store (true);

            activePatternSlot.store (0);
        }))
        return;

    runGrooveGeneration (DrumBank::Core, variation);

    if (! step ([this] { copyPatternSlot (DrumBank::Core, 0, 1); activePatternSlot.store (1); }))
        return;

    runGrooveGeneration (DrumBank::Core, true);

    // Slot 2 is a variation of a variation of slot 1.
    if (! step ([this] { copyPatternSlot (DrumBank::Core, 1, 2); activePatternSlot.store (2); }))
        return;

    runGrooveGeneration (DrumBank::Core, true);
    runGrooveGeneration (DrumBank::Core, true);

    step ([this]
    {
        static constexpr std::array<int, 5> songBars { 0, 1, 0, 1, 2 };
        for (int bar = 0; bar < numSongBars; ++bar)
            arrangementBarSlots[static_cast<size_t> (bar)].store (bar < 5 ? songBars[static_cast<size_t> (bar)] : 0);
        arrangementBarCount.store (5);
        activePatternSlot.store (0);
    });
}
