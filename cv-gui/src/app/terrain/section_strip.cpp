// The section strip's decisions: its target following the terrain
// selection, the held points of each kind of line, the cut along it (kept
// per target and layout revision), and writing edited points back as one
// undo step.

#include "app/terrain/section_strip.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/canvas/tools/canvas_input.hpp"
#include "app/core/editor.hpp"
#include "app/terrain/plan_caches.hpp"
#include "app/terrain/terrain_state.hpp"
#include "app/terrain/terrain_tool.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/polygon.hpp"
#include "cv/layout/terrain/defaults.hpp"
#include "cv/layout/terrain/drivable.hpp"
#include "cv/layout/terrain/flatten.hpp"
#include "cv/layout/terrain/height_field.hpp"
#include "cv/layout/terrain/line_tests.hpp"
#include "cv/layout/terrain/outline.hpp"
#include "cv/layout/terrain/profile_geometry.hpp"
#include "cv/layout/terrain/ray_cast.hpp"
#include "cv/layout/terrain/road_path.hpp"
#include "cv/layout/terrain/track_samples.hpp"

namespace cv::gui {

namespace {

// Tolerance for telling an edited value from an unchanged one: commit_strip_points uses it on
// heights, remove_selected_strip_point on distances. It absorbs floating-point noise without
// swallowing a real edit.
constexpr double kSameAt = 1e-6;   // mm: the same distance or height
constexpr double kNearPoint = 0.5; // mm: a held point on a mark or crossing
// These must match the numeric values of the terrain selection's kind enum, since
// terrain_selection_of casts that enum to int. Any other number makes sync_strip_target clear the
// strip.
constexpr int kKindWall = 1, kKindRoad = 5, kKindProfile = 8;

// Callers count on one entry more than there are corners: the last is the full perimeter, which
// corner_profile reads as `lengths[j + 1]` on the closing side.
std::vector<double> ring_lengths(const std::vector<Vec2> &outline) {
    return geom::closed_ring_lengths(outline).lengths;
}

// The terrain editor's selection as (index, kind); without one, the
// profile the terrain tool made last stands for it.
std::optional<std::pair<std::size_t, int>> terrain_selection_of(const TerrainState &app) {
    if (app.terrain_selection)
        return std::pair{app.terrain_selection->index, static_cast<int>(app.terrain_selection->kind)};
    if (app.strip_profile)
        return std::pair{*app.strip_profile, kKindProfile};
    return std::nullopt;
}

// Finds the polyline to cut, or none when the index is stale. Profiles and walls come from the
// flattened terrain, while a road is built as a 3-D path over the ground, so it needs a height
// field. `road_path` is filled for roads alone, with one entry per returned point; section_view
// relies on that pairing when it reads the heights back.
std::optional<std::vector<Vec2>> target_line(const Layout &l, const terrain::FlatTerrain *flat,
                                             const StripTarget &t, const HeightField *ground,
                                             std::vector<RoadPathPoint> *road_path) {
    switch (strip_kind(t)) {
    case StripKind::Profile: {
        const std::size_t i = strip_index(t);
        if (!flat || i >= flat->get().profiles.size())
            return std::nullopt;
        return flat->get().profiles[i].points;
    }
    case StripKind::Wall: {
        const std::size_t i = strip_index(t);
        if (!flat || i >= flat->get().walls.size())
            return std::nullopt;
        return flat->get().walls[i].points;
    }
    case StripKind::Road: {
        const std::size_t i = strip_index(t);
        if (!l.terrain || i >= l.terrain->roads.size() || !ground)
            return std::nullopt;
        *road_path = road_path_3d(l, l.terrain->roads[i], *ground);
        // A single point has no direction or length to cut along.
        if (road_path->size() <= 1)
            return std::nullopt;
        std::vector<Vec2> pts;
        for (const RoadPathPoint &p : *road_path)
            pts.push_back(Vec2{p.x, p.y});
        return pts;
    }
    case StripKind::Edge: {
        const BoardEdge &e = std::get<BoardEdge>(t);
        if (e.board >= l.boards.size())
            return std::nullopt;
        // The whole ring is returned whichever side is picked. The side only chooses the window
        // that at_field works out later.
        return geom::closed_ring_lengths(l.boards[e.board].outline).points;
    }
    }
    return std::nullopt;
}

} // namespace

StripKind strip_kind(const StripTarget &t) {
    // Reordering either the variant or the enum alone would silently turn one kind into another.
    return static_cast<StripKind>(t.index());
}

std::size_t strip_index(const StripTarget &t) {
    return std::visit(
        [](const auto &v) -> std::size_t {
            // A board edge has no `index` member, so the branch must be resolved at compile time.
            // The side is dropped here; code that needs it reads the BoardEdge itself.
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, BoardEdge>)
                return v.board;
            else
                return v.index;
        },
        t);
}

void StripState::set_target(std::optional<StripTarget> t) {
    // The comparison has to come before the assignment. Setting the same target again keeps the
    // selection and drag alive, while another side of the same board counts as a new target
    // because `side` takes part in the equality.
    if (t != target) {
        point_selected = false;
        dragging = false;
        stretch_picked = false;
    }
    target = std::move(t);
}

std::vector<ProfilePoint> corner_heights(const Board &b) {
    std::vector<ProfilePoint> out;
    if (b.outline.empty())
        return out;
    const std::vector<double> lengths = ring_lengths(b.outline);
    for (std::size_t k = 0; k < b.outline.size(); ++k) {
        // `edge_z_mm` may be shorter than the outline and may hold unset entries; both cases fall
        // back to the board's own height.
        const double h = k < b.edge_z_mm.size() && b.edge_z_mm[k] ? *b.edge_z_mm[k] : b.z_mm;
        out.push_back(ProfilePoint{lengths[k], h});
    }
    return out;
}

// Rewrites per-corner heights as a point list along the perimeter, with the points in between on
// the straight slope of their side. A side from 0 to 300 mm whose corners stand at 0 and 30 gives
// 0, 10 and 20 mm at distances 0, 100 and 200; its far corner is the first point of the next side.
CornerProfile corner_profile(const Board &b) {
    CornerProfile out;
    const std::size_t n = b.outline.size();
    if (n == 0)
        return out;
    const std::vector<double> lengths = ring_lengths(b.outline);
    const std::vector<ProfilePoint> corners = corner_heights(b);
    for (std::size_t j = 0; j < n; ++j) {
        // The height wraps back to corner 0 on the last side, but the distance must not:
        // `lengths[j + 1]` there is the perimeter, so the points keep rising along the ring.
        const double h0 = corners[j].height_mm, h1 = corners[(j + 1) % n].height_mm;
        for (const double f : {0.0, 1.0 / 3.0, 2.0 / 3.0})
            out.points.push_back(ProfilePoint{lengths[j] + f * (lengths[j + 1] - lengths[j]),
                                              h0 + f * (h1 - h0)});
    }
    // Side numbers at or beyond the corner count are ignored, as they would read past the end of
    // `lengths`.
    for (const std::size_t s : b.free_sides)
        if (s < n)
            out.free_spans.push_back({lengths[s], lengths[s + 1]});
    return out;
}

double drag_distance(const std::vector<ProfilePoint> &points, std::size_t index, double pointer_at,
                     double x0, double x1, double end, bool edge) {
    // An index past the list stands for a point not held yet, so the pointer's own distance serves
    // as its present place.
    const double at = index < points.size() ? points[index].at_mm : pointer_at;
    // On a board edge the neighbours set no limit, so a point there may be dragged past another
    // one. Elsewhere, with points at 100, 200 and 300, the middle one can go from 101 to 299.
    double lo = !edge && index > 0 && index - 1 < points.size() ? points[index - 1].at_mm + 1 : 0;
    double hi = !edge && index + 1 < points.size() ? points[index + 1].at_mm - 1 : end;
    lo = std::max(lo, x0);
    hi = std::min(hi, x1);
    // Neighbours closer than 2 mm leave no room: the point stays where it is.
    if (!(lo <= hi) || !std::isfinite(pointer_at))
        return at;
    // Rounds to the nearest 0.5 mm after clamping. That shifts the point by at most 0.25 mm, so
    // the 1 mm gap to a neighbour shrinks to no less than 0.75 mm and the order holds.
    return std::round(2 * std::clamp(pointer_at, lo, hi)) / 2;
}

std::optional<double> tunnel_shortfall(const std::vector<SectionSample> &ground, double at_mm,
                                       double top_mm) {
    // The binary search needs the samples sorted by distance. It finds the first sample at or
    // beyond `at_mm`; the one before it is the other end of the interpolation.
    const auto next = std::lower_bound(ground.begin(), ground.end(), at_mm,
                                       [](const SectionSample &s, double d) { return s.at_mm < d; });
    // Outside the sampled range, or with no samples, there is no answer. A distance exactly on the
    // first sample is still accepted.
    if (next == ground.end() || (next == ground.begin() && next->at_mm > at_mm))
        return std::nullopt;
    const SectionSample &b = *next;
    // On the first sample both ends are the same one, which makes the span 0; the test below then
    // avoids dividing by it.
    const SectionSample &a = next == ground.begin() ? *next : *(next - 1);
    if (!a.height_mm || !b.height_mm)
        return std::nullopt;
    const double span = b.at_mm - a.at_mm;
    const double f = span > 0 ? std::clamp((at_mm - a.at_mm) / span, 0.0, 1.0) : 0.0;
    const double z = *a.height_mm + f * (*b.height_mm - *a.height_mm);
    // With ground at 40 mm at distance 0 and 60 mm at distance 10, distance 5 has 50 mm. A tunnel
    // top at 70 then lacks 20 mm, while a top at 50.4 lacks 0.4 and gives no warning.
    const double lack = top_mm - z;
    if (lack > 0.5)
        return lack;
    return std::nullopt;
}

std::vector<ProfilePoint> hold_points(const std::vector<SectionSample> &ground, double length_mm) {
    std::vector<ProfilePoint> out;
    // Written as a negation so that a length that is not a number is refused as well.
    if (ground.empty() || !(length_mm > 0))
        return out;
    // Rounding the count up keeps each gap at 200 mm or less: 450 mm gives 3 intervals, so points
    // at 0, 150, 300 and 450.
    const std::size_t n = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(length_mm / 200)));
    for (std::size_t k = 0; k <= n; ++k) {
        const double d = static_cast<double>(k) * length_mm / static_cast<double>(n);
        // Takes the first sample at or beyond `d`. If rounding puts the last `d` slightly past the
        // final sample, the final sample is used.
        auto it = std::find_if(ground.begin(), ground.end(),
                               [d](const SectionSample &s) { return s.at_mm >= d; });
        std::size_t hi = it == ground.end() ? ground.size() - 1 : static_cast<std::size_t>(it - ground.begin());
        // Starting from the second sample gives the first position a real pair to interpolate
        // between. With a single sample the next test brings the index back to 0, and both ends
        // are that sample.
        hi = std::max<std::size_t>(hi, 1);
        if (hi >= ground.size())
            hi = ground.size() - 1;
        const SectionSample &b = ground[hi];
        const SectionSample &a = ground[hi > 0 ? hi - 1 : 0];
        if (!a.height_mm || !b.height_mm)
            continue;
        const double span = b.at_mm - a.at_mm;
        const double f = span != 0 ? std::clamp((d - a.at_mm) / span, 0.0, 1.0) : 0.0;
        const double z = *a.height_mm + f * (*b.height_mm - *a.height_mm);
        out.push_back(ProfilePoint{d, std::round(2 * z) / 2});
    }
    return out;
}

// Thins dense track samples into a list that can be edited by hand. Samples every 20 mm from 0 to
// 240 leave points at 0, 100, 200 and 240. Only heights are rounded, so the spacing is measured on
// true distances.
std::vector<ProfilePoint> track_beside_points(const std::vector<ProfilePoint> &samples) {
    auto rounded = [](const ProfilePoint &p) { return ProfilePoint{p.at_mm, std::round(2 * p.height_mm) / 2}; };
    std::vector<ProfilePoint> out;
    const ProfilePoint *last = nullptr;
    for (const ProfilePoint &s : samples) {
        if (!std::isfinite(s.at_mm) || !std::isfinite(s.height_mm))
            continue;
        // Remembered even when the sample is not kept, so that the end of the track can be added
        // after the loop.
        last = &s;
        if (out.empty() || s.at_mm >= out.back().at_mm + 100)
            out.push_back(rounded(s));
    }
    // A non-null `last` means `out` has an entry, because the first finite sample is kept without
    // a distance test.
    if (last && last->at_mm > out.back().at_mm + 10)
        out.push_back(rounded(*last));
    return out;
}

std::vector<std::string> profile_conflict_texts(const Terrain &t, std::size_t i) {
    std::vector<std::string> out;
    // Each mismatch names two profiles, and profile i may be either of them, so the heights are
    // swapped to fit. For a mismatch of profile 0 at 30 mm and profile 2 at 45 mm, asking for i =
    // 2 gives "mine" 45, "theirs" 30 and the number 1, counted from 1 for display.
    for (const ProfileMismatch &m : terrain::profile_mismatches(t)) {
        if (m.first != i && m.second != i)
            continue;
        const bool first = m.first == i;
        const std::size_t other = first ? m.second : m.first;
        out.push_back(i18n::tr("strip-conflict",
                               {{"n", std::to_string(other + 1)},
                                {"mine", i18n::fmt_decimal(first ? m.first_mm : m.second_mm, 0)},
                                {"theirs", i18n::fmt_decimal(first ? m.second_mm : m.first_mm, 0)}}));
    }
    return out;
}

// The order of the entries matters: snap_strip_height keeps the earlier of two equally near
// heights, so track goes before walls, water and roads.
std::vector<StripSnap> strip_snaps(const SectionView &v, const StripTarget &target, bool framed) {
    std::vector<StripSnap> out;
    for (const SectionTrack &t : v.base.tracks) {
        if (t.kind == TrackSampleKind::bridge)
            continue;
        // For a tunnel the useful height is the ground that just covers it. Rail base 100, portal
        // 60 and shell 3 snap at 163 when framed, at 160 otherwise.
        const double h = t.kind == TrackSampleKind::tunnel
                             ? t.height_mm + v.portal_height + (framed ? v.shell_mm : 0)
                             : t.height_mm;
        out.push_back({t.at_mm - t.half_width_mm, t.at_mm + t.half_width_mm, h});
    }
    for (const SectionWall &w : v.base.walls) {
        // Half-widths of 5 mm turn a crossing at a single distance into a stretch the pointer can
        // meet.
        out.push_back({w.at_mm - 5, w.at_mm + 5, w.high_mm});
        out.push_back({w.at_mm - 5, w.at_mm + 5, w.low_mm});
    }
    for (const SectionWater &w : v.base.waters)
        out.push_back({w.from_mm, w.to_mm, w.level_mm});
    // The target road is left out because its own height would otherwise pull a dragged point back
    // to where it already is.
    const bool road = strip_kind(target) == StripKind::Road;
    for (const SectionRoad &r : v.base.roads)
        if (!(road && r.road == strip_index(target)))
            out.push_back({r.from_mm, r.to_mm, r.height_mm});
    if (strip_kind(target) == StripKind::Wall)
        for (const ProfilePoint &p : v.track_beside)
            out.push_back({p.at_mm - 5, p.at_mm + 5, p.height_mm});
    return out;
}

double snap_strip_height(const std::vector<StripSnap> &snaps, double at, double h, double reach_mm,
                         double near_mm) {
    const StripSnap *best = nullptr;
    for (const StripSnap &s : snaps) {
        // Both tests are negated comparisons, so a snap with a value that is not a number is
        // skipped rather than chosen.
        if (!(at >= s.from_mm - reach_mm && at <= s.to_mm + reach_mm) ||
            !(std::abs(s.height_mm - h) <= near_mm))
            continue;
        if (!best || std::abs(s.height_mm - h) < std::abs(best->height_mm - h))
            best = &s;
    }
    // With `near_mm` 5 and snaps at 50 and 54, a height of 53 becomes 54. With no snap in reach,
    // 53.3 becomes 53.5.
    return best ? best->height_mm : std::round(2 * h) / 2;
}

std::vector<std::array<double, 2>> free_stretches(const Board &b, double perimeter) {
    std::vector<std::array<double, 2>> out;
    if (!(perimeter > 0) || !std::isfinite(perimeter))
        return out;
    for (const std::array<double, 2> &span : b.free_spans) {
        if (!std::isfinite(span[0]) || !std::isfinite(span[1]))
            continue;
        // A reversed pair is put in order, so it does not mean a stretch across the start. Such a
        // stretch has to be given with an end beyond the perimeter or a start below 0.
        const double lo = std::min(span[0], span[1]), hi = std::max(span[0], span[1]);
        if (hi - lo >= perimeter) {
            out.push_back({0, perimeter});
            continue;
        }
        // The inner fmod keeps the sign of a negative start, so the perimeter is added and the
        // remainder taken again. On a perimeter of 1000, the span -100 to 50 starts at 900 and
        // ends at 1050, which is split into 900 to 1000 and 0 to 50.
        const double from = std::fmod(std::fmod(lo, perimeter) + perimeter, perimeter);
        const double to = from + (hi - lo);
        if (to <= perimeter) {
            out.push_back({from, to});
        } else {
            out.push_back({from, perimeter});
            out.push_back({0, to - perimeter});
        }
    }
    // Added beside the single stretches, not in place of them, so entries may overlap; callers
    // should not add up their lengths.
    if (b.free_edge)
        out.push_back({0, perimeter});
    return out;
}

std::vector<std::array<double, 2>> cut_stretch(const std::vector<std::array<double, 2>> &spans,
                                               double from, double to) {
    std::vector<std::array<double, 2>> out;
    for (const std::array<double, 2> &s : spans) {
        const double a = s[0], b = s[1];
        // Entries that lie clear of the cut, and reversed ones, pass through unchanged.
        if (to < a || a > b || from > b) {
            out.push_back(s);
            continue;
        }
        // Up to two pieces survive. Cutting 200 to 300 out of 100 to 500 leaves 100 to 200 and 300
        // to 500; cutting 0 to 600 leaves nothing.
        if (from > a)
            out.push_back({a, from});
        if (to < b)
            out.push_back({to, b});
    }
    return out;
}

AtField at_field(const StripTarget &target, const SectionView &v, double at_mm) {
    AtField f;
    f.end = v.length;
    if (const BoardEdge *e = std::get_if<BoardEdge>(&target); e && e->side < v.marks.size()) {
        f.start = v.marks[e->side];
        // The marks hold one distance per corner with no closing entry, so the last side ends at
        // the full length.
        f.end = e->side + 1 < v.marks.size() ? v.marks[e->side + 1] : v.length;
    }
    // Corner 0 lies at distance 0 but also ends the last side. On a ring of 1000 mm whose last
    // side starts at 900, a point at 0 is shown at 1000, inside that side's range.
    f.at = at_mm < f.start - kNearPoint && v.closed ? at_mm + v.length : at_mm;
    // Corner 0 is also tested one full length further on, to match a point that was just moved to
    // the end of the last side. Points on profiles, walls and roads count as movable.
    f.movable = std::none_of(v.marks.begin(), v.marks.end(), [&](double m) {
        return strip_kind(target) == StripKind::Edge &&
               (std::abs(m - f.at) <= kNearPoint || std::abs(m + v.length - f.at) <= kNearPoint);
    });
    return f;
}

const char *lock_text_key(FixedPointKind k) {
    switch (k) {
    case FixedPointKind::track:
        return "strip-lock-track";
    case FixedPointKind::wall:
        return "strip-lock-wall";
    case FixedPointKind::water:
        return "strip-lock-water";
    case FixedPointKind::square:
        return "strip-lock-square";
    case FixedPointKind::contour: // a flat contour holds a plateau
        return "strip-lock-plateau";
    case FixedPointKind::board_edge:
        return "strip-lock-edge";
    }
    // Reached by a kind without a case above, which then gets the track text.
    return "strip-lock-track";
}

std::optional<double> parse_strip_length(std::string_view text) {
    const std::optional<double> v = i18n::parse_length(text);
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    return v;
}

// ---- the strip's state ------------------------------------------------------------------

namespace ground {

// Acts on changes of the selection, not on the selection itself. A board edge picked with
// strip_edge_click therefore stays while the same terrain item remains selected, and a target
// dropped as invalid is not set again until the selection changes.
void sync_strip_target(TerrainState &ts, const Layout &l) {
    StripState &strip = ts.strip;
    const std::optional<std::pair<std::size_t, int>> sel = terrain_selection_of(ts);
    if (!sel) {
        // Forgetting the old selection while keeping the target means that picking the same item
        // again later counts as a change and brings its strip back.
        strip.last_selection.reset();
    } else if (sel != strip.last_selection) {
        strip.last_selection = sel;
        switch (sel->second) {
        case kKindWall:
            strip.set_target(WallLine{sel->first});
            break;
        case kKindRoad:
            strip.set_target(RoadLine{sel->first});
            break;
        case kKindProfile:
            strip.set_target(ProfileLine{sel->first});
            break;
        default:
            strip.set_target(std::nullopt);
        }
    }
    if (!strip.target)
        return;
    // Checked on every call, as an undo or a deletion may have shortened the list the index points
    // into.
    const std::size_t i = strip_index(*strip.target);
    bool valid = false;
    switch (strip_kind(*strip.target)) {
    case StripKind::Profile:
        valid = l.terrain && i < l.terrain->profiles.size();
        break;
    case StripKind::Wall:
        valid = l.terrain && i < l.terrain->walls.size();
        break;
    case StripKind::Road:
        valid = l.terrain && i < l.terrain->roads.size() && l.terrain->roads[i].points.size() >= 2;
        break;
    case StripKind::Edge: {
        const BoardEdge &e = std::get<BoardEdge>(*strip.target);
        // Fewer than three corners enclose no outline, and the side number must still name one of
        // the corners.
        valid = e.board < l.boards.size() && l.boards[e.board].outline.size() >= 3 &&
                e.side < l.boards[e.board].outline.size();
        break;
    }
    }
    if (!valid)
        strip.set_target(std::nullopt);
}

// For a road this works only after section_view has cached that same road, since the distances of
// its points come from the cut; otherwise the list is empty. A true flag means the points were
// derived from corner heights and are not stored as an edge profile.
std::pair<std::vector<ProfilePoint>, bool> strip_points(const TerrainState &ts, const Layout &l,
                                                        StripKind kind, std::size_t index,
                                                        bool wall_foot) {
    const StripState &strip = ts.strip;
    switch (kind) {
    case StripKind::Profile:
        if (l.terrain && index < l.terrain->profiles.size())
            return {l.terrain->profiles[index].heights, false};
        break;
    case StripKind::Wall:
        if (l.terrain && index < l.terrain->walls.size()) {
            const Wall &w = l.terrain->walls[index];
            return {wall_foot ? w.foot : w.top, false};
        }
        break;
    case StripKind::Road: {
        if (!l.terrain || index >= l.terrain->roads.size() || !strip.cache ||
            strip.cache->target != StripTarget{RoadLine{index}})
            break;
        const Road &r = l.terrain->roads[index];
        const SectionView &v = strip.cache->view;
        std::vector<ProfilePoint> out;
        // Marks are made in the order of the road's points, so entry k belongs to point k in both
        // lists.
        for (std::size_t k = 0; k < r.points.size() && k < v.marks.size(); ++k) {
            const double at = v.marks[k];
            std::optional<double> h = k < r.heights.size() ? r.heights[k] : std::nullopt;
            // A road point without a held height shows the height of the road's centre line there.
            // commit_strip_points compares against these shown values to leave such points free.
            if (!h)
                h = terrain::interpolate_points(v.road_profile, at, true);
            out.push_back(ProfilePoint{at, h.value_or(0)});
        }
        return {out, false};
    }
    case StripKind::Edge:
        if (index < l.boards.size()) {
            const Board &b = l.boards[index];
            if (!b.edge_profile.empty())
                return {b.edge_profile, false};
            return {corner_heights(b), true};
        }
        break;
    }
    return {{}, false};
}

std::optional<SectionView> section_view(TerrainState &ts, Editor &ed, const StripTarget &target) {
    StripState &strip = ts.strip;
    const std::uint64_t layout_revision = ed.core_state().layout_revision;
    // Every change that affects the cut has to raise the layout revision, or an old view is
    // returned. A failed cut is not stored and is tried again on the next call.
    if (strip.cache && strip.cache->target == target && strip.cache->revision == layout_revision)
        return strip.cache->view;
    const Layout &l = ed.layout();
    const HeightField *ground = ground_field(ed.terrain_caches(), ed);
    // Lets a board edge be cut in a layout without terrain. target_line gets a null pointer in
    // that case, so profile and wall targets still fail cleanly.
    const Terrain empty;
    const terrain::FlatTerrain flat(l.terrain ? *l.terrain : empty);
    std::vector<RoadPathPoint> road_path;
    std::optional<std::vector<Vec2>> line = target_line(l, l.terrain ? &flat : nullptr, target, ground,
                                                        &road_path);
    if (!line || line->size() < 2)
        return std::nullopt;
    SectionView v;
    v.line = std::move(*line);
    const std::vector<double> lengths = geom::cumulative_lengths(v.line);
    v.length = lengths.back();
    if (!(v.length > 0))
        return std::nullopt;
    // Aims at 600 intervals but keeps the step between 2 and 20 mm: a 3000 mm line is sampled
    // every 5 mm, a 600 mm line every 2 mm and a 20 m line every 20 mm.
    const double step = std::clamp(v.length / 600, 2.0, 20.0);
    v.base = section_along(l, v.line, ground, step);
    v.portal_height = default_portal_size(l).second;
    v.shell_mm = l.settings.effective_construction().shell_thickness_mm;
    const double intervals = std::ceil(v.length / step);
    // Casting a double too large for size_t is undefined, hence the test first. The minus 1 keeps
    // `samples + 1` from wrapping to 0.
    v.samples = intervals >= static_cast<double>(std::numeric_limits<std::size_t>::max())
                    ? std::numeric_limits<std::size_t>::max() - 1
                    : std::max<std::size_t>(1, static_cast<std::size_t>(intervals));
    std::vector<SectionLinePoint> pts;
    pts.reserve(v.samples + 1);
    for (std::size_t i = 0; i <= v.samples; ++i) {
        // Spreads the samples evenly so that the last one falls on the end of the line. At 1001 mm
        // there are 501 intervals of just under 2 mm.
        const double d = static_cast<double>(i) * v.length / static_cast<double>(v.samples);
        const auto [p, dir] = geom::point_at_distance(v.line, lengths, d);
        pts.push_back(SectionLinePoint{p.x, p.y, d, dir.x, dir.y});
    }
    switch (strip_kind(target)) {
    case StripKind::Wall: {
        const Wall &w = flat.get().walls[strip_index(target)];
        // Reaches past half the wall's thickness and half a ground cell, so that each side's
        // height is read beyond the wall's own body.
        const double reach = wall_thickness_mm(l, w) / 2 + (ground ? ground->cell_mm / 2 : 5.0);
        const std::vector<std::vector<TrackSample>> track = track_samples(l, 10);
        // Samples whose track lies on the top's side, less those on the foot's.
        long top_side = 0;
        for (const SectionLinePoint &s : pts) {
            std::optional<double> a, b;
            if (ground) {
                a = ground->height_at(Vec2{s.x + s.dy * reach, s.y - s.dx * reach});
                b = ground->height_at(Vec2{s.x - s.dy * reach, s.y + s.dx * reach});
            }
            const WallHeights h = wall_heights_at(w, s.at_mm);
            // A height held on the wall wins over the ground beside it; 0 is the last resort.
            v.wall_top.push_back(ProfilePoint{s.at_mm, h.top ? *h.top : a.value_or(0)});
            v.wall_foot.push_back(ProfilePoint{s.at_mm, h.foot ? *h.foot : b.value_or(0)});
            v.wall_sides.push_back(WallSides{a, s.at_mm, b});
            // The starting value is the search radius: only track closer than 150 mm can replace
            // it, and after that only nearer track.
            double best = 150;
            std::optional<double> z;
            double across = 0; // towards the top's side
            for (const std::vector<TrackSample> &edge : track)
                for (const TrackSample &t : edge) {
                    const double d = (Vec2{t.x, t.y} - Vec2{s.x, s.y}).length();
                    if (d < best) {
                        best = d;
                        z = t.z;
                        // The sign tells the side: positive towards (dy, -dx), the side of `a`.
                        // For a line running along +x, track 30 mm towards -y gives +30 and counts
                        // for the top.
                        across = (t.x - s.x) * s.dy - (t.y - s.y) * s.dx;
                    }
                }
            if (z) {
                v.track_beside.push_back(ProfilePoint{s.at_mm, *z});
                top_side += across > 0 ? 1 : (across < 0 ? -1 : 0);
            }
        }
        // A tie, or no track at all, counts as the top's side.
        v.track_beside_top = top_side >= 0;
        break;
    }
    case StripKind::Road: {
        const Road &r = l.terrain->roads[strip_index(target)];
        double run = 0;
        for (std::size_t k = 0; k < road_path.size(); ++k) {
            if (k > 0)
                run += (v.line[k] - v.line[k - 1]).length();
            // The distance is measured in plan, so slopes do not lengthen it and it agrees with
            // `lengths`.
            v.road_profile.push_back(ProfilePoint{run, road_path[k].z});
        }
        // The path is finer than the road's own points or differs from them, so each road point is
        // placed at the nearest path vertex. One mark per road point is what lets strip_points
        // pair them by position.
        for (const Vec2 &rp : r.points) {
            std::size_t best = 0;
            for (std::size_t k = 1; k < v.line.size(); ++k)
                if ((v.line[k] - rp).length() < (v.line[best] - rp).length())
                    best = k;
            v.marks.push_back(v.road_profile[best].at_mm);
        }
        break;
    }
    case StripKind::Edge: {
        v.closed = true;
        const Board &b = l.boards[strip_index(target)];
        for (std::size_t k = 0; k < b.outline.size(); ++k)
            v.marks.push_back(lengths[k]);
        Vec2 centroid{};
        for (const Vec2 &c : b.outline)
            centroid = centroid + c;
        centroid = centroid * (1.0 / static_cast<double>(b.outline.size()));
        for (const SectionLinePoint &s : pts) {
            const Vec2 at{s.x, s.y};
            // Looks for the inward side by testing 2 mm to one side and then to the other, so the
            // outline may run either way round. Where neither test lands inside, as can happen at
            // a sharp corner, it points to the mean of the corners; the 1e-9 floor prevents a
            // division by zero there.
            Vec2 normal{s.dy, -s.dx};
            if (!outline_contains(b.outline, at + normal * 2.0)) {
                normal = Vec2{-s.dy, s.dx};
                if (!outline_contains(b.outline, at + normal * 2.0)) {
                    const Vec2 to = centroid - at;
                    normal = to * (1.0 / std::max(to.length(), 1e-9));
                }
            }
            const Vec2 probe = at + normal * 2.0;
            double h = board_edge_height_at(l, probe).value_or(b.z_mm);
            // Along a free stretch the edge follows the ground, read 5 mm inside. If there is none
            // at that spot, the board's edge height stays.
            if (ground && board_free_at(b, probe))
                if (const std::optional<double> g = ground->height_at(at + normal * 5.0))
                    h = *g;
            v.edge_line.push_back(ProfilePoint{s.at_mm, h});
            v.ground_inside.push_back(
                GroundInside{s.at_mm, ground ? ground->height_at(at + normal * 40.0) : std::nullopt});
        }
        break;
    }
    case StripKind::Profile: {
        v.locks = fixed_points_along(l, v.line);
        if (l.terrain)
            for (const ProfileCrossing &c : terrain::profile_crossings(flat.get(), strip_index(target)))
                v.crossings.push_back(c.at_mm);
        const std::size_t i = strip_index(target);
        // Working out the frames covers the whole layout, so it is done only for a profile that
        // has one, and then just its own are kept.
        if (flat.get().profiles[i].frame)
            for (edit::TerrainFrame &f : edit::frames::terrain_frames(l, ground))
                if (f.profile_index == i)
                    v.frames.push_back(std::move(f));
        break;
    }
    }
    // Stored once the view is complete. strip_points reads road marks and heights from here.
    strip.cache = StripSectionCache{target, layout_revision, v};
    return v;
}

void commit_strip_points(const TerrainState &ts, Editor &ed, StripKind kind, std::size_t index,
                         bool wall_foot, std::vector<ProfilePoint> points,
                         const std::string &label) {
    const Layout &l = ed.layout();
    // Wrapping the single command in a batch is what gives the undo step its label.
    auto send = [&](edit::EditCommand c) {
        edit::Batch batch;
        batch.name = label;
        batch.commands.push_back(std::move(c));
        (void)ed.apply(edit::EditCommand(std::move(batch)));
    };
    auto terrain_command = [](Terrain t) {
        edit::SetTerrain c;
        static_cast<Terrain &>(c) = std::move(t);
        return edit::EditCommand(std::move(c));
    };
    if (kind == StripKind::Road) {
        // Read before anything changes, to have the heights the user saw. Only points that differ
        // from them become held: with 10, 12 and 14 shown and 10, 15 and 14 handed in, the second
        // point is held at 15 and the others keep their state, so a height that merely follows the
        // ground is not frozen.
        const std::vector<ProfilePoint> shown = strip_points(ts, l, kind, index, wall_foot).first;
        if (!l.terrain || index >= l.terrain->roads.size())
            return;
        Terrain t = *l.terrain;
        Road &r = t.roads[index];
        // `heights` may be shorter than the point list; growing it with unset entries makes every
        // index below valid.
        r.heights.resize(r.points.size());
        if (points.empty()) {
            // An empty list means letting go of every point of the road.
            r.heights.clear();
        } else {
            for (std::size_t i = 0; i < points.size() && i < shown.size() && i < r.points.size(); ++i)
                if (std::abs(points[i].height_mm - shown[i].height_mm) > kSameAt)
                    r.heights[i] = points[i].height_mm;
        }
        send(terrain_command(std::move(t)));
        return;
    }
    // Comes after the road branch on purpose: road heights are matched to the road's points by
    // position, so their list must stay as it was handed in.
    terrain::normalize_profile_points(points);
    if (kind == StripKind::Edge) {
        if (index >= l.boards.size())
            return;
        Board b = l.boards[index];
        if (b.edge_profile.empty() && !points.empty()) {
            // The first edge profile replaces the corner form of the board's edge. corner_profile
            // reads `free_sides`, so it must run before they are cleared; the free sides live on
            // as stretches. With no points to store, the corner heights are left alone.
            const CornerProfile cp = corner_profile(b);
            b.free_spans.insert(b.free_spans.end(), cp.free_spans.begin(), cp.free_spans.end());
            b.free_sides.clear();
            b.edge_z_mm.clear();
        }
        b.edge_profile = std::move(points);
        send(edit::EditCommand(edit::UpdateBoard{index, std::move(b)}));
        return;
    }
    if (!l.terrain)
        return;
    Terrain t = *l.terrain;
    if (kind == StripKind::Profile) {
        if (index >= t.profiles.size())
            return;
        set_profile_heights(t.profiles[index], std::move(points));
        // Runs after the new heights are in place and on the same terrain copy, so whatever it
        // adjusts belongs to the same undo step. The floor of 1 on the scale keeps a zero from
        // being divided by.
        terrain::match_profile_crossings(t, index, 87.0 / std::max(l.settings.effective_scale(), 1.0));
    } else {
        if (index >= t.walls.size())
            return;
        (wall_foot ? t.walls[index].foot : t.walls[index].top) = std::move(points);
    }
    send(terrain_command(std::move(t)));
}

} // namespace ground

bool release_road_point(Editor &ed, std::size_t road, std::size_t point) {
    const Layout &l = ed.layout();
    if (!l.terrain || road >= l.terrain->roads.size() || point >= l.terrain->roads[road].heights.size() ||
        !l.terrain->roads[road].heights[point])
        return false;
    Terrain t = *l.terrain;
    // Only the entry is emptied; removing it would shift the heights of all later points.
    t.roads[road].heights[point].reset();
    edit::SetTerrain c;
    static_cast<Terrain &>(c) = std::move(t);
    edit::Batch batch;
    batch.name = i18n::tr("strip-remove");
    batch.commands.push_back(edit::EditCommand(std::move(c)));
    return ed.apply(edit::EditCommand(std::move(batch))).ok();
}

namespace ground {

bool strip_edge_click(TerrainState &ts, const Editor &ed, const CanvasInput &in) {
    StripState &strip = ts.strip;
    // A click with Alt or Shift held leaves the strip's target as it is, unlike a plain click away
    // from any edge.
    if (!in.clicked || in.alt || in.shift)
        return false;
    if (const std::optional<std::pair<std::size_t, std::size_t>> edge =
            board_edge_at(ed.layout(), ed.canvas_state(), in.pointer)) {
        strip.set_target(BoardEdge{edge->first, edge->second});
        return true;
    }
    strip.set_target(std::nullopt);
    return false;
}

bool remove_selected_strip_point(TerrainState &ts, Editor &ed) {
    StripState &strip = ts.strip;
    if (!strip.target || !strip.point_selected)
        return false;
    // Cleared before the checks below, so the point is deselected even when it turns out to be
    // held and cannot be removed.
    strip.point_selected = false;
    const StripKind kind = strip_kind(*strip.target);
    const std::size_t index = strip_index(*strip.target);
    const auto [points, from_corners] = strip_points(ts, ed.layout(), kind, index, strip.wall_foot);
    const std::size_t sel = strip.selected_point;
    if (sel >= points.size())
        return false;
    const Layout &l = ed.layout();
    if (kind == StripKind::Road) {
        (void)release_road_point(ed, index, sel);
        // True even when the point held no height, so that the Delete action is not passed on to
        // something else.
        return true;
    }
    const double d = points[sel].at_mm;
    if (const std::optional<SectionView> v = section_view(ts, ed, *strip.target))
        for (const double m : v->marks)
            if (std::abs(m - d) <= kNearPoint)
                return true; // a board corner is held
    std::vector<ProfilePoint> list = from_corners ? corner_profile(l.boards[index]).points : points;
    // Found by distance rather than by the selected index, because the list may be the one from
    // corner_profile, with more points than were shown.
    const auto it = std::find_if(list.begin(), list.end(), [d](const ProfilePoint &p) {
        return std::abs(p.at_mm - d) <= kSameAt;
    });
    if (it != list.end())
        list.erase(it);
    commit_strip_points(ts, ed, kind, index, strip.wall_foot, std::move(list),
                        i18n::tr("strip-remove"));
    return true;
}

} // namespace ground

} // namespace cv::gui
