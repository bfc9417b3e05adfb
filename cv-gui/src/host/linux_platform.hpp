#pragma once
// The desktop as the editor's window sees it: the window-less services of
// DesktopServices, and the clipboard, title, repaint and window placement
// through GLFW.

#include <chrono>

#include "app/core/desktop/desktop.hpp"

struct GLFWwindow;

namespace cv::gui {

class LinuxPlatform final : public DesktopServices {
  public:
    explicit LinuxPlatform(GLFWwindow *window) : window_(window) {}

    std::string clipboard_text() override;
    void set_clipboard_text(std::string_view text) override;
    void set_title(std::string_view title) override;
    void repaint_after(std::chrono::milliseconds delay) override;
    void cancel_close() override;
    void close_window() override { close_now_ = true; }
    void wake() override;
    void place_window(const WindowPlacement &p) override;
    // The monitor under the window's centre (else the primary one) in
    // GLFW's screen coordinates; the scale is the framebuffer's pixels per
    // coordinate.
    std::optional<Monitor> monitor() override;

    // The wait before the next frame that the last frame asked for.
    std::chrono::milliseconds repaint_delay() const { return delay_; }
    // Whether the close request of this frame was cancelled; reset by the loop.
    bool take_close_cancelled();
    // Whether the app closed the window after a question of its own.
    bool closing() const { return close_now_; }

  private:
    GLFWwindow *window_;
    std::chrono::milliseconds delay_{100};
    bool close_cancelled_ = false;
    bool close_now_ = false;
};

} // namespace cv::gui
