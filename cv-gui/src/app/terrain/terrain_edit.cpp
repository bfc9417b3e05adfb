/*
 * Gives every kind of terrain shape the same outline form, finds shapes and their points under the
 * pointer, and writes edited outlines back. An edit reads a copy with `shape_outline`, changes
 * that copy and hands it to `set_shape_outline`, which restores the form the kind is stored in.
 * Road data held per point or segment is not part of the outline, so the two `fix_after_`
 * functions must renumber it when a point comes or goes. Picking measures distance to lines in
 * screen points but tests areas and stores results in plan millimetres. Apart from `HoverPick`,
 * which remembers its last answer, nothing here keeps state between calls.
 */
#include "app/terrain/terrain_edit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/canvas/view/screen_measures.hpp"
#include "app/core/editor.hpp"
#include "cv/json/codec.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/polygon.hpp"
#include "cv/layout/terrain/line_tests.hpp"
#include "cv/layout/terrain/outline.hpp"
#include "cv/layout/terrain/profile_points.hpp"
#include "cv/layout/terrain/road_path.hpp"
#include "cv/layout/terrain/water.hpp"

namespace cv::gui {

namespace {

// Tolerance in mm, used both to tell whether a water moved as a whole and as the shortest line
// that still has a direction.
constexpr double kSameMm = 1e-6;

// The outline's points of each kind that has one.
std::vector<Vec2> &line_of(Wall &w) { return w.points; }
std::vector<Vec2> &line_of(Contour &c) { return c.points; }
std::vector<Vec2> &line_of(Water &w) { return w.outline; }
std::vector<Vec2> &line_of(Forest &f) { return f.outline; }
std::vector<Vec2> &line_of(Road &r) { return r.points; }
std::vector<Vec2> &line_of(Square &s) { return s.outline; }
std::vector<Vec2> &line_of(GroundCover &c) { return c.outline; }
std::vector<Vec2> &line_of(Profile &p) { return p.points; }
const std::vector<Vec2> &line_of(const Wall &w) { return w.points; }
const std::vector<Vec2> &line_of(const Contour &c) { return c.points; }
const std::vector<Vec2> &line_of(const Water &w) { return w.outline; }
const std::vector<Vec2> &line_of(const Forest &f) { return f.outline; }
const std::vector<Vec2> &line_of(const Road &r) { return r.points; }
const std::vector<Vec2> &line_of(const Square &s) { return s.outline; }
const std::vector<Vec2> &line_of(const GroundCover &c) { return c.outline; }
const std::vector<Vec2> &line_of(const Profile &p) { return p.points; }

// Calls `f` with the kind's list (not for height points).
template <class T, class F> auto with_list(T &t, TerrainKind kind, F &&f) {
    // `f` is compiled for every list type, so callers need `if constexpr` for members that only
    // one kind has, and all branches must return the same type. A height point would fall through
    // to the profiles, so callers deal with it before coming here.
    switch (kind) {
    case TerrainKind::Wall:
        return f(t.walls);
    case TerrainKind::Contour:
        return f(t.contours);
    case TerrainKind::Water:
        return f(t.waters);
    case TerrainKind::Forest:
        return f(t.forests);
    case TerrainKind::Road:
        return f(t.roads);
    case TerrainKind::Square:
        return f(t.squares);
    case TerrainKind::Cover:
        return f(t.covers);
    case TerrainKind::Profile:
    default:
        return f(t.profiles);
    }
}

// Missing pairs are filled with zero handles and surplus ones cut off. A straight shape stores no
// handles at all, and this lets later code index them by point.
std::vector<Handles> padded(std::vector<Handles> h, std::size_t n) {
    h.resize(n);
    return h;
}

// The plain overload wins over the template for roads, the one kind with a closed flag. A contour
// gives false here because its closure is held in its points, as a repeated first one.
bool closed_as_stored(const Road &r) { return r.closed; }
template <class T> bool closed_as_stored(const T &) {
    return std::is_same_v<T, Water> || std::is_same_v<T, Forest> || std::is_same_v<T, Square> ||
           std::is_same_v<T, GroundCover>;
}

// Shoelace formula; the absolute value makes the drawing direction irrelevant. A 10 by 10 square
// sums to 200 and gives 100. With no points `j` wraps around, but the loop never runs, so the
// result is 0.
double polygon_area(const std::vector<Vec2> &p) {
    double sum = 0;
    for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
        sum += p[j].x * p[i].y - p[i].x * p[j].y;
    return std::abs(sum) / 2;
}

// The kinds that can also be picked by their inside, not just by their line.
bool is_area(TerrainKind k) {
    return k == TerrainKind::Water || k == TerrainKind::Forest || k == TerrainKind::Square ||
           k == TerrainKind::Cover;
}

float px_between(view::ScreenPoint a, view::ScreenPoint b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

view::Mapping mapping_of(const Editor &ed) {
    const CanvasState &app = ed.canvas_state();
    return view::Mapping{app.view.pan, app.view.zoom,
                         view::ScreenPoint{app.canvas_rect.x, app.canvas_rect.y}};
}

view::ScreenPoint screen_point(Vec2 p) {
    return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

Vec2 lerp(Vec2 a, Vec2 b, double t) {
    return a + (b - a) * t;
}

// Cubic Bezier in Bernstein form: t = 0 gives `c[0]`, t = 1 gives `c[3]`.
Vec2 bezier_at(const std::array<Vec2, 4> &c, double t) {
    const double u = 1 - t;
    return c[0] * (u * u * u) + c[1] * (3 * u * u * t) + c[2] * (3 * u * t * t) + c[3] * (t * t * t);
}

} // namespace

std::string_view terrain_kind_name(TerrainKind k) {
    switch (k) {
    case TerrainKind::Point:
        return "Point";
    case TerrainKind::Wall:
        return "Wall";
    case TerrainKind::Contour:
        return "Contour";
    case TerrainKind::Water:
        return "Water";
    case TerrainKind::Forest:
        return "Forest";
    case TerrainKind::Road:
        return "Road";
    case TerrainKind::Square:
        return "Square";
    case TerrainKind::Cover:
        return "Cover";
    case TerrainKind::Profile:
        return "Profile";
    }
    // Reached only by a value outside the enum.
    return "Point";
}

std::optional<ShapeOutline> shape_outline(const Terrain &t, std::size_t index, TerrainKind kind) {
    if (kind == TerrainKind::Point) {
        if (index >= t.points.size())
            return std::nullopt;
        const HeightPoint &p = t.points[index];
        return ShapeOutline{{Vec2{p.x, p.y}}, {Handles{}}, false};
    }
    return with_list(t, kind, [&](const auto &list) -> std::optional<ShapeOutline> {
        if (index >= list.size())
            return std::nullopt;
        const auto &item = list[index];
        const std::vector<Vec2> &pts = line_of(item);
        if constexpr (std::is_same_v<std::decay_t<decltype(item)>, Contour>) {
            // A ring stored as A, B, C, A comes out as A, B, C with `closed` set, so an edit of A
            // cannot leave its twin behind. `set_shape_outline` adds the repeat again.
            if (terrain::is_closed_ring(pts)) {
                const std::size_t n = pts.size() - 1;
                // The repeated point's handles are dropped with it. The minimum covers a handle
                // list shorter than the points, such as the empty one of a straight contour.
                std::vector<Handles> h(item.handles.begin(),
                                       item.handles.begin() + static_cast<std::ptrdiff_t>(
                                                                  std::min(n, item.handles.size())));
                return ShapeOutline{{pts.begin(), pts.begin() + static_cast<std::ptrdiff_t>(n)},
                                    padded(std::move(h), n), true};
            }
        }
        return ShapeOutline{pts, padded(item.handles, pts.size()), closed_as_stored(item)};
    });
}

// Later entries of the list move down by one, so a `TerrainShape` held for one of them names a
// different shape afterwards.
void remove_shape(Terrain &t, std::size_t index, TerrainKind kind) {
    if (kind == TerrainKind::Point) {
        if (index < t.points.size())
            t.points.erase(t.points.begin() + static_cast<std::ptrdiff_t>(index));
        return;
    }
    with_list(t, kind, [&](auto &list) {
        if (index < list.size())
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    });
}

void set_shape_outline(Terrain &t, std::size_t index, TerrainKind kind, const ShapeOutline &o) {
    if (kind == TerrainKind::Point) {
        // Only the position is taken over; whatever else the height point holds stays as it was.
        if (index < t.points.size() && !o.points.empty()) {
            t.points[index].x = o.points.front().x;
            t.points[index].y = o.points.front().y;
        }
        return;
    }
    const bool curved = terrain::has_curves(o.handles);
    with_list(t, kind, [&](auto &list) {
        if (index >= list.size())
            return;
        auto &item = list[index];
        using Item = std::decay_t<decltype(item)>;
        std::vector<Vec2> pts = o.points;
        std::vector<Handles> handles = curved ? o.handles : std::vector<Handles>{};
        if constexpr (std::is_same_v<Item, Contour>) {
            // Points and handles both repeat their first entry, which keeps the two lists equally
            // long. An empty outline has no first point to repeat.
            if (o.closed && !pts.empty()) {
                pts.push_back(pts.front());
                if (!handles.empty())
                    handles.push_back(handles.front());
            }
        }
        if constexpr (std::is_same_v<Item, Water>) {
            const std::vector<Vec2> &old = item.outline;
            // Must run before the new points are stored, since it compares them with the old
            // outline. If all points moved by the same `d`, the step lines move too: (0,0), (10,0)
            // going to (5,5), (15,5) shifts them by (5,5). Dragging a single point, or changing
            // the number of points, leaves them where they are.
            if (!old.empty() && old.size() == pts.size()) {
                const Vec2 d = pts.front() - old.front();
                bool whole = true;
                for (std::size_t i = 0; i < pts.size() && whole; ++i)
                    whole = ((pts[i] - old[i]) - d).length() <= kSameMm;
                if (whole)
                    for (WaterStep &s : item.steps)
                        s.line = {s.line[0] + d, s.line[1] + d};
            }
        }
        line_of(item) = std::move(pts);
        item.handles = std::move(handles);
    });
    // Has to follow the store above, because the crossings are matched on the terrain as it now
    // stands. The index is checked again since the `return` in the lambda leaves only the lambda.
    if (kind == TerrainKind::Profile && index < t.profiles.size())
        terrain::match_profile_crossings(t, index, 1.0);
}

void fix_after_point_removal(std::vector<Road> &roads, TerrainKind kind, std::size_t index,
                             std::size_t b) {
    if (kind != TerrainKind::Road || index >= roads.size())
        return;
    Road &r = roads[index];
    // The held heights may be fewer than the points, so there may be nothing to erase for this
    // one.
    if (b < r.heights.size())
        r.heights.erase(r.heights.begin() + static_cast<std::ptrdiff_t>(b));
    const auto has = [&](std::size_t s) {
        return std::find(r.bridges.begin(), r.bridges.end(), s) != r.bridges.end();
    };
    // Segment s runs from point s to s + 1, so removing b merges segments b - 1 and b. This must
    // be read before the list is renumbered. Bridges {2} with b = 2 become {1}; bridges {1, 3}
    // become {1, 2}.
    const bool joined_bridge = b >= 1 && (has(b - 1) || has(b));
    // Segment b goes first, otherwise the old b + 1, renumbered to b, would stand beside it.
    std::erase(r.bridges, b);
    for (std::size_t &s : r.bridges)
        if (s > b)
            --s;
    if (joined_bridge && !has(b - 1)) {
        r.bridges.push_back(b - 1);
        std::sort(r.bridges.begin(), r.bridges.end());
    }
}

void fix_after_point_insertion(std::vector<Road> &roads, TerrainKind kind, std::size_t index,
                               std::size_t b) {
    if (kind != TerrainKind::Road || index >= roads.size())
        return;
    Road &r = roads[index];
    if (!r.heights.empty()) {
        // The new point is expected to be in `points` already, so one less is the old count. Short
        // height lists are filled up to it before inserting, which puts the empty entry at the
        // right point: with four points now, one height and b = 1, the list grows to three and the
        // gap goes in at index 2.
        const std::size_t before = r.points.empty() ? 0 : r.points.size() - 1;
        if (r.heights.size() < before)
            r.heights.resize(before);
        r.heights.insert(r.heights.begin() + static_cast<std::ptrdiff_t>(std::min(b + 1, r.heights.size())),
                         std::nullopt);
    }
    // Looked up before the renumbering. Segment b keeps its number as the first half and b + 1 is
    // added as the second: bridges {1, 2} split at b = 1 become {1, 3}, then {1, 2, 3}.
    const bool split_bridge = std::find(r.bridges.begin(), r.bridges.end(), b) != r.bridges.end();
    for (std::size_t &s : r.bridges)
        if (s > b)
            ++s;
    if (split_bridge) {
        r.bridges.push_back(b + 1);
        std::sort(r.bridges.begin(), r.bridges.end());
    }
}

namespace terrain_edit {

std::array<Vec2, 4> segment_bezier(const std::vector<Vec2> &points, const std::vector<Handles> &handles,
                                   std::size_t i) {
    // Wraps from the last point to the first for closed outlines. Handles are offsets from their
    // own point, so two zero handles put the inner control points on the ends and the segment is
    // straight.
    const std::size_t j = (i + 1) % points.size();
    return {points[i], points[i] + handles[i].ahead, points[j] + handles[j].back, points[j]};
}

std::optional<TerrainShape> pick_shape(const Terrain &t, const view::Mapping &m, view::ScreenPoint p) {
    std::optional<TerrainShape> line_hit, area_hit;
    float best_line = 0;
    double best_area = 0;
    std::vector<view::ScreenPoint> screen;
    const Vec2 plan = view::to_plan(m, p);
    // Scores one shape as a line and, for the area kinds, as an area too. Both comparisons are
    // strict, so the order of the calls below settles ties.
    const auto visit = [&](TerrainKind kind, std::size_t index, const std::vector<Vec2> &pts,
                           const std::vector<Handles> &handles, bool closed, double half_width) {
        const std::vector<Vec2> poly = terrain::outline_polyline(pts, handles, closed);
        screen.clear();
        for (Vec2 q : poly)
            screen.push_back(view::to_screen(m, q));
        float d = terrain_edit::screen_distance(screen, p, closed);
        // Measures from the road's edge: 40 mm wide at zoom 0.5 is 10 screen points to each side,
        // so a pointer 14 from the centre line is 4 away. Anywhere on the road the distance is 0.
        if (half_width > 0)
            d = std::max(0.0f, d - static_cast<float>(half_width * double{m.zoom}));
        if (d <= kPickPx && (!line_hit || d < best_line)) {
            line_hit = TerrainShape{kind, index};
            best_line = d;
        }
        // The smallest area wins, so a pond inside a forest can still be picked.
        if (is_area(kind) && outline_contains(poly, plan)) {
            const double a = polygon_area(poly);
            if (!area_hit || a < best_area) {
                area_hit = TerrainShape{kind, index};
                best_area = a;
            }
        }
    };
    for (std::size_t i = 0; i < t.points.size(); ++i)
        visit(TerrainKind::Point, i, {Vec2{t.points[i].x, t.points[i].y}}, {}, false, 0);
    // Starts at 1 because height points have no line list, and relies on `Profile` staying the
    // last enumerator.
    for (std::uint8_t k = 1; k <= static_cast<std::uint8_t>(TerrainKind::Profile); ++k) {
        const auto kind = static_cast<TerrainKind>(k);
        with_list(t, kind, [&](const auto &list) {
            for (std::size_t i = 0; i < list.size(); ++i) {
                const auto &item = list[i];
                double half = 0;
                if constexpr (std::is_same_v<std::decay_t<decltype(item)>, Road>)
                    half = item.width_mm / 2;
                if constexpr (std::is_same_v<std::decay_t<decltype(item)>, Contour>) {
                    // The outline drops a closed contour's repeated point;
                    // its line is the same either way.
                    visit(kind, i, item.points, item.handles, false, 0);
                } else {
                    visit(kind, i, line_of(item), item.handles, closed_as_stored(item), half);
                }
            }
        });
    }
    // A line in reach wins over an area, even when the pointer lies inside that area.
    return line_hit ? line_hit : area_hit;
}

std::optional<TerrainShape> pick_shape(const Editor &ed, Vec2 screen) {
    const std::optional<Terrain> &t = ed.layout().terrain;
    if (!t)
        return std::nullopt;
    return pick_shape(*t, mapping_of(ed), screen_point(screen));
}

std::optional<TerrainShape> HoverPick::under(const Editor &ed, Vec2 screen) {
    const view::Mapping m = mapping_of(ed);
    // The layout's address is only compared, never followed. A change to the terrain is noticed
    // through the revision, so an edit that leaves it unchanged would keep the old answer.
    const Asked now{&ed.layout(), ed.core_state().layout_revision, m.pan, m.zoom, m.origin,
                    screen};
    // `asked_` starts empty, so the first call always picks. A result of no shape is kept as well
    // and not searched for again.
    if (asked_ != now) {
        shape_ = pick_shape(ed, screen);
        asked_ = now;
    }
    return shape_;
}

PointPick pick_point(const Terrain &t, const view::Mapping &m, view::ScreenPoint p, TerrainShape shape) {
    PointPick pick;
    const std::optional<ShapeOutline> o = shape_outline(t, shape.index, shape.kind);
    if (!o)
        return pick;
    std::optional<float> best;
    const auto consider = [&](Vec2 at, float bonus, PointPick candidate) {
        const float d = px_between(view::to_screen(m, at), p);
        // Written as a negation so that a NaN distance is rejected too.
        if (!(d <= kPickPx))
            return;
        // The bonus lifts points over handles: a point 7 away scores -1 and beats a handle 1 away,
        // which scores 1.
        const float score = d - bonus;
        if (!best || score < *best) {
            best = score;
            pick = candidate;
        }
    };
    const std::size_t n = std::min(o->points.size(), o->handles.size());
    for (std::size_t i = 0; i < n; ++i) {
        const Handles &h = o->handles[i];
        // A zero handle lies on its point and is not offered for picking.
        if (h.back.length() > terrain::kZeroHandleMm)
            consider(o->points[i] + h.back, 0, PointPick{2, 0, i, 0});
        if (h.ahead.length() > terrain::kZeroHandleMm)
            consider(o->points[i] + h.ahead, 0, PointPick{2, 1, i, 0});
    }
    for (std::size_t i = 0; i < o->points.size(); ++i)
        consider(o->points[i], kPickPx, PointPick{1, 0, i, 0});
    // The index is known to be in range here, as `shape_outline` returned an outline for it.
    // Outline points were considered first, so they win a tie with a step end.
    if (shape.kind == TerrainKind::Water)
        for (std::size_t s = 0; s < t.waters[shape.index].steps.size(); ++s)
            for (std::size_t e = 0; e < 2; ++e)
                consider(t.waters[shape.index].steps[s].line[e], kPickPx, PointPick{3, 0, s, e});
    return pick;
}

PointPick pick_point(const Editor &ed, Vec2 screen, TerrainShape shape) {
    const std::optional<Terrain> &t = ed.layout().terrain;
    if (!t)
        return {};
    return pick_point(*t, mapping_of(ed), screen_point(screen), shape);
}

std::optional<std::pair<ShapeOutline, std::size_t>> insert_on_line(const ShapeOutline &o, Vec2 p,
                                                                   double reach_mm) {
    const std::size_t n = o.points.size();
    if (n < 2 || o.handles.size() < n)
        return std::nullopt;
    // With only two points the way back would run over the same pair, so it counts as one segment.
    const std::size_t segments = o.closed && n > 2 ? n : n - 1;
    std::optional<std::size_t> seg;
    double best = std::numeric_limits<double>::infinity(), best_t = 0;
    for (std::size_t i = 0; i < segments; ++i) {
        const std::array<Vec2, 4> c = segment_bezier(o.points, o.handles, i);
        // Tests 65 places per segment; the new point lands on the nearest of them, not on the
        // exact foot of the perpendicular.
        for (int j = 0; j <= 64; ++j) {
            const double t = j / 64.0;
            const double d = (bezier_at(c, t) - p).length();
            if (d < best) {
                best = d;
                best_t = t;
                seg = i;
            }
        }
    }
    // With steps of 1/64 this turns down just the two end samples, where a point already stands.
    if (!seg || !(best <= reach_mm) || best_t <= 0.001 || best_t >= 0.999)
        return std::nullopt;
    const std::size_t i = *seg, j = (i + 1) % n;
    const std::array<Vec2, 4> c = segment_bezier(o.points, o.handles, i);
    const double t = best_t;
    // De Casteljau split at t: the first half has the control points `c[0]`, a, d, at and the
    // second at, e, cc, `c[3]`.
    const Vec2 a = lerp(c[0], c[1], t), b = lerp(c[1], c[2], t), cc = lerp(c[2], c[3], t);
    const Vec2 d = lerp(a, b, t), e = lerp(b, cc, t);
    const Vec2 at = lerp(d, e, t);
    ShapeOutline out = o;
    Handles fresh;
    // A straight segment must get no handles. Split halfway from 0 to 100, the construction would
    // give d = 25 and e = 75 around 50, that is handles of -25 and 25 on a line that needs none.
    const bool straight = terrain::is_zero(Handles{{}, o.handles[i].ahead}) &&
                          terrain::is_zero(Handles{o.handles[j].back, {}});
    if (!straight) {
        // Only the handles facing this segment change. They are written before the insertion
        // below, which can move point j to another index.
        out.handles[i].ahead = a - c[0];
        out.handles[j].back = cc - c[3];
        fresh = Handles{d - at, e - at};
    }
    out.points.insert(out.points.begin() + static_cast<std::ptrdiff_t>(i + 1), at);
    out.handles.insert(out.handles.begin() + static_cast<std::ptrdiff_t>(i + 1), fresh);
    return std::pair{std::move(out), i + 1};
}

std::optional<std::array<Vec2, 2>> slide_straight_frame(const Layout &l, Vec2 a, Vec2 b, Vec2 delta) {
    const double len = (b - a).length();
    if (!(len >= kSameMm))
        return std::nullopt;
    const Vec2 dir = (b - a) * (1 / len);
    const Vec2 across{-dir.y, dir.x};
    // Keeps just the part of the drag across the line: for (0,0) to (100,0), a drag of (30,20)
    // shifts it by (0,20).
    const Vec2 shift = across * delta.dot(across);
    const Vec2 a2 = a + shift, mid = (a2 + b + shift) * 0.5;
    for (const Board &board : l.boards) {
        const std::vector<Vec2> &ring = board.outline;
        if (!outline_contains(ring, mid))
            continue;
        // Where the moved line crosses the outline, as distances from a2.
        std::vector<double> cuts;
        for (std::size_t k = 0, m = ring.size() - 1; k < ring.size(); m = k++) {
            const Vec2 p = ring[m], q = ring[k];
            const Vec2 e = q - p;
            // Cross product of the line's direction and the edge; close to zero means parallel,
            // with no single crossing to compute.
            const double denom = dir.x * e.y - dir.y * e.x;
            if (std::abs(denom) < 1e-12)
                continue;
            const Vec2 w = p - a2;
            // `dir` has unit length, so s is a distance in mm from a2, while u is the fraction
            // along the edge. An edge owns its start but not its end, so a corner shared by two
            // edges is not counted twice.
            const double s = (w.x * e.y - w.y * e.x) / denom;
            const double u = (w.x * dir.y - w.y * dir.x) / denom;
            if (u >= 0 && u < 1)
                cuts.push_back(s);
        }
        std::sort(cuts.begin(), cuts.end());
        const double at_mid = (mid - a2).dot(dir);
        // Sorted cuts pair up as entry and exit. Of the cuts -50, 20, 60, 200 with the midpoint at
        // 100, the pair 60 to 200 is taken, so the new line may be longer or shorter than the old
        // one. Pairs of 1 mm or less are passed over.
        for (std::size_t k = 0; k + 1 < cuts.size(); k += 2)
            if (cuts[k + 1] - cuts[k] > 1 && cuts[k] <= at_mid && at_mid <= cuts[k + 1])
                return std::array<Vec2, 2>{a2 + dir * cuts[k], a2 + dir * cuts[k + 1]};
        return std::nullopt;
    }
    return std::nullopt;
}

SnapKind snap_kind(TerrainKind k) {
    switch (k) {
    case TerrainKind::Point:
        return SnapKind::point;
    case TerrainKind::Wall:
        return SnapKind::wall;
    case TerrainKind::Contour:
        return SnapKind::contour;
    case TerrainKind::Water:
        return SnapKind::water;
    case TerrainKind::Forest:
        return SnapKind::forest;
    case TerrainKind::Road:
        return SnapKind::road;
    case TerrainKind::Square:
        return SnapKind::square;
    case TerrainKind::Cover:
        return SnapKind::cover;
    case TerrainKind::Profile:
        return SnapKind::profile;
    }
    return SnapKind::point;
}

double road_steepest_pct(const HeightField *ground, const Layout &l, const Road &r) {
    if (!ground)
        return 0;
    const std::vector<RoadPathPoint> path = road_path_3d(l, r, *ground);
    // Five steps need six samples.
    if (path.size() < 6)
        return 0;
    double steepest = 0;
    for (std::size_t i = 0; i + 5 < path.size(); ++i) {
        // The grade is the height difference between the ends of the window over the horizontal
        // way along the path, so a bump within a single step is evened out. A change of 3 mm over
        // 50 mm gives 6 percent, uphill or downhill.
        double run = 0;
        for (std::size_t k = i; k < i + 5; ++k)
            run += std::hypot(path[k + 1].x - path[k].x, path[k + 1].y - path[k].y);
        // Samples lying on one spot would divide by zero.
        if (run < 1e-9)
            continue;
        const double pct = std::abs(path[i + 5].z - path[i].z) / run * 100;
        if (pct > steepest)
            steepest = pct;
    }
    return steepest;
}

std::optional<double> road_point_ground_height(const HeightField *ground, const Layout &l, const Road &r,
                                               std::size_t i) {
    if (!ground || i >= r.points.size())
        return std::nullopt;
    const std::vector<RoadPathPoint> path = road_path_3d(l, r, *ground);
    if (path.empty())
        return std::nullopt;
    const Vec2 p = r.points[i];
    // Starts at the first sample, so there is a valid one to read even if no distance compares
    // smaller.
    const RoadPathPoint *best = &path.front();
    double best_d = std::numeric_limits<double>::infinity();
    for (const RoadPathPoint &s : path) {
        const double d = std::hypot(s.x - p.x, s.y - p.y);
        if (d < best_d) {
            best_d = d;
            best = &s;
        }
    }
    // Doubling before rounding gives half millimetres: 12.3 becomes 24.6, then 25, then 12.5.
    return std::round(best->z * 2) / 2;
}

std::uint16_t first_free_port(const Layout &l) {
    // A failed search and an empty list are treated alike.
    const Result<std::vector<std::uint16_t>> ports = next_free_ports(l, 1);
    return ports && !ports->empty() ? ports->front() : std::uint16_t{1};
}

// The texts are built only when the direct comparison says unequal, so equal terrains without a
// NaN skip that work.
bool same_terrain(const Terrain &a, const Terrain &b) {
    // The file's text writes a NaN as null, so it compares NaN-equal.
    return a == b || json::to_text(a, false) == json::to_text(b, false);
}

u64 reseed(u64 seed) {
    // The unsigned arithmetic wraps at 64 bits by definition, and the shift keeps the result below
    // 2^63. The same seed leads to the same next one.
    return (seed * 6364136223846793005ULL + 1442695040888963407ULL) >> 1;
}

} // namespace terrain_edit

} // namespace cv::gui
