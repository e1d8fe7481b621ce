#include "core/PluginProcessor.h"

// Undo and redo of the state: 48 entries in each direction; a transaction makes one step of many changes.

namespace
{
    constexpr size_t maxHistoryEntries = 48;

    template <typename Stack>
    void trimToNewest (Stack& stack)
    {
        while (stack.size() > maxHistoryEntries)
            stack.pop_front();
    }
}

void TolvaneAudioProcessor::captureUndoSnapshot()
{
    const juce::ScopedLock lock (historyLock);
    if (applyingHistory || historyTransactionOpen)
        return;

    auto state = parameters.copyState();
    if (! undoStack.empty() && undoStack.back().state.isEquivalentTo (state))
        return;

    undoStack.push_back ({ std::move (state) });
    trimToNewest (undoStack);
    redoStack.clear();
}

void TolvaneAudioProcessor::beginUndoTransaction()
{
    const juce::ScopedLock lock (historyLock);
    if (applyingHistory || historyTransactionOpen)
        return;

    captureUndoSnapshot();
    historyTransactionPushed = ! undoStack.empty();
    historyTransactionOpen = true;
}

void TolvaneAudioProcessor::endUndoTransaction()
{
    const juce::ScopedLock lock (historyLock);
    if (! historyTransactionOpen)
        return;

    historyTransactionOpen = false;
    // A transaction that changed nothing leaves no step.
    if (historyTransactionPushed && ! undoStack.empty() && undoStack.back().state.isEquivalentTo (parameters.copyState()))
        undoStack.pop_back();
    historyTransactionPushed = false;
}

bool TolvaneAudioProcessor::canUndoStateChange() const
{
    const juce::ScopedLock lock (historyLock);
    return ! undoStack.empty() && ! isGrooveGenerationPending();
}

bool TolvaneAudioProcessor::canRedoStateChange() const
{
    const juce::ScopedLock lock (historyLock);
    return ! redoStack.empty() && ! isGrooveGenerationPending();
}

void TolvaneAudioProcessor::undoStateChange()
{
    const juce::ScopedLock lock (historyLock);
    if (isGrooveGenerationPending() || undoStack.empty())
        return;

    auto current = parameters.copyState();
    auto previous = std::move (undoStack.back().state);
    undoStack.pop_back();
    if (redoStack.empty() || ! redoStack.back().state.isEquivalentTo (current))
        redoStack.push_back ({ std::move (current) });
    trimToNewest (redoStack);

    const juce::ScopedValueSetter<bool> applying (applyingHistory, true);
    parameters.replaceState (previous);
}

void TolvaneAudioProcessor::redoStateChange()
{
    const juce::ScopedLock lock (historyLock);
    if (isGrooveGenerationPending() || redoStack.empty())
        return;

    auto current = parameters.copyState();
    auto next = std::move (redoStack.back().state);
    redoStack.pop_back();
    if (undoStack.empty() || ! undoStack.back().state.isEquivalentTo (current))
        undoStack.push_back ({ std::move (current) });
    trimToNewest (undoStack);

    const juce::ScopedValueSetter<bool> applying (applyingHistory, true);
    parameters.replaceState (next);
}
