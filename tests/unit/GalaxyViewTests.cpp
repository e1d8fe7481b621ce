/*
 * Drives the star cloud, folder strip and sample list through their mouse, motion and paint entry
 * points, then reads back private state, reported choices or pixels. GalaxyTestAccess opens the
 * private state, and CanvasHarness holds a canvas with a clock that moves only when a test moves
 * it. A gesture runs from press through drag to release; the canvas reports a choice, and the
 * harness answers by freezing or resuming the motion and handing the samples back. Pinned stars
 * replace the computed projection and must be put in again after each setSamples. The last tests
 * compare the star and bloom blitters with JUCE's own drawing, pixel by pixel.
 */
#include "EditorTestSupport.h"
#include "SampleTestSupport.h"
#include "RepaintRecorder.h"
#include "XDisplaySupport.h"

#include "views/GalaxyMath.h"

#include <cmath>

using Canvas = TolvaneAudioProcessorEditor::SpaceCanvas;
using Folders = TolvaneAudioProcessorEditor::FolderListPanel;
using SampleList = TolvaneAudioProcessorEditor::SampleListPanel;
using Star = tolvane::galaxy::ProjectedStar;
namespace galaxy = tolvane::galaxy;

// The accessors that return references let a test write a private field directly. Such a write
// does not mark the projection dirty, so a cached projection stays in use until something else
// does.
struct GalaxyTestAccess
{
    static float& zoom (Canvas& c) { return c.viewZoom; }
    static juce::Point<float>& pan (Canvas& c) { return c.panOffset; }
    static float& pitch (Canvas& c) { return c.pitchAngle; }
    static float& yaw (Canvas& c) { return c.yawAngle; }
    static float& roll (Canvas& c) { return c.rollAngle; }
    static float& speed (Canvas& c) { return c.motionSpeed; }
    static float& reveal (Canvas& c) { return c.cloudReveal; }
    static float& revealTarget (Canvas& c) { return c.cloudRevealTarget; }
    static float scanProgress (Canvas& c) { return c.scanProgress; }
    static bool frozen (Canvas& c) { return c.motionFrozen; }
    static bool timerRunning (Canvas& c) { return c.isTimerRunning(); }
    static bool projectionDirty (Canvas& c) { return c.projectionDirty; }
    static double lastTick (Canvas& c) { return c.lastTickSeconds; }
    static juce::int64 nextFor (Canvas& c, Canvas::DragDirection direction)
    {
        return c.nextSampleForDirection (direction, c.getLocalBounds().toFloat());
    }

    // Puts stars at chosen screen places (no pan) until the next change of the cloud.
    static void pinStars (Canvas& c, std::vector<Star> stars)
    {
        // Fills the projection cache and marks it clean for the present bounds, so the next read
        // takes these stars instead of projecting the samples.
        c.projectedSamples = std::move (stars);
        c.projectedBounds = c.getLocalBounds();
        c.projectionDirty = false;
        // Presses are tested against the last painted frame, so stars remembered from an earlier
        // paint must go or they would be hit instead of the pinned ones.
        c.drawnStars.clear();
    }

    static size_t removeTargetCount (Folders& f) { return f.removeTargets.size(); }
    // Returned by value: a later rebuild of the projection cannot change a list that a test is
    // still walking.
    static std::vector<Star> projected (Canvas& c) { return c.getProjectedSamples (c.getLocalBounds().toFloat()); }
};

using Access = GalaxyTestAccess;

namespace
{
// Pointer positions and pan limits further down are written for this size; x = 530, for instance,
// is its horizontal middle.
const juce::Rectangle<float> defaultBounds { 0.0f, 0.0f, 1060.0f, 362.0f };

// The name pattern and the folder "Drums" reappear in the expected strings of the text tests. The
// features set here sit at 0.5, so a test changes just the ones it cares about.
tolvane::SamplePoint makePoint (juce::int64 id, float x, float y, juce::Colour colour = juce::Colour (0xff22d3eeu))
{
    tolvane::SamplePoint point;
    point.id = id;
    point.name = "Sample " + juce::String (id);
    point.folder = "Drums";
    point.x = x;
    point.y = y;
    point.colour = colour;
    point.features.duration = 0.35f;
    point.features.onsets = point.features.harmonicity = point.features.tail = 0.5f;
    point.features.transient = point.features.sub = 0.5f;
    return point;
}

// A cloud of n samples in the category colours with varied features, the same for every run.
std::vector<tolvane::SamplePoint> makeCloud (int count)
{
    // The seed fixes the cloud, but so does the order of the draws: adding or moving one changes
    // all the samples after it.
    juce::Random random (39);
    std::vector<tolvane::SamplePoint> points;
    for (int i = 0; i < count; ++i)
    {
        const auto category = (tolvane::SampleCategory) random.nextInt (14);
        // Ids run 1000, 1037, 1074 and so on, so they are unique and an index taken for an id
        // finds no sample.
        auto point = makePoint (1000 + i * 37, random.nextFloat(), random.nextFloat(), meriduneCategoryColour (category));
        point.category = category;
        auto& f = point.features;
        f.onsets = random.nextFloat();
        f.harmonicity = random.nextFloat();
        f.tail = random.nextFloat();
        f.transient = random.nextFloat();
        f.sub = random.nextFloat();
        f.duration = random.nextFloat() * 2.0f;
        points.push_back (point);
    }
    return points;
}

// With the reveal at 1 the fly-in is over, so positions depend on the view angles, zoom and pan
// alone.
galaxy::ProjectionInput settledView()
{
    galaxy::ProjectionInput view;
    view.cloudReveal = 1.0f;
    return view;
}

// A canvas at the default size with a choice handler that answers as the editor does.
struct CanvasHarness
{
    // The clock and the choice handler both capture this, so a harness must stay where it was
    // built and not be copied or moved.
    explicit CanvasHarness (std::vector<tolvane::SamplePoint> points, int folders = 1)
        : processor (std::make_unique<TolvaneAudioProcessor>()), canvas (*processor), samples (std::move (points)),
          folderCount (folders)
    {
        canvas.setBounds (defaultBounds.toNearestInt());
        canvas.setClock ([this] { return clockSeconds; });
        canvas.onSampleChosen = [this] (juce::int64 id, bool doubleClick)
        {
            choices.emplace_back (id, doubleClick);
            // An id of -1 means that the selection was cleared. That sets the cloud turning again,
            // while a chosen star stops it.
            if (id == -1)
                canvas.resumeMotionForPresentation();
            else
                canvas.freezeMotionForNavigation();
            selected = id;
            // Handing over the samples drops a pinned projection, hence the second pinning right
            // after it. Without that, a scrub would go on over computed positions after its first
            // choice.
            canvas.setSamples (samples, selected, folderCount, false, 1);
            if (! pinned.empty())
                Access::pinStars (canvas, pinned);
        };
        // The last argument is the scan number. It starts at 1 here, and tests pass higher numbers
        // to announce a new scan.
        canvas.setSamples (samples, -1, folderCount, false, 1);
        // Skips the fly-in, so stars can be hit without running the clock first.
        Access::reveal (canvas) = 1.0f;
    }

    // Keeps its own copy of the stars, because the choice handler and select both have to pin them
    // again.
    void pin (std::vector<Star> stars)
    {
        pinned = std::move (stars);
        Access::pinStars (canvas, pinned);
    }

    // Changes the selection from outside: nothing is added to choices, and the handler's freeze or
    // resume does not run.
    void select (juce::int64 id)
    {
        selected = id;
        canvas.setSamples (samples, selected, folderCount, false, 1);
        if (! pinned.empty())
            Access::pinStars (canvas, pinned);
    }

    // Remembers the press position, which drag and release then pass on as the start of the
    // gesture. Either of them therefore needs a press before it.
    void press (juce::Point<float> at, int clicks = 1)
    {
        canvas.mouseDown (syntheticMouse (canvas, at, at, clicks));
        downAt = at;
    }
    void drag (juce::Point<float> to) { canvas.mouseDrag (syntheticMouse (canvas, to, downAt, 1, true)); }
    // The last argument says whether the pointer moved, judged by comparing this position with the
    // press.
    void release (juce::Point<float> at) { canvas.mouseUp (syntheticMouse (canvas, at, downAt, 1, at != downAt)); }
    // With clicks at 2 this sends only the second half of a double-click; the first half needs a
    // plain click before it.
    void click (juce::Point<float> at, int clicks = 1)
    {
        press (at, clicks);
        release (at);
    }

    void wheel (juce::Point<float> at, float deltaY)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        canvas.mouseWheelMove (syntheticMouse (canvas, at, at), details);
    }

    // Moves the clock first and then ticks, at 60 ticks a second with the count rounded: 0.25 s
    // gives 15 ticks and 1/6 s gives 10. No real timer or waiting is involved.
    void tickFor (double seconds)
    {
        for (int i = 0, n = (int) std::lround (seconds * 60.0); i < n; ++i)
        {
            clockSeconds += 1.0 / 60.0;
            canvas.advanceMotion (clockSeconds);
        }
    }

    // Declared before the canvas, which is built on a reference to it. Members are destroyed in
    // reverse, so the processor outlives the canvas.
    std::unique_ptr<TolvaneAudioProcessor> processor;
    Canvas canvas;
    std::vector<tolvane::SamplePoint> samples;
    // Empty means that the canvas uses its computed projection.
    std::vector<Star> pinned;
    int folderCount;
    juce::int64 selected = -1;
    std::vector<std::pair<juce::int64, bool>> choices;
    juce::Point<float> downAt;
    double clockSeconds = 5000.0;
};

// Depth rises with the id, so pinned stars with different ids never tie in depth.
Star pinnedStar (juce::int64 id, float x, float y, float visibility = 1.0f)
{
    return { id, { x, y }, juce::Colour (0xff22d3eeu), (float) id * 0.001f, visibility };
}
} // namespace

//============================================================================== projection
TEST (GalaxyProjection, OneSampleSitsAtThePlotCentre)
{
    std::vector<Star> stars;
    // The sample lies at (0.8, 0.1), far from the middle of the unit square, so a centred star
    // shows that placement is relative to the cloud and not to the raw coordinates.
    galaxy::projectSamples ({ makePoint (5, 0.8f, 0.1f) }, settledView(), defaultBounds, stars);
    ASSERT_EQ (stars.size(), 1u);
    const auto centre = galaxy::plotBoundsFor (defaultBounds).getCentre();
    EXPECT_NEAR (stars[0].position.x, centre.x, 0.001f);
    EXPECT_NEAR (stars[0].position.y, centre.y, 0.001f);
    EXPECT_FLOAT_EQ (stars[0].visibility, 1.0f);
}

TEST (GalaxyProjection, AtZoomOneEveryStarStaysInsideThePlotLessItsMargins)
{
    const auto cloud = makeCloud (400);
    const auto plot = galaxy::plotBoundsFor (defaultBounds);
    // The margin is 3.5 per cent of a side but at least 10 px; the floor takes over for sides
    // shorter than about 286 px.
    const float marginX = juce::jmax (10.0f, 0.035f * plot.getWidth()), marginY = juce::jmax (10.0f, 0.035f * plot.getHeight());
    // The first angle is the yaw a view reset returns to, and the last is almost half a turn,
    // where the cloud is seen from behind.
    for (const float yaw : { -0.62f, 0.0f, 1.7f, 3.1f })
    {
        auto view = settledView();
        view.yaw = yaw;
        view.roll = 0.4f * yaw;
        std::vector<Star> stars;
        galaxy::projectSamples (cloud, view, defaultBounds, stars);
        // No sample may be dropped; a missing star would slip through the bounds checks below.
        ASSERT_EQ (stars.size(), cloud.size());
        for (const auto& star : stars)
        {
            EXPECT_GE (star.position.x, plot.getX() + marginX - 0.01f) << yaw;
            EXPECT_LE (star.position.x, plot.getRight() - marginX + 0.01f) << yaw;
            EXPECT_GE (star.position.y, plot.getY() + marginY - 0.01f) << yaw;
            EXPECT_LE (star.position.y, plot.getBottom() - marginY + 0.01f) << yaw;
        }
        // Neighbours in ascending depth prove the whole order, which lets near stars be drawn over
        // far ones.
        for (size_t i = 1; i < stars.size(); ++i)
            EXPECT_LE (stars[i - 1].depth, stars[i].depth) << "far to near";
    }
}

TEST (GalaxyProjection, EqualDepthsAreOrderedById)
{
    // Depths beyond the limit both clamp to 1: equal rotated depths.
    auto far = makePoint (9, 0.5f, 0.5f), near = makePoint (3, 0.5f, 0.5f);
    far.features.onsets = near.features.onsets = 9.0f;
    std::vector<Star> stars;
    // The higher id goes in first, so finding 3 before 9 cannot come from keeping the input order.
    galaxy::projectSamples ({ far, near }, settledView(), defaultBounds, stars);
    ASSERT_EQ (stars.size(), 2u);
    EXPECT_EQ (stars[0].depth, stars[1].depth);
    EXPECT_EQ (stars[0].sampleId, 3);
    EXPECT_EQ (stars[1].sampleId, 9);
}

TEST (GalaxyProjection, AHiddenStarWaitsAtItsFlyInOrigin)
{
    auto view = settledView();
    view.cloudReveal = 0.0f;
    std::vector<Star> stars;
    galaxy::projectSamples ({ makePoint (77, 0.1f, 0.2f), makePoint (78, 0.9f, 0.7f) }, view, defaultBounds, stars);
    const auto plot = galaxy::plotBoundsFor (defaultBounds);
    for (const auto& star : stars)
    {
        // Repeats the fly-in formula, so a change to it has to be made here as well. The hash
        // spreads the origins around the plot centre: h = 0.25 gives 5 per cent of the width to
        // the left and 8 per cent of the height down.
        const float h = galaxy::hash01 (galaxy::revealHashKey (star.sampleId));
        EXPECT_EQ (star.visibility, 0.0f);
        EXPECT_NEAR (star.position.x, plot.getCentreX() + (h - 0.5f) * plot.getWidth() * 0.2f, 0.001f);
        EXPECT_NEAR (star.position.y, plot.getCentreY() + std::sin (h * juce::MathConstants<float>::twoPi) * plot.getHeight() * 0.08f, 0.001f);
    }
}

TEST (GalaxyProjection, PanLimitsAtZoomTwo)
{
    // At zoom 2 the limits are 572.4 px across and about 155.7 px up or down. They are fractions
    // of the full bounds, not of the plot, and each axis keeps its sign.
    const auto limit = galaxy::clampPanOffset ({ 5000.0f, -5000.0f }, defaultBounds, 2.0f);
    EXPECT_NEAR (limit.x, 0.54f * 1060.0f, 0.01f);
    EXPECT_NEAR (limit.y, -0.43f * 362.0f, 0.01f);
    EXPECT_EQ (galaxy::clampPanOffset ({ 12.0f, -7.0f }, defaultBounds, 2.0f), juce::Point<float> (12.0f, -7.0f));
}

// A reset takes both a scan flag that rises in setSamples and a new scan number. The first part
// gives both, the second only one of them at a time.
TEST (GalaxyCanvas, ANewScanResetsTheViewButNotAfterTheScanFlagArrivedFirst)
{
    CanvasHarness h (makeCloud (20));
    auto& c = h.canvas;
    // Moves each view value off its default, so a value that the reset leaves out shows up.
    const auto disturb = [&c]
    {
        Access::zoom (c) = 2.0f;
        Access::pan (c) = { 30.0f, -12.0f };
        Access::pitch (c) = 0.3f;
        Access::yaw (c) = 2.0f;
        Access::roll (c) = -1.0f;
        Access::speed (c) = 0.1f;
        Access::reveal (c) = Access::revealTarget (c) = 0.7f;
    };

    disturb();
    // The flag rises from false to true and the scan number goes from 1 to 2: the case that
    // resets.
    c.setSamples (h.samples, -1, 1, true, 2);
    EXPECT_EQ (Access::zoom (c), 1.0f);
    EXPECT_EQ (Access::pan (c), juce::Point<float>());
    EXPECT_EQ (Access::pitch (c), -0.16f);
    EXPECT_EQ (Access::yaw (c), -0.62f);
    EXPECT_EQ (Access::roll (c), 0.07f);
    EXPECT_EQ (Access::speed (c), 0.92f);
    EXPECT_EQ (Access::reveal (c), 0.0f);
    EXPECT_EQ (Access::revealTarget (c), 0.0f);

    // The same scan again, and a new scan whose flag came through setScanState first: nothing resets.
    c.setSamples (h.samples, -1, 1, false, 3);
    disturb();
    // The flag rises but the number stays at 3, so the disturbed view must stay.
    c.setSamples (h.samples, -1, 1, true, 3);
    c.setScanState (false, 0.0f);
    // Raises the flag ahead of the samples. When number 4 arrives in the next call the flag is
    // already up, so that call sees no rise.
    c.setScanState (true, 0.2f);
    c.setSamples (h.samples, -1, 1, true, 4);
    EXPECT_EQ (Access::zoom (c), 2.0f);
    EXPECT_EQ (Access::speed (c), 0.1f);
    EXPECT_EQ (Access::reveal (c), 0.7f);
}

// Values outside the range are clamped, not ignored: 1.5 becomes 1 and -2 becomes 0.
TEST (GalaxyCanvas, ScanProgressIsHeldWithinZeroToOne)
{
    CanvasHarness h ({});
    h.canvas.setScanState (true, 1.5f);
    EXPECT_EQ (Access::scanProgress (h.canvas), 1.0f);
    h.canvas.setScanState (true, -2.0f);
    EXPECT_EQ (Access::scanProgress (h.canvas), 0.0f);
}

//============================================================================== gestures
TEST (GalaxyGestures, APressHitsAStarWithinSixteenPixels)
{
    // The limit itself counts as a hit; a hundredth of a pixel more is a miss.
    for (const auto& [offset, hits] : { std::pair { 16.0f, true }, std::pair { 16.01f, false } })
    {
        // The harness is rebuilt for each case, since a hit would leave a selection and a frozen
        // cloud behind for the next one.
        CanvasHarness h ({ makePoint (11, 0.5f, 0.5f) });
        const auto star = h.canvas.getSampleDisplayPoint (11);
        h.click (star.translated (offset, 0.0f));
        // A miss with nothing selected reports nothing at all. The report of -1 comes only when
        // there is a selection to clear.
        if (hits)
            EXPECT_EQ (h.choices, (std::vector<std::pair<juce::int64, bool>> { { 11, false } })) << offset;
        else
            EXPECT_TRUE (h.choices.empty()) << offset;
        // The freeze comes with the choice, so a miss has to leave the cloud turning.
        EXPECT_EQ (Access::frozen (h.canvas), hits) << offset;
    }
}

// After the second press the pointer goes right onto star 2, 40 px away. In a plain press and drag
// that would select star 2; here the list of choices must end with the double-click.
TEST (GalaxyGestures, ADoubleClickOnAStarReportsTwiceAndDoesNotScrub)
{
    CanvasHarness h ({ makePoint (1, 0.0f, 0.0f), makePoint (2, 1.0f, 1.0f) });
    h.pin ({ pinnedStar (1, 300.0f, 200.0f), pinnedStar (2, 340.0f, 200.0f) });
    h.click ({ 300.0f, 200.0f });
    h.press ({ 300.0f, 200.0f }, 2);
    h.drag ({ 340.0f, 200.0f });
    h.release ({ 340.0f, 200.0f });
    EXPECT_EQ (h.choices, (std::vector<std::pair<juce::int64, bool>> { { 1, false }, { 1, true } }));
}

TEST (GalaxyGestures, ADirectionalStepPrefersTheStarNearestTheLineOfTheDrag)
{
    // From the selected star at (300, 200) to the right: 40 ahead and 10 aside scores 62, 30 ahead and
    // 20 aside 74; 5 ahead, or visibility 0.08, never counts.
    const auto selected = pinnedStar (1, 300.0f, 200.0f);
    // Star 2 is about 41 px away and star 3 about 36, so a rule that took the nearest star would
    // pick 3. The scores in the comment above fit the distance ahead plus 2.2 times the distance
    // aside: 40 + 22 = 62 and 30 + 44 = 74.
    const auto best = pinnedStar (2, 340.0f, 210.0f), second = pinnedStar (3, 330.0f, 220.0f);
    // Both lie exactly on the line of the drag and nearer than the others, so either would win if
    // it were not ruled out.
    const auto tooClose = pinnedStar (4, 305.0f, 200.0f), faint = pinnedStar (5, 310.0f, 200.0f, 0.08f);
    struct Case
    {
        std::vector<Star> stars;
        juce::int64 expected;
    };
    // Each case takes away the winner of the one before. In the first, star 3 stands ahead of star
    // 2, so the result does not come from the order of the list.
    for (const auto& [stars, expected] : { Case { { selected, second, best, tooClose, faint }, 2 },
                                           Case { { selected, second, tooClose, faint }, 3 },
                                           Case { { selected, tooClose, faint }, -1 } })
    {
        std::vector<tolvane::SamplePoint> points;
        // Each pinned star gets a sample with the same id. The coordinates do not matter, because
        // the pinned places replace them.
        for (const auto& star : stars)
            points.push_back (makePoint (star.sampleId, 0.5f, 0.5f));
        CanvasHarness h (points);
        // Selecting hands the samples over again, so the pinning comes after it.
        h.select (1);
        h.pin (stars);
        EXPECT_EQ (Access::nextFor (h.canvas, Canvas::DragDirection::Right), expected);
        // No star lies to the left of the selected one, so that direction finds none.
        EXPECT_EQ (Access::nextFor (h.canvas, Canvas::DragDirection::Left), -1);
    }
}

TEST (GalaxyGestures, AScrubStepsToTheStarAheadThenFollowsThePointer)
{
    CanvasHarness h ({ makePoint (1, 0, 0), makePoint (2, 0, 0), makePoint (3, 0, 0), makePoint (4, 0, 0) });
    // Star 1 is chosen by the press, star 2 by the directional step and star 4 by nearness. Star 3
    // is the rival that the step has to pass over.
    h.pin ({ pinnedStar (1, 300.0f, 200.0f), pinnedStar (2, 340.0f, 210.0f), pinnedStar (3, 330.0f, 220.0f),
             pinnedStar (4, 500.0f, 120.0f) });
    h.press ({ 300.0f, 200.0f });
    h.drag ({ 310.0f, 200.0f }); // under 18 px: nothing yet
    // Stars 2 and 3 are both about 23 px from this point, outside the 20 px reach, so the
    // direction decides and the step goes to star 2.
    h.drag ({ 319.0f, 200.0f }); // no star within reach, 19 px to the right: the step
    // Star 4 is about 18.1 px away: inside the scrub's reach of 20 px, though a press, with its 16
    // px, would miss it.
    h.drag ({ 482.0f, 118.0f }); // within 20 px of star 4
    h.release ({ 482.0f, 118.0f });
    EXPECT_EQ (h.choices, (std::vector<std::pair<juce::int64, bool>> { { 1, false }, { 2, false }, { 4, false } }));
}

TEST (GalaxyGestures, AnEmptyClickClearsTheSelectionAndResumesTheMotion)
{
    CanvasHarness h ({ makePoint (1, 0, 0) });
    h.pin ({ pinnedStar (1, 300.0f, 200.0f) });
    h.click ({ 300.0f, 200.0f });
    // The cloud has to be frozen at this point, or the check for resumed motion at the end would
    // prove nothing.
    ASSERT_TRUE (Access::frozen (h.canvas));
    // Far from the only star. As star 1 is selected, the click reports -1, and the harness resumes
    // the motion in answer.
    h.click ({ 700.0f, 250.0f });
    EXPECT_EQ (h.choices, (std::vector<std::pair<juce::int64, bool>> { { 1, false }, { -1, false } }));
    EXPECT_FALSE (Access::frozen (h.canvas));
    // A click without movement must not count as a drag and shift the view.
    EXPECT_EQ (Access::pan (h.canvas), juce::Point<float>());
}

TEST (GalaxyGestures, AnEmptyDragPansToTheLimitAndADoubleClickResetsTheView)
{
    CanvasHarness h (makeCloud (30));
    h.press ({ 5.0f, 5.0f }); // the canvas corner, away from every star
    // Moves 600 px right and 300 px down, meant to go past the pan limit on both axes.
    h.drag ({ 605.0f, 305.0f });
    h.release ({ 605.0f, 305.0f });
    EXPECT_TRUE (h.choices.empty());
    // Asks the clamp for its limit with an offset far beyond it, so the test needs no figures for
    // zoom 1.
    const auto limit = galaxy::clampPanOffset ({ 1.0e4f, 1.0e4f }, defaultBounds, 1.0f);
    EXPECT_EQ (Access::pan (h.canvas), limit);

    // The plain click comes first because a real double-click arrives as two presses, the second
    // with a count of 2.
    h.click ({ 5.0f, 5.0f });
    h.click ({ 5.0f, 5.0f }, 2);
    EXPECT_EQ (Access::pan (h.canvas), juce::Point<float>());
}

TEST (GalaxyGestures, TheWheelZoomsAboutThePointerOnlyInsideThePlotAndNotBeyondThree)
{
    CanvasHarness h (makeCloud (30));
    // The wheel does nothing here, neither zooming nor freezing, because the pointer is outside
    // the plot.
    h.wheel ({ 530.0f, 30.0f }, 0.5f); // over the status line, above the plot
    EXPECT_EQ (Access::zoom (h.canvas), 1.0f);
    EXPECT_FALSE (Access::frozen (h.canvas));

    h.wheel ({ 530.0f, 195.0f }, 0.2f);
    // The zoom is multiplied by exp (2 x deltaY): a delta of 0.2 gives exp (0.4), about 1.49.
    EXPECT_NEAR (Access::zoom (h.canvas), std::exp (0.4f), 1.0e-5f);
    EXPECT_TRUE (Access::frozen (h.canvas));

    // The wheel turn above froze the motion. It is lifted so that the check after the next turn
    // can show that a turn at the limit freezes nothing.
    h.canvas.resumeMotionForPresentation();
    Access::zoom (h.canvas) = 3.0f;
    // Ids in the cloud start at 1000, so 0 finds no star; the call is made only for its side
    // effect.
    h.canvas.getSampleDisplayPoint (0); // builds the projection
    ASSERT_FALSE (Access::projectionDirty (h.canvas));
    h.wheel ({ 530.0f, 195.0f }, 0.5f);
    EXPECT_EQ (Access::zoom (h.canvas), 3.0f);
    EXPECT_FALSE (Access::frozen (h.canvas));
    EXPECT_FALSE (Access::projectionDirty (h.canvas)) << "no repaint at the limit";
}

//============================================================================== motion
TEST (GalaxyMotion, TheRevealFollowsTheScanProgress)
{
    // While the scan flag is up the reveal stops short of 1: even full progress settles at 0.82.
    for (const auto& [progress, settled] : { std::pair { 0.5f, 0.50f }, std::pair { 1.0f, 0.82f } })
    {
        CanvasHarness h (makeCloud (10));
        // The harness starts fully revealed, so the fly-in has to be taken back to its beginning.
        Access::reveal (h.canvas) = 0.0f;
        h.canvas.setScanState (true, progress);
        h.tickFor (4.0);
        EXPECT_NEAR (Access::reveal (h.canvas), settled, 0.001f) << progress;
    }
}

TEST (GalaxyMotion, TheSpinEasesUpWithATimeConstantOfOneSixthSecond)
{
    CanvasHarness h (makeCloud (10));
    Access::speed (h.canvas) = 0.0f;
    // Ten ticks make up exactly one time constant.
    h.tickFor (1.0 / 6.0);
    // After one time constant the speed has covered 63.2 per cent of the way to 0.32, about 0.202.
    // The tolerance leaves room for easing in steps of a sixtieth of a second.
    EXPECT_NEAR (Access::speed (h.canvas), 0.32f * (1.0f - std::exp (-1.0f)), 0.0025f);
}

TEST (GalaxyMotion, AZoomFreezeLiftsAfterSixtyFiveHundredthsOfIdleTime)
{
    CanvasHarness h (makeCloud (10));
    // Gets the spin going, so the freeze starts from a moving cloud.
    h.tickFor (0.5);
    h.wheel ({ 530.0f, 195.0f }, 0.1f);
    ASSERT_TRUE (Access::frozen (h.canvas));
    // The two waits bracket the limit: 0.6 s is still under 0.65 s, and 0.1 s more makes 0.7 s.
    h.tickFor (0.6);
    EXPECT_TRUE (Access::frozen (h.canvas));
    h.tickFor (0.1);
    EXPECT_FALSE (Access::frozen (h.canvas));
}

// Yaw and roll must be wrapped as they grow. Ten hours at 0.32 rad/s add up to 11520 rad, where
// neighbouring floats lie about 0.001 apart, while one tick turns by only 0.0053: rounding would
// spoil the steps by far more than the 1 per cent allowed.
TEST (GalaxyMotion, HoursOfSpinStayWithinOneTurnAndAFreezeTurnsBackTheShortWay)
{
    CanvasHarness h ({ makePoint (1, 0.5f, 0.5f) });
    constexpr float pi = juce::MathConstants<float>::pi;
    float worstStepError = 0.0f, largestAngle = 0.0f;
    // Ten hours at 60 ticks a second are 2,160,000 ticks, run without waiting.
    const int ticks = 10 * 3600 * 60;
    for (int i = 0; i < ticks; ++i)
    {
        const float yawBefore = Access::yaw (h.canvas), rollBefore = Access::roll (h.canvas);
        h.clockSeconds += 1.0 / 60.0;
        h.canvas.advanceMotion (h.clockSeconds);
        const float expected = Access::speed (h.canvas) * (1.0f / 60.0f);
        // Leaves out the first ten seconds, in which the speed is still easing up.
        if (i > 600)
        {
            // Wraps the difference as well. Otherwise the tick that passes from pi to -pi would
            // look like a step of almost a full turn backwards.
            const float yawStep = galaxy::wrapAngle (Access::yaw (h.canvas) - yawBefore);
            const float rollStep = galaxy::wrapAngle (Access::roll (h.canvas) - rollBefore);
            // Roll turns at 0.17 times the rate of yaw, so each is measured against its own
            // expected step.
            worstStepError = juce::jmax (worstStepError, std::abs (yawStep / expected - 1.0f),
                                         std::abs (rollStep / (0.17f * expected) - 1.0f));
        }
        largestAngle = juce::jmax (largestAngle, std::abs (Access::yaw (h.canvas)), std::abs (Access::roll (h.canvas)));
    }
    EXPECT_LE (largestAngle, pi);
    EXPECT_LT (worstStepError, 0.01f);

    h.canvas.freezeMotionForNavigation();
    // Gives the frozen view a star to turn to. The harness's select neither freezes nor resumes,
    // so the freeze above stays in force.
    h.select (1);
    float largestFreezeStep = 0.0f;
    for (int i = 0; i < 120; ++i)
    {
        const float before = Access::yaw (h.canvas);
        h.tickFor (1.0 / 60.0);
        // The difference is left unwrapped here on purpose: a jump over the edge at pi would count
        // as about 6.28 and fail the limit of 0.5.
        largestFreezeStep = juce::jmax (largestFreezeStep, std::abs (Access::yaw (h.canvas) - before));
    }
    EXPECT_LT (largestFreezeStep, 0.5f);
    // Two seconds of ticks bring the view to rest at yaw 0 and roll 0 with a slight pitch of
    // -0.08.
    EXPECT_NEAR (Access::yaw (h.canvas), 0.0f, 0.0005f);
    EXPECT_NEAR (Access::roll (h.canvas), 0.0f, 0.0005f);
    EXPECT_NEAR (Access::pitch (h.canvas), -0.08f, 0.0005f);
}

TEST (GalaxyMotion, ASettledViewDoesNotRepaintFromTheTimer)
{
    CanvasHarness h ({});
    // No samples, no speed and no reveal: nothing is left to animate, so after a few ticks a
    // further one must return false.
    Access::speed (h.canvas) = 0.0f;
    Access::reveal (h.canvas) = 0.0f;
    h.tickFor (0.1);
    EXPECT_FALSE (h.canvas.advanceMotion (h.clockSeconds + 1.0 / 60.0));
}

// The spin moves at every tick, but its repaint waits while the window's frame is not due; the first due tick
// shows the motion of the ticks before it.
// The cloud turns on while the pointer travels to the star the user saw: each press lands on the star as the
// last frame drew it, where the current projection has moved it on (mostly by more than the hit radius).
TEST (GalaxyGestures, PressesOnAStarOfTheSpinningCloudSelectItAsDrawn)
{
    // Each round paints a frame, lets the cloud turn for a second without painting, then clicks
    // where the star was drawn.
    CanvasHarness h (makeCloud (120));
    juce::Random random (54);
    int selectedAsDrawn = 0, movedBeyondReach = 0;
    for (int press = 0; press < 100; ++press)
    {
        // Half a second is three time constants of the spin, so it is back to about 95 per cent of
        // its speed after the freeze of the last round.
        h.tickFor (0.5); // spinning at full speed again
        ASSERT_FALSE (Access::frozen (h.canvas));
        {
            juce::Image frame (juce::Image::ARGB, h.canvas.getWidth(), h.canvas.getHeight(), true);
            juce::Graphics g (frame);
            // Painting is what makes the canvas remember where it drew its stars; a press is later
            // matched against those places.
            h.canvas.paintEntireComponent (g, false);
        }
        std::vector<Star> hittable;
        // No tick has run since the paint, so this projection is the one on the frame.
        for (const auto& star : Access::projected (h.canvas))
            if (star.visibility > 0.5f)
                hittable.push_back (star);
        ASSERT_FALSE (hittable.empty());
        const auto target = hittable[(size_t) random.nextInt ((int) hittable.size())];
        // Has to be read before the next ticks, which move the projection on.
        const auto aimed = h.canvas.getSampleDisplayPoint (target.sampleId);

        h.tickFor (1.0); // the pointer travels; no frame is drawn meanwhile
        // Counts the rounds in which a hit test against the current projection would miss the
        // chosen star, 16 px being the press radius.
        if (h.canvas.getSampleDisplayPoint (target.sampleId).getDistanceFrom (aimed) > 16.0f)
            ++movedBeyondReach;

        h.choices.clear();
        h.click (aimed);
        // Exactly one choice may come in, and it must be the star aimed at, not a neighbour that
        // has since moved under the pointer.
        if (h.choices.size() == 1 && h.choices[0].first == target.sampleId)
            ++selectedAsDrawn;
        // The click froze the cloud and selected a star. Both are undone so that the next round
        // starts with a free, turning cloud.
        h.canvas.resumeMotionForPresentation();
        h.select (-1);
    }
    EXPECT_EQ (selectedAsDrawn, 100);
    EXPECT_GT (movedBeyondReach, 40); // the motion in between is large enough to matter
}

TEST (GalaxyMotion, TheSpinRepaintsOnlyOnDueFrames)
{
    CanvasHarness h (makeCloud (10));
    h.canvas.setVisible (true);
    h.tickFor (0.5);
    auto& recorder = RepaintRecorder::install (h.canvas);
    // Drops anything recorded up to here, so that only repaints from the ticks below are counted.
    recorder.areas.clear();
    bool due = false;
    // Captured by reference: setting due later switches the frames on without a new callback.
    h.canvas.isFrameDue = [&due] { return due; };

    const float yawBefore = Access::yaw (h.canvas);
    // Fifteen ticks pass here, each of which moves the cloud without asking for a repaint.
    h.tickFor (0.25);
    EXPECT_NE (Access::yaw (h.canvas), yawBefore) << "the motion goes on";
    EXPECT_TRUE (recorder.areas.empty()) << "unpainted while no frame is due";

    due = true;
    // The fifteen held-back ticks lead to one repaint, not to a backlog of them.
    h.tickFor (1.0 / 60.0);
    EXPECT_EQ (recorder.areas.size(), 1u);
    // Thirty more due ticks on top of the first make 31.
    h.tickFor (0.5);
    EXPECT_EQ (recorder.areas.size(), 31u) << "a repaint per due tick";
}

// The first check needs no display. The rest puts a real window on the desktop and is skipped
// where that cannot be shown.
TEST (GalaxyMotion, TheTimerRunsOnlyWhileTheCanvasIsShown)
{
    CanvasHarness h (makeCloud (10));
    EXPECT_FALSE (Access::timerRunning (h.canvas)) << "not on screen yet";

    if (! ignoreXErrors())
        GTEST_SKIP() << "no X display";
    h.canvas.addToDesktop (0);
    h.canvas.setVisible (true);
    if (! h.canvas.isShowing())
        GTEST_SKIP() << "no display";
    EXPECT_TRUE (Access::timerRunning (h.canvas));

    h.canvas.setVisible (false);
    EXPECT_FALSE (Access::timerRunning (h.canvas));

    // Time passes while the canvas is hidden. It must not turn into motion once the canvas is
    // shown again.
    h.clockSeconds += 30.0;
    h.canvas.setVisible (true);
    EXPECT_TRUE (Access::timerRunning (h.canvas));
    EXPECT_EQ (Access::lastTick (h.canvas), h.clockSeconds) << "the clock restarts on showing";

    Access::speed (h.canvas) = 0.32f;
    const float before = Access::yaw (h.canvas);
    // A gap of ten seconds between two ticks, as after a stall.
    h.clockSeconds += 10.0;
    h.canvas.timerCallback();
    // One tick counts at most 0.05 s, so the cloud turns by 0.016 rad at most and not by the 3.2
    // rad of the whole gap.
    EXPECT_LE (std::abs (galaxy::wrapAngle (Access::yaw (h.canvas) - before)), 0.32f * 0.05f + 1.0e-5f);
    // Takes the window off the desktop before the harness destroys the canvas.
    h.canvas.removeFromDesktop();
}

//============================================================================== texts
TEST (GalaxyTexts, StatusLine)
{
    // The third part appears only during a scan, and the counts are followed by the plural words
    // even at 0.
    EXPECT_EQ (Canvas::statusText (3, 2, true), "3 visible  /  2 folders  /  scanning");
    EXPECT_EQ (Canvas::statusText (0, 0, false), "0 visible  /  0 folders");
}

TEST (GalaxyTexts, KindShowsTheContentTypeOnlyWhenItSaysMore)
{
    using Category = tolvane::SampleCategory;
    using Content = tolvane::SampleContentType;
    struct Case
    {
        Category category;
        Content content;
        const char* galaxyDetail;
        const char* listDetail;
    };
    // An unknown content type, or one equal to the category, adds nothing and is left out; a
    // differing one follows the category after a slash. The canvas and the list use the same kind
    // text and differ in what separates it from the folder.
    for (const auto& c : { Case { Category::Kick, Content::Unknown, "Kick  /  Drums", "Kick  Drums" },
                           Case { Category::Kick, Content::Kick, "Kick  /  Drums", "Kick  Drums" },
                           Case { Category::Bass, Content::Bass808, "Bass / 808 Bass  /  Drums", "Bass / 808 Bass  Drums" } })
    {
        auto point = makePoint (1, 0, 0);
        point.category = c.category;
        point.contentType = c.content;
        EXPECT_EQ (Canvas::selectionDetailText (point), c.galaxyDetail);
        EXPECT_EQ (SampleList::rowDetailText (point), c.listDetail);
    }
}

// The callback stands for drawing the image and returns whether that worked. This one never draws,
// so any ink found must come from the text.
TEST (GalaxyTexts, TheWordmarkCornerFallsBackToText)
{
    for (const bool imageDrawn : { true, false })
    {
        juce::Image image (juce::Image::ARGB, 400, 60, true);
        juce::Graphics g (image);
        Canvas::drawCornerWordmark (g, [imageDrawn] (juce::Graphics&, juce::Rectangle<float>) { return imageDrawn; });
        int inked = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 400; ++x)
                inked += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        if (imageDrawn)
            EXPECT_EQ (inked, 0);
        else
            EXPECT_GT (inked, 100) << "\"TOLVANE MERIDUNE\" in text";
    }
}

//============================================================================== lists
TEST (FolderStrip, ChipWidthsAndOverflow)
{
    EXPECT_EQ (Folders::chipWidthForLabel ("Kit"), 82);
    // The label is 132 characters long, yet its chip stays at 220 px.
    EXPECT_EQ (Folders::chipWidthForLabel (juce::String::repeatedString ("Very Long Folder Name ", 6)), 220);

    const juce::StringArray folders { "/a/One", "/a/Two", "/a/Three", "/a/Four", "/a/Five" };
    // Three chips of 82 px would need 246 px, so the 200 px strip shows two and counts the other
    // three as hidden.
    const auto layout = Folders::layoutStrip ({ 0, 0, 200, 18 }, folders);
    ASSERT_EQ (layout.chips.size(), 2u);
    EXPECT_EQ (layout.hiddenCount, 3);
    EXPECT_EQ (Folders::overflowSummary (layout.hiddenCount), "+3 more");
    for (const auto& chip : layout.chips)
    {
        EXPECT_EQ (chip.chip.getY(), 0);
        EXPECT_EQ (chip.chip.getBottom(), 18) << "the window's 18 px strip";
    }
    EXPECT_EQ (Folders::folderLabel ("/"), "/") << "a root folder shows its whole path";
}

TEST (FolderStrip, ItsRemoveMarksActOnlyAfterAPaintAndRemoveTheFolderTheChipShowed)
{
    Folders panel;
    panel.setBounds (0, 0, 600, 18);
    juce::StringArray removed;
    // Only records the path. The panel's own list changes when setFolders is called, which lets
    // the test keep the strip out of date.
    panel.onRemoveFolder = [&removed] (const juce::String& path) { removed.add (path); };
    panel.setFolders ({ "/lib/Alpha", "/lib/Beta" });

    // The layout function gives the places of the marks without a paint, so the first click can
    // come before one.
    const auto layout = Folders::layoutStrip (panel.getLocalBounds(), panel.getFolders());
    const auto alphaMark = layout.chips[0].mark.getCentre().toFloat(), betaMark = layout.chips[1].mark.getCentre().toFloat();
    panel.mouseDown (syntheticMouse (panel, alphaMark, alphaMark));
    EXPECT_TRUE (removed.isEmpty()) << "nothing painted yet";

    // Taking the picture paints the panel, and the paint is what sets up the remove targets.
    saveSnapshot (panel, "folder-strip-two");
    ASSERT_EQ (Access::removeTargetCount (panel), 2u);

    // The list changes with no paint between: a click still means the folder its chip showed.
    panel.setFolders ({ "/lib/Beta" });
    // Beta is now the only folder in the list, but the painted strip still shows Alpha here, so
    // the click has to remove Alpha.
    panel.mouseDown (syntheticMouse (panel, alphaMark, alphaMark));
    panel.mouseDown (syntheticMouse (panel, betaMark, betaMark));
    EXPECT_EQ (removed, juce::StringArray ({ "/lib/Alpha", "/lib/Beta" }));
}

TEST (FolderStrip, NoFoldersAndOverflowSnapshots)
{
    Folders panel;
    panel.setBounds (0, 0, 420, 18);
    saveSnapshot (panel, "folder-strip-empty");
    const auto empty = panel.createComponentSnapshot (panel.getLocalBounds());
    int inked = 0;
    // One row through the middle of the 18 px strip is enough to show that the hint text was
    // drawn.
    for (int x = 0; x < 420; ++x)
        inked += empty.getPixelAt (x, 9).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT (inked, 0) << "\"No libraries added yet.\"";

    panel.setFolders ({ "/samples/Acoustic Kits", "/samples/808", "/samples/Found Sounds and Field Recordings",
                        "/samples/Vinyl", "/samples/Risers", "/samples/Claps" });
    saveSnapshot (panel, "folder-strip-overflow");
    // Only chips that were drawn get a remove target; folders folded into the overflow text have
    // none.
    EXPECT_LT (Access::removeTargetCount (panel), 6u);
}

// The same out-of-date strip as above, this time wired to the editor and a real processor.
TEST_F (EditorFixture, RemovingAFolderFromAStaleStripKeepsTheOtherFolder)
{
    SampleLibraryTestAccess::setFolders (*processor, { "/lib/Alpha", "/lib/Beta" });
    editor->refreshFolderPanel();
    auto* panel = dynamic_cast<Folders*> (EditorTestAccess::namedControls (*editor)["folderList"]);
    // The control is looked up by name and cast, so a renamed or differently typed control stops
    // the test here instead of crashing it.
    ASSERT_NE (panel, nullptr);
    panel->setBounds (0, 0, 600, 18);
    saveSnapshot (*panel, "folder-strip-editor");

    const auto alphaMark = Folders::layoutStrip (panel->getLocalBounds(), panel->getFolders()).chips[0].mark.getCentre().toFloat();
    // Alpha goes away by another route, and the refresh that follows brings no paint, so the old
    // mark still stands for Alpha.
    processor->removeSampleFolder ("/lib/Alpha");
    editor->refreshFolderPanel();
    panel->mouseDown (syntheticMouse (*panel, alphaMark, alphaMark));
    // The late click asks for a folder that is already gone. Had it gone by position, it would
    // have taken Beta.
    EXPECT_EQ (processor->getSampleFolders(), juce::StringArray ({ "/lib/Beta" }));
}

TEST (SampleListPanel, RowsAndADoubleClick)
{
    SampleList list;
    list.setBounds (0, 0, 320, 200);
    auto first = makePoint (21, 0, 0), second = makePoint (22, 0, 0);
    // A favourite is shown by a star and a space in front of the name.
    first.favourite = true;
    list.samples = { first, second };
    list.selectedSampleId = 22;
    EXPECT_EQ (SampleList::rowNameText (first), "* Sample 21");
    EXPECT_EQ (SampleList::rowNameText (second), "Sample 22");

    std::vector<std::pair<juce::int64, bool>> choices;
    list.onSampleChosen = [&choices] (juce::int64 id, bool doubleClick) { choices.emplace_back (id, doubleClick); };
    // Points inside the header and the first two rows of the list, by their y of 10, 50 and 90.
    const juce::Point<float> firstRow { 100.0f, 50.0f }, secondRow { 100.0f, 90.0f }, header { 100.0f, 10.0f };
    list.mouseDown (syntheticMouse (list, firstRow, firstRow, 1));
    list.mouseDown (syntheticMouse (list, firstRow, firstRow, 2));
    list.mouseDown (syntheticMouse (list, header, header, 1));
    list.mouseDown (syntheticMouse (list, secondRow, secondRow, 1));
    // Four presses give three choices: the one on the header is silent, and the second press of
    // the double-click is reported with true.
    EXPECT_EQ (choices, (std::vector<std::pair<juce::int64, bool>> { { 21, false }, { 21, true }, { 22, false } }));
    saveSnapshot (list, "sample-list");
}

//============================================================================== pictures
TEST (GalaxySnapshots, EmptyStatesAndAFullCloud)
{
    {
        CanvasHarness h ({}, 0);
        saveSnapshot (h.canvas, "galaxy-idle-nebula");
        // No samples yet, but two folders and a running scan: the loading picture.
        h.canvas.setSamples ({}, -1, 2, true, 2);
        saveSnapshot (h.canvas, "galaxy-loading");
    }

    CanvasHarness h (makeCloud (500), 3);
    // Selecting through the harness does not freeze the motion, so the first picture shows a
    // selected star in a cloud that still turns.
    h.select (h.samples[123].id);
    h.tickFor (1.0);
    saveSnapshot (h.canvas, "galaxy-500-selected-free");

    h.canvas.freezeMotionForNavigation();
    // Gives the frozen view time to turn to the selected star before the picture is taken.
    h.tickFor (1.5);
    saveSnapshot (h.canvas, "galaxy-500-selected-frozen");

    h.wheel ({ 400.0f, 180.0f }, 0.35f);
    // Starts near the bottom right corner, so that the drag pans the view and does not scrub over
    // stars.
    h.press ({ 1045.0f, 355.0f });
    h.drag ({ 945.0f, 325.0f });
    h.release ({ 945.0f, 325.0f });
    // The wheel turn gives about exp (0.7), or 2.0. These two checks make sure the picture really
    // shows a zoomed and panned view.
    EXPECT_GT (Access::zoom (h.canvas), 1.5f);
    EXPECT_NE (Access::pan (h.canvas), juce::Point<float>());
    saveSnapshot (h.canvas, "galaxy-500-zoomed-panned");
}

//============================================================================== star stamps
namespace
{
// The largest channel difference of two pictures of the same size, and the brightness each adds to a
// ground colour.
std::pair<int, double> compareImages (const juce::Image& a, const juce::Image& b, juce::Colour ground, double& inkA)
{
    // Taken off each pixel, so untouched ground adds nothing and the sum measures only what was
    // drawn. A pixel darker than the ground counts as negative.
    const int groundSum = ground.getRed() + ground.getGreen() + ground.getBlue();
    int worst = 0;
    double inkB = 0.0;
    inkA = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            // Both pictures are walked by the size of the first, so the second must be just as
            // large.
            const auto pa = a.getPixelAt (x, y), pb = b.getPixelAt (x, y);
            worst = juce::jmax (worst, std::abs (pa.getRed() - pb.getRed()), std::abs (pa.getGreen() - pb.getGreen()),
                                std::abs (pa.getBlue() - pb.getBlue()));
            inkA += pa.getRed() + pa.getGreen() + pa.getBlue() - groundSum;
            inkB += pb.getRed() + pb.getGreen() + pb.getBlue() - groundSum;
        }
    // The ink of the second picture is returned here; that of the first goes out through the
    // reference parameter.
    return { worst, inkB };
}
} // namespace

TEST (GalaxyStarStamps, AStampedStarMatchesTheFrameworksFill)
{
    galaxy::StarStamps stamps;
    const juce::Colour ground (0xff0b1223u);
    struct Case
    {
        juce::Point<float> centre;
        float size;
        galaxy::StarStamps::Shape shape;
        int tolerance; // channel levels: equal on the quarter-pixel grid; off it a stamp may sit up to 1/8 px away
    };
    // In the fourth case the centre is 0.12 px and 0.1 px off the quarter-pixel grid, hence the
    // wide tolerance. In the last one the star is cut by the left and bottom edges.
    for (const auto& c : { Case { { 20.25f, 20.5f }, 7.5f, galaxy::StarStamps::Shape::Star, 1 },
                           Case { { 21.0f, 19.75f }, 12.0f, galaxy::StarStamps::Shape::Star, 1 },
                           Case { { 20.0f, 20.0f }, 15.0f, galaxy::StarStamps::Shape::Disc, 1 },
                           Case { { 20.37f, 19.9f }, 5.3f, galaxy::StarStamps::Shape::Star, 32 },
                           Case { { -1.0f, 39.5f }, 9.0f, galaxy::StarStamps::Shape::Star, 1 } })
    {
        // Translucent on purpose, so that the blending with the ground is compared as well as the
        // shape.
        const auto colour = juce::Colour (0xffa3e635u).withAlpha (0.7f);
        juce::Image filled (juce::Image::ARGB, 40, 40, true), stamped (juce::Image::ARGB, 40, 40, true);
        filled.clear (filled.getBounds(), ground);
        stamped.clear (stamped.getBounds(), ground);
        {
            juce::Graphics g (filled);
            g.setColour (colour);
            if (c.shape == galaxy::StarStamps::Shape::Star)
                g.fillPath (galaxy::StarStamps::makeStarPath (c.centre, 0.58f * c.size, 0.24f * c.size));
            else
                g.fillEllipse (juce::Rectangle<float> (c.size, c.size).withCentre (c.centre));
        }
        {
            // The pixel access ends with this block, before the two pictures are compared.
            juce::Image::BitmapData pixels (stamped, juce::Image::BitmapData::readWrite);
            // getPixelARGB gives the colour with its alpha already multiplied in, which is the
            // form the stamp takes.
            stamps.stamp (pixels, c.shape, c.centre, c.size, colour.getPixelARGB());
        }
        double inkFilled = 0.0;
        const auto [worst, inkStamped] = compareImages (filled, stamped, ground, inkFilled);
        EXPECT_LE (worst, c.tolerance) << c.centre.toString() << " size " << c.size;
        // Makes sure the reference drew something; two blank pictures would pass the other checks.
        EXPECT_GT (inkFilled, 0.0);
        // The total brightness may differ by 3 per cent. This holds for the off-grid star too,
        // whose single pixels may differ by up to 32 levels.
        EXPECT_NEAR (inkStamped, inkFilled, inkFilled * 0.03) << c.centre.toString() << " size " << c.size;
    }
}

TEST (GalaxyStarStamps, QueuedShapesBlendInTheirOrderAcrossBandsAndEdges)
{
    // Overlapping translucent shapes across band boundaries and every edge: one flush of the queue gives the
    // same pixels as stamping them one at a time, in order.
    juce::Random random (11);
    juce::Image queued (juce::Image::ARGB, 70, 100, true), oneByOne (juce::Image::ARGB, 70, 100, true);
    const juce::Colour ground (0xff0b1223u);
    queued.clear (queued.getBounds(), ground);
    oneByOne.clear (oneByOne.getBounds(), ground);
    // Two separate objects, so the queue of one cannot mix with the direct stamps of the other.
    galaxy::StarStamps batch, single;
    {
        juce::Image::BitmapData queuedPixels (queued, juce::Image::BitmapData::readWrite);
        juce::Image::BitmapData singlePixels (oneByOne, juce::Image::BitmapData::readWrite);
        for (int i = 0; i < 300; ++i)
        {
            // Centres run from -5 to 75 across and from -5 to 105 down on a picture of 70 by 100,
            // so shapes are clipped at all four sides.
            const juce::Point<float> centre { random.nextFloat() * 80.0f - 5.0f, random.nextFloat() * 110.0f - 5.0f };
            const float size = 2.0f + random.nextFloat() * 20.0f;
            const auto shape = i % 3 == 0 ? galaxy::StarStamps::Shape::Disc : galaxy::StarStamps::Shape::Star;
            // An alpha between 0.2 and 0.8 makes the order count: swapping two overlapping shapes
            // would change their pixels.
            const auto colour = juce::Colour ((juce::uint32) random.nextInt()).withAlpha (0.2f + 0.6f * random.nextFloat()).getPixelARGB();
            batch.add (shape, centre, size, colour);
            single.stamp (singlePixels, shape, centre, size, colour);
        }
        // Up to this call the queued picture holds only the ground, while the other already has
        // all 300 shapes.
        batch.flush (queuedPixels);
    }
    double inkSingle = 0.0;
    const auto [worst, inkQueued] = compareImages (oneByOne, queued, ground, inkSingle);
    // No tolerance here: queue and direct stamping have to agree to the last level.
    EXPECT_EQ (worst, 0);
    EXPECT_GT (inkSingle, 0.0);
    EXPECT_DOUBLE_EQ (inkQueued, inkSingle);
}

TEST (GalaxyStarStamps, ABlendedBloomMatchesTheFrameworksBloom)
{
    // Whole, clipped by an edge, and small: the discs of drawAmbientBloom, each pixel within two levels of the
    // framework's and the glow as bright within a few per cent (their edges are anti-aliased differently).
    const juce::Colour ground (0xff0b1223u);
    struct Case
    {
        juce::Point<float> centre;
        float radius;
        juce::Colour colour;
    };
    // The second disc reaches over the left and bottom edges, since its radius of 42.5 is larger
    // than its distance to either.
    for (const auto& c : { Case { { 80.3f, 60.7f }, 55.0f, juce::Colour (0xfff5f7ffu) },
                           Case { { 10.0f, 110.25f }, 42.5f, juce::Colour (0xff9d7dffu) },
                           Case { { 100.5f, 20.5f }, 3.2f, juce::Colour (0xffff87dau) } })
    {
        juce::Image drawn (juce::Image::ARGB, 160, 120, true), blended (juce::Image::ARGB, 160, 120, true);
        drawn.clear (drawn.getBounds(), ground);
        blended.clear (blended.getBounds(), ground);
        // Make the faint bloom measurable: ten layers of it.
        for (int layer = 0; layer < 10; ++layer)
        {
            juce::Graphics g (drawn);
            drawAmbientBloom (g, c.centre, c.radius, c.colour);
            juce::Image::BitmapData pixels (blended, juce::Image::BitmapData::readWrite);
            galaxy::blendBloom (pixels, c.centre, c.radius, c.colour);
        }
        double inkDrawn = 0.0;
        const auto [worst, inkBlended] = compareImages (drawn, blended, ground, inkDrawn);
        // Ten layers with up to two levels each allow a difference of 20.
        EXPECT_LE (worst, 20) << c.centre.toString() << " radius " << c.radius;
        EXPECT_GT (inkDrawn, 0.0);
        // A sum over the whole glow evens out single edge pixels, so this catches a bloom that is
        // too bright or too dim overall.
        EXPECT_NEAR (inkBlended, inkDrawn, inkDrawn * 0.05) << c.centre.toString() << " radius " << c.radius;
    }
}

