// Drawings, turntables and transfer tables, catenary and bridges on the plan.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "app/core/editor.hpp"
#include "cv/layout/bridges.hpp"
#include "cv/layout/catenary.hpp"
#include "cv/layout/layers.hpp"
#include "cv/layout/runs.hpp"
#include "cv/tracklib/kits.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/canvas/painters/plan_colours.hpp"
#include "ui/canvas/painters/plan_marks.hpp"

namespace cv::gui {
namespace {

using ui::Duo;
using ui::rgba;

// The pit colours hold for light and dark mode alike, unlike the bridge pairs below. `kPitEdge`
// also fills the table bridges, so changing it changes both.
constexpr ImU32 kPitFill = rgba(214, 208, 196), kPitEdge = rgba(150, 140, 125);
constexpr ImU32 kCatenary = rgba(70, 110, 90);
constexpr Duo kBridgeSelected{rgba(0x25, 0x63, 0xeb), rgba(0x60, 0x96, 0xfa)};
constexpr Duo kBridgeOther{rgba(0x6e, 0x73, 0x7d), rgba(0x96, 0x9b, 0xa5)};

// Takes a channel to three quarters: 100 becomes 75, 255 becomes 191.
std::uint8_t dimmed_channel(std::uint8_t c) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(c * 0.75), 0L, 255L));
}

// A linear search that gives the first edge of that id, or nothing for an unknown one.
// `paint_tables` runs it once per table position.
std::optional<std::size_t> edge_index(const Layout &l, std::string_view id) {
    for (std::size_t i = 0; i < l.edges.size(); ++i)
        if (l.edges[i].id == id)
            return i;
    return std::nullopt;
}

// `side` is in screen units, since `c` is already on screen: mast feet keep their size at every
// zoom.
void square(ui::Painter &p, ImVec2 c, float side, ImU32 colour) {
    p.box({c.x - side / 2, c.y - side / 2}, {c.x + side / 2, c.y + side / 2}, 0, colour);
}

} // namespace

void paint_drawings(const Editor &ed, ui::Painter &p, const ScreenRect &) {
    p.set_layer(ui::layer::drawings);
    const Layout &l = ed.layout();
    const bool dark = ed.dark_mode();
    const auto &edited_shape = ed.plan_objects_state().edited_shape;
    std::vector<ImVec2> screen;
    for (std::size_t i = 0; i < l.drawings.size(); ++i) {
        const Drawing &dr = l.drawings[i];
        // The drawing named by `edited_shape` is left out here. It is matched by index, so that
        // index has to count in `l.drawings`.
        if (edited_shape && edited_shape->first == Selection::Kind::Drawing &&
            edited_shape->second == i)
            continue;
        if (layer_hidden(l, merged_level(l, drawing_level(l, i))) || dr.points.size() < 2)
            continue;
        p.to_screen(dr.points, screen);
        // A closed drawing of two points encloses nothing: it is drawn as an open line and gets no
        // fill.
        const bool ring = dr.closed && screen.size() >= 3;
        if (ring && dr.fill) {
            const auto &[r, g, b] = *dr.fill;
            // Filled before the outline is drawn, so that the line stays on top; alpha 191 lets
            // about a quarter of the ground through.
            shapes::fill_polygon(
                p, screen, rgba(dimmed_channel(r), dimmed_channel(g), dimmed_channel(b), 191));
        }
        p.path(screen, {1.2f, ui::kGrey.pick(dark)}, ring);
        if (dr.name.empty())
            continue;
        // The bounds start inside out, so the first point sets them. `fmin` and `fmax` pass over a
        // NaN coordinate instead of spreading it.
        ImVec2 lo{INFINITY, INFINITY}, hi{-INFINITY, -INFINITY};
        for (ImVec2 s : screen) {
            lo = {std::fmin(lo.x, s.x), std::fmin(lo.y, s.y)};
            hi = {std::fmax(hi.x, s.x), std::fmax(hi.y, s.y)};
        }
        // One side over 40 is enough: a 50 by 10 shape gets its name, a 30 by 30 one does not. The
        // name sits at the middle of the bounds, which may lie outside a bent shape.
        if (hi.x - lo.x > 40 || hi.y - lo.y > 40)
            p.text({(lo.x + hi.x) / 2, (lo.y + hi.y) / 2}, dr.name,
                   {.size = 12, .colour = ui::kInk.pick(dark), .anchor = ui::kCentre});
    }
}

// Works in two passes: the first paints the pits, sets the flags and collects the bridges; the
// second paints the bridges. A `sim` with another number of tables than the layout is ignored,
// since tables are matched by index.
std::vector<std::uint8_t> paint_tables(const Editor &ed, const sim::Sim *sim, ui::Painter &p,
                                       const ScreenRect &) {
    const Layout &l = ed.layout();
    const DrawnPlan &drawn = ed.drawn_plan();
    std::vector<std::uint8_t> flags;
    if (l.tables.empty())
        return flags;
    p.set_layer(ui::layer::tables);
    // One flag per edge of the layout, so the indices from `edge_index` always fit.
    flags.assign(l.edges.size(), 0);
    struct Segment {
        Vec2 a, b;
        double width;
    };
    // Held back until all pits are painted, or a later table's pit could cover an earlier table's
    // bridge.
    std::vector<Segment> bridges;
    std::vector<ImVec2> screen;
    // In run mode with a current simulation the tables stand where the
    // simulator has them; otherwise at their default positions.
    if (sim && sim->tables.size() != l.tables.size())
        sim = nullptr;
    for (std::size_t i = 0; i < l.tables.size(); ++i) {
        const Table &t = l.tables[i];
        // The default stays in force when the simulator's index is beyond the table's positions.
        std::string_view current = t.default_position;
        std::optional<double> turning_deg;
        if (sim) {
            if (const std::size_t at = sim->tables[i].current; at < t.positions.size())
                current = t.positions[at].name;
            // Only a turntable with a centre is shown between positions; any other moving table is
            // drawn at its current position's track.
            if (const sim::TablePose pose = sim->table_position(i);
                pose.moving && t.kind == TableKind::turn && t.centre)
                turning_deg = pose.angle_deg;
        }
        std::vector<std::pair<std::size_t, bool>> edges; // index, at the current position
        for (const TablePosition &pos : t.positions)
            if (auto k = edge_index(l, pos.edge))
                edges.emplace_back(*k, pos.name == current);
        // Also true for an empty list: a table none of whose edges exist is not painted. A table
        // skipped here leaves its flags at 0.
        if (std::none_of(edges.begin(), edges.end(),
                         [&](const auto &e) { return drawn.edge_visible(e.first); }))
            continue;
        if (t.outline.size() >= 3) {
            p.to_screen(t.outline, screen);
            shapes::fill_polygon(p, screen, kPitFill);
            p.path(screen, {1, kPitEdge}, true);
        }
        for (auto [k, here] : edges) {
            if (!here) {
                flags[k] = 1;
                continue;
            }
            // There can be fewer drawn paths than edges, and `front()` needs a point.
            if (k >= drawn.paths.size() || drawn.paths[k].points.empty())
                continue;
            // Just the two ends count: the bridge is a straight deck even if the track between
            // them bends.
            const Vec2 a = drawn.paths[k].points.front(), b = drawn.paths[k].points.back();
            if (turning_deg) {
                // Through the centre at the simulator's angle, as long as
                // the position's track.
                const double rad = *turning_deg * std::numbers::pi / 180.0;
                // Half the deck as a vector: at 90 degrees with ends 200 mm apart it is (0, 100),
                // so the deck runs 100 mm to either side of the centre.
                const Vec2 half = Vec2{std::cos(rad), std::sin(rad)} * (Vec2::distance(a, b) / 2);
                const Vec2 c = *t.centre;
                bridges.push_back({c - half, c + half, t.bridge_width_mm});
            } else {
                bridges.push_back({a, b, t.bridge_width_mm});
            }
        }
    }
    for (const Segment &s : bridges) {
        Vec2 d = s.b - s.a;
        double len = d.length();
        // Written as a negation so that a NaN length is dropped along with zero, which would
        // divide by zero below.
        if (!(len > 0) || !std::isfinite(s.width))
            continue;
        // Across the deck, half its width long: for d = (100, 0) and width 20 the factor is 0.1
        // and n is (0, 10).
        Vec2 n = Vec2{-d.y, d.x} * (s.width / 2 / len);
        // The corners go round the deck in order; swapping the last two would cross the outline.
        ImVec2 quad[4] = {p.to_screen(s.a + n), p.to_screen(s.b + n), p.to_screen(s.b - n),
                          p.to_screen(s.a - n)};
        p.convex(quad, kPitEdge);
    }
    return flags;
}

void paint_catenary(Editor &ed, ui::Painter &p, const ScreenRect &) {
    const Layout &l = ed.layout();
    if (p.zoom() < 0.15f ||
        std::none_of(l.edges.begin(), l.edges.end(), [](const Edge &e) { return e.catenary; }))
        return;
    p.set_layer(ui::layer::catenary);
    DrawnPlan &drawn = ed.drawn_plan_cache();
    // Worked out when the cache holds none and then kept there, which is why this painter takes a
    // mutable editor.
    if (!drawn.catenary)
        drawn.catenary = catenary_masts(l);
    const CatenaryPlan &plan = *drawn.catenary;
    for (const CatenaryMast &m : plan.masts) {
        ImVec2 foot = p.to_screen(m.foot);
        p.line(foot, p.to_screen(m.wire), {1, kCatenary});
        square(p, foot, 4, kCatenary);
        if (m.pin)
            p.ring(foot, 5, {1, kCatenary});
    }
    for (const CatenaryPortal &c : plan.portals) {
        ImVec2 a = p.to_screen(c.leg_a), b = p.to_screen(c.leg_b);
        p.line(a, b, {1.5f, kCatenary});
        square(p, a, 4, kCatenary);
        square(p, b, 4, kCatenary);
    }
    std::vector<ImVec2> screen;
    for (const auto &wire : plan.wires) {
        screen.clear();
        // The plan drops the wire's height.
        for (const Vec3 &q : wire)
            screen.push_back(p.to_screen(q.xy()));
        p.path(screen, {0.8f, kCatenary});
    }
}

namespace view {

void paint_bridges(const Editor &ed, ui::Painter &p) {
    const PlanObjectsState &objects = ed.plan_objects_state();
    const Selection &selection = ed.canvas_state().selection;
    const Layout &l = ed.layout();
    if (l.bridges.empty())
        return;
    p.set_layer(ui::layer::bridges);
    const bool dark = ed.dark_mode();
    // Found once for all bridges, as each is resolved against the same runs.
    const auto runs = grade::track_runs(l);
    std::vector<ImVec2> left, right;
    for (const Bridge &stored : l.bridges) {
        // A bridge being dragged shows where it would go.
        const Bridge &b = objects.bridge_drag && objects.bridge_drag->bridge.id == stored.id
                              ? objects.bridge_drag->bridge
                              : stored;
        auto span = BridgeSpan::resolve(l, b, runs);
        if (!span)
            continue;
        // A dragged copy has its stored bridge's id, so it keeps the selected look while it moves.
        const bool selected =
            selection.kind == Selection::Kind::Bridge && selection.id == b.id;
        ui::Stroke s{selected ? 2.5f : 1.8f,
                     selected ? kBridgeSelected.pick(dark) : kBridgeOther.pick(dark)};
        // Half the band's width in mm, for a kit that is not found; a known kit gives half its
        // second size.
        double w = 25;
        if (const auto *kit = tracklib::kits::find_kit(b.kit.maker, b.kit.part_no))
            w = kit->size_mm[1] / 2;
        double L = span->end_mm - span->start_mm;
        std::size_t k = 1;
        // Steps of at most 10 mm: a span of 95 mm gets 10 steps of 9.5. The cap comes before the
        // cast, so a huge span cannot overflow it; an empty or non-finite one keeps a single step.
        if (L > 0 && std::isfinite(L))
            k = static_cast<std::size_t>(std::max(1.0, std::min(std::ceil(L / 10), 1e6)));
        left.clear();
        right.clear();
        // Runs to `k` inclusive, so that both ends of the span are sampled.
        for (std::size_t i = 0; i <= k; ++i) {
            double at = span->start_mm + static_cast<double>(i) * L / static_cast<double>(k);
            auto pose = span->run.pose_at(l, at);
            // A missing pose drops the point on both sides, so `left` and `right` keep matching
            // index by index, as the cross lines and the label need.
            if (!pose)
                continue;
            Vec2 side = dir(pose->heading + 90) * w;
            left.push_back(p.to_screen(pose->point.xy() - side));
            right.push_back(p.to_screen(pose->point.xy() + side));
        }
        if (left.size() < 2)
            continue;
        p.path(left, s);
        p.path(right, s);
        p.line(left.front(), right.front(), s);
        p.line(left.back(), right.back(), s);
        if (p.zoom() > 0.6f || selected) {
            // The middle sample, not a measured middle; the text is raised by 14 on screen from
            // the band's centre line.
            std::size_t mid = left.size() / 2;
            ImVec2 c{(left[mid].x + right[mid].x) / 2, (left[mid].y + right[mid].y) / 2 - 14};
            p.text(c, b.kit.part_no, {.size = 11, .colour = s.colour, .anchor = {0.5f, 1}});
        }
    }
}

} // namespace view
} // namespace cv::gui
