/*
 * Carries out the editor's window requests through GLFW, on the one window handle it was given.
 * Clipboard, title, placement and monitor calls go straight to GLFW. The repaint delay and the
 * cancelled close are only stored here, for the window's loop to read afterwards.
 */
#include "host/linux_platform.hpp"

#include <GLFW/glfw3.h>

namespace cv::gui {

std::string LinuxPlatform::clipboard_text() {
    const char *s = glfwGetClipboardString(window_);
    // GLFW owns the returned string and gives null when the clipboard holds no text, so it is
    // copied, or becomes empty.
    return s ? std::string(s) : std::string();
}

void LinuxPlatform::set_clipboard_text(std::string_view text) {
    // The copy adds the terminating zero that a string_view need not have.
    glfwSetClipboardString(window_, std::string(text).c_str());
}

void LinuxPlatform::set_title(std::string_view title) {
    glfwSetWindowTitle(window_, std::string(title).c_str());
}

void LinuxPlatform::repaint_after(std::chrono::milliseconds delay) {
    delay_ = delay;
}

void LinuxPlatform::cancel_close() {
    glfwSetWindowShouldClose(window_, GLFW_FALSE);
    close_cancelled_ = true;
}

void LinuxPlatform::wake() {
    glfwPostEmptyEvent();
}

bool LinuxPlatform::take_close_cancelled() {
    const bool c = close_cancelled_;
    close_cancelled_ = false;
    return c;
}

void LinuxPlatform::place_window(const WindowPlacement &p) {
    if (p.minimised) {
        glfwIconifyWindow(window_);
        return;
    }
    // Leaves the minimised or maximised state first, so that the position and size below apply to
    // a normal window.
    glfwRestoreWindow(window_);
    if (p.maximised) {
        glfwMaximizeWindow(window_);
    } else if (p.width > 0 && p.height > 0) {
        glfwSetWindowPos(window_, p.x, p.y);
        glfwSetWindowSize(window_, p.width, p.height);
    }
    if (p.focus)
        glfwFocusWindow(window_);
}

std::optional<Monitor> LinuxPlatform::monitor() {
    int wx = 0, wy = 0, ww = 0, wh = 0;
    glfwGetWindowPos(window_, &wx, &wy);
    glfwGetWindowSize(window_, &ww, &wh);
    const int cx = wx + ww / 2, cy = wy + wh / 2;
    int count = 0;
    GLFWmonitor **monitors = glfwGetMonitors(&count);
    GLFWmonitor *chosen = glfwGetPrimaryMonitor();
    for (int i = 0; i < count; ++i) {
        int mx = 0, my = 0;
        glfwGetMonitorPos(monitors[i], &mx, &my);
        const GLFWvidmode *mode = glfwGetVideoMode(monitors[i]);
        // Half-open ranges: with monitors at 0 and 1920, both 1920 wide, a centre at 1920 matches
        // only the second.
        if (mode && cx >= mx && cx < mx + mode->width && cy >= my && cy < my + mode->height)
            chosen = monitors[i];
    }
    const GLFWvidmode *mode = chosen ? glfwGetVideoMode(chosen) : nullptr;
    if (!mode || mode->width <= 0 || mode->height <= 0)
        return std::nullopt;
    int fw = 0, fh = 0;
    glfwGetFramebufferSize(window_, &fw, &fh);
    // For example, 2880 pixels over 1440 coordinates give 2.0; a zero width falls back to 1.0.
    const double scale = ww > 0 && fw > 0 ? static_cast<double>(fw) / ww : 1.0;
    return Monitor{static_cast<double>(mode->width), static_cast<double>(mode->height), scale};
}

} // namespace cv::gui
