#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Whether a label draws its text whole: the look-and-feel's label font, narrowed at most to the label's
// minimum horizontal scale (the framework's default when it has none), inside the label's border.

// The width a label needs to show a text whole.
int labelWidthNeededFor (juce::Label& label, const juce::String& text);
// The label, as laid out now, shows its text without cutting it.
bool labelShowsWholeText (juce::Label& label);
