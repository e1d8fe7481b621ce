#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor palette, shared by the editor's painting, its dialogs and its views (ARGB).
inline const juce::Colour backgroundColour { 0xff060913u };
inline const juce::Colour panelColour { 0xff0b1020u };
inline const juce::Colour stripColour { 0xff0e1626u };
inline const juce::Colour surfaceColour { 0xff0d1422u };
inline const juce::Colour frameColour { 0x26ebf0ffu };
inline const juce::Colour dividerColour { 0x18dbe5ffu };
inline const juce::Colour textColour { 0xfff5f7ffu };
inline const juce::Colour dimTextColour { 0xff98a5c8u };
inline const juce::Colour coolButtonColour { 0xff10192bu };
inline const juce::Colour coolButtonAltColour { 0xff121d31u };
inline const juce::Colour coolGhostButtonColour { 0x0010192bu };
inline const juce::Colour warmGlowColour { 0xff9d7dffu };
inline const juce::Colour softGlowColour { 0x2462ccffu };
inline const juce::Colour pinkGlowColour { 0xffff87dau };
inline const juce::Colour dockFillColour { 0xa30b1221u };
inline const juce::Colour dockStrokeColour { 0x28eff1ffu };

// The editor's one look-and-feel: a dark scheme over the framework's V4 look.
class TolvaneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TolvaneLookAndFeel();

    // A font of the default typeface; style flag 1 = bold.
    static juce::Font makeDisplayFont (float height, int styleFlags, float kerning);
};
