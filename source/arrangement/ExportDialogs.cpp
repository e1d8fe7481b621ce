/*
 * Runs the export dialog: its buttons ask the processor to write a mix, stems or MIDI, and the
 * outcome goes to a file tile and the status line. A failed export changes only the status line. A
 * successful stem export also rebuilds a grid with one tile per file, owned by stemTiles and shown
 * through stemTileContainer inside a scrolling viewport. Whether the grid and its heading are
 * visible depends on stemTiles being empty or not. Layout and painting take the same two card
 * rectangles, so controls and background line up.
 */
#include "arrangement/ExportDialogs.h"
#include "arrangement/ExportDialogParts.h"

#include "views/EditorPalette.h"

using namespace tolvane::palette;
using namespace tolvane::exportdialog;

namespace
{
    constexpr int stemTileHeight = 78;
    constexpr int stemTileGap = 10;

    const juce::Colour mixTileAccent { 0xfff0d39a };
    const juce::Colour stemFolderTileAccent { 0xff8acbff };
}

ExportDialogContent::ExportDialogContent (TolvaneAudioProcessor& owner) : processor (owner)
{
    // The list type is spelled out because the pointers have different types and a plain braced
    // list could not be deduced. The children are added before setSize, which runs resized() at
    // once.
    for (auto* child : std::initializer_list<juce::Component*> {
             &midiOutputToggle, &midiMapBox, &midiChannelBox, &folderLabel, &statusLabel, &setFolderButton,
             &openFolderButton, &renderMixButton, &renderStemsButton, &exportMidiButton, &mixTile, &stemFolderTile,
             &midiTile, &stemsHeadingLabel, &stemViewport, &closeButton })
        addAndMakeVisible (child);

    // The false leaves ownership here: the container is a member, and the viewport must not delete
    // it.
    stemViewport.setViewedComponent (&stemTileContainer, false);
    // Vertical scrolling only. layoutStemTiles() sets the bar's width aside even when no bar
    // shows, so tiles keep their width however many rows there are.
    stemViewport.setScrollBarsShown (true, false, false, false);
    stemViewport.setScrollBarThickness (10);

    // 16 px taller than the 620 the rows were planned for, so the stem viewport above the status line holds
    // one whole row of 78 px tiles.
    setSize (860, 636);

    // Copies of this go into controls that are members of the dialog, so the captured this
    // outlives them.
    const auto status = [this] (const juce::String& text) { refreshStatus (text); };
    // No step is needed after a map is stored here, hence the nullptr.
    setUpMidiOutputControls (processor, midiOutputToggle, midiMapBox, midiChannelBox, status, nullptr);

    // The desktop member is passed by reference, so services set later through
    // setDesktopServices() reach these buttons without wiring them again.
    setUpFolderAndCloseButtons (*this, setFolderButton, openFolderButton, closeButton, folderChooser, processor, desktop,
                                [this] { refreshFolderLabel(); }, status);
    renderMixButton.setButtonText ("RENDER MIX");
    renderStemsButton.setButtonText ("RENDER STEMS");
    exportMidiButton.setButtonText ("EXPORT MIDI");
    renderMixButton.onClick = [this] { exportFullMix(); };
    renderStemsButton.onClick = [this] { exportStems(); };
    exportMidiButton.onClick = [this] { exportMidi(); };

    // The three export buttons are in both lists on purpose: the light style is applied last and
    // wins.
    styleDialogButtons ({ &setFolderButton, &openFolderButton, &renderMixButton, &renderStemsButton, &exportMidiButton,
                          &closeButton },
                        { &renderMixButton, &renderStemsButton, &exportMidiButton });

    styleDialogLabel (folderLabel, dimTextColour, juce::Font (11.0f));
    styleDialogLabel (statusLabel, dimTextColour, juce::Font (11.0f));
    styleDialogLabel (stemsHeadingLabel, textColour, juce::Font (12.0f, juce::Font::bold));
    stemsHeadingLabel.setText ("Individual Stems", juce::dontSendNotification);
    stemsHeadingLabel.setVisible (false);
    stemViewport.setVisible (false);

    mixTile.setAccent (mixTileAccent);
    stemFolderTile.setAccent (stemFolderTileAccent);
    midiTile.setAccent (midiTileAccent);
    for (auto* tile : { &mixTile, &stemFolderTile, &midiTile })
        tile->onStatusMessage = status;

    // This also creates the export folder when it is missing, so opening the dialog is enough to
    // make it exist.
    refreshFolderLabel();

    mixTile.setContent ("Full Arrangement WAV", "Render the full song, then drag this tile into your DAW.", {}, {});
    stemFolderTile.setContent ("Stem Folder", "Render stems first, then click to reveal the exported stem folder.", {}, {});
    midiTile.setContent ("Arrangement MIDI", "Render MIDI first, then drag this tile to your target.", {}, {});

    refreshStatus ("Render first, then drag the file tiles or click them to reveal the files in Finder.");
}

ExportDialogContent::~ExportDialogContent()
{
    // Members are destroyed in reverse order, so stemTileContainer goes before stemViewport.
    // Detaching it first keeps the viewport from dealing with a content component that is being
    // destroyed.
    stemViewport.setViewedComponent (nullptr, false);
}

void ExportDialogContent::setDesktopServices (ExportDesktopServices services)
{
    desktop = std::move (services);
    // Tiles are handed the services one by one, so those that already exist have to be updated
    // here; stem tiles built later get them in rebuildStemTiles().
    for (auto* tile : { &mixTile, &stemFolderTile, &midiTile })
        tile->setDesktopServices (desktop);
    for (auto& tile : stemTiles)
        tile->setDesktopServices (desktop);
}

void ExportDialogContent::refreshFolderLabel()
{
    showExportFolder (processor, folderLabel);
}

void ExportDialogContent::refreshStatus (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
}

//============================================================================== exports
void ExportDialogContent::exportFullMix()
{
    juce::File file;
    juce::String error;
    // The tile is changed only after success, so an earlier mix stays on it when a new render
    // fails.
    if (! processor.exportFullArrangementWav (file, error))
    {
        refreshStatus (error);
        return;
    }

    mixTile.setContent ("Full Arrangement WAV",
                        "Drag this tile into your DAW, or click it to reveal the rendered mix in Finder.",
                        juce::StringArray (file.getFullPathName()), {});
    refreshStatus ("Rendered mix: " + file.getFileName());
}

void ExportDialogContent::exportStems()
{
    juce::StringArray paths;
    juce::String error;
    // A failure returns before the grid is touched, so the tiles of the last successful export
    // remain.
    if (! processor.exportArrangementStemWavs (paths, error))
    {
        refreshStatus (error);
        return;
    }

    showRenderedStems (paths);
}

void ExportDialogContent::showRenderedStems (const juce::StringArray& paths)
{
    // The folder comes from the first path alone. With no paths it is an empty File, the rebuild
    // below hides the grid, and the status reports 0 files.
    const auto folder = paths.isEmpty() ? juce::File() : juce::File (paths[0]).getParentDirectory();
    stemFolderTile.setContent ("Stem Folder", "Click to reveal the folder that contains the rendered stem WAV files.", {},
                               folder);
    rebuildStemTiles (paths);
    refreshStatus ("Rendered " + juce::String (paths.size()) + " stem files.");
}

void ExportDialogContent::exportMidi()
{
    exportMidiToTile (processor, midiTile, [this] (const juce::String& text) { refreshStatus (text); });
}

//============================================================================== stem tiles
void ExportDialogContent::rebuildStemTiles (const juce::StringArray& stemPaths)
{
    static const juce::Colour accents[] { juce::Colour (0xff7dd3fc), juce::Colour (0xffc4b5fd), juce::Colour (0xfffde68a),
                                          juce::Colour (0xff86efac), juce::Colour (0xfff9a8d4), juce::Colour (0xfffdba74),
                                          juce::Colour (0xff93c5fd), juce::Colour (0xfffca5a5) };
    // The old tiles go first, so a second export replaces the grid instead of adding to it.
    clearStemTiles();

    for (int i = 0; i < stemPaths.size(); ++i)
    {
        const juce::File file (stemPaths[i]);
        auto tile = std::make_unique<ExportFileTile>();
        // The eight colours repeat: tile 7 gets the last one and tile 8 starts again with the
        // first.
        tile->setAccent (accents[(size_t) i % std::size (accents)]);
        tile->setContent (file.getFileNameWithoutExtension(),
                          "Drag this stem into your DAW, or click to reveal it in Finder.",
                          juce::StringArray (file.getFullPathName()), file);
        tile->setDesktopServices (desktop);
        tile->onStatusMessage = [this] (const juce::String& text) { refreshStatus (text); };
        // The container only keeps a pointer, while stemTiles takes ownership on the next line.
        // Moving the unique_ptr does not move the tile, so that pointer stays valid even when the
        // vector grows.
        stemTileContainer.addAndMakeVisible (*tile);
        stemTiles.push_back (std::move (tile));
    }

    stemsHeadingLabel.setVisible (! stemTiles.empty());
    stemViewport.setVisible (! stemTiles.empty());
    // The dialog's size has not changed, so JUCE would not call this by itself, and the new tiles
    // would stay without bounds.
    resized();
}

void ExportDialogContent::clearStemTiles()
{
    // Detaches the tiles without deleting them; clearing the vector then destroys them.
    stemTileContainer.removeAllChildren();
    stemTiles.clear();
    stemsHeadingLabel.setVisible (false);
    stemViewport.setVisible (false);
    stemTileContainer.setSize (0, 0);
}

void ExportDialogContent::layoutStemTiles()
{
    if (stemTiles.empty())
    {
        stemTileContainer.setSize (0, 0);
        return;
    }

    // Needs the viewport's bounds to be set already. At the dialog's own size the viewport is 784
    // px wide, so 774 px are usable and the grid gets 4 columns of (774 - 30) / 4 = 186 px.
    const int usableWidth = juce::jmax (stemViewport.getWidth() - stemViewport.getScrollBarThickness(), 240);
    const int columns = usableWidth >= 760 ? 4 : (usableWidth >= 520 ? 3 : 2);
    const int tileWidth = juce::jmax (150, (usableWidth - (columns - 1) * stemTileGap) / columns);
    const int count = static_cast<int> (stemTiles.size());
    // Rounds up, so a part-filled last row counts: 9 tiles in 4 columns give (9 + 3) / 4 = 3 rows.
    // The container is then 3 * 78 + 2 * 10 = 254 px high, and the viewport scrolls over it.
    const int rows = (count + columns - 1) / columns;

    stemTileContainer.setSize (columns * tileWidth + (columns - 1) * stemTileGap,
                               rows * stemTileHeight + juce::jmax (0, rows - 1) * stemTileGap);

    // Fills row by row: with 4 columns of 186 px, tile 5 is in column 1 of row 1, at x 196 and y
    // 88.
    for (int k = 0; k < count; ++k)
        stemTiles[(size_t) k]->setBounds ((k % columns) * (tileWidth + stemTileGap),
                                          (k / columns) * (stemTileHeight + stemTileGap), tileWidth, stemTileHeight);
}

//============================================================================== layout and painting
namespace
{
    // The two cards: the top one holds the MIDI-out row and the folder line, the lower one the exports.
    std::pair<juce::Rectangle<int>, juce::Rectangle<int>> exportDialogCards (juce::Rectangle<int> bounds)
    {
        // At 860 x 636 the body is 816 x 500 at (22, 68). The top card takes 96 px of it and the
        // lower card the remaining 404, with no gap between them.
        auto body = bounds.reduced (22, 68);
        auto top = body.removeFromTop (96);
        return { top, body };
    }
}

void ExportDialogContent::resized()
{
    auto [topCard, lowerCard] = exportDialogCards (getLocalBounds());

    auto inner = topCard.reduced (16, 14);
    // Leaves room for the 14 px heading that paintDialogCard() draws, plus 8 px below it. The
    // reduction above has to equal the inset given to it in paint().
    inner.removeFromTop (14 + 8);
    placeFromLeft (inner.removeFromTop (30), { { &midiOutputToggle, 150, 10 }, { &midiMapBox, 148, 10 },
                                               { &midiChannelBox, 88, 10 }, { &setFolderButton, 92, 8 },
                                               { &openFolderButton, 104, 0 } });
    folderLabel.setBounds (inner.removeFromTop (22));

    auto lower = lowerCard.reduced (16, 14);
    lower.removeFromTop (14 + 8);
    placeFromLeft (lower.removeFromTop (42), { { &renderMixButton, 132, 10 }, { &renderStemsButton, 132, 10 },
                                               { &exportMidiButton, 132, 0 } });

    lower.removeFromTop (12);
    auto tiles = lower.removeFromTop (156);
    // Two gaps of 12 px are taken off first. From 784 px this gives 253 px per tile, and the MIDI
    // tile takes what is left, 254 px, so the rounding leaves no strip at the right edge.
    const int tileWidth = (tiles.getWidth() - 24) / 3;
    mixTile.setBounds (tiles.removeFromLeft (tileWidth));
    tiles.removeFromLeft (12);
    stemFolderTile.setBounds (tiles.removeFromLeft (tileWidth));
    tiles.removeFromLeft (12);
    midiTile.setBounds (tiles);

    lower.removeFromTop (10);
    auto bottom = lower.removeFromBottom (32);
    // Keeps 94 px back: 84 for the button and 10 between it and the status text.
    statusLabel.setBounds (bottom.removeFromLeft (bottom.getWidth() - 94));
    closeButton.setBounds (bottom.removeFromRight (84));

    // Also the path taken when the constructor sets the size, before a stem has been rendered. The
    // bounds are emptied too, so nothing of an earlier grid keeps its place.
    if (stemTiles.empty())
    {
        stemsHeadingLabel.setVisible (false);
        stemViewport.setVisible (false);
        stemsHeadingLabel.setBounds ({});
        stemViewport.setBounds ({});
        stemTileContainer.setSize (0, 0);
        return;
    }

    stemsHeadingLabel.setVisible (true);
    stemViewport.setVisible (true);
    stemsHeadingLabel.setBounds (lower.removeFromTop (18));
    lower.removeFromTop (6);
    // Takes all that is left between the heading and the close row. The other rows, gaps and
    // insets use 326 of the lower card's 404 px, which leaves 78, the height of one tile.
    stemViewport.setBounds (lower);
    // Comes last because the column count is worked out from the viewport width set just above.
    layoutStemTiles();
}

void ExportDialogContent::paint (juce::Graphics& g)
{
    paintDialogFrame (g, getLocalBounds(), 1201, "EXPORT WAV, STEMS & MIDI",
                      "Render exports first, then drag the tiles or click them to reveal the files.");
    // Worked out again from the current bounds instead of being stored, so the painted cards
    // follow the layout after a change of size.
    const auto [topCard, lowerCard] = exportDialogCards (getLocalBounds());
    paintDialogCard (g, topCard, 1202, { 16, 14 }, "HARDWARE MIDI OUT");
    paintDialogCard (g, lowerCard, 1203, { 16, 14 }, "ARRANGEMENT EXPORT");
}
