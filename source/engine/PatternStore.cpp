#include "core/PluginProcessor.h"

using namespace tolvane;

void TolvaneAudioProcessor::clearPatternSlot (int slot)
{
    clearPatternSlot (DrumBank::Core, slot);
}

// Empties one slot of a bank and stores the live macro values with it. A pattern-locked bass keeps its steps.
void TolvaneAudioProcessor::clearPatternSlot (DrumBank bank, int slot)
{
    const auto bankIdx = static_cast<size_t> (bankIndex (bank));
    const auto slotIdx = static_cast<size_t> (normalizePatternSlot (slot));

    for (auto& lane : patternCells[bankIdx][slotIdx])
        for (auto& cell : lane)
        {
            cell.velocity.store (0.0f);
            cell.timingOffset.store (0.0f);
        }

    if (! isShadowBank (bank))
    {
        for (auto& lane : beatboxRetriggerCells[slotIdx])
            for (auto& hits : lane)
                for (auto& hit : hits)
                {
                    hit.velocity.store (0.0f);
                    hit.timingOffset.store (0.0f);
                }

        if (! isBassPatternLocked())
            for (auto& cell : bassPatternCells[slotIdx])
            {
                cell.velocity.store (0.0f);
                cell.timingOffset.store (0.0f);
                cell.noteOffset.store (0);
            }
    }

    patternStepGrids[bankIdx][slotIdx].store (static_cast<int> (PatternStepGrid::Straight));

    auto& macros = grooveMacroStates[bankIdx][slotIdx];
    macros.density.store (juce::jlimit (0.0f, 1.0f, readRaw (globalParameterRefs.density, 0.72f)));
    macros.humanize.store (juce::jlimit (0.0f, 1.0f, readRaw (globalParameterRefs.humanize, 0.35f)));
    macros.accent.store (juce::jlimit (0.0f, 1.0f, readRaw (globalParameterRefs.accent, 0.55f)));
}

void TolvaneAudioProcessor::clearGroove()
{
    const auto slot = activePatternSlot.load();
    clearPatternSlot (DrumBank::Core, slot);
    clearPatternSlot (DrumBank::Shadow, slot);
}
