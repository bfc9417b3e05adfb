/*
 * Each function opens its own connection to the named display, makes one request of the window and
 * flushes or syncs before closing. A returned text is the error; nullopt means the request went
 * out.
 */
#include "harness/window_close.hpp"

#include <X11/Xlib.h>

namespace cv::gui::test {

std::optional<std::string> send_window_close(const std::string &display_name,
                                             unsigned long window) {
    Display *display = XOpenDisplay(display_name.c_str());
    if (!display)
        return "cannot open the display " + display_name;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window. A non-zero
    // result says only that the event could be encoded, not that the program acted on it.
    const bool sent = XSendEvent(display, window, False, NoEventMask, &e) != 0;
    XFlush(display);
    XCloseDisplay(display);
    if (!sent)
        return std::string("the close message was not sent");
    return std::nullopt;
}

std::optional<std::string> move_pointer(const std::string &display_name, unsigned long window, int x, int y) {
    Display *display = XOpenDisplay(display_name.c_str());
    if (!display)
        return "cannot open the display " + display_name;
    // With no source window the pointer moves from wherever it is, and x, y count from the
    // window's top left corner.
    XWarpPointer(display, None, window, 0, 0, 0, 0, x, y);
    XSync(display, False);
    XCloseDisplay(display);
    return std::nullopt;
}

std::optional<std::string> expose_window(const std::string &display_name, unsigned long window) {
    Display *display = XOpenDisplay(display_name.c_str());
    if (!display)
        return "cannot open the display " + display_name;
    // Zero width and height reach to the window's right and bottom edges; True asks for the
    // Expose.
    XClearArea(display, window, 0, 0, 0, 0, True);
    XSync(display, False);
    XCloseDisplay(display);
    return std::nullopt;
}

} // namespace cv::gui::test
