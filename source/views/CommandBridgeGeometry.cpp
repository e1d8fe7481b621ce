/*
 * Splits the bridge canvas into a stage on the left and a fixed-width HUD column on the right, all
 * derived from the canvas rectangle.
 */
#include "views/CommandBridgeGeometry.h"

namespace
{
constexpr float hudWidth = 252.0f;
}

float bridgeHudLeftForCanvas (juce::Rectangle<float> canvas)
{
    return canvas.reduced (18.0f, 16.0f).getRight() - hudWidth;
}

juce::Rectangle<float> bridgeStageFrameForCanvas (juce::Rectangle<float> canvas)
{
    const auto frame = canvas.reduced (18.0f, 12.0f);
    // For a canvas at x 0 the 520 px minimum decides below a width of 842, where width - 304 drops
    // under 538.
    return frame.withRight (juce::jmax (frame.getX() + 520.0f, bridgeHudLeftForCanvas (canvas) - 34.0f));
}

juce::Rectangle<float> bridgeStageBoundsForCanvas (juce::Rectangle<float> canvas)
{
    return bridgeStageFrameForCanvas (canvas).withTrimmedTop (24.0f).withTrimmedBottom (12.0f);
}

juce::Rectangle<float> bridgeHudBoundsForCanvas (juce::Rectangle<float> canvas)
{
    const auto stage = bridgeStageBoundsForCanvas (canvas);
    return { bridgeHudLeftForCanvas (canvas), stage.getY(), hudWidth, stage.getHeight() };
}
