#pragma once
// The close box of a window on an X display, apart from the harness's
// other sources: Xlib's names (Status, None, Bool) are macros there.

#include <optional>
#include <string>

namespace cv::gui::test {

// Sends `window` on `display` the WM_DELETE_WINDOW message of its
// protocols, as a window manager does for its close box; the error, or
// none once it was sent.
std::optional<std::string> send_window_close(const std::string &display, unsigned long window);

} // namespace cv::gui::test
