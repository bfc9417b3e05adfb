#pragma once
// The editor's UI in process, on an ImGui context without a renderer: each
// frame runs App::logic, ui::frame and ui::end_frame as the window does (less
// what only a window does: the GPU and the swap), with input the test
// scripts. Widgets are found by their keys in the probe of the last frame.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/app.hpp"
#include "ui/core/context.hpp"

namespace cv::gui::test {

class Driver {
  public:
    explicit Driver(App &ed, ImVec2 size = {1500, 950});
    ~Driver();
    Driver(const Driver &) = delete;
    Driver &operator=(const Driver &) = delete;

    // One frame; the app's frame input is taken in and cleared after it.
    void frame();
    void frames(int n);

    const ui::Probe &probe() const { return probe_; }
    // The widget of the last frame under `key`; fails the test without one.
    const ui::ProbeEntry &widget(std::string_view key) const;
    bool shown(std::string_view key) const { return probe_.find(key) != nullptr; }
    // Whether the last frame drew the window (or popup) whose stable id is
    // `key`, the part after "###" in its name.
    bool window_shown(std::string_view key) const;

    // A left click in the middle of the widget: hover, press, release.
    void click(std::string_view key);
    // A left click on the item `key` of an open menu, where other widgets
    // of the frame may share its key.
    void click_menu_item(std::string_view key);
    // The same with the secondary button.
    void right_click(std::string_view key);
    // Presses on the widget, moves by `by` points, releases.
    void drag(std::string_view key, ImVec2 by);
    void wheel(std::string_view key, float lines);
    // Characters typed, as the window's character events bring them.
    void type(std::string_view text);
    // A key pressed and let go, through the host's key queue (and ImGui's
    // keys): a frame with the press, a frame with the release.
    void key(Key k, Mods mods = {});
    // The key pressed (and held with its modifiers until key_up), or let go.
    void key_down(Key k, Mods mods = {});
    void key_up(Key k);
    // The same press again as the system's key repeat.
    void key_repeat(Key k);
    // A mouse button pressed, or let go, where the pointer is.
    void mouse(bool down);
    void move_to(ImVec2 at);
    // The window resized, as the host's next frame sees it (points).
    void resize(ImVec2 size);
    // A click on the plan at `at` (mm), through the app's view: the
    // primary button, or the secondary one that opens the context menu.
    void click_plan(Vec2 at, bool secondary = false);

    App &app;
    ui::Context ui;
    // Drawn after the app's UI each frame, in a window of its own: a widget
    // shown alone, apart from the panel that holds it.
    std::function<void()> extra;

  private:
    ImVec2 centre(std::string_view key) const;
    ImGuiContext *ctx_ = nullptr;
    ui::Probe probe_;
    Mods mods_{};
};

// The run log's lines as the last frame showed them, oldest first.
std::vector<std::string> run_log_lines(const Driver &d);

} // namespace cv::gui::test
