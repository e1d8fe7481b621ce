/*
 * Takes pictures of the two export dialogs before and after a change and compares chosen pixels,
 * so a state that is stored but never painted makes a test fail. Both tests run the same path:
 * construct the dialog on a prepared processor, take a picture, drive the dialog's own controls,
 * take another. The pictures are compared as read back from their files, so the saved images are
 * checked along with the painting.
 */
#include "ExportDialogTestSupport.h"

using Access = ExportDialogTestAccess;
using MidiOutputMap = TolvaneAudioProcessor::MidiOutputMap;

namespace
{
    class ExportDialogSnapshotTest : public ::testing::Test
    {
    protected:
        void SetUp() override { processor.setExportFolder (scratch.folder.getChildFile ("exports")); }

        // Saves the dialog's picture and returns it as read back from the file.
        static juce::Image snapshot (juce::Component& dialog, const juce::String& name)
        {
            const auto file = saveSnapshot (dialog, name);
            EXPECT_TRUE (file.existsAsFile()) << name;
            return juce::ImageFileFormat::loadFrom (file);
        }

        static juce::Colour pixelAt (const juce::Image& image, juce::Point<int> p) { return image.getPixelAt (p.x, p.y); }

        // Declared before the processor and so destroyed after it: the folder is deleted once the
        // object that exports into it is gone.
        ScratchFolder scratch;
        TolvaneAudioProcessor processor;
    };
}

TEST_F (ExportDialogSnapshotTest, ExportDialogFreshThenAfterAMixAndSeventeenStems)
{
    ExportDialogContent dialog (processor);
    const auto fresh = snapshot (dialog, "export-dialog-fresh");
    ASSERT_EQ (fresh.getBounds(), dialog.getLocalBounds());

    processor.setShadowEnabled (true);
    Access::renderMix (dialog).onClick();
    Access::renderStems (dialog).onClick();
    // The status text is printed on failure because a failed render reports its reason there.
    ASSERT_EQ (Access::stemTiles (dialog).size(), 17u) << textOf (Access::statusLine (dialog));
    const auto rendered = snapshot (dialog, "export-dialog-mix-and-stems");

    // The mix tile's well appears once it holds a file; the stem grid fills the area under the tiles.
    const auto well = ExportFileTile::layoutFor (Access::mixTile (dialog).getLocalBounds().toFloat()).well;
    const auto wellPoint = Access::mixTile (dialog).getPosition() + well.getCentre().toInt();
    EXPECT_NE (pixelAt (fresh, wellPoint), pixelAt (rendered, wellPoint));
    // The offset lands inside the first stem tile, which fills 186 by 78 pixels from the grid's
    // origin.
    const auto stemPoint = Access::stemViewport (dialog).getPosition() + juce::Point<int> (40, 30);
    EXPECT_NE (pixelAt (fresh, stemPoint), pixelAt (rendered, stemPoint));
}

TEST_F (ExportDialogSnapshotTest, MidiDialogFreshOnCustomAndOnAnotherMap)
{
    processor.setMidiOutputMap (MidiOutputMap::Tr808);
    MidiDialogContent dialog (processor);
    const auto dimmed = snapshot (dialog, "midi-dialog-fresh-tr808");

    Access::mapBox (dialog).setSelectedId (4, juce::sendNotificationSync);
    Access::noteBox (dialog, 0).setSelectedId (39, juce::sendNotificationSync);
    const auto custom = snapshot (dialog, "midi-dialog-custom");

    // The RUMBLE label is dimmed on TR-808 and full on Custom.
    const auto label = Access::targetLabel (dialog, 8).getBounds();
    int brighter = 0;
    // Both pictures are read at the same places, in the label's first 50 columns. A pixel counts
    // when its green rose by more than 20 levels, and more than 10 such pixels are required, so a
    // few stray differences do not pass for brighter text.
    for (int x = label.getX(); x < label.getX() + 50; ++x)
        for (int y = label.getY(); y < label.getBottom(); ++y)
            brighter += custom.getPixelAt (x, y).getGreen() > dimmed.getPixelAt (x, y).getGreen() + 20 ? 1 : 0;
    EXPECT_GT (brighter, 10);
}
