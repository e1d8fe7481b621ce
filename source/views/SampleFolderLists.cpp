/*
 * Paints a list of samples and a list of folders, and turns presses on them into callbacks. The
 * sample panel stores no row rectangles: painting and hit testing both step down in 44 px slices,
 * so the two heights must change together. The folder panel chooses a compact strip or a tall list
 * from its own height. Painting the strip records where the remove marks are, and presses are
 * looked up in that record; in the tall list they are worked out from 42 px slices. Neither panel
 * alters its data on a press, so the owner must act on the callback.
 */
#include "views/SampleFolderLists.h"

#include "views/GalaxyMath.h"

using namespace tolvane::palette;

namespace
{
// Inclusive: a 34 px panel is a strip, a 35 px one a tall list. Painting and mouse handling must
// test the same limit, or presses would be looked up in a form that is not on screen.
constexpr int stripMaxHeight = 34;
const juce::Colour removeMarkColour { 0xffd0927au };

// Rows of a list panel for hit testing: a 30 px header, then slices of the given height less 8 px
// horizontally and 2 px vertically.
template <typename Visit>
void forEachHitRow (juce::Rectangle<float> bounds, size_t count, float sliceHeight, Visit&& visit)
{
    auto area = bounds.withTrimmedTop (30.0f);
    // Rows past the bottom edge can't be hit; a row that is cut off there gets a shorter slice.
    for (size_t i = 0; i < count && area.getHeight() > 0.0f; ++i)
        if (visit (i, area.removeFromTop (sliceHeight).reduced (8.0f, 2.0f)))
            return;
}

// The panel and header of a list form; returns the area under the header.
juce::Rectangle<int> paintListFrame (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& title, int seed)
{
    drawRoundedPanel (g, bounds.toFloat(), 16.0f, surfaceColour.withAlpha (0.86f), frameColour, true, seed, 0.78f);
    auto area = bounds.reduced (2);
    g.setColour (dimTextColour);
    g.setFont (juce::Font (10.5f, juce::Font::bold));
    // Taking the header out of area here is what makes the returned rectangle start below the
    // title.
    g.drawText (title, area.removeFromTop (26).reduced (14, 6), juce::Justification::centredLeft, true);
    return area;
}

void paintEmptyListMessage (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& message)
{
    g.setColour (dimTextColour);
    g.setFont (juce::Font (12.0f));
    g.drawFittedText (message, area.reduced (16, 18), juce::Justification::centred, 3, 0.0f);
}
} // namespace

//============================================================================== sample list
juce::String TolvaneAudioProcessorEditor::SampleListPanel::rowNameText (const SamplePoint& point)
{
    return point.favourite ? "* " + point.name : point.name;
}

juce::String TolvaneAudioProcessorEditor::SampleListPanel::rowDetailText (const SamplePoint& point)
{
    return tolvane::galaxy::sampleKindText (point) + "  " + point.folder;
}

// The row index is also the index into samples. The first row takes presses from y 32 up to 72 and
// the second from 76 up to 116; a press at 74 falls in the gap between them and gives -1.
juce::int64 TolvaneAudioProcessorEditor::SampleListPanel::sampleIdForPosition (juce::Point<float> position) const
{
    juce::int64 id = -1;
    forEachHitRow (getLocalBounds().toFloat(), samples.size(), 44.0f, [&] (size_t i, juce::Rectangle<float> row)
    {
        if (! row.contains (position))
            return false;
        id = samples[i].id;
        return true;
    });
    return id;
}

void TolvaneAudioProcessorEditor::SampleListPanel::paint (juce::Graphics& g)
{
    auto area = paintListFrame (g, getLocalBounds(), title, 1301);
    if (samples.empty())
    {
        paintEmptyListMessage (g, area, emptyMessage);
        return;
    }

    for (const auto& point : samples)
    {
        const auto row = area.removeFromTop (44).reduced (8, 2);
        const int x = row.getX(), y = row.getY(), w = row.getWidth();
        // Matched by id, not by position, so the highlight stays with its sample when the list is
        // reordered or filtered.
        if (point.id == selectedSampleId)
        {
            g.setColour (point.colour.withAlpha (0.16f));
            g.fillRoundedRectangle (row.toFloat(), 10.0f);
        }
        g.setColour (point.colour.withAlpha (0.95f));
        g.fillEllipse ((float) x + 6.0f, (float) y + 12.0f, 8.0f, 8.0f);

        g.setColour (textColour);
        g.setFont (juce::Font (12.5f, juce::Font::bold));
        // The width leaves 22 px on the left for the colour dot and a 6 px margin on the right.
        g.drawText (rowNameText (point), x + 22, y + 5, w - 28, 16, juce::Justification::topLeft, true);
        g.setColour (dimTextColour);
        g.setFont (juce::Font (10.5f));
        g.drawText (rowDetailText (point), x + 22, y + 21, w - 28, 14, juce::Justification::topLeft, true);

        g.setColour (dividerColour);
        // Each slice keeps 2 px clear above and below its row, so this line lands in the gap and
        // not on the row.
        g.drawHorizontalLine (row.getBottom() + 1, (float) x + 2.0f, (float) row.getRight() - 2.0f);
        // Tested after drawing, so a row that fits only in part is still painted before the loop
        // ends.
        if (area.getHeight() <= 0)
            break;
    }
}

void TolvaneAudioProcessorEditor::SampleListPanel::mouseDown (const juce::MouseEvent& event)
{
    const auto id = sampleIdForPosition (event.position);
    // A double click arrives as two calls, first with false and then with true, so the owner's
    // single-click action has already run by the second.
    if (id != -1 && onSampleChosen != nullptr)
        onSampleChosen (id, event.getNumberOfClicks() > 1);
}

//============================================================================== folder list
void TolvaneAudioProcessorEditor::FolderListPanel::setFolders (juce::StringArray newFolders)
{
    // removeTargets keeps its old contents until the queued repaint runs, matching the chips still
    // on screen.
    folders = std::move (newFolders);
    repaint();
}

// "/Samples/Kicks" gives "Kicks"; a bare "/" has no last component and is shown whole.
juce::String TolvaneAudioProcessorEditor::FolderListPanel::folderLabel (const juce::String& path)
{
    const auto name = juce::File::createFileWithoutCheckingPath (path).getFileName();
    return name.isNotEmpty() ? name : path;
}

// Measured in the font paintStrip() draws with; change both together. A text 100.3 px wide rounds
// up to 101 and gives 129, while one wider than 192 px stops at 220 and is cut when drawn.
int TolvaneAudioProcessorEditor::FolderListPanel::chipWidthForLabel (const juce::String& label)
{
    juce::AttributedString text;
    text.append (label, juce::Font (10.5f, juce::Font::bold));
    juce::TextLayout layout;
    layout.createLayout (text, 320.0f);
    return juce::jlimit (82, 220, (int) std::ceil (layout.getWidth()) + 28);
}

void TolvaneAudioProcessorEditor::FolderListPanel::paint (juce::Graphics& g)
{
    // Cleared for both forms: the strip fills it again, and without this the marks of earlier
    // paints would pile up and stay clickable.
    removeTargets.clear();
    if (getHeight() <= stripMaxHeight)
        paintStrip (g);
    else
        paintList (g);
}

// Depends on its arguments alone. In a 300 by 34 strip the row is 292 px wide; two chips of 129
// px, each followed by a 6 px gap, leave 22 px, so with five folders the third stops the loop and
// hiddenCount is 3.
TolvaneAudioProcessorEditor::FolderListPanel::StripLayout
TolvaneAudioProcessorEditor::FolderListPanel::layoutStrip (juce::Rectangle<int> bounds, const juce::StringArray& folders)
{
    StripLayout layout;
    const auto area = bounds.reduced (2);
    auto row = area.withTrimmedLeft (4);
    const int chipHeight = juce::jmax (18, row.getHeight() - 4);
    for (int i = 0; i < folders.size(); ++i)
    {
        const int chipWidth = chipWidthForLabel (folderLabel (folders[i]));
        // The first chip that does not fit ends the row, even if a later one is narrower, which
        // keeps the folders in order.
        if (row.getWidth() < chipWidth)
        {
            layout.hiddenCount = folders.size() - i;
            layout.summaryArea = row;
            break;
        }

        StripChip chip;
        chip.chip = row.removeFromLeft (chipWidth).withHeight (chipHeight).withY (area.getCentreY() - chipHeight / 2);
        row.removeFromLeft (6);
        chip.label = chip.chip.reduced (10, 3);
        // Cut from the label's own rectangle, so the text ends where the mark begins.
        chip.mark = chip.label.removeFromRight (14);
        // The full path is kept because two folders can share a label.
        chip.path = folders[i];
        layout.chips.push_back (std::move (chip));
    }
    return layout;
}

void TolvaneAudioProcessorEditor::FolderListPanel::paintStrip (juce::Graphics& g)
{
    if (folders.isEmpty())
    {
        g.setColour (dimTextColour.withAlpha (0.78f));
        g.setFont (juce::Font (10.5f, juce::Font::bold));
        g.drawFittedText ("No libraries added yet.", getLocalBounds().reduced (2), juce::Justification::centredLeft, 1, 0.0f);
        return;
    }

    const auto layout = layoutStrip (getLocalBounds(), folders);
    for (const auto& chip : layout.chips)
    {
        const auto box = chip.chip.toFloat();
        const float radius = 0.48f * box.getHeight();
        g.setColour (juce::Colour (0x12ffffffu));
        g.fillRoundedRectangle (box, radius);
        g.setColour (juce::Colour (0x22eff1ffu));
        g.drawRoundedRectangle (box.reduced (0.5f), radius, 0.9f);

        g.setColour (textColour);
        g.setFont (juce::Font (10.5f, juce::Font::bold));
        g.drawText (folderLabel (chip.path), chip.label, juce::Justification::centredLeft, true);
        g.setColour (removeMarkColour);
        g.setFont (juce::Font (11.0f, juce::Font::bold));
        g.drawText ("x", chip.mark, juce::Justification::centred, false);

        // Grown by 4 px on each side to make the small mark easier to hit.
        removeTargets.push_back ({ chip.mark.expanded (4), chip.path });
    }

    if (layout.hiddenCount > 0)
    {
        g.setColour (dimTextColour.withAlpha (0.72f));
        g.setFont (juce::Font (10.0f, juce::Font::bold));
        g.drawText (overflowSummary (layout.hiddenCount), layout.summaryArea, juce::Justification::centredLeft, true);
    }
}

void TolvaneAudioProcessorEditor::FolderListPanel::paintList (juce::Graphics& g) const
{
    auto area = paintListFrame (g, getLocalBounds(), "FOLDERS", 1302);
    if (folders.isEmpty())
    {
        paintEmptyListMessage (g, area, "Add folders here, then remove any source with the X on the right.");
        return;
    }

    for (const auto& path : folders)
    {
        const auto row = area.removeFromTop (42).reduced (8, 2);
        g.setColour (juce::Colour (0x10fff7f0u));
        g.fillRoundedRectangle (row.toFloat(), 10.0f);

        auto inner = row.reduced (10, 6);
        // Taken off before the texts are placed, so neither the name nor the path runs under the
        // mark.
        const auto mark = inner.removeFromRight (22);
        g.setColour (textColour);
        g.setFont (juce::Font (12.0f, juce::Font::bold));
        g.drawText (folderLabel (path), inner.removeFromTop (14), juce::Justification::centredLeft, true);
        g.setColour (dimTextColour);
        g.setFont (juce::Font (10.0f));
        g.drawText (path, inner, juce::Justification::centredLeft, true);
        g.setColour (removeMarkColour);
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        g.drawText ("X", mark, juce::Justification::centred, false);

        if (area.getHeight() <= 0)
            break;
    }
}

void TolvaneAudioProcessorEditor::FolderListPanel::mouseDown (const juce::MouseEvent& event)
{
    if (getHeight() <= stripMaxHeight)
    {
        const auto position = event.position.toInt();
        for (const auto& target : removeTargets)
        {
            if (target.area.contains (position))
            {
                if (onRemoveFolder != nullptr)
                    onRemoveFolder (target.path);
                // Ends the search, so one press removes at most one folder.
                return;
            }
        }
        return;
    }

    forEachHitRow (getLocalBounds().toFloat(), (size_t) folders.size(), 42.0f, [&] (size_t i, juce::Rectangle<float> row)
    {
        if (! row.contains (event.position))
            return false;
        // Built from the same 10, 6 and 22 px as the painted mark, then grown by 6. In a 300 px
        // wide panel it covers x from 254 up to 288 and the row's full height.
        const auto removeBox = row.reduced (10.0f, 6.0f).removeFromRight (22.0f).expanded (6.0f);
        if (removeBox.contains (event.position) && onRemoveFolder != nullptr)
            onRemoveFolder (folders[(int) i]);
        // The walk stops even when the press missed the mark. After a removal this also keeps
        // folders from being indexed again once the callback may have replaced it.
        return true;
    });
}
