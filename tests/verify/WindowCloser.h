// Closing a window as its close button does, for the tests on an X display (kept apart from the
// tests themselves: Xlib's macros clash with GoogleTest's names).
#pragma once

#include <chrono>
#include <string>

namespace kf::verify {

struct ClosedWindow {
    bool closed = false; // the window was found, asked to close, and went away
    int width = 0; // its size when it was found
    int height = 0;
};

// Waits up to `limit` for the viewable top-level window titled `title` (_NET_WM_NAME) on the
// display, lets it be for `look`, then sends it WM_DELETE_WINDOW as a window manager does when
// the person clicks the close button, once a second until no window of that title is left.
ClosedWindow CloseWindowOnceShown(const std::string& display, const std::string& title,
    std::chrono::milliseconds limit, std::chrono::milliseconds look);

} // namespace kf::verify
