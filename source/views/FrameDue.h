#pragma once

#include <functional>

// Asked before a view's clock-driven repaint: false while the window should stay unpainted a while longer, so that
// the message loop gets back to the window system's input after a slow paint. Unset, every frame is due.
class FrameDue
{
public:
    FrameDue& operator= (std::function<bool()> ask)
    {
        query = std::move (ask);
        return *this;
    }

    bool operator()() const { return query == nullptr || query(); }

private:
    std::function<bool()> query;
};
