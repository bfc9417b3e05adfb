#pragma once
// Buildings as the plan shows, picks and stores them, and how the palette
// and the inspector place and change them. Plan mm, headings in degrees.

#include <optional>
#include <string>
#include <vector>

#include "cv/layout/layout.hpp"
#include "app/canvas/tools/plan_gesture.hpp"
#include "cv/layout/vec.hpp"

namespace cv::tracklib {
struct Kit;
}

namespace cv::gui {

class Editor;

struct KitDrag {
    std::string building;
    Vec2 press{}, start{}, current{};
    bool operator==(const KitDrag &) const = default;
};

} // namespace cv::gui

namespace cv::gui::buildings {

// The block a building stands as when it has neither a placeholder of its
// own nor a kit the library knows: the default placeholder's size.
inline constexpr double kStandInLengthMm = 200, kStandInWidthMm = 120;

// The placeholder a new one starts as: 200 × 120 × 100 mm, rectangular.
Placeholder default_placeholder();

// The library's kit of a building without a placeholder; none for a
// placeholder or a kit the library lacks.
const tracklib::Kit *kit_of(const Building &b);

// The building's outline on the plan at `pos`, turned by `heading`: its
// placeholder's (a 48-point ellipse when round), else its kit's footprint
// at the layout's scale, else the 200 × 120 mm stand-in of a kit the
// library lacks (so that it can still be seen, picked, turned and removed;
// its record stays as stored).
std::vector<Vec2> footprint(const Layout &l, const Building &b);

// The id of the topmost (last) building whose footprint holds `p` by the
// even-odd rule, skipping hidden and locked layers.
std::optional<std::string> building_at(const Editor &ed, Vec2 p);

// `place_building` with `b` through `Editor::apply`: the stored building of the
// same id is replaced. False when the command failed (status line).
bool store_building(Editor &ed, Building b);

// Places `b` (empty id: the command numbers it) as one step and selects
// the building it added; the selection stays when none was added.
void place_and_select(Editor &ed, Building b);
// A kit, or a default placeholder when `kit` is none, on the active layer
// at the middle of the visible plan, heading 0, then selected; where that
// spot holds track or another building, at the nearest free one, on a
// board where one has room.
void place_new(Editor &ed, const std::optional<std::pair<std::string, std::string>> &kit);

// Each pose lies ahead of the other (x, y mm, heading degrees).
bool poses_face_each_other(const Pose &a, const Pose &b);

// 0 ≤ result < 360.
double normalised_heading(double deg);

// The first output whose buildings list holds `id`; none without one.
const Output *light_of(const Layout &l, const std::string &id);

// The Select tool's placed buildings in one frame: select, drag, delete;
// true when it took the pointer.
bool kit_canvas(Editor &ed, const CanvasInput &in);
// The same as the row among the plan gestures.
PlanGesture building_gesture();

} // namespace cv::gui::buildings
