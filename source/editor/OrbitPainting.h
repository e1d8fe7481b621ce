#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// What ORBIT paints beneath its controls: the row labels, the view titles with their divider and the lane
// sound HUD (kept in the editor's still picture), and the kick-duck meter bar (drawn live).

// The HUD title: "RUMBLE STEP" / "RUMBLE" for the bass HUD, else ["SHADOW "] lane "  SOUND MATRIX".
juce::String orbitHudTitle (bool bassHud, int bassStep, bool shadowBank, const juce::String& laneName);
// The HUD detail line: the lane's sample ("Synth lane" without one) and "  /  " its pitch summary, if any.
juce::String orbitHudDetail (const juce::String& sampleName, const juce::String& pitchSummary);

struct OrbitPaintInput
{
    juce::Rectangle<int> content;   // the content panel
    bool gridView = false, shadowShown = false, bassHud = false;
    juce::Colour accent;            // the HUD lane's accent (the dot of the lane HUD)
    juce::String title, detail;     // the HUD texts (no detail on the bass HUD)
    juce::Rectangle<int> sections;  // union of the groove-slot buttons and "+"; empty: no "SECTIONS"
    float reveal = 1.0f;            // ORBIT's page-entry reveal

    bool operator== (const OrbitPaintInput& other) const;
    bool operator!= (const OrbitPaintInput& other) const { return ! operator== (other); }
};

// Draws a grained panel (bounds, corner radius, fill, outline, seed, strength); the still picture records
// its grain instead. Cover marks painting that hides the grain of earlier panels.
using OrbitPanelPainter = std::function<void (juce::Rectangle<float>, float, juce::Colour, juce::Colour, int, float)>;
using OrbitCover = std::function<void (juce::Rectangle<float>)>;

void paintOrbitDecorations (juce::Graphics& g, const OrbitPaintInput& orbit, const OrbitPanelPainter& panel,
                            const OrbitCover& cover);

// The kick-duck meter bar under the duck controls: from the DUCK label to the amount knob, or to the rightmost
// duck knob when extended; 3 px below their row, at least 72 px wide, 4 px high.
juce::Rectangle<float> kickDuckMeterBar (juce::Rectangle<int> duckLabel, juce::Rectangle<int> amount,
                                         juce::Rectangle<int> attack, juce::Rectangle<int> release, bool extended);
// The bar's track and its fill to the duck level 0..1, inside ORBIT's HUD reveal.
void paintKickDuckMeter (juce::Graphics& g, juce::Rectangle<float> bar, float level, float orbitReveal);
