#pragma once

#include <juce_graphics/juce_graphics.h>

// Geometry of the command bridge stage inside its canvas bounds (in the editor's coordinates).

// The stage frame: the canvas reduced by 18 px left/right and 12 px top/bottom, its right edge at
// max(frame x + 520, HUD left - 34).
juce::Rectangle<float> bridgeStageFrameForCanvas (juce::Rectangle<float> canvas);
// The stage: the frame minus 24 px at the top and 12 px at the bottom.
juce::Rectangle<float> bridgeStageBoundsForCanvas (juce::Rectangle<float> canvas);
// Left edge of the 252 px HUD column: canvas right - 270.
float bridgeHudLeftForCanvas (juce::Rectangle<float> canvas);
// The HUD column: 252 px wide at bridgeHudLeftForCanvas, with the stage's top and height.
juce::Rectangle<float> bridgeHudBoundsForCanvas (juce::Rectangle<float> canvas);
