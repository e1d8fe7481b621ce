/*
 * Drives an export tile with made-up mouse events and checks what it asks of the desktop: a drag
 * of its files, a reveal of a file or folder, or nothing. The fixture gives the tile a fake
 * desktop and collects its status lines, so a test fills the tile with setContent, plays press,
 * moveBy and release in that order, then reads desktop.drags, desktop.revealed and statuses. These
 * three lists grow for the length of one test, which is why later checks look at index 1 or a size
 * of 2. The layout test needs no tile and calls the static layoutFor.
 */
#include "ExportDialogTestSupport.h"

namespace
{
    class ExportFileTileTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            tile.setBounds (0, 0, 253, 156);
            tile.setDesktopServices (desktop.services());
            tile.onStatusMessage = [this] (const juce::String& text) { statuses.add (text); };
        }

        // Remembers where the button went down, because moveBy and release measure their offsets
        // from that point and not from the last position: moveBy (5) then moveBy (6) ends 6 px
        // from the press, not 11.
        void press (juce::Point<float> at = { 40.0f, 40.0f })
        {
            pressPoint = at;
            tile.mouseDown (syntheticMouse (tile, at, at));
        }
        void moveBy (float dx) { tile.mouseDrag (syntheticMouse (tile, pressPoint.translated (dx, 0.0f), pressPoint, 1, true)); }
        // The dragged flag is passed separately from the distance, so a test can play a release
        // that moved yet stayed below the drag threshold.
        void release (float dx, bool dragged)
        {
            tile.mouseUp (syntheticMouse (tile, pressPoint.translated (dx, 0.0f), pressPoint, 1, dragged));
        }
        void click()
        {
            press();
            release (0.0f, false);
        }

        // The names go through juce::File so that expected and reported paths have the same
        // platform form.
        static juce::StringArray paths (std::initializer_list<const char*> names)
        {
            juce::StringArray list;
            for (auto* name : names)
                list.add (juce::File ("/exports/take").getChildFile (name).getFullPathName());
            return list;
        }

        // Declared before the tile and so destroyed after it, which keeps the services valid for
        // the tile's whole life.
        FakeDesktop desktop;
        ExportFileTile tile;
        juce::StringArray statuses;
        juce::Point<float> pressPoint;
    };
}

// Pins the threshold from both sides, 5 px and 6 px, and checks that a drag uses up the press:
// further movement starts no second one and the release is not taken for a click.
TEST_F (ExportFileTileTest, SixPixelsStartOneDragAndItsReleaseRevealsNothing)
{
    tile.setContent ("Mix", "", paths ({ "mix.wav" }), {});
    press();
    moveBy (5.0f);
    EXPECT_TRUE (desktop.drags.empty()) << "5 px is not yet a drag";
    moveBy (6.0f);
    ASSERT_EQ (desktop.drags.size(), 1u);
    EXPECT_EQ (desktop.drags[0], paths ({ "mix.wav" }));
    moveBy (30.0f);
    EXPECT_EQ (desktop.drags.size(), 1u) << "one attempt per press";
    release (30.0f, true);

    EXPECT_TRUE (desktop.revealed.empty());
    EXPECT_EQ (statuses, juce::StringArray ("Dragging 1 export file."));
}

TEST_F (ExportFileTileTest, DragStatusCountsTheFiles)
{
    tile.setContent ("Stems", "", paths ({ "a.wav", "b.wav", "c.wav" }), {});
    press();
    moveBy (8.0f);
    EXPECT_EQ (statuses, juce::StringArray ("Dragging 3 export files."));
}

// A refused drag also uses up its press: the move to 20 px does not ask again and the release
// reveals nothing. Only a new mouseDown arms the next attempt.
TEST_F (ExportFileTileTest, RefusedDragReportsAndALaterPressRetries)
{
    tile.setContent ("Mix", "", paths ({ "mix.wav" }), {});
    desktop.dragsStart = false;
    press();
    moveBy (7.0f);
    moveBy (20.0f);
    release (20.0f, true);
    EXPECT_EQ (desktop.drags.size(), 1u);
    EXPECT_TRUE (desktop.revealed.empty());
    EXPECT_EQ (statuses, juce::StringArray ("Drag could not start. Try dragging again or reveal the folder."));

    desktop.dragsStart = true;
    press();
    moveBy (7.0f);
    EXPECT_EQ (desktop.drags.size(), 2u);
    EXPECT_EQ (statuses[1], "Dragging 1 export file.");
}

TEST_F (ExportFileTileTest, ClicksRevealTheFileOrTheFolderOfSeveral)
{
    tile.setContent ("Mix", "", paths ({ "mix.wav" }), {});
    EXPECT_EQ (tile.getNameLine(), "mix.wav");
    EXPECT_EQ (tile.getPlaceLine(), "take");
    click();
    ASSERT_EQ (desktop.revealed.size(), 1u);
    EXPECT_EQ (desktop.revealed[0], juce::File ("/exports/take/mix.wav"));
    EXPECT_EQ (statuses.joinIntoString ("|"), "Revealed mix.wav");

    tile.setContent ("Two", "", paths ({ "a.wav", "b.wav" }), {});
    EXPECT_EQ (tile.getNameLine(), "2 files");
    EXPECT_EQ (tile.getPlaceLine(), juce::File ("/exports/take").getFullPathName());
    click();
    ASSERT_EQ (desktop.revealed.size(), 2u);
    EXPECT_EQ (desktop.revealed[1], juce::File ("/exports/take"));
    EXPECT_EQ (statuses[1], "Revealed take");

    // A release after the pointer moved (below the drag threshold) is no click.
    press();
    moveBy (3.0f);
    release (3.0f, true);
    EXPECT_EQ (desktop.revealed.size(), 2u);
}

// A folder tile has no files to drag, so movement does not cancel its click: even a release 40 px
// away reveals the folder.
TEST_F (ExportFileTileTest, FolderTileRevealsEvenAfterMovement)
{
    const juce::File folder ("/exports/take/stems-1");
    tile.setContent ("Stem Folder", "", {}, folder);
    EXPECT_EQ (tile.getFooterText(), "Click to reveal");
    EXPECT_EQ (tile.getNameLine(), "stems-1");
    EXPECT_EQ (tile.getPlaceLine(), "take");

    press();
    moveBy (40.0f);
    release (40.0f, true);
    EXPECT_TRUE (desktop.drags.empty());
    ASSERT_EQ (desktop.revealed.size(), 1u);
    EXPECT_EQ (desktop.revealed[0], folder);
    EXPECT_EQ (statuses, juce::StringArray ("Revealed stems-1"));
}

// With neither files nor a folder, presses, drags and clicks reach neither the desktop nor the
// status callback.
TEST_F (ExportFileTileTest, EmptyTileIgnoresEverything)
{
    tile.setContent ("Arrangement MIDI", "Render MIDI first.", {}, {});
    EXPECT_EQ (tile.getFooterText(), "Render first");
    press();
    moveBy (20.0f);
    release (20.0f, true);
    click();
    EXPECT_TRUE (desktop.drags.empty());
    EXPECT_TRUE (desktop.revealed.empty());
    EXPECT_TRUE (statuses.isEmpty());

    // Without a status callback a full tile still works.
    tile.onStatusMessage = nullptr;
    tile.setContent ("Mix", "", paths ({ "mix.wav" }), {});
    click();
    EXPECT_EQ (desktop.revealed.size(), 1u);
}

TEST (ExportFileTileLayout, WellAndLinesFollowTheTileHeight)
{
    struct Case
    {
        float height, well, nameLine, placeLine;
    };
    // From 156 to 104 px the well loses the full 52 px (60 to 8), so the rest of the tile takes a
    // fixed 96 px. At 78 px that would give -18, and the well stops at 0. The name and place lines
    // vanish once the well cannot hold them.
    for (const auto& c : { Case { 156.0f, 60.0f, 18.0f, 22.0f }, Case { 104.0f, 8.0f, 0.0f, 0.0f },
                           Case { 78.0f, 0.0f, 0.0f, 0.0f } })
    {
        const auto areas = ExportFileTile::layoutFor ({ 0.0f, 0.0f, 253.0f, c.height });
        EXPECT_EQ (areas.title.getHeight(), 18.0f) << c.height;
        EXPECT_EQ (areas.well.getHeight(), c.well) << c.height;
        EXPECT_EQ (areas.nameLine.getHeight(), c.nameLine) << c.height;
        EXPECT_EQ (areas.placeLine.getHeight(), c.placeLine) << c.height;
        EXPECT_EQ (areas.well.getWidth(), 253.0f - 28.0f) << c.height;
    }

    // Below 96 px the footer shrinks after the well is gone, while title and subtitle keep their
    // 18 and 28 px.
    const auto stemTile = ExportFileTile::layoutFor ({ 0.0f, 0.0f, 186.0f, 78.0f });
    EXPECT_EQ (stemTile.subtitle.getHeight(), 28.0f);
    EXPECT_EQ (stemTile.footer.getHeight(), 8.0f) << "the footer gets what is left";
}
