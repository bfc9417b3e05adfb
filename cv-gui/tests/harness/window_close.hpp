#pragma once
// The close box of a window on an X display, and what else a test does to
// a window through Xlib, apart from the harness's other sources: Xlib's
// names (Status, None, Bool) are macros there.

#include <optional>
#include <string>

namespace cv::gui::test {

// Sends `window` on `display` the WM_DELETE_WINDOW message of its
// protocols, as a window manager does for its close box; the error, or
// none once it was sent.
std::optional<std::string> send_window_close(const std::string &display, unsigned long window);

// The pointer put at `x`, `y` (pixels) of `window`, as a hand moves it.
std::optional<std::string> move_pointer(const std::string &display, unsigned long window, int x, int y);

// An Expose of the whole of `window`, as the X server sends when the
// window is uncovered: the program draws it again.
std::optional<std::string> expose_window(const std::string &display, unsigned long window);

} // namespace cv::gui::test
