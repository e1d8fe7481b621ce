#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the editor paints beneath its controls, from a snapshot of the editor's fields. The editor's paint
// fills an EditorPaintState and calls these in order: frame, page decorations, footer divider.

struct EditorPaintState
{
    juce::Rectangle<int> localBounds;
    int page = 0;                         // GALAXY 0, BRIDGE 1, ORBIT 2, LAB 3
    bool galaxyDockOpen = false;
    bool shadowBankShown = false;
    float beatboxTrayReveal = 0.0f;
    juce::Rectangle<float> tabSelectorTrack; // empty: no tab highlight
    float tabSelectorX = 0.0f, tabSelectorWidth = 0.0f;
    juce::Rectangle<int> titleStripBounds, lockupBounds;
    juce::Colour coreAccent;              // accent of the selected Core lane
    double timeSeconds = 0.0;             // the clock the grain twinkles with
};

// Background, window panel and glows, title strip with the lockup, top bar, tab highlight, footer and
// content panels, the seams between them and the corner brackets.
void paintEditorFrame (juce::Graphics& g, const EditorPaintState& state);
// The GALAXY and BRIDGE decorations: the Galaxy dock panel, the lane deck and its titled sections.
void paintSpacePageDecorations (juce::Graphics& g, const EditorPaintState& state);
// One titled lane-deck section with its accent glow.
void paintDeckSection (juce::Graphics& g, juce::Rectangle<int> section, const juce::String& title,
                       juce::Colour accent, double timeSeconds);
// The footer's thin divider line, on every page.
void paintFooterDivider (juce::Graphics& g, const EditorPaintState& state);
