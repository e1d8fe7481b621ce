// The beatbox tray's handlers over a real processor fed by test-driven audio blocks: the planet button,
// RECORD with its count-in, the capture length, and the import through a stand-in chooser.
#include "BeatboxTestSupport.h"
#include "EditorHandlerTestSupport.h"
#include "views/MeriduneImages.h"

namespace
{
using Capture = BeatboxTestAccess;
constexpr double rate = 44100.0;
constexpr int blockSize = 2205; // 40 blocks to a bar at 120 BPM
// At 120 BPM a beat is 22050 samples, so a bar of four beats is 88200, or 40 whole blocks. Bar
// lines therefore fall exactly on block edges, which the block counts in the tests rely on.
constexpr int barSamples = 88200;

// Only this callback is replaced; the port's other members keep their defaults. The handlers are
// thus told that they are not running in a standalone app.
StandaloneInputPort pluginHost()
{
    StandaloneInputPort port;
    port.isStandaloneApp = [] { return false; };
    return port;
}

class TrayHandlers : public HandlerEditorFixture
{
protected:
    // The base set-up has to come first, because the lines after it dereference the editor and the
    // processor. The take is built at the same rate the processor is prepared with, so its timing
    // holds when it is played back as input.
    void SetUp() override
    {
        HandlerEditorFixture::SetUp();
        Access::setStandaloneInput (*editor, pluginHost());
        playbacktest::prepare (*processor, rate, blockSize);
        take = beatboxtest::makeTake (rate, 120.0, 1, beatboxtest::backbeatGroove());
    }

    // Audio blocks with the take looped on the input, counted from the first block after RECORD.
    void render (int samples)
    {
        // The length is rounded up to whole blocks: asking for one sample still processes 2205.
        // The processor writes its output into this same buffer, so it is cleared on each pass;
        // otherwise channel 1, which gets no input here, would feed the last output back in.
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        for (int done = 0; done < samples; done += blockSize)
        {
            block.clear();
            // The modulo wraps the read position to the start of the take, so the take must not be
            // empty.
            for (int i = 0; i < blockSize; ++i)
                block.setSample (0, i, take[(size_t) ((inputPosition + i) % (int) take.size())]);
            inputPosition += blockSize;
            midi.clear();
            processor->processBlock (block, midi);
        }
    }

    std::vector<float> take;
    // Kept between calls to render, so a later call carries on in the take where the previous one
    // stopped instead of starting it again.
    int inputPosition = 0;
};
} // namespace

TEST_F (TrayHandlers, PlanetTogglesTheTrayOnlyWhileNoCaptureRuns)
{
    auto& planet = Access::planet (*editor);
    // State 1 is the count-in and state 2 the recording. The tray is closed at this point, so a
    // click that was not blocked would open it and fail the check.
    for (int state : { 1, 2 })
    {
        Capture::setCaptureState (*processor, state);
        planet.onClick();
        EXPECT_FALSE (Access::trayOpen (*editor)) << state;
    }
    Capture::setCaptureState (*processor, 0);
    planet.onClick();
    EXPECT_TRUE (Access::trayOpen (*editor));
    planet.onClick();
    EXPECT_FALSE (Access::trayOpen (*editor));
}

TEST_F (TrayHandlers, RecordCountsInOneBarRecordsFourAndIsTranscribedOnce)
{
    // The synchronous notification runs the change handler before the call returns, so the next
    // line can already read the new length. The item id is not the bar count: id 3 selects four
    // bars.
    Access::bars (*editor).setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (processor->getBeatboxCaptureBars(), 4);
    const int stepsBefore = countUndoSteps (*processor);

    Access::record (*editor).onClick();
    EXPECT_TRUE (Access::trayOpen (*editor)) << "RECORD opens the tray";
    render (blockSize);
    tick();
    EXPECT_EQ (processor->getBeatboxCaptureState(), 1);
    EXPECT_EQ (Access::record (*editor).getButtonText(), "STOP");
    tick (30);
    EXPECT_TRUE (Access::record (*editor).isVisible());
    saveSnapshot (*editor, "beatbox-tray-counting-in");

    // With the first block this makes 39 of the bar's 40 blocks, one short of the switch to
    // recording.
    render (barSamples - 2 * blockSize);
    EXPECT_EQ (processor->getBeatboxCaptureState(), 1) << "still counting in near the end of the bar";
    // Block 40 completes the count-in and block 41 is the first one recorded, so the state is read
    // just past the boundary, not on it.
    render (2 * blockSize);
    EXPECT_EQ (processor->getBeatboxCaptureState(), 2) << "recording after one bar";
    // Now 121 of the 160 blocks to record are in, which is one block into the fourth bar.
    render (3 * barSamples);
    EXPECT_EQ (processor->getBeatboxCaptureState(), 2) << "still recording in the fourth bar";
    // The total reaches 201 blocks, one more than the 200 that the count-in and four bars need.
    // The length check below allows a difference of one block.
    render (barSamples);
    EXPECT_EQ (processor->getBeatboxCaptureState(), 3);
    EXPECT_NEAR (processor->getBeatboxCaptureLength(), 4 * barSamples, blockSize);

    tick();
    EXPECT_EQ (Access::record (*editor).getButtonText(), "RE-RECORD");
    EXPECT_EQ (Access::load (*editor).getButtonText(), "REPLACE");
    EXPECT_TRUE (processor->getBeatboxCaptureStatusText().startsWith ("Beatbox transcribed")) << processor->getBeatboxCaptureStatusText();
    EXPECT_EQ (countUndoSteps (*processor), stepsBefore + 1);
    // Further ticks would add another undo step if the finished capture were picked up again.
    tick (3);
    EXPECT_EQ (countUndoSteps (*processor), stepsBefore + 1) << "transcribed once";
    EXPECT_TRUE (Access::trayOpen (*editor)) << "the tray stays open after the capture";
}

TEST_F (TrayHandlers, SecondRecordClickCancelsTheCountIn)
{
    Access::record (*editor).onClick();
    render (blockSize);
    ASSERT_EQ (processor->getBeatboxCaptureState(), 1);
    Access::record (*editor).onClick();
    // This is 41 blocks, enough for a count-in that was still running to pass its bar line and
    // reach state 2.
    render (barSamples + blockSize);
    EXPECT_NE (processor->getBeatboxCaptureState(), 2);
    EXPECT_NE (processor->getBeatboxCaptureState(), 3);
    EXPECT_FALSE (Capture::transcriptionRequested (*processor));
}

// A transcription that finds nothing to write leaves no undo step and keeps the redo history.
TEST_F (TrayHandlers, FailedTranscriptionLeavesNoStepAndKeepsRedo)
{
    // The snapshot holds 0.8, so undoing the change to 0.2 returns to it and leaves one state to
    // redo. That redo entry is what a failed transcription could wipe out, as a new undo step
    // normally clears the redo history.
    processor->setStepVelocity (Bank::Core, 0, 0, 3, 0.8f);
    processor->captureUndoSnapshot();
    processor->setStepVelocity (Bank::Core, 0, 0, 3, 0.2f);
    processor->undoStateChange();
    ASSERT_TRUE (processor->canRedoStateChange());
    const int stepsBefore = countUndoSteps (*processor);

    Capture::raiseTranscriptionRequest (*processor); // no capture: the transcription fails
    tick();
    EXPECT_FALSE (Capture::transcriptionRequested (*processor));
    EXPECT_EQ (countUndoSteps (*processor), stepsBefore);
    EXPECT_TRUE (processor->canRedoStateChange());
}

TEST_F (TrayHandlers, ImportShowsTheFileAndIsNotTranscribed)
{
    const auto file = juce::File::createTempFile ("-voice.wav");
    ASSERT_TRUE (beatboxtest::writeWav (file, rate, { take }));
    int launches = 0;
    editor->beatboxImportChooserLauncher = [&] (juce::FileChooser&, std::function<void (const juce::File&)> chosen)
    {
        ++launches;
        chosen (file);
    };
    const int stepsBefore = countUndoSteps (*processor);

    Access::load (*editor).onClick();
    EXPECT_EQ (launches, 1);
    EXPECT_TRUE (processor->hasBeatboxCapture());
    EXPECT_EQ (processor->getBeatboxCaptureStatusText(), "Imported beatbox audio: " + file.getFileName());
    tick (3);
    EXPECT_FALSE (Capture::transcriptionRequested (*processor));
    EXPECT_EQ (countUndoSteps (*processor), stepsBefore);
    // The chooser is released through the message queue, not inside its answer, so messages must
    // be pumped before it can be expected to be gone.
    pumpMessages();
    EXPECT_EQ (Access::importChooser (*editor), nullptr);
    file.deleteFile();
}

// A file the import refuses says why on the tray's status line while that is the capture's status; the previous
// capture stays, and the next good import takes the line back.
TEST_F (TrayHandlers, RefusedImportSaysWhyOnTheTray)
{
    ASSERT_TRUE (beatboxtest::importTake (*processor, take, rate, "kept.wav"));
    const auto length = processor->getBeatboxCaptureLength();
    Access::setTrayOpen (*editor, true);

    const auto empty = juce::File::createTempFile ("-empty.wav");
    // createTempFile only picks an unused name; create makes the zero-byte file that the import
    // has to refuse.
    ASSERT_TRUE (empty.create());
    const auto good = juce::File::createTempFile ("-voice.wav");
    ASSERT_TRUE (beatboxtest::writeWav (good, rate, { take }));

    // Captured by reference, so assigning another file later changes what the launcher already
    // installed will answer.
    juce::File next = empty;
    editor->beatboxImportChooserLauncher = [&] (juce::FileChooser&, std::function<void (const juce::File&)> chosen) { chosen (next); };

    Access::load (*editor).onClick();
    tick (12);
    EXPECT_EQ (EditorTestAccess::captureStatusLabel (*editor).getText(), "Beatbox import refused: the file is empty.");
    EXPECT_TRUE (EditorTestAccess::captureStatusLabel (*editor).getTooltip().startsWith ("Beatbox import refused: the file is empty."));
    EXPECT_EQ (processor->getBeatboxCaptureState(), 3);
    EXPECT_EQ (processor->getBeatboxCaptureLength(), length);
    saveSnapshot (*editor, "beatbox-tray-refused-import");

    next = good;
    Access::load (*editor).onClick();
    tick();
    EXPECT_EQ (EditorTestAccess::captureStatusLabel (*editor).getText(), "Capture ready");

    pumpMessages();
    empty.deleteFile();
    good.deleteFile();
}

TEST_F (TrayHandlers, CancelledChooserKeepsTheCaptureAndIsReleasedAfterItsAnswer)
{
    ASSERT_TRUE (beatboxtest::importTake (*processor, take, rate, "kept.wav"));
    const auto status = processor->getBeatboxCaptureStatusText();
    const auto length = processor->getBeatboxCaptureLength();

    // Storing the callback instead of calling it leaves the chooser open, so the test can look at
    // it before, during and after the answer.
    std::function<void (const juce::File&)> answer;
    editor->beatboxImportChooserLauncher = [&] (juce::FileChooser&, std::function<void (const juce::File&)> chosen) { answer = chosen; };
    Access::load (*editor).onClick();
    ASSERT_NE (Access::importChooser (*editor), nullptr) << "held while open";

    // A default-constructed File is what a cancelled chooser hands back.
    answer (juce::File());
    EXPECT_NE (Access::importChooser (*editor), nullptr) << "not released inside its own answer";
    pumpMessages();
    EXPECT_EQ (Access::importChooser (*editor), nullptr);
    EXPECT_EQ (processor->getBeatboxCaptureStatusText(), status);
    EXPECT_EQ (processor->getBeatboxCaptureLength(), length);
}

// Each state image has its own opacity, and a second editor's planet is as bright as the first's.
TEST_F (TrayHandlers, PlanetImagesKeepTheirOpacitiesInEveryEditor)
{
    const auto& source = getMeridunePlanetImage();
    ASSERT_TRUE (source.isValid());
    const int x = source.getWidth() / 2, y = source.getHeight() / 2;
    // A nearly opaque pixel keeps the three opacities apart. At the lowest alpha let through, 201
    // of 255 or about 0.79, the 0.78 and 0.88 images still differ by about 0.08, well beyond the
    // 0.01 tolerance.
    ASSERT_GT (source.getPixelAt (x, y).getAlpha(), 200);
    const float sourceAlpha = source.getPixelAt (x, y).getFloatAlpha();

    auto alphaOf = [x, y] (juce::Drawable* drawable)
    {
        auto* image = dynamic_cast<juce::DrawableImage*> (drawable);
        // A missing drawable or one of another type gives -1, which no real alpha can match, so
        // the comparison fails without a null dereference.
        return image != nullptr ? image->getImage().getPixelAt (x, y).getFloatAlpha() : -1.0f;
    };
    auto check = [&] (juce::DrawableButton& planet)
    {
        EXPECT_NEAR (alphaOf (planet.getNormalImage()), 0.78f * sourceAlpha, 0.01f);
        EXPECT_NEAR (alphaOf (planet.getOverImage()), 0.88f * sourceAlpha, 0.01f);
        EXPECT_NEAR (alphaOf (planet.getDownImage()), sourceAlpha, 0.01f);
    };

    check (Access::planet (*editor));
    // The first editor stays alive while the second is built from the same source. Copies of a
    // juce::Image share their pixels, so dimming in place would add up: a second pass at 0.78
    // would leave about 0.61 of the source alpha.
    auto second = std::make_unique<TolvaneAudioProcessorEditor> (*processor);
    check (Access::planet (*second));
    EXPECT_FLOAT_EQ (source.getPixelAt (x, y).getFloatAlpha(), sourceAlpha) << "the shared image is never dimmed";
}
