// The refresh's beatbox tray: capture states, tray reveal, metronome flash, the stand-alone input check and
// the automatic transcription of a finished take.
#include "BeatboxTestSupport.h"
#include "EditorTestSupport.h"

#include <thread>

namespace juce { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }

namespace
{
using Access = EditorTestAccess;
using Capture = BeatboxTestAccess;
using Bank = TolvaneAudioProcessor::DrumBank;

// A stand-alone device whose input channels are all off; it counts the setups it is asked to take.
struct FakeStandaloneDevice
{
    juce::StringArray names { "Mic 1", "Mic 2" };
    juce::BigInteger active;
    juce::String refusal;          // the manager's error text; empty accepts the setup
    bool activatesOnSetup = false; // an accepted setup really switches the channels on
    int setups = 0;
    juce::BigInteger lastChannels;

    // The lambdas hold `this`, so the device must stay at the same address for as long as a tick
    // can reach the port. Each call to readInput copies the current names and channels, so a test
    // can change them between ticks.
    StandaloneInputPort port()
    {
        StandaloneInputPort p;
        p.isStandaloneApp = [] { return true; };
        p.readInput = [this]
        {
            // Manager and device are reported as present at all times. What is left to vary is the
            // set of active channels, so a missing input can only come from there.
            StandaloneInputPort::Input input;
            input.managerAvailable = input.deviceOpen = true;
            input.channelNames = names;
            input.activeChannels = active;
            return input;
        };
        p.enableInputChannels = [this] (const juce::BigInteger& channels)
        {
            // The call is counted before the answer is chosen, so a refused setup counts as an
            // attempt just like an accepted one.
            ++setups;
            lastChannels = channels;
            // With refusal empty and activatesOnSetup false the setup is accepted but `active`
            // stays as it was. That is the third kind of device: no error, and still no input.
            if (refusal.isEmpty() && activatesOnSetup)
                active = channels;
            return refusal;
        };
        return p;
    }
};

// Only isStandaloneApp gets a function here. The editor has to ask it first and leave the other
// two callbacks alone when it answers false.
StandaloneInputPort pluginHost()
{
    StandaloneInputPort p;
    p.isStandaloneApp = [] { return false; };
    return p;
}

void drainGeneration (TolvaneAudioProcessor& processor)
{
    // The loop gives up after 20000 rounds of at least 1 ms, about 20 seconds, and reports
    // nothing, so callers must check themselves that no generation is pending. Messages are
    // dispatched in between because the result cannot be applied while this thread holds the
    // message queue still.
    for (int i = 0; i < 20000 && processor.isGrooveGenerationPending(); ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        juce::dispatchNextMessageOnSystemQueue (true);
    }
}

// The cells are stored lane by lane, so a step sits at lane * numSteps + step. Two patterns can
// then be compared with a single ==.
std::vector<float> corePattern (TolvaneAudioProcessor& processor)
{
    std::vector<float> cells;
    for (int lane = 0; lane < tolvane::numLanes; ++lane)
        for (int step = 0; step < tolvane::numSteps; ++step)
            cells.push_back (processor.getStepVelocity (Bank::Core, lane, step));
    return cells;
}
} // namespace

TEST_F (EditorFixture, CaptureTableInThePlugInAndTheStandaloneApp)
{
    // The rows are indexed by capture state, and 1 and 2 are the running ones. The tray is never
    // opened by this test, so a lit beatbox button in those two rows can only come from the
    // capture itself.
    struct Row { int state; const char* record; bool importEnabled; const char* load; bool trayForced; const char* caption; };
    const Row rows[] {
        { 0, "RECORD", true, "IMPORT", false, "One-bar count-in before record" },
        { 1, "STOP", false, "IMPORT", true, "One-bar count-in" },
        { 2, "STOP", false, "IMPORT", true, "Recording live input" },
        { 3, "RE-RECORD", true, "REPLACE", false, "Capture ready" },
        { 4, "RECORD", true, "IMPORT", false, "Capture failed" },
    };

    // Channel 1 is on from the start. Without an active channel the stand-alone caption would read
    // "Enable standalone input" instead of the texts in the table.
    FakeStandaloneDevice device;
    device.active.setBit (0);
    for (bool standalone : { false, true })
    {
        Access::setStandaloneInput (*editor, standalone ? device.port() : pluginHost());
        for (const auto& row : rows)
        {
            SCOPED_TRACE (juce::String (standalone ? "stand-alone, state " : "plug-in, state ") + juce::String (row.state));
            Capture::setCaptureState (*processor, row.state);
            tick();
            const bool capturing = row.state == 1 || row.state == 2;
            EXPECT_EQ (Access::captureButton (*editor).getButtonText(), row.record);
            EXPECT_TRUE (Access::captureButton (*editor).isEnabled());
            EXPECT_EQ (Access::importButton (*editor).getButtonText(), row.load);
            EXPECT_EQ (Access::importButton (*editor).isEnabled(), row.importEnabled);
            EXPECT_EQ (Access::captureLengthBox (*editor).isEnabled(), ! capturing);
            EXPECT_EQ (Access::captureStatusLabel (*editor).getText(), row.caption);
            EXPECT_EQ (Access::beatboxRecordButton (*editor).getToggleState(), row.trayForced);
            EXPECT_EQ (Access::inputButton (*editor).isEnabled(), standalone && ! capturing);
            // The tray is still sliding shut when state 3 follows state 2 after a single tick, so
            // the expected visibility is worked out from the live reveal and not from a fixed
            // column.
            EXPECT_EQ (Access::inputButton (*editor).isVisible(), standalone && (capturing || Access::trayReveal (*editor) > 0.02f));
            if (capturing)
            {
                EXPECT_EQ (Access::beatboxRecordButton (*editor).getTooltip(), "Beatbox capture is running. Use Record to stop it.");
            }
        }
    }

    Access::setStandaloneInput (*editor, pluginHost());
    Capture::setCaptureState (*processor, 0);
    tick();
    EXPECT_EQ (Access::inputButton (*editor).getTooltip(),
               "Standalone microphone input selection is only available in the standalone app.");
    EXPECT_TRUE (Access::captureStatusLabel (*editor).getTooltip().endsWith ("Recording starts after a fixed one-bar count-in."));
}

TEST_F (EditorFixture, TraySlidesOpenAndShutAndLaysOutWhileItMoves)
{
    Access::setStandaloneInput (*editor, pluginHost());
    tick();
    EXPECT_FALSE (Access::captureButton (*editor).isVisible());

    Access::setTrayOpen (*editor, true);
    // The count is taken after the flag is set and before the first tick, so the difference covers
    // just the layouts made while the tray slides.
    const auto relayouts = Access::relayouts (*editor);
    tick();
    // The first tick moves the reveal by 0.32 from 0. Closing mirrors it further down: 1 - 0.32 =
    // 0.68.
    EXPECT_NEAR (Access::trayReveal (*editor), 0.32f, 1.0e-6f);
    EXPECT_TRUE (Access::captureButton (*editor).isVisible());
    // In 8 bits 0.32 * 255 = 81.6 becomes 81 or 82, which reads back as 0.3176 or 0.3216. Both lie
    // within the 0.005 allowed.
    EXPECT_NEAR (Access::captureButton (*editor).getAlpha(), 0.32f, 0.005f); // alpha is kept in 8 bits
    EXPECT_EQ (Access::beatboxRecordButton (*editor).getTooltip(), "Hide beatbox capture controls.");
    tick (30);
    // The comparison is exact on purpose: the slide must land on 1, not merely come near it, or
    // the tray would keep laying itself out.
    EXPECT_EQ (Access::trayReveal (*editor), 1.0f);
    const auto moved = Access::relayouts (*editor) - relayouts;
    tick (5);
    EXPECT_EQ (Access::relayouts (*editor) - relayouts, moved) << "a still tray lays nothing out";
    saveSnapshot (*editor, "beatbox-tray-open");

    Access::setTrayOpen (*editor, false);
    tick();
    EXPECT_NEAR (Access::trayReveal (*editor), 0.68f, 1.0e-6f);
    tick (30);
    EXPECT_EQ (Access::trayReveal (*editor), 0.0f);
    EXPECT_FALSE (Access::captureButton (*editor).isVisible());
    EXPECT_EQ (Access::beatboxRecordButton (*editor).getTooltip(), "Open beatbox capture controls.");

    // A capture holds the tray open with the button on, and lets it shut after.
    Capture::setCaptureState (*processor, 2);
    // The tray's own open flag is still false here, so the reveal reaches 1 through the capture
    // alone and falls back to 0 once state 3 ends it.
    tick (30);
    EXPECT_EQ (Access::trayReveal (*editor), 1.0f);
    Capture::setCaptureState (*processor, 3);
    tick (30);
    EXPECT_EQ (Access::trayReveal (*editor), 0.0f);
}

TEST_F (EditorFixture, MetronomeFlashFadesOutAfterEighteenTicksCapturingAndTwelveOtherwise)
{
    for (auto [state, ticks] : { std::pair { 2, 18 }, std::pair { 0, 12 } })
    {
        Capture::setCaptureState (*processor, state);
        Capture::setCountIn (*processor, 3);
        Capture::clickMetronome (*processor);
        tick();
        EXPECT_EQ (Access::countInShown (*editor), 3);
        // One tick has already taken up the click, so this brings the total to ticks - 1, the last
        // one with some flash left. For a running capture that is 1 + 16 = 17, and the next tick,
        // the 18th, must read zero. When idle it is 1 + 10 = 11, then the 12th.
        tick (ticks - 2);
        EXPECT_GT (Access::metronomeFlash (*editor), 0.0f) << state;
        tick();
        EXPECT_EQ (Access::metronomeFlash (*editor), 0.0f) << state;
    }
}

TEST (InputMeterPosition, MapsMinusSixtyToZeroDecibelsOntoTheMeter)
{
    // The scale is linear in decibels and clamped at both ends. A gain of 0.0316228 is -30 dB,
    // halfway between -60 and 0, hence 0.5. A gain of 1.0e-5 is -100 dB and stays at 0, while 4.0
    // is about +12 dB and stays at 1.
    for (auto [gain, position] : { std::pair { 1.0e-5f, 0.0f }, std::pair { 0.001f, 0.0f }, std::pair { 1.0f, 1.0f },
                                   std::pair { 0.0316228f, 0.5f }, std::pair { 4.0f, 1.0f } })
        EXPECT_NEAR (inputMeterPosition (gain), position, 1.0e-4f) << gain;
}

// A device that refuses the setup is asked once per tray opening, not 60 times a second.
TEST_F (EditorFixture, RefusingStandaloneDeviceGetsOneAttemptPerTrayOpening)
{
    FakeStandaloneDevice device;
    device.refusal = "Device refused the setup.";
    Access::setStandaloneInput (*editor, device.port());

    tick (5);
    EXPECT_EQ (device.setups, 0) << "a closed tray tries nothing";
    EXPECT_EQ (Access::captureStatusLabel (*editor).getText(), "Enable standalone input");

    Access::setTrayOpen (*editor, true);
    tick (60);
    EXPECT_EQ (device.setups, 1);
    // BigInteger (1) has only bit 0 set, so the automatic attempt asks for channel 1 alone
    // although the device names two.
    EXPECT_EQ (device.lastChannels, juce::BigInteger (1));
    EXPECT_TRUE (Access::captureStatusLabel (*editor).getTooltip().contains (
        "No standalone input channel is active. Enable channel 1 or the mic pair."));
    EXPECT_EQ (Access::captureButton (*editor).getTooltip(),
               "No standalone input channel is active. Click INPUT and enable the microphone channel.");

    // The tray has stayed open since the first attempt, so the second setup is owed to the capture
    // start and not to a new opening.
    Capture::setCaptureState (*processor, 1);
    tick (30);
    EXPECT_EQ (device.setups, 2) << "a capture start tries once more";
    Capture::setCaptureState (*processor, 0);

    Access::setTrayOpen (*editor, false);
    // This tick lets a refresh see the closed tray. Without it the closing and the reopening would
    // both fall between two refreshes and could not be told from a tray that stayed open.
    tick();
    Access::setTrayOpen (*editor, true);
    tick (60);
    EXPECT_EQ (device.setups, 3) << "reopening the tray tries again";

    // A device that takes the setup and still has no active input is not reconfigured either.
    FakeStandaloneDevice silent;
    Access::setStandaloneInput (*editor, silent.port());
    Access::setTrayOpen (*editor, false);
    tick();
    Access::setTrayOpen (*editor, true);
    tick (60);
    EXPECT_EQ (silent.setups, 1);
}

TEST_F (EditorFixture, CooperativeDeviceIsSwitchedOnOnceAndSaysSo)
{
    FakeStandaloneDevice device;
    device.activatesOnSetup = true;
    Access::setStandaloneInput (*editor, device.port());
    Access::setTrayOpen (*editor, true);

    // One tick is enough for the attempt and for reading the result back: the caption already
    // shows the ready text instead of asking for input.
    tick();
    EXPECT_EQ (device.setups, 1);
    EXPECT_TRUE (Access::captureStatusLabel (*editor).getTooltip().contains ("Standalone mic input auto-enabled."));
    EXPECT_EQ (Access::captureStatusLabel (*editor).getText(), "One-bar count-in before record");
    // The notice lasts for a single refresh. The channel is active by now, so the second tick has
    // no cause for another setup.
    tick();
    EXPECT_FALSE (Access::captureStatusLabel (*editor).getTooltip().contains ("auto-enabled"));
    EXPECT_EQ (device.setups, 1);
}

// A take that finishes while a generation runs is transcribed after the generation's result, once.
TEST_F (EditorFixture, TakeFinishedDuringGenerationIsTranscribedOnceOnTheFirstTickAfterIt)
{
    Access::setStandaloneInput (*editor, pluginHost());
    ASSERT_TRUE (beatboxtest::importTake (*processor, beatboxtest::makeTake (44100.0, 120.0, 1, beatboxtest::backbeatGroove()), 44100.0));
    tick();

    processor->captureUndoSnapshot();
    processor->requestGrooveGeneration (false);
    ASSERT_TRUE (processor->isGrooveGenerationPending());
    // The request is raised by hand while the generation is pending, which puts the two in the
    // order under test without any timing of a real capture.
    Capture::raiseTranscriptionRequest (*processor);
    tick (3);
    EXPECT_TRUE (Capture::transcriptionRequested (*processor)) << "the request waits for the generation";

    drainGeneration (*processor);
    ASSERT_FALSE (processor->isGrooveGenerationPending());
    // This is read before the next explicit tick, so it holds the generation's result without the
    // transcription. It is the reference both for the change below and for the undo at the end.
    const auto generated = corePattern (*processor);

    tick();
    EXPECT_FALSE (Capture::transcriptionRequested (*processor));
    EXPECT_TRUE (processor->getBeatboxCaptureStatusText().startsWith ("Beatbox transcribed")) << processor->getBeatboxCaptureStatusText();
    const auto transcribed = corePattern (*processor);
    EXPECT_NE (transcribed, generated);
    EXPECT_GT (processor->getStepVelocity (Bank::Core, 0, 0), 0.0f) << "the kick of the take";

    tick (5);
    EXPECT_EQ (corePattern (*processor), transcribed) << "transcribed once";

    // The undo has to stop at the generated pattern. That needs a snapshot taken between the
    // generation's result and the transcription; with one shared step the undo would go back past
    // both.
    processor->undoStateChange();
    EXPECT_EQ (corePattern (*processor), generated) << "one undo step takes the transcription back";
}
