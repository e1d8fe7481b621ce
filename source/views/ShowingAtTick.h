#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Component::isShowing() asks the window system whether the window is minimised. That round trip moves any input
// already sent to the window into Xlib's own queue, where the message loop sees it only after more X traffic; asked
// at every tick of a busy clock, it can hold clicks and keys back for as long as the machine stays loaded. A
// clock-driven view asks this instead: the same answer from the component tree, with the window's minimised state
// asked again at most twice a second.
class ShowingAtTick
{
public:
    bool operator() (const juce::Component& component)
    {
        for (auto* c = &component;; c = c->getParentComponent())
        {
            if (! c->isVisible())
                return false;
            if (c->getParentComponent() != nullptr)
                continue;

            auto* peer = c->getPeer();
            if (peer == nullptr)
                return false;
            const auto nowMs = juce::Time::getMillisecondCounter();
            if (peer != askedPeer || nowMs - askedAtMs >= refreshMs)
            {
                minimised = peer->isMinimised();
                askedPeer = peer;
                askedAtMs = nowMs;
            }
            return ! minimised;
        }
    }

    static constexpr juce::uint32 refreshMs = 500;

private:
    const juce::ComponentPeer* askedPeer = nullptr;
    juce::uint32 askedAtMs = 0;
    bool minimised = false;
};
