#include "ui/cars/cars_ui.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "app/cars/cars_edit.hpp"
#include "app/core/editor.hpp"
#include "app/plan_objects/layers.hpp"
#include "app/run/run.hpp"
#include "cv/i18n/language.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/layers.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/drivable.hpp"
#include "cv/sim/lib.hpp"
#include "cv/tracklib/cars.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/canvas/painters/track_draw.hpp"
#include "ui/cars/car_pages.hpp"
#include "ui/core/context.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::cars_ui {

namespace {

using ui::rgba;

// The toolkit's warning text colour, which the themes leave unchanged.
constexpr ImU32 kWarning = rgba(255, 143, 0);
constexpr ImU32 kNorth = rgba(210, 40, 35), kSouth = rgba(40, 90, 210);
constexpr ImU32 kLedLit = rgba(250, 120, 160), kLedDark = rgba(90, 60, 110);
constexpr ImU32 kTruck = rgba(240, 175, 30), kTruckLost = rgba(220, 40, 30);
// Both spans are in simulated milliseconds, since they are compared with tick_ms * tick_count and
// not with a wall clock. Ripples and blinkers therefore stand still when the ticks do.
constexpr double kRippleMs = 2500, kBlinkMs = 400;

ImU32 accent() {
    return ImGui::ColorConvertFloat4ToU32(style::theme(ui::context().dark).accent);
}
ImU32 text_colour() {
    return ImGui::ColorConvertFloat4ToU32(style::theme(ui::context().dark).text);
}

// Tells whether edge `i` is to be drawn. An index past the layout's edges counts as shown, and an
// edge for which the drawn plan has no visibility entry yet is judged by its layer alone.
bool edge_shown(const Editor &ed, std::size_t i) {
    const Layout &l = ed.layout();
    if (i >= l.edges.size())
        return true;
    if (i < ed.drawn_plan().visible.size() && !ed.drawn_plan().visible[i])
        return false;
    return !layer_hidden(l, edge_level(l, l.edges[i]));
}

// The magnet or module the drag holds in place of the layout's record.
const Magnet &shown_magnet(const Editor &ed, const Magnet &m) {
    // The result refers either to the drag's own record or to `m`, so use it at once and do not
    // keep it past a change to the drag or the layout.
    const CarsState &car_state = ed.cars_state();
    return car_state.car_drag && car_state.car_drag->magnet &&
                   car_state.car_drag->magnet->id == m.id
               ? *car_state.car_drag->magnet
               : m;
}
// Works as shown_magnet does, for modules. The ids are compared because the drag holds one object,
// and the other modules must still come from the layout.
const IrModule &shown_module(const Editor &ed, const IrModule &m) {
    const CarsState &car_state = ed.cars_state();
    return car_state.car_drag && car_state.car_drag->module &&
                   car_state.car_drag->module->id == m.id
               ? *car_state.car_drag->module
               : m;
}

// The poles on their edge, as screen points with their letters.
std::vector<std::pair<Pole, ImVec2>> pole_marks(const Layout &l, const Magnet &m,
                                                const ui::Painter &p) {
    std::vector<std::pair<Pole, ImVec2>> out;
    const Edge *e = edge_by_id(l, m.edge);
    if (!e)
        return out;
    // The two lists run in parallel, one entry per pole, so index `i` means the same pole in both.
    // A pole beyond either end of the edge, or one without a point, is left out: with poles at 90,
    // 98 and 106 mm on a 100 mm edge, two marks come back. Callers must cope with fewer marks than
    // the code has letters, and with none when the edge is gone.
    const auto poles = magnet_poles(m);
    const auto points = magnet_pole_points(l, m);
    for (std::size_t i = 0; i < poles.size() && i < points.size(); ++i)
        if (poles[i].second >= 0 && poles[i].second <= e->length_mm && points[i].second)
            out.emplace_back(poles[i].first, p.to_screen(*points[i].second));
    return out;
}

// Pole size in pixels, kept between 3 and 8 so that magnets stay visible far out and do not swell
// close up. Zoom 1 gives 2.5, raised to 3; zoom 2 gives 5; zoom 4 gives 10, cut to 8.
float pole_radius(float z) {
    return std::clamp(2.5f * z, 3.0f, 8.0f);
}

// Draws a sector with its tip at `at`. Angles are in degrees and `cone` is the half angle, while
// `reach_px` is already scaled to the screen. Without `fill` just the outline is drawn.
void fan(ui::Painter &p, ImVec2 at, double heading, double reach_px, double cone,
         std::optional<ImU32> fill, ui::Stroke outline) {
    // One tip and nine arc points make ten, so a change to the number of steps in the loop needs a
    // new array size as well.
    std::array<ImVec2, 10> pts{};
    pts[0] = at;
    for (int k = 0; k <= 8; ++k) {
        // Runs from heading - cone to heading + cone in eight equal steps. With heading 90 and
        // cone 20 the points lie at 70, 75, 80 and so on up to 110 degrees.
        const double a = (heading - cone + k * (2 * cone) / 8) * M_PI / 180.0;
        pts[static_cast<std::size_t>(k) + 1] =
            ImVec2(at.x + static_cast<float>(reach_px * std::cos(a)),
                   at.y + static_cast<float>(reach_px * std::sin(a)));
    }
    if (fill)
        shapes::fill_polygon(p, pts, *fill);
    p.path(pts, outline, true);
}

// `live` may be null, in which case the LEDs are drawn dark and without a state name. Module index
// `i` and LED index `j` are handed to the simulation as they are, so its modules must be in the
// layout's order.
void draw_modules(Editor &ed, ui::Painter &p, const sim::Sim *live) {
    const Layout &l = ed.layout();
    const float z = p.zoom();
    const float m = std::clamp(3.0f * z, 3.0f, 7.0f);
    for (std::size_t i = 0; i < l.ir_modules.size(); ++i) {
        const IrModule &mod = shown_module(ed, l.ir_modules[i]);
        for (std::size_t j = 0; j < mod.outputs.size(); ++j) {
            const IrOutput &o = mod.outputs[j];
            const std::optional<cars::LedPose> pose = cars::led_pose(l, o);
            // An LED without a pose is skipped but still counts in `j`, which keeps the later LEDs
            // matched to their simulation outputs and selection indexes.
            if (!pose)
                continue;
            const bool lit = live && live->ir_output_lit(i, j);
            const ImVec2 at = p.to_screen(pose->pos);
            fan(p, at, pose->heading, o.range_mm * z, o.cone_deg,
                lit ? rgba(250, 120, 160, 77) : rgba(90, 60, 110, 26),
                ui::Stroke{1.0f, lit ? kLedLit : rgba(90, 60, 110, 128)});
            // The short range is an unfilled outline inside the filled main range, so the lit or
            // dark tint of the larger sector still shows through.
            fan(p, at, pose->heading, o.short_range_mm * z, o.cone_deg, std::nullopt,
                ui::Stroke{1.0f, rgba(90, 60, 110, 102)});
            const CarSelection me{CarSelection::Kind::IrModule, mod.id, j};
            if (cars::is_car_selected(ed.cars_state(), me))
                p.disc(at, m + 5, ui::with_opacity(accent(), 0.5f));
            p.box(ImVec2(at.x - m, at.y - m), ImVec2(at.x + m, at.y + m), 1,
                  lit ? kLedLit : kLedDark);
            // The state belongs to the whole module, so it is written once, under the first LED,
            // and left out at low zoom where the texts would run together.
            if (j == 0 && live && z > 0.4f)
                p.text(ImVec2(at.x, at.y + m + 2),
                       fmt::format("{} {}", mod.id, live->ir_state_name(i)),
                       ui::TextStyle{.size = 11, .colour = text_colour(), .anchor = {0.5f, 0}});
        }
    }
}

// The order within a magnet matters: the selection halo goes first, then the joining line, then
// the pole discs, so that the line ends under the discs and the halo shows as a rim 5 pixels wide.
void draw_magnets(Editor &ed, ui::Painter &p) {
    const Layout &l = ed.layout();
    const float r = pole_radius(p.zoom());
    for (const Magnet &stored : l.magnets) {
        const Magnet &m = shown_magnet(ed, stored);
        const auto marks = pole_marks(l, m, p);
        if (cars::is_car_selected(ed.cars_state(),
                                  CarSelection{CarSelection::Kind::Magnet, m.id, 0}))
            for (const auto &mark : marks)
                p.disc(mark.second, r + 5, ui::with_opacity(accent(), 0.5f));
        if (marks.size() > 1) {
            std::vector<ImVec2> line;
            for (const auto &mark : marks)
                line.push_back(mark.second);
            p.path(line, ui::Stroke{1.0f, rgba(90, 90, 90)});
        }
        for (const auto &[pole, at] : marks) {
            p.disc(at, r, pole == Pole::N ? kNorth : kSouth);
            p.ring(at, r, ui::Stroke{1.0f, rgba(20, 20, 20)});
            // A letter needs a radius of at least 6 pixels, which pole_radius reaches at zoom 2.4.
            if (r >= 6)
                p.text(at, pole == Pole::N ? "N" : "S",
                       ui::TextStyle{.size = 1.3f * r, .colour = IM_COL32_WHITE, .anchor = ui::kCentre});
        }
    }
}

void draw_preview(Editor &ed, ui::Painter &p) {
    // Takes the preview out of the state and empties it in one step. The menu has to set it again
    // in each frame in which its entry is hovered, so the preview goes away by itself once the
    // pointer leaves or the menu closes.
    const std::optional<Magnet> m = std::exchange(ed.cars_state().car_magnet_preview, std::nullopt);
    if (!m)
        return;
    const Layout &l = ed.layout();
    const cars::MagnetFit fit =
        cars::magnet_fit(l, *m, cars::sequence_gap(cars::layout_profile(ed)));
    // Both other results, off the guide and crowded, share the warning tint here; the menu is
    // where the two are told apart.
    const ImU32 tint = fit == cars::MagnetFit::Fits ? accent() : kWarning;
    const float r = pole_radius(p.zoom());
    const auto marks = pole_marks(l, *m, p);
    if (marks.size() > 1) {
        std::vector<ImVec2> line;
        for (const auto &mark : marks)
            line.push_back(mark.second);
        // The stroke is 6 pixels wider than a pole disc, so the band shows 3 pixels on either side
        // of the poles.
        p.path(line, ui::Stroke{2 * r + 6, ui::with_opacity(tint, 0.25f)});
    }
    for (const auto &[pole, at] : marks) {
        p.disc(at, r, pole == Pole::N ? rgba(210, 40, 35, 153) : rgba(40, 90, 210, 153));
        p.ring(at, r, ui::Stroke{1.5f, tint});
        p.text(ImVec2(at.x, at.y - 3 - r), pole == Pole::N ? "N" : "S",
               ui::TextStyle{.size = 12, .colour = tint, .anchor = {0.5f, 1}});
    }
}

// Marks the point sensors that lie on guide edges with a diamond, while the layout is being edited
// and the developer view is off. Sensors on other edges are passed over.
void draw_reeds(Editor &ed, ui::Painter &p) {
    if (ed.run_state().run_mode || ed.core_state().developer)
        return;
    const Layout &l = ed.layout();
    const float h = std::max(4.0f * p.zoom(), 3.0f);
    for (const PointSensor &s : l.point_sensors) {
        const Edge *e = edge_by_id(l, s.edge);
        if (!e || !e->guide)
            continue;
        if (const std::optional<Vec2> at = point_along(l, s.edge, s.offset_mm, 0)) {
            const ImVec2 c = p.to_screen(*at);
            const std::array<ImVec2, 4> diamond{ImVec2(c.x, c.y - h), ImVec2(c.x + h, c.y),
                                                ImVec2(c.x, c.y + h), ImVec2(c.x - h, c.y)};
            p.convex(diamond, rgba(120, 60, 160));
        }
    }
}

void draw_ripples(ui::Painter &p, const sim::Sim &s) {
    const double now = static_cast<double>(s.config.tick_ms * s.tick_count);
    const float z = p.zoom();
    // Walks from the newest event backwards and stops at the first one that is 2500 ms old or
    // more, so a long event list costs little. This relies on the events being stored in time
    // order; other kinds of event are skipped without ending the walk.
    for (auto it = s.events.end(); it != s.events.begin();) {
        --it;
        const double age = now - static_cast<double>(it->t_ms);
        if (age >= kRippleMs)
            break;
        const auto *t = std::get_if<sim::event::CarTrigger>(&it->kind);
        if (!t)
            continue;
        // Goes from 0 for a new trigger towards 1 as it ages, and drives both size and fading. At
        // 1250 ms it is 0.5, so the ring has grown by 8 pixels and is half faded.
        const float a = static_cast<float>(std::max(age, 0.0) / kRippleMs);
        const ImU32 c = t->effect == "continue" ? kLedLit : accent();
        p.ring(p.to_screen(Vec2{t->x, t->y}), std::max(4 * z, 4.0f) + 16 * a,
               ui::Stroke{2.5f, ui::faded(c, 1 - a)});
    }
}

std::array<ImVec2, 4> screen_quad(const ui::Painter &p, const sim::Quad &q) {
    return {p.to_screen(q[0]), p.to_screen(q[1]), p.to_screen(q[2]), p.to_screen(q[3])};
}

ImVec2 lerp(ImVec2 a, ImVec2 b, float t) {
    return ImVec2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
}

// `s` may be a simulation that is not live; the vehicles are then drawn without their text.
// Bodies, lamps and highlight are all built from the quads of body_poses, whose corner order the
// lamp positions depend on.
void draw_vehicles(Editor &ed, ui::Painter &p, const sim::Sim &s, bool live) {
    const float z = p.zoom();
    const double now = static_cast<double>(s.config.tick_ms * s.tick_count);
    // Even spans of 400 ms are lit and odd ones dark: on from 0 to 399 ms, off from 400 to 799 ms.
    // Every vehicle uses the same clock, so all indicators flash in step.
    const bool blink_on = static_cast<long long>(std::floor(now / kBlinkMs)) % 2 == 0;
    bool blinking = false;
    for (const sim::SimCar &car : s.cars) {
        const ImU32 c = car.lost_guide ? kTruckLost : kTruck;
        const std::vector<sim::Quad> bodies = car.body_poses(0);
        if (bodies.empty())
            continue;
        // The 4.0 / z passed to body_poses is four screen pixels in layout units, which keeps the
        // highlight's margin the same at any zoom. It is drawn before the bodies so that they
        // cover its middle.
        if (cars::is_car_selected(ed.cars_state(),
                                  CarSelection{CarSelection::Kind::Truck, car.id, 0}))
            for (const sim::Quad &q : car.body_poses(4.0 / z))
                p.convex(screen_quad(p, q), ui::with_opacity(accent(), 0.5f));
        for (std::size_t b = 0; b < bodies.size(); ++b) {
            const auto q = screen_quad(p, bodies[b]);
            p.convex(q, b == 0 ? c : ui::faded(c, 0.85f));
            p.path(q, ui::Stroke{1.0f, rgba(30, 30, 30)}, true);
        }
        // Corners 0 and 1 are the front, 2 and 3 the rear; 0 and 3 on one side.
        const auto t = screen_quad(p, bodies.front());
        // The front 30 percent of the first body, shaded to show which way the vehicle faces: the
        // two front corners, then points three tenths of the way back along each side.
        const std::array<ImVec2, 4> front{t[0], t[1], lerp(t[1], t[2], 0.3f), lerp(t[0], t[3], 0.3f)};
        p.convex(front, ui::faded(c, 0.7f));
        p.disc(p.to_screen(car.hall_point()), std::max(1.5f * z, 1.5f), rgba(20, 20, 20));
        const float lamp = std::max(2.5f * z, 2.0f);
        const auto on = [&](const char *f) { return car.functions.contains(f); };
        // The headlights sit 15 percent in from each front corner, which leaves the corners
        // themselves to the indicators.
        if (on("lights")) {
            p.disc(lerp(t[0], t[1], 0.15f), lamp, rgba(255, 250, 200));
            p.disc(lerp(t[1], t[0], 0.15f), lamp, rgba(255, 250, 200));
        }
        const bool hazard = on("hazard");
        const bool left = hazard || on("indicator_left"), right = hazard || on("indicator_right");
        // Set from the functions and not from the lit phase, because a repaint is also needed in
        // the dark phase to switch the lamps on again.
        blinking = blinking || left || right;
        if (blink_on) {
            // The rear lamps go on the last body, which is the first one too when a vehicle has a
            // single body. Corner 3 is on the side of corner 0 and corner 2 on that of corner 1.
            const auto r = screen_quad(p, bodies.back());
            if (left) {
                p.disc(t[0], lamp, rgba(255, 150, 0));
                p.disc(r[3], lamp, rgba(255, 150, 0));
            }
            if (right) {
                p.disc(t[1], lamp, rgba(255, 150, 0));
                p.disc(r[2], lamp, rgba(255, 150, 0));
            }
        }
        if (live && z > 0.4f) {
            std::string lane;
            if (car.lane)
                lane = " · " + i18n::tr("car-truck-lane-n", {{"n", std::to_string(*car.lane)}});
            const ImVec2 at = p.to_screen(car.sensor_point());
            p.text(ImVec2(at.x, at.y - (25 * z + 6)),
                   fmt::format("{} {} mm/s {}{}", car.id, std::lround(car.speed_mm_s),
                               i18n::tr(fmt::format("car-state-{}", car.state_name())), lane),
                   ui::TextStyle{.size = 11, .colour = text_colour(), .anchor = {0.5f, 1}});
        }
    }
    if (blinking) {
        // Time left until the lamps change over: at 1000 ms, 1000 modulo 400 is 200, so 200 ms
        // remain. Rounding up keeps the repaint from coming just before the change.
        const double left_ms = kBlinkMs - std::fmod(now, kBlinkMs);
        ed.desktop().repaint_after(
            std::chrono::milliseconds(static_cast<long long>(std::ceil(left_ms))));
    }
}

} // namespace

// Returns positions in the layout's edge list, in rising order, and not edge ids. They hold only
// until edges are added, removed or reordered.
std::vector<std::size_t> shown_guide_edges(const Editor &ed) {
    std::vector<std::size_t> out;
    const Layout &l = ed.layout();
    for (std::size_t i = 0; i < l.edges.size(); ++i)
        if (l.edges[i].guide && edge_shown(ed, i))
            out.push_back(i);
    return out;
}

// Gives the centre and radius of a disc that covers the node and the far end of every leg whose
// edge exists. It gives nothing when the node, the legs or the first leg's edge is missing.
std::optional<std::pair<Vec2, double>> junction_disc(const Layout &l, const Turnout &t) {
    const Node *n = node_by_id(l, t.node);
    if (!n || t.legs.empty())
        return std::nullopt;
    const Edge *first = edge_by_id(l, t.legs.front().end.edge);
    if (!first)
        return std::nullopt;
    auto far_end = [&](const Leg &leg) -> std::optional<Vec2> {
        const Edge *e = edge_by_id(l, leg.end.edge);
        if (!e)
            return std::nullopt;
        // The leg names the end at which its edge meets the turnout, so the far point is at the
        // opposite one: the full length for end A, and 0 for end B.
        return e->pose_at(leg.end.end == End::A ? e->length_mm : 0.0).pos;
    };
    const Vec2 node = n->pos.xy();
    const std::optional<Vec2> first_far = far_end(t.legs.front());
    if (!first_far)
        return std::nullopt;
    // The first leg alone sets the centre, and the other legs can only widen the radius. With the
    // node at (0, 0) and far ends at (100, 0) and (90, 40), the centre is (50, 0), the radius
    // grows from 50 to about 56.6, and the result is 57.6 with the margin of 1.
    const Vec2 centre = (node + *first_far) * 0.5;
    double radius = Vec2::distance(centre, node);
    for (const Leg &leg : t.legs)
        if (const std::optional<Vec2> far = far_end(leg))
            radius = std::max(radius, Vec2::distance(centre, *far));
    return std::pair{centre, radius + 1};
}

// Paints in three passes over the whole layout: bands, junction discs, then selection and guide
// lines. Doing all of it edge by edge would let the band of one edge cover the guide line of its
// neighbour.
void draw_guides(Editor &ed, ui::Painter &p) {
    const Layout &l = ed.layout();
    if (!has_guide_edges(l))
        return;
    const float z = p.zoom();
    const std::vector<std::size_t> shown = shown_guide_edges(ed);
    std::vector<ImVec2> line;
    // A piece of the move drag in progress is drawn where it would go.
    const auto screen_line = [&](std::size_t i,
                                 std::vector<Vec2> pts) -> const std::vector<ImVec2> & {
        if (const std::optional<MovePreview> mv = track_draw::move_preview(ed, i))
            for (Vec2 &q : pts)
                q = mv->apply(q);
        // The one buffer `line` is reused for every path to save allocations. The returned
        // reference is therefore good only until the next call of screen_line or path_of, and two
        // results must not be held at once.
        line.clear();
        p.to_screen(pts, line);
        return line;
    };
    // An edge for which the drawn plan has no path yet gives an empty line instead of an access
    // past the end.
    auto path_of = [&](std::size_t i) -> const std::vector<ImVec2> & {
        return screen_line(i, i < ed.drawn_plan().paths.size() ? ed.drawn_plan().paths[i].points
                                                               : std::vector<Vec2>{});
    };
    // The roadway band stops where a terrain road or square takes over.
    const DrivableAreas areas = drivable_areas(l);
    const bool cut = !areas.roads.empty() || !areas.squares.empty();
    const ui::Stroke band{std::max(44 * z, 2.0f), rgba(120, 122, 126)};
    for (std::size_t i : shown) {
        // The band is drawn whole when no terrain area can cut it, when there is no path to slice,
        // or while the piece is being moved. In the last case the stretches would be worked out
        // from the stored edge and not from where it is drawn.
        if (!cut || i >= ed.drawn_plan().paths.size() || track_draw::move_preview(ed, i)) {
            p.path(path_of(i), band);
            continue;
        }
        // Each stretch is a from and to position along the edge, and the path is sliced at the
        // same positions, so an edge that crosses a square can leave two separate bands.
        for (const auto &[from, to] : areas.stretches_outside(l.edges[i]))
            p.path(screen_line(i, ed.drawn_plan().paths[i].slice(from, to)), band);
    }
    for (const Turnout &t : l.turnouts) {
        if (t.legs.empty() || t.trailing == Trailing::merge)
            continue;
        // The edge of the first leg stands for the whole turnout: the disc is drawn if that edge
        // is a guide edge and shown. The search yields an iterator because edge_shown needs the
        // position in the list.
        const auto it = std::find_if(l.edges.begin(), l.edges.end(),
                                     [&](const Edge &e) { return e.id == t.legs.front().end.edge; });
        if (it == l.edges.end() || !it->guide ||
            !edge_shown(ed, static_cast<std::size_t>(it - l.edges.begin())))
            continue;
        if (const auto disc = junction_disc(l, t)) {
            const ImVec2 c = p.to_screen(disc->first);
            const float r = std::max(z * static_cast<float>(disc->second), 3.0f);
            p.disc(c, r, rgba(70, 70, 70));
            p.ring(c, r, ui::Stroke{1.0f, rgba(30, 30, 30)});
        }
    }
    for (std::size_t i : shown) {
        const std::vector<ImVec2> &pts = path_of(i);
        // The selection stroke is 4 mm wider than the roadway band, so it shows on both sides of
        // it, and it goes down before the guide line so that the line stays readable.
        if (ed.canvas_state().selected_edges.contains(l.edges[i].id))
            p.path(pts, ui::Stroke{std::max(48 * z, 3.0f), ui::with_opacity(accent(), 140.0f / 255)});
        p.path(pts, ui::Stroke{std::max(4 * z, 1.2f), rgba(30, 30, 34)});
    }
}

void draw_car_system(Editor &ed, ui::Painter &p) {
    if (!has_guide_edges(ed.layout())) {
        // This path leaves before draw_preview, which otherwise empties the preview, so it is
        // cleared here. Otherwise an old one would appear once the layout has guide edges again.
        ed.cars_state().car_magnet_preview.reset();
        return;
    }
    // `live` is set only in run mode with a simulation that matches the layout, as its outputs and
    // states are looked up by layout index. The vehicles come from shown_sim instead, so they can
    // appear without a live run.
    const bool current = ed.run_state().run_mode && sim_current(ed);
    const sim::Sim *live = current ? live_sim(ed) : nullptr;
    draw_modules(ed, p, live);
    draw_magnets(ed, p);
    draw_preview(ed, p);
    draw_reeds(ed, p);
    if (live)
        draw_ripples(p, *live);
    if (const sim::Sim *s = cars::shown_sim(ed))
        draw_vehicles(ed, p, *s, live != nullptr);
}

namespace {

// A menu button that closes its popup when pressed. The popup's end does not stop the caller,
// which carries out the action after the true result.
bool entry(const std::string &text, std::string_view key, std::string_view tip = {}) {
    if (!ui::button(text, key, tip))
        return false;
    ImGui::CloseCurrentPopup();
    return true;
}

void magnets_menu(Editor &ed, std::string_view edge, double at, int side) {
    ui::text("car-add-magnet-tip", i18n::tr("car-add-magnet-tip"),
             style::theme(ui::context().dark).weak_text);
    const tracklib::CarProfile &profile = cars::layout_profile(ed);
    const double gap = cars::sequence_gap(profile);
    const std::string lang = i18n::language() == i18n::Language::De ? "de" : "en";
    for (std::size_t k = 0; k < profile.sequences.size(); ++k) {
        const SequenceDef &seq = profile.sequences[k];
        // Builds the complete magnet for each sequence up front. The same record is tested for
        // fit, shown as preview and finally added, so what the user sees on hovering is what a
        // click places.
        const Magnet m =
            cars::model_magnet(profile, edge, at, side, layers::current_layer(ed), seq.code);
        const std::string name = pick_localized(seq.name, lang);
        const std::string text = fmt::format(
            "{}  ·  {}  ·  {}", cars::spaced_code(seq.code.text()), name.empty() ? "?" : name,
            i18n::tr("car-code-length", {{"mm", i18n::fmt_decimal(magnet_code_length(m), 0)}}));
        const cars::MagnetFit fit = cars::magnet_fit(ed.layout(), m, gap);
        const std::string key = fmt::format("car-magnet-{}", seq.code.text());
        // ImGui takes the part after ### as the item's identity, so the entry stays the same item
        // when its translated text or length changes.
        const std::string label = text + "###" + key;
        // Off the guide disables the entry, while crowded merely colours it as a warning and
        // leaves it selectable.
        ImGui::BeginDisabled(fit == cars::MagnetFit::OffGuide);
        if (fit == cars::MagnetFit::Crowded)
            ImGui::PushStyleColor(ImGuiCol_Text, kWarning);
        const bool chosen = ImGui::Selectable(label.c_str(), false, ImGuiSelectableFlags_DontClosePopups);
        // Must come directly after the Selectable, since it asks about the last item. The flag
        // lets disabled entries answer too; without it the tooltip that explains why an entry is
        // off would not appear.
        const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
        if (fit == cars::MagnetFit::Crowded)
            ImGui::PopStyleColor();
        ImGui::EndDisabled();
        std::string tip;
        if (fit == cars::MagnetFit::OffGuide)
            tip = i18n::tr("car-code-off-guide");
        else if (fit == cars::MagnetFit::Crowded)
            tip = i18n::tr("car-code-crowded", {{"mm", i18n::fmt_decimal(gap, 0)}});
        ui::probe_item(key, text, fit == cars::MagnetFit::OffGuide ? "disabled" : "", tip);
        if (hovered) {
            if (!tip.empty())
                ImGui::SetTooltip("%s", tip.c_str());
            ed.cars_state().car_magnet_preview = m;
            // Asks for another frame without delay, so that the canvas shows the preview just set
            // and the hover test runs again.
            ed.desktop().repaint_after(std::chrono::milliseconds(0));
        }
        if (chosen && fit != cars::MagnetFit::OffGuide) {
            cars::add_magnet(ed, m);
            ImGui::CloseCurrentPopup();
        }
    }
}

void guide_menu(Editor &ed, std::string_view edge, double at, int side) {
    if (ImGui::BeginMenu((i18n::tr("car-add-magnets") + "###car-add-magnets").c_str())) {
        magnets_menu(ed, edge, at, side);
        ImGui::EndMenu();
    }
    const std::string lang = i18n::language() == i18n::Language::De ? "de" : "en";
    const tracklib::CarCatalogue &cat = tracklib::CarCatalogue::global();
    for (const tracklib::IrModuleType &type : cat.ir_modules) {
        std::string name = pick_localized(type.name, lang);
        if (entry(i18n::tr("car-add-ir", {{"name", name}}), "car-add-ir-" + type.id,
                  i18n::tr("car-add-ir-tip")))
            cars::add_ir_module(ed, type, edge, at, side, layers::current_layer(ed));
    }
    for (std::size_t i : cars::modules_taking_led(ed.layout())) {
        // A copy of the id and not a reference, because add_led is called with it while the layout
        // may be changing.
        const std::string id = ed.layout().ir_modules[i].id;
        if (entry(i18n::tr("car-add-led", {{"module", id}}), "car-add-led-" + id))
            cars::add_led(ed, id, edge, at, side);
    }
    if (entry(i18n::tr("car-add-street"), "car-add-street", i18n::tr("car-add-street-tip")))
        cars::add_street(ed, edge);
    if (entry(i18n::tr("car-add-reed"), "car-add-reed"))
        cars::add_reed(ed, edge, at);
}

// The submenu of the message `key`, named by it in the probe.
bool begin_menu(std::string_view key) {
    // Follows the rule of ImGui::BeginMenu: the caller must call EndMenu exactly when this returns
    // true.
    const std::string text = i18n::tr(key);
    const bool open = ImGui::BeginMenu(ui::label(text, key).c_str());
    ui::probe_item(key, text, open ? "open" : "");
    return open;
}

void place_menu(Editor &ed, std::string_view edge, double at, int side) {
    // The side of the guide that was clicked decides the direction of travel: a positive side
    // faces the vehicle from A to B, and zero or a negative one from B to A.
    for (const RoadVehicle &v : cars::place_choices(ed))
        if (entry(fmt::format("{} {}", v.id, v.name), "car-place-" + v.id))
            cars::place_car(ed, v, edge, at, side > 0 ? Dir::AtoB : Dir::BtoA);
}

} // namespace

void guide_car_entries(Editor &ed, std::string_view edge, double at_mm) {
    const Edge *e = edge_by_id(ed.layout(), edge);
    if (!e || !e->guide)
        return;
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
    // On a 200 mm edge, a click at -5 becomes 0 and one at 230 becomes 200.
    const double at = std::clamp(at_mm, 0.0, std::max(e->length_mm, 0.0));
    const int side = cars::click_side(ed.layout(), edge, at, ed.canvas_state().context_point);
    // Adding objects changes the layout, so that menu is left out in run mode; placing a vehicle
    // is offered in both modes.
    if (!ed.run_state().run_mode && begin_menu("car-add")) {
        guide_menu(ed, edge, at, side);
        ImGui::EndMenu();
    }
    if (begin_menu("car-place")) {
        place_menu(ed, edge, at, side);
        ImGui::EndMenu();
    }
}

void run_panel(Editor &ed) {
    CarsState &car_state = ed.cars_state();
    const Layout &l = ed.layout();
    if (!has_guide_edges(l))
        return;
    ImGui::Separator();
    ui::text("car-run-title", i18n::tr("car-run-title"));
    sim::Sim *live = live_sim(ed);
    // The loop runs over a copy of the vehicles. Its buttons remove vehicles and change their
    // state in the simulation, which could invalidate a reference into the live list halfway
    // through.
    const std::vector<sim::SimCar> cars = live ? live->cars : std::vector<sim::SimCar>{};
    if (cars.empty())
        ui::text("car-run-none", i18n::tr("car-run-none"));
    // At least 1, as the slider divides by the scale when it turns km/h back into mm/s.
    const double scale = std::max(l.settings.effective_scale(), 1.0);
    const bool german = i18n::language() == i18n::Language::De;
    for (const sim::SimCar &car : cars) {
        // The slider has the same label for each vehicle, so the pushed id is what tells the
        // sliders apart.
        ImGui::PushID(car.id.c_str());
        const bool selected =
            cars::is_car_selected(car_state, CarSelection{CarSelection::Kind::Truck, car.id, 0});
        if (ui::selectable(car.id, "car-run-" + car.id, selected, {},
                           ImVec2(ImGui::CalcTextSize(car.id.c_str()).x, 0))) {
            // Choosing a truck clears the canvas selection, so that two kinds of object are not
            // selected at once.
            car_state.car_selection = CarSelection{CarSelection::Kind::Truck, car.id, 0};
            ed.canvas_state().selection = Selection{};
        }
        ImGui::SameLine();
        ui::text("car-run-speed-" + car.id,
                 fmt::format("{:.0f} mm/s ≈ {:.0f} km/h · {}", car.speed_mm_s,
                             cars::km_h(car.speed_mm_s, scale),
                             i18n::tr(fmt::format("car-state-{}", car.state_name()))));
        // The slider works in whole km/h at full size while the simulation takes model mm/s. A
        // setting of 50 km/h at scale 87 is sent as 50 * 1,000,000 / 3600 / 87, about 159.6 mm/s.
        int own = static_cast<int>(std::lround(cars::km_h(car.speed_set_mm_s, scale)));
        const int top = static_cast<int>(std::lround(cars::km_h(car.max_speed(), scale)));
        if (ImGui::SliderInt("##own-speed", &own, 0, top, "%d km/h") && live)
            (void)live->set_car_speed(car.id, own * 1'000'000.0 / 3600.0 / scale);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", i18n::tr("car-speed-tip").c_str());
        ui::probe_item("car-run-own-" + car.id, std::to_string(own));
        if (car.profile)
            for (const tracklib::FunctionDef &f : car.profile->functions) {
                // Sound functions get no switch here. The others toggle: a click sends the
                // opposite of the state read from the vehicle's function set.
                if (f.sound)
                    continue;
                const bool on = car.functions.contains(f.id);
                const std::string label = pick_localized(f.name, german ? "de" : "en");
                if (ui::selectable(label, "car-run-fn-" + car.id + "-" + f.id, on, {},
                                   ImVec2(ImGui::CalcTextSize(label.c_str()).x, 0)) &&
                    live)
                    (void)live->set_car_function(car.id, f.id, !on);
                ImGui::SameLine();
            }
        // Each switch ends with SameLine to keep the row going, so the row has to be closed before
        // the next buttons.
        ImGui::NewLine();
        // A vehicle that has lost the guide gets the button that puts it back in place of the on
        // and off switch.
        if (!car.lost_guide) {
            const bool running = car.running;
            if (ui::button(i18n::tr(running ? "car-off" : "car-on"), "car-run-switch-" + car.id) &&
                live)
                (void)live->set_car_on(car.id, !running);
        } else if (ui::button(i18n::tr("car-back"), "car-run-back-" + car.id,
                              i18n::tr("car-back-tip")) &&
                   live) {
            (void)live->put_car_back(car.id); // one that cannot be placed stays off
        }
        ImGui::SameLine();
        if (ui::button(i18n::tr("car-remove"), "car-run-remove-" + car.id))
            cars::remove_car(ed, car.id);
        ImGui::PopID();
    }
    for (std::size_t i = 0; i < l.ir_modules.size(); ++i) {
        const IrModule &m = l.ir_modules[i];
        std::string title = m.name.empty() ? m.id : m.name;
        if (!m.ports.empty()) {
            std::vector<std::string> addresses;
            // Collects the port addresses for the title, so a module named Gate with ports 5 and 6
            // reads "Gate (5, 6)".
            for (const Port &p : m.ports)
                addresses.push_back(std::to_string(p.address));
            title += fmt::format(" ({})", fmt::join(addresses, ", "));
        }
        ImGui::PushID(static_cast<int>(i));
        ui::text("car-run-ir-" + m.id, title);
        // Index `i` has to mean the same module in layout and simulation. Without a live
        // simulation the text is empty, and no named state is highlighted.
        const std::string current = live ? live->ir_state_name(i) : std::string();
        for (const IrState &s : m.states) {
            ImGui::SameLine();
            if (ui::selectable(s.name, "car-run-ir-" + m.id + "-" + s.name, s.name == current, {},
                               ImVec2(ImGui::CalcTextSize(s.name.c_str()).x, 0)))
                cars::set_ir_state(ed, i, s.name);
        }
        ImGui::PopID();
    }
}

namespace {

void weak(std::string_view key) {
    ui::note(key, i18n::tr(key));
}

void magnet_page(Editor &ed, const Magnet &m) {
    ui::text("car-magnet", i18n::tr("car-magnet"));
    if (ed.core_state().developer)
        ui::text("car-magnet-id", m.id);
    const tracklib::CarProfile &profile = cars::layout_profile(ed);
    const std::string lang = i18n::language() == i18n::Language::De ? "de" : "en";
    // Looks a code up in the given profile. A code it does not know and a sequence without a name
    // both give "?", so the row is never blank.
    auto meaning = [&](const tracklib::CarProfile &p, std::string_view code) {
        const SequenceDef *seq = p.sequence_by_code(code);
        const std::string name = seq ? pick_localized(seq->name, lang) : std::string();
        return name.empty() ? std::string("?") : name;
    };
    ui::text("car-code", i18n::tr("car-code"));
    for (const SequenceDef &seq : profile.sequences) {
        const std::string &code = seq.code.text();
        const std::string text =
            fmt::format("{}  ·  {}", cars::spaced_code(code), meaning(profile, code));
        // Clicking the code the magnet already has does nothing, which keeps an edit without
        // effect from being applied.
        if (ui::selectable(text, "car-code-" + code, code == m.code) && code != m.code) {
            Magnet changed = m;
            changed.code = code;
            (void)ed.apply(edit::EditCommand(edit::PlaceMagnet{std::move(changed)}));
        }
    }
    for (const tracklib::CarProfile *other : cars::other_profiles(ed))
        ui::text("car-code-other-" + other->id,
                 i18n::tr("car-code-other",
                          {{"system", other->name}, {"meaning", meaning(*other, m.code)}}));
    weak("car-code-tip");
    // The code decides which of the two spacing rows make sense for this magnet, so a row can be
    // missing after the code is changed.
    const auto [like, unlike] = cars::spacing_rows(m.code);
    auto spacing_row = [&](bool for_unlike) {
        const char *key = for_unlike ? "car-spacing-unlike" : "car-spacing-like";
        // The profile may leave out a separate spacing for unlike poles; the general one then
        // counts for both. The magnet's own value falls back in the same way.
        const double least = for_unlike
                                 ? profile.magnet_spacing_unlike_mm.value_or(profile.magnet_spacing_mm)
                                 : profile.magnet_spacing_mm;
        double value = for_unlike ? m.spacing_unlike_mm.value_or(m.spacing_mm) : m.spacing_mm;
        ui::text(key, i18n::tr(key));
        ImGui::SameLine();
        // The lower limit gives way to a stored value that is already below the profile's minimum.
        // With a minimum of 10 and a stored 8 the field allows 8 to 100, so showing the page does
        // not force the value up.
        if (ui::number_field(std::string(key) + "-field", value, std::min(least, value), 100, 0.5f,
                             [](double v) { return i18n::fmt_decimal(v, 1); }, " mm",
                             i18n::tr("car-spacing-min", {{"mm", i18n::fmt_decimal(least, 0)}})))
            (void)ed.apply(edit::EditCommand(
                edit::PlaceMagnet{cars::with_spacing(m, profile, for_unlike, value)}));
    };
    if (like)
        spacing_row(false);
    if (unlike)
        spacing_row(true);
    double lateral = m.lateral_mm;
    ui::text("car-beside", i18n::tr("car-beside"));
    ImGui::SameLine();
    if (ui::number_field("car-beside-field", lateral, -40, 40, 0.5f,
                         [](double v) { return i18n::fmt_decimal(v, 1); }, " mm")) {
        // The edit carries a full magnet, so the copy keeps the code and spacing as they are and
        // changes just the sideways offset.
        Magnet changed = m;
        changed.lateral_mm = lateral;
        (void)ed.apply(edit::EditCommand(edit::PlaceMagnet{std::move(changed)}));
    }
    weak("car-beside-tip");
}

} // namespace

// Shows the page for the current car selection, or nothing without one. A selection whose object
// has since disappeared is dropped here, before any page tries to look it up.
void inspector_page(Editor &ed) {
    CarsState &car_state = ed.cars_state();
    if (!car_state.car_selection)
        return;
    // A copy, because the pages and the remove button below can change or clear the selection
    // while `s` is still in use.
    const CarSelection s = *car_state.car_selection;
    if (!cars::selection_exists(ed, s)) {
        car_state.car_selection.reset();
        return;
    }
    const Layout &l = ed.layout();
    switch (s.kind) {
    case CarSelection::Kind::Magnet:
        for (const Magnet &m : l.magnets)
            if (m.id == s.id) {
                // The page gets its own copy, since it applies edits and goes on reading the
                // magnet. A reference into the layout's list could be left dangling by such an
                // edit. The loop ends right after the call for the same reason.
                magnet_page(ed, Magnet(m));
                break;
            }
        break;
    case CarSelection::Kind::IrModule:
        for (const IrModule &m : l.ir_modules)
            if (m.id == s.id) {
                // Copied for the same reason as the magnet; `s.led` picks the LED of the module
                // that the page deals with.
                ir_page(ed, IrModule(m), s.led);
                break;
            }
        break;
    case CarSelection::Kind::Truck:
        truck_page(ed, s.id);
        // Returns instead of breaking, so a truck does not also get the remove button below, which
        // is meant for magnets and modules.
        return;
    }
    // Magnets and modules are part of the layout, so the button to delete them is offered only
    // outside run mode.
    if (!ed.run_state().run_mode) {
        ImGui::Dummy(ImVec2(0, 6));
        if (ui::button(i18n::tr("car-remove"), "car-remove"))
            cars::delete_car_object(ed, s);
    }
}

} // namespace cv::gui::cars_ui
