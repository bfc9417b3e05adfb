#pragma once
// The frame grid: ribs and stringers laid over boards as terrain frames,
// each holding the ground as it is when the grid is made. Lengths mm.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cv/layout/terrain/frame_grid.hpp"
#include "cv/layout/terrain/height_field.hpp"
#include "cv/layout/terrain/terrain.hpp"

namespace cv {
struct Layout;
}

namespace cv::gui {

// The frame grid window's values while it is open.
struct FrameGridSettings {
    std::optional<std::size_t> board; // none: every board
    double ribs_mm = 300;
    double stringers_mm = 400; // 0: ribs only
    bool replace = false;
    bool operator==(const FrameGridSettings &) const = default;
};

// The values the window opens with: the only board, or every board, and
// ribs every 300 mm and stringers every 400 mm at 1:87, scaled.
FrameGridSettings default_frame_grid(const Layout &l);

// The board's name, else "Board <index + 1>" (also for an index past the list).
std::string board_label(const Layout &l, std::size_t index);
// The profile is a frame of two points or more whose midpoint by length
// lies inside board `index`'s outline (even-odd); false past the list.
bool frame_on_board(const Layout &l, const Profile &p, std::size_t index);
// The boards the settings choose that exist and have three corners or more.
std::vector<std::size_t> grid_boards(const Layout &l, const std::optional<std::size_t> &board);
// Frames already on the chosen boards, each counted once.
std::size_t frames_on_boards(const Layout &l, const std::vector<std::size_t> &boards);

namespace frame_grid {

// The (family, number) pairs of the grid lines met so far in one grid.
using RunState = std::vector<std::pair<geom::GridFamily, std::size_t>>;

// One grid line as a frame: the ground along it between the lines of the
// other family, where it is clear of them, and its name: ribs 1, 2, …,
// stringers A, B, …, the second piece of a line cut by the outline "2b".
Profile line_profile(const geom::GridLine &line, const std::vector<geom::GridLine> &all, double step_mm,
                     const HeightField *ground, double default_height, RunState &run);
// Every grid line of the outline as a frame, in line order.
std::vector<Profile> make_profiles(const std::vector<Vec2> &outline, double ribs_mm, double stringers_mm,
                                   double step_mm, const HeightField *ground, double default_height);

} // namespace frame_grid

class Editor;
struct TerrainState;

namespace ground {

// The grid over the chosen boards as one step "Frame grid"; false (no
// step) when no chosen board has three corners or nothing would change.
bool make_frame_grid(TerrainState &ts, Editor &ed, const FrameGridSettings &settings);

} // namespace ground

} // namespace cv::gui
