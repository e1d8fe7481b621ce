/*
 * Cuts the LAB page's content area from the top down into a button row and three cards, then each
 * card into its slot controls. Each removeFrom call shrinks the rectangle it is called on, so the
 * order of the calls is the layout; when space runs out, JUCE hands back what is left, down to
 * empty rectangles.
 */
#include "editor/PageLayout.h"

namespace editorlayout
{
namespace
{
// One slot card's controls while the Lab is on: head, selectors, captions and knobs.
LabSlotLayout layoutLabSlot (Rect card, bool spectral)
{
    LabSlotLayout slot;
    auto inner = card.reduced (14);
    auto head = inner.removeFromTop (26);
    slot.title = head.removeFromLeft (108);
    slot.on = head.removeFromRight (40);
    head.removeFromRight (6);
    slot.lock = head.removeFromRight (20).withSizeKeepingCentre (18, 18);

    inner.removeFromTop (4);
    slot.effect = inner.removeFromTop (30);
    inner.removeFromTop (8);
    slot.target = inner.removeFromTop (30);
    inner.removeFromTop (8);
    slot.routing = inner.removeFromTop (28);
    if (spectral)
    {
        inner.removeFromTop (8);
        slot.shapeSource = inner.removeFromTop (28);
    }
    inner.removeFromTop (spectral ? 10 : 14);
    auto captions = inner.removeFromTop (12);
    // The row takes what is left above a 10 px bottom margin, at most 108 px: 90 px left gives 80,
    // 130 gives 108, and under 10 gives 0 rather than a negative height.
    auto knobs = inner.removeFromTop (juce::jmax (0, juce::jmin (108, inner.getHeight() - 10)));

    const auto column = knobs.getWidth() / 3;
    for (size_t k = 0; k < slot.knobs.size(); ++k)
    {
        slot.captions[k] = captions.removeFromLeft (column);
        slot.knobs[k] = knobs.removeFromLeft (column).withSizeKeepingCentre (60, 60);
    }
    return slot;
}
} // namespace

LabLayout computeLabLayout (const LabInput& in)
{
    LabLayout out;
    auto area = in.pageContentArea.reduced (8, 10);
    auto header = area.removeFromTop (42);
    auto row = header.removeFromTop (38);

    const auto clearSlot = row.removeFromRight (juce::jmin (row.getWidth(), 58));
    out.grooveClear = clearSlot.withTrimmedLeft (juce::jmax (0, clearSlot.getWidth() - 58)).reduced (0, 4);
    row.removeFromRight (10);
    out.enableLab = row.removeFromLeft (128).reduced (0, 4);
    row.removeFromLeft (8);
    out.diceChain = row.removeFromLeft (112).reduced (0, 4);
    row.removeFromLeft (8);
    out.clearLab = row.removeFromLeft (102).reduced (0, 4);

    area.removeFromTop (6);
    out.cardArea = area;
    if (area.isEmpty())
        return out;

    // 28 is the two 14 px gaps: an area 628 px wide gives three cards of 200.
    const auto cardWidth = juce::jmax (0, (area.getWidth() - 28) / 3);
    for (size_t i = 0; i < out.cards.size(); ++i)
    {
        out.cards[i] = area.removeFromLeft (cardWidth);
        if (i + 1 < out.cards.size())
            area.removeFromLeft (14);
        // With the Lab off the slots keep their default rectangles, while the cards are still
        // placed.
        if (in.labEnabled)
            out.slots[i] = layoutLabSlot (out.cards[i], in.spectral[i]);
    }
    return out;
}
} // namespace editorlayout
