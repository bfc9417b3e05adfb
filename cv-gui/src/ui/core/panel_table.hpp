#pragma once
// The editor's panels and windows as rows. Each feature folder declares its
// own in one place (`ui/<feature>/<feature>_panels.cpp`, one registration
// function), and the frame (ui/core/panels.cpp) draws them from one table.
//
// Panels stand outermost first: every top panel, then the bottom, left and
// right ones, each side in the order its rows were added, then the inner
// panels that span the plan's width alone. Windows are drawn in the order of
// their `WindowId`.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/windows/window_id.hpp"
#include "ui/core/panel_layout.hpp"

namespace cv::gui {
class App;
}

namespace cv::gui::ui {

struct Context;

// The theme's colour a panel is filled with.
enum class PanelFill : std::uint8_t { Window, Panel, Proposal };

struct PanelRow {
    // The id, side, sizes, margins and scrolling; the id names the panel's
    // window for ImGui (and so its place) and its stored size.
    PanelSpec spec;
    PanelFill fill = PanelFill::Window;
    // Laid after every side panel, over the plan's width alone.
    bool inner = false;
    // Also above the start page (the menu bar); the others only with a plan.
    bool start_page = false;
    // The panel's open flag: it shows only while this is open, opened and
    // closed as the windows are (`open_window`).
    std::optional<WindowId> open{};
    // Whether it shows this frame; none: always.
    bool (*shown)(App &ed) = nullptr;
    // A first size that follows the state; none: `spec.first_size`.
    std::optional<float> (*first_size)(const App &ed) = nullptr;
    void (*body)(App &ed, Context &ctx) = nullptr;
};

struct WindowRow {
    WindowId id;
    // The title's key: "###key" is the window's ImGui id.
    std::string_view key;
    // Also over the start page; the others only with a plan.
    bool start_page = false;
    // Draws the window while it is open (`window_open`).
    void (*draw)(App &ed, Context &ctx) = nullptr;
};

class PanelTable {
  public:
    void add(PanelRow row) { panels_.push_back(row); }
    void add(WindowRow row) { windows_.push_back(row); }
    // The rows in drawing order.
    const std::vector<PanelRow> &panels() const { return panels_; }
    const std::vector<WindowRow> &windows() const { return windows_; }
    // Puts the rows in drawing order; once, after the last `add`.
    void sort();

  private:
    std::vector<PanelRow> panels_;
    std::vector<WindowRow> windows_;
};

// Every feature's panels and windows, made on first use.
const PanelTable &panel_table();

} // namespace cv::gui::ui
