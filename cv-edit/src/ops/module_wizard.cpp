// New modules from the wizard, a free spot for a module's boards, and the
// two snaps of a dragged module: plate to plate and edge to edge.
#include "cv/edit/modules.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>

#include <fmt/format.h>

#include "cv/edit/command.hpp"
#include "cv/edit/free_spot.hpp"
#include "cv/layout/geom.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/plan_edit.hpp"
#include "cv/layout/polygon.hpp"
#include "cv/tracklib/kits.hpp"
#include "ops/ring_positions.hpp"
#include "polygon.hpp"

namespace cv::edit::modules {

namespace {

constexpr double kRad = 0.017453292519943295;

// Brings an angle into the range above -180 up to and including 180: 190 becomes -170, and -180
// becomes 180. The snaps rely on this to compare headings across the wrap.
double norm_deg(double x) {
    double r = std::fmod(x, 360.0);
    if (r <= -180)
        r += 360;
    else if (r > 180)
        r -= 360;
    return r;
}

Vec2 rotated_by(Vec2 v, double deg) {
    const double c = std::cos(deg * kRad), s = std::sin(deg * kRad);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// A known profile decides the width; otherwise the fallback is used if positive. Zero, negative
// and NaN fallbacks end at 500.
double plate_width(std::string_view profile, double fallback) {
    if (const PlateProfile *p = profile_by_name(profile))
        return p->width_mm;
    return fallback > 0 ? fallback : 500;
}

// A plate at the track point P heading h (the direction out of the module),
// its end a on the side reached by turning h by -90°.
EndPlate plate_at(std::string name, Vec2 p, double h, double w) {
    // The unit vector at h + 90 degrees. With h = 0 and w = 500, a lies 250 below the track point
    // and b 250 above it.
    const Vec2 n{std::cos((h + 90) * kRad), std::sin((h + 90) * kRad)};
    return EndPlate{std::move(name), p - n * (w / 2), p + n * (w / 2), "", false, std::nullopt};
}

// A corner module's plate on a whole side, cut to a known profile's width.
EndPlate side_plate(std::string name, Vec2 a, Vec2 b, std::string_view profile) {
    EndPlate p{std::move(name), a, b, "", false, std::nullopt};
    // The plate stays centred on the side: a 500 wide profile on an 800 long side runs from 150 to
    // 650. An unknown profile leaves the plate on the whole side.
    if (const PlateProfile *pr = profile_by_name(profile)) {
        const Vec2 m = (a + b) * 0.5;
        const double len = std::max(Vec2::distance(a, b), 1e-9);
        const Vec2 u = (b - a) * (1 / len);
        p.a = m - u * (pr->width_mm / 2);
        p.b = m + u * (pr->width_mm / 2);
    }
    return p;
}

} // namespace

// The length from which the number of boards is derived. A curve takes size1 as radius and size2
// as degrees, so 1000 and 90 give about 1571; ends_only uses the straight distance between the two
// track points.
double wizard_track_length(const ModuleWizard &w) {
    switch (w.kind) {
    case WizardKind::straight:
    case WizardKind::station:
        return w.size1;
    case WizardKind::curve:
        return w.size1 * w.size2 * kRad;
    case WizardKind::ends_only:
        return std::sqrt(w.size1 * w.size1 + w.size2 * w.size2);
    case WizardKind::corner:
        return w.size1 > w.size2 ? w.size1 : w.size2;
    }
    return 0;
}

// A chosen segment count is taken as it stands. Otherwise each board covers at most 1300 mm of
// track until the cap applies: 3000 / 1300 rounds up to 3 boards.
std::size_t wizard_segments(const ModuleWizard &w) {
    if (w.kind == WizardKind::ends_only || w.kind == WizardKind::corner)
        return 1;
    if (w.segments != 0)
        return w.segments;
    const double n = std::ceil(wizard_track_length(w) / 1300);
    // The negated test also catches a NaN length, and zero or negative lengths give one board as
    // well.
    if (!(n >= 1))
        return 1;
    // A board count past this is no module anyone builds; it keeps a
    // mistyped length from filling memory with boards.
    return n > 1000 ? 1000 : static_cast<std::size_t>(n);
}

// Points number first to last, both included, of an arc split into n steps. With r = c = 100, s =
// 1, start 0, sweep 90 and n = 2, points 0 to 2 are (0, 0), about (70.7, 29.3), and (100, 100).
std::vector<Vec2> arc_points(int first, int last, double start_deg, double sweep_deg, int n, double r, double c,
                             double s) {
    std::vector<Vec2> out;
    for (int i = first; i <= last; ++i) {
        const double a = (i * sweep_deg / n + start_deg) * kRad;
        out.push_back({r * std::sin(a), (c - r * std::cos(a)) * s});
    }
    return out;
}

std::vector<Board> wizard_boards(const std::vector<std::vector<Vec2>> &shapes, std::string_view module_id,
                                 std::string_view base_name, Vec2 offset) {
    std::vector<Board> out;
    for (std::size_t k = 0; k < shapes.size(); ++k) {
        Board b;
        for (Vec2 p : shapes[k])
            b.outline.push_back(p + offset);
        // A single board takes the base name alone; several are numbered from 1, as in "Name 1"
        // and "Name 2".
        b.name = shapes.size() < 2 ? std::string(base_name) : fmt::format("{} {}", base_name, k + 1);
        b.module = std::string(module_id);
        out.push_back(std::move(b));
    }
    return out;
}

// Draws the module in a frame of its own, with the track starting at the origin and leaving along
// +x except for a corner, and shifts it to its place at the end. In each shape a plate runs from a
// to b with the module on its left, which later code may rely on when it derives the facing.
WizardModule build_wizard_module(const ModuleWizard &w, Vec2 at) {
    const double wa = plate_width(w.profile_a, w.width), wb = plate_width(w.profile_b, w.width);
    // Boards take the wider of the two plate widths; if one of them is NaN the other is used.
    const double g = std::isnan(wa) ? wb : std::isnan(wb) ? wa : std::max(wa, wb);
    const std::size_t n = wizard_segments(w);
    const double nd = static_cast<double>(n);
    std::vector<std::vector<Vec2>> shapes;
    // Plate A faces -x from the origin: its end a on the +y side.
    EndPlate A{"A", {0, wa / 2}, {0, -wa / 2}, "", false, std::nullopt};
    EndPlate B;
    switch (w.kind) {
    case WizardKind::straight:
    case WizardKind::station: {
        double top = g / 2, bottom = -g / 2;
        if (w.kind == WizardKind::station) {
            // The depth is never less than the plate width, and c, the distance from the track to
            // the top edge, leaves half a plate on both sides. With g = 500, size2 = 800 and size3
            // = 100, c becomes 250 and the board spans 250 down to -550.
            const double D = std::max(w.size2, g);
            // The inner max keeps the upper limit from falling below the lower one through
            // rounding, which std::clamp does not allow.
            const double c = std::clamp(w.size3, g / 2, std::max(g / 2, D - g / 2));
            top = c;
            bottom = c - D;
        }
        for (std::size_t i = 0; i < n; ++i) {
            // Both ends come from the same formula, not from adding up board lengths, so the end
            // of one board equals the start of the next exactly.
            const double x0 = w.size1 * static_cast<double>(i) / nd, x1 = w.size1 * static_cast<double>(i + 1) / nd;
            shapes.push_back({{x0, top}, {x0, bottom}, {x1, bottom}, {x1, top}});
        }
        B = plate_at("B", {w.size1, 0}, 0, wb);
        break;
    }
    case WizardKind::curve: {
        // K mirrors the curve: it bends towards +y normally and towards -y when the flag is set.
        const double R = w.size1, total = w.size2, K = w.flag ? -1.0 : 1.0;
        const double ri = R - g / 2, ro = R + g / 2, u = total / nd;
        // The number of straight pieces for a board's outer side: the smallest from 1 to 7 whose
        // corners stand out by at most a fifth of the width, else 8. With ro = 1250, g = 500 and
        // 90 degrees per board, 1 and 2 pieces overshoot by about 518 and 103, and 3 by 44, so E
        // is 3.
        int E = 8;
        for (int k = 1; k <= 7; ++k)
            if (ro * (1 / std::cos(u * kRad / (2 * k)) - 1) <= 0.2 * g) {
                E = k;
                break;
            }
        auto point = [&](double r, double phi) {
            return Vec2{r * std::sin(phi * kRad), K * (R - r * std::cos(phi * kRad))};
        };
        // Corners are pushed outwards until the middle of each straight piece touches the radius
        // ro. Corners on ro itself would let the pieces cut into the full width.
        const double rout = ro / std::cos(u * kRad / (2 * E));
        for (std::size_t i = 0; i < n; ++i) {
            const double t0 = static_cast<double>(i) * u, t1 = static_cast<double>(i + 1) * u;
            std::vector<Vec2> s;
            for (int j = 0; j <= E; ++j)
                s.push_back(point(rout, t0 + j * u / E));
            // The inner side is a single straight piece back from t1 to t0, which closes the
            // outline in order.
            s.push_back(point(ri, t1));
            s.push_back(point(ri, t0));
            shapes.push_back(std::move(s));
        }
        // The end of the track arc, heading along its tangent: a radius of 1000 over 90 degrees
        // ends at (1000, 1000) heading 90, or mirrored at (1000, -1000) heading -90.
        B = plate_at("B", {R * std::sin(total * kRad), K * R * (1 - std::cos(total * kRad))}, K * total, wb);
        break;
    }
    case WizardKind::ends_only:
        B = plate_at("B", {w.size1, w.size2}, w.size3, wb);
        // B's end a lies on the opposite hand from A's, so this order goes round the board without
        // crossing itself when B heads roughly along +x.
        shapes.push_back({A.a, A.b, B.a, B.b});
        break;
    case WizardKind::corner:
        shapes.push_back({{0, 0}, {w.size1, 0}, {w.size1, w.size2}, {0, w.size2}});
        A = side_plate("A", {0, w.size2}, {0, 0}, w.profile_a);
        // Plate A takes the side at x = 0; the flag puts B on the side at y = 0, otherwise it
        // takes the one at y = size2. The corner order of both choices keeps the board on the left
        // from a to b.
        B = w.flag ? side_plate("B", {0, 0}, {w.size1, 0}, w.profile_b)
                   : side_plate("B", {w.size1, w.size2}, {0, w.size2}, w.profile_b);
        break;
    }

    Module m;
    m.id = w.id;
    m.name = w.name;
    m.owner = w.owner;
    const PlateProfile *pa = profile_by_name(w.profile_a), *pb = profile_by_name(w.profile_b);
    // With equal profile names the module's standard carries the name and the plates leave theirs
    // empty. With different ones each plate names its own, and the standard comes from A's
    // profile, or is empty if that is unknown.
    if (w.profile_a == w.profile_b) {
        m.standard = w.profile_a;
    } else {
        A.profile = w.profile_a;
        B.profile = w.profile_b;
        m.standard = pa ? pa->standard : "";
    }
    // A's profile sets the rail height, B's is the substitute, and with neither known the module
    // keeps its default.
    if (pa)
        m.rail_height_mm = pa->rail_height_mm;
    else if (pb)
        m.rail_height_mm = pb->rail_height_mm;

    // Moves the centre of the box round all shapes to the requested spot. Plates and boards must
    // get the same offset, or the plates would no longer lie on the board edges.
    Vec2 offset = at;
    if (auto box = outline_bounds(shapes))
        offset = at - (box->min + box->max) * 0.5;
    A.a = A.a + offset;
    A.b = A.b + offset;
    B.a = B.a + offset;
    B.b = B.b + offset;
    m.plates = {std::move(A), std::move(B)};
    return WizardModule{wizard_boards(shapes, w.id, w.name, offset), std::move(m)};
}

// Packs everything into one batch. The module comes before the boards that carry its id, and the
// plate search comes last because it reads those boards.
EditCommand new_module_command(const ModuleWizard &w, Vec2 at) {
    WizardModule built = build_wizard_module(w, at);
    Batch b;
    b.name = "New module " + w.name;
    AddModule add;
    static_cast<Module &>(add) = built.module;
    b.commands.push_back(EditCommand(std::move(add)));
    for (Board &board : built.boards) {
        AddBoard ab;
        static_cast<Board &>(ab) = std::move(board);
        b.commands.push_back(EditCommand(std::move(ab)));
    }
    b.commands.push_back(EditCommand(FindPlates{w.id}));
    return EditCommand(std::move(b));
}

namespace {

// The obstacle boxes on a grid of buckets, so that a candidate looks only at
// the boxes near it; the answer is that of testing every box.
class BoxGrid {
public:
    // Enters each box in every bucket it touches. Boxes with an infinite or NaN side, or spread
    // over too many buckets, go to a separate list; finiteness is tested first because such values
    // cannot be turned into bucket numbers.
    BoxGrid(std::vector<Box> boxes, double cell) : boxes_(std::move(boxes)), cell_(cell) {
        for (std::size_t k = 0; k < boxes_.size(); ++k) {
            const Box &b = boxes_[k];
            if (!finite(b) || cells(b) > kMaxCells) {
                wide_.push_back(k);
                continue;
            }
            for (long long j = key(b.min.y); j <= key(b.max.y); ++j)
                for (long long i = key(b.min.x); i <= key(b.max.x); ++i)
                    cells_[{i, j}].push_back(k);
        }
    }

    // No box meets the open rectangle.
    bool free(Vec2 p, double hx, double hy) const {
        // Strict comparisons let a candidate touch a box without counting as a hit.
        auto clear = [&](const Box &b) {
            return !(p.x - hx < b.max.x && p.x + hx > b.min.x && p.y - hy < b.max.y && p.y + hy > b.min.y);
        };
        // These boxes are in no bucket, so the lookup further down would miss them.
        for (std::size_t k : wide_)
            if (!clear(boxes_[k]))
                return false;
        const Box q{{p.x - hx, p.y - hy}, {p.x + hx, p.y + hy}};
        // A candidate too large or not finite skips the buckets and is tested against all boxes
        // directly.
        if (!finite(q) || cells(q) > kMaxCells) {
            for (const Box &b : boxes_)
                if (!clear(b))
                    return false;
            return true;
        }
        for (long long j = key(q.min.y); j <= key(q.max.y); ++j)
            for (long long i = key(q.min.x); i <= key(q.max.x); ++i)
                if (auto it = cells_.find({i, j}); it != cells_.end())
                    for (std::size_t k : it->second)
                        if (!clear(boxes_[k]))
                            return false;
        return true;
    }

private:
    static bool finite(const Box &b) {
        return std::isfinite(b.min.x) && std::isfinite(b.min.y) && std::isfinite(b.max.x) && std::isfinite(b.max.y);
    }
    // A box over more buckets than this is tested by every candidate instead.
    static constexpr double kMaxCells = 256;
    // An upper estimate of the buckets touched, the 2 allowing for boxes that straddle borders:
    // 100 mm in 400 mm buckets can still touch two. It stays a double, so huge boxes cannot
    // overflow it.
    double cells(const Box &b) const {
        return ((b.max.x - b.min.x) / cell_ + 2) * ((b.max.y - b.min.y) / cell_ + 2);
    }
    // Rounds down on both sides of zero: with 400 mm buckets, -1 falls in bucket -1 and 1 in
    // bucket 0.
    long long key(double v) const { return static_cast<long long>(std::floor(v / cell_)); }

    // The bucket and wide lists hold indices into this vector, so it must not be reordered or
    // shortened after construction.
    std::vector<Box> boxes_;
    double cell_;
    std::map<std::pair<long long, long long>, std::vector<std::size_t>> cells_;
    std::vector<std::size_t> wide_;
};

// Each piece counts as the upright box round points sampled along it. A curve or slanting piece
// therefore blocks more room than the track itself takes.
void add_track_boxes(const Layout &l, std::vector<Box> &boxes) {
    for (const Edge &e : l.edges)
        if (auto box = outline_bounds({sample_points(e.geometry, 20.0)}))
            boxes.push_back(*box);
}

// The nearest centre to `wanted`, on rings of candidates, where a box of
// that size with `clear` mm round it meets none of `boxes`.
Vec2 free_spot_among(std::vector<Box> boxes, double width, double depth, double clear,
                     Vec2 wanted) {
    // The clearance is added to the candidate and not to the obstacles, so the boxes can be used
    // as they are.
    const double hx = width / 2 + clear, hy = depth / 2 + clear;
    if (boxes.empty())
        return wanted;
    double max_x = wanted.x;
    // Gathered before the boxes are moved into the grid, for the last resort below; fmax passes
    // over NaN sides.
    for (const Box &b : boxes)
        max_x = std::fmax(max_x, b.max.x);
    const double d = std::isnan(depth) ? width : depth;
    // Rings are half the shorter side apart, but at least 100: a 600 by 400 box steps by 200 and
    // uses 800 mm buckets. A NaN depth is replaced by the width.
    const double step = std::max(std::min(width, d) / 2, 100.0);
    const double cell = std::isfinite(step) ? std::max(step * 4, 400.0) : 400.0;
    const BoxGrid grid(std::move(boxes), cell);
    if (grid.free(wanted, hx, hy))
        return wanted;
    for (std::int32_t j = 1; j <= 399; ++j) {
        std::vector<Vec2> ring = free_spot_ring(j, wanted, step);
        // Nearest candidates are tried first within a ring. The stable sort keeps equally distant
        // ones in ring order, so the same plan gives the same spot.
        std::stable_sort(ring.begin(), ring.end(), [&](Vec2 a, Vec2 b) {
            return Vec2::distance(a, wanted) < Vec2::distance(b, wanted);
        });
        for (Vec2 p : ring)
            if (grid.free(p, hx, hy))
                return p;
    }
    // After 399 rings without success the box goes to the right of everything, with twice the
    // clearance between its left side and the rightmost obstacle.
    return {max_x + width / 2 + 2 * clear, wanted.y};
}

} // namespace

// Keeps 100 mm away from the boxes of boards and of track; buildings are not considered.
Vec2 free_spot(const Layout &l, double width, double depth, Vec2 wanted) {
    std::vector<Box> boxes;
    for (const Board &b : l.boards)
        if (auto box = outline_bounds({b.outline}))
            boxes.push_back(*box);
    add_track_boxes(l, boxes);
    return free_spot_among(std::move(boxes), width, depth, 100, wanted);
}

// Boards are no obstacle here, so the spot may lie on one.
Vec2 free_spot_off_track(const Layout &l, double width, double depth, double clear, Vec2 wanted) {
    std::vector<Box> boxes;
    add_track_boxes(l, boxes);
    return free_spot_among(std::move(boxes), width, depth, clear, wanted);
}

namespace {

// The buildings' outlines as they stand: a kit's footprint at the plan's
// scale, a placeholder's own; a kit the library lacks takes no room.
void add_building_boxes(const Layout &l, std::vector<Box> &boxes) {
    const double scale = l.settings.limits().scale;
    for (const Building &b : l.buildings) {
        std::vector<Vec2> outline;
        if (b.placeholder)
            outline = b.placeholder->outline(b.pos.x, b.pos.y, b.heading);
        else if (const tracklib::Kit *kit = tracklib::kits::find_kit(b.maker, b.part_no))
            outline = kit->placed_footprint(b.pos.x, b.pos.y, b.heading, scale);
        if (auto box = outline_bounds({outline}))
            boxes.push_back(*box);
    }
}

// Searches rings like free_spot_among, but a spot must also lie on a board, and there is no last
// resort: the result is empty when nothing fits.
std::optional<Vec2> on_board_among(const Layout &l, std::vector<Box> boxes, double width, double depth,
                                   double clear, Vec2 wanted) {
    // The negated tests reject NaN as well as zero and negative sizes.
    if (!(width > 0) || !(depth > 0) || !std::isfinite(width) || !std::isfinite(depth))
        return std::nullopt;
    const double hx = width / 2, hy = depth / 2;
    const auto on_a_board = [&](Vec2 p) {
        const Vec2 corners[] = {{p.x - hx, p.y - hy}, {p.x + hx, p.y - hy}, {p.x + hx, p.y + hy}, {p.x - hx, p.y + hy}};
        // All four corners must lie on the same board, so a spot across the seam of two boards is
        // refused. The clearance is left out here; it applies to the obstacles and not to the
        // board's rim.
        return std::any_of(l.boards.begin(), l.boards.end(), [&](const Board &b) {
            return std::all_of(std::begin(corners), std::end(corners),
                               [&](Vec2 c) { return outline_contains(b.outline, c); });
        });
    };
    std::vector<Box> boards;
    for (const Board &b : l.boards)
        if (auto box = outline_bounds({b.outline}))
            boards.push_back(*box);
    if (boards.empty())
        return std::nullopt;
    // The rings reach as far as the farthest corner of the boards.
    double reach = 0;
    for (const Box &b : boards)
        for (Vec2 c : {b.min, b.max, Vec2{b.min.x, b.max.y}, Vec2{b.max.x, b.min.y}})
            reach = std::max(reach, Vec2::distance(c, wanted));
    // Finer steps than for a free spot off the boards, a quarter of the shorter side but at least
    // 50, since the room on a board is limited.
    const double step = std::max(std::min(width, depth) / 4, 50.0);
    const BoxGrid grid(std::move(boxes), std::max(step * 4, 400.0));
    const auto usable = [&](Vec2 p) { return on_a_board(p) && grid.free(p, hx + clear, hy + clear); };
    if (usable(wanted))
        return wanted;
    // One ring more than needed to reach the farthest corner, at most 400. A reach of 1000 with
    // steps of 50 gives 21 rings.
    const auto rings = static_cast<std::int32_t>(std::min(std::ceil(reach / step) + 1, 400.0));
    for (std::int32_t j = 1; j <= rings; ++j) {
        std::vector<Vec2> ring = free_spot_ring(j, wanted, step);
        std::stable_sort(ring.begin(), ring.end(), [&](Vec2 a, Vec2 b) {
            return Vec2::distance(a, wanted) < Vec2::distance(b, wanted);
        });
        for (Vec2 p : ring)
            if (usable(p))
                return p;
    }
    return std::nullopt;
}

} // namespace

std::optional<Vec2> free_spot_on_board(const Layout &l, double width, double depth, double clear, Vec2 wanted) {
    std::vector<Box> boxes;
    add_track_boxes(l, boxes);
    return on_board_among(l, std::move(boxes), width, depth, clear, wanted);
}

Vec2 free_spot_off_track_and_buildings(const Layout &l, double width, double depth, double clear,
                                       Vec2 wanted) {
    std::vector<Box> boxes;
    add_track_boxes(l, boxes);
    add_building_boxes(l, boxes);
    return free_spot_among(std::move(boxes), width, depth, clear, wanted);
}

// Prefers a spot on a board and falls back to any free spot, so there is always a result. The
// first search gets a copy of the boxes because the second may still need them.
Vec2 free_spot_for_building(const Layout &l, double width, double depth, double clear, Vec2 wanted) {
    std::vector<Box> boxes;
    add_track_boxes(l, boxes);
    add_building_boxes(l, boxes);
    if (std::optional<Vec2> p = on_board_among(l, boxes, width, depth, clear, wanted))
        return *p;
    return free_spot_among(std::move(boxes), width, depth, clear, wanted);
}

// The points where track meets the plate. A known profile gives them as offsets from the plate's
// middle towards b: on a plate from (0, 0) to (500, 0) an offset of 30 gives (280, 0). Without
// one, the module's open track ends within 15 mm of the plate are used, possibly none.
std::vector<Vec2> plate_points(const Layout &l, const Module &m, const EndPlate &plate) {
    std::vector<Vec2> out;
    if (const PlateProfile *pr = profile_by_name(plate_profile_name(m, plate))) {
        const Vec2 mid = (plate.a + plate.b) * 0.5;
        const double len = std::max(Vec2::distance(plate.a, plate.b), 1e-9);
        const Vec2 u = (plate.b - plate.a) * (1 / len);
        for (double o : pr->tracks)
            out.push_back(mid + u * o);
        return out;
    }
    const std::set<std::string> pieces = module_pieces(l, m.id);
    if (pieces.empty())
        return out;
    for (const std::string &node : open_end_nodes(l))
        if (auto end = open_end_at(l, node); end && pieces.contains(end->edge))
            if (auto pose = end_pose(l, *end)) {
                const Vec2 p{pose->x, pose->y};
                if (geom2::segment_distance(p, plate.a, plate.b) <= 15)
                    out.push_back(p);
            }
    return out;
}

// Compares the track points of the dragged module's plates with those of the other modules and
// picks the closest pair within max_distance. The layout still holds the module at its old place,
// so the drag is added only for measuring.
std::optional<ModuleSnap> snap_module_plates(const Layout &l, std::string_view id, Vec2 drag, double max_distance,
                                             const std::set<std::string> &group) {
    auto me = std::find_if(l.modules.begin(), l.modules.end(), [&](const Module &m) { return m.id == id; });
    if (me == l.modules.end())
        return std::nullopt;
    // Facing and track points are worked out once per plate before the pairing. The pointers refer
    // into the layout, which must not change while they are in use.
    struct Side {
        const Module *m;
        const EndPlate *p;
        double heading;
        std::vector<Vec2> points;
    };
    auto side = [&](const Module &m, const EndPlate &p) {
        return Side{&m, &p, plate_facing_deg(l, m.id, p), plate_points(l, m, p)};
    };
    std::vector<Side> others;
    for (const Module &m : l.modules) {
        // Modules of the group are left out along with the module itself, so it cannot snap to
        // them.
        if (m.id == id || group.contains(m.id))
            continue;
        for (const EndPlate &q : m.plates)
            if (!q.joint)
                others.push_back(side(m, q));
    }
    std::optional<ModuleSnap> best;
    double best_d = 0;
    for (const EndPlate &p : me->plates) {
        if (p.joint)
            continue;
        const Side mine = side(*me, p);
        for (const Side &q : others) {
            // Plates must face each other within 10 degrees. With mine at 0 and the other at 175,
            // the difference from 355 is 5 after wrapping, so the pair counts and the module turns
            // by -5.
            if (!(std::abs(norm_deg(mine.heading - (q.heading + 180))) <= 10))
                continue;
            const double rot = norm_deg((q.heading + 180) - mine.heading);
            for (Vec2 a : mine.points)
                for (Vec2 b : q.points) {
                    const double d = Vec2::distance(a + drag, b);
                    // Only a strictly smaller distance replaces the best, so the first pair found
                    // wins a tie.
                    if (!(d <= max_distance) || (best && !(d < best_d)))
                        continue;
                    // Rotation about a followed by the shift b - a puts a exactly on b. The shift
                    // is measured from the old place and replaces the drag instead of adding to
                    // it.
                    best = ModuleSnap{rot, a, b - a};
                    best_d = d;
                }
        }
    }
    return best;
}

// Lays an outer edge of the dragged module flat against an outer edge of another module or loose
// board, then slides it along so that corners meet where they are close enough.
std::optional<ModuleSnap> snap_module_edges(const Layout &l, std::string_view id, Vec2 drag, double tolerance,
                                            const std::set<std::string> &group) {
    const std::vector<std::size_t> mine = boards_of_module(l, id);
    if (mine.empty())
        return std::nullopt;
    const std::vector<OuterEdge> ep = outer_edges(l, mine);
    std::vector<OuterEdge> eq;
    for (const Module &m : l.modules) {
        if (m.id == id || group.contains(m.id))
            continue;
        const std::vector<std::size_t> boards = boards_of_module(l, m.id);
        if (boards.empty())
            continue;
        for (const OuterEdge &e : outer_edges(l, boards))
            eq.push_back(e);
    }
    // Boards without a module are taken one at a time, so an edge shared by two such boards still
    // counts as outer for each.
    for (std::size_t b = 0; b < l.boards.size(); ++b)
        if (l.boards[b].module.empty())
            for (const OuterEdge &e : outer_edges(l, {b}))
                eq.push_back(e);
    std::optional<ModuleSnap> best;
    double best_score = 0;
    for (const OuterEdge &e : ep) {
        const Vec2 mid = (e.a + e.b) * 0.5, C = mid + drag;
        for (const OuterEdge &q : eq) {
            const double off = norm_deg(e.heading_deg - (q.heading_deg + 180));
            if (!(std::abs(off) <= 10))
                continue;
            const double L = std::max(Vec2::distance(q.a, q.b), 1e-9);
            const Vec2 n = dir(q.heading_deg);
            // The signed distance of the dragged midpoint from the other edge's line, measured
            // along that edge's outward normal; a negative value means the edges already overlap.
            const double dist = n.dot(C - q.a);
            if (!(std::abs(dist) <= tolerance))
                continue;
            const Vec2 u = (q.b - q.a) * (1 / L);
            const double rot = norm_deg((q.heading_deg + 180) - e.heading_deg);
            // Drops the midpoint onto the line, and the ends are then turned about it. The
            // positions tested below are thus those after the snap.
            Vec2 c2 = C - n * dist;
            const Vec2 a2 = c2 + rotated_by(e.a - mid, rot), b2 = c2 + rotated_by(e.b - mid, rot);
            const double ka = (a2 - q.a).dot(u), kb = (b2 - q.a).dot(u);
            // Lying on the same line is not enough: an edge wholly before the start or past the
            // end of the other is skipped, while one that just touches a corner stays.
            if ((ka < 0 && kb < 0) || (ka > L && kb > L))
                continue;
            const double kn = (q.b - q.a).dot(u);
            std::optional<double> slide;
            // The four slides that bring either end onto either corner; the shortest within the
            // tolerance wins. With q from 0 to 1000, ka = 990, kb = 490 and a tolerance of 20,
            // only the slide by 10 qualifies. If none does, the edge lies flat without matching
            // corners.
            for (double s : {-ka, kn - ka, -kb, kn - kb})
                if (std::abs(s) <= tolerance && (!slide || std::abs(s) < std::abs(*slide)))
                    slide = s;
            if (slide)
                c2 = c2 + u * *slide;
            // One degree weighs as much as one millimetre: 2 degrees off at 3 mm scores 5. The
            // slide is not counted, and the first of equal scores is kept.
            const double score = std::abs(off) + std::abs(dist);
            if (best && !(score < best_score))
                continue;
            // As with the plates, the shift starts from the midpoint before the drag and already
            // contains the slide.
            best = ModuleSnap{rot, mid, c2 - mid};
            best_score = score;
        }
    }
    return best;
}

} // namespace cv::edit::modules
