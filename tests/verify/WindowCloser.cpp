// Finding a window by its title with Xlib and closing it.
#include "verify/WindowCloser.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <thread>

namespace kf::verify {

namespace {

// A window that goes away between listing and reading it (one of an earlier test's program) is
// passed over: Xlib's own handler would end the whole test program.
int IgnoreError(Display* /*display*/, XErrorEvent* /*error*/)
{
    return 0;
}

// The direct child of `parent` whose _NET_WM_NAME is `title`, or 0.
Window FindWindow(Display* display, Window parent, const std::string& title)
{
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) {
        return 0;
    }
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(
                display, children[i], name, 0, 1024, False, utf8, &type, &format, &items, &after, &data)
                == Success
            && data != nullptr) {
            if (std::string(reinterpret_cast<char*>(data), items) == title) {
                found = children[i];
            }
            XFree(data);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

} // namespace

ClosedWindow CloseWindowOnceShown(const std::string& displayName, const std::string& title,
    std::chrono::milliseconds limit, std::chrono::milliseconds look)
{
    ClosedWindow result;
    XSetErrorHandler(IgnoreError);
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) {
        return result;
    }
    const auto end = std::chrono::steady_clock::now() + limit;
    Window window = 0;
    while (std::chrono::steady_clock::now() < end) {
        window = FindWindow(display, DefaultRootWindow(display), title);
        XWindowAttributes attributes {};
        if (window != 0 && XGetWindowAttributes(display, window, &attributes) != 0
            && attributes.map_state == IsViewable) {
            result.width = attributes.width;
            result.height = attributes.height;
            break;
        }
        window = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (window == 0) {
        XCloseDisplay(display);
        return result;
    }
    std::this_thread::sleep_for(look);
    // Qt may replace the window with a new one of the same title once the web view first draws
    // (a window for OpenGL): each attempt asks the window there now, until none is left.
    while (std::chrono::steady_clock::now() < end) {
        window = FindWindow(display, DefaultRootWindow(display), title);
        if (window == 0) {
            result.closed = true;
            break;
        }
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    XCloseDisplay(display);
    return result;
}

} // namespace kf::verify
