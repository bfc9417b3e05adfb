#pragma once
// The grade profile's decisions: the run (or the stretch between two
// picked places) the panel shows, its profile, fitted slopes and limits,
// and the commands its drags, fields and buttons send. Headless: the
// panel (ui/terrain/profile_panel.cpp) draws and reads the pointer, these say what
// it means. Heights and distances in mm.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/edit/command.hpp"
#include "cv/layout/runs.hpp"
#include "cv/layout/settings.hpp"
#include "cv/layout/terrain/grade.hpp"

namespace cv::gui {

class Editor;
struct TerrainState;

struct ProfileContext {
    TrackRun run;                    // the between-path when there is one
    std::optional<TrackRun> between; // the stretch between the two places
    grade::RunProfile profile;       // of `run`, with its level zones
    std::vector<double> slopes;      // fitted, one per point
    Limits limits;
    double steepest_pct = 0;
    std::vector<edit::EditCommand> refits; // refit the runs the edit touches
    std::string edge;

    bool in_between_mode() const { return between.has_value(); }
};

namespace profile {

// The frame's context. Drops `profile_to` when the two places have no
// path between them, and `edge` (closing the panel) when its run is gone;
// none then.
std::optional<ProfileContext> prepare(Editor &ed);

// A height under the pointer snapped to min(height step, 1 mm); a step
// that is not a positive number snaps nothing, since it would make every
// height NaN.
double snap_height(double h_mm, double height_step_mm);

// The height of point `k` set, the run refitted: one undo step.
edit::EditCommand set_height(const ProfileContext &ctx, std::size_t k, double z_mm);

// The drag of point `k` let go at `z_mm`: none when the point keeps its
// height (within 1e-6 mm) or is not in the profile.
std::optional<edit::EditCommand> drag_release(const ProfileContext &ctx, std::size_t k,
                                              double z_mm);

// The Start and End fields taken: none unless one differs from its end's
// height by more than 1e-6 mm.
std::optional<edit::EditCommand> set_ends(const ProfileContext &ctx, const TerrainState &app,
                                          double start_z, double end_z);

// Smooth: an even grade that keeps the end heights and the held points
// with their heights; only their lock boxes let them go.
edit::EditCommand smooth(const ProfileContext &ctx, const TerrainState &app);

// The lock box of point `k`: locked with its fitted slope, or unlocked.
edit::EditCommand lock(const ProfileContext &ctx, std::size_t k, bool locked);

// The merge key of the height field of a point's node.
std::string height_merge_key(std::string_view node);

// The last point, in profile order, outside level zones within 8 px of the
// pointer; `xs`, `ys` are the points' screen positions.
std::optional<std::size_t> hovered_point(const grade::RunProfile &p, const std::vector<float> &xs,
                                         const std::vector<float> &ys, float px, float py);

} // namespace profile
} // namespace cv::gui
