#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The first-run tutorial's steps and the pure parts of its layout. Message thread only.

struct TutorialStepDescriptor
{
    int id = 1;                // 1..26
    bool onOrbitPage = false;  // shown on ORBIT, else GALAXY (ids 21 to 23 show on LAB whatever this says)
    const char* title = "";
    const char* body = "";
};

constexpr int tutorialStepCount = 26;
constexpr double tutorialDemoCycleSeconds = 4.1;
constexpr double tutorialShadowDemoSwitchSeconds = 0.6;

// The step at an index clamped to 0..25.
const TutorialStepDescriptor& getTutorialStepDescriptor (int index) noexcept;

// Joins rectangles whose copies grown by gap on every side overlap, cascading; empty ones are dropped.
std::vector<juce::Rectangle<float>> mergeTutorialHighlightRects (const std::vector<juce::Rectangle<float>>& rects,
                                                                 float gap);

// Which audition window of the galaxy demo a phase of its cycle falls in: 0 (the first star pressed),
// 1 (the drag arrives at the second), 2 (the third clicked), or -1 for none.
int tutorialDemoAuditionWindow (double phaseSeconds) noexcept;

// Position, press, trail and click ring of the galaxy demo cursor at a phase of its cycle, moving across
// three target points.
struct TutorialCursorPose
{
    bool pressed = false, showTrail = false;
    float clickPulse = 0.0f;
    juce::Point<float> position, trailStart;
};

TutorialCursorPose tutorialGalaxyCursorPose (double phaseSeconds, juce::Point<float> first, juce::Point<float> second,
                                             juce::Point<float> third) noexcept;
// The cursor of the Shadow Assist demo, e seconds after it started, pressing the switch at target.
TutorialCursorPose tutorialShadowCursorPose (double elapsedSeconds, juce::Point<float> target) noexcept;
