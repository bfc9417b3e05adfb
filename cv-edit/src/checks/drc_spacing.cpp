// Rule kinds on the room around track: clearance under crossing track, the
// spacing of parallel tracks and the distance to free board edges.

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "cv/edit/grade_check.hpp"
#include "systems.hpp"
#include "cv/layout/nem.hpp"
#include "checks/drc_eval.hpp"
#include "polygon.hpp"
#include "grid_cells.hpp"

namespace cv::edit::drc {

namespace {

// Measures track against what lies around it: the track crossing below, the track running beside
// it and the free sides of the boards. Crossings arrive ready measured, while the other two checks
// work on points sampled along the edges, each with its direction, edge position and height.
// Spacing hashes the samples of all edges into grid cells and keeps the closest find per pair of
// edges; the board check first collects the free sides and then keeps the closest find per edge.
// All three read the rule limit without a test, so it must be set.
struct Sample {
    Vec2 pos;
    Vec2 dir;
    std::size_t edge = 0;
    double z = 0;
};

// Samples every 25 mm at most, both ends included.
template <class F>
void sample_edge(const Edge &e, std::size_t edge, F &&f) {
    // Rounding up keeps the spacing within 25 mm: a 60 mm edge gives n = 3 and samples at 0, 20,
    // 40 and 60. An edge of no length still gets n = 1 and two equal samples.
    double n = std::max(1.0, std::ceil(e.length_mm / 25.0));
    if (!std::isfinite(n))
        n = 1;
    // Limits the work on an enormous edge, at the price of a wider spacing, and keeps the cast
    // below in range.
    n = std::min(n, 100000.0);
    auto count = static_cast<std::size_t>(n);
    for (std::size_t i = 0; i <= count; ++i) {
        double d = static_cast<double>(i) * e.length_mm / n;
        Pose p = e.pose_at(d);
        f(Sample{p.pos, dir(p.heading), edge, e.height_at(d)});
    }
}


} // namespace

// One of the two edges in scope is enough, but the class that counts is the lower track's, as it
// is the one that needs the room. The violation is placed on the upper edge.
void eval_clearance(const EvalContext &c, Violations &out) {
    const PieceSystems systems(c.lib, c.l);
    double scale = c.l.settings.limits().scale;
    for (const grade_check::TrackCrossing &x : grade_check::track_crossings(c.l, c.lib)) {
        const Edge &up = c.l.edges[x.upper];
        const Edge &low = c.l.edges[x.lower];
        if (!c.in_scope(x.upper) && !c.in_scope(x.lower))
            continue;
        if (!c.rule.covers_class(low.track_class))
            continue;
        // The rule limit stays in force unless the rule follows NEM, the lower track's system is
        // known and the standard gives a height for its gauge.
        double required = *c.limit;
        if (c.rule.nem)
            if (const tracklib::SystemFile *s = c.lib.system(systems.of(low)))
                if (auto h = nem::narrow_clearance_height(scale, s->gauge_mm))
                    required = *h;
        if (!(x.clear_under_deck_mm < required - kLengthTolerance))
            continue;
        out.push_back(Violation{up.id, up.point_3d_at(x.along_mm), x.clear_under_deck_mm, required,
                                fmt::format("clearance {:.0f} mm to the track below (least {:.0f} mm)",
                                            x.clear_under_deck_mm, required)}
                          .with_key("drc-clearance",
                                    {{"mm", num(x.clear_under_deck_mm, 0)}, {"min", num(required, 0)}}));
    }
}

// Judges only track that runs nearly parallel and abreast at about the same level. The tests run
// from cheap to costly, and each is a negated comparison where a value that is not a number could
// slip through.
void eval_track_spacing(const EvalContext &c, Violations &out) {
    const double L = *c.limit;
    double scale = c.l.settings.limits().scale;
    double k = 87.0 / std::max(scale, 1.0);
    double S = c.rule.station ? *c.rule.station : L;
    // A cell is at least as wide as both spacings, so a partner less than a cell away on each axis
    // lies in the nine cells searched. A station spacing that is not a number is kept out of the
    // maximum.
    double cell = std::max({std::isnan(S) ? L : std::max(L, S), 70 * k, 50.0});
    if (!std::isfinite(cell) || cell <= 0)
        return;

    std::vector<std::string_view> pieces;
    pieces.reserve(c.l.edges.size());
    for (const Edge &e : c.l.edges)
        pieces.push_back(piece_id_of(e.id));
    std::vector<Sample> samples;
    std::unordered_map<Cell, std::vector<std::size_t>, CellHash> grid;
    // Every edge is sampled, also those out of scope, since they can still be the neighbour of one
    // in scope.
    for (std::size_t i = 0; i < c.l.edges.size(); ++i)
        sample_edge(c.l.edges[i], i, [&](Sample s) {
            grid[cell_of(s.pos, cell)].push_back(samples.size());
            samples.push_back(s);
        });

    struct Pair {
        double p, q;
        Vec2 at;
    };
    // The ordered map reports pairs by edge position, independent of the grid's hash order.
    std::map<std::pair<std::size_t, std::size_t>, Pair> pairs;
    for (const Sample &s : samples) {
        const Edge &e = c.l.edges[s.edge];
        if (!c.in_scope(s.edge) || !c.rule.covers_class(e.track_class))
            continue;
        Cell home = cell_of(s.pos, cell);
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                auto it = grid.find(Cell{home.first + dx, home.second + dy});
                if (it == grid.end())
                    continue;
                for (std::size_t ti : it->second) {
                    const Sample &t = samples[ti];
                    if (s.edge >= t.edge)
                        continue;
                    // The cheap measurements first; the texts last.
                    if (!(std::abs(s.z - t.z) <= 20))
                        continue;
                    // The cosine of about 2 degrees. The absolute value lets tracks drawn in
                    // opposite directions count as parallel.
                    if (!(std::abs(s.dir.dot(t.dir)) >= 0.9994))
                        continue;
                    Vec2 v{t.pos.x - s.pos.x, t.pos.y - s.pos.y};
                    // The partner must lie abreast. With samples 25 mm apart, the nearest one
                    // along a parallel track is at most 12.5 mm ahead or behind, within this
                    // window.
                    if (!(std::abs(s.dir.dot(v)) <= 15))
                        continue;
                    // The cross product with a unit direction is the sideways distance: direction
                    // (1, 0) and offset (10, 46) give 46. Below 5 mm the two count as lying on one
                    // line, not side by side.
                    double p = std::abs(s.dir.x * v.y - s.dir.y * v.x);
                    if (!(p >= 5))
                        continue;
                    const Edge &f = c.l.edges[t.edge];
                    if (!c.rule.covers_class(f.track_class))
                        continue;
                    if (pieces[s.edge] == pieces[t.edge])
                        continue;
                    // Edges that meet at a node necessarily come close there, so they are not
                    // judged as neighbours.
                    if (e.a == f.a || e.a == f.b || e.b == f.a || e.b == f.b)
                        continue;
                    auto is_station = [](const Edge &x) {
                        return x.track_class == TrackClass::station || x.track_class == TrackClass::siding;
                    };
                    // One station or siding track is enough for the station spacing, which equals
                    // the general limit when the rule sets none.
                    double q = is_station(e) || is_station(f) ? S : L;
                    double re = edge_radius(e), rf = edge_radius(f);
                    // The tighter curve counts: radii of 600 and infinite give 600. Two straight
                    // tracks stay infinite and get no curve spacing.
                    double rho = std::isnan(rf) ? re : std::min(re, rf);
                    if (std::isfinite(rho) && c.rule.curves_nem112) {
                        double curve = nem::curve_track_spacing(scale, rho, c.group);
                        if (!std::isnan(curve))
                            q = std::max(q, curve);
                    }
                    if (!(p < q - kLengthTolerance))
                        continue;
                    auto [pit, fresh] = pairs.try_emplace({s.edge, t.edge}, Pair{p, q, s.pos});
                    if (!fresh && p < pit->second.p)
                        pit->second = Pair{p, q, s.pos};
                }
            }
    }
    for (const auto &[key, pr] : pairs) {
        const Edge &e = c.l.edges[key.first];
        const Edge &f = c.l.edges[key.second];
        out.push_back(Violation{e.id, Vec3{pr.at.x, pr.at.y, e.height_at(0)}, pr.p, pr.q,
                                fmt::format("{:.0f} mm to the track beside it ({}), least {:.0f} mm", pr.p, f.id,
                                            pr.q)}
                          .with_key("drc-spacing", {{"mm", num(pr.p, 0)}, {"other", text(f.id)}, {"min", num(pr.q, 0)}}));
    }
}

// A side is free when no board lies just beyond it, so joints between adjoining boards do not
// count as the layout's edge.
void eval_board_edge(const EvalContext &c, Violations &out) {
    const double L = *c.limit;
    struct Side {
        Vec2 a, b;
    };
    std::vector<Side> free_sides;
    for (const Board &board : c.l.boards) {
        const auto &pts = board.outline;
        if (pts.size() < 3)
            continue;
        double sum = 0;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const Vec2 &p = pts[i], &q = pts[(i + 1) % pts.size()];
            sum += p.x * q.y - q.x * p.y;
        }
        // The sign of twice the area tells which way round the outline is drawn, so that the probe
        // below goes outwards in either case.
        double sigma = std::isnan(sum) ? sum : (std::signbit(sum) ? -1.0 : 1.0);
        for (std::size_t i = 0; i < pts.size(); ++i) {
            Vec2 a = pts[i], b = pts[(i + 1) % pts.size()];
            double len = Vec2::distance(a, b);
            if (len < 1e-6)
                continue;
            Vec2 mid{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5};
            // Scales the side's normal to 2 mm. For a side from (0, 0) to (1000, 0) of an outline
            // with positive area, the probe is (500, -2).
            double f = 2 * sigma / len;
            Vec2 probe{mid.x + f * (b.y - a.y), mid.y + f * -(b.x - a.x)};
            bool covered = false;
            for (const Board &other : c.l.boards)
                if (other.outline.size() >= 3 && geom2::inside(other.outline, probe)) {
                    covered = true;
                    break;
                }
            if (!covered)
                free_sides.push_back({a, b});
        }
    }
    for (std::size_t i = 0; i < c.l.edges.size(); ++i) {
        const Edge &e = c.l.edges[i];
        if (!c.in_scope(i) || !c.rule.covers_class(e.track_class))
            continue;
        std::optional<std::pair<double, Vec2>> best;
        sample_edge(e, i, [&](Sample s) {
            for (const Side &side : free_sides) {
                Vec2 ab{side.b.x - side.a.x, side.b.y - side.a.y};
                double len = ab.length();
                // Skips sides that the track meets at more than 60 degrees; only track running
                // roughly along a side is measured against it.
                if (std::abs(s.dir.dot(ab)) / len < 0.5)
                    continue;
                Vec2 ap{s.pos.x - side.a.x, s.pos.y - side.a.y};
                // Clamping measures to the side itself and not to its extension: a foot at 1200 on
                // a 1000 mm side becomes its end point.
                double t = std::clamp(ap.dot(ab) / (len * len), 0.0, 1.0);
                double d = Vec2::distance(s.pos, Vec2{side.a.x + t * ab.x, side.a.y + t * ab.y});
                if (d < L - kLengthTolerance && (!best || d < best->first))
                    best = std::pair{d, s.pos};
            }
        });
        if (!best)
            continue;
        out.push_back(Violation{e.id, Vec3{best->second.x, best->second.y, e.height_a}, best->first, L,
                                fmt::format("{:.0f} mm from the layout's edge (least {:.0f} mm)", best->first, L)}
                          .with_key("drc-board-edge", {{"mm", num(best->first, 0)}, {"min", num(L, 0)}}));
    }
}

} // namespace cv::edit::drc
