#pragma once

#include "editor/PluginEditor.h"
#include "views/CommandBridgeGeometry.h"
#include "views/SpriteCache.h"

// The BRIDGE page's stage: every lane as a node around a listener, its direction the pan and its distance
// the depth. It never calls the processor: the editor hands it the lanes through setLanes and turns its
// callbacks into edits. Message thread only. CommandBridgeCanvas.cpp (records, geometry, dragging),
// CommandBridgePainting.cpp (painting and the flash decay).
class TolvaneAudioProcessorEditor::CommandBridgeCanvas : public juce::Component,
                                                         public juce::Timer
{
public:
    struct LaneState
    {
        DrumBank bank = DrumBank::Core;
        int lane = 0;
        juce::String laneName, sampleName;
        juce::Colour accent;
        bool selected = false, hasSample = false;
        float pan = 0.0f, depth = 0.0f, elevationDegrees = 0.0f;
        bool rearHemisphere = false;
        float level = 0.0f, stereoBias = 0.0f, stereoWidth = 0.0f, triggerVelocity = 0.0f;
        uint32_t triggerSerial = 0;

        bool operator== (const LaneState& o) const
        {
            return bank == o.bank && lane == o.lane && laneName == o.laneName && sampleName == o.sampleName
                && accent == o.accent && selected == o.selected && hasSample == o.hasSample && pan == o.pan
                && depth == o.depth && elevationDegrees == o.elevationDegrees && rearHemisphere == o.rearHemisphere
                && level == o.level && stereoBias == o.stereoBias && stereoWidth == o.stereoWidth
                && triggerVelocity == o.triggerVelocity && triggerSerial == o.triggerSerial;
        }
        bool operator!= (const LaneState& o) const { return ! (*this == o); }
    };

    // One lane as placed on the screen, built anew for every paint and every press.
    struct NodeVisual
    {
        LaneState state;
        juce::Point<float> position;
        float radius = 12.5f;
        float pulse = 0.0f;
        float reveal = 1.0f;
        juce::Rectangle<float> tag; // where its name tag is drawn (layoutNameTags)
    };

    enum class ViewMode : int { stereo = 0, ambisonic = 1 };

    CommandBridgeCanvas();
    ~CommandBridgeCanvas() override;

    // (bank, lane, doubleClick) at every press on a node.
    std::function<void (DrumBank, int lane, bool doubleClick)> onLaneSelected;
    // Once per drag when it passes 3 px, and at the release that ends it.
    std::function<void (DrumBank, int lane)> onLaneDragStarted, onLaneDragEnded;
    // At every drag event of a started drag.
    std::function<void (DrumBank, int lane, float pan, float depth, bool rear)> onLaneMoved;

    void setLanes (std::vector<LaneState> newLanes, bool shadowShown);
    void setPanMode (TolvaneAudioProcessor::PanMode mode);
    void setPageEntryProgress (float progress);

    TolvaneAudioProcessor::PanMode getPanMode() const noexcept { return panMode; }
    const std::vector<LaneState>& getLanes() const noexcept { return lanes; }
    float getPageEntryProgress() const noexcept { return pageEntryProgress; }
    float getPulse (DrumBank bank, int lane) const noexcept;
    bool isDragging() const noexcept { return dragging; }

    ViewMode getViewMode() const noexcept { return isAmbisonicView() ? ViewMode::ambisonic : ViewMode::stereo; }
    bool isAmbisonicView() const noexcept { return panMode == TolvaneAudioProcessor::PanMode::Binaural; }
    bool draggingLaneValid() const noexcept { return dragLane >= 0 && dragLane < tolvane::numLanes; }

    // Geometry shared by painting and dragging; stage is getStageBounds of the local bounds.
    static juce::Rectangle<float> getStageBounds (juce::Rectangle<float> bounds);
    static juce::Rectangle<float> getSpatialBounds (juce::Rectangle<float> stage, ViewMode mode);
    static juce::Point<float> getListenerPosition (juce::Rectangle<float> stage, ViewMode mode);
    static float maxOrbitRadius (juce::Rectangle<float> stage, ViewMode mode);
    static float minOrbitRadius (juce::Rectangle<float> stage, ViewMode mode);
    static float orbitRadiusForDepth (juce::Rectangle<float> stage, float depth, ViewMode mode);
    static float stereoBiasContribution (const LaneState& state);
    static int bankIndex (DrumBank bank) noexcept { return bank == DrumBank::Shadow ? 1 : 0; }
    // Angle from straight up, positive to the right, at which a lane is shown.
    static float laneAngle (const LaneState& state, ViewMode mode);

    std::vector<NodeVisual> buildNodeVisuals (juce::Rectangle<float> stage) const;
    // The nodes as painted: built, with their name tags laid out inside the stage frame where there is room.
    std::vector<NodeVisual> buildPaintedNodes() const;
    static const NodeVisual* hitTestNode (const std::vector<NodeVisual>& nodes, juce::Point<float> point);
    const NodeVisual* getActiveNodeVisual (const std::vector<NodeVisual>& nodes) const;

    // The HUD's five text rows for a lane: bank and sample, pan, depth, elevation and side, gain and room.
    static juce::StringArray hudRows (const LaneState& state, bool arena);
    // Width of a node's name tag.
    static float nameTagWidth (const juce::String& laneName);
    // A node's own tag place: below the node when it lies below the listener, else above; Shadow 10 px lower.
    static juce::Rectangle<float> preferredNameTag (const NodeVisual& node, juce::Point<float> listener);
    // Places every node's tag at its own place or, where tags would meet or the place leaves area, at the nearest
    // free place around it (inside area when one is free there): tags inside area that meet no other keep their
    // places, then the selected lane, Core before Shadow, then by lane. No two tags overlap.
    static void layoutNameTags (std::vector<NodeVisual>& nodes, juce::Point<float> listener, juce::Rectangle<float> area);
    // The area tags are kept in when there is room: inside the stage outline.
    static juce::Rectangle<float> nameTagArea (juce::Rectangle<float> canvas);
    // One step of the flash decay; true when a flash changed.
    bool decayPulses();

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;

private:
    void drawStageGrid (juce::Graphics& g, juce::Rectangle<float> stage, juce::Point<float> listener, ViewMode mode,
                        float progress) const;
    void drawListener (juce::Graphics& g, juce::Point<float> listener, float progress) const;
    void drawLaneVisual (juce::Graphics& g, const NodeVisual& node, juce::Point<float> listener) const;
    void drawSelectedHud (juce::Graphics& g, const NodeVisual& node, juce::Point<float> listener, bool arena,
                          float progress) const;
    static void drawLaserTether (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, juce::Colour colour,
                                 float strength);

    std::vector<LaneState> lanes;
    bool shadowLayerShown = false;
    uint32_t lastTriggerSerials[2][8] {};
    float pulses[2][8] {};
    float pageEntryProgress = 1.0f;
    DrumBank dragBank = DrumBank::Core;
    int dragLane = -1;
    bool dragging = false;
    float dragStereoBias = 0.0f;
    juce::Point<float> pressPosition;
    TolvaneAudioProcessor::PanMode panMode = TolvaneAudioProcessor::PanMode::Stereo;
    mutable SpriteCache sprites; // the lanes' blooms and name tags
};
