#include "ui/canvas/painters/track_draw.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <imgui_internal.h>

#include "app/canvas/track/drag.hpp"
#include "app/core/editor.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/flex_shape.hpp"
#include "cv/layout/plan_edit.hpp"
#include "cv/layout/runs.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/canvas/painters/plan_colours.hpp"

namespace cv::gui::track_draw {
namespace {

using ui::Duo;
using ui::rgba;

constexpr Duo kLine{rgba(70, 78, 90), rgba(200, 205, 212)};
constexpr Duo kFaint{rgba(200, 204, 210), rgba(72, 76, 84)};
constexpr Duo kBed{rgba(196, 192, 184), rgba(88, 86, 82)};
constexpr Duo kSleeper{rgba(120, 98, 78), rgba(70, 58, 48)};
constexpr Duo kRail{rgba(70, 74, 82), rgba(205, 208, 214)};
constexpr Duo kClosure{rgba(215, 140, 0), rgba(240, 170, 40)};
constexpr Duo kSelection{rgba(36, 98, 235, 140), rgba(97, 151, 251, 140)};
// The faint colour at 40 % opacity.
constexpr Duo kTunnelBand{rgba(200, 204, 210, 102), rgba(72, 76, 84, 102)};

constexpr Duo kOpenEnd{rgba(37, 99, 235), rgba(96, 150, 250)};
constexpr Duo kBuffer{rgba(90, 90, 90), rgba(170, 170, 170)};

constexpr Duo kHeightLabel{rgba(110, 115, 125), rgba(150, 155, 165)};
constexpr Duo kGradeOk{rgba(22, 150, 80), rgba(70, 200, 120)};
constexpr Duo kGradeWarn{rgba(215, 140, 0), rgba(240, 170, 40)};
constexpr Duo kGradeOver{rgba(210, 50, 45), rgba(240, 90, 80)};

struct ViewBox {
    Vec2 min, max; // mm, widened by the margin
};

ViewBox view_box(const ui::Painter &p, const ScreenRect &canvas, double margin) {
    const view::Mapping &m = p.mapping();
    double z = std::max(static_cast<double>(m.zoom), 1e-6);
    // The canvas need not start at the view's origin: a kept layer is
    // painted for a region around the canvas.
    const double x0 = m.pan.x + (canvas.x - m.origin.x) / z;
    const double y0 = m.pan.y + (canvas.y - m.origin.y) / z;
    return {{x0 - margin, y0 - margin}, {x0 + canvas.w / z + margin, y0 + canvas.h / z + margin}};
}

// A line width rounded to whole points, at least one.
float whole_points(float w) {
    return std::max(1.0f, std::round(w));
}

bool outside(const ViewBox &v, Vec2 lo, Vec2 hi) {
    // NaN bounds (a path of no finite point) never pass.
    return !(hi.x >= v.min.x && lo.x <= v.max.x && hi.y >= v.min.y && lo.y <= v.max.y);
}

struct Interval {
    double a, b;
    bool tunnel;
};

} // namespace

namespace {

// Per edge, 1 for an edge of the move drag's group; empty without a move.
// The drag noted where its edges stood; one that no longer holds its id
// (a client's edit meanwhile) has the group looked up edge by edge.
std::vector<std::uint8_t> moving_edges(const Editor &ed) {
    const Drag::Move *m = ed.canvas_state().drag.as<Drag::Move>();
    const Layout &l = ed.layout();
    std::vector<std::uint8_t> out;
    if (!m)
        return out;
    out.assign(l.edges.size(), 0);
    for (std::size_t k : m->edge_indices) {
        if (k >= l.edges.size() || !m->group.contains(l.edges[k].id)) {
            for (std::size_t i = 0; i < l.edges.size(); ++i)
                out[i] = m->group.contains(l.edges[i].id) ? 1 : 0;
            return out;
        }
        out[k] = 1;
    }
    return out;
}

bool flagged(std::span<const std::uint8_t> flags, std::size_t k) {
    return k < flags.size() && flags[k] == 1;
}

// The vertices appended to `list` from `from` on made transparent at the
// scope's end: the kept layer keeps a moving piece's shapes, of the sizes
// they had, while the drag's own painting shows the piece where the move
// would put it.
struct Unseen {
    ImDrawList &list;
    int from;
    bool on;
    Unseen(ImDrawList &l, bool hide) : list(l), from(l.VtxBuffer.Size), on(hide) {}
    ~Unseen() {
        if (on)
            for (int i = from; i < list.VtxBuffer.Size; ++i)
                list.VtxBuffer[i].col &= ~IM_COL32_A_MASK;
    }
    Unseen(const Unseen &) = delete;
    Unseen &operator=(const Unseen &) = delete;
};

} // namespace

std::optional<MovePreview> move_preview(const Editor &ed, std::size_t edge) {
    const Drag::Move *m = ed.canvas_state().drag.as<Drag::Move>();
    const Layout &l = ed.layout();
    if (!m || edge >= l.edges.size() || !m->group.contains(l.edges[edge].id))
        return std::nullopt;
    return gui::move_preview(*m);
}

namespace {

// Where a turnout's blades are drawn without a position of their own: at
// the first of its legs not flagged inactive when some are, else at its
// default position's leg.
double resting_blade(const Turnout &to, const std::vector<std::size_t> &legs,
                     std::span<const std::uint8_t> inactive) {
    auto flagged = [&](std::size_t e) { return e < inactive.size() && inactive[e] == 1; };
    const auto set_inactive =
        static_cast<std::size_t>(std::count_if(legs.begin(), legs.end(), flagged));
    if (set_inactive > 0 && set_inactive < legs.size()) {
        for (std::size_t i = 0; i < legs.size(); ++i)
            if (!flagged(legs[i]))
                return static_cast<double>(i);
    } else if (const TurnoutPosition *pos = to.position_by_name(to.default_position)) {
        return static_cast<double>(pos->leg);
    }
    return 0;
}

} // namespace

std::map<std::string, double> drawn_blades(const Editor &ed,
                                           std::span<const std::uint8_t> inactive) {
    const std::map<std::string, double> &blades = ed.canvas_state().blades;
    const auto &turnouts = ed.layout().turnouts;
    const auto &legs = ed.drawn_plan().turnout_leg_edges;
    std::map<std::string, double> out;
    if (blades.empty())
        return out;
    // Per turnout, not per id: of two turnouts of one id, either may be
    // drawn away from its resting place.
    for (std::size_t t = 0; t < turnouts.size() && t < legs.size(); ++t) {
        auto blade = blades.find(turnouts[t].id);
        if (blade != blades.end() && blade->second != resting_blade(turnouts[t], legs[t], inactive))
            out.insert(*blade);
    }
    return out;
}

namespace {

// The kinds of group a track painting notes in its log, in the owner's top
// byte above the edge's or turnout's id; an edge's style (what picks its
// painter calls and colours) in the byte below, so a group that changes a
// colour is one that went and one that came. The id, hashed, not the index:
// after a delete or its undo the groups of the pieces behind keep their
// owners, and the patch drops or adds the one piece's groups alone.
enum class TrackGroup : std::uint64_t { edge = 1, turnout, plain_turnout, rails };
std::uint64_t owner(TrackGroup kind, std::string_view id, std::uint64_t style = 0) {
    return static_cast<std::uint64_t>(kind) << 56 | (style & 0xff) << 48 |
           (static_cast<std::uint64_t>(std::hash<std::string_view>{}(id)) & 0xffffffffffffull);
}

// How a painting treats the pieces of a move drag under way: the kept
// layer's painting keeps their shapes where they stand, unseen; the drag's
// own paints them alone where the move would put them.
enum class Moving { unseen, alone };

} // namespace

// A painting of the track layer as it stands between its parts: what the
// first pass over the edges leaves for the turnouts and the rails drawn
// after it, and where the painting is.
struct TrackPass {
    enum class Phase { begin, edges, turnouts, plain_turnouts, rails, done } phase = Phase::begin;
    std::size_t at = 0; // the next of the phase's objects
    bool stands = true; // what `paint_track` answers
    std::size_t n = 0;
    ViewBox vb;
    bool alone = false, dark = false, sleepers = false;
    std::vector<std::uint8_t> group;
    // The edges pass 1 looks at: all of them, or those of the group alone.
    std::vector<std::size_t> only;
    std::optional<std::uint32_t> level;
    ui::Stroke line, dim, hidden, bed, band, sleeper, rail, closure, selection;
    std::vector<Vec2> plan_pts, slice_pts;
    std::vector<ImVec2> screen, part;
    std::vector<Interval> intervals;
    std::vector<std::uint8_t> deferred;
    // The points of what is drawn later: none for the groups a patch leaves.
    std::vector<std::pair<std::size_t, std::vector<Vec2>>> deferred_paths, rails;
    // Per edge, what its groups paint besides the view, while noted.
    std::vector<std::uint64_t> signatures;
};

namespace {

// The painting `s` carried on for up to `groups` objects (an edge, a
// turnout, a piece's rails); true once it has ended, `s.stands` then telling
// what `paint_track` answers. The parts in their order paint what one
// call of all of them paints.
bool paint_track_part(Editor &ed, ui::Painter &p, const ScreenRect &canvas, std::span<const std::uint8_t> inactive,
                      std::span<const std::uint8_t> skip, ui::PatchLog *log, std::vector<ui::PatchShape> *patch,
                      TrackPass &s, Moving moving, std::size_t groups) {
    using Phase = TrackPass::Phase;
    p.set_layer(ui::layer::track);
    const Layout &l = ed.layout();
    const CanvasState &state = ed.canvas_state();
    DrawnPlan &drawn = ed.drawn_plan_cache();
    const DrawnPlan &d = drawn;
    const bool dark = s.dark;
    const std::size_t n = s.n;
    const auto done = [&s](bool stands) {
        s.phase = Phase::done;
        s.stands = stands;
        return true;
    };
    const auto next = [&s](Phase phase) {
        s.phase = phase;
        s.at = 0;
    };
    if (s.phase == Phase::begin) {
        s.dark = ed.dark_mode();
        s.n = std::min({l.edges.size(), d.paths.size(), d.path_bounds.size()});
        s.vb = view_box(p, canvas, kCullMarginMm);
        if (log)
            log->set_owners_name_colours(true);
        if (log && !log->begin(p, canvas, s.dark, patch, true))
            return done(false);
        s.group = moving_edges(ed);
        s.alone = moving == Moving::alone;
        if (s.alone && s.group.empty())
            return done(true);
        if (s.alone)
            for (std::size_t k = 0; k < s.n; ++k)
                if (s.group[k] == 1)
                    s.only.push_back(k);

        // The selected level dims the others when the plan has several.
        if (d.level_count >= 2 && !state.selected_edges.empty()) {
            const std::string &first = *state.selected_edges.begin();
            for (std::size_t i = 0; i < s.n && i < d.edge_level_id.size(); ++i)
                if (l.edges[i].id == first) {
                    s.level = d.edge_level_id[i];
                    break;
                }
        }

        // Zoomed out, where the track is drawn as one line, the lines are a
        // whole number of points wide: the renderer draws those from its line
        // texture with a third of the triangles a fractional width takes, and
        // a big plan at that zoom is tens of thousands of them.
        const float z = p.zoom();
        s.line = {whole_points(std::max(20 * z, 1.5f)), kLine.pick(s.dark)};
        s.dim = {whole_points(std::max(20 * z, 1.0f) * 0.6f), kFaint.pick(s.dark)};
        s.hidden = {1, kFaint.pick(s.dark)};
        s.bed = {40 * z, kBed.pick(s.dark)};
        s.band = {whole_points(std::max(40 * z, 2.0f)), kTunnelBand.pick(s.dark)};
        s.sleeper = {std::max(2.5f * z, 1.0f), kSleeper.pick(s.dark)};
        s.rail = {std::clamp(1.6f * z, 1.0f, 3.0f), kRail.pick(s.dark)};
        s.closure = {std::max(12 * z, 2.0f), kClosure.pick(s.dark)};
        s.selection = {std::max(44 * z, 3.0f), kSelection.pick(s.dark)};
        s.sleepers = z >= kSleeperZoom;
        s.deferred.assign(s.n, 0);
        s.signatures.assign(log ? s.n : 0, 0);
        next(Phase::edges);
        return false;
    }
    const float z = p.zoom();
    const bool alone = s.alone;
    const std::vector<std::uint8_t> &group = s.group;
    std::vector<ImVec2> &screen = s.screen;
    std::vector<std::uint8_t> &deferred = s.deferred;
    std::vector<std::uint64_t> &signatures = s.signatures;

    auto apply = [](const std::optional<MovePreview> &mv, std::vector<Vec2> &pts) {
        if (mv)
            for (Vec2 &q : pts)
                q = mv->apply(q);
    };

    if (s.phase == Phase::edges) {
        const std::size_t count = alone ? s.only.size() : n;
        for (; s.at < count; ++s.at) {
            if (groups-- == 0)
                return false;
            const std::size_t k = alone ? s.only[s.at] : s.at;
            if (log && log->failed())
                return done(log->end());
            const Edge &e = l.edges[k];
            const PiecePath &P = d.paths[k];
            if ((k < skip.size() && skip[k]) || P.points.size() < 2 || e.guide)
                continue;
            const bool unseen = !alone && flagged(group, k);
            const auto mv = alone ? move_preview(ed, k) : std::nullopt;
            const std::vector<Vec2> *pts = &P.points;
            if (mv) {
                s.plan_pts = P.points;
                apply(mv, s.plan_pts);
                Vec2 lo{INFINITY, INFINITY}, hi{-INFINITY, -INFINITY};
                for (Vec2 q : s.plan_pts) {
                    lo = {std::fmin(lo.x, q.x), std::fmin(lo.y, q.y)};
                    hi = {std::fmax(hi.x, q.x), std::fmax(hi.y, q.y)};
                }
                if (outside(s.vb, lo, hi))
                    continue;
                pts = &s.plan_pts;
            } else if (outside(s.vb, d.path_bounds[k].first, d.path_bounds[k].second)) {
                continue;
            }
            const bool visible = d.edge_visible(k);
            if (!visible && !state.faint_hidden)
                continue;
            const bool dimmed = (s.level && k < d.edge_level_id.size() && d.edge_level_id[k] != *s.level) ||
                                (k < inactive.size() && inactive[k] == 1);
            const bool selected = state.selected_edges.contains(e.id);
            const bool in_turnout = k < d.edge_in_turnout.size() && d.edge_in_turnout[k];
            const std::span<const std::pair<double, double>> tunnels =
                k < d.tunnel_stretches.size() ? std::span(d.tunnel_stretches[k])
                                              : std::span<const std::pair<double, double>>{};
            bool paints = true;
            if (log) {
                ui::Signature sig;
                // The path's build stands for its points while it is kept:
                // reading every point of a club's plan took each patch 2 ms.
                if (const std::uint64_t stamp = d.path_stamp(k); stamp != 0 && pts == &P.points)
                    sig.add(stamp);
                else
                    sig.add_bytes(std::span(*pts)).add_bytes(std::span(P.lengths)).add(P.total);
                sig.add(e.length_mm);
                sig.add(visible).add(dimmed).add(selected).add(e.closure).add(in_turnout).add_bytes(tunnels).add(unseen);
                signatures[k] = sig.value();
                const std::uint64_t style = std::uint64_t{visible} | std::uint64_t{dimmed} << 1 |
                                            std::uint64_t{selected} << 2 | std::uint64_t{e.closure} << 3 |
                                            std::uint64_t{in_turnout} << 4 | std::min<std::uint64_t>(tunnels.size(), 7)
                                                                                 << 5;
                paints = log->paints(owner(TrackGroup::edge, e.id, style), signatures[k]);
            }
            if (paints)
                p.to_screen(*pts, screen);
            const Unseen hide(p.list(), unseen);

            if (!visible) {
                if (paints)
                    p.path(screen, s.hidden);
                continue;
            }

            std::vector<Interval> &intervals = s.intervals;
            intervals.clear();
            const double scale = e.length_mm > 0 ? P.total / e.length_mm : 1.0;
            double c = 0;
            for (auto [from, to] : tunnels) {
                from *= scale;
                to *= scale;
                if (from > c + 1e-6)
                    intervals.push_back({c, from, false});
                intervals.push_back({from, to, true});
                c = to;
            }
            if (P.total - 1e-6 > c || intervals.empty())
                intervals.push_back({c, P.total, false});

            const bool simple = z < kBedZoom || dimmed;
            for (const Interval &iv : intervals) {
                const bool whole = iv.a <= 1e-6 && iv.b >= P.total - 1e-6;
                const std::vector<ImVec2> *shown = &screen;
                const std::vector<Vec2> *plan_line = pts;
                if (!whole && paints) {
                    s.slice_pts = P.slice(iv.a, iv.b);
                    apply(mv, s.slice_pts);
                    p.to_screen(s.slice_pts, s.part);
                    shown = &s.part;
                    plan_line = &s.slice_pts;
                }
                if (iv.tunnel) {
                    if (paints) {
                        p.path(*shown, s.band);
                        p.dashed(*shown, {2, dimmed ? kFaint.pick(dark) : kLine.pick(dark)}, 6, 4);
                    }
                } else if (simple) {
                    if (paints)
                        p.path(*shown, dimmed ? s.dim : s.line);
                } else {
                    if (paints)
                        p.path(*shown, s.bed);
                    std::vector<Vec2> later = paints ? *plan_line : std::vector<Vec2>{};
                    if (whole && in_turnout) {
                        deferred[k] = 1;
                        s.deferred_paths.emplace_back(k, std::move(later));
                    } else {
                        if (s.sleepers && paints)
                            P.paint_sleepers(iv.a, iv.b, nullptr, mv ? &*mv : nullptr, p, s.sleeper);
                        s.rails.emplace_back(k, std::move(later));
                    }
                }
            }
            if (paints && e.closure && !dimmed)
                p.dashed(screen, s.closure, 8, 6);
            if (paints && selected)
                p.path(screen, s.selection);
        }
        next(Phase::turnouts);
    }

    // Whole turnouts: their own sleepers and rails, blades where they stand.
    if (s.phase == Phase::turnouts) {
        const auto &turnouts = l.turnouts;
        for (; s.at < d.turnout_rails.size() && s.at < turnouts.size(); ++s.at) {
            const std::size_t t = s.at;
            if (!d.turnout_drawn_whole(t) || t >= d.turnout_leg_edges.size())
                continue;
            const auto &legs = d.turnout_leg_edges[t];
            if (legs.empty() || !std::all_of(legs.begin(), legs.end(),
                                             [&](std::size_t e) { return e < n && deferred[e] == 1; }))
                continue;
            if (groups-- == 0)
                return false;
            drawn.build_turnout(l, t);
            if (!d.turnout_rails[t])
                continue;
            std::optional<MovePreview> mv;
            bool unseen = false;
            for (std::size_t e : legs) {
                deferred[e] = 2; // drawn here, not in the next pass
                if (alone && !mv)
                    mv = move_preview(ed, e);
                unseen = unseen || (!alone && flagged(group, e));
            }
            const Turnout &to = turnouts[t];
            auto blade = state.blades.find(to.id);
            const double q = blade != state.blades.end() ? blade->second : resting_blade(to, legs, inactive);
            if (log) {
                ui::Signature sig;
                for (std::size_t e : legs)
                    sig.add(signatures[e]);
                sig.add(q);
                for (const TurnoutRail &r : *d.turnout_rails[t]) {
                    sig.add(r.moves).add(r.at_one).add_bytes(std::span(r.shape));
                    if (r.other)
                        sig.add_bytes(std::span(*r.other));
                }
                if (t < d.turnout_sleepers.size())
                    sig.add_bytes(std::span(d.turnout_sleepers[t]));
                if (!log->paints(owner(TrackGroup::turnout, turnouts[t].id), sig.value()))
                    continue;
            }
            const Unseen hide(p.list(), unseen);
            auto place = [&](const Vec3 &q) { return mv ? mv->apply(q.xy()) : q.xy(); };
            if (s.sleepers && t < d.turnout_sleepers.size())
                for (const auto &[a, b] : d.turnout_sleepers[t])
                    p.line(p.to_screen(place(a)), p.to_screen(place(b)), s.sleeper);

            for (const TurnoutRail &r : *d.turnout_rails[t]) {
                screen.clear();
                if (r.moves && r.other) {
                    double f = r.at_one ? q : 1 - q;
                    std::size_t m = std::min(r.shape.size(), r.other->size());
                    for (std::size_t i = 0; i < m; ++i) {
                        Vec2 o = (*r.other)[i].xy(), sh = r.shape[i].xy();
                        Vec2 at = o + f * (sh - o);
                        screen.push_back(p.to_screen(mv ? mv->apply(at) : at));
                    }
                } else {
                    for (const Vec3 &sh : r.shape)
                        screen.push_back(p.to_screen(place(sh)));
                }
                p.path(screen, s.rail);
            }
        }
        next(Phase::plain_turnouts);
    }

    // Turnouts that could not be drawn whole look like plain track.
    if (s.phase == Phase::plain_turnouts) {
        for (; s.at < s.deferred_paths.size(); ++s.at) {
            auto &[k, pts] = s.deferred_paths[s.at];
            if (deferred[k] != 1)
                continue;
            if (groups-- == 0)
                return false;
            const bool paints = !log || log->paints(owner(TrackGroup::plain_turnout, l.edges[k].id), signatures[k]);
            const auto mv = alone ? move_preview(ed, k) : std::nullopt;
            const Unseen hide(p.list(), !alone && flagged(group, k));
            if (s.sleepers && paints)
                d.paths[k].paint_sleepers(0, d.paths[k].total, nullptr, mv ? &*mv : nullptr, p, s.sleeper);
            s.rails.emplace_back(k, std::move(pts));
        }
        next(Phase::rails);
    }

    if (s.phase == Phase::rails) {
        const double half = d.gauge_mm / 2;
        for (; s.at < s.rails.size(); ++s.at) {
            if (groups-- == 0)
                return false;
            const auto &[k, pl] = s.rails[s.at];
            if (log && !log->paints(owner(TrackGroup::rails, l.edges[k].id), ui::Signature().add(signatures[k]).add(half).value()))
                continue;
            const Unseen hide(p.list(), !alone && flagged(group, k));
            for (double side : {-half, half}) {
                p.to_screen(geom::offset_polyline(pl, side), screen);
                p.path(screen, s.rail);
            }
        }
    }
    return done(!log || log->end());
}

// `draw_track`, noted in `log` when given; with `patch` too, `patch_track`.
bool paint_track(Editor &ed, ui::Painter &p, const ScreenRect &canvas, std::span<const std::uint8_t> inactive,
                 std::span<const std::uint8_t> skip, ui::PatchLog *log, std::vector<ui::PatchShape> *patch,
                 Moving moving = Moving::unseen) {
    TrackPass s;
    while (!paint_track_part(ed, p, canvas, inactive, skip, log, patch, s, moving, static_cast<std::size_t>(-1)))
        ;
    return s.stands;
}

} // namespace

void draw_track(Editor &ed, ui::Painter &p, const ScreenRect &canvas, std::span<const std::uint8_t> inactive,
                std::span<const std::uint8_t> skip, ui::PatchLog *log) {
    (void)paint_track(ed, p, canvas, inactive, skip, log, nullptr);
}

TrackSteps::TrackSteps(std::size_t groups) : groups_(std::max<std::size_t>(groups, 1)) {}
TrackSteps::~TrackSteps() = default;
TrackSteps::TrackSteps(TrackSteps &&) noexcept = default;
TrackSteps &TrackSteps::operator=(TrackSteps &&) noexcept = default;

bool TrackSteps::step(Editor &ed, ui::Painter &p, const ScreenRect &canvas, std::span<const std::uint8_t> inactive,
                      std::span<const std::uint8_t> skip, ui::PatchLog *log, std::size_t step) {
    if (step == 0 || !pass_)
        pass_ = std::make_unique<TrackPass>();
    const bool ended = paint_track_part(ed, p, canvas, inactive, skip, log, nullptr, *pass_, Moving::unseen,
                                        step == 0 ? 0 : groups_);
    if (ended)
        pass_.reset();
    return !ended;
}

bool patch_track(Editor &ed, ui::Painter &p, const ScreenRect &canvas, std::span<const std::uint8_t> inactive,
                 std::span<const std::uint8_t> skip, ui::PatchLog &log, std::vector<ui::PatchShape> &patch) {
    return paint_track(ed, p, canvas, inactive, skip, &log, &patch);
}

void draw_moving_track(Editor &ed, ui::Painter &p, const ScreenRect &canvas, std::span<const std::uint8_t> inactive,
                       std::span<const std::uint8_t> skip) {
    (void)paint_track(ed, p, canvas, inactive, skip, nullptr, nullptr, Moving::alone);
}

std::uint64_t moving_key(const Editor &ed) {
    const Drag::Move *m = ed.canvas_state().drag.as<Drag::Move>();
    return m ? m->key : 0;
}

namespace {
// Marks whose point lies this far off the canvas are not drawn.
bool off_canvas(const ScreenRect &r, ImVec2 p, float grow) {
    return !(p.x >= r.x - grow && p.x <= r.x + r.w + grow && p.y >= r.y - grow &&
             p.y <= r.y + r.h + grow);
}

// The heading out of an edge at one of its ends, over its nominal length
// (as the layout's end poses have it).
double heading_out_of(const Edge &e, End end) {
    return end == End::B ? pose_at(e.geometry, e.length_mm).heading
                         : pose_at(e.geometry, 0).heading + 180.0;
}
} // namespace

namespace {

bool finite(ImVec2 q) {
    return std::isfinite(q.x) && std::isfinite(q.y);
}

} // namespace

namespace {

// `draw_end_marks`, or with `patch` (and `cache`) `patch_end_marks`: then the
// marks copied are not appended, and false tells the painting changed
// otherwise than in place.
bool paint_end_marks(const Editor &ed, ui::Painter &p, const ScreenRect &canvas, EndMarkCache *cache,
                     std::vector<ui::PatchShape> *patch) {
    p.set_layer(ui::layer::end_marks);
    const Layout &l = ed.layout();
    const DrawnPlan &d = ed.drawn_plan();
    const bool dark = ed.dark_mode();
    const float z = std::max(p.zoom(), 1e-6f);
    const ImU32 open = kOpenEnd.pick(dark);
    const ImU32 buffer = kBuffer.pick(dark);
    auto hidden = [&](const std::string &node) {
        return !d.hidden_nodes.empty() && d.hidden_nodes.contains(node);
    };

    // The marks of the painting before are copied only for the same view;
    // the node hints only while no node id repeats (then the index of a
    // node of the end's id is the one the drawn plan's table gives).
    std::optional<EndMarkCache::View> view;
    bool reuse = false, hints = false;
    ImDrawList &list = p.list();
    const int vtx_start = list.VtxBuffer.Size, idx_start = list.IdxBuffer.Size;
    if (cache) {
        view = ui::PaintView::of(p, canvas, dark);
        reuse = cache->view && *cache->view == *view;
        hints = d.node_index.size() == l.nodes.size();
        cache->nodes.resize(l.track_ends.size(), SIZE_MAX);
        cache->next_marks.assign(l.track_ends.size(), {});
        cache->next_shapes.clear();
        cache->reused = cache->painted = 0;
    }
    if (patch && !(cache && reuse))
        return false;
    // A toe without a track end is ringed after the cached marks, outside
    // what a patch follows.
    if (patch && std::any_of(l.turnouts.begin(), l.turnouts.end(), [](const Turnout &t) { return !t.toe; }))
        return false;
    // Whether every copied shape landed where it stood in the painting
    // before, with the same indices: then the cache's bytes of it stand,
    // and only the shapes painted anew (`fresh`, by index) are copied back.
    bool in_place = reuse;
    std::vector<std::uint32_t> fresh;
    // For a patch: where the next shape stands in the painting, as the
    // shapes before it laid it, and the shape of the painting before there.
    std::uint32_t at_vtx = 0, at_idx = 0;
    std::size_t next_old = 0;
    // One painter call of end `i`'s mark, noted in the cache; `was`, the
    // shape of the painting before that it copies (for a patch, not appended).
    auto shape = [&](std::size_t i, ImU32 colour, auto &&call, const EndMarkCache::Shape *was = nullptr) {
        const int vtx = list.VtxBuffer.Size, idx = list.IdxBuffer.Size;
        if (!(patch && was))
            call();
        if (!cache)
            return;
        EndMarkCache::Mark &m = cache->next_marks[i];
        if (m.shapes++ == 0)
            m.shape_from = static_cast<std::uint32_t>(cache->next_shapes.size());
        const auto n_vtx = static_cast<std::uint32_t>(list.VtxBuffer.Size - vtx);
        const auto n_idx = static_cast<std::uint32_t>(list.IdxBuffer.Size - idx);
        if (patch) {
            const EndMarkCache::Shape *old = next_old < cache->shapes.size() ? &cache->shapes[next_old] : nullptr;
            const bool stands =
                old && old->vtx_from == at_vtx && old->idx_from == at_idx &&
                (was ? was == old
                     : old->vtx_count == n_vtx && old->idx_count == n_idx && old->colour == colour);
            if (!stands) {
                in_place = false;
                return;
            }
            cache->next_shapes.push_back(*old);
            if (!was)
                patch->push_back({at_vtx, at_idx, static_cast<std::uint32_t>(vtx), n_vtx,
                                  static_cast<std::uint32_t>(idx), n_idx, old->base, list._VtxCurrentIdx - n_vtx, 0, 0, 0});
            at_vtx += old->vtx_count;
            at_idx += old->idx_count;
            ++next_old;
            return;
        }
        cache->next_shapes.push_back({static_cast<std::uint32_t>(vtx - vtx_start), n_vtx,
                                      static_cast<std::uint32_t>(idx - idx_start), n_idx,
                                      list._VtxCurrentIdx - n_vtx, colour});
        const EndMarkCache::Shape &now = cache->next_shapes.back();
        if (!was)
            fresh.push_back(static_cast<std::uint32_t>(cache->next_shapes.size() - 1));
        else if (now.vtx_from != was->vtx_from || now.idx_from != was->idx_from || now.base != was->base)
            in_place = false;
    };

    std::ptrdiff_t shift = 0; // where the ends' marks stand in the painting before, from their own index
    for (std::size_t i = 0; i < l.track_ends.size(); ++i) {
        if (patch && !in_place)
            return false;
        const TrackEnd &te = l.track_ends[i];
        if (hidden(te.node))
            continue;
        // The node through the drawn plan's table: a plan of loose pieces
        // has as many open ends as pieces, and a search of the node list per
        // end made its frames quadratic. The first end there is an end at
        // that very node, so the node is the one the table found.
        std::size_t ni = SIZE_MAX;
        if (hints && cache->nodes[i] < l.nodes.size() && l.nodes[cache->nodes[i]].id == te.node) {
            ni = cache->nodes[i];
        } else if (auto found = d.node_index.find(te.node)) {
            ni = *found;
            if (cache)
                cache->nodes[i] = ni;
        }
        if (ni >= d.first_end.size() || ni >= l.nodes.size() || d.first_end[ni].first == SIZE_MAX)
            continue;
        const auto [edge, end] = d.first_end[ni];
        if (edge >= l.edges.size())
            continue;
        const Edge &e = l.edges[edge];
        const Vec2 at = l.nodes[ni].pos.xy();
        const ImVec2 c = p.to_screen(at);
        if (off_canvas(canvas, c, std::max(20.0f, 16 * z + 3)))
            continue;
        const double heading = heading_out_of(e, end);
        // The mark of the painting before at the same place, looked for
        // where the ends before this one put it: a few ends added or
        // removed shift the rest.
        const EndMarkCache::Mark *found = nullptr;
        if (reuse) {
            const auto same = [&](std::ptrdiff_t j) {
                if (j < 0 || j >= static_cast<std::ptrdiff_t>(cache->marks.size()))
                    return false;
                const EndMarkCache::Mark &was = cache->marks[static_cast<std::size_t>(j)];
                return was.kept && was.at == at && was.heading == heading && was.buffer == te.buffer;
            };
            const auto here = static_cast<std::ptrdiff_t>(i) + shift;
            for (std::ptrdiff_t d : {0, 1, -1, 2, -2, 3, -3, 4, -4})
                if (same(here + d)) {
                    shift += d;
                    found = &cache->marks[static_cast<std::size_t>(here + d)];
                    break;
                }
        }
        if (found) {
            const EndMarkCache::Mark &was = *found;
            EndMarkCache::Mark &m = cache->next_marks[i];
            m = was;
            m.shapes = 0;
            for (std::uint32_t k = was.shape_from; k < was.shape_from + was.shapes; ++k) {
                const EndMarkCache::Shape &s = cache->shapes[k];
                shape(
                    i, s.colour,
                    [&] {
                        p.replay(s.colour, std::span(cache->vertices).subspan(s.vtx_from, s.vtx_count),
                                 std::span(cache->indices).subspan(s.idx_from, s.idx_count), s.base);
                    },
                    &s);
            }
            ++cache->reused;
            continue;
        }
        // Kept when every point is finite: the painter then paints and
        // counts each call, as a copy of its shapes does.
        bool kept = finite(c);
        if (te.buffer) {
            Vec2 across = dir(heading + 90) * 16.0;
            const ImVec2 a = p.to_screen(at + across), b = p.to_screen(at - across);
            kept = kept && finite(a) && finite(b);
            shape(i, buffer, [&] { p.line(a, b, {3, buffer}); });
        } else {
            const ImVec2 tip = p.to_screen(at + dir(heading) * (12.0 / z));
            kept = kept && finite(tip);
            shape(i, open, [&] { p.ring(c, 6, {2, open}); });
            shape(i, open, [&] { p.line(c, tip, {2, open}); });
        }
        if (cache) {
            EndMarkCache::Mark &m = cache->next_marks[i];
            m.at = at;
            m.heading = heading;
            m.buffer = te.buffer;
            m.kept = kept;
            ++cache->painted;
        }
    }
    if (patch) {
        if (!in_place || next_old != cache->shapes.size())
            return false;
        // The patched marks' bytes into the cache's painting, their indices
        // counted as they stand there.
        for (const ui::PatchShape &s : *patch) {
            std::copy_n(list.VtxBuffer.Data + s.vtx_from, s.vtx_count, cache->vertices.begin() + s.vtx_at);
            std::transform(list.IdxBuffer.Data + s.idx_from, list.IdxBuffer.Data + s.idx_from + s.idx_count,
                           cache->indices.begin() + s.idx_at,
                           [&s](ImDrawIdx i) { return static_cast<ImDrawIdx>(i - s.list_base + s.base); });
        }
        std::swap(cache->marks, cache->next_marks);
        std::swap(cache->shapes, cache->next_shapes);
        return true;
    }
    if (cache) {
        // The marks' vertices as this painting left them, for the next one:
        // after a move, most of them are the bytes the cache holds, where it
        // holds them, and copying megabytes back cost as much as the copy out.
        const auto n_vtx = static_cast<std::size_t>(list.VtxBuffer.Size - vtx_start);
        const auto n_idx = static_cast<std::size_t>(list.IdxBuffer.Size - idx_start);
        if (in_place && n_vtx == cache->vertices.size() && n_idx == cache->indices.size()) {
            for (std::uint32_t k : fresh) {
                const EndMarkCache::Shape &s = cache->next_shapes[k];
                std::copy_n(list.VtxBuffer.Data + vtx_start + s.vtx_from, s.vtx_count,
                            cache->vertices.begin() + s.vtx_from);
                std::copy_n(list.IdxBuffer.Data + idx_start + s.idx_from, s.idx_count,
                            cache->indices.begin() + s.idx_from);
            }
        } else {
            cache->vertices.assign(list.VtxBuffer.Data + vtx_start, list.VtxBuffer.Data + list.VtxBuffer.Size);
            cache->indices.assign(list.IdxBuffer.Data + idx_start, list.IdxBuffer.Data + list.IdxBuffer.Size);
        }
        std::swap(cache->marks, cache->next_marks);
        std::swap(cache->shapes, cache->next_shapes);
        cache->view = view;
    }
    // A toe meeting another turnout's toe is joined track, not an open end.
    std::unordered_map<std::string_view, std::string_view> first_at;
    std::unordered_set<std::string_view> shared;
    if (std::any_of(l.turnouts.begin(), l.turnouts.end(), [](const Turnout &t) { return !t.toe; }))
        for (const Turnout &t : l.turnouts) {
            auto [it, fresh] = first_at.try_emplace(t.node, t.id);
            if (!fresh && it->second != t.id)
                shared.insert(t.node);
        }
    for (const Turnout &t : l.turnouts) {
        if (t.toe || hidden(t.node) || shared.contains(t.node))
            continue;
        if (const Node *nd = d.node(l, t.node)) {
            ImVec2 c = p.to_screen(nd->pos.xy());
            if (!off_canvas(canvas, c, 10))
                p.ring(c, 6, {2, open});
        }
    }
    return true;
}

} // namespace

void draw_end_marks(const Editor &ed, ui::Painter &p, const ScreenRect &canvas, EndMarkCache *cache) {
    (void)paint_end_marks(ed, p, canvas, cache, nullptr);
}

bool patch_end_marks(const Editor &ed, ui::Painter &p, const ScreenRect &canvas, EndMarkCache &cache,
                     std::vector<ui::PatchShape> &patch) {
    patch.clear();
    return paint_end_marks(ed, p, canvas, &cache, &patch);
}

void draw_heights_and_grades(const Editor &ed, ui::Painter &p, const ScreenRect &canvas) {
    p.set_layer(ui::layer::labels);
    const Layout &l = ed.layout();
    const CanvasState &state = ed.canvas_state();
    const DrawnPlan &d = ed.drawn_plan();
    const bool dark = ed.dark_mode();
    const float z = p.zoom();
    if (state.show_heights && z > 0.12f) {
        ui::TextStyle st{.size = 10, .colour = kHeightLabel.pick(dark)};
        for (const Node &nd : l.nodes) {
            if (!d.hidden_nodes.empty() && d.hidden_nodes.contains(nd.id))
                continue;
            ImVec2 at = p.to_screen(nd.pos.xy());
            if (off_canvas(canvas, at, 60))
                continue;
            p.text({at.x + 6, at.y + 6}, i18n::fmt_decimal(nd.pos.z, 0), st);
        }
    }
    if (!state.show_heights && !tool_spec(state.tool).grades)
        return;
    if (std::all_of(l.edges.begin(), l.edges.end(),
                    [](const Edge &e) { return std::abs(e.height_a - e.height_b) < 1e-9; }))
        return;
    const auto limits = l.settings.limits();
    const ImU32 back = ui::with_opacity(ui::kBackground.pick(dark), 0.85f);
    for (const TrackRun &run : grade::track_runs(l)) {
        double g = grade::steepest_pct(l, run);
        if (!(g >= 0.1))
            continue;
        auto loc = run.locate(run.total_mm() / 2);
        if (!loc || loc->step >= run.steps.size())
            continue;
        const std::string &edge_id = run.steps[loc->step].edge;
        std::size_t k = 0;
        while (k < l.edges.size() && l.edges[k].id != edge_id)
            ++k;
        if (k == l.edges.size() || !d.edge_visible(k))
            continue;
        const Edge &e = l.edges[k];
        Vec3 mid = e.point_3d_at(e.length_mm / 2);
        ImU32 colour = kGradeOk.pick(dark);
        if (g > limits.max_grade_pct)
            colour = kGradeOver.pick(dark);
        else if (g > limits.warn_grade_pct)
            colour = kGradeWarn.pick(dark);
        std::string text = i18n::fmt_decimal(g, 1) + " %";
        ui::TextStyle st{.size = 11, .colour = colour};
        ImVec2 size = p.text_size(text, st);
        ImVec2 c = p.to_screen(mid.xy());
        c.y -= 14;
        ImVec2 lo{c.x - (size.x + 6) / 2, c.y - (size.y + 2) / 2};
        ImVec2 hi{c.x + (size.x + 6) / 2, c.y + (size.y + 2) / 2};
        p.box(lo, hi, 3, back);
        p.text({lo.x + 3, lo.y + 1}, text, st);
    }
}

} // namespace cv::gui::track_draw
