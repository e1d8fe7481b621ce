/*
 * Tests the plugin editor where its life or its input is cut short: closing with a dialog or a
 * drag open, a locked control, odd menu results, repeated opening during playback. The fixture
 * owns `processor` and `editor`; resetting `editor` closes the window while the processor lives
 * on, so its state can still be read afterwards. Parameters are set on the processor, and `tick`
 * lets the editor's refresh catch up.
 */
#include "EditorTestSupport.h"

#include "SampleTestSupport.h"

using Access = EditorTestAccess;
using Editor = TolvaneAudioProcessorEditor;
using Bank = TolvaneAudioProcessor::DrumBank;

TEST_F (EditorFixture, DialogsCloseWithTheEditor)
{
    // The SafePointer does not own the dialog; it turns null when the dialog is deleted, which
    // here is left to the editor.
    juce::Component::SafePointer<juce::DialogWindow> dialog (new juce::DialogWindow ("Export WAV & MIDI", juce::Colours::black, true, false));
    Access::trackDialog (*editor, dialog.getComponent());
    ASSERT_NE (dialog.getComponent(), nullptr);

    editor.reset();
    EXPECT_EQ (dialog.getComponent(), nullptr);
}

TEST_F (EditorFixture, LoadToLaneNeedsASelectedSampleAndNoPendingGeneration)
{
    tolvane::SamplePoint point;
    point.id = 4242;
    point.name = "Kick One";
    point.path = "/samples/kick-one.wav";
    SampleLibraryTestAccess::setPoints (*processor, { point });
    auto& loadToLane = Access::loadToLaneButton (*editor);

    tick();
    EXPECT_FALSE (loadToLane.isEnabled()) << "no sample selected";

    editor->handleSpaceSelection (4242, false);
    // No tick runs between the calls from here on, so selection and lock must each update the
    // button directly.
    EXPECT_TRUE (loadToLane.isEnabled());

    editor->updateGenerationEditLock (true);
    EXPECT_FALSE (loadToLane.isEnabled()) << "a generation is pending";
    editor->updateGenerationEditLock (false);
    EXPECT_TRUE (loadToLane.isEnabled());

    editor->handleSpaceSelection (-1, false);
    editor->updateGenerationEditLock (false);
    EXPECT_FALSE (loadToLane.isEnabled()) << "unlocking does not enable it without a selection";
}

TEST_F (EditorFixture, WebsiteIsTheBuildConstantAndTheMenuNeverStartsABrowserInTests)
{
    EXPECT_EQ (Editor::getMakerWebsiteHostName(), "tolvane.com");

    // The state the user loads cannot point the menu elsewhere.
    processor->getValueTreeState().state.setProperty ("website", "https://example.invalid", nullptr);

    editor->handlePluginSettingsMenuResult (0);
    // Neither a dismissed menu (0) nor an unused id (7) may launch anything; 2 is the website
    // item.
    editor->handlePluginSettingsMenuResult (7);
    EXPECT_TRUE (launchedUrls.isEmpty());

    editor->handlePluginSettingsMenuResult (2);
    ASSERT_EQ (launchedUrls.size(), 1);
    EXPECT_EQ (launchedUrls[0], Editor::getMakerWebsiteUrl().toString (false));
}

TEST_F (EditorFixture, ClosingTheEditorMidDragEndsTheDragsUndoStep)
{
    auto& decay = Access::lanes (*editor, Bank::Core).soundKnobs[0][3];
    const float decayBefore = parameterValue ("lane0_decay");
    beginSliderDrag (decay, 20, 3.0f);
    const float decayAfterDrag = parameterValue ("lane0_decay");
    // Stops the test if the knob did not move, since the undo checks below would then prove
    // nothing.
    ASSERT_GT (decayAfterDrag, decayBefore);

    editor.reset(); // the window closes while the knob is held

    // A later step must be recorded on its own: the drag's transaction is closed.
    setParameter ("lane1_tone", 0.2f);
    processor->captureUndoSnapshot();
    setParameter ("lane1_tone", 0.9f);
    processor->undoStateChange();
    EXPECT_NEAR (parameterValue ("lane1_tone"), 0.2f, 1e-4);
    EXPECT_NEAR (parameterValue ("lane0_decay"), decayAfterDrag, 1e-4);

    // The first undo took back 0.9 to 0.2; this one must reach the state from before the drag.
    processor->undoStateChange();
    EXPECT_NEAR (parameterValue ("lane0_decay"), decayBefore, 1e-4) << "the drag is one undo step of its own";
}

TEST_F (EditorFixture, ManyEditorsOverAPlayingProcessorChangeNothing)
{
    editor.reset();
    processor->prepareToPlay (44100.0, 512);
    processor->setStandaloneTransportRunning (true);
    juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;

    processor->processBlock (buffer, midi);
    // The baseline is taken after one block, so whatever the first playing block writes to the
    // state is already in it.
    const auto before = processor->getValueTreeState().copyState().toXmlString();

    for (int i = 0; i < 50; ++i)
    {
        openEditor();
        tick (2);
        buffer.clear();
        processor->processBlock (buffer, midi);
        editor.reset();
    }

    EXPECT_EQ (processor->getValueTreeState().copyState().toXmlString(), before);
    EXPECT_FALSE (processor->canUndoStateChange());
}
