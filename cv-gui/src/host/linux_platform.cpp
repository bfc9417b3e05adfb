#include "host/linux_platform.hpp"

#include <GLFW/glfw3.h>

namespace cv::gui {

std::string LinuxPlatform::clipboard_text() {
    const char *s = glfwGetClipboardString(window_);
    return s ? std::string(s) : std::string();
}

void LinuxPlatform::set_clipboard_text(std::string_view text) {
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

} // namespace cv::gui
