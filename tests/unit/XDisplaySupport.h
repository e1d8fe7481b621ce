// Real windows in the tests' X display.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

// Xvfb runs no window manager, so a new window's state atom does not exist and X reports an error; outside
// a stand-alone app the framework installs no X error handler and Xlib's default one ends the process.
// Ignores X errors for the rest of the run (the framework has loaded libX11 once it knows its displays).
inline bool ignoreXErrors()
{
    juce::Desktop::getInstance().getDisplays();
    auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr)
        return false;
    using Handler = int (*) (void*, void*);
    auto* setHandler = reinterpret_cast<Handler (*) (Handler)> (dlsym (library, "XSetErrorHandler"));
    if (setHandler != nullptr)
        setHandler ([] (void*, void*) { return 0; });
    dlclose (library);
    return setHandler != nullptr;
}
