// The ring sequencer over a real processor: geometry, step mapping, mouse gestures with their undo steps,
// and pictures of both banks.
#include "EditorTestSupport.h"
#include "PlaybackTestSupport.h"
#include "views/CircularSequencerComponent.h"
#include "views/EditorPalette.h"

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace
{
using Rings = CircularSequencerComponent;
using DrumBank = TolvaneAudioProcessor::DrumBank;
using Grid = TolvaneAudioProcessor::PatternStepGrid;

// Builds an event with the view as both target and origin, so positions are in the view's own
// coordinates. The press point travels with it, because drags are judged by their distance from
// there. Hover events reuse it and carry a button modifier too.
juce::MouseEvent ringMouse (Rings& view, juce::Point<float> position, juce::Point<float> downPosition, bool rightButton,
                            bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    const auto mods = rightButton ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &view, &view, now, downPosition, now, 1, dragged);
}

// Drives one press-drag-release gesture through the view, as the framework delivers it.
struct Gesture
{
    Rings& view;
    juce::Point<float> down;
    bool right = false;

    // Building a Gesture is already the press. Without a release the view stays in the middle of
    // the gesture.
    Gesture (Rings& v, juce::Point<float> at, bool rightButton = false) : view (v), down (at), right (rightButton)
    {
        view.mouseDown (ringMouse (view, down, down, right, false));
    }

    void dragTo (juce::Point<float> p) { view.mouseDrag (ringMouse (view, p, down, right, true)); }
    // The dragged flag is set as soon as the release point differs from the press point, so
    // releasing at the same spot is delivered as a plain click.
    void release (juce::Point<float> p) { view.mouseUp (ringMouse (view, p, down, right, p != down)); }
    void release() { release (down); }
};

void click (Rings& view, juce::Point<float> at, bool right = false)
{
    Gesture (view, at, right).release();
}

class RingsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Starts from a known pattern, and both views get a size because the points used in the
        // tests come from the geometry.
        playbacktest::clearToGrid (processor);
        core.setSize (600, 600);
        shadow.setSize (600, 600);
    }

    // Takes the base angle, which leaves out timing offsets and nudge, and computes the geometry
    // anew, so the point follows the size and lane rate of the moment.
    juce::Point<float> stepPoint (Rings& view, int lane, int visualStep) const
    {
        const auto g = view.computeGeometry();
        return Rings::getPointOnCircle (g.centre, view.getLaneRadius (g, lane), view.getStepBaseAngleDegrees (lane, visualStep));
    }

    juce::Point<float> bassPoint (int visualStep) const
    {
        const auto g = core.computeGeometry();
        return Rings::getPointOnCircle (g.centre, g.bassRadius, core.getBassStepBaseAngleDegrees (visualStep));
    }

    // Takes any angle, for points between two steps and for the small moves of a drag.
    juce::Point<float> ringPoint (Rings& view, int lane, float angleDegrees) const
    {
        const auto g = view.computeGeometry();
        return Rings::getPointOnCircle (g.centre, view.getLaneRadius (g, lane), angleDegrees);
    }

    // Tells whether an earlier press asked for an audition. The request has to outlast prepare,
    // and the voice is looked at after one block has been processed.
    bool laneVoiceStarted (DrumBank bank, int lane)
    {
        playbacktest::prepare (processor, 48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        return processor.getDrumVoice (bank, lane).isActive();
    }

    // Declared before the two views, which hold a reference to it. Members are destroyed in
    // reverse order, so the views go first.
    TolvaneAudioProcessor processor;
    Rings core { processor, DrumBank::Core };
    Rings shadow { processor, DrumBank::Shadow };
};
} // namespace

//============================================================================== geometry and mapping
TEST_F (RingsFixture, GeometryAt600)
{
    struct Expected
    {
        const char* name;
        Rings* view;
        float innerRadius, outerLaneRadius, bassRadius, laneSpacing, ringThickness, outerRadius, orbit;
    };
    // side 584, satellite radius 15.5, limit 268.5
    const float coreSpacing = (244.0f - 0.24f * 244.0f) / 8.0f;
    // Shadow has no RUMBLE ring, so its eight lanes span seven gaps of about 26.5 px up to radius
    // 244. In Core the RUMBLE ring takes radius 244, which leaves eight gaps of 23.18 px and puts
    // lane 7 at about 220.8.
    const float shadowSpacing = (244.0f - 58.4f) / 7.0f;
    const Expected cases[] = {
        { "core", &core, 0.24f * 244.0f, 244.0f - coreSpacing, 244.0f, coreSpacing, 0.56f * coreSpacing,
          244.0f + 0.52f * 0.56f * coreSpacing, 244.0f + 0.52f * 0.56f * coreSpacing + 17.5f },
        { "shadow", &shadow, 58.4f, 244.0f, 0.0f, shadowSpacing, 0.58f * shadowSpacing, 251.0f, 268.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto g = c.view->computeGeometry();
        // A margin of 8 px on each side of 600 leaves 584.
        EXPECT_EQ (g.bounds, juce::Rectangle<float> (8.0f, 8.0f, 584.0f, 584.0f));
        EXPECT_EQ (g.centre, juce::Point<float> (300.0f, 300.0f));
        EXPECT_FLOAT_EQ (g.satelliteRadius, 15.5f);
        EXPECT_NEAR (g.innerRadius, c.innerRadius, 1.0e-3f);
        EXPECT_NEAR (g.outerLaneRadius, c.outerLaneRadius, 1.0e-3f);
        EXPECT_NEAR (g.bassRadius, c.bassRadius, 1.0e-3f);
        EXPECT_NEAR (g.laneSpacing, c.laneSpacing, 1.0e-3f);
        EXPECT_NEAR (g.ringThickness, c.ringThickness, 1.0e-3f);
        EXPECT_NEAR (g.outerRadius, c.outerRadius, 1.0e-3f);
        EXPECT_NEAR (g.satelliteOrbitRadius, c.orbit, 1.0e-3f);
        EXPECT_NEAR (c.view->getLaneRadius (g, 7), g.outerLaneRadius, 1.0e-3f);

        // Lane 0's satellite at twelve o'clock, lane 2's at three, each 31 px across.
        const auto top = c.view->getSatelliteBounds (0), right = c.view->getSatelliteBounds (2);
        // Eight satellites stand 45 degrees apart, so lane 2 is a quarter turn from lane 0.
        EXPECT_NEAR (top.getCentreX(), 300.0f, 1.0e-3f);
        EXPECT_NEAR (top.getCentreY(), 300.0f - c.orbit, 1.0e-3f);
        EXPECT_NEAR (right.getCentreX(), 300.0f + c.orbit, 1.0e-3f);
        EXPECT_NEAR (right.getWidth(), 31.0f, 1.0e-4f);
    }

    // A view smaller than 156 px still gets a 140 px square, centred.
    shadow.setSize (100, 100);
    const auto small = shadow.computeGeometry();
    // Centred on 50, a square of 140 starts at 50 - 70 = -20 and reaches past the view on all
    // sides.
    EXPECT_EQ (small.bounds, juce::Rectangle<float> (-20.0f, -20.0f, 140.0f, 140.0f));
}

TEST_F (RingsFixture, VisualToStorageStepTables)
{
    // A Triplet bar has 12 logical steps kept in 16 storage cells, each in the nearest one:
    // logical step 2 lies at 2.67 sixteenths and goes to cell 3. Cells 2, 6, 10 and 14 stay
    // unused.
    std::vector<int> straight (16), triplet { 0, 1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15 };
    for (int i = 0; i < 16; ++i)
        straight[(size_t) i] = i;
    // Double rate shows twice as many positions without adding cells, so two neighbouring
    // positions share one.
    const auto twice = [] (const std::vector<int>& steps)
    {
        std::vector<int> out;
        for (auto s : steps)
            out.insert (out.end(), { s, s });
        return out;
    };

    struct Case
    {
        Grid grid;
        Rings::LaneRate rate;
        std::vector<int> storage;
    };
    // Half rate takes every second logical step, not every second cell. On the Triplet grid
    // logical steps 0, 2, 4, 6, 8 and 10 give cells 0, 3, 5, 8, 11 and 13.
    const Case cases[] = {
        { Grid::Straight, Rings::LaneRate::Half, { 0, 2, 4, 6, 8, 10, 12, 14 } },
        { Grid::Straight, Rings::LaneRate::Normal, straight },
        { Grid::Straight, Rings::LaneRate::Double, twice (straight) },
        { Grid::Triplet, Rings::LaneRate::Half, { 0, 3, 5, 8, 11, 13 } },
        { Grid::Triplet, Rings::LaneRate::Normal, triplet },
        { Grid::Triplet, Rings::LaneRate::Double, twice (triplet) },
    };

    for (auto* view : { &core, &shadow })
        for (const auto& c : cases)
        {
            SCOPED_TRACE ("bank " + std::to_string ((int) view->getBank()) + " grid " + std::to_string ((int) c.grid)
                          + " rate " + std::to_string ((int) c.rate));
            processor.setPatternStepGrid (view->getBank(), processor.getActivePatternSlot(), c.grid);
            view->setLaneRate (3, c.rate);
            std::vector<int> shown;
            for (int v = 0; v < view->getVisualStepCount (3); ++v)
                shown.push_back (view->visualStepToPatternStep (3, v));
            EXPECT_EQ (shown, c.storage);
            // The positions share the circle evenly: 8 of them stand 45 degrees apart, 24 stand 15
            // degrees apart.
            EXPECT_FLOAT_EQ (view->getStepBaseAngleDegrees (3, 1), 360.0f / (float) c.storage.size());
        }

    // The RUMBLE ring follows the Core grid; an off-grid bass step is drawn at visual index 0.
    processor.setPatternStepGrid (DrumBank::Core, processor.getActivePatternSlot(), Grid::Triplet);
    std::vector<int> bass;
    for (int i = 0; i < core.getBassVisualStepCount(); ++i)
        bass.push_back (core.bassVisualStepToStorageStep (i));
    EXPECT_EQ (bass, triplet);
    // Cell 3 is the third Triplet position, and 2 x 30 degrees is 60. Cell 2 has no Triplet
    // position and falls back to 0 degrees.
    EXPECT_FLOAT_EQ (core.getBassStepAngleDegrees (3), 60.0f);
    EXPECT_FLOAT_EQ (core.getBassStepAngleDegrees (2), 0.0f);

    // A lane index outside the lanes answers with the normal rate instead of reading past the
    // stored ones.
    EXPECT_EQ (core.getLaneRate (8), Rings::LaneRate::Normal);
    EXPECT_EQ (core.getLaneRate (-1), Rings::LaneRate::Normal);
}

TEST_F (RingsFixture, HitTestFindsSatellitesStepsRingsAndRumble)
{
    processor.setStepVelocity (DrumBank::Core, 5, 4, 0.9f);
    const auto g = core.computeGeometry();

    // Just inside the corner of the bounding square the distance to its centre is about 21 px,
    // more than the radius of 15.5. The whole square therefore counts as the satellite.
    const auto satellite = core.hitTestPolarTarget (core.getSatelliteBounds (3).getTopLeft().translated (0.5f, 0.5f));
    EXPECT_TRUE (satellite.satellite);
    EXPECT_EQ (satellite.lane, 3);

    const auto step = core.hitTestPolarTarget (stepPoint (core, 5, 4));
    EXPECT_EQ (step.lane, 5);
    EXPECT_EQ (step.step, 4);
    EXPECT_FALSE (step.laneRing);

    // 11.25 degrees is halfway between steps 0 and 1, out of reach of both, so only the ring
    // itself is hit.
    const auto ring = core.hitTestPolarTarget (ringPoint (core, 6, 11.25f));
    EXPECT_TRUE (ring.laneRing);
    EXPECT_EQ (ring.lane, 6);

    // A RUMBLE hit reports its step and leaves the lane at -1, so callers have to look at the bass
    // flag before using the lane.
    const auto bass = core.hitTestPolarTarget (bassPoint (6));
    EXPECT_TRUE (bass.bass);
    EXPECT_EQ (bass.step, 6);
    EXPECT_EQ (bass.lane, -1);

    EXPECT_FALSE (core.hitTestPolarTarget (g.centre).isValid());
    // Both views have the same size, so this is the same spot on screen. Shadow has no RUMBLE ring
    // to hit there.
    EXPECT_FALSE (shadow.hitTestPolarTarget (bassPoint (6)).bass);

    // The pointer radius sets the velocity: the ring's inner edge 0.18, its outer edge 1.0, never below 0.15.
    const float r = core.getLaneRadius (g, 2), k = 0.72f * g.ringThickness;
    // Between the two edges the velocity grows in a straight line over 0.82, so the middle of the
    // ring gives 0.59.
    EXPECT_NEAR (core.velocityFromPointer (g.centre.translated (0.0f, -(r - k)), g, 2), 0.18f, 1.0e-4f);
    EXPECT_NEAR (core.velocityFromPointer (g.centre.translated (0.0f, -(r + k)), g, 2), 1.0f, 1.0e-4f);
    // The view's centre lies far inside the inner edge, where the line would go below zero, so the
    // lower limit of 0.15 applies.
    EXPECT_FLOAT_EQ (core.velocityFromPointer (g.centre, g, 2), 0.15f);
}

//============================================================================== editing
TEST_F (RingsFixture, ClickWritesTheStorageStepAndOneUndoRestoresIt)
{
    // Triplet slot, lane 2 at half rate: visual step 3 is logical step 6, storage step 8.
    processor.setPatternStepGrid (DrumBank::Shadow, processor.getActivePatternSlot(), Grid::Triplet);
    shadow.setLaneRate (2, Rings::LaneRate::Half);
    // A neighbouring cell that this grid uses too. It must keep its value when the click lands in
    // cell 8.
    processor.setStepVelocity (DrumBank::Shadow, 2, 7, 0.5f);
    // Direct calls to the processor record no undo step, so the undo found later can only come
    // from the click.
    ASSERT_FALSE (processor.canUndoStateChange());

    click (shadow, stepPoint (shadow, 2, 3));
    // 0.8 is the velocity a left click gives to an empty lane step.
    EXPECT_FLOAT_EQ (processor.getStepVelocity (DrumBank::Shadow, 2, 8), 0.8f);
    EXPECT_FLOAT_EQ (processor.getStepVelocity (DrumBank::Shadow, 2, 7), 0.5f);
    EXPECT_EQ (processor.getSelectedLane (DrumBank::Shadow), 2);

    processor.undoStateChange();
    EXPECT_FLOAT_EQ (processor.getStepVelocity (DrumBank::Shadow, 2, 8), 0.0f);
    EXPECT_FALSE (processor.canUndoStateChange());

    // A click on an active step erases it; a 3 px jitter is still a click.
    processor.setStepVelocity (DrumBank::Core, 4, 9, 0.6f);
    // The move of 2 px both ways is about 2.8 px long. The release carries the dragged flag, so
    // the view has to judge by distance and not by the flag.
    Gesture jitter (core, stepPoint (core, 4, 9));
    jitter.dragTo (jitter.down.translated (2.0f, 2.0f));
    jitter.release (jitter.down.translated (2.0f, 2.0f));
    EXPECT_FLOAT_EQ (processor.getStepVelocity (DrumBank::Core, 4, 9), 0.0f);

    // A right click sets the velocity from the press radius.
    const auto g = core.computeGeometry();
    click (core, Rings::getPointOnCircle (g.centre, core.getLaneRadius (g, 1) + 0.72f * g.ringThickness * 0.5f,
                                          core.getStepBaseAngleDegrees (1, 5)), true);
    // The press is a quarter of the ring's width outside its middle, so three quarters of the way
    // across, which gives 0.795.
    EXPECT_NEAR (processor.getStepVelocity (DrumBank::Core, 1, 5), 0.18f + 0.75f * 0.82f, 0.01f);
}

TEST_F (RingsFixture, DragOverFourStepsIsOneUndoStep)
{
    // Slowly along lane 3's ring from step 0 to step 3, a few pixels per event: a paint, not a nudge.
    Gesture drag (core, stepPoint (core, 3, 0));
    // One degree on lane 3 is a little over 2 px, small enough that no step is passed over. The
    // sweep ends at 67.5 degrees, the place of step 3.
    for (float angle = 1.0f; angle <= 3.0f * 22.5f; angle += 1.0f)
        drag.dragTo (ringPoint (core, 3, angle));
    drag.release (ringPoint (core, 3, 3.0f * 22.5f));

    // Step 0 has to be filled too, although it was only pressed on before the move turned into a
    // drag.
    for (int step = 0; step < 16; ++step)
        EXPECT_FLOAT_EQ (processor.getStepVelocity (DrumBank::Core, 3, step), step < 4 ? 0.8f : 0.0f) << step;

    processor.undoStateChange();
    for (int step = 0; step < 4; ++step)
        EXPECT_FLOAT_EQ (processor.getStepVelocity (DrumBank::Core, 3, step), 0.0f) << step;
    EXPECT_FALSE (processor.canUndoStateChange());

    // At double rate both positions of one pattern step write the same cell.
    core.setLaneRate (2, Rings::LaneRate::Double);
    // At double rate positions are 11.25 degrees apart. The drag runs from position 2 to position
    // 5, which are cells 1, 1, 2 and 2. Reaching the second position of a cell must not erase what
    // the first one wrote.
    Gesture doubled (core, stepPoint (core, 2, 2));
    for (float angle = 23.5f; angle <= 2.5f * 22.5f; angle += 1.0f)
        doubled.dragTo (ringPoint (core, 2, angle));
    doubled.release (ringPoint (core, 2, 2.5f * 22.5f));
    EXPECT_FLOAT_EQ (processor.getStepVelocity (DrumBank::Core, 2, 1), 0.8f);
    EXPECT_FLOAT_EQ (processor.getStepVelocity (DrumBank::Core, 2, 2), 0.8f);
}

TEST_F (RingsFixture, RightDragUpRaisesTheRumbleNote)
{
    // Step 4 sits at three o'clock, where a drag up stays on it. One semitone per 12 px, within -12..12.
    struct Case
    {
        int startNote;
        float up;
        int expected;
    };
    // 36 px is three semitones. From 10 that would be 13 and is held at 12. 17 px is less than two
    // semitones and counts as one, so -2 becomes -1.
    for (const auto& c : { Case { 0, 36.0f, 3 }, Case { 10, 36.0f, 12 }, Case { -2, 17.0f, -1 } })
    {
        SCOPED_TRACE (c.startNote);
        // Set directly before each gesture, so it adds no undo step. The right press then replaces
        // this 0.5 with 0.72.
        processor.setBassStepVelocity (4, 0.5f);
        processor.setBassStepNoteOffset (4, c.startNote);
        Gesture pitch (core, bassPoint (4), true);
        for (float y = 2.0f; y <= c.up; y += 2.0f)
            pitch.dragTo (pitch.down.translated (0.0f, -y));
        // The loop moves in steps of 2 px and stops at 16 for the 17 px case, so the exact
        // distance is sent once more.
        pitch.dragTo (pitch.down.translated (0.0f, -c.up));
        pitch.release (pitch.down.translated (0.0f, -c.up));
        EXPECT_EQ (processor.getBassStepNoteOffset (4), c.expected);
        EXPECT_FLOAT_EQ (processor.getBassStepVelocity (4), 0.72f);
        EXPECT_EQ (core.getSelectedBassStep(), 4);
    }

    // One undo per gesture.
    processor.undoStateChange();
    // Only the last gesture, which began at -2, is taken back. Its many drag events count as one
    // step.
    EXPECT_EQ (processor.getBassStepNoteOffset (4), -2);
}

TEST_F (RingsFixture, RumbleClickAndPaintDrag)
{
    click (core, bassPoint (2));
    // An empty RUMBLE step gets 0.88, not the 0.8 of the lanes. The second click erases it.
    EXPECT_FLOAT_EQ (processor.getBassStepVelocity (2), 0.88f);
    click (core, bassPoint (2));
    EXPECT_FLOAT_EQ (processor.getBassStepVelocity (2), 0.0f);

    // A paint drag from an empty step writes the pressed step as well as the next one.
    Gesture paint (core, bassPoint (8));
    const auto g = core.computeGeometry();
    // Step 8 stands at 180 degrees and step 9 at 202.5, so the drag starts just past the pressed
    // step and ends on the next one.
    for (float angle = 181.0f; angle <= 9.0f * 22.5f; angle += 1.0f)
        paint.dragTo (Rings::getPointOnCircle (g.centre, g.bassRadius, angle));
    paint.release (bassPoint (9));
    EXPECT_FLOAT_EQ (processor.getBassStepVelocity (8), 0.88f);
    EXPECT_FLOAT_EQ (processor.getBassStepVelocity (9), 0.88f);
    processor.undoStateChange();
    EXPECT_FLOAT_EQ (processor.getBassStepVelocity (8), 0.0f);
    EXPECT_FLOAT_EQ (processor.getBassStepVelocity (9), 0.0f);

    // While the bass pattern is locked a press only selects.
    processor.setBassLockMode (TolvaneAudioProcessor::LaneLockMode::Pattern);
    // The press still has to move the selection, so that a locked pattern can be looked through.
    click (core, bassPoint (5));
    EXPECT_FLOAT_EQ (processor.getBassStepVelocity (5), 0.0f);
    EXPECT_EQ (core.getSelectedBassStep(), 5);
}

TEST_F (RingsFixture, RumblePressKeepsTheEditedBankAndTheLane)
{
    std::vector<DrumBank> focused;
    // Collects the callbacks in order, which lets the test count them as well as compare the bank.
    core.onBankFocused = [&] (DrumBank b) { focused.push_back (b); };
    processor.setSelectedLane (DrumBank::Core, 3);

    click (core, bassPoint (6));
    EXPECT_TRUE (focused.empty());
    EXPECT_EQ (processor.getSelectedLane (DrumBank::Core), 3);
    EXPECT_EQ (core.getSelectedBassStep(), 6);

    // A lane press focuses the bank and clears the RUMBLE selection.
    click (core, stepPoint (core, 5, 1));
    // A single click on a lane reports its bank twice, so a listener has to cope with repeated
    // calls for the same bank.
    EXPECT_EQ (focused, std::vector<DrumBank> ({ DrumBank::Core, DrumBank::Core }));
    EXPECT_EQ (processor.getSelectedLane (DrumBank::Core), 5);
    EXPECT_EQ (core.getSelectedBassStep(), -1);
}

TEST_F (RingsFixture, NudgeDragFollowsTheTurnPastHalfATurn)
{
    // Lane 6's ring between steps 0 and 1: a drag there always nudges; a quarter turn is 1.0.
    const auto nudge = [this] { return testparams::rawValue (processor, tolvane::makeLaneParameterId (DrumBank::Core, 6, "nudge")); };
    struct Leg
    {
        float toAngle;
        float expected;
    };
    // At 56.25 degrees the drag has turned 45 degrees, a nudge of 0.5. At 231.25 it has turned 220
    // degrees and the value stays at 1.0. The turn beyond the limit is not stored up: going back
    // 90 degrees to 141.25 gives 0.0 at once, and a further 100 degrees back ends at the lower
    // limit of -1.0.
    Gesture turn (core, ringPoint (core, 6, 11.25f));
    float angle = 11.25f;
    for (const auto& leg : { Leg { 56.25f, 0.5f }, Leg { 101.25f, 1.0f }, Leg { 231.25f, 1.0f }, Leg { 141.25f, 0.0f },
                             Leg { 41.25f, -1.0f } })
    {
        const float direction = leg.toAngle > angle ? 1.0f : -1.0f;
        // The turn is sent in moves of 2.5 degrees, so the direction between two events stays
        // clear even when the whole turn passes 180 degrees. The legs are multiples of 2.5, and
        // the margin of 0.5 only absorbs rounding.
        while (std::abs (leg.toAngle - angle) > 0.5f)
        {
            angle += direction * 2.5f;
            turn.dragTo (ringPoint (core, 6, angle));
        }
        EXPECT_NEAR (nudge(), leg.expected, 0.002f) << leg.toAngle;
    }
    turn.release (ringPoint (core, 6, angle));
    EXPECT_EQ (processor.getSelectedLane (DrumBank::Core), 6);

    // The whole back-and-forth turn is one undo step, ending at the value before the press.
    processor.undoStateChange();
    EXPECT_NEAR (nudge(), 0.0f, 0.002f);
}

TEST_F (RingsFixture, EditingOffDuringADragClosesTheGesture)
{
    Gesture drag (core, stepPoint (core, 3, 0));
    // Stops at 25 degrees, just past step 1 at 22.5, so two steps are written before editing goes
    // off.
    for (float angle = 1.0f; angle <= 25.0f; angle += 1.0f)
        drag.dragTo (ringPoint (core, 3, angle));
    ASSERT_FLOAT_EQ (processor.getStepVelocity (DrumBank::Core, 3, 1), 0.8f);

    core.setEditingEnabled (false);
    // The undo step has to exist now, before the mouse is released, because the gesture is closed
    // at the moment editing goes off.
    EXPECT_TRUE (processor.canUndoStateChange());
    // This stretch passes step 2 at 45 degrees while editing is off. The next one passes step 3 at
    // 67.5 with editing on again, but it belongs to the closed gesture and must write nothing
    // either.
    for (float angle = 26.0f; angle <= 50.0f; angle += 1.0f)
        drag.dragTo (ringPoint (core, 3, angle));
    core.setEditingEnabled (true);
    for (float angle = 51.0f; angle <= 70.0f; angle += 1.0f)
        drag.dragTo (ringPoint (core, 3, angle));
    drag.release (ringPoint (core, 3, 70.0f));

    for (int step = 2; step < 4; ++step)
        EXPECT_FLOAT_EQ (processor.getStepVelocity (DrumBank::Core, 3, step), 0.0f) << step;

    // What the gesture wrote before editing went off is one undo step.
    processor.undoStateChange();
    EXPECT_FLOAT_EQ (processor.getStepVelocity (DrumBank::Core, 3, 0), 0.0f);
    EXPECT_FLOAT_EQ (processor.getStepVelocity (DrumBank::Core, 3, 1), 0.0f);
    EXPECT_FALSE (processor.canUndoStateChange());

    // With editing off a click writes nothing, a satellite press still selects and auditions.
    core.setEditingEnabled (false);
    // The click still selects lane 1. Only the write is held back.
    click (core, stepPoint (core, 1, 1));
    EXPECT_FLOAT_EQ (processor.getStepVelocity (DrumBank::Core, 1, 1), 0.0f);
    EXPECT_EQ (processor.getSelectedLane (DrumBank::Core), 1);
    click (core, core.getSatelliteBounds (4).getCentre());
    EXPECT_EQ (processor.getSelectedLane (DrumBank::Core), 4);
    // Checks the audition by its effect, a running voice, since the press itself leaves no other
    // trace in the pattern.
    EXPECT_TRUE (laneVoiceStarted (DrumBank::Core, 4));
}

//============================================================================== pictures
namespace
{
// Paints the view into an image of its own size without a window. The palette's background goes in
// first, so parts the view leaves clear have a defined colour.
juce::Image renderRings (Rings& view)
{
    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (tolvane::palette::backgroundColour);
    view.paintEntireComponent (g, false);
    return image;
}

juce::File saveRingsSnapshot (Rings& view, const juce::String& name)
{
    const auto image = renderRings (view);
    auto folder = juce::File::getCurrentWorkingDirectory().getChildFile ("editor-snapshots");
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    // A JUCE file stream continues at the end of an existing file, so an older picture has to go
    // first. If the stream then fails to open, no file is left and the caller's existsAsFile check
    // reports it.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, stream);
    return file;
}

// A groove with accents, a few offsets and a RUMBLE line.
void writeShowcasePattern (TolvaneAudioProcessor& p, DrumBank bank)
{
    // One row per lane, indexed by the lane number, so the table needs at least as many rows as
    // there are lanes.
    const std::vector<std::vector<int>> hits = { { 0, 6, 8, 11 }, { 4, 12 }, { 4, 12, 15 }, { 2, 7, 10 },
                                                 { 0, 2, 4, 6, 8, 10, 12, 14 }, { 3, 11 }, { 5, 9, 13 }, { 1, 8 } };
    // The remainder spreads velocities over 0.45 to 1.0 in a fixed pattern, so the pictures repeat
    // from run to run. For lane 1 and its second hit, 48 leaves 8, which gives about 0.94.
    for (int lane = 0; lane < tolvane::numLanes; ++lane)
        for (size_t i = 0; i < hits[(size_t) lane].size(); ++i)
            p.setStepVelocity (bank, lane, hits[(size_t) lane][i], 0.45f + 0.55f * (float) ((i * 37 + (size_t) lane * 11) % 10) / 9.0f);
    // The offsets go to steps the table fills, so they move something that can be seen.
    p.setStepTimingOffset (bank, 4, 2, 0.3f);
    p.setStepTimingOffset (bank, 4, 6, 0.3f);
    p.setStepTimingOffset (bank, 6, 9, -0.25f);
    // The RUMBLE line exists once for the processor, not once per bank, so only the Core call
    // writes it.
    if (bank == DrumBank::Core)
        for (int step : { 0, 3, 6, 10, 14 })
        {
            p.setBassStepVelocity (step, step == 6 ? 1.0f : 0.7f);
            p.setBassStepNoteOffset (step, step == 6 ? 7 : 0);
        }
}
} // namespace

// Each paint shows the current pattern, selection and hover, however often the view has painted before.
TEST_F (RingsFixture, PaintFollowsEveryChange)
{
    const auto at = [this] (int lane, int step) { return stepPoint (core, lane, step).roundToInt(); };
    // Renders the whole view for one pixel. Each comparison below is therefore a further paint of
    // the same view, which is what brings out a picture left over from before.
    const auto pixel = [this] (juce::Point<int> p) { return renderRings (core).getPixelAt (p.x, p.y); };
    const auto brightness = [] (juce::Colour c) { return c.getPerceivedBrightness(); };

    const auto step = at (3, 5);
    const auto empty = pixel (step);
    processor.setStepVelocity (DrumBank::Core, 3, 5, 1.0f);
    const auto lit = pixel (step);
    // The differences of 0.2 leave room for changes to the palette. Only the return to the earlier
    // state is compared exactly.
    EXPECT_GT (brightness (lit), brightness (empty) + 0.2f);

    // Hovering another lane dims it; leaving the view brings it back.
    core.mouseMove (ringMouse (core, stepPoint (core, 6, 2), {}, false, false));
    EXPECT_LT (brightness (pixel (step)), brightness (lit) - 0.2f);
    core.mouseExit (ringMouse (core, {}, {}, false, false));
    // Leaving has to restore the very same colour, so no trace of the dimming may stay in the kept
    // picture.
    EXPECT_EQ (pixel (step), lit);

    // A half-rate lane has no slot at an odd position; the RUMBLE halo follows the selection.
    core.setLaneRate (3, Rings::LaneRate::Half);
    // Step 5 still holds its velocity in the processor. Only its place on the ring is gone, so the
    // pixel goes dark.
    EXPECT_LT (brightness (pixel (step)), brightness (lit) - 0.2f);
    processor.setBassStepVelocity (4, 1.0f);
    const auto g = core.computeGeometry();
    // Step 4 of the RUMBLE ring stands at 90 degrees. The point lies outside the ring's middle
    // line by about 0.62 of its thickness, past the half that the ring itself covers.
    const auto haloPoint = Rings::getPointOnCircle (g.centre, g.bassRadius + 0.78f * g.ringThickness * 0.8f, 90.0f).roundToInt();
    const auto plain = pixel (haloPoint);
    core.setSelectedBassStep (4);
    EXPECT_NE (pixel (haloPoint), plain);
}

// The picture is cached ring by ring, each ring as it looks plain and dimmed by hover (rings that lie close share
// one band), and only what changed is drawn again: after every kind of change the view must paint exactly what a
// new view paints.
TEST_F (RingsFixture, CachedPictureMatchesAFreshView)
{
    writeShowcasePattern (processor, DrumBank::Core);
    writeShowcasePattern (processor, DrumBank::Shadow);
    const auto g = core.computeGeometry();
    // Worked out for the 600 px size and the Straight grid, so it can serve only in the rows
    // before the slot turns to Triplet and the view shrinks.
    const auto bassStep = Rings::getPointOnCircle (g.centre, g.bassRadius, core.getBassStepBaseAngleDegrees (6));
    // Kept outside the view because a new view has seen no mouse events and must be told the hover
    // again.
    std::optional<juce::Point<float>> hover;
    const auto hoverAt = [&] (Rings& view, std::optional<juce::Point<float>> at)
    {
        if (at)
            view.mouseMove (ringMouse (view, *at, *at, false, false));
        else
            view.mouseExit (ringMouse (view, {}, {}, false, false));
    };
    const auto setParam = [this] (DrumBank bank, int lane, const char* key, float value)
    { playbacktest::setParameter (processor, tolvane::makeLaneParameterId (bank, lane, key), value); };

    for (auto* view : { &core, &shadow })
    {
        const auto bank = view->getBank();
        // Counts the pixel rows in which the long-lived view differs from a new one, so 0 means an
        // exact match. Pattern, mute and solo come from the shared processor. Bounds, lane rates,
        // the selected RUMBLE step and the hover belong to the view and have to be copied over.
        const auto same = [&]
        {
            Rings fresh (processor, bank);
            fresh.setBounds (view->getBounds());
            for (int lane = 0; lane < tolvane::numLanes; ++lane)
                fresh.setLaneRate (lane, view->getLaneRate (lane));
            fresh.setSelectedBassStep (view->getSelectedBassStep());
            hoverAt (fresh, hover);
            const auto expected = renderRings (fresh), actual = renderRings (*view);
            const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly), e (expected, juce::Image::BitmapData::readOnly);
            int differingRows = 0;
            // Compares the bytes of the pixels only. A line in memory can be longer than its
            // pixels, and what lies in that gap means nothing.
            for (int y = 0; y < a.height; ++y)
                differingRows += std::memcmp (a.getLinePointer (y), e.getLinePointer (y), (size_t) (a.width * a.pixelStride)) != 0 ? 1 : 0;
            return differingRows;
        };
        const auto hoverOn = [&] (std::optional<juce::Point<float>> at) { hover = at; hoverAt (*view, at); };

        // The changes build on each other and must keep their order: the dimmed-lane edit needs
        // the hover set two rows earlier, and the edits in the small views need the size set just
        // before them. Shadow has no RUMBLE ring, so its row for that hovers on lane 7 instead.
        const std::vector<std::pair<const char*, std::function<void()>>> changes = {
            { "first paint", [] {} },
            { "an edit", [&] { processor.setStepVelocity (bank, 3, 5, 1.0f); } },
            { "a velocity", [&] { processor.setStepVelocity (bank, 3, 5, 0.3f); } },
            { "hover on a lane", [&] { hoverOn (stepPoint (*view, 6, 2)); } },
            { "an edit of the hovered lane", [&] { processor.setStepVelocity (bank, 6, 3, 0.5f); } },
            { "an edit of a dimmed lane", [&] { processor.setStepVelocity (bank, 2, 9, 0.7f); } },
            { "hover on another lane", [&] { hoverOn (stepPoint (*view, 2, 9)); } },
            { "the mouse leaves", [&] { hoverOn (std::nullopt); } },
            { "another selected lane", [&] { processor.setSelectedLane (bank, 5); } },
            { "hover on the old lane", [&] { hoverOn (stepPoint (*view, 2, 1)); } },
            { "a rate", [&] { view->setLaneRate (3, Rings::LaneRate::Half); } },
            { "a nudge", [&] { setParam (bank, 0, "nudge", 0.4f); } },
            { "hover on RUMBLE", [&] { hoverOn (bank == DrumBank::Core ? bassStep : stepPoint (*view, 7, 0)); } },
            { "a selected RUMBLE step", [&] { view->setSelectedBassStep (6); } },
            { "a RUMBLE edit", [&] { processor.setBassStepVelocity (3, 0.4f); } },
            { "no selected RUMBLE step", [&] { view->setSelectedBassStep (-1); } },
            { "the mouse leaves again", [&] { hoverOn (std::nullopt); } },
            { "a mute", [&] { setParam (bank, 1, "mute", 1.0f); } },
            { "a solo", [&] { setParam (bank, 4, "solo", 1.0f); } },
            { "hover while soloed", [&] { hoverOn (stepPoint (*view, 4, 4)); } },
            { "a Triplet slot", [&] { processor.setPatternStepGrid (bank, processor.getActivePatternSlot(), Grid::Triplet); } },
            { "a smaller view, lane 7 and RUMBLE drawn together", [&] { hoverOn (std::nullopt); view->setSize (330, 330); } },
            { "an edit there", [&] { processor.setStepVelocity (bank, 7, 0, 0.9f); } },
            { "hover there", [&] { hoverOn (stepPoint (*view, 1, 3)); } },
            { "hover on lane 7 there", [&] { hoverOn (stepPoint (*view, 7, 1)); } },
            { "a tiny view, every ring drawn together", [&] { hoverOn (std::nullopt); view->setSize (150, 150); } },
            { "an edit and hover there", [&] { processor.setStepVelocity (bank, 5, 0, 0.9f); hoverOn (stepPoint (*view, 5, 0)); } },
        };
        // Every other change lets the timer's work between paints run first.
        for (size_t i = 0; i < changes.size(); ++i)
        {
            SCOPED_TRACE (juce::String (bank == DrumBank::Core ? "Core: " : "Shadow: ") + changes[i].first);
            changes[i].second();
            // Runs until no work is left. The rows with an even index go without it and paint
            // straight after the change, so both ways into a paint are covered.
            if (i % 2 == 1)
                while (view->updateHiddenLayers()) {}
            EXPECT_EQ (same(), 0);
        }
        // The last row leaves a hover behind. The next view has not received one, so its first
        // comparison would otherwise set it against a hovered fresh view.
        hover.reset();
    }
}

TEST_F (RingsFixture, Snapshots)
{
    writeShowcasePattern (processor, DrumBank::Core);
    playbacktest::setParameter (processor, tolvane::makeLaneParameterId (DrumBank::Core, 5, "mute"), 1.0f);
    core.setLaneRate (7, Rings::LaneRate::Double);
    processor.setSelectedLane (DrumBank::Core, 2);

    // Playhead at 0.35 of the bar.
    playbacktest::TestPlayHead head;
    playbacktest::prepare (processor, 48000.0, 64);
    // Position 1.4 in quarter notes is 0.35 of a bar of four. The block of 64 samples adds less
    // than 0.001 of a bar, well within the margin of the check below.
    head.setPlaying (120.0, 1.4);
    processor.setPlayHead (&head);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    // The play head is a local of this test and ends before the fixture's processor does, so the
    // pointer is taken back once the block is done.
    processor.setPlayHead (nullptr);
    ASSERT_NEAR (processor.getPlayheadProgress(), 0.35, 0.01);

    core.setSelectedBassStep (6);
    EXPECT_TRUE (saveRingsSnapshot (core, "rings-core").existsAsFile());

    // Hovering lane 4 dims the others and the RUMBLE ring.
    core.mouseMove (ringMouse (core, stepPoint (core, 4, 3), {}, false, false));
    const auto hovered = saveRingsSnapshot (core, "rings-core-hover");
    EXPECT_TRUE (hovered.existsAsFile());

    // A soloed lane silences the others of its bank only.
    playbacktest::setParameter (processor, tolvane::makeLaneParameterId (DrumBank::Core, 1, "solo"), 1.0f);
    // The hover is ended first, so that what looks dim in this picture comes from the solo alone.
    core.mouseExit (ringMouse (core, {}, {}, false, false));
    EXPECT_TRUE (saveRingsSnapshot (core, "rings-core-solo").existsAsFile());

    // Shadow on a Triplet slot, lane 3 at half rate and lane 6 muted.
    processor.setPatternStepGrid (DrumBank::Shadow, processor.getActivePatternSlot(), Grid::Triplet);
    // Thins the same five logical steps differently per lane: lane 0 keeps 0, 3, 5 and 8, lane 1
    // keeps 5, 8 and 10. They are logical positions and have to go through the mapping, which puts
    // logical step 8 in cell 11.
    for (int lane = 0; lane < tolvane::numLanes; ++lane)
        for (int logical : { 0, 3, 5, 8, 10 })
            if ((logical + lane) % 3 != 1)
                processor.setStepVelocity (DrumBank::Shadow, lane, processor.mapPatternGridStepToStorageStep (DrumBank::Shadow, 0, logical),
                                           0.5f + 0.05f * (float) lane);
    processor.setStepTimingOffset (DrumBank::Shadow, 2, 5, 0.35f);
    shadow.setLaneRate (3, Rings::LaneRate::Half);
    playbacktest::setParameter (processor, tolvane::makeLaneParameterId (DrumBank::Shadow, 6, "mute"), 1.0f);
    processor.setSelectedLane (DrumBank::Shadow, 4);
    EXPECT_TRUE (saveRingsSnapshot (shadow, "rings-shadow-triplet").existsAsFile());
}

//============================================================================== in the editor
class RingsInEditor : public EditorFixture
{
};

TEST_F (RingsInEditor, RefreshSetsRatesAndARumblePressKeepsTheEditedBank)
{
    setParameter (tolvane::makeLaneParameterId (DrumBank::Core, 2, "groove"), 13.0f);  // Lazy
    setParameter (tolvane::makeLaneParameterId (DrumBank::Core, 5, "groove"), 14.0f);  // Ahead
    // The rings learn their rates from the groove parameters in the editor's refresh, so a tick
    // has to pass before they can be read.
    tick();
    auto& rings = EditorTestAccess::coreRings (*editor);
    EXPECT_EQ (rings.getLaneRate (2), Rings::LaneRate::Half);
    EXPECT_EQ (rings.getLaneRate (5), Rings::LaneRate::Double);
    EXPECT_EQ (rings.getLaneRate (0), Rings::LaneRate::Normal);

    // Makes the rings large enough, and of known size, for the points worked out below.
    rings.setSize (600, 600);
    // Shadow is made the edited bank first, since a press that wrongly moved the edit to Core
    // would otherwise go unseen.
    EditorTestAccess::setOrbitEditBank (*editor, DrumBank::Shadow);
    const auto g = rings.computeGeometry();
    click (rings, Rings::getPointOnCircle (g.centre, g.bassRadius, rings.getBassStepBaseAngleDegrees (3)));
    EXPECT_EQ (rings.getSelectedBassStep(), 3);
    EXPECT_EQ (EditorTestAccess::orbitEditBank (*editor), DrumBank::Shadow);

    click (rings, rings.getSatelliteBounds (1).getCentre());
    // A lane satellite on the same view does move the edit to Core, so the unchanged bank above is
    // particular to RUMBLE.
    EXPECT_EQ (EditorTestAccess::orbitEditBank (*editor), DrumBank::Core);
}

// Both ring views on ORBIT with the Shadow layer on, as a producer sees them.
TEST_F (RingsInEditor, OrbitPicture)
{
    // Both banks are cleared and filled before the page is chosen, so the ticks that follow draw
    // the finished pattern.
    playbacktest::clearToGrid (*processor);
    writeShowcasePattern (*processor, DrumBank::Core);
    writeShowcasePattern (*processor, DrumBank::Shadow);
    processor->setShadowEnabled (true);
    editor->selectPage (TolvaneAudioProcessorEditor::ORBIT);
    tick (40);
    editor->resized();

    auto& rings = EditorTestAccess::coreRings (*editor);
    // Visibility comes first, because the size and the picture say little about rings on a page
    // that is not shown.
    ASSERT_TRUE (rings.isVisible());
    EXPECT_GT (rings.getWidth(), 200);
    EXPECT_TRUE (saveSnapshot (*editor, "rings-orbit-editor").existsAsFile());
}
