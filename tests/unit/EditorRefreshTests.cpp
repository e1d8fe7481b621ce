#include "EditorTestSupport.h"
#include "RepaintRecorder.h"

#include <thread>

namespace juce { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }

using Access = EditorTestAccess;
using Editor = TolvaneAudioProcessorEditor;
using Bank = TolvaneAudioProcessor::DrumBank;

TEST_F (EditorFixture, StillWindowRepaintsFifteenTimesASecondAndOnTheFirstTick)
{
    tick();
    EXPECT_EQ (Access::repaints (*editor), 1u);

    const auto before = Access::repaints (*editor);
    tick (60);
    EXPECT_EQ (Access::repaints (*editor) - before, 15u);
}

// Still, every page asks for no repaint but the window's fifteen clock frames a second: no control is
// switched off and on again, and no view repaints what it showed already. (The Beatbox Record button
// breathes with the clock.)
TEST_F (EditorFixture, StillPagesRepaintOnlyTheClockFrames)
{
    editor->setVisible (true);
    auto& recorder = RepaintRecorder::install (*editor);
    const auto breathing = Access::beatboxRecordButton (*editor).getBoundsInParent().expanded (6);
    for (auto page : { Editor::GALAXY, Editor::BRIDGE, Editor::ORBIT, Editor::LAB })
    {
        editor->selectPage (page);
        tick (120);
        recorder.areas.clear();
        tick (60);
        int windowFrames = 0;
        for (const auto& area : recorder.areas)
        {
            if (area == editor->getLocalBounds())
                ++windowFrames;
            else
                EXPECT_TRUE (breathing.contains (area)) << "page " << (int) page << ": " << area.toString()
                                                        << describeChildAt (*editor, area);
        }
        EXPECT_EQ (windowFrames, 15) << "page " << (int) page;
    }
}

// With the settings card open the clock frames repaint the window around the card (and its rounded corners),
// never under it; closed, the whole window again. (The Beatbox Record button breathes by itself.)
TEST_F (EditorFixture, OpenSettingsCardIsLeftOutOfTheClockFrames)
{
    juce::AudioDeviceManager manager;
    auto& panel = Access::settingsPanel (*editor);
    panel = std::make_unique<Editor::StandaloneSettingsPanel> (manager, nullptr, nullptr, nullptr);
    editor->addChildComponent (*panel);
    panel->setBounds (editor->getLocalBounds());
    panel->setVisible (true);
    editor->setVisible (true);
    tick (2);
    auto& recorder = RepaintRecorder::install (*editor);
    recorder.areas.clear();
    tick (60);

    const auto card = panel->getCardBounds();
    ASSERT_EQ (card, juce::Rectangle<int> (160, 92, 800, 556));
    const auto breathing = Access::beatboxRecordButton (*editor).getBoundsInParent().expanded (6);
    juce::RectangleList<int> painted;
    for (const auto& area : recorder.areas)
        if (! breathing.contains (area))
            painted.add (area);
    EXPECT_FALSE (painted.intersects (card.reduced (24, 0)));
    EXPECT_FALSE (painted.intersects (card.reduced (0, 24)));
    EXPECT_TRUE (painted.containsRectangle (juce::Rectangle<int> (0, 0, 1120, 92)));
    EXPECT_TRUE (painted.containsRectangle (card.withSize (24, 24)));

    panel->setVisible (false);
    tick (2);
    recorder.areas.clear();
    tick (4);
    ASSERT_FALSE (recorder.areas.empty());
    EXPECT_EQ (recorder.areas.back(), editor->getLocalBounds());
    panel.reset();
}

// A paint slower than its frame spaces the clock's repaints: the window waits unpainted for as long as its last
// paint took, so the message loop gets back to the window system's input.
TEST_F (EditorFixture, SlowPaintSpacesTheClockRepaints)
{
    tick();
    // The clock jumps 0.25 s at each read while the window paints: the paint takes at least 0.25 s.
    bool painting = true;
    Access::setClock (*editor, [this, &painting] { return painting ? (clockSeconds += 0.25) : clockSeconds; });
    editor->createComponentSnapshot (editor->getLocalBounds());
    painting = false;

    // The views' clock-driven frames wait too, and so does a change the refresh sees meanwhile (the tray
    // sliding open).
    const auto viewFramesDue = [this]
    {
        return std::vector<bool> { Access::galaxy (*editor).isFrameDue(), Access::coreRings (*editor).isFrameDue(),
                                   Access::grid (*editor, Bank::Core).isFrameDue() };
    };
    EXPECT_EQ (viewFramesDue(), std::vector<bool> (3, false));
    Access::setTrayOpen (*editor, true);

    const auto before = Access::repaints (*editor);
    tick (14);
    EXPECT_EQ (Access::repaints (*editor), before) << "within the last paint's time after it";
    tick (106);
    EXPECT_GE (Access::repaints (*editor) - before, 10u) << "and resumes once it has waited";
    EXPECT_EQ (viewFramesDue(), std::vector<bool> (3, true));
}

TEST (RepaintPacer, NextFrameWaitsAsLongAsTheLastPaintTook)
{
    struct Case
    {
        double start, end, now;
        bool ready;
    };
    const Case cases[] { { 10.0, 10.25, 10.375, false }, { 10.0, 10.25, 10.5, true }, { 10.0, 10.5, 10.75, false },
                         { 10.0, 10.5, 11.0, true },     { 10.0, 10.0, 10.0, true } };
    for (const auto& c : cases)
    {
        RepaintPacer pacer;
        EXPECT_TRUE (pacer.readyForNextFrame (c.start)) << "nothing painted yet";
        pacer.paintStarted (c.start);
        pacer.paintFinished (c.end);
        EXPECT_EQ (pacer.readyForNextFrame (c.now), c.ready) << c.start << " " << c.end << " " << c.now;
        // A finish without a start (a paint over children alone) changes nothing.
        pacer.paintFinished (c.end + 5.0);
        EXPECT_EQ (pacer.readyForNextFrame (c.now), c.ready);
    }
}

TEST_F (EditorFixture, ChangedLayoutStateRelayoutsOnceWhateverChangedIt)
{
    tick (2);

    // Undoing the Shadow switch changes the page layout behind the editor's back.
    processor->captureUndoSnapshot();
    processor->setShadowEnabled (true);
    tick();
    auto relayouts = Access::relayouts (*editor);
    EXPECT_EQ (Access::shadowButton (*editor).getButtonText(), "SHADOW ON");

    processor->undoStateChange();
    ASSERT_FALSE (processor->isShadowEnabled());
    tick();
    EXPECT_EQ (Access::relayouts (*editor) - relayouts, 1u);
    EXPECT_EQ (Access::shadowButton (*editor).getButtonText(), "SHADOW OFF");
    tick (3);
    EXPECT_EQ (Access::relayouts (*editor) - relayouts, 1u);

    // Host automation of the Lab switch, the pan mode and a slot effect does the same.
    for (auto [id, value] : { std::pair { "lab_enable", 1.0f }, std::pair { "pan_mode", 1.0f },
                              std::pair { "lab_slot_3_effect", 17.0f } })
    {
        relayouts = Access::relayouts (*editor);
        setParameter (id, value);
        tick (3);
        EXPECT_EQ (Access::relayouts (*editor) - relayouts, 1u) << id;
    }
}

TEST_F (EditorFixture, GenerateGrooveLocksPatternControlsUntilTheRunEnds)
{
    tick();
    auto& core = Access::lanes (*editor, Bank::Core);
    auto& shadow = Access::lanes (*editor, Bank::Shadow);
    auto controls = Access::namedControls (*editor);

    std::vector<juce::Component*> locked { &core.kitPreviousButton, &shadow.kitNextButton, core.lockPills[3].get(),
                                           &core.previousSampleButtons[3], &core.assignSampleButtons[3],
                                           &core.nextSampleButtons[3], &core.rerollButtons[3], &core.soundKnobs[0][0],
                                           &core.grooveBoxes[0], &core.chanceKnobs[0], &core.whenBoxes[0],
                                           &core.cutBoxes[0], &core.shiftKnobs[0], &shadow.soundKnobs[7][4],
                                           &shadow.shiftKnobs[7], controls["store"], controls["shadowAssist"],
                                           controls["scene0"], controls["addBar"], controls["songBar0"],
                                           controls["loadToLane"] };

    Access::generateButton (*editor).onClick();
    EXPECT_TRUE (Access::editLocked (*editor));
    for (auto* control : locked)
        EXPECT_FALSE (control->isEnabled()) << control->getName();
    EXPECT_FALSE (Access::coreRings (*editor).isEditingEnabled());
    EXPECT_TRUE (core.pads[0].isEnabled()) << "lane pads stay playable";
    EXPECT_TRUE (core.muteToggles[0].isEnabled());

    // The finished groove is applied under the message-thread lock, so the messages must flow meanwhile.
    for (int i = 0; i < 20000 && processor->isGrooveGenerationPending(); ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        juce::dispatchNextMessageOnSystemQueue (true);
    }
    ASSERT_FALSE (processor->isGrooveGenerationPending());

    tick();
    EXPECT_FALSE (Access::editLocked (*editor));
    // Without a library no lane holds a sample and none is selected: the swaps, "+" and LOAD TO LANE stay off.
    const std::vector<juce::Component*> needSamples { &core.kitPreviousButton, &shadow.kitNextButton,
                                                      &core.previousSampleButtons[3], &core.assignSampleButtons[3],
                                                      &core.nextSampleButtons[3], controls["loadToLane"] };
    for (auto* control : locked)
        EXPECT_EQ (control->isEnabled(), std::find (needSamples.begin(), needSamples.end(), control) == needSamples.end())
            << control->getName();
    EXPECT_TRUE (Access::coreRings (*editor).isEditingEnabled());
    EXPECT_EQ (Access::generateButton (*editor).getButtonText(), "GENERATE GROOVE");
}
