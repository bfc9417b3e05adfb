// Which boards, track and objects belong to a module, and the geometry of
// its end plates: on-edge tests, plate track points, the nearest plate,
// track crossings and the small text and shape helpers the wizard shares.
#include "cv/edit/modules.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <map>
#include <unordered_map>

#include "cv/base/utf8.hpp"
#include "cv/edit/routines.hpp"
#include "cv/layout/flex_shape.hpp"
#include "cv/layout/geom.hpp"
#include "polygon.hpp"
#include "unicode_text.hpp"

namespace cv::edit::modules {

namespace {

// The bounding box of one outline, for a quick refusal before the polygon test.
struct OutlineBox {
    // Points into the list given to `boxed`, which must outlive this box and must not be resized
    // meanwhile.
    const std::vector<Vec2> *outline = nullptr;
    Box box;
};

// Outlines without points get no box and so drop out of the later tests. The result may be shorter
// than the input, and its positions do not match those of `outlines`.
std::vector<OutlineBox> boxed(const std::vector<std::vector<Vec2>> &outlines) {
    std::vector<OutlineBox> out;
    for (const auto &o : outlines)
        if (auto b = outline_bounds({o}))
            out.push_back({&o, *b});
    return out;
}

// The borders count as inside, and `margin` widens the box on all four sides. A point with a NaN
// coordinate is refused.
bool in_box(const Box &b, Vec2 p, double margin) {
    return p.x >= b.min.x - margin && p.x <= b.max.x + margin && p.y >= b.min.y - margin &&
           p.y <= b.max.y + margin;
}

// The points `lies_on_boards` tests for an object; none for an unknown index.
template <class F> bool all_points(const Layout &l, ObjectKind kind, std::size_t i, F &&pass) {
    // The check for an empty list matters: `all_of` passes on no points, so an object without any
    // would otherwise belong to every module.
    auto every = [&](const std::vector<Vec2> &pts) {
        return !pts.empty() && std::all_of(pts.begin(), pts.end(), pass);
    };
    // Buildings and drawings hang on the layout itself, so they are answered before the terrain is
    // asked for; a plan without terrain still has them.
    if (kind == ObjectKind::buildings)
        return i < l.buildings.size() && pass(l.buildings[i].pos);
    if (kind == ObjectKind::drawings)
        return i < l.drawings.size() && every(l.drawings[i].points);
    if (!l.terrain)
        return false;
    const Terrain &t = *l.terrain;
    // Each case checks the index before it reads the item. Objects made of a line or an outline
    // need all their points to pass, those with one position just that one.
    switch (kind) {
    case ObjectKind::contours:
        return i < t.contours.size() && every(t.contours[i].points);
    case ObjectKind::points:
        return i < t.points.size() && pass(Vec2{t.points[i].x, t.points[i].y});
    case ObjectKind::walls:
        return i < t.walls.size() && every(t.walls[i].points);
    case ObjectKind::waters:
        return i < t.waters.size() && every(t.waters[i].outline);
    case ObjectKind::forests:
        return i < t.forests.size() && every(t.forests[i].outline);
    case ObjectKind::trees:
        return i < t.trees.size() && pass(t.trees[i].pos);
    case ObjectKind::roads:
        return i < t.roads.size() && every(t.roads[i].points);
    case ObjectKind::squares:
        return i < t.squares.size() && every(t.squares[i].outline);
    case ObjectKind::covers:
        return i < t.covers.size() && every(t.covers[i].outline);
    case ObjectKind::profiles:
        return i < t.profiles.size() && every(t.profiles[i].points);
    // Both were handled above; naming them keeps the switch complete over the kinds.
    case ObjectKind::buildings:
    case ObjectKind::drawings:
        break;
    }
    return false;
}

// Must know the same lists as `all_points`: `objects_on` asks it how many indices to try, and a
// kind that gives 0 here is never tested.
std::size_t count_of(const Layout &l, ObjectKind kind) {
    if (kind == ObjectKind::buildings)
        return l.buildings.size();
    if (kind == ObjectKind::drawings)
        return l.drawings.size();
    if (!l.terrain)
        return 0;
    const Terrain &t = *l.terrain;
    switch (kind) {
    case ObjectKind::contours:
        return t.contours.size();
    case ObjectKind::points:
        return t.points.size();
    case ObjectKind::walls:
        return t.walls.size();
    case ObjectKind::waters:
        return t.waters.size();
    case ObjectKind::forests:
        return t.forests.size();
    case ObjectKind::trees:
        return t.trees.size();
    case ObjectKind::roads:
        return t.roads.size();
    case ObjectKind::squares:
        return t.squares.size();
    case ObjectKind::covers:
        return t.covers.size();
    case ObjectKind::profiles:
        return t.profiles.size();
    case ObjectKind::buildings:
    case ObjectKind::drawings:
        break;
    }
    return 0;
}

// From (0, 0) to (30, 40) this gives (0.6, 0.8). The lower bound on the length makes two equal
// points give (0, 0) instead of a division by zero.
Vec2 unit_along(Vec2 a, Vec2 b) {
    double len = std::max(Vec2::distance(a, b), 1e-9);
    return {(b.x - a.x) / len, (b.y - a.y) / len};
}

// Total order on doubles, as `std::strong_order` would give.
bool strictly_less(double a, double b) { return std::strong_order(a, b) < 0; }

// Cells of 1000 mm for the edges' middles; none far out or not a number.
constexpr double kMidCell = 1000;
// Gives each cell a key of its own. `mid_cell_of` lets j run from -1000000 to 999999, fewer values
// than the factor 2000003, so two cells never share a key.
long long cell_key(long long i, long long j) { return i * 2000003LL + j; }
std::optional<std::pair<long long, long long>> mid_cell_of(Vec2 p) {
    // Written as a negated test so that NaN, which fails every comparison, is refused as well.
    if (!(std::abs(p.x) < 1e9 && std::abs(p.y) < 1e9))
        return std::nullopt;
    // Rounds down rather than towards zero, so cells left of and below the origin are as large as
    // the others: (-1, 2500) lies in cell (-1, 2).
    return std::pair{static_cast<long long>(std::floor(p.x / kMidCell)),
                     static_cast<long long>(std::floor(p.y / kMidCell))};
}

} // namespace

// The indices come out in ascending order and hold only until the list of boards changes.
std::vector<std::size_t> boards_of_module(const Layout &l, std::string_view id) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < l.boards.size(); ++i)
        if (l.boards[i].module == id)
            out.push_back(i);
    return out;
}

std::vector<std::vector<Vec2>> module_outlines(const Layout &l, std::string_view id) {
    std::vector<std::vector<Vec2>> out;
    for (std::size_t i : boards_of_module(l, id))
        out.push_back(l.boards[i].outline);
    return out;
}

// Prepares what `pieces` needs to answer for many modules without walking all edges each time. The
// tables hold positions in `l.edges`, so they fit the edges only as they were when the index was
// built.
PieceIndex::PieceIndex(const Layout &l) : l_(l) {
    const std::size_t n = l.edges.size();
    mids_.reserve(n);
    first_.resize(n);
    // The value npos marks an edge without a group, which is how flexible track stays on its own.
    group_.assign(n, std::string::npos);
    std::unordered_map<std::string_view, std::size_t> first;
    // Pieces by plan and index; the plan's name hashed once per run of
    // edges of one plan.
    std::unordered_map<std::string_view, std::unordered_map<std::size_t, std::size_t>> keys;
    for (std::size_t k = 0; k < n; ++k) {
        const Edge &e = l.edges[k];
        // An edge is judged by the point halfway along its length, so one that reaches over a
        // board's border still belongs to a single side.
        mids_.push_back(pose_at(e.geometry, length(e.geometry) / 2).pos);
        // Edges whose middle has no cell go to `loose_`, which every search looks at in addition
        // to the cells.
        if (auto c = mid_cell_of(mids_.back()))
            cells_[cell_key(c->first, c->second)].push_back(k);
        else
            loose_.push_back(k);
        // For each edge, the position of the first edge with the same id; a repeated id leaves the
        // earlier entry in place. If edges 2 and 7 share an id, both get 2.
        first_[k] = first.try_emplace(e.id, k).first->second;
        if (e.is_flex())
            continue;
        // The next free group number is offered, and it is used only if this plan and index are
        // new. The group is then added at once, so number and position in `groups_` stay equal:
        // the first piece gets 0, the second 1.
        auto [it, fresh] = keys[e.source.plan].try_emplace(e.source.index, groups_.size());
        if (fresh)
            groups_.emplace_back();
        group_[k] = it->second;
        groups_[it->second].push_back(k);
    }
}

// As `expand_to_pieces` widens: the first edge of each id found decides,
// a flex edge for itself, any other for every edge of its piece.
std::set<std::string> PieceIndex::pieces(std::string_view module_id) const {
    // Kept in a local because the boxes point into it.
    const std::vector<std::vector<Vec2>> outlines = module_outlines(l_, module_id);
    const std::vector<OutlineBox> boxes = boxed(outlines);
    std::set<std::string> out;
    if (boxes.empty())
        return out;
    // Gathers a generous list of candidates first; the exact test on the middles follows further
    // down.
    std::vector<std::size_t> candidates = loose_;
    for (const OutlineBox &o : boxes) {
        const auto lo = mid_cell_of(o.box.min), hi = mid_cell_of(o.box.max);
        // A box far out, or one spread over a great many cells, makes walking the cells dearer
        // than trying all edges, so the list is replaced by every edge. The spread is taken from
        // cell differences: 64 by 64 gives 4096 and still walks the cells, 65 by 64 does not.
        if (!lo || !hi || (hi->first - lo->first) * (hi->second - lo->second) > 4096) {
            candidates.resize(mids_.size());
            for (std::size_t k = 0; k < mids_.size(); ++k)
                candidates[k] = k;
            break;
        }
        for (long long i = lo->first; i <= hi->first; ++i)
            for (long long j = lo->second; j <= hi->second; ++j)
                if (auto it = cells_.find(cell_key(i, j)); it != cells_.end())
                    candidates.insert(candidates.end(), it->second.begin(), it->second.end());
    }
    // Boards close together share cells and a loose edge may be listed again, so duplicates are
    // removed before the costlier polygon test.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    std::vector<std::size_t> taken;
    for (std::size_t k : candidates) {
        bool inside = false;
        for (const OutlineBox &o : boxes)
            if (in_box(o.box, mids_[k], 0) && geom2::inside(*o.outline, mids_[k])) {
                inside = true;
                break;
            }
        if (!inside)
            continue;
        // From here on the first edge with this id stands in for the edge found, so a shared id
        // gives the same answer whichever of its edges lay on the board.
        const std::size_t f = first_[k];
        if (group_[f] == std::string::npos)
            out.insert(l_.edges[f].id);
        else
            taken.push_back(group_[f]);
    }
    // A piece with three edges on the boards was noted three times; once is enough to add all its
    // edges.
    std::sort(taken.begin(), taken.end());
    taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
    for (std::size_t g : taken)
        for (std::size_t k : groups_[g])
            out.insert(l_.edges[k].id);
    return out;
}

// Builds a fresh index on each call, which walks all edges. To ask about several modules of an
// unchanged layout, build one `PieceIndex` and call `pieces` on it. The early return spares that
// work for a module without boards.
std::set<std::string> module_pieces(const Layout &l, std::string_view id) {
    if (boards_of_module(l, id).empty())
        return {};
    return PieceIndex(l).pieces(id);
}

namespace {

// Within 1 mm of the outline's edge a-b.
bool near_edge(Vec2 p, Vec2 a, Vec2 b) {
    // An edge with no length has no direction to measure against, so it is treated as a point.
    const double d = Vec2::distance(a, b) < 1e-9 ? Vec2::distance(p, a) : geom2::segment_distance(p, a, b);
    return d <= 1;
}

} // namespace

// True when the point is inside one outline at least or within 1 mm of its border, so that objects
// drawn exactly on a board's edge still count. `each_point_on` finds the same points by a faster
// way, and a change to the tolerance must be made to both.
bool on_outlines(const std::vector<std::vector<Vec2>> &outlines, Vec2 p) {
    for (const auto &o : outlines) {
        if (o.empty())
            continue;
        if (geom2::inside(o, p))
            return true;
        // The modulo joins the last corner to the first: with 4 corners, k = 3 is the edge from
        // corner 3 back to corner 0.
        for (std::size_t k = 0; k < o.size(); ++k)
            if (near_edge(p, o[k], o[(k + 1) % o.size()]))
                return true;
    }
    return false;
}

std::size_t ModuleObjects::total() const {
    std::size_t n = 0;
    for (const auto &v : lists)
        n += v.size();
    return n;
}

// Each point may lie on a different outline, so a road across two boards of one module passes. The
// stretches between the points are not looked at.
bool lies_on_boards(const Layout &l, ObjectKind kind, std::size_t index,
                    const std::vector<std::vector<Vec2>> &outlines) {
    return all_points(l, kind, index, [&](Vec2 p) { return on_outlines(outlines, p); });
}

namespace {

// Fills one list per kind, found under the kind's numeric value. The indices come out ascending
// and without duplicates, which erasing by index relies on.
ModuleObjects objects_on(const Layout &l, const std::vector<std::vector<Vec2>> &outlines) {
    ModuleObjects out;
    const std::vector<OutlineBox> boxes = boxed(outlines);
    if (boxes.empty())
        return out;
    // One box around everything, 1 mm wider for the edge tolerance: most
    // objects of a large layout fail it at their first point.
    Box all = boxes.front().box;
    for (const OutlineBox &b : boxes) {
        all.min = {std::min(all.min.x, b.box.min.x), std::min(all.min.y, b.box.min.y)};
        all.max = {std::max(all.max.x, b.box.max.x), std::max(all.max.y, b.box.max.y)};
    }
    // The cheap box goes first; its margin must not be smaller than the tolerance of
    // `on_outlines`, or objects on the border would be lost.
    auto pass = [&](Vec2 p) { return in_box(all, p, 1) && on_outlines(outlines, p); };
    for (std::size_t k = 0; k < kObjectKinds; ++k) {
        const auto kind = static_cast<ObjectKind>(k);
        for (std::size_t i = 0, n = count_of(l, kind); i < n; ++i)
            if (all_points(l, kind, i, pass))
                out.lists[k].push_back(i);
    }
    return out;
}

} // namespace

ModuleObjects objects_of_module(const Layout &l, std::string_view id) {
    return objects_on(l, module_outlines(l, id));
}

// Pools the outlines before testing, so an object that stands half on one module and half on
// another is found too. Joining the results of `objects_of_module` would miss it.
ModuleObjects objects_of_modules(const Layout &l, const std::vector<std::string> &ids) {
    std::vector<std::vector<Vec2>> outlines;
    for (const std::string &id : ids)
        for (auto &o : module_outlines(l, id))
            outlines.push_back(std::move(o));
    return objects_on(l, outlines);
}

// A plate's own profile comes first; an empty one falls back on the module's standard.
std::string plate_profile_name(const Module &m, const EndPlate &p) {
    return p.profile.empty() ? m.standard : p.profile;
}

// Both plate ends must lie within 2 mm of the line through p and q, drawn on for 1000 m each way,
// and the middle within 2 mm of the edge itself. A plate may thus stick out past a corner: on an
// edge from 0 to 500, a plate from 100 to 700 has its middle at 400 and counts, while one from 400
// to 800 has it at 600 and does not.
bool plate_lies_on_edge(const EndPlate &plate, Vec2 p, Vec2 q) {
    const Vec2 u = unit_along(p, q);
    const Vec2 far_p = p - u * 1000000.0, far_q = q + u * 1000000.0;
    const Vec2 mid = (plate.a + plate.b) * 0.5;
    return geom2::segment_distance(plate.a, far_p, far_q) <= 2 &&
           geom2::segment_distance(plate.b, far_p, far_q) <= 2 && geom2::segment_distance(mid, p, q) <= 2;
}

// Gives the first open plate in the module's order; joints are passed over even if they lie on the
// edge.
std::optional<EndPlate> plate_on_edge(const Module &m, Vec2 p, Vec2 q) {
    for (const EndPlate &e : m.plates)
        if (!e.joint && plate_lies_on_edge(e, p, q))
            return e;
    return std::nullopt;
}

// Edge k runs from corner k to the next, the last one back to corner 0. An unknown board or corner
// gives nothing instead of reading past the end.
std::optional<std::pair<Vec2, Vec2>> board_edge(const Layout &l, std::size_t board, std::size_t k) {
    if (board >= l.boards.size())
        return std::nullopt;
    const auto &o = l.boards[board].outline;
    if (k >= o.size())
        return std::nullopt;
    return std::pair{o[k], o[(k + 1) % o.size()]};
}

// A plate for which no board is found counts as height 0.
double board_z_at_plate(const Layout &l, std::string_view module_id, const EndPlate &plate) {
    auto b = board_at_plate(boards_of_module(l, module_id), l, plate);
    return b ? l.boards[*b].z_mm : 0.0;
}

// Works on a copy, so the caller decides whether to store it. A joint of the same name stays, and
// `own_plates` is set even if no plate matched.
Module without_plate(const Module &m, std::string_view name) {
    Module out = m;
    std::erase_if(out.plates, [&](const EndPlate &p) { return !p.joint && p.name == name; });
    out.own_plates = true;
    return out;
}

// Counts as spreadsheet columns do: 0 is A, 25 is Z, 26 is AA and 701 is ZZ.
std::string plate_letter(std::size_t m) {
    std::string s;
    for (;;) {
        s.insert(s.begin(), static_cast<char>('A' + m % 26));
        if (m < 26)
            break;
        // The minus 1 is there because no letter stands for an empty place: 26 writes A, then goes
        // on with 26 / 26 - 1 = 0, which writes the second A.
        m = m / 26 - 1;
    }
    return s;
}

// Puts the plate as near to `at` as the edge a-b allows and returns a changed copy. If the
// standard has no known profile, or one at least as wide as the edge, the plate takes up the whole
// edge.
Module with_plate_at(const Module &m, Vec2 a, Vec2 b, Vec2 at) {
    const double len = std::max(Vec2::distance(a, b), 1e-9);
    const Vec2 d = (b - a) * (1 / len);
    EndPlate p;
    p.a = a;
    p.b = b;
    // The edge being longer than the profile is also what keeps the clamp's lower bound below its
    // upper one.
    if (const PlateProfile *pr = profile_by_name(m.standard); pr && pr->width_mm < len) {
        const double half = pr->width_mm / 2;
        // Position of the plate's middle along the edge, held half a width away from both corners.
        // On an edge of 1000 with a profile of 600 and `at` at 900, t is limited to 700 and the
        // plate runs from 400 to 1000.
        const double t = std::clamp((at - a).dot(d), half, len - half);
        p.a = a + d * (t - half);
        p.b = a + d * (t + half);
    }
    // The names of joints count as taken too. The first free letter is used, so a module with
    // plates A and C gets B.
    std::set<std::string> taken;
    for (const EndPlate &e : m.plates)
        taken.insert(e.name);
    for (std::size_t i = 0;; ++i)
        if (!taken.contains(plate_letter(i))) {
            p.name = plate_letter(i);
            break;
        }
    Module out = m;
    out.plates.push_back(std::move(p));
    out.own_plates = true;
    return out;
}

// One point for each track of each open plate with a known profile, in the order of modules,
// plates and tracks. `plate_near` builds on that order when two points are equally far away.
std::vector<PlatePoint> plate_track_points(const Layout &l) {
    std::vector<PlatePoint> out;
    for (const Module &m : l.modules) {
        const std::vector<std::size_t> boards = boards_of_module(l, m.id);
        for (const EndPlate &p : m.plates) {
            if (p.joint)
                continue;
            const PlateProfile *pr = profile_by_name(plate_profile_name(m, p));
            // Without a profile there is no telling where the tracks lie; `plate_near` covers such
            // plates through `unprofiled_open_plates`.
            if (!pr)
                continue;
            const Vec2 mid = (p.a + p.b) * 0.5, u = unit_along(p.a, p.b);
            const double heading = plate_facing_deg(l, m.id, p);
            const auto board = board_at_plate(boards, l, p);
            const double z = board ? l.boards[*board].z_mm : 0.0;
            // The offsets count from the plate's middle towards its end b: on a plate from (0, 0)
            // to (600, 0), an offset of -50 gives (250, 0).
            for (double o : pr->tracks)
                out.push_back(PlatePoint{m.id, p.name, mid + u * o, heading, z});
        }
    }
    return out;
}

// Drops p square onto the plate and holds the result between its ends. For a plate from (0, 0) to
// (100, 0) and p at (130, 20) the fraction 1.3 becomes 1, which gives (100, 0).
PlatePoint closest_on_plate(const UnprofiledPlate &plate, Vec2 p) {
    const Vec2 ab = plate.b - plate.a;
    const double len2 = ab.dot(ab);
    Vec2 at = plate.a;
    // A plate with no length keeps its end a, as dividing by its squared length would give no
    // number.
    if (std::sqrt(len2) >= 1e-9)
        at = plate.a + ab * std::clamp((p - plate.a).dot(ab) / len2, 0.0, 1.0);
    return PlatePoint{plate.module_id, plate.plate_name, at, plate.facing_deg, plate.board_z_mm};
}

// Returns the first point in range, not the nearest; a distance equal to the limit still counts.
std::optional<PlatePoint> plate_within(const std::vector<PlatePoint> &tracks, Vec2 point, double distance) {
    for (const PlatePoint &t : tracks)
        if (Vec2::distance(t.at, point) <= distance)
            return t;
    return std::nullopt;
}

PlatePoint nearer_plate_track(const PlatePoint &best, const PlatePoint &candidate, Vec2 point,
                              double distance) {
    const double d = Vec2::distance(candidate.at, point);
    // On equal distance `best` stays, so the earlier entry of a list wins and the result does not
    // depend on anything but its order.
    if (d <= distance && strictly_less(d, Vec2::distance(best.at, point)))
        return candidate;
    return best;
}

// The place on the plate is chosen by p while the range is measured from q, so the two may differ;
// `plate_near` passes the same point for both.
std::optional<PlatePoint> first_plate_in_range(const std::vector<UnprofiledPlate> &plates, Vec2 p, Vec2 q,
                                               double r) {
    for (const UnprofiledPlate &pl : plates) {
        PlatePoint c = closest_on_plate(pl, p);
        if (Vec2::distance(c.at, q) <= r)
            return c;
    }
    return std::nullopt;
}

// Three points play a part: p picks the place on each plate, q with r decides whether it is in
// range, and s decides which place is nearer. `best` is the one to beat and is returned if no
// plate is strictly nearer to s.
PlatePoint nearest_plate_in_range(const std::vector<UnprofiledPlate> &plates, Vec2 p, Vec2 q, double r, Vec2 s,
                                  PlatePoint best) {
    for (const UnprofiledPlate &pl : plates) {
        PlatePoint c = closest_on_plate(pl, p);
        if (Vec2::distance(c.at, q) <= r && strictly_less(Vec2::distance(c.at, s), Vec2::distance(best.at, s)))
            best = std::move(c);
    }
    return best;
}

// Looks through the tracks of known profiles first and then lets a plate without one win only if
// it is strictly nearer. Gives nothing if neither kind is in range.
std::optional<PlatePoint> plate_near(const Layout &l, Vec2 point, double max_distance) {
    const std::vector<PlatePoint> tracks = plate_track_points(l);
    const std::vector<UnprofiledPlate> plates = unprofiled_open_plates(l);
    std::optional<PlatePoint> best;
    std::size_t from = 0;
    for (; from < tracks.size(); ++from)
        if (Vec2::distance(tracks[from].at, point) <= max_distance) {
            best = tracks[from];
            break;
        }
    if (best) {
        // Everything before `from` was out of range, so the comparison can start right after the
        // first hit.
        for (std::size_t i = from + 1; i < tracks.size(); ++i)
            best = nearer_plate_track(*best, tracks[i], point, max_distance);
        return nearest_plate_in_range(plates, point, point, max_distance, point, *best);
    }
    best = first_plate_in_range(plates, point, point, max_distance);
    // Starts from the first plate in range and goes over the list again; that plate cannot replace
    // itself, as the comparison is strict.
    if (best)
        best = nearest_plate_in_range(plates, point, point, max_distance, point, *best);
    return best;
}

// Each edge gives one crossing at most, the first along its own direction, even if it bends back
// over the line p-q. The results follow the order of the edges, not the order along p-q.
std::vector<TrackCrossing> track_crossings(const Layout &l, Vec2 p, Vec2 q) {
    std::vector<TrackCrossing> out;
    for (const Edge &e : l.edges) {
        // The edge is tested as a chain of straight stretches between sampled points, so on a
        // curve both the place and the heading are those of the stretch.
        const std::vector<Vec2> pts = sample_points(e.geometry, 5.0);
        for (std::size_t i = 1; i < pts.size(); ++i) {
            const Vec2 a = pts[i - 1], b = pts[i];
            if (auto hit = geom::segment_intersection(a, b, p, q)) {
                out.push_back(TrackCrossing{e.id, a + (b - a) * hit->first, heading_of(b - a)});
                break;
            }
        }
    }
    return out;
}

// Gives nothing only when there is no point at all. The box starts reversed, with its minimum at
// plus infinity, so that the first real coordinate sets both sides.
std::optional<Box> outline_bounds(const std::vector<std::vector<Vec2>> &outlines) {
    std::optional<Box> b;
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto &o : outlines)
        for (Vec2 c : o) {
            if (!b)
                b = Box{{inf, inf}, {-inf, -inf}};
            // fmin and fmax pass over a NaN operand.
            b->min = {std::fmin(b->min.x, c.x), std::fmin(b->min.y, c.y)};
            b->max = {std::fmax(b->max.x, c.x), std::fmax(b->max.y, c.y)};
        }
    return b;
}

namespace {

// Grid indices from lo - margin to hi + margin, clamped to 0..n-1.
std::pair<std::size_t, std::size_t> index_span(double lo, double hi, double margin, double origin, double cell,
                                               std::size_t n) {
    // Rounds outwards to the next grid index on both sides. With origin 0, cells of 100, lo 250,
    // hi 420 and margin 1 the span is 2 to 5. The count n must be at least 1.
    const double a = std::floor((lo - margin - origin) / cell), b = std::ceil((hi + margin - origin) / cell);
    const double top = static_cast<double>(n - 1);
    // Clamped before the cast, since converting a negative or too large double to an unsigned
    // integer is undefined. NaN widens the span to the grid's end on its side, which costs time
    // but loses no point.
    return {static_cast<std::size_t>(std::clamp(std::isnan(a) ? 0.0 : a, 0.0, top)),
            static_cast<std::size_t>(std::clamp(std::isnan(b) ? top : b, 0.0, top))};
}

bool all_finite(const std::vector<std::vector<Vec2>> &outlines) {
    for (const auto &o : outlines)
        for (Vec2 p : o)
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return false;
    return true;
}

} // namespace

void each_point_on(const Sculpt &g, const Box &box, const std::vector<std::vector<Vec2>> &outlines,
                   const std::function<void(std::size_t, std::size_t, Vec2)> &f) {
    // An axis without points has no last index, so `index_span` must not be asked.
    if (g.nx == 0 || g.ny == 0)
        return;
    const std::pair<std::size_t, std::size_t> xs = index_span(box.min.x, box.max.x, 1, g.origin.x, g.cell_mm, g.nx);
    const std::pair<std::size_t, std::size_t> ys = index_span(box.min.y, box.max.y, 1, g.origin.y, g.cell_mm, g.ny);
    const std::size_t i0 = xs.first, i1 = xs.second, j0 = ys.first, j1 = ys.second;
    // Grid index to plan coordinates; all tests below use it, so they see the very same numbers as
    // the slow way.
    auto at = [&](std::size_t i, std::size_t j) {
        return Vec2{g.origin.x + static_cast<double>(i) * g.cell_mm, g.origin.y + static_cast<double>(j) * g.cell_mm};
    };
    // The slow way, which asks `on_outlines` for every point of the row. It serves rows where the
    // crossings cannot be sorted.
    auto whole_row = [&](std::size_t j) {
        for (std::size_t i = i0; i <= i1; ++i)
            if (on_outlines(outlines, at(i, j)))
                f(i, j, at(i, j));
    };
    // One infinite or NaN corner would upset the sums below, so the whole grid then takes the slow
    // way.
    const bool finite = all_finite(outlines);
    // A point is on an outline when it is inside (the row's crossings to its
    // right are odd in number, counted as the polygon test counts them) or
    // within 1 mm of an edge, and then within 1 mm of the part of that edge
    // that lies within 1 mm of the row. Those parts, taken 2 mm wide so that
    // rounding loses no point, bound the stretch of the row to look at.
    constexpr double band = 2;
    struct Near {
        double lo, hi;
        Vec2 a, b;
    };
    // The lists live outside the row loop so that their memory is used again from row to row; each
    // row has to clear them first.
    std::vector<std::vector<double>> crossings(outlines.size());
    std::vector<std::size_t> passed(outlines.size());
    std::vector<Near> near;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (std::size_t j = j0; j <= j1; ++j) {
        if (!finite) {
            whole_row(j);
            continue;
        }
        const double y = at(i0, j).y;
        near.clear();
        spans.clear();
        bool sorted = true;
        for (std::size_t o = 0; o < outlines.size(); ++o) {
            const std::vector<Vec2> &poly = outlines[o];
            crossings[o].clear();
            passed[o] = 0;
            double lo = std::numeric_limits<double>::infinity(), hi = -lo;
            // Walks the edges as pairs of a corner and the one before it, starting with the
            // closing edge. An empty outline never enters the loop, so the wrapped start value is
            // not used.
            for (std::size_t k = 0, prev = poly.size() - 1; k < poly.size(); prev = k++) {
                const Vec2 a = poly[k], b = poly[prev];
                // Counts an edge if exactly one end is above the row. A corner lying on the row is
                // thereby not counted twice where the border passes through, and a level edge is
                // never counted, so there is no division by zero.
                if ((a.y > y) != (b.y > y))
                    crossings[o].push_back(geom2::crossing_x(a, b, y));
                // An edge that crosses the row always passes this test, so `lo` and `hi` take in
                // every crossing.
                if (std::fmax(a.y, b.y) < y - band || std::fmin(a.y, b.y) > y + band)
                    continue;
                // Cuts the edge down to the part within the band around the row. From (0, 0) to
                // (100, 100) with the row at 50, t0 is 0.48 and t1 is 0.52, so x runs from 48 to
                // 52 and, widened by the band, from 46 to 54. A level edge stays whole.
                double t0 = 0, t1 = 1;
                if (a.y != b.y) {
                    t0 = std::clamp((y - band - a.y) / (b.y - a.y), 0.0, 1.0);
                    t1 = std::clamp((y + band - a.y) / (b.y - a.y), 0.0, 1.0);
                }
                // Depending on the edge's direction x0 may be the larger one, hence the minimum
                // and maximum in the next step.
                const double x0 = a.x + t0 * (b.x - a.x), x1 = a.x + t1 * (b.x - a.x);
                // The edge as `on_outlines` takes it, from the point before.
                const Near n{std::fmin(x0, x1) - band, std::fmax(x0, x1) + band, b, a};
                lo = std::fmin(lo, n.lo);
                hi = std::fmax(hi, n.hi);
                near.push_back(n);
            }
            // A NaN has no place in a sort order and would make the sort undefined, so it sends
            // the whole row the slow way.
            for (double c : crossings[o])
                sorted = sorted && !std::isnan(c);
            std::sort(crossings[o].begin(), crossings[o].end());
            // Still reversed, so no edge of this outline comes near the row.
            if (lo > hi)
                continue;
            // Margin 0, because the band is already part of `lo` and `hi`. The stretch also holds
            // the inside of the outline, as it reaches from its leftmost to its rightmost edge
            // near the row.
            auto [a, b] = index_span(lo, hi, 0, g.origin.x, g.cell_mm, g.nx);
            a = std::max(a, i0);
            b = std::min(b, i1);
            if (a <= b)
                spans.emplace_back(a, b);
        }
        if (!sorted) {
            whole_row(j);
            continue;
        }
        std::sort(spans.begin(), spans.end());
        for (std::size_t s = 0; s < spans.size();) {
            auto [from, to] = spans[s];
            // Joins spans that overlap or touch, so that `f` is called once per point and i never
            // goes back: 2-5, 6-9 and 12-14 become 2-9 and 12-14.
            for (++s; s < spans.size() && spans[s].first <= to + 1; ++s)
                to = std::max(to, spans[s].second);
            for (std::size_t i = from; i <= to; ++i) {
                const Vec2 p = at(i, j);
                bool on = false;
                for (std::size_t o = 0; o < outlines.size(); ++o) {
                    const std::vector<double> &c = crossings[o];
                    std::size_t &k = passed[o];
                    // Moves past the crossings at or left of the point and never back, which works
                    // because x only grows along the row. With crossings at 100 and 400, a point
                    // at 250 has one left to its right and is inside; at 450 none is left and it
                    // is outside.
                    while (k < c.size() && !(p.x < c[k]))
                        ++k;
                    on = on || (c.size() - k) % 2 == 1;
                }
                // Points not inside may still be within 1 mm of a border. The x range is checked
                // first so that the distance is worked out for few edges.
                for (std::size_t n = 0; !on && n < near.size(); ++n)
                    on = p.x >= near[n].lo && p.x <= near[n].hi && near_edge(p, near[n].a, near[n].b);
                if (on)
                    f(i, j, p);
            }
        }
    }
}

namespace {

// Hands over each character with its bytes. A byte that does not decode is passed on as U+FFFD and
// skipped singly, so the walk always reaches the end.
template <class F> void each_char(std::string_view text, F &&f) {
    for (std::size_t i = 0; i < text.size();) {
        utf8::Decoded d = utf8::decode(text, i);
        if (d.length == 0) {
            f(char32_t{0xFFFD}, std::string_view{"\xEF\xBF\xBD"});
            ++i;
            continue;
        }
        f(d.code_point, text.substr(i, d.length));
        i += d.length;
    }
}

} // namespace

// Letters and digits of any script stay in their original case and the rest goes: "Old Yard 3"
// becomes "OldYard3". The result may be empty, which callers must expect.
std::string keep_alphanumeric(std::string_view text) {
    std::string out;
    each_char(text, [&](char32_t c, std::string_view bytes) {
        if (uni::is_alnum(c))
            out += bytes;
    });
    return out;
}

// Appends to `out` without clearing it. Each character that is no letter or digit gives one dash,
// however many bytes it has; unlike `module_id_base` this neither lower-cases nor trims.
void slug_chars(std::string_view text, std::string &out) {
    each_char(text, [&](char32_t c, std::string_view bytes) {
        if (uni::is_alnum(c))
            out += bytes;
        else
            out += '-';
    });
}

} // namespace cv::edit::modules
