// The framework's X11 declarations; Xlib's macros keep the project's headers out of this file.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "XInputQueueSupport.h"

#include <dlfcn.h>

namespace
{
::Display* testDisplay()
{
    // Looks the window system up without starting one, so a run that has no X display gets null
    // here.
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}
} // namespace

bool queueLeftClick (juce::Component& window, juce::Point<int> at)
{
    auto* display = testDisplay();
    auto* peer = window.getPeer();
    // RTLD_NOLOAD finds the library only if the process has it loaded already; it never brings in
    // a copy of its own.
    auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (display == nullptr || peer == nullptr || library == nullptr)
        return false;
    using PutBack = int (*) (::Display*, XEvent*);
    auto* putBack = reinterpret_cast<PutBack> (dlsym (library, "XPutBackEvent"));
    // Gives back only the reference taken here. The framework holds its own, so the function
    // pointer stays usable.
    dlclose (library);
    if (putBack == nullptr)
        return false;

    // Event positions are in physical pixels: the point (10, 20) at a scale of 2 becomes (20, 40).
    const auto physical = (at.toFloat() * (float) peer->getPlatformScaleFactor()).roundToInt();
    const auto screen = window.localPointToGlobal (at);
    XEvent press {};
    auto& button = press.xbutton;
    button.type = ButtonPress;
    button.display = display;
    button.window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    button.root = juce::X11Symbols::getInstance()->xDefaultRootWindow (display);
    button.x = physical.x;
    button.y = physical.y;
    button.x_root = screen.x;
    button.y_root = screen.y;
    button.button = Button1;
    button.same_screen = True;
    XEvent release = press;
    release.xbutton.type = ButtonRelease;
    // X reports the buttons held just before an event, so the release carries button 1 in its
    // state and the press carries none.
    release.xbutton.state = Button1Mask;

    // Each goes to the head of the queue: the release first, so the press comes out before it.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    putBack (display, &release);
    putBack (display, &press);
    return true;
}

int queuedXEvents()
{
    auto* display = testDisplay();
    if (display == nullptr)
        return 0;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // QueuedAlready counts what Xlib has already read, without flushing output or reading from the
    // connection, so asking does not change the queue.
    return juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready);
}
