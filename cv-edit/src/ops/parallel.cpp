#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_set>

#include <fmt/format.h>

#include "checks/grade_parts.hpp"
#include "checks/over_track.hpp"
#include "ops/add_piece.hpp"
#include "ops/connect.hpp"
#include "ops/edit_routines.hpp"
#include "ops/flex.hpp"
#include "cv/layout/edit.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/runs.hpp"

namespace cv::edit::connect {
namespace {

// One step of the run, moved sideways; the geometry runs in the run's direction.
struct OffsetPiece {
    Geometry geometry;
    double near_z = 0;
    double far_z = 0;
    std::string layer; // of the edge it follows
};

struct HeightPoint {
    Vec2 pos;
    double z = 0;
};

Result<OffsetPiece> offset_piece(const Edge &e, bool forward, double s) {
    OffsetPiece out;
    out.near_z = forward ? e.height_a : e.height_b;
    out.far_z = forward ? e.height_b : e.height_a;
    if (const auto *st = std::get_if<Straight>(&e.geometry)) {
        const Vec2 p0 = forward ? st->to : st->from; // reached last
        const Vec2 p1 = forward ? st->from : st->to;
        const Vec2 d = p0 - p1;
        const double len = d.length();
        const Vec2 unit = len > 0 ? d * (1.0 / len) : Vec2{1, 0};
        const Vec2 side{-unit.y, unit.x};
        out.geometry = Straight{p1 + side * s, p0 + side * s};
    } else if (const auto *a = std::get_if<Arc>(&e.geometry)) {
        const double sweep = forward ? a->sweep_deg : -a->sweep_deg;
        const double start = forward ? a->start_deg : a->start_deg + a->sweep_deg + 180.0;
        const double turn = sweep > 0 ? 1.0 : (sweep < 0 ? -1.0 : 0.0);
        const double r = a->radius - turn * s;
        if (r <= 1.0)
            return fail(fmt::format("{}: the parallel track's radius would be {:.0f} mm", e.id, r));
        out.geometry = Arc{a->centre, r, start, sweep};
    } else {
        std::vector<Vec2> pts = std::get<Polyline>(e.geometry).points;
        if (!forward)
            std::reverse(pts.begin(), pts.end());
        out.geometry = Polyline{offset_points(pts, s)};
    }
    return out;
}

struct Counterpart {
    std::string part_no;
    std::size_t port = 0; // the connection point laid at the piece's start
};

// The connection point through which the part runs the way the piece does:
// its road's start when the part turns the same way from there, else its
// end. Parts of one system may turn either way from their first point.
std::size_t entry_port(const tracklib::PartDef &def, double piece_sweep) {
    const tracklib::Road &road = def.roads[0];
    std::size_t anchor = road.a;
    if (const auto *sa = std::get_if<tracklib::SegArc>(&road.segs[0]);
        sa && (sa->sweep_deg < 0) != (piece_sweep < 0))
        anchor = road.b;
    std::size_t port = 0;
    for (std::size_t i = 0; i < def.points.size() && i < anchor; ++i)
        if (def.points[i].connect)
            ++port;
    return port;
}

// The first part of the system with exactly the piece's shape, in the
// solver's order of preference; none for a polyline.
std::optional<Counterpart> counterpart(const tracklib::Library &lib, std::string_view system,
                                       const Geometry &g) {
    if (std::holds_alternative<Polyline>(g))
        return std::nullopt;
    const tracklib::SystemFile *file = lib.system(system);
    if (!file)
        return std::nullopt;
    std::vector<const tracklib::PartEntry *> parts;
    for (const tracklib::PartEntry &p : file->parts)
        parts.push_back(&p);
    std::stable_sort(parts.begin(), parts.end(),
                     [](const tracklib::PartEntry *x, const tracklib::PartEntry *y) {
                         return part_avoid_flags(*x) < part_avoid_flags(*y);
                     });
    // Strictly below each limit; a difference that only rounding keeps
    // under it (188.2 − 188) counts as reaching it.
    auto below = [](double diff, double limit) { return std::abs(diff) < limit - 1e-9; };
    const double len = length(g);
    const Arc *arc = std::get_if<Arc>(&g);
    for (const tracklib::PartEntry *p : parts) {
        auto r = lib.find_part(system, p->part_no);
        if (!r || !r->def || r->def->kind != tracklib::PartKind::Track || r->def->roads.size() != 1 ||
            r->def->roads[0].segs.size() != 1)
            continue;
        const tracklib::Seg &seg = r->def->roads[0].segs[0];
        if (arc) {
            const auto *sa = std::get_if<tracklib::SegArc>(&seg);
            if (sa && below(sa->radius - arc->radius, 0.5) &&
                below(std::abs(sa->sweep_deg) - std::abs(arc->sweep_deg), 0.05))
                return Counterpart{p->part_no, entry_port(*r->def, arc->sweep_deg)};
        } else {
            const auto *ss = std::get_if<tracklib::SegStraight>(&seg);
            if (ss && below(ss->len - len, 0.2))
                return Counterpart{p->part_no, entry_port(*r->def, 0)};
        }
    }
    return std::nullopt;
}

struct FlexPart {
    std::string part_no;
    std::optional<double> max_len_mm;
};

FlexPart flex_part(const tracklib::Library &lib, std::string_view system) {
    const tracklib::SystemFile *file = lib.system(system);
    if (file)
        for (const tracklib::PartEntry &p : file->parts)
            if (auto r = lib.find_part(system, p.part_no);
                r && r->def && r->def->kind == tracklib::PartKind::Flex)
                return {p.part_no, r->def->max_len_mm};
    return {};
}

// Track laid over track where the new track came to lie, as the checks
// find it: the new track one of each pair.
std::vector<EditWarning> overlaps(const Layout &l, const tracklib::Library &lib, const std::vector<std::string> &laid) {
    const std::unordered_set<std::string_view> fresh(laid.begin(), laid.end());
    std::vector<char> focus(l.edges.size(), 0);
    for (std::size_t i = 0; i < l.edges.size(); ++i)
        focus[i] = fresh.contains(l.edges[i].id) ? 1 : 0;
    const std::vector<over_track::Stretch> found =
        over_track::stretches(l, lib, grade_check::plan_hits(l), focus);
    std::vector<EditWarning> out;
    for (Issue &i : over_track::level_issues(l, found))
        out.push_back(EditWarning::make(std::move(i.key), std::move(i.args), std::move(i.message)));
    return out;
}

} // namespace

Result<EditOutcome> parallel(Layout &l, const tracklib::Library &lib, std::string_view edge_id,
                             double side, double spacing_mm, std::string_view system) {
    // Sideways positions come from a client; a spacing that is no number
    // would lay track nowhere.
    if (!std::isfinite(spacing_mm))
        return fail(fmt::format("spacing {} mm: it must be a finite number", spacing_mm));
    const double s = side < 0 ? -spacing_mm : spacing_mm;

    const std::optional<TrackRun> run = grade::run_of_edge(l, edge_id);
    if (!run)
        return fail(fmt::format("no run at {}", edge_id));
    std::vector<OffsetPiece> pieces;
    std::string layer;
    for (std::size_t i = 0; i < run->steps.size(); ++i) {
        const RunStep &step = run->steps[i];
        const Edge *e = edge_by_id(l, step.edge);
        if (!e)
            return fail("edge vanished");
        if (i == 0)
            layer = e->layer;
        CV_ASSIGN_OR_RETURN(OffsetPiece p, offset_piece(*e, step.forward, s));
        p.layer = e->layer;
        pieces.push_back(std::move(p));
    }

    const FlexPart flex = flex_part(lib, system);
    std::vector<std::string> changed;
    std::vector<HeightPoint> heights;
    std::optional<EdgeEnd> previous;
    std::size_t flex_count = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const OffsetPiece &piece = pieces[i];
        const Pose start = pose_at(piece.geometry, 0);
        const Pose end = pose_at(piece.geometry, length(piece.geometry));
        heights.push_back({start.pos, piece.near_z});
        heights.push_back({end.pos, piece.far_z});

        std::vector<std::string> laid;
        if (auto part = counterpart(lib, system, piece.geometry)) {
            AddedPiece added;
            added.id = next_piece_id(l);
            added.system = std::string(system);
            added.part_no = part->part_no;
            added.port = part->port;
            if (previous) {
                added.at = previous;
            } else {
                added.pose = start;
                added.z = piece.near_z;
                added.layer = piece.layer;
            }
            CV_ASSIGN_OR_RETURN(laid, add_piece::add_piece(l, lib, added));
        } else {
            ++flex_count;
            FlexEdit edit;
            edit.id = next_flex_id(l);
            if (previous)
                edit.from = *previous;
            else
                edit.free_start = FreeEnd{start.pos.x, start.pos.y, start.heading};
            edit.free_end = FreeEnd{end.pos.x, end.pos.y, end.heading};
            edit.part_no = flex.part_no;
            edit.max_len_mm = flex.max_len_mm;
            edit.auto_handles = true;
            CV_TRY(flex::checked_shape(l, edit));
            laid = flex_edges(l, edit.id);
        }
        changed.insert(changed.end(), laid.begin(), laid.end());

        // Go on from the open end of the new track nearest this piece's end.
        const std::vector<parallel::OpenEnd> ends = parallel::open_ends_on(l, laid);
        previous.reset();
        if (!ends.empty()) {
            std::vector<Vec2> at;
            for (const parallel::OpenEnd &o : ends)
                at.push_back({o.pose.x, o.pose.y});
            previous = ends[parallel::nearest_candidate(at, end.pos, 0)].end;
        }
    }

    for (const std::string &id : changed) {
        Edge *e = edge_by_id(l, id);
        if (!e)
            continue;
        for (End which : {End::A, End::B}) {
            Node *n = node_by_id(l, e->node_at(which));
            if (!n)
                continue;
            auto h = std::find_if(heights.begin(), heights.end(), [&](const HeightPoint &p) {
                return Vec2::distance(p.pos, n->pos.xy()) < 0.5;
            });
            if (h == heights.end())
                continue;
            n->pos.z = h->z;
            (which == End::A ? e->height_a : e->height_b) = h->z;
        }
        e->layer = layer;
    }
    tidy_nodes(l);

    EditOutcome out = EditOutcome::make(fmt::format("Parallel track at {:.1f} mm", spacing_mm))
                          .with_key("ed-parallel", {{"mm", IssueNum{spacing_mm, 1}}});
    if (flex_count > 0)
        out.warnings.push_back(EditWarning::make(
            "warn-parallel-flex",
            {{"n", IssueNum{static_cast<double>(flex_count), 0}}, {"system", IssueText{std::string(system)}}},
            fmt::format("{} piece(s) have no counterpart in {} and are flex", flex_count, system)));
    for (EditWarning &w : overlaps(l, lib, changed))
        out.warnings.push_back(std::move(w));
    out.changed = std::move(changed);
    return out;
}

Result<EditOutcome> parallel_op(Layout &l, const tracklib::Library &lib, const Extensions &,
                                const Parallel &c) {
    return parallel(l, lib, c.edge, c.side, c.spacing_mm, c.system);
}

} // namespace cv::edit::connect
