#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Keeps a control's painting (with its children's) in an image that parent repaints copy. The image is redrawn
// when the control repaints itself and also whenever what its painting reads has changed since it was drawn
// (size, enabled and hover state, colours and skin properties, text, value, toggle and button state), so a
// change made without a repaint call cannot leave a stale picture.
class ControlImageCache : public juce::CachedComponentImage
{
public:
    explicit ControlImageCache (juce::Component& control) : owner (control) {}

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>&) override;
    void releaseResources() override;

    // A fingerprint of everything the control's look depends on, its children's included.
    static juce::uint64 lookKey (juce::Component& control);

private:
    juce::Component& owner;
    juce::Image image;
    float imageScale = 0.0f;
    juce::uint64 key = 0;
    bool valid = false;
};

// While one is in scope, repaints leave the controls' kept images alone: what changes is only how controls are
// shown (their alpha and transform), which the images do not hold. Message thread only.
class ScopedControlPlacementChange
{
public:
    ScopedControlPlacementChange() noexcept;
    ~ScopedControlPlacementChange() noexcept;
    ScopedControlPlacementChange (const ScopedControlPlacementChange&) = delete;
    ScopedControlPlacementChange& operator= (const ScopedControlPlacementChange&) = delete;

    static bool isActive() noexcept;
};

// Gives the controls among the component's direct children (sliders, buttons, labels, combo boxes) a
// ControlImageCache each, except those listed; on == false takes every cache off again.
void setControlImageCaching (juce::Component& parent, bool on, const juce::Array<juce::Component*>& except = {});
// The same for one component of another kind, whose every change of look either repaints it or shows in
// what the cache's key reads (size, enabled and hover state, properties).
void setControlImageCache (juce::Component& control, bool on);
