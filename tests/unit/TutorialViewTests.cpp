// What the first run shows: the demo cursor over real galaxy stars, the auditions of step 1, and PNG
// snapshots of the empty-library screen and of every tutorial step at the default window size.
#include "PlaybackTestSupport.h"
#include "TutorialTestSupport.h"

namespace
{
    using Point = juce::Point<float>;

    // A phase of the galaxy demo's 4.1 s cycle, one tick before it so that the tick lands on it.
    double clockAtPhase (double phase) { return 4.1 * 300.0 + phase - 1.0 / 60.0; }
}

// A first run whose library has a few real, playable samples on the galaxy.
class FirstRunWithStars : public FirstRun
{
protected:
    void publishStars (int count)
    {
        std::vector<tolvane::SamplePoint> points;
        for (int i = 0; i < count; ++i)
        {
            const auto file = library.root.getChildFile ("star" + juce::String (i) + ".wav");
            ASSERT_TRUE (sampletest::writeAudio (file, sampletest::render (0.1, sampletest::noiseBurst (40.0, i + 1))));
            tolvane::SamplePoint point;
            point.path = file.getFullPathName();
            point.id = tolvane::sampleIdFromPath (point.path);
            point.name = file.getFileNameWithoutExtension();
            point.folder = library.root.getFileName();
            point.category = tolvane::SampleCategory::Perc;
            point.x = 0.2f + 0.3f * (float) i;
            point.y = 0.7f - 0.25f * (float) i;
            points.push_back (point);
        }
        SampleLibraryTestAccess::setPoints (*processor, points);
        editor->refreshVisibleSamples (true);
    }

    Point canvasPoint (int visibleIndex)
    {
        auto& canvas = *Access::namedControls (*editor)["galaxyView"];
        auto& space = dynamic_cast<TolvaneAudioProcessorEditor::SpaceCanvas&> (canvas);
        return space.getSampleDisplayPoint (Access::visibleSamples (*editor)[(size_t) visibleIndex].id) + canvas.getPosition().toFloat();
    }

    Point plotFraction (float fx, float fy)
    {
        auto& canvas = *Access::namedControls (*editor)["galaxyView"];
        const auto plot = dynamic_cast<TolvaneAudioProcessorEditor::SpaceCanvas&> (canvas).getTutorialPlotBounds();
        return Point (plot.getX() + plot.getWidth() * fx, plot.getY() + plot.getHeight() * fy) + canvas.getPosition().toFloat();
    }

    Point cursorAt (double phase)
    {
        clockSeconds = clockAtPhase (phase);
        tick();
        EXPECT_TRUE (overlay().getDemoCursor().visible);
        return overlay().getDemoCursor().position;
    }
};

TEST_F (FirstRunWithStars, GalaxyDemoCursorGoesToTheFirstThreeStarsOrToThePlotsFractions)
{
    dropLibrary();
    const auto expectNear = [] (Point a, Point b, const char* what)
    {
        EXPECT_NEAR (a.x, b.x, 0.01f) << what;
        EXPECT_NEAR (a.y, b.y, 0.01f) << what;
    };

    // No stars: the three plot fractions.
    expectNear (cursorAt (0.72), plotFraction (0.34f, 0.40f), "0 stars, first");
    expectNear (cursorAt (1.08), plotFraction (0.34f, 0.40f), "0 stars, drag start");
    expectNear (cursorAt (2.4), plotFraction (0.58f, 0.47f), "0 stars, second");
    expectNear (cursorAt (2.76), plotFraction (0.58f, 0.47f), "0 stars, glide start");
    expectNear (cursorAt (3.48), plotFraction (0.66f, 0.34f), "0 stars, third");
    EXPECT_TRUE (overlay().getDemoCursor().pressed);

    publishStars (2);
    ASSERT_EQ (Access::visibleSamples (*editor).size(), 2u);
    expectNear (cursorAt (0.72), canvasPoint (0), "2 stars, first");
    expectNear (cursorAt (2.4), canvasPoint (1), "2 stars, second");
    expectNear (cursorAt (3.48), plotFraction (0.66f, 0.34f), "2 stars, third");

    publishStars (3);
    expectNear (cursorAt (3.48), canvasPoint (2), "3 stars, third");
    EXPECT_EQ (overlay().getAnchorBounds(), overlay().getHighlightRects().front());
}

TEST_F (FirstRunWithStars, StepOneAuditionsEachGestureOncePerCycleAndNothingWithoutStars)
{
    playbacktest::prepare (*processor, 44100.0, 512);
    dropLibrary();
    const int lane = processor->getSelectedLane (DrumBank::Core);
    const auto serial = [&] { return processor->getSpaceTriggerVisualStates (DrumBank::Core)[(size_t) lane].triggerSerial; };
    juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    const auto runCycles = [&] (int cycles)
    {
        int heard = 0;
        for (int i = 0; i < juce::roundToInt (cycles * 4.1 * 60.0); ++i)
        {
            const auto before = serial();
            tick();
            buffer.clear();
            processor->processBlock (buffer, midi);
            heard += serial() != before ? 1 : 0;
        }
        return heard;
    };

    clockSeconds = clockAtPhase (0.0);
    EXPECT_EQ (runCycles (1), 0);

    publishStars (1);
    clockSeconds = clockAtPhase (0.0);
    EXPECT_EQ (runCycles (2), 6); // three windows a cycle, the one star each time
    EXPECT_EQ (processor->getSpaceTriggerVisualStates (DrumBank::Core)[(size_t) lane].sampleId,
               Access::visibleSamples (*editor).front().id);

    press ("NEXT"); // step 2 auditions nothing
    EXPECT_EQ (runCycles (1), 0);
}

TEST_F (FirstRun, SnapshotsOfTheEmptyScreenAndEveryStep)
{
    tick();
    ASSERT_EQ (editor->getWidth(), 1120);
    ASSERT_EQ (editor->getHeight(), 740);
    EXPECT_TRUE (saveSnapshot (*editor, "first-run-empty-library").existsAsFile());
    overlay().fileDragEnter ({ library.path() }, 500, 400);
    ASSERT_TRUE (overlay().isFileDropActive());
    EXPECT_TRUE (saveSnapshot (*editor, "first-run-empty-library-drop-glow").existsAsFile());

    dropLibrary();
    for (int id = 1; id <= tutorialStepCount; ++id)
    {
        // The shot shows the step as it settles: page-entry and tray animations run their course (step 1 is
        // shot mid-drag, on the cursor's clock).
        if (id == 1)
            clockSeconds = clockAtPhase (1.74);
        tick (id == 1 ? 1 : 45);
        ASSERT_EQ (stepId(), id);
        EXPECT_TRUE (saveSnapshot (*editor, "tutorial-step-" + juce::String (id).paddedLeft ('0', 2)).existsAsFile());
        if (id == 1)
        {
            EXPECT_TRUE (overlay().getDemoCursor().showTrail) << "mid-drag";
        }

        if (id == 20)
        {
            press ("NEXT");
            tick (30); // half a second in: the cursor presses the Shadow switch
            EXPECT_TRUE (overlay().getDemoCursor().pressed);
            EXPECT_TRUE (saveSnapshot (*editor, "tutorial-step-20-demo-pressed").existsAsFile());
            tick (30);
        }
        else
        {
            press ("NEXT");
        }
    }
}
