// The step grid's painting: panel, title and info, row labels with their buttons, column header, bass
// arrows and cells, drawn whole from the processor at every paint.
#include "views/StepGridSequencerComponent.h"
#include "editor/EditorDrawing.h"
#include "views/StepGridStamps.h"
#include "views/TolvaneLookAndFeel.h"

#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace
{
namespace colours
{
// Colours are ARGB with alpha in the first byte. Where the code calls withAlpha(), that byte is
// replaced: rowLine and columnLine are always used that way, so editing their alpha here changes
// nothing.
const juce::Colour panel { 0xdd0b1221 }, panelOutline { 0x30eff4ff };
const juce::Colour titleFill { 0x101d4ed8 }, titleOutline { 0x12eef4ff };
const juce::Colour text { 0xffeef4ff }, dimText { 0xff91a2bd };
const juce::Colour rowLine { 0x1ef0f4ff }, columnLine { 0x24eff4ff };
// Cells past the end of the arrangement use ghostCell. tripletShade goes over columns the slot's
// grid has no cell for.
const juce::Colour cell { 0xff101a2b }, ghostCell { 0xff0d1624 }, tripletShade { 0x78040a14 };
const juce::Colour playhead { 0x20fff6d9 };
const juce::Colour labelBox { 0x141d314d }, labelOutline { 0x16eff4ff }, labelOutlineHovered { 0x28eff4ff };
const juce::Colour buttonStrip { 0x1a08111d }, buttonOutline { 0x1eeff4ff }, buttonOutlineDisabled { 0x100f172a };
const juce::Colour buttonTextActive { 0xff08111d };
const juce::Colour muteAccent { 0xfffb7185 }, soloAccent { 0xff67e8f9 };
const juce::Colour arrowStrip { 0x18eff4ff }, bassNoteText { 0xff09111d };
} // namespace colours

constexpr int boldStyle = 1, plainStyle = 0;

float clampf (float value, float low, float high) noexcept { return juce::jlimit (low, high, value); }

juce::Font font (float height, int style, float kerning)
{
    return TolvaneLookAndFeel::makeDisplayFont (height, style, kerning);
}

void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
               juce::Justification justification, float minimumScale)
{
    // The area is rounded to whole pixels and the text kept on one line. It may be squeezed
    // horizontally down to minimumScale before it is shortened with an ellipsis.
    g.drawFittedText (text, area.toNearestInt(), justification, 1, minimumScale);
}

juce::Colour patternSlotColour (int slot)
{
    static const std::array<juce::Colour, 9> table { juce::Colour (0xff1d4ed8), juce::Colour (0xff22d3ee),
                                                     juce::Colour (0xffa3e635), juce::Colour (0xff8d68ff),
                                                     juce::Colour (0xfffb7185), juce::Colour (0xfff59e0b),
                                                     juce::Colour (0xff14b8a6), juce::Colour (0xff60a5fa),
                                                     juce::Colour (0xffc084fc) };
    // Slots from 8 up share the last colour, so only the label tells them apart.
    return table[(size_t) juce::jlimit (0, 8, slot)];
}

// Slots 0 to 25 become A to Z. From there the number takes over, counted from one: slot 26 is P27.
juce::String patternSlotLabel (int slot)
{
    if (slot >= 0 && slot <= 25)
        return juce::String::charToString ((juce::juce_wchar) ('A' + slot));
    return "P" + juce::String (slot + 1);
}

juce::Path makeArrowPath (juce::Rectangle<float> area, bool pointsUp)
{
    const auto cx = area.getCentreX(), cy = area.getCentreY();
    // Both are half sizes with a floor of 2, so the arrow stays visible in very narrow columns.
    const auto hw = juce::jmax (2.0f, area.getWidth() * 0.24f), hh = juce::jmax (2.0f, area.getHeight() * 0.22f);
    juce::Path path;
    if (pointsUp)
    {
        path.startNewSubPath (cx, cy - hh);
        path.lineTo (cx - hw, cy + hh);
        path.lineTo (cx + hw, cy + hh);
    }
    else
    {
        path.startNewSubPath (cx - hw, cy - hh);
        path.lineTo (cx + hw, cy - hh);
        path.lineTo (cx, cy + hh);
    }
    path.closeSubPath();
    return path;
}
// Outlines are stroked centred on a shape's edge, so a 1.2 line reaches 0.6 beyond it. The margin
// leaves room for that, and the sheet area and its bands are widened by it as well.
constexpr int stampMargin = 1;

// Everything that decides how a row label's box, button strip and buttons look (the name aside).
struct ButtonLook
{
    juce::Colour fill, outline, textColour;
    char text = 0; // 0: no button
    // Also sets the outline's thickness, so it goes into the stamp key along with the colours.
    bool active = false;
};

struct RowLabelLook
{
    // Whatever is added to this struct must also go into the key in paintRowLabels(). Otherwise
    // rows that differ would share one stamp.
    juce::Colour boxFill, boxOutline, stripOutline;
    // The order is mute, solo, reroll, the same as the areas in paintRowLabelLook().
    std::array<ButtonLook, 3> buttons {};
};

// Draws from the look and the geometry alone, without asking the processor, so one result can
// serve several rows.
void paintRowLabelLook (juce::Graphics& g, const StepGridSequencerComponent::RowLabelLayout& labels,
                        const RowLabelLook& look, const juce::Font& buttonFont)
{
    const float corner = clampf (labels.rowArea.getHeight() * 0.34f, 7.0f, 10.0f);
    g.setColour (look.boxFill);
    g.fillRoundedRectangle (labels.rowArea, corner);
    g.setColour (look.boxOutline);
    g.drawRoundedRectangle (labels.rowArea, corner, 1.0f);
    if (! labels.hasButtons)
        return;

    const float stripCorner = clampf (labels.buttonStrip.getHeight() * 0.42f, 6.0f, 9.0f);
    g.setColour (colours::buttonStrip);
    g.fillRoundedRectangle (labels.buttonStrip, stripCorner);
    g.setColour (look.stripOutline);
    g.drawRoundedRectangle (labels.buttonStrip, stripCorner, 0.8f);

    g.setFont (buttonFont);
    const std::array<juce::Rectangle<float>, 3> areas { labels.muteButton, labels.soloButton, labels.rerollButton };
    for (size_t i = 0; i < areas.size(); ++i)
    {
        const auto& b = look.buttons[i];
        // The bass row leaves its third entry at the default, so no reroll button is drawn there.
        if (b.text == 0)
            continue;
        const float buttonCorner = clampf (areas[i].getHeight() * 0.4f, 4.0f, 7.0f);
        g.setColour (b.fill);
        g.fillRoundedRectangle (areas[i], buttonCorner);
        g.setColour (b.outline);
        g.drawRoundedRectangle (areas[i], buttonCorner, b.active ? 1.1f : 0.9f);
        g.setColour (b.textColour);
        drawText (g, juce::String::charToString ((juce::juce_wchar) b.text), areas[i], juce::Justification::centred, 0.9f);
    }
}


// Size and position are rounded separately. Rounding the edges instead would give neighbouring
// cells different sizes, and they could not share a stamp.
juce::Point<int> snappedSize (juce::Rectangle<float> area) noexcept
{
    return { juce::roundToInt (area.getWidth()), juce::roundToInt (area.getHeight()) };
}

juce::Point<int> snappedPosition (juce::Rectangle<float> area) noexcept
{
    return { juce::roundToInt (area.getX()), juce::roundToInt (area.getY()) };
}

// Everything that decides how one step cell looks.
struct CellLook
{
    // A new field must be reflected in the key in paintSteps(), or cells that look different would
    // share one picture.
    juce::Colour fill, step, outline; // step: transparent when the step is off
    bool shaded = false;              // a column the slot's Triplet grid does not have
    int note = -1;                    // bass note name to write on the step, -1 none
    float outlineThickness = 0.8f;
};

// The layers go from fill to shade to step to outline. A step stored in a column the Triplet grid
// does not have is thus drawn over the shade and stays visible.
void paintCellLook (juce::Graphics& g, juce::Rectangle<float> cell, const CellLook& look, float corner, float stepInset,
                    float stepCorner, const juce::Font& noteFont)
{
    g.setColour (look.fill);
    g.fillRoundedRectangle (cell, corner);
    if (look.shaded)
    {
        g.setColour (colours::tripletShade);
        g.fillRoundedRectangle (cell, corner);
        g.setColour (colours::arrowStrip);
        g.drawLine ({ cell.getTopLeft(), cell.getBottomRight() }, 1.0f);
    }
    // A default colour is transparent, so a look whose step colour was never set is an empty cell.
    if (! look.step.isTransparent())
    {
        const auto inner = cell.reduced (stepInset);
        g.setColour (look.step);
        g.fillRoundedRectangle (inner, stepCorner);
        if (look.note >= 0)
        {
            g.setColour (colours::bassNoteText);
            g.setFont (noteFont);
            drawText (g, midiNoteWithOctaveLabel (look.note), inner, juce::Justification::centred, 0.85f);
        }
    }
    g.setColour (look.outline);
    g.drawRoundedRectangle (cell, corner, look.outlineThickness);
}

} // namespace

// What one visible column shows, read once per paint.
struct StepGridSequencerComponent::ColumnInfo
{
    // The column counts from the song's start and the step from the bar's start. Both inSong and
    // usable are about the column as a whole, so they hold for all its rows.
    int column = 0, bar = 0, slot = 0, step = 0;
    bool inSong = false, usable = false;
};

void StepGridSequencerComponent::paint (juce::Graphics& g)
{
    const auto layout = computeLayout();
    const int selectedLane = processor.getSelectedLane (bank);
    const int start = getVisibleColumnStart();
    const int playhead = getPlayheadAbsoluteColumn();
    // Becomes -1 when the playhead is off the page or stopped: a playhead of -1 on the first page
    // gives a difference of -1 and fails the first test.
    const int playheadIndex = playhead - start >= 0 && playhead - start < visibleStepCount ? playhead - start : -1;
    const int total = getTotalSongColumnCount();

    // Holds the largest page that getMaxVisibleStepCountForRate() allows. The limit on the next
    // line keeps the loop inside the array for any count.
    std::array<ColumnInfo, 32> columns {};
    const int shown = juce::jmin (visibleStepCount, (int) columns.size());
    for (int i = 0; i < shown; ++i)
    {
        auto& info = columns[(size_t) i];
        info.column = start + i;
        info.bar = getSongBarForColumn (info.column);
        // Reading slot, step and state once per column spares paintColumns() and paintSteps() the
        // same lookups for each row.
        info.slot = getPatternSlotForColumn (info.column);
        info.step = getStorageStepForColumn (info.column);
        info.inSong = columnMapsToExistingArrangement (info.column);
        info.usable = columnUsesTripletStep (info.column);
    }

    // Panel and title bar.
    g.fillAll (juce::Colours::transparentBlack);
    const float panelCorner = clampf (juce::jmin (layout.bounds.getWidth(), layout.bounds.getHeight()) * 0.035f, 14.0f, 20.0f);
    g.setColour (colours::panel);
    g.fillRoundedRectangle (layout.bounds, panelCorner);
    g.setColour (colours::panelOutline);
    g.drawRoundedRectangle (layout.bounds, panelCorner, 1.2f);

    const float titleCorner = clampf (layout.titleBar.getHeight() * 0.52f, 8.0f, 12.0f);
    g.setColour (colours::titleFill);
    g.fillRoundedRectangle (layout.titleBar, titleCorner);
    g.setColour (colours::titleOutline);
    g.drawRoundedRectangle (layout.titleBar, titleCorner, 1.0f);

    auto inner = layout.titleBar.reduced (clampf (layout.titleBar.getWidth() * 0.018f, 8.0f, 16.0f), 0.0f);
    // Cuts the title off the left. What remains in inner holds the info text, so the two cannot
    // overlap.
    const auto titleArea = inner.removeFromLeft (juce::jmin (clampf (inner.getWidth() * 0.42f, 128.0f, 228.0f), inner.getWidth()));
    g.setFont (font (clampf (layout.titleBar.getHeight() * 0.54f, 10.0f, 13.8f), boldStyle, 0.08f));
    g.setColour (colours::text);
    drawText (g, bank == DrumBank::Shadow ? "SHADOW STEP GRID" : "CORE STEP GRID", titleArea,
              juce::Justification::centredLeft, 0.85f);

    const auto rateLabel = getRateLabel (stepRate);
    // The range appears only when the song is longer than the page. With start at 32, 32 visible
    // and 64 in total at Sixteenth it reads "33-64 OF 64  /  1/16"; a song that fits gives "16
    // STEPS  /  1/16" at 16 columns.
    const auto info = total > visibleStepCount
                          ? juce::String (start + 1) + "-" + juce::String (start + visibleStepCount) + " OF "
                                + juce::String (total) + "  /  " + rateLabel
                          : juce::String (visibleStepCount) + " STEPS  /  " + rateLabel;
    g.setFont (font (clampf (layout.titleBar.getHeight() * 0.44f, 8.6f, 11.6f), plainStyle, 0.04f));
    g.setColour (colours::dimText);
    drawText (g, info, inner, juce::Justification::centredRight, 0.88f);

    // Lanes heading.
    const float headerMargin = clampf (layout.columnHeader.getHeight() * 0.08f, 0.8f, 2.2f);
    // The heading stands in the corner where the label column's width meets the header's height.
    const auto lanesArea = juce::Rectangle<float> (layout.labelColumn.getX(), layout.columnHeader.getY(),
                                                   layout.labelColumn.getWidth(), layout.columnHeader.getHeight())
                               .reduced (0.0f, headerMargin * 0.4f);
    g.setFont (font (clampf (layout.columnHeader.getHeight() * 0.40f, 8.2f, 10.6f), boldStyle, 0.08f));
    g.setColour (colours::dimText);
    drawText (g, "LANES", lanesArea.reduced (layout.labelInsetX * 0.45f, 0.0f), juce::Justification::centredLeft, 0.9f);

    // The order matters: the playhead band and column lines are drawn before the steps, so the
    // cells cover them and they show through the gaps.
    paintRowLabels (g, layout, selectedLane);
    paintColumns (g, layout, columns.data(), playheadIndex);
    paintSteps (g, layout, columns.data());

    g.setColour (colours::rowLine.withAlpha (0.36f));
    // paintSteps() draws a line at the top of each row, so the bottom edge of the last one is
    // added here.
    g.fillRect (juce::Rectangle<float> (layout.cellArea.getX(), layout.cellArea.getBottom() - 0.5f, layout.cellArea.getWidth(), 1.0f));
}

void StepGridSequencerComponent::paintRowLabels (juce::Graphics& g, const Layout& layout, int selectedLane) const
{
    // One name size for every row, small enough that the longest name fits its label without an ellipsis.
    auto nameFont = font (clampf (layout.rowHeight * 0.38f, 9.4f, 12.8f), boldStyle, 0.05f);
    float nameScale = 1.0f;
    for (int row = 0; row < layout.rowCount; ++row)
    {
        // The factor 0.88 is the squeeze that drawText() may apply to the names below, so the font
        // shrinks only by what squeezing cannot absorb. A name 100 wide needs 88; in an area of 66
        // the scale is 0.75, which turns a height of 12 into 9.
        const float width = nameFont.getStringWidthFloat (getRowLabel (row)) * 0.88f;
        if (width > 0.0f)
            nameScale = juce::jmin (nameScale, computeRowLabelLayout (layout, row).textArea.getWidth() / width);
    }
    // The floor of 7.5 keeps names readable. Below it the text may be shortened after all.
    if (nameScale < 1.0f)
        nameFont.setHeight (juce::jmax (7.5f, nameFont.getHeight() * nameScale));
    const auto buttonFont = font (clampf (layout.rowHeight * 0.31f, 7.8f, 10.8f), boldStyle, 0.05f);

    // A label box with its buttons is drawn once per look (most rows look alike) and copied to whole
    // pixels; only the names are drawn row by row.
    tolvane::StampAtlas atlas (g.getInternalContext().getPhysicalPixelScaleFactor(), stampMargin);
    // Room for the lanes and the bass row. A row that lays out its label adds one entry.
    std::array<std::pair<int, juce::Point<int>>, tolvane::numLanes + 1> placed {};
    size_t placedCount = 0;
    std::array<std::pair<juce::Rectangle<float>, bool>, tolvane::numLanes + 1> names {}; // text area, selected

    for (int row = 0; row < layout.rowCount; ++row)
    {
        const auto labels = computeRowLabelLayout (layout, row);
        const bool bass = isBassRow (row);
        // The selected lane is kept by the processor, the bass selection by this component, so
        // they are read from different places.
        const bool selected = bass ? bassRowSelected : row == selectedLane;
        // Any target in the row lights its label, cells and bass arrows included, which helps the
        // eye find the row of a distant cell.
        const bool hovered = hoveredTarget.row == row && hoveredTarget.type != HitTarget::Type::None;
        const auto c = getRowColour (row);
        const bool muted = bass ? processor.isBassMuted() : processor.isLaneMuted (bank, row);
        const bool soloed = bass ? processor.isBassSoloed() : processor.isLaneSoloed (bank, row);
        const bool rerollPossible = ! bass && canTriggerLaneReroll (row);

        RowLabelLook look;
        look.boxFill = selected ? c.withAlpha (hovered ? 0.32f : 0.26f)
                                : (hovered ? colours::labelBox.brighter (0.14f) : colours::labelBox);
        look.boxOutline = selected ? c.withAlpha (hovered ? 0.68f : 0.52f)
                                   : (hovered ? colours::labelOutlineHovered : colours::labelOutline);
        look.stripOutline = selected ? c.withAlpha (0.26f) : colours::labelOutline;

        // An active button keeps its accent whether or not it is hovered; hover changes the fill
        // and outline only of inactive, enabled buttons. Disabled ones get a dimmer fill, outline
        // and letter.
        const auto button = [&] (juce::Colour accent, char text, bool active, bool enabled, HitTarget::Type type)
        {
            const bool buttonHovered = hoveredTarget.type == type && hoveredTarget.row == row;
            ButtonLook b;
            b.text = text;
            b.active = active;
            b.fill = colours::cell.withAlpha (enabled ? 0.96f : 0.56f);
            b.outline = enabled ? colours::buttonOutline : colours::buttonOutlineDisabled;
            if (active)
            {
                b.fill = b.fill.interpolatedWith (accent, 0.58f);
                b.outline = accent.withAlpha (0.86f);
            }
            else if (buttonHovered && enabled)
            {
                b.fill = b.fill.interpolatedWith (accent, 0.18f);
                b.outline = accent.withAlpha (0.46f);
            }
            b.textColour = active ? colours::buttonTextActive
                                  : (enabled ? colours::text.withAlpha (buttonHovered ? 0.98f : 0.9f)
                                             : colours::dimText.withAlpha (0.44f));
            return b;
        };
        if (labels.hasButtons)
        {
            // Mute and solo are always drawn enabled, since pressRowControl() accepts them even
            // while editing is off. Reroll is a momentary action, so it is never drawn active.
            look.buttons[0] = button (colours::muteAccent, 'M', muted, true, HitTarget::Type::Mute);
            look.buttons[1] = button (colours::soloAccent, 'S', soloed, true, HitTarget::Type::Solo);
            if (labels.rerollButton.getWidth() > 0.0f)
                look.buttons[2] = button (c.interpolatedWith (juce::Colour (0xffeef4ff), 0.3f), 'R', false, rerollPossible,
                                          HitTarget::Type::Reroll);
        }

        // The stamp's frame starts at the row's whole-pixel position; the first row of a look draws it.
        const auto frame = snappedPosition (labels.rowArea);
        // The strip can be taller than the label. At a label height of 20 the buttons stay at
        // their minimum of 14 and the margins add 6.4, giving 20.4, so the stamp has to cover both
        // rectangles.
        const auto extent = labels.rowArea.getUnion (labels.buttonStrip);
        // Measured from the whole-pixel frame to the outer edges rounded up, plus one pixel for
        // the outline. With the frame at 10 and a right edge of 150.3, the width is 151 - 10 + 1 =
        // 142.
        const juce::Point<int> size { (int) std::ceil (extent.getRight()) - frame.x + 1, (int) std::ceil (extent.getBottom()) - frame.y + 1 };
        // The first entry names the kind of stamp: 3 for labels, while paintSteps() uses 1 for
        // cells and 2 for arrows. Geometry is left out, so rows of one look share a stamp even if
        // their fractional positions differ.
        tolvane::StampAtlas::Key key { 3, look.boxFill.getARGB(), look.boxOutline.getARGB(), look.stripOutline.getARGB() };
        for (size_t i = 0; i < look.buttons.size(); ++i)
        {
            const auto& b = look.buttons[i];
            // Four entries per button follow the four above, so the third button fills 12 to 15.
            key[4 + 4 * i] = b.fill.getARGB();
            key[5 + 4 * i] = b.outline.getARGB();
            key[6 + 4 * i] = b.textColour.getARGB();
            // The letter takes the low byte and the active flag the bit above it: an active M is
            // 0x4d + 0x100 = 0x14d.
            key[7 + 4 * i] = (juce::uint32) (juce::uint8) b.text | (b.active ? 0x100u : 0u);
        }
        const auto local = labels;
        // The look, labels and frame are captured by value because they end with this turn of the
        // loop, and the drawing may run as late as atlas.render(). The font is captured by
        // reference because it outlives that call.
        placed[placedCount++] = { atlas.stampFor (key, size, [&buttonFont, look, local, frame] (juce::Graphics& sg, juce::Rectangle<float>)
                                                  {
                                                      const juce::Graphics::ScopedSaveState state (sg);
                                                      // The labels hold component coordinates. Moving the
                                                      // origin back by the frame puts the row's corner at
                                                      // the stamp's origin, so the same rectangles can be
                                                      // used unchanged.
                                                      sg.setOrigin (-frame);
                                                      paintRowLabelLook (sg, local, look, buttonFont);
                                                  }),
                                  frame };

        // Names are left out of the stamp because they differ from row to row. Baking them in
        // would give each row a stamp of its own.
        names[(size_t) row] = { labels.textArea, selected };
    }

    // Comes after the last stampFor() and before the first draw(), so the looks are collected
    // first and then drawn together.
    atlas.render();
    for (size_t n = 0; n < placedCount; ++n)
        atlas.draw (g, placed[n].first, placed[n].second);

    // Names go over their boxes.
    g.setFont (nameFont);
    for (int row = 0; row < layout.rowCount; ++row)
    {
        g.setColour (names[(size_t) row].second ? colours::text : colours::dimText);
        drawText (g, getRowLabel (row), names[(size_t) row].first, juce::Justification::centredLeft, 0.88f);
    }
}

void StepGridSequencerComponent::paintColumns (juce::Graphics& g, const Layout& layout, const ColumnInfo* columns,
                                               int playheadIndex) const
{
    const auto& header = layout.columnHeader;
    const float headerMargin = clampf (header.getHeight() * 0.08f, 0.8f, 2.2f);
    const float columnMargin = clampf (layout.columnWidth * 0.10f, 0.8f, 2.4f);
    const float cellCorner = clampf (juce::jmin (layout.rowHeight, layout.columnWidth) * 0.22f, 4.0f, 7.0f);
    const auto barFont = font (clampf (juce::jmin (header.getHeight() * 0.28f, layout.columnWidth * 0.44f), 7.8f, 10.4f),
                               boldStyle, 0.06f);
    const auto numberFont = font (clampf (juce::jmin (header.getHeight() * 0.34f, layout.columnWidth * 0.54f), 8.0f, 11.2f),
                                  boldStyle, 0.04f);
    // The caller's array has 32 entries, so the same limit applies here and in paintSteps().
    const int shown = juce::jmin (visibleStepCount, 32);
    const auto columnX = [&] (int i) { return layout.cellArea.getX() + (float) i * layout.columnWidth; };

    if (playheadIndex >= 0 && playheadIndex < shown)
    {
        g.setColour (colours::playhead);
        // Drawn first, so the column lines and cells go over it. The extra pixel above and below
        // reaches just past the cell area.
        g.fillRect (juce::Rectangle<float> (columnX (playheadIndex), layout.cellArea.getY(), layout.columnWidth,
                                            layout.cellArea.getHeight())
                        .expanded (0.0f, 1.0f));
    }

    // Bar boxes in the header's upper part. Each fill is clipped to the header, which keeps it cheap.
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (header.expanded (1.0f).getSmallestIntegerContainer());
        g.setFont (barFont);
        for (int i = 0; i < shown; ++i)
        {
            // Counting from the page's left edge works because pages start on a bar: the page
            // size, the song length and so the limited last page are multiples of columnsPerBar.
            // An arbitrary start would need info.column here.
            if (layout.columnsPerBar <= 0 || i % layout.columnsPerBar != 0)
                continue;
            const auto& info = columns[i];
            const auto slotColour = patternSlotColour (info.slot);
            // The width is cut at the page's end, so a box cannot reach past the last visible
            // column.
            const auto box = juce::Rectangle<float> (columnX (i), header.getY() + headerMargin,
                                                     layout.columnWidth * (float) juce::jmin (layout.columnsPerBar, visibleStepCount - i),
                                                     header.getHeight() * 0.46f)
                                 .reduced (columnMargin, headerMargin);
            // The slot's colour marks bars that play the same pattern. Bars past the end of the
            // song keep their colour but are drawn fainter.
            g.setColour (slotColour.withAlpha (info.inSong ? 0.18f : 0.08f));
            g.fillRoundedRectangle (box, cellCorner);
            g.setColour (slotColour.withAlpha (info.inSong ? 0.42f : 0.18f));
            g.drawRoundedRectangle (box, cellCorner, 1.0f);
            g.setColour (info.inSong ? colours::text : colours::dimText.withAlpha (0.68f));
            drawText (g, "BAR " + juce::String (info.bar + 1) + "  /  " + patternSlotLabel (info.slot), box,
                      juce::Justification::centred, 0.82f);
        }
    }

    // Column lines from the header down through the cells: bar starts strong, the rest faint. They are
    // axis-aligned, so they are filled as rectangles, the renderer's fast path.
    for (int i = 0; i <= shown; ++i)
    {
        // There is one more line than columns: 16 columns need 17, the last on the right edge of
        // the final one. It takes its strength from that column, since no column follows it.
        const bool last = i == shown;
        const int owner = last ? shown - 1 : i;
        const bool barStart = layout.columnsPerBar > 0 && owner % layout.columnsPerBar == 0;
        const float x = last ? columnX (shown - 1) + layout.columnWidth : columnX (i);
        const float thickness = last ? 1.0f : (barStart ? 1.25f : 0.75f);
        g.setColour (colours::columnLine.withAlpha (barStart ? 0.92f : 0.38f));
        // Centred on the boundary, so half of the thickness falls into each neighbouring column.
        g.fillRect (juce::Rectangle<float> (x - thickness * 0.5f, header.getY(), thickness, layout.cellArea.getBottom() - header.getY()));
    }

    g.setFont (numberFont);
    for (int i = 0; i < shown; ++i)
    {
        const auto& info = columns[i];
        g.setColour (info.inSong ? colours::text : colours::dimText.withAlpha (0.58f));
        // Numbers count through the whole song from one, so the second page of 32 begins with 33.
        // They use the lower half of the header, under the bar boxes.
        drawText (g, juce::String (info.column + 1),
                  { columnX (i) + columnMargin * 0.4f, header.getY() + header.getHeight() * 0.48f,
                    layout.columnWidth - columnMargin * 0.8f, header.getHeight() * 0.48f },
                  juce::Justification::centred, 0.9f);
    }

}

void StepGridSequencerComponent::paintSteps (juce::Graphics& g, const Layout& layout, const ColumnInfo* columns) const
{
    // The same formula as in paintColumns(), so cells and bar boxes have matching corners. Change
    // both together.
    const float cellCorner = clampf (juce::jmin (layout.rowHeight, layout.columnWidth) * 0.22f, 4.0f, 7.0f);
    const float marginX = clampf (layout.columnWidth * 0.10f, 1.0f, 2.8f);
    const float marginY = clampf (layout.rowHeight * 0.11f, 1.0f, 2.8f);
    const float stepInset = clampf (juce::jmin (layout.rowHeight, layout.columnWidth) * 0.18f, 1.2f, 3.6f);
    // The step sits inside the cell, so its corner is slightly smaller than the cell's.
    const float stepCorner = clampf (cellCorner - 0.8f, 3.0f, 6.0f);
    const auto noteFont = font (clampf (juce::jmin (layout.rowHeight * 0.44f, layout.columnWidth * 0.55f), 7.6f, 10.2f),
                                boldStyle, 0.02f);
    // In columns of 20 pixels or less a name like C#2 would not be readable, so the colour alone
    // shows the pitch.
    const bool noteNames = layout.columnWidth > 20.0f;
    const int shown = juce::jmin (visibleStepCount, 32);
    const float columnMargin = clampf (layout.columnWidth * 0.10f, 0.8f, 2.4f);
    const float headerMargin = clampf (layout.columnHeader.getHeight() * 0.08f, 0.8f, 2.2f);

    // Row lines under the cells.
    for (int row = 0; row < layout.rowCount; ++row)
    {
        const float y = layout.cellArea.getY() + (float) row * layout.rowHeight;
        const float thickness = row == 0 ? 1.0f : 0.8f;
        g.setColour (colours::rowLine.withAlpha (row == 0 ? 0.36f : 0.18f));
        g.fillRect (juce::Rectangle<float> (layout.cellArea.getX(), y - thickness * 0.5f, layout.cellArea.getWidth(), thickness));
    }

    // Cells and bass arrows are drawn once per look and copied to whole pixels: every cell of the same
    // look is then the same picture, at most half a pixel from where its fractional geometry would put it.
    tolvane::StampAtlas atlas (g.getInternalContext().getPhysicalPixelScaleFactor(), stampMargin);
    // One size serves all cells of this paint, so neither it nor the corners and insets need to be
    // in the key.
    const auto cellSize = snappedSize (juce::Rectangle<float> (layout.columnWidth, layout.rowHeight).reduced (marginX, marginY));
    // Only the position varies. At a column width of 18.75 the cells are 15 wide and start at
    // 1.875, 20.625 and 39.375, which round to 2, 21 and 39: the gaps differ by a pixel, the
    // pictures do not.
    const auto cellAt = [&] (int row, int i)
    {
        return snappedPosition (juce::Rectangle<float> (layout.cellArea.getX() + (float) i * layout.columnWidth,
                                                        layout.cellArea.getY() + (float) row * layout.rowHeight,
                                                        layout.columnWidth, layout.rowHeight)
                                    .reduced (marginX, marginY));
    };

    struct Placed
    {
        int stamp = -1;
        juce::Point<int> position;
    };
    // Thirty-two columns of lanes and bass row, then both arrow strips. With nine rows shown that
    // is 288 cells and 64 arrows. The array is filled without a bounds test, so a new kind of
    // stamp needs more room here.
    std::array<Placed, 32 * (tolvane::numLanes + 1) + 2 * 32> placed {};
    size_t placedCount = 0;

    for (int row = 0; row < layout.rowCount; ++row)
    {
        const bool bass = isBassRow (row);
        const auto laneColour = getRowColour (row);
        for (int i = 0; i < shown; ++i)
        {
            const auto& info = columns[i];
            // The effective velocity is shown here, which need not be the stored one that
            // pressCell() tests and the edits write.
            const float velocity = bass ? processor.getEffectiveBassStepVelocity (info.slot, info.step)
                                        : processor.getEffectiveStepVelocity (bank, info.slot, row, info.step);
            const bool on = velocity > 0.001f;
            // The note is read only for steps that are on. It stays -1 otherwise and is then used
            // neither for the colour nor for the name.
            const int note = bass && on ? processor.getBassStepDisplayMidiNote (info.slot, info.step) : -1;
            const bool selectedOutline = bass && info.column == selectedBassColumn;

            CellLook look;
            look.fill = info.inSong ? colours::cell : colours::ghostCell;
            look.shaded = ! info.usable;
            // Left unset for a step that is off, and paintCellLook() takes the transparent colour
            // as empty.
            if (on)
                look.step = (bass ? getBassNoteColour (note) : laneColour).withAlpha (info.inSong ? 0.94f : 0.62f);
            look.note = bass && on && noteNames ? note : -1;
            look.outline = selectedOutline ? juce::Colour (0xffeef4ff).withAlpha (0.72f)
                                           : colours::rowLine.withAlpha (on ? 0.20f : 0.12f);
            look.outlineThickness = selectedOutline ? 1.2f : 0.8f;

            // Adding one turns a missing note, -1, into 0 and keeps it apart from MIDI note 0. The
            // outline's thickness needs no entry because selectedOutline decides it.
            const tolvane::StampAtlas::Key key { 1, look.fill.getARGB(), look.shaded ? 1u : 0u, look.step.getARGB(),
                                                 (juce::uint32) (look.note + 1), look.outline.getARGB(),
                                                 selectedOutline ? 1u : 0u, 0 };
            // The look is copied because it changes with the next cell. The fonts and sizes are
            // captured by reference and live until the stamps are rendered.
            placed[placedCount++] = { atlas.stampFor (key, cellSize, [&, look] (juce::Graphics& sg, juce::Rectangle<float> cell)
                                                      {
                                                          paintCellLook (sg, cell, look, cellCorner, stepInset, stepCorner, noteFont);
                                                      }),
                                      cellAt (row, i) };
        }
    }

    if (showsBassRow())
    {
        for (const bool up : { true, false })
        {
            // The two strips share one loop and differ only in the area and the arrow's direction,
            // so both are in the same columns as the cells.
            const auto& strip = up ? layout.bassUpStrip : layout.bassDownStrip;
            const auto boxAt = [&] (int i)
            {
                return juce::Rectangle<float> (layout.cellArea.getX() + (float) i * layout.columnWidth, strip.getY(),
                                               layout.columnWidth, strip.getHeight())
                    .reduced (columnMargin * 0.55f, headerMargin * 0.55f);
            };
            // The first box gives the size for the whole strip, for the same reason as with the
            // cells.
            const auto boxSize = snappedSize (boxAt (0));
            for (int i = 0; i < shown; ++i)
            {
                const auto& info = columns[i];
                const float velocity = processor.getEffectiveBassStepVelocity (info.slot, info.step);
                // Read for silent steps too: the box of a selected column takes this colour even
                // when its step is off.
                const auto noteColour = getBassNoteColour (processor.getBassStepDisplayMidiNote (info.slot, info.step));
                const auto boxColour = info.column == selectedBassColumn ? noteColour.withAlpha (0.42f) : colours::arrowStrip;
                // Full strength means that a press can edit an existing bar. A column the Triplet
                // grid lacks is faint, and so is a column past the song's end, though a press
                // there can still add the bar.
                float alpha = info.inSong ? (info.usable ? 0.84f : 0.26f) : 0.24f;
                // The strip is not compared, so pointing at either arrow brightens both arrows of
                // that column. The highest result is 0.84 + 0.12 = 0.96, so the alpha stays below
                // one.
                if ((hoveredTarget.type == HitTarget::Type::BassNoteUp || hoveredTarget.type == HitTarget::Type::BassNoteDown)
                    && hoveredTarget.column == info.column)
                    alpha += 0.12f;
                const auto arrowColour = (velocity > 0.001f ? noteColour : colours::text).withAlpha (alpha);

                // Hover, selection and pitch are already contained in the two colours, so they
                // need no entries. Arrows of silent, unselected columns in the same state share
                // one stamp.
                const tolvane::StampAtlas::Key key { 2, up ? 1u : 0u, boxColour.getARGB(), arrowColour.getARGB(), 0, 0, 0, 0 };
                placed[placedCount++] = { atlas.stampFor (key, boxSize, [up, boxColour, arrowColour] (juce::Graphics& sg, juce::Rectangle<float> box)
                                                          {
                                                              sg.setColour (boxColour);
                                                              sg.fillRoundedRectangle (box, clampf (box.getHeight() * 0.42f, 4.0f, 6.0f));
                                                              sg.setColour (arrowColour);
                                                              sg.fillPath (makeArrowPath (box.reduced (2.0f), up));
                                                          }),
                                          snappedPosition (boxAt (i)) };
            }
        }
    }

    // As with the labels, rendering comes once the looks are known and before anything is placed
    // from the atlas.
    atlas.render();
    const auto top = showsBassRow() ? layout.bassUpStrip.getY() : layout.cellArea.getY();
    const auto bottom = showsBassRow() ? layout.bassDownStrip.getBottom() : layout.cellArea.getBottom();
    // One rectangle covers everything placed above, from the upper arrows to the lower ones. It is
    // widened by the stamp margin and one more pixel, because rounded positions can lie slightly
    // outside the fractional area.
    const auto sheetArea = juce::Rectangle<float>::leftTopRightBottom (layout.cellArea.getX(), top, layout.cellArea.getRight(), bottom)
                               .getSmallestIntegerContainer()
                               .expanded (stampMargin + 1);
    tolvane::StampSheet sheet (atlas, sheetArea);
    for (size_t n = 0; n < placedCount; ++n)
        sheet.place (placed[n].stamp, placed[n].position);

    // Only the bands that hold stamps are drawn: the header between them stays untouched.
    const auto band = [&] (juce::Rectangle<float> area)
    {
        // Widened only vertically, for the same margin and rounding. The sheet's own area already
        // has that room at the sides.
        const auto rows = area.getSmallestIntegerContainer().expanded (0, stampMargin + 1);
        sheet.drawBand (g, rows.getY(), rows.getHeight());
    };
    if (showsBassRow())
        band (layout.bassUpStrip);
    band (layout.cellArea);
    if (showsBassRow())
        band (layout.bassDownStrip);
}
