#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace editorchoosers
{
// Where the platform offers no dialog program the framework shows its own file chooser as a child of the
// window: this keeps it above the window's overlays and panels (below only always-on-top children), and makes
// Return in its name box take a typed folder. Nothing happens while no such chooser is open.
void raiseInWindowChoosers (juce::Component& window, bool takeFocus);

// The topmost such chooser of the window, or nullptr.
juce::Component* findInWindowChooser (juce::Component& window);
} // namespace editorchoosers
