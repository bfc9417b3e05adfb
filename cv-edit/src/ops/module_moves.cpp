// Moving modules as rigid bodies: boards, plates, track, terrain items,
// sculpted ground, buildings and drawings; and the outer edges of a group of
// boards, which the module snapping lays against each other.
#include "cv/edit/modules.hpp"
#include "ops/transform.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "cv/layout/file/size_checks.hpp"
#include "polygon.hpp"

namespace cv::edit::modules {

namespace {

// Turns v about the origin, counter-clockwise for positive degrees with y pointing up: (10, 0) at
// 90 gives (0, 10). No pivot or translation enters, so it fits direction vectors and not
// positions.
Vec2 rotated(Vec2 v, double deg) {
    const double r = deg * 0.017453292519943295;
    const double c = std::cos(r), s = std::sin(r);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// An index past the end of the board list counts as not containing the point, so stale indices do
// no harm here.
bool inside_any(const Layout &l, const std::vector<std::size_t> &boards, Vec2 p) {
    return std::any_of(boards.begin(), boards.end(), [&](std::size_t b) {
        return b < l.boards.size() && geom2::inside(l.boards[b].outline, p);
    });
}

void map_points(std::vector<Vec2> &pts, const Transform &t) {
    for (Vec2 &p : pts)
        p = t.point(p);
}

// Handles are turned but not translated, because they are offsets and not places on the plan.
// Passing them through the full transform would add the module's shift to every curve.
void turn_handles(std::vector<Handles> &hs, double deg) {
    for (Handles &h : hs) {
        h.back = rotated(h.back, deg);
        h.ahead = rotated(h.ahead, deg);
    }
}

// Keeps the first occurrence of each id and the given order: {b, a, b} becomes {b, a}. A repeated
// id would otherwise have its boards and plates transformed twice, and the order decides which
// module takes a shared track piece.
std::vector<std::string> unique_ids(const std::vector<std::string> &ids) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const std::string &id : ids)
        if (seen.insert(id).second)
            out.push_back(id);
    return out;
}

} // namespace

// Converts millimetres to whole tenths: 1.25 gives 13 and -1.25 gives -13. NaN becomes 0 and
// values beyond the 32-bit range stop at its ends, since casting such a double to an integer would
// be undefined.
std::int32_t height_tenths(double h_mm) {
    const double v = std::round(10 * h_mm); // std::round rounds halves away from zero
    if (std::isnan(v))
        return 0;
    if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

Transform module_transform(double dx, double dy, double rot_deg, Vec2 about) {
    Transform t;
    t.rotate_deg = rot_deg;
    t.translate = {dx, dy};
    t.pivot = about;
    return t;
}

// Finds the edges on the rim of the group by probing 1 mm to either side of each edge's midpoint.
// Where two boards of the group touch, both probes land inside and the edge is dropped; a rim edge
// has just one probe inside.
std::vector<OuterEdge> outer_edges(const Layout &l, const std::vector<std::size_t> &boards) {
    std::vector<OuterEdge> out;
    for (std::size_t bi : boards) {
        if (bi >= l.boards.size())
            continue;
        const auto &o = l.boards[bi].outline;
        for (std::size_t k = 0; k < o.size(); ++k) {
            const Vec2 a = o[k], b = o[(k + 1) % o.size()];
            const double len = Vec2::distance(a, b);
            // Written as a negation so that a NaN length is skipped too. It also keeps zero-length
            // edges out of the division below.
            if (!(len >= 1))
                continue;
            // The unit normal on the left of the direction a to b; m + n is therefore the left
            // probe and m - n the right one.
            const Vec2 n{-(b.y - a.y) / len, (b.x - a.x) / len};
            const Vec2 m = (a + b) * 0.5;
            const bool left = inside_any(l, boards, m + n), right = inside_any(l, boards, m - n);
            if (left == right)
                continue;
            // The outward side is the one without a board, so the result does not depend on
            // whether the outline runs clockwise or not.
            const Vec2 outward = right ? n : n * -1.0;
            out.push_back(OuterEdge{a, b, heading_of(outward)});
        }
    }
    return out;
}

// Works in a fixed order: the objects and old outlines are collected while everything still stands
// at its old place, the ground is rebuilt on a copy, and only then are terrain items, buildings,
// drawings, track, boards and plates changed in place.
Status move_modules(Layout &l, const std::vector<std::string> &given, const Transform &t) {
    const std::vector<std::string> ids = unique_ids(given);
    const ModuleObjects objects = objects_of_modules(l, ids);
    std::vector<std::vector<Vec2>> old_outlines;
    for (const std::string &id : ids)
        for (auto &o : module_outlines(l, id))
            old_outlines.push_back(std::move(o));
    std::vector<std::vector<Vec2>> new_outlines = old_outlines;
    for (auto &o : new_outlines)
        map_points(o, t);

    // The ground first: it is the one step that can refuse, and nothing may
    // have moved when it does.
    if (l.terrain && l.terrain->sculpt && sculpt_node_count(*l.terrain->sculpt).ok()) {
        // Without any outline points there are no bounds, and the sculpted ground stays as it is
        // while the rest still moves.
        if (auto box = outline_bounds(new_outlines)) {
            // All changes go to this copy. It replaces the layout's grid only after the size check
            // has passed, so the failure below leaves the layout untouched.
            Sculpt grid = *l.terrain->sculpt;
            const Sculpt old = grid;
            grid.grow_to_cover(box->min, box->max);
            // The position of the last grid point, not the far side of a last cell: 11 points at
            // 50 mm from origin 0 end at 500.
            const Vec2 last{grid.origin.x + static_cast<double>(grid.nx - 1) * grid.cell_mm,
                            grid.origin.y + static_cast<double>(grid.ny - 1) * grid.cell_mm};
            // A box that still sticks out after growing means that the grid could not be extended
            // far enough.
            if (box->min.x < grid.origin.x || box->min.y < grid.origin.y || box->max.x > last.x ||
                box->max.y > last.y)
                return fail(fmt::format("moving module {} would grow the sculpted ground past {} cells",
                                        ids.empty() ? std::string() : ids.front(), kMaxGroundCells));
            // Only grid points near the old or the new place can change.
            std::optional<Box> reach = box;
            if (auto ob = outline_bounds(old_outlines)) {
                // The reach must span both places, or the old ground would keep its shape wherever
                // the new box does not cover it.
                reach->min = {std::fmin(reach->min.x, ob->min.x), std::fmin(reach->min.y, ob->min.y)};
                reach->max = {std::fmax(reach->max.x, ob->max.x), std::fmax(reach->max.y, ob->max.y)};
            }
            // Undoes the rotation only; the translation is subtracted from the point first. For a
            // plain move by (100, 0), the grid point at (150, 0) reads the old height at (50, 0).
            const Transform back = module_transform(0, 0, -t.rotate_deg, t.pivot);
            // Off the old place first; the heights at the new place are read
            // from the grid as it was, so the new place wins where both lie.
            each_point_on(grid, *reach, old_outlines,
                          [&](std::size_t i, std::size_t j, Vec2) { grid.tenths[i + j * grid.nx] = 0; });
            // Heights come from the untouched copy in old. Reading from grid would pick up the
            // zeros just written, or heights already moved.
            each_point_on(grid, *reach, new_outlines, [&](std::size_t i, std::size_t j, Vec2 p) {
                grid.tenths[i + j * grid.nx] = height_tenths(old.offset_at(back.point(p - t.translate)));
            });
            l.terrain->sculpt = std::move(grid);
        }
    }

    if (l.terrain) {
        Terrain &tr = *l.terrain;
        const double rot = t.rotate_deg;
        // The indices in objects were taken before any change. The loops alter elements in place
        // without adding or removing any, so the indices stay valid throughout.
        for (std::size_t i : objects.of(ObjectKind::contours)) {
            map_points(tr.contours[i].points, t);
            turn_handles(tr.contours[i].handles, rot);
        }
        for (std::size_t i : objects.of(ObjectKind::points)) {
            const Vec2 p = t.point({tr.points[i].x, tr.points[i].y});
            tr.points[i].x = p.x;
            tr.points[i].y = p.y;
        }
        for (std::size_t i : objects.of(ObjectKind::walls)) {
            map_points(tr.walls[i].points, t);
            turn_handles(tr.walls[i].handles, rot);
        }
        for (std::size_t i : objects.of(ObjectKind::waters)) {
            map_points(tr.waters[i].outline, t);
            turn_handles(tr.waters[i].handles, rot);
            // The step lines are separate point lists from the outline and need moving on their
            // own, or they would stay behind when the water moves.
            for (WaterStep &s : tr.waters[i].steps)
                for (Vec2 &p : s.line)
                    p = t.point(p);
        }
        for (std::size_t i : objects.of(ObjectKind::forests)) {
            map_points(tr.forests[i].outline, t);
            turn_handles(tr.forests[i].handles, rot);
        }
        for (std::size_t i : objects.of(ObjectKind::trees))
            tr.trees[i].pos = t.point(tr.trees[i].pos);
        for (std::size_t i : objects.of(ObjectKind::roads)) {
            map_points(tr.roads[i].points, t);
            turn_handles(tr.roads[i].handles, rot);
        }
        for (std::size_t i : objects.of(ObjectKind::squares)) {
            map_points(tr.squares[i].outline, t);
            turn_handles(tr.squares[i].handles, rot);
        }
        for (std::size_t i : objects.of(ObjectKind::covers)) {
            map_points(tr.covers[i].outline, t);
            turn_handles(tr.covers[i].handles, rot);
        }
        for (std::size_t i : objects.of(ObjectKind::profiles)) {
            map_points(tr.profiles[i].points, t);
            turn_handles(tr.profiles[i].handles, rot);
        }
    }
    for (std::size_t i : objects.of(ObjectKind::buildings)) {
        Building &b = l.buildings[i];
        b.pos = t.point(b.pos);
        // fmod leaves a value between -360 and 360, and one correction brings it into the range
        // above -180 up to and including 180: 170 turned by 30 gives 200, stored as -160.
        double h = std::fmod(b.heading + t.rotate_deg, 360.0);
        if (h <= -180)
            h += 360;
        else if (h > 180)
            h -= 360;
        b.heading = h;
    }
    for (std::size_t i : objects.of(ObjectKind::drawings))
        map_points(l.drawings[i].points, t);

    // Track goes module by module; a piece that two of the modules hold
    // moves with the first only.
    std::set<std::string> moved;
    for (const std::string &id : ids) {
        // If modules A and B both hold piece e7 and A comes first, e7 is erased from B's set here.
        // Without that it would be transformed twice.
        std::set<std::string> pieces = module_pieces(l, id);
        for (const std::string &e : moved)
            pieces.erase(e);
        if (!pieces.empty()) {
            (void)transform::unjoin(l, pieces);
            transform::transform(l, pieces, t);
            moved.insert(pieces.begin(), pieces.end());
        }
        // The board outlines change only now, after the ground step and the object lookup have
        // used the old ones.
        for (std::size_t b : boards_of_module(l, id))
            map_points(l.boards[b].outline, t);
        // Plates are stored as points on the plan, so they have to follow the boards. An id with
        // no module entry simply has no plates to move.
        if (auto m = std::find_if(l.modules.begin(), l.modules.end(), [&](const Module &x) { return x.id == id; });
            m != l.modules.end())
            for (EndPlate &p : m->plates) {
                p.a = t.point(p.a);
                p.b = t.point(p.b);
            }
    }
    return {};
}

Status move_module(Layout &l, std::string_view id, const Transform &t) {
    return move_modules(l, {std::string(id)}, t);
}

} // namespace cv::edit::modules
