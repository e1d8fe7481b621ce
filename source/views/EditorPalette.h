/*
 * Defines the colours as 0xAARRGGBB constants, where the first byte is the opacity; being inline,
 * they are one shared object each across all files that include them.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's sixteen named colours, shared by the editor, its dialogs and its views.
namespace tolvane::palette
{
inline const juce::Colour backgroundColour      { 0xff060913 };
inline const juce::Colour panelColour           { 0xff0b1020 };
inline const juce::Colour stripColour           { 0xff0e1626 };
inline const juce::Colour surfaceColour         { 0xff0d1422 };
// Alpha 0x26 is 38 of 255, about 15 percent, so the result depends on what lies beneath.
inline const juce::Colour frameColour           { 0x26ebf0ff };
inline const juce::Colour dividerColour         { 0x18dbe5ff };
inline const juce::Colour textColour            { 0xfff5f7ff };
inline const juce::Colour dimTextColour         { 0xff98a5c8 };
inline const juce::Colour coolButtonColour      { 0xff10192b };
inline const juce::Colour coolButtonAltColour   { 0xff121d31 };
// Same RGB as coolButtonColour with zero alpha: invisible until a caller raises the alpha.
inline const juce::Colour coolGhostButtonColour { 0x0010192b };
inline const juce::Colour warmGlowColour        { 0xff9d7dff };
inline const juce::Colour softGlowColour        { 0x2462ccff };
inline const juce::Colour pinkGlowColour        { 0xffff87da };
inline const juce::Colour dockFillColour        { 0xa30b1221 };
inline const juce::Colour dockStrokeColour      { 0x28eff1ff };
} // namespace tolvane::palette
