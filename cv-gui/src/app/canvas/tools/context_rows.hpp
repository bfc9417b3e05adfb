#pragma once
// The decisions behind the plan's context menu, apart from the toolkit:
// which rows a target gets, what their labels say and what a click on
// them does. The menu (cv-gui-ui's `canvas::context_menu`) only lays the
// rows out and calls these. Every change of the layout goes through the
// editor's one edit path, so a refusal leaves the layout and puts its text
// on the status line.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/canvas/tools/pick.hpp"
#include "cv/layout/layout.hpp"

namespace cv::gui {
class Editor;
}

namespace cv::gui::context_rows {

// ---- near gaps and open ends --------------------------------------------------------
// "Gap: <mm> mm, <deg>°, <dz> mm height" with 1, 1 and 0 decimals.
std::string gap_label(const CanvasTarget::NearGap &gap);
void join_gap(Editor &ed, const CanvasTarget::NearGap &gap);
void leave_gap_open(Editor &ed, const CanvasTarget::NearGap &gap);

// The part number and name of the edge's piece; in developer mode the
// edge id follows in parentheses. The id itself for an unknown edge.
std::string piece_label(const Editor &ed, std::string_view edge);

// "Lay flex to here" when a flex start is pending at another end;
// otherwise "Lay flex from here".
bool offers_flex_to(const Editor &ed, const EdgeEnd &end);
void lay_flex_from(Editor &ed, const EdgeEnd &end);
void lay_flex_to(Editor &ed, const EdgeEnd &end);
// Whether `track_ends` lists the node (whatever its buffer flag).
bool offers_buffer(const Layout &l, std::string_view node);
void make_buffer(Editor &ed, std::string_view node);

// ---- turnouts and slips -------------------------------------------------------------
// The turnouts drawn as one piece with turnout k (the drawn plan's group),
// ascending; k alone when it has no group.
std::vector<std::size_t> group_members(const Editor &ed, std::size_t k);

struct SlipPosition {
    std::string name;
    std::vector<std::string> legs;                         // sorted, without repeats
    std::vector<std::pair<std::size_t, std::string>> sets; // (member, position name)
    bool operator==(const SlipPosition &) const = default;
};
// One per position of the first member, in its order; a member's leg
// index past its legs is left out of `legs`.
std::vector<SlipPosition> slip_positions(const std::vector<TurnoutPosition> &positions,
                                         const std::vector<std::size_t> &members, const Layout &l);
// The first position whose sets all agree with the simulator's position
// of their turnout; none without a simulator or agreement.
std::optional<std::size_t> current_slip_position(Editor &ed,
                                                 const std::vector<SlipPosition> &positions);
// "<name>: <leg> + <leg>", and "  ✓" for the current one.
std::string slip_row_text(const SlipPosition &p, bool current);
// The id up to its first ".".
std::string slip_name(std::string_view id);
// One SetTurnout per set, through the embedded simulator.
void switch_slip(Editor &ed, const SlipPosition &p);

// ---- track pieces -------------------------------------------------------------------
// s of the side rule: < 0 left of heading h (degrees) at `at`, > 0 right.
double side_of(Vec2 at, double heading_deg, Vec2 point);
// Telegraph-pole spacing, mm: 26100 / max(scale, 1).
double pole_spacing(double scale);
// The first pole line whose run holds the edge.
std::optional<std::size_t> pole_line_of(const Layout &l, std::string_view edge);
void remove_poles(Editor &ed, std::size_t line);
// False (nothing done, the menu stays open) when the edge lies in no run.
bool lay_poles(Editor &ed, std::string_view edge, double at);
// Whether the lineside rows are offered: the edge lies in a run.
bool offers_lineside(const Layout &l, std::string_view edge);
void lay_km_boards(Editor &ed, std::string_view edge, double at);
// A whistle board beside the edge at `at` mm, facing trains that run away
// from the clicked side (along the run without a clicked point); nothing
// off any run.
void place_whistle_board(Editor &ed, std::string_view edge, double at);
// The flex the edge belongs to, when it is one.
std::optional<std::string> flex_of(const Layout &l, std::string_view edge);
void split_flex(Editor &ed, std::string_view edge, double at);
// The selected track when the edge is part of it, else the edge's piece.
std::vector<std::string> delete_edges(const Editor &ed, std::string_view edge);
void delete_piece(Editor &ed, std::string_view edge);

inline constexpr double kParallelSpacingDefault = 64.3; // mm, for systems that give none
inline constexpr double kParallelSpacingMin = 30, kParallelSpacingMax = 200;
struct ParallelSides {
    bool by_point = false; // "on this side" / "on the other side", else "left" / "right"
    double first = -1.0, second = 1.0; // the sides of the two buttons
    bool operator==(const ParallelSides &) const = default;
};
ParallelSides parallel_sides(const Editor &ed, std::string_view edge,
                             const std::optional<Vec2> &point);
// The palette's system, else the layout's first.
std::string parallel_system(const Editor &ed);
// The spacing the menu starts with: that system's track spacing, else
// `kParallelSpacingDefault`, within the menu's range.
double parallel_spacing_default(const Editor &ed);
// Beside the whole run of `edge`, or beside `along` only when given.
void lay_parallel(Editor &ed, std::string_view edge, double side, double spacing_mm,
                  const std::vector<std::string> &along = {});

// ---- the clicked point --------------------------------------------------------------
// The side of a pickable board with at least three corners nearest within
// 8 screen points.
std::optional<pick::BoardSideAt> board_side_near(const Editor &ed, Vec2 p);
// `sides` without s, with s again when `on`, ascending.
std::vector<std::size_t> toggled_sides(std::vector<std::size_t> sides, std::size_t s, bool on);
enum class SideFlag : std::uint8_t { Wall, Backdrop };
void set_side_flag(Editor &ed, std::size_t board, std::size_t side, SideFlag flag, bool on);

// A scene marker numbered one above the highest numeric label, and a
// 300 mm access hatch, centred on the plan point (mm); the new object
// becomes the selection and the selected track is emptied.
void place_scene_at(Editor &ed, double x, double y);
void place_hatch_at(Editor &ed, double x, double y);

} // namespace cv::gui::context_rows
