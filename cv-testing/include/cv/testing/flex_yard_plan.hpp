#pragma once
// A plan of many flex pieces for the benchmarks that time what a user waits
// for, of another kind than the club plans (club_plan.hpp): an N-scale yard
// module of Minitrix track laid as a club lays it through the edit
// commands, module by module. Each module holds two ovals, one 34 mm
// inside the other, their straight sides laid piece by piece; a passing
// loop on each and two sidings ending in buffer stops are laid as flex
// (the system's own, cut at its 730 mm), and so are the outer oval's
// curves, the inner one's being sectional. Sections, gaps and blocks come
// from the editor's block proposal, and each board has a hill, a pond, a
// forest and a road.
//
// One module is 80 pieces: 70 sectional (8 turnouts, 12 curves, 4 buffer
// stops) and 10 flex. 110 modules, on a grid of 11 by 10 boards, give 8,800
// pieces, 1,100 of them flex, and 880 turnouts. The plan is the same for
// the same count. Needs cv-edit and cv-track-lib.

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/base/check.hpp"
#include "cv/edit/apply.hpp"
#include "cv/edit/command.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/layout.hpp"
#include "cv/testing/club_plan.hpp"
#include "cv/tracklib/library.hpp"
#include "cv/tracklib/scales.hpp"

namespace cv::test {

inline constexpr int kFlexYardModules = 110;
inline constexpr int kFlexYardPiecesPerModule = 80;
inline constexpr int kFlexYardFlexPerModule = 10;
inline constexpr int kFlexYardTurnoutsPerModule = 8;
inline constexpr int kFlexYardColumns = 11;
inline constexpr double kFlexYardPitchX = 2700; // mm from one board to the next
inline constexpr double kFlexYardPitchY = 1000;

// A plain straight of a module's outer station side, between its passing
// loop's turnouts: each module lays its 70 sectional pieces in turn, the
// outer station side first.
inline std::string flex_yard_straight(int module) {
    return "p" + std::to_string(module * (kFlexYardPiecesPerModule - kFlexYardFlexPerModule) + 7);
}

namespace flex_yard_detail {

inline constexpr std::string_view kSystem = "Minitrix Betonschwellen";
inline constexpr std::string_view kStraight = "14500"; // 112.6 mm, the unit of a side
inline constexpr double kUnit = 112.6;
inline constexpr std::string_view kLeft = "14538";  // 15°, branching to the left of travel
inline constexpr std::string_view kRight = "14539"; // 15°, to the right
inline constexpr std::string_view kBuffer = "14591";
inline constexpr std::string_view kFlex = "14501";
inline constexpr double kFlexMaxMm = 730;
inline constexpr std::string_view kCurve = "14520"; // R295.4 30°, turning left
inline constexpr double kSpacing = 34;               // from the outer oval's track to the inner's
inline constexpr double kOuterRadius = 295.4 + kSpacing;
inline constexpr double kSidingSpacing = 40; // from a side to its sidings
inline constexpr int kSideUnits = 13;        // a side's length in straights' units
inline constexpr int kLoopToe = 2, kLoopHeel = 10;
inline constexpr int kSidingToes[] = {1, 6};

struct Yard {
    club_detail::Laying lay;
    explicit Yard(Layout &l) : lay(l, tracklib::Library::global(), kSystem) {}

    std::vector<std::string> apply(edit::EditCommand c) {
        auto r = edit::apply_command(lay.l, lay.lib, lay.ext, c, lay.scope);
        CV_CHECK(r.ok(), "flex yard: " + std::string(c.op_name()) + ": " +
                             (r.ok() ? std::string() : std::string(r.error())));
        return r->changed;
    }
    // The system's flex from `from` to the open end `to`, or to a free end,
    // its handles chosen for the largest smallest radius as cv-mcp's
    // add_flex lays it; the flex's edges, from its start.
    std::vector<std::string> flex(const EdgeEnd &from, std::optional<EdgeEnd> to,
                                  std::optional<FreeEnd> free = std::nullopt) {
        edit::AddFlex f;
        f.from = from;
        f.to = std::move(to);
        f.free_end = free;
        f.part_no = std::string(kFlex);
        f.max_len_mm = kFlexMaxMm;
        f.auto_handles = true;
        return apply(edit::EditCommand{f});
    }
    EndPose pose(const EdgeEnd &end) const {
        auto p = end_pose(lay.l, end);
        CV_CHECK(p.has_value(), "flex yard: no pose at " + end.edge);
        return *p;
    }
    // A siding off the turnout's branch `branch`: flex running out to
    // `kSidingSpacing` beside the side (`out` the side's y sign away from
    // the main) and 300 mm on, `straights` more pieces, then a buffer stop.
    void siding(const EdgeEnd &branch, double side_y, double out, double heading, int straights) {
        const EndPose at = pose(branch);
        const double along = heading == 0 ? 1.0 : -1.0;
        const auto edges =
            flex(branch, std::nullopt, FreeEnd{at.x + along * 300, side_y + out * kSidingSpacing, heading});
        EdgeEnd end = lay.run(kStraight, {edges.back(), End::B}, straights);
        (void)lay.piece(kBuffer, end, 0);
    }
};

// One side of an oval, `kSideUnits` pieces along `heading` (0 or 180):
// from a free pose at `start`, or on from `from`. Its turnouts stand at the
// units given: `toe_part` laid toe first at each of `toes`, `heel_part`
// heel first at `heel` to take a loop back. The side's first piece, its
// last end and the turnouts' branch ends in order.
struct Side {
    std::string first;
    EdgeEnd last;
    std::vector<EdgeEnd> branches;
};
inline Side lay_side(Yard &y, std::optional<EdgeEnd> from, Vec2 start, double heading, const std::vector<int> &toes,
                     int heel, std::string_view toe_part, std::string_view heel_part) {
    Side s;
    std::optional<EdgeEnd> end = std::move(from);
    for (int u = 0; u < kSideUnits; ++u) {
        const bool toe = std::find(toes.begin(), toes.end(), u) != toes.end();
        const std::string_view part = toe ? toe_part : u == heel ? heel_part : kStraight;
        const std::size_t port = u == heel ? 1 : 0;
        const std::vector<std::string> laid =
            end ? y.lay.piece(part, end, port) : y.lay.piece(part, std::nullopt, port, Pose{start, heading});
        if (s.first.empty())
            s.first = laid.front();
        if (toe || u == heel)
            s.branches.push_back({laid[1], End::B});
        end = u == heel ? EdgeEnd{laid[0], End::A} : EdgeEnd{laid[0], End::B};
    }
    s.last = *end;
    return s;
}

// A half circle of sectional curves turning right, on from `end`; its far end.
inline EdgeEnd curve_right(Yard &y, EdgeEnd end) {
    for (int k = 0; k < 6; ++k)
        end = y.lay.back(kCurve, end); // 30° each, laid the other way round
    return end;
}

// The outer oval: the station side along y = `y0` from x = `x0` heading
// +x, its passing loop branching to -y; the return side 2 r below with two
// sidings branching to +y, each a flex, a straight and a buffer stop; each
// curve two flex pieces of a quarter circle, through a free end at its apex.
inline void lay_outer_oval(Yard &y, double x0, double y0, double r) {
    const Side station = lay_side(y, std::nullopt, {x0, y0}, 0, {kLoopToe}, kLoopHeel, kLeft, kRight);
    (void)y.flex(station.branches[0], station.branches[1]);
    const double length = kSideUnits * kUnit;
    const double y1 = y0 + 2 * r;
    const Side back = lay_side(y, std::nullopt, {x0 + length, y1}, 180, {kSidingToes[0], kSidingToes[1]}, -1, kLeft,
                               kStraight);
    for (const EdgeEnd &b : back.branches)
        y.siding(b, y1, 1, 180, 1);
    const auto far = y.flex(station.last, std::nullopt, FreeEnd{x0 + length + r, y0 + r, 90});
    (void)y.flex({far.back(), End::B}, EdgeEnd{back.first, End::A});
    const auto near = y.flex(back.last, std::nullopt, FreeEnd{x0 - r, y0 + r, 270});
    (void)y.flex({near.back(), End::B}, EdgeEnd{station.first, End::A});
}

// The inner oval, `kSpacing` inside the outer one: the same sides with the
// loop and the sidings branching inwards, no straight before the buffer
// stops, and sectional curves; its last curve meets its first piece.
inline void lay_inner_oval(Yard &y, double x0, double y0) {
    const Side station = lay_side(y, std::nullopt, {x0, y0}, 0, {kLoopToe}, kLoopHeel, kRight, kLeft);
    (void)y.flex(station.branches[0], station.branches[1]);
    const EdgeEnd turned = curve_right(y, station.last);
    const Side back = lay_side(y, turned, {}, 180, {kSidingToes[0], kSidingToes[1]}, -1, kRight, kStraight);
    const double y1 = y.pose(turned).y;
    for (const EdgeEnd &b : back.branches)
        y.siding(b, y1, -1, 180, 0);
    (void)curve_right(y, back.last);
}

// The board under the module at (x0, y0) and its scenery, inside the inner oval.
inline void board_with_scenery(Layout &l, int module, double x0, double y0) {
    const double length = kSideUnits * kUnit;
    const double mid_y = y0 + kOuterRadius;
    const double bx0 = x0 - kOuterRadius - 150, bx1 = x0 + length + kOuterRadius + 150;
    const double by0 = y0 - 150, by1 = y0 + 2 * kOuterRadius + 150;
    Board b;
    b.name = "Module " + std::to_string(module + 1);
    b.outline = club_detail::rect(bx0, by0, bx1, by1);
    l.boards.push_back(std::move(b));
    Terrain &t = *l.terrain;
    Contour hill;
    hill.points = club_detail::ellipse({x0 + 0.2 * length, mid_y}, 250, 140, 16);
    hill.height_mm = 30;
    t.contours.push_back(std::move(hill));
    t.points.push_back(HeightPoint{x0 + 0.2 * length, mid_y, 55});
    Water pond;
    pond.outline = club_detail::ellipse({x0 + 0.5 * length, mid_y}, 220, 120, 12);
    pond.level_mm = -3;
    pond.depth_mm = 8;
    t.waters.push_back(std::move(pond));
    Forest f;
    f.outline = club_detail::rect(x0 + 0.66 * length, mid_y - 150, x0 + 0.88 * length, mid_y + 150);
    f.per_m2 = 60;
    f.mix = {{TreeKind::spruce, 2}, {TreeKind::beech, 1}};
    f.min_mm = 30;
    f.max_mm = 90;
    f.seed = static_cast<u64>(module + 1);
    t.forests.push_back(std::move(f));
    // Along the board's edge beyond the outer oval's sidings.
    Road r;
    const double ry = by1 - 40;
    r.points = {{bx0 + 60, ry}, {(bx0 + bx1) / 2, ry}, {bx1 - 60, ry}};
    r.width_mm = 35;
    t.roads.push_back(std::move(r));
}

} // namespace flex_yard_detail

// The plan of `modules` modules, from the process's track library.
inline Layout flex_yard_plan(int modules = kFlexYardModules) {
    namespace d = flex_yard_detail;
    Layout l;
    l.name = "flex yard " + std::to_string(modules);
    const tracklib::SystemFile *system = tracklib::Library::global().system(d::kSystem);
    CV_CHECK(system != nullptr, "flex yard: no system " + std::string(d::kSystem));
    l.settings.scale = tracklib::scale_ratio(*system);
    std::vector<Vec2> origins;
    {
        d::Yard y(l);
        for (int m = 0; m < modules; ++m) {
            const Vec2 o{(m % kFlexYardColumns) * kFlexYardPitchX, (m / kFlexYardColumns) * kFlexYardPitchY};
            origins.push_back(o);
            d::lay_outer_oval(y, o.x, o.y, d::kOuterRadius);
            d::lay_inner_oval(y, o.x, o.y + d::kSpacing);
        }
        (void)y.apply(edit::EditCommand{edit::ProposeBlocks{}});
    }
    l.terrain = Terrain{};
    for (std::size_t m = 0; m < origins.size(); ++m)
        d::board_with_scenery(l, static_cast<int>(m), origins[m].x, origins[m].y);
    return l;
}

// The plan written into `dir` as "flex-yard-<modules>.cv-layout.json"; the path.
inline std::filesystem::path write_flex_yard_plan(const std::filesystem::path &dir,
                                                  int modules = kFlexYardModules) {
    const std::filesystem::path p = dir / ("flex-yard-" + std::to_string(modules) + ".cv-layout.json");
    auto saved = save_layout_file(p, flex_yard_plan(modules));
    CV_CHECK(saved.ok(), "flex yard: writing " + p.string());
    return p;
}

} // namespace cv::test
