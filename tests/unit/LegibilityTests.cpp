// Every glyph and caption reads against what is drawn behind it: the lane deck in every tint, with its buttons
// enabled and disabled, and the MIDI dialog with its routing map on and off. The window is drawn with and
// without a control's text; the pixels that differ are the text, and the strongest of them must stand 3:1 from
// the picture without it.
#include "EditorTestSupport.h"
#include "ExportDialogTestSupport.h"
#include "SampleTestSupport.h"

#include "views/InkContrast.h"

namespace
{
using Access = EditorTestAccess;
using Bank = TolvaneAudioProcessor::DrumBank;
using LockMode = TolvaneAudioProcessor::LaneLockMode;
using Category = tolvane::SampleCategory;

// The text's contrast: 0 when no pixel changes (nothing drawn), else the strongest pixel's ratio.
float textContrast (juce::Component& window, juce::Component& control)
{
    // The control's area is converted to window coordinates and the window is what gets drawn, so
    // the picture includes whatever lies behind the control and not just the control itself.
    const auto area = window.getLocalArea (&control, control.getLocalBounds());
    const auto snapshot = [&] { return window.createComponentSnapshot (area, true, 1.0f); };

    juce::Image with, without;
    if (auto* label = dynamic_cast<juce::Label*> (&control))
    {
        // The text is put back after the second picture, so the window is left as it was for the
        // next control and for the failure message, which quotes the text.
        const auto text = label->getText();
        with = snapshot();
        label->setText ({}, juce::dontSendNotification);
        without = snapshot();
        label->setText (text, juce::dontSendNotification);
    }
    else if (auto* button = dynamic_cast<juce::Button*> (&control))
    {
        const auto text = button->getButtonText();
        with = snapshot();
        button->setButtonText ({});
        without = snapshot();
        button->setButtonText (text);
    }
    else
    {
        // Only labels and buttons have a text that can be blanked here. Any other control is a
        // mistake in the test, and the 0 returned fails the caller's limit too.
        ADD_FAILURE() << "no text to measure";
        return 0.0f;
    }

    // The strongest pixel is used because the smoothed edges of a glyph are blends of ink and
    // background and would pull an average down. Alpha is set to 1 so that the ratio compares
    // plain colours.
    float strongest = 0.0f;
    for (int y = 0; y < with.getHeight(); ++y)
        for (int x = 0; x < with.getWidth(); ++x)
            if (const auto a = with.getPixelAt (x, y), b = without.getPixelAt (x, y); a != b)
                strongest = juce::jmax (strongest, tolvane::ink::contrastRatio (a.withAlpha (1.0f), b.withAlpha (1.0f)));
    return strongest;
}

juce::String describe (juce::Component& control)
{
    // The enabled state is part of the text, because a disabled control is drawn differently and a
    // failure may concern that look alone.
    if (auto* button = dynamic_cast<juce::Button*> (&control))
        return "\"" + button->getButtonText() + "\"" + (button->isEnabled() ? "" : " (disabled)");
    if (auto* label = dynamic_cast<juce::Label*> (&control))
        return "\"" + label->getText() + "\"" + (label->isEnabled() ? "" : " (disabled)");
    return control.getName();
}

// The GALAXY page with both lane decks; the library holds one sample per category.
class LaneDeckLegibility : public EditorFixture
{
protected:
    void SetUp() override
    {
        // The scan is stopped before the points are planted, so it cannot replace them while a
        // test is running.
        SampleLibraryTestAccess::stopScanThread (*processor);
        // Unknown has to be the last category for this loop to reach all the others, one sample
        // each.
        for (int c = 0; c < (int) Category::Unknown; ++c)
        {
            const auto file = folder.root.getChildFile ("sound" + juce::String (c) + ".wav");
            // Each file is a noise burst of 0.1 s that fades to about 5 percent, as exp (-3) is
            // 0.05. The seed is fixed per category, so the files are the same on every run.
            juce::Random random (c + 1);
            ASSERT_TRUE (sampletest::writeAudio (file, sampletest::render (0.1, [&random] (double t, int)
                                                 { return (random.nextFloat() - 0.5f) * (float) std::exp (-t * 30.0); })));
            tolvane::SamplePoint point;
            point.path = file.getFullPathName();
            // The id is derived from the path, so the path has to be set first. Tests later use
            // this id to assign and select the sample.
            point.id = tolvane::sampleIdFromPath (point.path);
            point.name = "sound " + juce::String (c);
            point.folder = folder.root.getFileName();
            point.category = (Category) c;
            points.push_back (point);
        }
        SampleLibraryTestAccess::setPoints (*processor, points);
        SampleLibraryTestAccess::setFolders (*processor, { folder.root.getFullPathName() });
        // The base set-up runs after the library has been filled, so the editor is used with all
        // the points already in place.
        EditorFixture::SetUp();
        // Shadow has to be enabled, because the deck check insists that the strips of both banks
        // are visible.
        setParameter ("shadow_enable", 1.0f);
        editor->selectPage (TolvaneAudioProcessorEditor::GALAXY);
        editor->refreshVisibleSamples (true);
        tick (30);
    }

    // Every glyph of every strip of both banks; failures name the state.
    void expectLegibleDeck (const juce::String& state)
    {
        for (auto bank : { Bank::Core, Bank::Shadow })
        {
            auto& strips = Access::lanes (*editor, bank);
            for (size_t lane = 0; lane < strips.pads.size(); ++lane)
            {
                // The controls have different types, so each is cast to a component pointer to let
                // one loop go over them all.
                for (juce::Component* control : { (juce::Component*) &strips.pads[lane], (juce::Component*) &strips.previousSampleButtons[lane],
                                                  (juce::Component*) &strips.assignSampleButtons[lane], (juce::Component*) &strips.nextSampleButtons[lane],
                                                  (juce::Component*) &strips.rerollButtons[lane], (juce::Component*) &strips.muteToggles[lane],
                                                  (juce::Component*) &strips.soloToggles[lane] })
                {
                    // A hidden or empty control would give a picture with nothing to compare. The
                    // assertion leaves this function but not the test that called it, so the
                    // remaining states are still checked.
                    ASSERT_TRUE (control->isVisible() && ! control->getBounds().isEmpty()) << describe (*control) << ", " << state;
                    // Contrast is expected and not asserted, so one weak glyph does not hide
                    // others in the same state. A control that draws no text scores 0 and fails as
                    // well.
                    EXPECT_GE (textContrast (*editor, *control), 3.0f)
                        << describe (*control) << " of " << (bank == Bank::Core ? "Core" : "Shadow") << " lane " << (int) lane << ", " << state;
                }
            }
        }
    }

    sampletest::TempFolder folder;
    // Kept beside the processor's own list so that a test can go through the samples by id and
    // category.
    std::vector<tolvane::SamplePoint> points;
};
} // namespace

TEST_F (LaneDeckLegibility, EveryGlyphReadsInEveryTintLockedAndUnlocked)
{
    // Without samples: the lanes' own tints, the browse buttons disabled.
    expectLegibleDeck ("no samples");
    saveSnapshot (*editor, "lane-deck-no-samples");

    // Each category's tint on every lane, a Galaxy selection enabling "+", unlocked and then locked.
    for (const auto& point : points)
    {
        for (auto bank : { Bank::Core, Bank::Shadow })
            for (int lane = 0; lane < tolvane::numLanes; ++lane)
            {
                // From the second category on, the lanes are still locked from the pass before.
                // The assignment has to succeed all the same, and the lock is taken off after it.
                ASSERT_TRUE (processor->assignSampleToLane (bank, point.id, lane)) << point.name;
                processor->setLaneLockMode (bank, lane, LockMode::Off);
            }
        Access::selectSample (*editor, point.id);
        // The ticks give the editor time to show the new samples, locks and selection before any
        // picture is taken.
        tick (2);
        const auto category = juce::String ((int) point.category);
        expectLegibleDeck ("category " + category + ", unlocked");
        if (point.category == Category::Kick)
            saveSnapshot (*editor, "lane-deck-kick-tint");

        for (auto bank : { Bank::Core, Bank::Shadow })
            for (int lane = 0; lane < tolvane::numLanes; ++lane)
                processor->setLaneLockMode (bank, lane, LockMode::Both);
        // Selecting -1 clears the Galaxy selection, so \"+\" is measured in its disabled look
        // together with the locked lanes.
        Access::selectSample (*editor, -1);
        tick (2);
        expectLegibleDeck ("category " + category + ", locked");
    }
}

TEST (MidiDialogLegibility, EveryCaptionReadsWithTheMapOnAndOff)
{
    ScratchFolder scratch;
    TolvaneAudioProcessor processor;
    // Exports are pointed at a scratch folder, so the dialog does not work with the user's own
    // export folder.
    processor.setExportFolder (scratch.folder.getChildFile ("exports"));
    for (auto map : { TolvaneAudioProcessor::MidiOutputMap::Tr909, TolvaneAudioProcessor::MidiOutputMap::Custom })
    {
        processor.setMidiOutputMap (map);
        // The map is set before the dialog is built, and each pass builds a new one, so the labels
        // start out in the state that belongs to the map.
        MidiDialogContent dialog (processor);
        const auto custom = map == TolvaneAudioProcessor::MidiOutputMap::Custom;
        for (size_t i = 0; i < (size_t) MidiDialogContent::numTargets; ++i)
        {
            auto& label = ExportDialogTestAccess::targetLabel (dialog, i);
            // Target labels are enabled for the custom map alone. Checking this first makes sure
            // that the two passes really measure both the enabled and the disabled look.
            EXPECT_EQ (label.isEnabled(), custom);
            // Disabled captions are held to the same 3:1, since the numbers of the fixed map still
            // have to be read even though they cannot be edited.
            EXPECT_GE (textContrast (dialog, label), 3.0f) << describe (label) << (custom ? ", custom map" : ", 909 map");
        }
        saveSnapshot (dialog, custom ? "midi-dialog-custom" : "midi-dialog-909");
    }
}
