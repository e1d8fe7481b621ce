#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace editorchoosers
{
// Where the platform offers no dialog program the framework shows its own file chooser as a child of the
// window: this keeps it above the window's overlays and panels (below only always-on-top children), and makes
// Return in its name box take a typed folder. Nothing happens while no such chooser is open.
void raiseInWindowChoosers (juce::Component& window, bool takeFocus);

// The window's choosers, bottom to top, each made ready as above (without raising it).
juce::Array<juce::Component*> inWindowChoosers (juce::Component& window);
} // namespace editorchoosers
