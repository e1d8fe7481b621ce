// Window input placed straight into Xlib's own queue of the tests' display, as a round trip to the display
// leaves input it read on the way: the display's connection has nothing more to announce.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A left click (press and release) at a point of a window on the desktop; false without an X display.
bool queueLeftClick (juce::Component& window, juce::Point<int> at);

// The events waiting in Xlib's queue, read from the display and not yet handled.
int queuedXEvents();
