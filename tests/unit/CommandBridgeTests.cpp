/*
 * Checks the bridge canvas at three levels: static geometry functions with hand-worked numbers, a
 * canvas alone driven by synthetic mouse events, and the canvas inside a real editor where drags
 * reach the processor and its undo history. Lanes are built as plain records, handed over through
 * setLanes, turned into nodes by buildNodeVisuals, and the node positions are then used as mouse
 * targets. Gestures must run press, drag, release with the same press point, because the canvas
 * keeps the held lane between those calls. Painting is checked through hud texts, pixel alpha and
 * snapshots, and the tag tests compare where tags would like to sit with where the layout puts
 * them.
 */
#include "EditorHandlerTestSupport.h"

#include "RepaintRecorder.h"
#include "views/EditorPalette.h"

#include <cmath>

using Canvas = TolvaneAudioProcessorEditor::CommandBridgeCanvas;
using Lane = Canvas::LaneState;
using Bank = TolvaneAudioProcessor::DrumBank;
using PanMode = TolvaneAudioProcessor::PanMode;

namespace
{
// Several expectations are worked out for exactly this size: the orbit radii 123 and 264, the hud
// starting at x 790 and the empty point at (1000, 340). Changing it means working those numbers
// out again.
const juce::Rectangle<int> defaultBounds { 0, 0, 1060, 362 };

// Fields without a parameter here, such as stereoBias, stereoWidth, elevationDegrees and
// triggerSerial, keep the defaults of the record, so a test that depends on one sets it
// afterwards. With the default pan and depth, lanes land on the same spot, which the hit test
// relies on.
Lane makeLane (Bank bank, int lane, float pan = 0.0f, float depth = 0.5f, bool rear = false)
{
    // Indexed directly with the lane number, so lane must be 0 to 7.
    static const char* names[] = { "THUMP", "KNOCK", "STRIKE", "SLAP", "TICK", "SPARK", "GLITCH", "TEXTURE" };
    Lane state;
    state.bank = bank;
    state.lane = lane;
    state.laneName = names[lane];
    state.accent = laneAccentColourForLane (lane);
    state.pan = pan;
    state.depth = depth;
    state.rearHemisphere = rear;
    state.level = 0.8f;
    return state;
}

// Eight Core lanes spread over the front, and the Shadow lanes behind them when asked.
std::vector<Lane> spreadLanes (bool withShadow)
{
    std::vector<Lane> lanes;
    // Core comes first, so a lane's index in the result is bank * 8 + lane; tests use this, for
    // example lanes[9] is Shadow lane 1 and lanes[11] is Shadow lane 3. Pan runs from -0.8 at lane
    // 0 to 0.74 at lane 7, and Shadow lanes sit 0.05 deeper than their Core partners. Just the odd
    // Shadow lanes are flagged rear.
    for (int bank = 0; bank < (withShadow ? 2 : 1); ++bank)
        for (int lane = 0; lane < 8; ++lane)
            lanes.push_back (makeLane ((Bank) bank, lane, -0.8f + 0.22f * (float) lane, 0.15f + 0.1f * (float) lane + 0.05f * (float) bank,
                                       bank == 1 && lane % 2 == 1));
    return lanes;
}

// Takes over the four lane callbacks of a canvas and logs what they deliver. It replaces whatever
// handlers were set, so it suits a bare canvas and not the editor's own, whose handlers carry
// edits to the processor.
struct Recorder
{
    explicit Recorder (Canvas& c)
    {
        // The handlers capture this, so the recorder must stay at its address and outlive the last
        // mouse event sent to the canvas. The tests declare it after the canvas and send no events
        // once it is gone.
        c.onLaneSelected = [this] (Bank bank, int lane, bool doubleClick) { selections.push_back ({ bank, lane, doubleClick }); };
        c.onLaneDragStarted = [this] (Bank, int) { ++starts; };
        c.onLaneDragEnded = [this] (Bank, int) { ++ends; };
        c.onLaneMoved = [this] (Bank bank, int lane, float pan, float depth, bool rear) { moves.push_back ({ bank, lane, pan, depth, rear }); };
    }

    struct Selection { Bank bank; int lane; bool doubleClick; };
    // Moves are kept in order of arrival, so moves.back() is the placement for the latest drag
    // event.
    struct Move { Bank bank; int lane; float pan, depth; bool rear; };
    std::vector<Selection> selections;
    std::vector<Move> moves;
    int starts = 0, ends = 0;
};

juce::Rectangle<float> stageOf (const Canvas& c) { return Canvas::getStageBounds (c.getLocalBounds().toFloat()); }

// Returns a reference into the list passed in, so it must not be kept when that list is a
// temporary. A lane that is not listed throws, which fails the test at once instead of handing
// back a bogus node.
const Canvas::NodeVisual& nodeOf (const std::vector<Canvas::NodeVisual>& nodes, Bank bank, int lane)
{
    for (const auto& node : nodes)
        if (node.state.bank == bank && node.state.lane == lane)
            return node;
    throw std::runtime_error ("no such node");
}

juce::Point<float> nodePosition (const Canvas& c, Bank bank, int lane)
{
    // The node list is a temporary that lives until the end of this expression, which is long
    // enough because the position is returned by value.
    return nodeOf (c.buildNodeVisuals (stageOf (c)), bank, lane).position;
}

void press (Canvas& c, juce::Point<float> at, int clicks = 1) { c.mouseDown (syntheticMouse (c, at, at, clicks)); }
// The current pointer position goes first and the press point second. Repeated drags of one
// gesture must pass the same press point, since the distance from it decides whether a press has
// become a drag.
void dragTo (Canvas& c, juce::Point<float> from, juce::Point<float> to) { c.mouseDrag (syntheticMouse (c, to, from, 1, true)); }
void release (Canvas& c, juce::Point<float> from, juce::Point<float> at) { c.mouseUp (syntheticMouse (c, at, from)); }

// Lanes are handed over with the Shadow layer shown. No callbacks are installed, so a press
// changes what the canvas holds but not the selected flags in its lanes. A lane whose
// triggerSerial is already raised starts flashing here.
std::unique_ptr<Canvas> makeCanvas (std::vector<Lane> lanes, PanMode mode = PanMode::Stereo)
{
    auto canvas = std::make_unique<Canvas>();
    canvas->setBounds (defaultBounds);
    canvas->setPanMode (mode);
    canvas->setLanes (std::move (lanes), true);
    return canvas;
}

// The stage over the editor's background, as the page shows it.
juce::File saveStageSnapshot (Canvas& c, const juce::String& name)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    {
        // The inner scope ends the Graphics before the image is read for writing.
        juce::Graphics g (image);
        g.fillAll (tolvane::palette::backgroundColour);
        c.paintEntireComponent (g, true);
    }
    const juce::File folder (MERIDUNE_EDITOR_SNAPSHOT_DIR);
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    // A JUCE FileOutputStream appends to a file that exists, so an old snapshot has to go first or
    // the new picture would be written after it.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (image, stream);
    return file;
}

// True when every pixel of the area is fully transparent.
bool areaIsEmpty (const juce::Image& image, juce::Rectangle<int> area)
{
    // The area must lie inside the image, as pixels are read by plain coordinates; callers clip to
    // the canvas where it could reach outside. An empty area counts as empty.
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (data.getPixelColour (x, y).getAlpha() != 0)
                return false;
    return true;
}

juce::Image paintAlone (Canvas& c)
{
    // The image starts out transparent and no background is filled, so a pixel with alpha above 0
    // was painted by the canvas itself. This is what makes areaIsEmpty meaningful.
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paint (g);
    return image;
}
} // namespace

//============================================================================== geometry
TEST (CommandBridgeGeometry, RectanglesFollowTheCanvasWidth)
{
    struct Case { float width, hudLeft, frameRight; bool underHud; };
    // In these cases the hud starts 270 px left of the canvas edge: 1060 - 270 = 790. The widths
    // straddle the floor of the frame: 842 is where 572 - 34 - 18 gives exactly 520, and at 808
    // the frame edge and the hud edge meet at 538 without overlapping.
    const Case cases[] = { { 600.0f, 330.0f, 538.0f, true }, { 808.0f, 538.0f, 538.0f, false },
                           { 842.0f, 572.0f, 538.0f, false }, { 1060.0f, 790.0f, 756.0f, false } };
    for (const auto& c : cases)
    {
        const juce::Rectangle<float> canvas (0.0f, 0.0f, c.width, 362.0f);
        const auto frame = bridgeStageFrameForCanvas (canvas);
        const auto stage = Canvas::getStageBounds (canvas);
        const auto hud = bridgeHudBoundsForCanvas (canvas);
        SCOPED_TRACE (c.width);
        EXPECT_FLOAT_EQ (bridgeHudLeftForCanvas (canvas), c.hudLeft);
        EXPECT_FLOAT_EQ (frame.getX(), 18.0f);
        EXPECT_FLOAT_EQ (frame.getRight(), c.frameRight);
        // The frame gives the hud a 34 px gap and starts at 18, but does not shrink below 520. At
        // 1060 that is 790 - 52 = 738; at 808 it would be 486, so 520 applies.
        EXPECT_FLOAT_EQ (frame.getWidth(), juce::jmax (520.0f, c.hudLeft - 34.0f - 18.0f));
        // Below 842 the width floor wins and the 34 px gap can no longer be kept, so the gap is
        // checked just from there up.
        if (c.width >= 842.0f)
        {
            EXPECT_FLOAT_EQ (frame.getRight(), hud.getX() - 34.0f);
        }
        EXPECT_EQ (frame.getRight() > hud.getX(), c.underHud);
        EXPECT_EQ (stage, frame.withTrimmedTop (24.0f).withTrimmedBottom (12.0f));
        EXPECT_EQ (hud, juce::Rectangle<float> (c.hudLeft, stage.getY(), 252.0f, stage.getHeight()));
    }
}

TEST (CommandBridgeGeometry, OrbitRadiiHaveAFloorAndInnerFractions)
{
    // Too small for a real orbit, so the outer radius falls back to its floor, which differs by
    // view mode.
    const juce::Rectangle<float> tiny (0.0f, 0.0f, 40.0f, 30.0f);
    EXPECT_FLOAT_EQ (Canvas::maxOrbitRadius (tiny, Canvas::ViewMode::ambisonic), 44.0f);
    EXPECT_FLOAT_EQ (Canvas::maxOrbitRadius (tiny, Canvas::ViewMode::stereo), 54.0f);

    const auto stage = Canvas::getStageBounds (defaultBounds.toFloat());
    for (auto mode : { Canvas::ViewMode::ambisonic, Canvas::ViewMode::stereo })
    {
        const float outer = Canvas::maxOrbitRadius (stage, mode);
        const float fraction = mode == Canvas::ViewMode::ambisonic ? 0.2f : 0.24f;
        // The inner radius is a share of the outer one, even when that is the floor: 0.2 * 123 =
        // 24.6 in the arena and 0.24 * 264 = 63.36 on the half-stage. It stays above zero, so a
        // node at depth 0 still has a direction from the listener.
        EXPECT_FLOAT_EQ (Canvas::minOrbitRadius (stage, mode), fraction * outer);
        EXPECT_FLOAT_EQ (Canvas::minOrbitRadius (tiny, mode), fraction * Canvas::maxOrbitRadius (tiny, mode));
        // Depth is clamped to 0..1 before it is turned into a radius, so -0.5 lands on the inner
        // orbit and 1.7 on the outer one.
        EXPECT_FLOAT_EQ (Canvas::orbitRadiusForDepth (stage, -0.5f, mode), Canvas::minOrbitRadius (stage, mode));
        EXPECT_FLOAT_EQ (Canvas::orbitRadiusForDepth (stage, 1.7f, mode), outer);
    }
    // 1060 x 362: spatial bounds 704 x 282; arena square 282.
    EXPECT_FLOAT_EQ (Canvas::maxOrbitRadius (stage, Canvas::ViewMode::ambisonic), 123.0f);
    EXPECT_FLOAT_EQ (Canvas::maxOrbitRadius (stage, Canvas::ViewMode::stereo), 264.0f);
}

TEST (CommandBridgeGeometry, PanAndRearGiveTheDirection)
{
    struct Case { PanMode mode; float pan, bias, width; bool rear; float expectedAngle; };
    const float pi = juce::MathConstants<float>::pi;
    // The angle is measured from straight ahead, positive to the right. It is the arcsine of pan
    // plus bias contribution, clamped to -1..1, and rear mirrors it as pi minus that angle. For
    // pan -0.5 and rear the arcsine is -30 degrees, mirrored to -150, so the node is left of the
    // listener and behind.
    const Case cases[] = {
        { PanMode::Stereo, 0.0f, 0.0f, 0.0f, false, 0.0f },
        { PanMode::Binaural, 0.0f, 0.0f, 0.0f, false, 0.0f },
        { PanMode::Binaural, 0.0f, 0.0f, 0.0f, true, pi },
        { PanMode::Stereo, 0.0f, 0.0f, 0.0f, true, 0.0f },           // the half-stage ignores rear
        { PanMode::Stereo, 1.0f, 0.0f, 0.0f, false, pi / 2 },
        { PanMode::Binaural, -1.0f, 0.0f, 0.0f, false, -pi / 2 },
        { PanMode::Stereo, 0.0f, 1.0f, 1.0f, false, std::asin (0.32f) }, // the largest stereo shift
        { PanMode::Stereo, 0.9f, 1.0f, 1.0f, false, pi / 2 },         // pan + bias beyond 1
        { PanMode::Binaural, -0.5f, 0.0f, 0.0f, true, -(pi - std::asin (0.5f)) },
    };
    for (const auto& c : cases)
    {
        auto lane = makeLane (Bank::Core, 0, c.pan, 0.5f, c.rear);
        lane.stereoBias = c.bias;
        lane.stereoWidth = c.width;
        auto canvas = makeCanvas ({ lane }, c.mode);
        const auto stage = stageOf (*canvas);
        const auto mode = canvas->getViewMode();
        const auto L = Canvas::getListenerPosition (stage, mode);
        const float r = Canvas::orbitRadiusForDepth (stage, 0.5f, mode);
        const auto p = canvas->buildNodeVisuals (stage).front().position;
        SCOPED_TRACE (juce::String (c.pan) + " rear " + juce::String ((int) c.rear) + " mode " + juce::String ((int) c.mode));
        // Screen y grows downwards, so straight ahead (cosine 1) means a smaller y than the
        // listener and a rear node has a larger one.
        EXPECT_NEAR (p.x, L.x + r * std::sin (c.expectedAngle), 1e-3);
        EXPECT_NEAR (p.y, L.y - r * std::cos (c.expectedAngle), 1e-3);
    }
    // The contribution keeps the sign of the bias, so full bias at full width shifts by 0.32
    // either way.
    EXPECT_FLOAT_EQ (Canvas::stereoBiasContribution ([] { auto l = makeLane (Bank::Core, 0); l.stereoBias = -1.0f; l.stereoWidth = 1.0f; return l; }()), -0.32f);
}

TEST (CommandBridgeGeometry, ListenerSitsAtTheCentreOrTheBottom)
{
    const auto stage = Canvas::getStageBounds (defaultBounds.toFloat());
    const auto arena = Canvas::getSpatialBounds (stage, Canvas::ViewMode::ambisonic);
    EXPECT_FLOAT_EQ (arena.getWidth(), arena.getHeight());
    EXPECT_EQ (Canvas::getListenerPosition (stage, Canvas::ViewMode::ambisonic), arena.getCentre());
    const auto deck = Canvas::getSpatialBounds (stage, Canvas::ViewMode::stereo);
    // The half-stage has nothing behind the listener, so the listener sits 12 px above its bottom
    // edge and the fan of lanes opens upwards.
    EXPECT_EQ (Canvas::getListenerPosition (stage, Canvas::ViewMode::stereo),
               juce::Point<float> (deck.getCentreX(), deck.getBottom() - 12.0f));
}

TEST (CommandBridgeGeometry, LastShadowLaneRestsFromProgress0965)
{
    auto canvas = makeCanvas (spreadLanes (true), PanMode::Binaural);
    // Page entry progress has not been touched yet, so this is the settled position the later ones
    // are compared with.
    const auto rest = nodePosition (*canvas, Bank::Shadow, 7);
    canvas->setPageEntryProgress (0.965f);
    EXPECT_EQ (nodePosition (*canvas, Bank::Shadow, 7), rest);
    // The last lane in the order is still travelling at 0.95, while Core lane 0 below already
    // matches a freshly made canvas. Together they show that the lanes arrive one after another
    // and not as a block.
    canvas->setPageEntryProgress (0.95f);
    EXPECT_GT (nodePosition (*canvas, Bank::Shadow, 7).getDistanceFrom (rest), 1e-3f);
    EXPECT_EQ (nodePosition (*canvas, Bank::Core, 0), [&] { auto c = makeCanvas (spreadLanes (true), PanMode::Binaural); return nodePosition (*c, Bank::Core, 0); }());
}

TEST (CommandBridgeGeometry, HitTestReachesTenPixelsOutAndPrefersTheFirstListed)
{
    // The three lanes share pan and depth, so their nodes coincide and just the list order can
    // decide which one is hit.
    auto canvas = makeCanvas ({ makeLane (Bank::Core, 3), makeLane (Bank::Core, 5), makeLane (Bank::Shadow, 1) });
    const auto nodes = canvas->buildNodeVisuals (stageOf (*canvas));
    const auto centre = nodes.front().position;
    const float radius = nodes.front().radius;

    const auto* hit = Canvas::hitTestNode (nodes, centre);
    ASSERT_NE (hit, nullptr);
    EXPECT_EQ (hit->state.lane, 3); // Core lane 3, listed first, at the same spot as the others
    // The offsets of 9.9 and 10.5 leave room for float rounding on both sides of the 10 px margin,
    // so the exact edge is not tested.
    EXPECT_NE (Canvas::hitTestNode (nodes, centre.translated (radius + 9.9f, 0.0f)), nullptr);
    EXPECT_EQ (Canvas::hitTestNode (nodes, centre.translated (radius + 10.5f, 0.0f)), nullptr);
    EXPECT_EQ (Canvas::hitTestNode ({}, centre), nullptr);
}

TEST (CommandBridgeGeometry, ActiveNodeIsHeldThenSelectedThenFirst)
{
    auto lanes = spreadLanes (false);
    auto canvas = makeCanvas (lanes);
    auto nodes = canvas->buildNodeVisuals (stageOf (*canvas));
    // With nothing held and nothing selected, the first node stands in, so the hud has a lane to
    // describe. An empty list gives null, as checked at the end.
    EXPECT_EQ (canvas->getActiveNodeVisual (nodes), &nodes.front());

    lanes[5].selected = true;
    canvas->setLanes (lanes, false);
    nodes = canvas->buildNodeVisuals (stageOf (*canvas));
    EXPECT_EQ (canvas->getActiveNodeVisual (nodes)->state.lane, 5);
    // The selected node is drawn 1.5 px larger than an ordinary one, 14 against 12.5, which also
    // widens its hit area.
    EXPECT_FLOAT_EQ (nodes[5].radius, 14.0f);
    EXPECT_FLOAT_EQ (nodes[4].radius, 12.5f);

    // Held and selected nodes have equal rank and the one listed first wins. Holding lane 6
    // therefore still gives 5, while holding lane 2 gives 2. No callback moves the selection here,
    // so lane 5 stays selected throughout.
    press (*canvas, nodes[6].position);
    EXPECT_EQ (canvas->getActiveNodeVisual (canvas->buildNodeVisuals (stageOf (*canvas)))->state.lane, 5); // selected listed first
    press (*canvas, nodes[2].position);
    EXPECT_EQ (canvas->getActiveNodeVisual (canvas->buildNodeVisuals (stageOf (*canvas)))->state.lane, 2);
    EXPECT_EQ (canvas->getActiveNodeVisual ({}), nullptr);
}

TEST (CommandBridgeGeometry, TriggerSerialsFlash)
{
    auto lanes = spreadLanes (true);
    // Index 0 is Core lane 0 and index 9 is Shadow lane 1. A soft hit is lifted to a pulse of 0.45
    // so that it can be seen, while 0.9 passes unchanged.
    lanes[0].triggerSerial = 4;
    lanes[0].triggerVelocity = 0.2f;
    lanes[9].triggerSerial = 1;
    lanes[9].triggerVelocity = 0.9f;
    auto canvas = makeCanvas (lanes);
    EXPECT_FLOAT_EQ (canvas->getPulse (Bank::Core, 0), 0.45f);
    EXPECT_FLOAT_EQ (canvas->getPulse (Bank::Shadow, 1), 0.9f);
    EXPECT_FLOAT_EQ (canvas->getPulse (Bank::Core, 1), 0.0f);

    // One decay step multiplies the pulse by 0.88. Handing over the same serial must leave it at
    // 0.45 * 0.88 = 0.396; if velocity alone started a flash, it would jump back to 0.45 at the
    // next refresh.
    canvas->decayPulses();
    canvas->setLanes (lanes, true); // unchanged serials do not flash again
    EXPECT_FLOAT_EQ (canvas->getPulse (Bank::Core, 0), 0.45f * 0.88f);
    // A changed serial restarts the flash from the new velocity, replacing the remainder of the
    // old one.
    lanes[0].triggerSerial = 5;
    lanes[0].triggerVelocity = 1.0f;
    canvas->setLanes (lanes, true);
    EXPECT_FLOAT_EQ (canvas->getPulse (Bank::Core, 0), 1.0f);
}

// The editor hands the lanes over at every refresh: only a change of what the stage shows repaints it.
TEST (CommandBridgeGeometry, UnchangedLanesDoNotRepaint)
{
    const auto lanes = spreadLanes (true);
    auto canvas = makeCanvas (lanes);
    // JUCE ignores repaint requests of an invisible component, so without this line the cases that
    // expect a repaint would record nothing.
    canvas->setVisible (true);
    auto& recorder = RepaintRecorder::install (*canvas);

    struct Case
    {
        const char* change;
        std::function<void (std::vector<Lane>&)> apply;
        bool shadowShown;
        bool repaints;
    };
    // The Shadow layer case leaves the lanes alone and changes just the second argument of
    // setLanes, while the last case drops the Shadow records but keeps that argument. Both alter
    // what is shown and so must repaint.
    const Case cases[] { { "nothing", [] (std::vector<Lane>&) {}, true, false },
                         { "a pan", [] (std::vector<Lane>& l) { l[3].pan += 0.01f; }, true, true },
                         { "the selection", [] (std::vector<Lane>& l) { l[9].selected = true; }, true, true },
                         { "a level", [] (std::vector<Lane>& l) { l[0].level = 0.2f; }, true, true },
                         { "a sample name", [] (std::vector<Lane>& l) { l[5].sampleName = "Kick 2"; }, true, true },
                         { "a trigger", [] (std::vector<Lane>& l) { l[2].triggerSerial = 7; }, true, true },
                         { "the Shadow layer", [] (std::vector<Lane>&) {}, false, true },
                         { "the Shadow lanes dropped", [] (std::vector<Lane>& l) { l.resize (8); }, true, true } };
    for (const auto& c : cases)
    {
        // Return to the common starting lanes first and clear the log afterwards; the reset may
        // itself repaint, and that would be counted against the case under test.
        canvas->setLanes (lanes, true);
        recorder.areas.clear();
        auto changed = lanes;
        c.apply (changed);
        canvas->setLanes (changed, c.shadowShown);
        EXPECT_EQ (! recorder.areas.empty(), c.repaints) << c.change;
    }
}

//============================================================================== dragging
TEST (CommandBridgeDragging, ADraggedNodeReportsThePlacementUnderThePointer)
{
    struct Case { PanMode mode; float pan, depth; bool rear; float bias; };
    // The cases stay short of the clamp, since a placement with pan plus bias beyond 1 could not
    // be recovered from its position. In the case with pan 0.6 and bias -1 the node is drawn at
    // 0.6 - 0.32 = 0.28, and the drag has to add the 0.32 back to report 0.6.
    const Case cases[] = {
        { PanMode::Stereo, 0.0f, 0.5f, false, 0.0f },   { PanMode::Stereo, -0.7f, 0.9f, false, 0.0f },
        { PanMode::Stereo, 0.4f, 0.2f, false, 0.6f },   { PanMode::Stereo, 0.6f, 1.0f, false, -1.0f },
        { PanMode::Binaural, 0.0f, 0.3f, false, 0.0f }, { PanMode::Binaural, 0.5f, 0.8f, true, 0.0f },
        { PanMode::Binaural, -0.8f, 0.6f, true, 0.5f }, { PanMode::Binaural, 0.3f, 0.1f, false, -0.8f },
        { PanMode::Binaural, -0.2f, 0.0f, true, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.pan) + " / " + juce::String (c.depth) + " rear " + juce::String ((int) c.rear)
                      + " bias " + juce::String (c.bias) + " mode " + juce::String ((int) c.mode));
        auto start = makeLane (Bank::Core, 2, 0.0f, 0.5f);
        start.stereoBias = c.bias;
        start.stereoWidth = 1.0f;
        auto target = start;
        target.pan = c.pan;
        target.depth = c.depth;
        target.rearHemisphere = c.rear;

        auto canvas = makeCanvas ({ start }, c.mode);
        // A second canvas with the lane already at its target supplies the pointer position, so
        // the drag is checked as the inverse of the drawing without repeating the formula here.
        auto placed = makeCanvas ({ target }, c.mode);
        Recorder record (*canvas);
        const auto from = nodePosition (*canvas, Bank::Core, 2);
        const auto to = nodePosition (*placed, Bank::Core, 2);
        press (*canvas, from);
        // Moves well past the drag threshold first. In the first case the target equals the
        // starting place, so going straight there would leave the pointer on the press point and
        // no drag would begin.
        dragTo (*canvas, from, from.translated (0.0f, -20.0f));
        dragTo (*canvas, from, to);
        ASSERT_FALSE (record.moves.empty());
        const auto& moved = record.moves.back();
        EXPECT_NEAR (moved.pan, c.pan, 1e-3);
        EXPECT_NEAR (moved.depth, c.depth, 1e-3);
        EXPECT_EQ (moved.rear, c.rear);
    }
}

TEST (CommandBridgeDragging, ClicksSelectAndDragsReportEveryStep)
{
    auto canvas = makeCanvas (spreadLanes (true), PanMode::Binaural);
    Recorder record (*canvas);
    const auto at = nodePosition (*canvas, Bank::Shadow, 4);

    press (*canvas, at);
    // A distance of about 1.4 px from the press point stays a click: the selection has fired on
    // the press, and neither a start, a move nor an end may follow.
    dragTo (*canvas, at, at.translated (1.0f, 1.0f)); // under the threshold
    release (*canvas, at, at.translated (1.0f, 1.0f));
    ASSERT_EQ (record.selections.size(), 1u);
    EXPECT_EQ (record.selections[0].bank, Bank::Shadow);
    EXPECT_EQ (record.selections[0].lane, 4);
    EXPECT_FALSE (record.selections[0].doubleClick);
    EXPECT_EQ (record.starts + record.ends + (int) record.moves.size(), 0);

    // A double click is recognised from the click count of the press and reported as one more
    // selection with its flag set.
    press (*canvas, at, 2);
    release (*canvas, at, at);
    ASSERT_EQ (record.selections.size(), 2u);
    EXPECT_TRUE (record.selections[1].doubleClick);

    // The pointer goes 2, 4, 6, 8 and 10 px away. The first stays under the threshold of 3 px and
    // the other four each report a move, with a single start before them.
    press (*canvas, at);
    for (int step = 1; step <= 5; ++step)
        dragTo (*canvas, at, at.translated (2.0f * (float) step, 0.0f));
    EXPECT_EQ (record.selections.size(), 3u);
    EXPECT_EQ (record.starts, 1);
    EXPECT_EQ (record.moves.size(), 4u); // from the event that passed 3 px on
    EXPECT_EQ (record.ends, 0);
    release (*canvas, at, at.translated (10.0f, 0.0f));
    EXPECT_EQ (record.ends, 1);
    // After the release no lane may remain held, or the next drag event would move it again.
    EXPECT_FALSE (canvas->draggingLaneValid());
}

TEST (CommandBridgeDragging, EmptySpaceFiresNothing)
{
    auto canvas = makeCanvas (spreadLanes (false));
    Recorder record (*canvas);
    // This point lies right of the stage, which ends at x 756, and below the nodes. A gesture is
    // bound to what was under the press, so the later drag across the canvas must not pick up a
    // lane.
    const juce::Point<float> empty (1000.0f, 340.0f);
    press (*canvas, empty);
    dragTo (*canvas, empty, empty.translated (-200.0f, -100.0f));
    release (*canvas, empty, empty.translated (-200.0f, -100.0f));
    EXPECT_TRUE (record.selections.empty());
    EXPECT_EQ (record.starts + record.ends + (int) record.moves.size(), 0);
}

TEST (CommandBridgeDragging, AHeldLaneStaysHeldOverOtherNodes)
{
    auto canvas = makeCanvas (spreadLanes (true), PanMode::Binaural);
    Recorder record (*canvas);
    const auto from = nodePosition (*canvas, Bank::Core, 1);
    press (*canvas, from);
    // The pointer visits the centre of each node in turn, the held one included. The lane is
    // chosen at the press and not looked up again during the drag, so passing over another node
    // cannot switch to it.
    for (const auto& node : canvas->buildNodeVisuals (stageOf (*canvas)))
        dragTo (*canvas, from, node.position);
    ASSERT_FALSE (record.moves.empty());
    for (const auto& move : record.moves)
    {
        EXPECT_EQ (move.bank, Bank::Core);
        EXPECT_EQ (move.lane, 1);
    }
}

TEST (CommandBridgeDragging, HalfStageNeverSendsRearAndTheListenerGivesMinusBias)
{
    {
        // The record is flagged rear, yet the half-stage draws it in front and reports it as not
        // rear.
        auto canvas = makeCanvas ({ makeLane (Bank::Core, 0, 0.0f, 0.5f, true) }, PanMode::Stereo);
        Recorder record (*canvas);
        const auto stage = stageOf (*canvas);
        const auto L = Canvas::getListenerPosition (stage, canvas->getViewMode());
        const auto from = nodePosition (*canvas, Bank::Core, 0);
        press (*canvas, from);
        // The three targets lie below the listener, where the half-stage has no room. The second
        // is about 301 px away, beyond the outer radius of 264, so depth stops at 1 and pan comes
        // out close to -1; the third is almost level on the right and gives a pan close to 1.
        for (auto to : { L.translated (0.0f, 40.0f), L.translated (-300.0f, 30.0f), L.translated (150.0f, 5.0f) })
            dragTo (*canvas, from, to);
        ASSERT_EQ (record.moves.size(), 3u);
        for (const auto& move : record.moves)
            EXPECT_FALSE (move.rear);
        EXPECT_NEAR (record.moves[1].pan, -1.0f, 0.01f);
        EXPECT_FLOAT_EQ (record.moves[1].depth, 1.0f);
        EXPECT_NEAR (record.moves[2].pan, 1.0f, 0.01f);
    }
    for (auto mode : { PanMode::Binaural, PanMode::Stereo })
    {
        // On the listener itself the pointer has no direction. The result is then straight ahead
        // at depth 0, and since the bias still shifts the node, pan must cancel it: the expected
        // value is minus the contribution.
        auto lane = makeLane (Bank::Core, 0, 0.0f, 0.5f);
        lane.stereoBias = 0.5f;
        lane.stereoWidth = 1.0f;
        auto canvas = makeCanvas ({ lane }, mode);
        Recorder record (*canvas);
        const auto L = Canvas::getListenerPosition (stageOf (*canvas), canvas->getViewMode());
        const auto from = nodePosition (*canvas, Bank::Core, 0);
        press (*canvas, from);
        dragTo (*canvas, from, L);
        ASSERT_EQ (record.moves.size(), 1u);
        EXPECT_NEAR (record.moves[0].pan, -Canvas::stereoBiasContribution (lane), 1e-3);
        EXPECT_NEAR (record.moves[0].depth, 0.0f, 1e-6);
        EXPECT_FALSE (record.moves[0].rear);
    }
}

//============================================================================== painting
TEST (CommandBridgePainting, HudRowsDescribeTheLane)
{
    struct DepthCase { float depth; const char* row; };
    // Room rises in proportion to depth, 34% at full depth and so 17% at half. The gain does not:
    // half depth costs 2.6 dB and full depth 6.4 dB.
    const DepthCase depths[] = { { 0.0f, "Gain 0.0 dB  /  Room 0%" }, { 0.5f, "Gain -2.6 dB  /  Room 17%" },
                                 { 1.0f, "Gain -6.4 dB  /  Room 34%" } };
    for (const auto& c : depths)
        EXPECT_EQ (Canvas::hudRows (makeLane (Bank::Core, 0, 0.0f, c.depth), true)[4], c.row);

    struct ElevationCase { float degrees; const char* row; };
    // The plus sign depends on the degrees before rounding. 0.0 gets one, while -0.3 does not and
    // then rounds to a bare 0, so the row shows neither a plus nor "-0".
    const ElevationCase elevations[] = { { 12.4f, "Elev +12 deg  /  Rear" }, { -22.0f, "Elev -22 deg  /  Rear" },
                                         { 0.0f, "Elev +0 deg  /  Rear" }, { -0.3f, "Elev 0 deg  /  Rear" } };
    for (const auto& c : elevations)
    {
        auto lane = makeLane (Bank::Shadow, 1, 0.0f, 0.5f, true);
        lane.elevationDegrees = c.degrees;
        EXPECT_EQ (Canvas::hudRows (lane, true)[3], c.row);
        // The second argument chooses between the elevation and front or rear text and a fixed
        // line for the half-stage, where neither applies, even though this lane has its rear flag
        // set.
        EXPECT_EQ (Canvas::hudRows (lane, false)[3], "Front stage placement");
    }

    // The percentages are rounded, not cut: -0.456 becomes -46% and 0.333 becomes 33%. Without a
    // sample name the first row says "Synth lane"; once a name is set, it takes that place.
    auto lane = makeLane (Bank::Shadow, 4, -0.456f, 0.333f);
    const auto synth = Canvas::hudRows (lane, true);
    EXPECT_EQ (synth[0], "Shadow  /  Synth lane");
    EXPECT_EQ (synth[1], "Pan -46%");
    EXPECT_EQ (synth[2], "Depth 33%");
    EXPECT_EQ (synth[3], "Elev +0 deg  /  Front");
    lane.bank = Bank::Core;
    lane.sampleName = "Dusty Kick 03";
    EXPECT_EQ (Canvas::hudRows (lane, true)[0], "Core  /  Dusty Kick 03");
}

TEST (CommandBridgePainting, TagsAndFlashDecay)
{
    EXPECT_FLOAT_EQ (Canvas::nameTagWidth ("TICK"), 68.0f);
    EXPECT_FLOAT_EQ (Canvas::nameTagWidth ("TEXTURE"), 73.4f);

    struct Case { float velocity; int ticks; };
    // Counts the decay steps until the pulse is at or below 0.001. From 1.0, 0.88 to the power 54
    // is about 0.001005 and to the power 55 about 0.00088, so 55 steps. Velocity 0.2 starts at
    // 0.45 and needs 48.
    for (const auto& c : { Case { 1.0f, 55 }, Case { 0.2f, 48 } })
    {
        auto lane = makeLane (Bank::Core, 0);
        lane.triggerSerial = 7;
        lane.triggerVelocity = c.velocity;
        auto canvas = makeCanvas ({ lane });
        for (int tick = 1; tick < c.ticks; ++tick)
            canvas->decayPulses();
        EXPECT_GT (canvas->getPulse (Bank::Core, 0), 0.001f) << c.velocity;
        // The return value tells whether a pulse was still alive in this step, so it is true for
        // the step that ends the flash and false from the next one on.
        EXPECT_TRUE (canvas->decayPulses());
        EXPECT_LE (canvas->getPulse (Bank::Core, 0), 0.001f) << c.velocity;
        EXPECT_FALSE (canvas->decayPulses());
    }
}

TEST (CommandBridgePainting, EntryRevealsListenerNodesAndHudInTurn)
{
    auto lanes = spreadLanes (true);
    lanes[3].selected = true;
    auto canvas = makeCanvas (lanes, PanMode::Binaural);
    const auto stage = stageOf (*canvas);
    // The area is widened by 24 px above and below to catch hud painting that spills over its
    // bounds, then clipped to the canvas because areaIsEmpty reads pixels directly.
    const auto hud = bridgeHudBoundsForCanvas (canvas->getLocalBounds().toFloat()).getSmallestIntegerContainer().expanded (0, 24)
                         .getIntersection (canvas->getLocalBounds());
    const auto listener = Canvas::getListenerPosition (stage, canvas->getViewMode());
    // A box reaching 60 px to each side of the listener takes in the inner orbit, whose radius is
    // about 24.6 here, so early nodes or guides close to the centre would show up in it.
    const auto around = juce::Rectangle<int> (120, 120).withCentre (listener.toInt());

    canvas->setPageEntryProgress (0.0f);
    auto image = paintAlone (*canvas);
    EXPECT_TRUE (areaIsEmpty (image, around)); // no listener, no node, guides at alpha 0
    EXPECT_TRUE (areaIsEmpty (image, hud));

    canvas->setPageEntryProgress (0.17f);
    // At 0.17 the hud must still be blank and at 0.3 it must have begun, which brackets its start
    // without fixing the exact moment.
    EXPECT_TRUE (areaIsEmpty (paintAlone (*canvas), hud));
    canvas->setPageEntryProgress (0.3f);
    image = paintAlone (*canvas);
    EXPECT_FALSE (areaIsEmpty (image, hud));
    EXPECT_FALSE (areaIsEmpty (image, around));
}

TEST (CommandBridgePainting, Snapshots)
{
    auto lanes = spreadLanes (true);
    lanes[2].selected = true;
    lanes[2].sampleName = "Dusty Knock 07";
    lanes[2].stereoBias = 0.6f;
    lanes[2].stereoWidth = 0.8f;
    lanes[5].triggerSerial = 3;
    lanes[5].triggerVelocity = 1.0f;
    // Index 11 is Shadow lane 3, an odd one and therefore at the rear. The same lane is held
    // further down, so that picture shows a rear lane with elevation in the hand.
    lanes[11].elevationDegrees = 18.0f;

    auto stereo = makeCanvas (lanes, PanMode::Stereo);
    EXPECT_TRUE (saveStageSnapshot (*stereo, "bridge-stereo-shadow").existsAsFile());

    auto arena = makeCanvas (lanes, PanMode::Binaural);
    EXPECT_TRUE (saveStageSnapshot (*arena, "bridge-binaural-rear-flash").existsAsFile());

    const auto from = nodePosition (*arena, Bank::Shadow, 3);
    // The gesture is left open while the picture is taken, because the held state ends with the
    // release. Releasing before the mid-entry picture keeps that state out of it.
    press (*arena, from);
    dragTo (*arena, from, from.translated (0.0f, 30.0f));
    EXPECT_TRUE (saveStageSnapshot (*arena, "bridge-binaural-held-tether").existsAsFile());
    release (*arena, from, from);

    arena->setPageEntryProgress (0.45f);
    EXPECT_TRUE (saveStageSnapshot (*arena, "bridge-binaural-mid-entry").existsAsFile());
}

//============================================================================== name tags
namespace
{
// The laid-out tags of a canvas, and whether any two of them overlap.
std::vector<Canvas::NodeVisual> laidOutNodes (const Canvas& c)
{
    // Tests read node.tag from this list; where just a position is needed they use
    // buildNodeVisuals.
    return c.buildPaintedNodes();
}

// Counts each pair once. With preferredPlaces set it uses the place a tag would take on its own,
// otherwise the place the layout gave it, so the same nodes can be compared before and after. Tags
// that merely touch do not count, as JUCE's intersects needs a shared area.
int overlappingTagPairs (const std::vector<Canvas::NodeVisual>& nodes, bool preferredPlaces, juce::Point<float> listener)
{
    int pairs = 0;
    for (size_t i = 0; i < nodes.size(); ++i)
        for (size_t j = i + 1; j < nodes.size(); ++j)
        {
            const auto a = preferredPlaces ? Canvas::preferredNameTag (nodes[i], listener) : nodes[i].tag;
            const auto b = preferredPlaces ? Canvas::preferredNameTag (nodes[j], listener) : nodes[j].tag;
            pairs += a.intersects (b) ? 1 : 0;
        }
    return pairs;
}
} // namespace

TEST (CommandBridgeTags, CrowdedPlacementsGetTagsThatNeverOverlap)
{
    struct Case
    {
        const char* name;
        std::function<Lane (Bank, int)> place;
        PanMode mode;
    };
    // These crowd the sixteen lanes in different ways: one pile, a tight row, a pile at the far
    // left, two piles of eight, piles in front of and behind the listener, and lanes at depth 0
    // split between front and rear around the listener.
    const Case cases[] {
        { "all on one spot", [] (Bank b, int l) { return makeLane (b, l, 0.0f, 0.3f); }, PanMode::Stereo },
        { "centre, close depths", [] (Bank b, int l) { return makeLane (b, l, 0.02f * (float) l, 0.1f + 0.02f * (float) l); }, PanMode::Stereo },
        { "hard left, far", [] (Bank b, int l) { return makeLane (b, l, -1.0f, 1.0f); }, PanMode::Stereo },
        { "two clusters", [] (Bank b, int l) { return makeLane (b, l, l % 2 == 0 ? -0.5f : 0.5f, 0.6f); }, PanMode::Stereo },
        { "arena, front and rear", [] (Bank b, int l) { return makeLane (b, l, 0.0f, 0.5f, b == Bank::Shadow); }, PanMode::Binaural },
        { "arena, near the listener", [] (Bank b, int l) { return makeLane (b, l, 0.1f, 0.0f, l % 2 == 1); }, PanMode::Binaural },
    };
    for (const auto& c : cases)
    {
        std::vector<Lane> lanes;
        for (auto bank : { Bank::Core, Bank::Shadow })
            for (int lane = 0; lane < 8; ++lane)
                lanes.push_back (c.place (bank, lane));
        // Core lane 3 is selected so that the check at the end of the loop has a lane whose tag
        // must not move.
        lanes[3].selected = true;
        auto canvas = makeCanvas (lanes, c.mode);
        const auto nodes = laidOutNodes (*canvas);
        const auto listener = Canvas::getListenerPosition (stageOf (*canvas), canvas->getViewMode());
        // Makes sure the case is really crowded; without a collision at the preferred places the
        // next check would prove nothing about the layout.
        EXPECT_GT (overlappingTagPairs (nodes, true, listener), 0) << c.name; // crowded at their own places
        EXPECT_EQ (overlappingTagPairs (nodes, false, listener), 0) << c.name;
        for (const auto& node : nodes)
        {
            EXPECT_TRUE (canvas->getLocalBounds().toFloat().contains (node.tag)) << c.name << " " << node.state.laneName;
            // Near its node: within two tag widths and nine rows of its own place.
            const auto own = Canvas::preferredNameTag (node, listener);
            // A preferred place may itself reach outside the frame, so the frame is checked just
            // for tags that were moved. For the others the canvas bounds above are the limit.
            if (node.tag != own) // a moved tag stays inside the stage frame
            {
                EXPECT_TRUE (Canvas::nameTagArea (canvas->getLocalBounds().toFloat()).contains (node.tag))
                    << c.name << " " << node.state.laneName;
            }
            // In numbers: a tag 68 px wide may move at most 2 * (68 + 6) = 148 px sideways, and
            // vertically the limit is 8 * 20 = 160 px, both measured between centres.
            EXPECT_LE (std::abs (node.tag.getCentreX() - own.getCentreX()), 2.0f * (own.getWidth() + 6.0f)) << c.name;
            EXPECT_LE (std::abs (node.tag.getCentreY() - own.getCentreY()), 8.0f * 20.0f) << c.name;
        }
        EXPECT_EQ (nodeOf (nodes, Bank::Core, 3).tag, Canvas::preferredNameTag (nodeOf (nodes, Bank::Core, 3), listener))
            << c.name << ": the selected lane keeps its own place";
    }

    // Spread lanes: a tag that meets no other at its own place keeps it; the others move clear.
    auto spread = makeCanvas (spreadLanes (false));
    const auto listener = Canvas::getListenerPosition (stageOf (*spread), spread->getViewMode());
    const auto nodes = laidOutNodes (*spread);
    int kept = 0;
    for (const auto& node : nodes)
    {
        const auto own = Canvas::preferredNameTag (node, listener);
        // Nodes are told apart by address, so other has to be a reference into this same list. A
        // copy would count as another node and meet its own tag, and no node would ever be alone.
        const bool alone = std::none_of (nodes.begin(), nodes.end(), [&] (const Canvas::NodeVisual& other)
                                         { return &other != &node && Canvas::preferredNameTag (other, listener).intersects (own); });
        if (alone)
        {
            EXPECT_EQ (node.tag, own) << node.state.laneName;
            ++kept;
        }
    }
    // Guards against an empty proof: if no tag stood alone, the check inside the loop would not
    // have run at all.
    EXPECT_GT (kept, 0);
    EXPECT_EQ (overlappingTagPairs (nodes, false, listener), 0);
}

//============================================================================== over the real editor
namespace
{
int undoSteps (TolvaneAudioProcessor& processor) { return countUndoSteps (processor); }
} // namespace

class CommandBridgeEditor : public EditorFixture
{
protected:
    // Looks the canvas up by name in the current editor. The reference belongs to that editor and
    // must not be used after editor.reset().
    Canvas& stage()
    {
        auto* canvas = dynamic_cast<Canvas*> (EditorTestAccess::namedControls (*editor)["bridgeView"]);
        EXPECT_NE (canvas, nullptr);
        return *canvas;
    }

    // The stage at its default size with the editor's lanes, fully entered.
    Canvas& settledStage()
    {
        auto& canvas = stage();
        canvas.setBounds (defaultBounds);
        // The tick lets the editor hand over its lanes, including parameters set just before, so
        // setParameter has to come ahead of this helper. Entry progress is set last so that node
        // positions read afterwards are the settled ones.
        tick();
        canvas.setPageEntryProgress (1.0f);
        return canvas;
    }

    // Moves in two steps, halfway and then the full offset, so one gesture produces more than one
    // edit and the undo tests can tell merged steps from single ones. With releaseAtEnd false the
    // drag stays open for the caller.
    void dragLane (Canvas& canvas, Bank bank, int lane, juce::Point<float> offset, bool releaseAtEnd = true)
    {
        const auto from = nodePosition (canvas, bank, lane);
        press (canvas, from);
        dragTo (canvas, from, from + offset * 0.5f);
        dragTo (canvas, from, from + offset);
        if (releaseAtEnd)
            release (canvas, from, from + offset);
    }
};

TEST_F (CommandBridgeEditor, RecordsCarryEveryField)
{
    // With the Shadow layer on, the editor delivers both banks in the order bank * 8 + lane, which
    // the index checks below depend on.
    setParameter ("shadow_enable", 1.0f);
    auto& canvas = settledStage();
    const auto& lanes = canvas.getLanes();
    ASSERT_EQ (lanes.size(), 16u);
    EXPECT_EQ (lanes[8].bank, Bank::Shadow);
    EXPECT_EQ (lanes[3].laneName, "SLAP");
    EXPECT_EQ (lanes[3].accent, laneAccentColourForLane (3));
    // Index 11 is Shadow lane 3. It uses the accent of Core lane 3 blended 30% towards a fixed
    // light colour, so the two banks stay related but distinguishable.
    EXPECT_EQ (lanes[11].accent, laneAccentColourForLane (3).interpolatedWith (juce::Colour (0xffefe7ddu), 0.3f));
    EXPECT_FLOAT_EQ (lanes[2].level, processor->getLaneSnapshot (Bank::Core, 2).level);
    EXPECT_TRUE (lanes[2].sampleName.isEmpty());
    EXPECT_FALSE (lanes[2].hasSample);
}

TEST_F (CommandBridgeEditor, ClickSelectsAndADragIsOneUndoStep)
{
    auto& canvas = settledStage();
    const float panBefore = processor->getLaneBridgePlacement (Bank::Core, 4).pan;
    const float depthBefore = processor->getLaneBridgePlacement (Bank::Core, 4).depth;

    const auto at = nodePosition (canvas, Bank::Core, 4);
    press (canvas, at);
    release (canvas, at, at);
    EXPECT_EQ (processor->getSelectedLane (Bank::Core), 4);
    // A plain click changes the selection and adds nothing to the undo history, so the single step
    // counted later comes from the drag alone.
    EXPECT_EQ (undoSteps (*processor), 0);
    EXPECT_TRUE (canvas.getLanes()[4].selected);

    dragLane (canvas, Bank::Core, 4, { 90.0f, -40.0f });
    // The drag sent two moves, yet the history holds one step, and one undo must bring back both
    // pan and depth.
    const auto placed = processor->getLaneBridgePlacement (Bank::Core, 4);
    EXPECT_GT (std::abs (placed.pan - panBefore), 0.05f);
    EXPECT_EQ (undoSteps (*processor), 1);
    // No tick has run since the drag, so this value reached the canvas during the gesture and not
    // through the regular refresh.
    EXPECT_NEAR (canvas.getLanes()[4].pan, placed.pan, 1e-6); // the stage sees its edit at once

    processor->undoStateChange();
    EXPECT_NEAR (processor->getLaneBridgePlacement (Bank::Core, 4).pan, panBefore, 1e-4);
    EXPECT_NEAR (processor->getLaneBridgePlacement (Bank::Core, 4).depth, depthBefore, 1e-4);
    processor->redoStateChange();
    EXPECT_NEAR (processor->getLaneBridgePlacement (Bank::Core, 4).pan, placed.pan, 1e-4);
    EXPECT_NEAR (processor->getLaneBridgePlacement (Bank::Core, 4).depth, placed.depth, 1e-4);
}

TEST_F (CommandBridgeEditor, StereoDragLeavesTheRearFlagAlone)
{
    // Set before settledStage so that its tick passes the flag on to the canvas. In stereo the
    // drag reports rear as false, and that must not overwrite the stored flag, or it would be lost
    // on return to the arena.
    processor->setLaneRearHemisphere (Bank::Core, 1, true);
    auto& canvas = settledStage();
    ASSERT_EQ (processor->getPanMode(), PanMode::Stereo);
    dragLane (canvas, Bank::Core, 1, { -60.0f, -30.0f });
    EXPECT_TRUE (processor->getLaneRearHemisphere (Bank::Core, 1));

    setParameter ("pan_mode", 1.0f);
    // The canvas has to pick up the arena view before the listener and the node are located, as
    // both move with the view mode.
    tick();
    const auto L = Canvas::getListenerPosition (stageOf (canvas), canvas.getViewMode());
    const auto from = nodePosition (canvas, Bank::Core, 1);
    press (canvas, from);
    // The target is 60 px ahead of the listener, well between the inner and outer orbit. In the
    // arena the side of the listener is a real choice, so here the drag does clear the flag.
    dragTo (canvas, from, L.translated (0.0f, -60.0f)); // straight ahead in the arena
    release (canvas, from, L.translated (0.0f, -60.0f));
    EXPECT_FALSE (processor->getLaneRearHemisphere (Bank::Core, 1));
}

TEST_F (CommandBridgeEditor, ClosingMidDragLeavesOneStepAndNoOpenTransaction)
{
    auto& canvas = settledStage();
    dragLane (canvas, Bank::Core, 6, { -80.0f, -50.0f }, false);
    // Read while the button is still down, because the editor and its canvas are destroyed next.
    // The processor belongs to the fixture and stays.
    const float dragged = processor->getLaneBridgePlacement (Bank::Core, 6).pan;
    editor.reset();

    // A later gesture is a step of its own, not merged into the drag's (undo would close a stale one, so
    // the gesture comes first).
    processor->beginUndoTransaction();
    processor->setLanePanValue (Bank::Core, 0, 0.75f);
    processor->endUndoTransaction();
    // One step for the drag and one for this pan edit. Had the drag's transaction stayed open, the
    // edit would have joined it and the count would be lower.
    EXPECT_EQ (undoSteps (*processor), 2);
    processor->undoStateChange();
    // The undo takes back just the later edit: lane 0 returns to the centre while lane 6 keeps the
    // place it was dragged to.
    EXPECT_NEAR (processor->getLaneBridgePlacement (Bank::Core, 6).pan, dragged, 1e-4);
    EXPECT_NEAR (processor->getLaneBridgePlacement (Bank::Core, 0).pan, 0.0f, 1e-4);
}

TEST_F (CommandBridgeEditor, ADefaultInstanceShowsEveryNameTagClearOfTheOthers)
{
    for (const float shadow : { 0.0f, 1.0f })
    {
        setParameter ("shadow_enable", shadow);
        auto& canvas = settledStage();
        const auto nodes = laidOutNodes (canvas);
        const auto listener = Canvas::getListenerPosition (stageOf (canvas), canvas.getViewMode());
        // An empty list would pass the overlap check below without testing anything.
        ASSERT_FALSE (nodes.empty());
        EXPECT_GT (overlappingTagPairs (nodes, true, listener), 0) << "shadow " << shadow; // the fault: stacked tags
        EXPECT_EQ (overlappingTagPairs (nodes, false, listener), 0) << "shadow " << shadow;
    }
    // The loop ended with the Shadow layer enabled, so this picture shows both banks, the more
    // crowded of the two layouts.
    saveStageSnapshot (settledStage(), "bridge-default-stage");
}
