/*
 * Drives the MIDI dialog against a real processor and checks its layout, which controls are live,
 * the notes it stores and the texts it shows. The fixture sets the processor's map and custom
 * notes first and only then builds the dialog, so the tests see how stored state is picked up.
 * From there a test changes a combo box or fires a button synchronously and reads the outcome from
 * the processor and the status line.
 */
#include "ExportDialogTestSupport.h"

#include "views/EditorPalette.h"
#include "views/InkContrast.h"

using Access = ExportDialogTestAccess;
using MidiOutputMap = TolvaneAudioProcessor::MidiOutputMap;

namespace
{
    class MidiDialogTest : public ::testing::Test
    {
    protected:
        // Starts on a fixed map, so the custom targets begin disabled, with two stored notes that
        // must show all the same: target 2 holds 50 and target 8 holds 30. The true flag selects
        // the separate target 8 rather than one of the lanes.
        void SetUp() override
        {
            processor.setExportFolder (scratch.folder.getChildFile ("exports"));
            processor.setMidiOutputMap (MidiOutputMap::Tr909);
            processor.setCustomMidiOutputNote (2, 50, false);
            processor.setCustomMidiOutputNote (8, 30, true);
            dialog = std::make_unique<MidiDialogContent> (processor);
            dialog->setDesktopServices (desktop.services());
        }

        void expectTargets (bool enabled, float alpha)
        {
            for (size_t i = 0; i < (size_t) MidiDialogContent::numTargets; ++i)
            {
                auto& label = Access::targetLabel (*dialog, i);
                auto& box = Access::noteBox (*dialog, i);
                EXPECT_EQ (label.isEnabled(), enabled) << i;
                EXPECT_EQ (box.isEnabled(), enabled) << i;
                EXPECT_NEAR (box.getAlpha(), alpha, 1.0f / 255.0f) << i; // stored in 8 bits
                // The caption dims by its colour and still reads 3:1 on the card (a disabled label draws at
                // half its colour's alpha).
                EXPECT_EQ (label.getAlpha(), 1.0f) << i;
                // The ink is blended over the card before measuring, so the ratio compares the
                // colours as drawn. The card itself is the dock fill laid over the background.
                const auto card = tolvane::palette::backgroundColour.overlaidWith (tolvane::palette::dockFillColour);
                const auto ink = label.findColour (juce::Label::textColourId).withMultipliedAlpha (enabled ? 1.0f : 0.5f);
                EXPECT_GE (tolvane::ink::contrastRatio (card.overlaidWith (ink), card), 3.0f) << i;
                // Ids are the note plus one because a combo box uses id 0 for no selection: note 0
                // is id 1 and note 127 is id 128.
                EXPECT_EQ (box.getSelectedId(), processor.getCustomMidiOutputNote ((int) i, i == 8) + 1) << i;
            }
        }

        ScratchFolder scratch;
        TolvaneAudioProcessor processor;
        FakeDesktop desktop;
        // Declared last, so it is destroyed before the processor and the fake desktop it was
        // given.
        std::unique_ptr<MidiDialogContent> dialog;
    };

    using Bounds = juce::Rectangle<int>;
}

TEST_F (MidiDialogTest, BoundsAtTheDefaultSize)
{
    auto& d = *dialog;
    std::vector<std::pair<juce::Component*, Bounds>> expected {
        { &Access::midiToggle (d), { 34, 106, 136, 30 } },   { &Access::mapBox (d), { 180, 106, 128, 30 } },
        { &Access::channelBox (d), { 318, 106, 80, 30 } },   { &Access::setFolder (d), { 408, 106, 84, 30 } },
        { &Access::openFolder (d), { 500, 106, 96, 30 } },   { &Access::folderLine (d), { 34, 144, 632, 20 } },
        { &Access::customMapLabel (d), { 34, 174, 632, 16 } }, { &Access::customHint (d), { 34, 190, 632, 18 } },
        { &Access::exportMidi (d), { 34, 436, 132, 34 } },   { &Access::midiTile (d), { 34, 480, 632, 104 } },
        { &Access::statusLine (d), { 34, 608, 546, 28 } },   { &Access::close (d), { 586, 608, 80, 28 } },
    };
    // Three columns of 204 with gaps of 10 span the same 34 to 666 as the full-width rows: 462 +
    // 204 = 666. With three rows this grid covers at most nine targets.
    const int columns[] { 34, 248, 462 };
    const int rows[] { 218, 274, 330 };
    for (size_t i = 0; i < (size_t) MidiDialogContent::numTargets; ++i)
    {
        expected.push_back ({ &Access::targetLabel (d, i), { columns[i % 3], rows[i / 3], 204, 14 } });
        expected.push_back ({ &Access::noteBox (d, i), { columns[i % 3], rows[i / 3] + 18, 204, 26 } });
    }

    EXPECT_EQ (d.getWidth(), 700);
    EXPECT_EQ (d.getHeight(), 720);
    for (const auto& [component, bounds] : expected)
        EXPECT_EQ (component->getBounds(), bounds) << component->getBounds().toString();
}

TEST_F (MidiDialogTest, CustomTargetsFollowTheMap)
{
    expectTargets (false, 0.45f);
    EXPECT_EQ (Access::noteBox (*dialog, 2).getSelectedId(), 51) << "stored notes show while dimmed";
    EXPECT_EQ (textOf (Access::customHint (*dialog)),
               "Choose Custom above to unlock per-lane MIDI routing for external hardware.");
    // The captions keep their lane's hue (RUMBLE's green), made legible where needed.
    const auto expectHue = [this] (size_t target, juce::Colour colour) {
        // Only the hue is compared, since making a caption legible may change its brightness; 0.05
        // is 18 degrees of the colour circle.
        EXPECT_NEAR (Access::targetLabel (*dialog, target).findColour (juce::Label::textColourId).getHue(), colour.getHue(), 0.05f)
            << target;
    };
    expectHue (8, juce::Colour (0xff4ade80));
    expectHue (0, TolvaneAudioProcessor::getLaneDescriptors()[0].colour.brighter (0.15f));

    // The targets are enabled before the status line names the map.
    struct EnablementProbe : juce::ComponentListener
    {
        explicit EnablementProbe (juce::Label& s) : status (s) {}
        // Copies the status text at the very moment the box changes state, which is what reveals
        // the order of the two updates.
        void componentEnablementChanged (juce::Component&) override { seen.add (status.getText()); }
        juce::Label& status;
        juce::StringArray seen;
    } probe (Access::statusLine (*dialog));
    const auto initialStatus = textOf (Access::statusLine (*dialog));
    Access::noteBox (*dialog, 0).addComponentListener (&probe);

    Access::mapBox (*dialog).setSelectedId (4, juce::sendNotificationSync);
    // The probe is a local while the dialog belongs to the fixture and outlives it, so it must be
    // detached before the test ends.
    Access::noteBox (*dialog, 0).removeComponentListener (&probe);
    // One entry, holding the old text, shows both that the box changed state exactly once and that
    // it did so before the status line was rewritten.
    EXPECT_EQ (probe.seen, juce::StringArray (initialStatus));
    EXPECT_EQ (textOf (Access::statusLine (*dialog)), "MIDI map set to Custom.");
    EXPECT_EQ (textOf (Access::customHint (*dialog)),
               "Route each Meridune lane to the exact MIDI note your external machine expects.");
    expectTargets (true, 1.0f);

    Access::mapBox (*dialog).setSelectedId (1, juce::sendNotificationSync);
    expectTargets (false, 0.45f);
}

TEST_F (MidiDialogTest, NoteBoxesStoreTheirTargetsNote)
{
    // A second dialog is built here because the fixture's own one was constructed while the map
    // was still Tr909.
    processor.setMidiOutputMap (MidiOutputMap::Custom);
    MidiDialogContent custom (processor);

    Access::noteBox (custom, 0).setSelectedId (38 + 1, juce::sendNotificationSync);
    EXPECT_EQ (processor.getCustomMidiOutputNote (0, false), 38);
    EXPECT_EQ (textOf (Access::statusLine (custom)), "THUMP routed to D1.");

    // Target 8 comes right after lane 7, so the neighbour's note is read first to show that it is
    // left alone.
    const auto textureNote = processor.getCustomMidiOutputNote (7, false);
    Access::noteBox (custom, 8).setSelectedId (41 + 1, juce::sendNotificationSync);
    EXPECT_EQ (processor.getCustomMidiOutputNote (8, true), 41);
    EXPECT_EQ (processor.getCustomMidiOutputNote (7, false), textureNote) << "RUMBLE is its own target";
    EXPECT_EQ (textOf (Access::statusLine (custom)), "RUMBLE routed to F1.");
    EXPECT_EQ (MidiDialogContent::customMidiTargetName (8), "RUMBLE");
    EXPECT_EQ (MidiDialogContent::customMidiTargetName (12), "TEXTURE");

    auto& box = Access::noteBox (custom, 4);
    ASSERT_EQ (box.getNumItems(), 128);
    // The octave is the note divided by 12, less 2: 127 / 12 gives 10, so octave 8, and the
    // remainder 7 is G.
    EXPECT_EQ (box.getItemText (0), "C-2 (0)");
    EXPECT_EQ (box.getItemId (0), 1);
    EXPECT_EQ (box.getItemText (36), "C1 (36)");
    EXPECT_EQ (box.getItemText (127), "G8 (127)");
    EXPECT_EQ (box.getItemId (127), 128);
    EXPECT_EQ (box.getTooltip(), "Choose the outgoing MIDI note for TICK when the Custom map is active.");
    EXPECT_EQ (box.getItemTooltipForEntry (61, "C3 (60)"),
               "C3 (60). Choose the outgoing MIDI note for TICK when the Custom map is active.");
}

TEST_F (MidiDialogTest, ExportMidiAndFreshState)
{
    auto& tile = Access::midiTile (*dialog);
    EXPECT_EQ (tile.getFooterText(), "Render first");
    EXPECT_EQ (textOf (Access::statusLine (*dialog)),
               "Enable hardware MIDI out, choose a preset or custom note map, then export arrangement MIDI.");

    Access::exportMidi (*dialog).onClick();
    ASSERT_EQ (tile.getFiles().size(), 1);
    const juce::File file (tile.getFiles()[0]);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (tile.getFooterText(), "Drag from this tile");
    EXPECT_EQ (tile.getNameLine(), file.getFileName());
    EXPECT_EQ (tile.getPlaceLine(), "exports");
    EXPECT_EQ (textOf (Access::statusLine (*dialog)), "Exported MIDI: " + file.getFileName());

    // A factory that returns no stream makes the second export fail; the tile must then go on
    // offering the file from the first one.
    processor.setExportStreamFactory ([] (const juce::File&) { return std::unique_ptr<juce::OutputStream>(); });
    Access::exportMidi (*dialog).onClick();
    EXPECT_TRUE (textOf (Access::statusLine (*dialog)).startsWith ("Could not")) << textOf (Access::statusLine (*dialog));
    EXPECT_EQ (tile.getFiles(), juce::StringArray (file.getFullPathName()));
}
