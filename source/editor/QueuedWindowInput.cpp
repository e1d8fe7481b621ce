// The framework's X11 declarations come with its GUI header only when asked for, before any other include;
// Xlib's macros (None, Status, ...) keep the project's own headers out of this file.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

// Window input that waits in Xlib's own queue. Every round trip to the display (a pointer query from a timer or
// a paint, a property read) reads whatever input has arrived into that queue, and the display's connection then
// has nothing left to read: the framework, which handles X events only when the connection is readable, leaves
// those events (a click among them) until the next X traffic, which a still pointer never sends.
void dispatchQueuedWindowInput()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;

    auto& x11 = *juce::X11Symbols::getInstance();
    int queued = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        queued = x11.xEventsQueued (display, QueuedAlready);
    }
    // The connection's own handler, as a readable connection would call it: it takes every queued event.
    if (queued > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x11.xConnectionNumber (display));
   #endif
}
