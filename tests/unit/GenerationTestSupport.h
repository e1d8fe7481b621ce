// Waiting for the generation worker in tests.
#pragma once

#include "core/PluginProcessor.h"

#include <juce_events/juce_events.h>

// The framework's own step of its message loop (the modal loop is not compiled in).
namespace juce { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }

namespace generationtest
{
// The worker applies its groove under the message-manager lock, which this thread grants by dispatching.
inline void pumpUntilIdle (TolvaneAudioProcessor& p)
{
    for (int i = 0; i < 20000 && p.isGrooveGenerationPending(); ++i)
    {
        juce::dispatchNextMessageOnSystemQueue (true);
        juce::Thread::sleep (1);
    }
}
}
