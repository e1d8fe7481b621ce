#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Records every area a repaint asks for in a component and its children (a child's repaint reaches its
// parents as an area of theirs). Installed as the component's cached image, which the component then owns.
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    explicit RepaintRecorder (juce::Component& c) : owner (c) {}

    static RepaintRecorder& install (juce::Component& c)
    {
        auto* recorder = new RepaintRecorder (c);
        c.setCachedComponentImage (recorder);
        return *recorder;
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.push_back (owner.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return true;
    }
    void releaseResources() override {}

    std::vector<juce::Rectangle<int>> areas;

private:
    juce::Component& owner;
};
