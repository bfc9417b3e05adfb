#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "ops/no_run.hpp"

#include "checks/over_track.hpp"
#include "cv/edit/routines.hpp"
#include "ops/add_piece.hpp"
#include "ops/connect.hpp"
#include "ops/edit_routines.hpp"
#include "ops/flex.hpp"
#include "ops/join.hpp"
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
    if (std::optional<SystemFlex> own = system_flex(lib, system))
        return {own->part_no, own->max_len_mm};
    return {};
}

// Track laid over track where the new track came to lie, as the checks
// find it: the new track one of each pair.
std::vector<EditWarning> overlaps(const Layout &l, const tracklib::Library &lib, const std::vector<std::string> &laid) {
    std::vector<EditWarning> out;
    for (Issue &i : over_track::laid_over_issues(l, lib, laid))
        out.push_back(EditWarning::make(std::move(i.key), std::move(i.args), std::move(i.message)));
    return out;
}

// A stretch of one run to lay beside: its steps in the order laid.
struct Stretch {
    std::vector<RunStep> steps;
    std::string first_node, last_node;
};

// The direction of travel (degrees) where the stretch leaves its first
// node or arrives at its last.
std::optional<double> travel_heading(const Layout &l, const Stretch &s, bool at_start) {
    const RunStep &step = at_start ? s.steps.front() : s.steps.back();
    const Edge *e = edge_by_id(l, step.edge);
    if (!e)
        return std::nullopt;
    const bool at_b = at_start != step.forward;
    const Pose p = pose_at(e->geometry, at_b ? length(e->geometry) : 0);
    return p.heading + (step.forward ? 0.0 : 180.0);
}

Stretch reversed(const Stretch &s) {
    Stretch out{{s.steps.rbegin(), s.steps.rend()}, s.last_node, s.first_node};
    for (RunStep &step : out.steps)
        step.forward = !step.forward;
    return out;
}

// The stretches of `run` made of chosen steps, each as long as the chosen
// steps follow one another; on a closed loop the stretch over its start is
// one.
std::vector<Stretch> chosen_stretches(const TrackRun &run, const std::set<std::string, std::less<>> &chosen) {
    std::vector<Stretch> out;
    const std::size_t n = run.steps.size();
    auto picked = [&](std::size_t i) { return chosen.contains(run.steps[i].edge); };
    std::size_t begin = 0;
    const bool closed = n > 0 && run.nodes.front() == run.nodes.back();
    if (closed && picked(0) && picked(n - 1)) {
        while (begin < n && picked(begin))
            ++begin;
        if (begin == n)
            begin = 0; // the whole loop
    }
    std::optional<Stretch> open;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = (begin + k) % n;
        if (!picked(i)) {
            if (open)
                out.push_back(std::move(*open));
            open.reset();
            continue;
        }
        if (!open)
            open = Stretch{{}, run.nodes[i], {}};
        open->steps.push_back(run.steps[i]);
        open->last_node = run.nodes[i + 1];
    }
    if (open)
        out.push_back(std::move(*open));
    return out;
}

// What a parallel follows: the whole run of `edge` when `only` is empty,
// else the stretches of `edge` and `only`, the one holding `edge` first.
// A stretch that meets one already taken at an end runs on through it (a
// train passes from one into the other), so that one side is the same side
// all along; a stretch that meets none keeps its run's direction.
Result<std::vector<Stretch>> stretches_to_follow(const Layout &l, std::string_view edge,
                                                 const std::vector<std::string> &only) {
    if (only.empty()) {
        const std::optional<TrackRun> run = grade::run_of_edge(l, edge);
        if (!run)
            return fail(no_run_text(l, edge));
        return std::vector<Stretch>{Stretch{run->steps, run->nodes.front(), run->nodes.back()}};
    }
    std::set<std::string, std::less<>> chosen(only.begin(), only.end());
    chosen.emplace(edge);
    const std::vector<TrackRun> runs = grade::track_runs(l);
    std::set<std::string, std::less<>> found;
    std::vector<Stretch> stretches;
    for (const TrackRun &run : runs) {
        bool any = false;
        for (const RunStep &step : run.steps)
            if (chosen.contains(step.edge)) {
                found.insert(step.edge);
                any = true;
            }
        if (!any)
            continue;
        for (Stretch &s : chosen_stretches(run, chosen))
            stretches.push_back(std::move(s));
    }
    for (const std::string &id : chosen)
        if (!found.contains(id))
            return fail(no_run_text(l, id));
    auto holds_edge = [&](const Stretch &s) {
        return std::any_of(s.steps.begin(), s.steps.end(), [&](const RunStep &st) { return st.edge == edge; });
    };
    std::stable_partition(stretches.begin(), stretches.end(), holds_edge);

    std::vector<bool> placed(stretches.size(), false);
    placed[0] = true;
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t i = 0; i < stretches.size(); ++i) {
            if (placed[i])
                continue;
            for (std::size_t j = 0; j < stretches.size() && !placed[i]; ++j) {
                if (!placed[j])
                    continue;
                const Stretch &a = stretches[j], &b = stretches[i];
                for (bool a_start : {false, true})
                    for (bool b_start : {true, false}) {
                        if (placed[i] || (a_start ? a.first_node : a.last_node) !=
                                             (b_start ? b.first_node : b.last_node))
                            continue;
                        const std::optional<double> ha = travel_heading(l, a, a_start);
                        const std::optional<double> hb = travel_heading(l, b, b_start);
                        if (!ha || !hb)
                            continue;
                        const double agree = std::cos((*ha - *hb) * std::numbers::pi / 180.0);
                        if (agree < 0)
                            stretches[i] = reversed(b);
                        placed[i] = changed = true;
                    }
            }
        }
    }
    return stretches;
}

// The parallel of a closed loop ends where it began: its two open ends are
// joined when the joints can take up what lies between them (a flex or
// piece that comes out a little short stays open).
void close_loop(Layout &l, const tracklib::Library &lib, const std::vector<std::string> &laid) {
    const std::vector<parallel::OpenEnd> ends = parallel::open_ends_on(l, laid);
    if (ends.size() != 2)
        return;
    const Result<join::GapMeasure> gap = join::measure_gap(l, ends[0].end, ends[1].end);
    if (gap.ok() && gap->within_tolerance)
        (void)join::join_ends(l, lib, ends[0].end, ends[1].end);
}

// The height and layer of the track each new node lies beside.
void take_heights(Layout &l, const std::vector<std::string> &laid, const std::vector<HeightPoint> &heights,
                  const std::string &layer) {
    for (const std::string &id : laid) {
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
}

// The car system of a guide's own part: its flex's tape or wire, else the
// piece's part; none when no guide system lists it.
std::optional<std::string> guide_system(const tracklib::Library &lib, const Edge &e) {
    const std::string &part =
        e.source.part_no == kFlexPartNo && e.source.leg ? *e.source.leg : e.source.part_no;
    for (const tracklib::SystemFile &s : lib.systems())
        if (s.guide && lib.find_part(s.system, part))
            return s.system;
    return std::nullopt;
}

} // namespace

Result<EditOutcome> parallel(Layout &l, const tracklib::Library &lib, std::string_view edge_id,
                             double side, double spacing_mm, std::string_view system,
                             const std::vector<std::string> &only) {
    // Sideways positions come from a client; a spacing that is no number
    // would lay track nowhere.
    if (!std::isfinite(spacing_mm))
        return fail(fmt::format("spacing {} mm: it must be a finite number", spacing_mm));
    const double s = side < 0 ? -spacing_mm : spacing_mm;

    CV_ASSIGN_OR_RETURN(const std::vector<Stretch> stretches, stretches_to_follow(l, edge_id, only));
    // Every offset is made before anything is laid: a failure lays nothing.
    struct Follow {
        std::vector<OffsetPiece> pieces;
        std::string layer; // of the stretch's first edge
        bool loop = false; // a closed run, whose parallel closes too
    };
    std::vector<Follow> follows;
    for (const Stretch &stretch : stretches) {
        Follow &f = follows.emplace_back();
        f.loop = stretch.first_node == stretch.last_node;
        for (std::size_t i = 0; i < stretch.steps.size(); ++i) {
            const RunStep &step = stretch.steps[i];
            const Edge *e = edge_by_id(l, step.edge);
            if (!e)
                return fail("edge vanished");
            if (i == 0)
                f.layer = e->layer;
            CV_ASSIGN_OR_RETURN(OffsetPiece p, offset_piece(*e, step.forward, s));
            p.layer = e->layer;
            f.pieces.push_back(std::move(p));
        }
    }

    // Beside a car system's guide lies another guide, of the guide's own
    // system whatever system the track is laid in; the car rules judge it.
    bool guide = false;
    std::string laid_system(system);
    if (const Edge *e = edge_by_id(l, edge_id); e && e->guide) {
        guide = true;
        if (std::optional<std::string> own = guide_system(lib, *e))
            laid_system = std::move(*own);
    }
    system = laid_system; // lives to the end of the edit
    const FlexPart flex = flex_part(lib, system);
    std::vector<std::string> changed;
    std::size_t flex_count = 0;
    for (const Follow &follow : follows) {
        std::vector<std::string> stretch_laid;
        std::vector<HeightPoint> heights;
        std::optional<EdgeEnd> previous;
        for (const OffsetPiece &piece : follow.pieces) {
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
                edit.guide = guide;
                CV_TRY(flex::checked_shape(l, edit));
                laid = flex_edges(l, edit.id);
            }
            stretch_laid.insert(stretch_laid.end(), laid.begin(), laid.end());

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
        if (guide)
            for (const std::string &id : stretch_laid)
                if (Edge *e = edge_by_id(l, id))
                    e->guide = true;
        if (follow.loop)
            close_loop(l, lib, stretch_laid);
        take_heights(l, stretch_laid, heights, follow.layer);
        changed.insert(changed.end(), stretch_laid.begin(), stretch_laid.end());
    }
    tidy_nodes(l);

    EditOutcome out = EditOutcome::make(fmt::format("Parallel track at {:.1f} mm", spacing_mm))
                          .with_key("ed-parallel", {{"mm", IssueNum{spacing_mm, 1}}});
    // A guide is laid as tape or wire: its flex is no stand-in for a piece.
    if (flex_count > 0 && !guide)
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
    return parallel(l, lib, c.edge, c.side, c.spacing_mm, c.system, c.edges);
}

} // namespace cv::edit::connect
