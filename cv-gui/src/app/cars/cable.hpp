#pragma once
// Cable cars on the plan, apart from the ImGui side: adding one, finding
// the one under the pointer, and the Select tool's clicks, station drags
// and deletes. Plan lengths mm, screen lengths points.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cv/layout/vec.hpp"
#include "app/canvas/tools/plan_gesture.hpp"

namespace cv::gui {

struct StationDrag {
    std::string cable_car;
    int station = 0;
    Vec2 point{};
    bool operator==(const StationDrag &) const = default;
};

class Editor;
struct CanvasInput;

namespace cable {

// What lies under a screen point: a car's station (0 valley, 1 mountain),
// its rope, or nothing (`station` none and `car` empty).
struct CableHit {
    std::string car;
    std::optional<std::size_t> station; // none: the rope
    bool operator==(const CableHit &) const = default;
};

// A new to-and-fro car with its valley station at `at` and its mountain
// station 1000 mm along +x, both on the ground, 2 cabins at 40 mm/s, as
// one step; the new car becomes the selection.
void add_cable_car(Editor &ed, Vec2 at);
// Where a click on the palette card adds one: 500 mm left of the view's
// centre, so that the stations straddle it.
Vec2 palette_click_point(const Editor &ed);
// Whether every search word occurs in the card's text.
bool matches_search(std::span<const std::string> words);

// From the last car to the first: a station within 10 points, else the
// rope within 5 points. `canvas_min` is the canvas's top-left corner.
std::optional<CableHit> hit_test(const Editor &ed, Vec2 canvas_min, Vec2 screen);

// The Select tool's delete, station drag and click on cable cars; true
// when it took the frame's input.
bool canvas_interaction(Editor &ed, const CanvasInput &in);
// In run mode: a click at the plan point `at` on a cable car selects it
// (for its Start and Stop); true when it hit one.
bool run_mode_click(Editor &ed, Vec2 at);

// Cable cars: the row among the plan gestures.
PlanGesture cable_gesture();

} // namespace cable
} // namespace cv::gui
