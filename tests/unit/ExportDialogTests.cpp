/*
 * Drives the export dialog without a window: the tests call its button handlers, send synthetic
 * mouse events to its tiles and read back bounds, labels and processor settings. A fake desktop
 * records reveals and holds the folder chooser's answer until a test delivers it. Work takes
 * effect at once except for the release of a chooser, which needs the message loop to run. Stem
 * layouts are fed from made-up paths, while the mix and MIDI tests write real files into a scratch
 * folder.
 */
#include "ExportDialogTestSupport.h"

using Access = ExportDialogTestAccess;

namespace
{
    class ExportDialogTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Set before the dialog is constructed, because the constructor already reads the
            // export folder for its folder line and creates it when missing.
            processor.setExportFolder (scratch.folder.getChildFile ("exports"));
            dialog = std::make_unique<ExportDialogContent> (processor);
            // Replaces the real desktop before any click, so no test opens a file browser or a
            // native chooser.
            dialog->setDesktopServices (desktop.services());
        }

        // Builds paths numbered from 1, so index 2 gives "/exports/stems/Lane 3.wav". Nothing is
        // written to disk.
        static juce::StringArray stemPaths (int count, const juce::String& prefix = "Lane")
        {
            juce::StringArray paths;
            for (int i = 0; i < count; ++i)
                paths.add ("/exports/stems/" + prefix + " " + juce::String (i + 1) + ".wav");
            return paths;
        }

        ScratchFolder scratch;
        TolvaneAudioProcessor processor;
        FakeDesktop desktop;
        // Declared last and so destroyed first: the dialog refers to the processor and calls into
        // the fake desktop, and both must still exist while it goes away.
        std::unique_ptr<ExportDialogContent> dialog;
    };

    using Bounds = juce::Rectangle<int>;
}

TEST_F (ExportDialogTest, BoundsAtTheDefaultSize)
{
    // Stems are shown first because the heading and the viewport are hidden while the list is
    // empty, and the loop below expects every listed component to be visible.
    Access::showRenderedStems (*dialog, stemPaths (3));
    auto& d = *dialog;
    // The rows span x 38 to 822, which is the width of 860 less 38 on either side. The three tiles
    // share those 784 pixels with two gaps of 12: 784 - 24 = 760 does not divide by three, so the
    // widths are 253, 253 and 254 and the last tile ends exactly at 822.
    const std::vector<std::pair<juce::Component*, Bounds>> expected {
        { &Access::midiToggle (d), { 38, 104, 150, 30 } },     { &Access::mapBox (d), { 198, 104, 148, 30 } },
        { &Access::channelBox (d), { 356, 104, 88, 30 } },     { &Access::setFolder (d), { 454, 104, 92, 30 } },
        { &Access::openFolder (d), { 554, 104, 104, 30 } },    { &Access::folderLine (d), { 38, 134, 784, 16 } },
        { &Access::renderMix (d), { 38, 200, 132, 42 } },      { &Access::renderStems (d), { 180, 200, 132, 42 } },
        { &Access::exportMidi (d), { 322, 200, 132, 42 } },    { &Access::mixTile (d), { 38, 254, 253, 156 } },
        { &Access::stemFolderTile (d), { 303, 254, 253, 156 } }, { &Access::midiTile (d), { 568, 254, 254, 156 } },
        { &Access::stemsHeading (d), { 38, 420, 784, 18 } },   { &Access::stemViewport (d), { 38, 444, 784, 78 } },
        { &Access::statusLine (d), { 38, 522, 690, 32 } },     { &Access::close (d), { 738, 522, 84, 32 } },
    };

    EXPECT_EQ (d.getWidth(), 860);
    EXPECT_EQ (d.getHeight(), 636);
    // A whole row of stem tiles shows above the status line.
    EXPECT_GE (Access::stemViewport (d).getHeight(), Access::stemTiles (d)[0]->getHeight());
    // The two meet without a gap: the viewport ends at 444 + 78 = 522, where the status line
    // begins. One more pixel of viewport height would overlap it.
    EXPECT_LE (Access::stemViewport (d).getBottom(), Access::statusLine (d).getY());
    for (const auto& [component, bounds] : expected)
    {
        EXPECT_EQ (component->getBounds(), bounds) << component->getName() << " " << component->getBounds().toString();
        EXPECT_TRUE (component->isVisible());
    }
}

TEST_F (ExportDialogTest, SeventeenStemsFillAFourColumnGrid)
{
    Access::showRenderedStems (*dialog, stemPaths (17));
    auto tiles = Access::stemTiles (*dialog);
    ASSERT_EQ (tiles.size(), 17u);

    // Four tiles of 186 and three gaps of 10 make 774, which leaves 10 of the viewport's 784
    // pixels beside the grid and keeps the horizontal scroll bar away.
    EXPECT_EQ (Access::stemContainer (*dialog).getBounds().getWidth(), 774);
    // Seventeen tiles need five rows: 5 * 78 plus 4 gaps of 10 is 430, with no gap after the last
    // row.
    EXPECT_EQ (Access::stemContainer (*dialog).getHeight(), 430);
    EXPECT_EQ (Access::stemViewport (*dialog).getHeight(), 78);
    EXPECT_TRUE (Access::stemViewport (*dialog).canScrollVertically());
    EXPECT_FALSE (Access::stemViewport (*dialog).isHorizontalScrollBarShown());
    // Column and row steps are tile size plus gap, 196 and 88. Index 3 ends the first row at x = 3
    // * 196 = 588, index 4 starts the next at y = 88, and index 16 sits alone at y = 4 * 88 = 352.
    EXPECT_EQ (tiles[3]->getBounds(), Bounds (588, 0, 186, 78));
    EXPECT_EQ (tiles[4]->getBounds(), Bounds (0, 88, 186, 78));
    EXPECT_EQ (tiles[16]->getBounds(), Bounds (0, 352, 186, 78)) << "5 rows";
    // Tiles 0 and 8 share an accent while the neighbours 0 and 1 differ, so accents repeat along
    // the grid rather than being unique.
    EXPECT_EQ (tiles[8]->getAccent(), tiles[0]->getAccent());
    EXPECT_NE (tiles[1]->getAccent(), tiles[0]->getAccent());

    EXPECT_EQ (tiles[2]->getTitle(), "Lane 3");
    EXPECT_EQ (tiles[2]->getFiles(), juce::StringArray ("/exports/stems/Lane 3.wav"));
    EXPECT_EQ (tiles[2]->getRevealTarget(), juce::File ("/exports/stems/Lane 3.wav"));
    // The folder tile reveals the directory that holds the stems, not one of the files.
    EXPECT_EQ (Access::stemFolderTile (*dialog).getRevealTarget(), juce::File ("/exports/stems"));
    EXPECT_EQ (textOf (Access::statusLine (*dialog)), "Rendered 17 stem files.");

    // A stem tile reports into the status line like the others.
    tiles[5]->mouseDown (syntheticMouse (*tiles[5], { 10, 10 }, { 10, 10 }));
    tiles[5]->mouseUp (syntheticMouse (*tiles[5], { 10, 10 }, { 10, 10 }));
    EXPECT_EQ (textOf (Access::statusLine (*dialog)), "Revealed Lane 6.wav");
    ASSERT_EQ (desktop.revealed.size(), 1u);

    // A second export leaves none of the first tiles.
    Access::showRenderedStems (*dialog, stemPaths (2, "Second"));
    auto& container = Access::stemContainer (*dialog);
    ASSERT_EQ (container.getNumChildComponents(), 2);
    for (auto* child : container.getChildren())
        EXPECT_TRUE (static_cast<ExportFileTile*> (child)->getTitle().startsWith ("Second"));
    // One row is one tile high, so the container has to shrink from 430 back to 78.
    EXPECT_EQ (container.getHeight(), 78);
}

TEST_F (ExportDialogTest, AnEmptyStemListShowsNoGrid)
{
    // Four stems are shown first, so the empty list has to take down an existing grid and not
    // merely leave a fresh dialog as it was.
    Access::showRenderedStems (*dialog, stemPaths (4));
    Access::showRenderedStems (*dialog, {});
    EXPECT_EQ (textOf (Access::statusLine (*dialog)), "Rendered 0 stem files.");
    EXPECT_EQ (Access::stemFolderTile (*dialog).getFooterText(), "Render first");
    EXPECT_FALSE (Access::stemsHeading (*dialog).isVisible());
    EXPECT_FALSE (Access::stemViewport (*dialog).isVisible());
    EXPECT_EQ (Access::stemContainer (*dialog).getNumChildComponents(), 0);
    EXPECT_TRUE (Access::stemContainer (*dialog).getBounds().isEmpty());
}

TEST_F (ExportDialogTest, RenderMixFillsItsTileAndAFailureKeepsIt)
{
    EXPECT_EQ (Access::mixTile (*dialog).getFooterText(), "Render first");
    Access::renderMix (*dialog).onClick();

    // A copy of the list, kept to compare with the tile after the failing render below.
    const auto files = Access::mixTile (*dialog).getFiles();
    ASSERT_EQ (files.size(), 1);
    const juce::File mix (files[0]);
    EXPECT_TRUE (mix.existsAsFile());
    EXPECT_EQ (mix.getParentDirectory(), scratch.folder.getChildFile ("exports"));
    EXPECT_EQ (textOf (Access::statusLine (*dialog)), "Rendered mix: " + mix.getFileName());
    EXPECT_EQ (Access::mixTile (*dialog).getFooterText(), "Drag from this tile");

    auto& tile = Access::mixTile (*dialog);
    tile.mouseDown (syntheticMouse (tile, { 30, 30 }, { 30, 30 }));
    tile.mouseUp (syntheticMouse (tile, { 30, 30 }, { 30, 30 }));
    ASSERT_EQ (desktop.revealed.size(), 1u);
    EXPECT_EQ (desktop.revealed[0], mix);
    EXPECT_EQ (textOf (Access::statusLine (*dialog)), "Revealed " + mix.getFileName());

    // A factory that returns no stream makes every later export fail when it opens its file, so no
    // damage to the disk or folder is needed.
    processor.setExportStreamFactory ([] (const juce::File&) { return std::unique_ptr<juce::OutputStream>(); });
    // The error names the file, stamped by the second: the click's may fall into the second before or after.
    juce::File ignored;
    juce::String errorBefore, errorAfter;
    // One direct export before the click and one after give the two names the click's error can
    // carry. If the first is stamped 100559 and the clock then moves on, the click is stamped
    // 100600 like the last one and matches errorAfter.
    ASSERT_FALSE (processor.exportFullArrangementWav (ignored, errorBefore));
    Access::renderMix (*dialog).onClick();
    const auto status = textOf (Access::statusLine (*dialog));
    ASSERT_FALSE (processor.exportFullArrangementWav (ignored, errorAfter));
    EXPECT_TRUE (errorBefore.isNotEmpty());
    EXPECT_TRUE (status == errorBefore || status == errorAfter) << status;
    EXPECT_EQ (Access::mixTile (*dialog).getFiles(), files) << "the earlier tile stays";
}

TEST_F (ExportDialogTest, ExportMidiFillsTheMidiTile)
{
    Access::exportMidi (*dialog).onClick();
    const auto files = Access::midiTile (*dialog).getFiles();
    ASSERT_EQ (files.size(), 1);
    EXPECT_TRUE (juce::File (files[0]).hasFileExtension ("mid"));
    EXPECT_EQ (textOf (Access::statusLine (*dialog)), "Exported MIDI: " + juce::File (files[0]).getFileName());
}

TEST_F (ExportDialogTest, MidiOutputControlsStoreAndReport)
{
    auto& d = *dialog;
    // The order matters, as all cases act on one dialog. JUCE calls back only when a toggle or a
    // combo box changes, so each step picks a value that differs from the current one: on before
    // off, map 2 before map 4.
    const std::vector<std::pair<std::function<void()>, juce::String>> cases {
        { [&] { Access::midiToggle (d).setToggleState (true, juce::sendNotificationSync); }, "Hardware MIDI output enabled." },
        { [&] { Access::midiToggle (d).setToggleState (false, juce::sendNotificationSync); }, "Hardware MIDI output disabled." },
        { [&] { Access::mapBox (d).setSelectedId (2, juce::sendNotificationSync); }, "MIDI map set to TR-808." },
        { [&] { Access::mapBox (d).setSelectedId (4, juce::sendNotificationSync); }, "MIDI map set to Custom." },
        { [&] { Access::channelBox (d).setSelectedId (5, juce::sendNotificationSync); }, "MIDI output channel set to Ch 5." },
    };
    for (const auto& [action, status] : cases)
    {
        action();
        EXPECT_EQ (textOf (Access::statusLine (d)), status);
    }
    // The processor is checked after the whole sequence, so these are the last values set: toggle
    // off, map 4 and channel 5.
    EXPECT_FALSE (processor.isMidiOutputEnabled());
    EXPECT_EQ (processor.getMidiOutputMap(), TolvaneAudioProcessor::MidiOutputMap::Custom);
    EXPECT_EQ (processor.getMidiOutputChannel(), 5);

    // A fresh dialog shows what the processor holds.
    ExportDialogContent second (processor);
    EXPECT_EQ (Access::mapBox (second).getSelectedId(), 4);
    EXPECT_EQ (Access::channelBox (second).getSelectedId(), 5);
    EXPECT_FALSE (Access::midiToggle (second).getToggleState());
}

TEST_F (ExportDialogTest, ItemTooltipsAndDescriptions)
{
    // The tooltip lookup takes an item's id, counted from 1, together with its text.
    EXPECT_EQ (Access::mapBox (*dialog).getItemTooltipForEntry (1, "GM / Drum Rack"),
               "GM / DRUM RACK. Maps lanes to a General MIDI or common drum-rack note layout.");
    EXPECT_EQ (Access::mapBox (*dialog).getItemTooltipForEntry (2, "TR-808"), "TR-808. Maps lanes to a TR-808-style note layout.");
    EXPECT_EQ (Access::channelBox (*dialog).getItemTooltipForEntry (16, "Ch 16"),
               "CH 16. Sends hardware MIDI output on channel 16.");
    // A map value of 4 and channels 0 and 17 lie just outside what can be described. They give an
    // empty text instead of a neighbour's description.
    EXPECT_EQ (midiOutputMapDescription (static_cast<TolvaneAudioProcessor::MidiOutputMap> (4)), "");
    EXPECT_EQ (midiChannelDescription (0), "");
    EXPECT_EQ (midiChannelDescription (17), "");
    EXPECT_EQ (Access::mapBox (*dialog).getNumItems(), 4);
    // This call takes an index counted from 0, so 15 is the sixteenth item.
    EXPECT_EQ (Access::channelBox (*dialog).getItemText (15), "Ch 16");
}

TEST_F (ExportDialogTest, SetFolderTakesOnlyAnExistingDirectory)
{
    const auto before = processor.getExportFolder();
    const auto initialStatus = textOf (Access::statusLine (*dialog));
    const auto plainFile = scratch.folder.getChildFile ("notes.txt");
    ASSERT_TRUE (plainFile.replaceWithText ("x"));

    // Two answers that must change nothing: the empty file, which is what a cancelled chooser
    // yields, and a path that exists but is not a directory.
    for (const auto& refused : { juce::File(), plainFile })
    {
        Access::setFolder (*dialog).onClick();
        EXPECT_TRUE (Access::holdsChooser (*dialog));
        desktop.answer (refused);
        runMessageLoop();
        EXPECT_FALSE (Access::holdsChooser (*dialog)) << "the chooser is released";
        EXPECT_EQ (processor.getExportFolder(), before);
        EXPECT_EQ (textOf (Access::statusLine (*dialog)), initialStatus);
    }

    const auto chosen = scratch.folder.getChildFile ("chosen");
    ASSERT_TRUE (chosen.createDirectory());
    Access::setFolder (*dialog).onClick();
    // Two refused rounds and this one make three launches, so every click opened a chooser even
    // after a refusal.
    EXPECT_EQ (desktop.chooserLaunches, 3);
    EXPECT_EQ (desktop.chooserFlags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories);
    desktop.answer (chosen);
    // The folder, its label and the status change within the answer itself, before the message
    // loop runs. Only the chooser's release is checked after it.
    EXPECT_EQ (processor.getExportFolder(), chosen);
    EXPECT_EQ (textOf (Access::folderLine (*dialog)), "Export Folder: " + chosen.getFullPathName());
    EXPECT_EQ (textOf (Access::statusLine (*dialog)), "Export folder updated.");
    runMessageLoop();
    EXPECT_FALSE (Access::holdsChooser (*dialog));

    Access::openFolder (*dialog).onClick();
    ASSERT_EQ (desktop.revealed.size(), 1u);
    EXPECT_EQ (desktop.revealed[0], chosen);
}

TEST_F (ExportDialogTest, AnswerOfAReplacedChooserIsIgnored)
{
    Access::setFolder (*dialog).onClick();
    // Moved out because the second launch overwrites the fake desktop's single slot. Calling it
    // directly later plays a chooser that answers after it was replaced.
    auto firstAnswer = std::move (desktop.pendingAnswer);
    Access::setFolder (*dialog).onClick();

    const auto chosen = scratch.folder.getChildFile ("late");
    ASSERT_TRUE (chosen.createDirectory());
    firstAnswer (chosen);
    runMessageLoop();
    // The late answer must neither set its folder nor release the newer chooser, so accepting any
    // answer while some chooser is open would fail here.
    EXPECT_NE (processor.getExportFolder(), chosen);
    EXPECT_TRUE (Access::holdsChooser (*dialog)) << "the second chooser is still waiting";
}

TEST_F (ExportDialogTest, OpeningCreatesAMissingExportFolder)
{
    const auto missing = scratch.folder.getChildFile ("not").getChildFile ("yet");
    processor.setExportFolder (missing);
    // Removes the folder in case setting it already created it, so that the dialog's constructor
    // is what has to bring it back.
    ASSERT_TRUE (missing.deleteRecursively());

    ExportDialogContent fresh (processor);
    EXPECT_TRUE (missing.isDirectory());
    EXPECT_EQ (textOf (Access::folderLine (fresh)), "Export Folder: " + missing.getFullPathName());
    EXPECT_EQ (textOf (Access::statusLine (fresh)),
               "Render first, then drag the file tiles or click them to reveal the files in Finder.");

    MidiDialogContent midi (processor);
    EXPECT_EQ (textOf (Access::folderLine (midi)), "Export Folder: " + missing.getFullPathName());
}
