/*
 * Paints a control by copying a kept image, and redraws that image only when it is stale.
 * Staleness is found in two ways: repaints clear the valid flag through invalidateAll, and paint
 * compares a freshly computed hash of the control tree with the one stored beside the image. Alpha
 * is kept out of both image and hash and is applied while copying, so a fade reuses the same
 * pixels. A depth counter shared by the scope objects lets repaints pass without dropping the
 * image.
 */
#include "views/ControlImageCache.h"

#include <cstring>

namespace
{
struct KeyHash
{
    juce::uint64 value = 1469598103934665603ull;

    void add (juce::uint64 v) noexcept
    {
        // The running value is mixed into itself, so the order of the calls matters: the same
        // inputs added in another order give another key.
        value ^= v + 0x9e3779b97f4a7c15ull + (value << 6) + (value >> 2);
    }
    void add (double v) noexcept
    {
        // Hashes the bit pattern, so even the smallest change of a value counts, where a cast to
        // integer would lose fractions.
        juce::uint64 bits = 0;
        std::memcpy (&bits, &v, sizeof (bits));
        add (bits);
    }
    void add (const juce::String& s) noexcept { add ((juce::uint64) s.hashCode64()); }
    // Numbers and bools go through double, so int 3 and 3.0 hash alike. Other non-void values add
    // just 1: their presence counts, not their contents.
    void add (const juce::var& v)
    {
        if (v.isString())
            add (v.toString());
        else if (v.isInt() || v.isInt64() || v.isBool() || v.isDouble())
            add ((double) v);
        else
            add ((juce::uint64) (v.isVoid() ? 0 : 1));
    }
};

void addComponent (KeyHash& h, juce::Component& c)
{
    // The address makes the key change when a child is swapped for another that looks the same.
    h.add ((juce::uint64) (juce::pointer_sized_uint) &c);
    h.add ((juce::uint64) (((juce::uint64) (juce::uint32) c.getWidth() << 32) | (juce::uint32) c.getHeight()));
    // One bit per state: enabled, visible and hovered but not pressed gives 1 + 2 + 4 = 7. Passing
    // true counts the mouse over children too.
    h.add ((juce::uint64) ((c.isEnabled() ? 1 : 0) | (c.isVisible() ? 2 : 0) | (c.isMouseOver (true) ? 4 : 0)
                           | (c.isMouseButtonDown (true) ? 8 : 0)));
    h.add ((juce::uint64) (juce::pointer_sized_uint) &c.getLookAndFeel());
    for (const auto& property : c.getProperties()) // colours and skin flags
    {
        // JUCE pools identifier names, so the address stands for the name without hashing its
        // text.
        h.add ((juce::uint64) (juce::pointer_sized_uint) property.name.getCharPointer().getAddress());
        h.add (property.value);
    }

    if (auto* button = dynamic_cast<juce::Button*> (&c))
    {
        h.add (button->getButtonText());
        // The button state stays below 16, so the toggle bit cannot collide with it: toggled and
        // held down gives 16 + 2 = 18.
        h.add ((juce::uint64) ((button->getToggleState() ? 16 : 0) | (int) button->getState()));
    }
    else if (auto* slider = dynamic_cast<juce::Slider*> (&c))
    {
        h.add (slider->getValue());
        // The proportion moves when the range or skew changes though the value stays the same.
        h.add (slider->valueToProportionOfLength (slider->getValue()));
        const auto rotary = slider->getRotaryParameters();
        h.add ((double) rotary.startAngleRadians);
        h.add ((double) rotary.endAngleRadians);
        h.add ((juce::uint64) slider->getSliderStyle());
        h.add ((juce::uint64) (slider->isMouseOverOrDragging() ? 1 : 0));
    }
    else if (auto* label = dynamic_cast<juce::Label*> (&c))
    {
        h.add (label->getText());
        h.add ((double) label->getFont().getHeight());
        h.add ((juce::uint64) label->getFont().getStyleFlags());
        h.add ((juce::uint64) label->getJustificationType().getFlags());
        h.add ((double) label->getMinimumHorizontalScale());
        const auto border = label->getBorderSize();
        h.add ((juce::uint64) ((border.getLeft() << 24) ^ (border.getTop() << 16) ^ (border.getRight() << 8) ^ border.getBottom()));
    }
    else if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
    {
        h.add (box->getText());
        h.add ((juce::uint64) (juce::uint32) box->getSelectedId());
    }

    // Recursion follows child order, so restacking children changes the key as well.
    for (auto* child : c.getChildren())
        addComponent (h, *child);
}
} // namespace

juce::uint64 ControlImageCache::lookKey (juce::Component& control)
{
    KeyHash h;
    addComponent (h, control);
    return h.value;
}

void ControlImageCache::paint (juce::Graphics& g)
{
    const auto alpha = owner.getAlpha();
    if (alpha <= 0.0f || owner.getWidth() <= 0 || owner.getHeight() <= 0)
        return;

    // The image is drawn in physical pixels to stay sharp on scaled displays; a scale change
    // forces a redraw.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto bounds = owner.getLocalBounds();
    const auto imageBounds = (bounds.toFloat() * scale).getSmallestIntegerContainer();
    const auto nowKey = lookKey (owner);

    if (! valid || nowKey != key || scale != imageScale || image.getBounds() != imageBounds.withZeroOrigin())
    {
        // An image of the right size is cleared and reused; otherwise the old picture would show
        // through transparent areas.
        if (! image.isValid() || image.getBounds() != imageBounds.withZeroOrigin())
            image = juce::Image (juce::Image::ARGB, juce::jmax (1, imageBounds.getWidth()), juce::jmax (1, imageBounds.getHeight()), true);
        else
            image.clear (image.getBounds());

        juce::Graphics imageGraphics (image);
        imageGraphics.addTransform (juce::AffineTransform::scale (scale));
        // True leaves out the control's own alpha. It is applied once below; at 0.5, applying it
        // here too would give 0.25.
        owner.paintEntireComponent (imageGraphics, true);
        imageScale = scale;
        key = nowKey;
        valid = true;
    }

    g.setColour (juce::Colours::black.withAlpha (alpha));
    // The image size was rounded up, so the copy is fitted to the bounds: width 101 at scale 1.5
    // needs 151.5, gets 152 pixels and is drawn at 101/152.
    if (scale == 1.0f)
        g.drawImageAt (image, 0, 0);
    else
        g.drawImageTransformed (image, juce::AffineTransform::scale ((float) bounds.getWidth() / (float) image.getWidth(),
                                                                     (float) bounds.getHeight() / (float) image.getHeight()));
}

namespace
{
// A count rather than a flag, so that scopes can nest: leaving the inner of two goes from 2 to 1
// and isActive stays true.
int placementChangeDepth = 0;
} // namespace

ScopedControlPlacementChange::ScopedControlPlacementChange() noexcept { ++placementChangeDepth; }
ScopedControlPlacementChange::~ScopedControlPlacementChange() noexcept { --placementChangeDepth; }
bool ScopedControlPlacementChange::isActive() noexcept { return placementChangeDepth > 0; }

// The repaint still reaches the parent, which draws the kept image afresh in its new place.
bool ControlImageCache::invalidateAll()
{
    // Can only keep or clear the flag; a stale image never becomes valid here.
    valid = valid && ScopedControlPlacementChange::isActive();
    return true;
}

// The area is ignored because the image is always redrawn whole.
bool ControlImageCache::invalidate (const juce::Rectangle<int>&)
{
    return invalidateAll();
}

void ControlImageCache::releaseResources()
{
    image = {};
    valid = false;
}

void setControlImageCache (juce::Component& control, bool on)
{
    // An existing ControlImageCache is kept with its image. The component owns what it is given
    // and deletes the one it replaces.
    if (on && dynamic_cast<ControlImageCache*> (control.getCachedComponentImage()) == nullptr)
        control.setCachedComponentImage (new ControlImageCache (control));
    else if (! on && control.getCachedComponentImage() != nullptr)
        control.setCachedComponentImage (nullptr);
}

void setControlImageCaching (juce::Component& parent, bool on, const juce::Array<juce::Component*>& except)
{
    for (auto* child : parent.getChildren())
    {
        const bool control = dynamic_cast<juce::Slider*> (child) != nullptr || dynamic_cast<juce::Button*> (child) != nullptr
                             || dynamic_cast<juce::Label*> (child) != nullptr || dynamic_cast<juce::ComboBox*> (child) != nullptr;
        // Exceptions are skipped when switching off too, so those children keep what they have.
        if (control && ! except.contains (child))
            setControlImageCache (*child, on);
    }
}
