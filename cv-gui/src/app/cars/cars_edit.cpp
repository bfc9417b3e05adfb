/*
 * Picks, drags, adds and deletes the magnets, IR module LEDs and trucks on the plan. Pointer
 * positions are turned into plan points and compared with the objects, and the hit is kept in the
 * editor's cars state as the selection that later deletes and drags act on. A drag moves a copy
 * held in that same state, and the layout changes once, when the drag ends. Layout objects change
 * through edit commands or `edit_layout`, while trucks are written straight into the trains data
 * and handed to the live simulator. New ids are found by trying numbers or by comparing the ids
 * before and after an edit.
 */
#include "app/cars/cars_edit.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "app/canvas/tools/canvas_input.hpp"
#include "app/canvas/tools/gesture.hpp"
#include "app/canvas/view/picks.hpp"
#include "app/core/editor.hpp"
#include "app/core/tool.hpp"
#include "app/run/run.hpp"
#include "app/run/run_texts.hpp"
#include "cv/edit/car_streets.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/geom.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/polygon.hpp"
#include "cv/sim/lib.hpp"
#include "cv/sim/placing.hpp"
#include "cv/tracklib/cars.hpp"

namespace cv::gui {

namespace cars {

// An unknown kind falls back to the catalogue's first type, so null means that the catalogue has
// no module types at all.
const tracklib::IrModuleType *module_type(std::string_view kind) {
    const tracklib::CarCatalogue &cat = tracklib::CarCatalogue::global();
    if (const tracklib::IrModuleType *t = cat.ir_module_type(kind))
        return t;
    return cat.ir_modules.empty() ? nullptr : &cat.ir_modules.front();
}

namespace {

// Screen points: what a click may miss an object by, and how far off a
// guide a dragged object is still taken along it.
constexpr double kPickPoints = 8, kFollowPoints = 60, kVehicleMargin = 3;
// mm: the least reach of a guide for grabbing and dragging.
constexpr double kGuideReachMm = 40;
// Dragged offsets snap to this step, so 123.3 becomes 123.5.
constexpr double kDragStepMm = 0.5;

// The pointer leads into `records`, so callers copy the record before an edit that may change the
// list.
template <class R> const R *find_id(const std::vector<R> &records, std::string_view id) {
    auto it = std::find_if(records.begin(), records.end(), [&](const R &r) { return r.id == id; });
    return it == records.end() ? nullptr : &*it;
}

// A missing edge, or a length that is negative or not finite, counts as 0. Callers can therefore
// use 0 and the result as bounds for `std::clamp`, which needs the lower one not to exceed the
// upper.
double edge_length(const Layout &l, std::string_view edge) {
    const Edge *e = edge_by_id(l, edge);
    return e && std::isfinite(e->length_mm) ? std::max(e->length_mm, 0.0) : 0.0;
}

// The poles that lie on their edge, with their plan points.
std::vector<std::pair<Pole, Vec2>> placed_poles(const Layout &l, const Magnet &m) {
    std::vector<std::pair<Pole, Vec2>> out;
    const Edge *e = edge_by_id(l, m.edge);
    if (!e)
        return out;
    const double len = edge_length(l, m.edge);
    // The two lists describe the same poles in the same order, one with offsets along the edge and
    // one with plan points, so they are read by a common index up to the shorter one.
    const auto poles = magnet_poles(m);
    const auto points = magnet_pole_points(l, m);
    for (std::size_t i = 0; i < poles.size() && i < points.size(); ++i)
        if (poles[i].second >= 0 && poles[i].second <= len && points[i].second)
            out.emplace_back(poles[i].first, *points[i].second);
    return out;
}

// The circle about an edge's middle that holds every point of it: no two
// of its points lie further apart than its length along the track.
struct EdgeCircle {
    Vec2 middle;
    double reach = 0;
};
using EdgeCircles = std::unordered_map<std::string_view, EdgeCircle>;

// The keys are views of the edges' ids, so the map must not outlive the layout or an edit to it.
// It is built once per query, so that testing many magnets does not search the edges anew for
// each.
EdgeCircles edge_circles(const Layout &l) {
    EdgeCircles out;
    out.reserve(l.edges.size());
    for (const Edge &e : l.edges) {
        const double len = std::isfinite(e.length_mm) ? std::max(e.length_mm, 0.0) : 0.0;
        // The reach is the larger of the stated length and the length of the drawn geometry, so
        // the circle still holds the edge when the two differ.
        out.emplace(e.id, EdgeCircle{e.pose_at(len / 2).pos, std::max(len, length(e.geometry))});
    }
    return out;
}

// Whether a pole of `m` could lie within `d` of `p`; false without its edge.
bool may_reach(const EdgeCircles &circles, const Magnet &m, Vec2 p, double d) {
    // This is a cheap first test before the poles are worked out. With a reach of 200, a magnet 10
    // to the side and d = 8, a point up to 218 from the middle passes. Passing means possible, not
    // hit; the exact distances decide later.
    const auto it = circles.find(m.edge);
    return it != circles.end() &&
           Vec2::distance(p, it->second.middle) <= it->second.reach + std::abs(m.lateral_mm) + d;
}

// Zero counts as right, so the result is never 0 and multiplying a lateral distance by it cannot
// wipe that distance out.
int sign_of(double sideways) {
    return sideways < 0 ? -1 : 1;
}

std::set<std::string> magnet_ids(const Layout &l) {
    std::set<std::string> out;
    for (const Magnet &m : l.magnets)
        out.insert(m.id);
    return out;
}

// On failure the reason goes into the status line, so callers can just return.
std::optional<std::uint16_t> next_address(Editor &ed) {
    auto ports = next_free_ports(ed.layout(), 1);
    if (!ports.ok()) {
        ed.core_state().status = ports.error();
        return std::nullopt;
    }
    return ports->front();
}

// The drag's copy moved to the guide hit.
void move_copy(Editor &ed, CarDrag &d, const view::EdgeSpot &hit) {
    // The grab is how far along the guide the pointer was from the object's offset at the press.
    // Taking it off keeps the object from jumping to the pointer. Pressed at 130 on a magnet at
    // 120 the grab is 10, so a pointer at 250.3 gives 240.3, rounded to 240.5.
    const double len = edge_length(ed.layout(), hit.edge);
    const double x =
        std::round((hit.along - ed.cars_state().car_drag_grab.value_or(0)) / kDragStepMm) *
        kDragStepMm;
    const int side = sign_of(hit.offset);
    if (d.magnet) {
        Magnet &m = *d.magnet;
        // The distance from the guide is kept and just the side follows the pointer.
        m.lateral_mm = std::abs(m.lateral_mm) * side;
        // A 30 mm code on a 200 mm edge may sit at 0 to 170 on the right and at 30 to 200 on the
        // left. A code longer than the edge is handled first, because `len - code` would be
        // negative and `std::clamp` would get its bounds the wrong way round.
        const double code = magnet_code_length(m);
        // Poles run towards the edge's start on the left: the code must fit
        // behind the offset there, ahead of it on the right.
        if (code > len)
            m.offset_mm = std::clamp(x, 0.0, len);
        else if (side > 0)
            m.offset_mm = std::clamp(x, 0.0, len - code);
        else
            m.offset_mm = std::clamp(x, code, len);
        m.edge = hit.edge;
    } else if (d.module && d.led < d.module->outputs.size()) {
        // One LED moves; the module's other LEDs stay where they are, even when this one changes
        // to another edge.
        IrOutput &o = d.module->outputs[d.led];
        o.offset_mm = std::clamp(x, 0.0, len);
        o.lateral_mm = std::abs(o.lateral_mm) * side;
        o.edge = hit.edge;
    }
}

void finish_drag(Editor &ed) {
    CarsState &car_state = ed.cars_state();
    // The caller must have checked that a drag is running, since the value is dereferenced
    // unchecked. The state is emptied before the edit is applied.
    const CarDrag d = *std::exchange(car_state.car_drag, std::nullopt);
    car_state.car_drag_grab.reset();
    const Layout &l = ed.layout();
    if (d.magnet) {
        // The whole record is compared, so an object dropped exactly where it was picked up causes
        // no edit.
        if (std::find(l.magnets.begin(), l.magnets.end(), *d.magnet) == l.magnets.end())
            (void)ed.apply(edit::EditCommand(edit::PlaceMagnet{*d.magnet}));
    } else if (d.module) {
        if (std::find(l.ir_modules.begin(), l.ir_modules.end(), *d.module) == l.ir_modules.end())
            (void)ed.apply(edit::EditCommand(edit::PlaceIrModule{*d.module}));
    }
}

bool start_drag(Editor &ed, const CanvasInput &in) {
    CanvasState &canvas = ed.canvas_state();
    CarsState &car_state = ed.cars_state();
    const double s = double{canvas.view.zoom};
    // The press point is used, not the pointer, because the pointer has already moved off by the
    // time a drag is recognised.
    const Vec2 p = tools::plan_point(canvas, in, in.press);
    // Dividing by the zoom turns screen points into mm: 8 points are 4 mm at a zoom of 2.
    const std::optional<CarSelection> hit = pick_object(ed.layout(), p, kPickPoints / s);
    if (!hit)
        return false;
    canvas.selected_edges.clear();
    canvas.selection = Selection{};
    const Layout &l = ed.layout();
    CarDrag d;
    std::string edge;
    double offset = 0;
    if (hit->kind == CarSelection::Kind::Magnet) {
        // From here on the drag owns a copy, so the layout keeps the old position until
        // `finish_drag`.
        if (const Magnet *m = find_id(l.magnets, hit->id)) {
            d.magnet = *m;
            edge = m->edge, offset = m->offset_mm;
        }
    } else if (const IrModule *m = find_id(l.ir_modules, hit->id); m && hit->led < m->outputs.size()) {
        d.module = *m;
        d.led = hit->led;
        edge = m->outputs[hit->led].edge, offset = m->outputs[hit->led].offset_mm;
    }
    if (d.magnet || d.module)
        car_state.car_drag = std::move(d);
    else
        car_state.car_drag.reset();
    // The reach is at least 40 mm, so that objects set off to the side still find their guide when
    // zoomed in. If the nearest guide is not the object's own edge, the two offsets cannot be
    // compared and the grab is 0.
    const std::optional<view::EdgeSpot> guide =
        view::guide_spot_near(l, p, std::max(kPickPoints / s, kGuideReachMm));
    car_state.car_drag_grab = guide && guide->edge == edge ? guide->along - offset : 0.0;
    car_state.car_selection = *hit;
    return true;
}

} // namespace

// The first match wins: the profile set in the layout, then that of the first vehicle in the
// trains data whose profile is known, then the catalogue's first.
const tracklib::CarProfile &layout_profile(const Editor &ed) {
    const tracklib::CarCatalogue &cat = tracklib::CarCatalogue::global();
    if (const tracklib::CarProfile *p = cat.profile(ed.layout().settings.car_profile))
        return *p;
    for (const RoadVehicle &v : ed.core_state().trains.road_vehicles)
        if (const tracklib::CarProfile *p = cat.profile(v.profile))
            return *p;
    // It is static because a reference is returned, which must stay valid after the call even with
    // an empty catalogue.
    static const tracklib::CarProfile none;
    return cat.profiles.empty() ? none : cat.profiles.front();
}

// Without a gap of its own a profile gets twice its magnet spacing: 15 mm gives 30 mm.
double sequence_gap(const tracklib::CarProfile &p) {
    return p.sequence_gap_mm.value_or(2 * p.magnet_spacing_mm);
}

MagnetFit magnet_fit(const Layout &l, const Magnet &m, double gap_mm) {
    const Edge *e = edge_by_id(l, m.edge);
    if (!e)
        return MagnetFit::OffGuide;
    const double len = edge_length(l, m.edge);
    // This looks at every pole before `placed_poles` drops those off the edge, so a code that
    // sticks out at one end is reported and not just shortened.
    for (const auto &[pole, at] : magnet_poles(m))
        if (at < 0 || at > len)
            return MagnetFit::OffGuide;
    const std::vector<std::pair<Pole, Vec2>> mine = placed_poles(l, m);
    const bool right = m.lateral_mm >= 0;
    // A tenth of the gap is allowed as slack. With a gap of 30 mm the limit is 27 mm, so poles 28
    // mm apart fit and poles 26 mm apart are crowded.
    const double reach = 0.9 * gap_mm;
    const EdgeCircles circles = edge_circles(l);
    for (const Magnet &other : l.magnets) {
        // The magnet's own id is skipped so that a moved copy is not measured against its stored
        // self. Magnets on the other side of the guide do not count, and a lateral distance of 0
        // belongs to the right.
        if (other.id == m.id || (other.lateral_mm >= 0) != right ||
            std::none_of(mine.begin(), mine.end(), [&](const std::pair<Pole, Vec2> &p) {
                return may_reach(circles, other, p.second, reach);
            }))
            continue;
        for (const auto &[op, q] : placed_poles(l, other))
            for (const auto &[mp, p] : mine)
                if (Vec2::distance(p, q) < reach)
                    return MagnetFit::Crowded;
    }
    return MagnetFit::Fits;
}

std::string spaced_code(std::string_view code) {
    std::string out;
    for (char c : code) {
        // The space goes before each letter but the first, so "NSS" becomes "N S S" with none at
        // the end.
        if (!out.empty())
            out += ' ';
        out += c;
    }
    return out;
}

// `side` is 1 for right or -1 for left and gives the lateral distance its sign. The id is not set
// here; `add_magnet` finds it after placing.
Magnet model_magnet(const tracklib::CarProfile &p, std::string_view edge, double at_mm, int side,
                    std::string_view layer, const MagnetCode &code) {
    Magnet m;
    m.edge = std::string(edge);
    m.offset_mm = at_mm;
    m.lateral_mm = p.magnet_lateral_mm * side;
    m.code = code.text();
    m.spacing_mm = p.magnet_spacing_mm;
    m.spacing_unlike_mm = p.magnet_spacing_unlike_mm;
    m.layer = std::string(layer);
    return m;
}

// The vector from the guide to the point is projected on the direction 90 degrees from the
// heading, and a positive result means the side called right here. A missing edge, no point, or a
// point exactly on the guide gives 1.
int click_side(const Layout &l, std::string_view edge, double at_mm,
               const std::optional<Vec2> &point) {
    const Edge *e = edge_by_id(l, edge);
    if (!e || !point)
        return 1;
    const Pose at = e->pose_at(std::clamp(at_mm, 0.0, edge_length(l, edge)));
    return sign_of((*point - at.pos).dot(dir(at.heading + 90.0)));
}

std::optional<LedPose> led_pose(const Layout &l, const IrOutput &o) {
    const Edge *e = edge_by_id(l, o.edge);
    const std::optional<Vec2> p = point_along(l, o.edge, o.offset_mm, o.lateral_mm);
    if (!e || !p)
        return std::nullopt;
    // The heading is read at an offset held within the edge, so an LED beyond the end takes the
    // direction of that end. With a heading of 30, an aim offset of 10 and BtoA the result is 220
    // degrees.
    const double heading = e->pose_at(std::clamp(o.offset_mm, 0.0, edge_length(l, o.edge))).heading;
    return LedPose{*p, heading + o.aim_offset_deg + (o.aim == Dir::BtoA ? 180.0 : 0.0)};
}

std::optional<CarSelection> pick_object(const Layout &l, Vec2 p, double tolerance_mm) {
    // At least 4 mm is allowed, so that objects can still be hit at a high zoom where the
    // tolerance in mm gets tiny.
    double best = std::max(tolerance_mm, 4.0);
    std::optional<CarSelection> out;
    auto offer = [&](Vec2 q, CarSelection s) {
        const double d = Vec2::distance(p, q);
        // The first hit may lie exactly at the tolerance, but a later one must be strictly nearer,
        // so the earlier object wins a tie. Magnets are offered before modules and therefore win
        // against an LED at the same distance.
        if (d <= best && (!out || d < best)) {
            best = d;
            out = std::move(s);
        }
    };
    const EdgeCircles circles = edge_circles(l);
    for (const Magnet &m : l.magnets)
        if (may_reach(circles, m, p, best))
            for (const auto &[pole, q] : placed_poles(l, m))
                offer(q, CarSelection{CarSelection::Kind::Magnet, m.id, 0});
    for (const IrModule &m : l.ir_modules)
        for (std::size_t j = 0; j < m.outputs.size(); ++j)
            if (const std::optional<LedPose> pose = led_pose(l, m.outputs[j]))
                offer(pose->pos, CarSelection{CarSelection::Kind::IrModule, m.id, j});
    return out;
}

// In run mode with a current simulator this is the live one, otherwise the track preview. Callers
// must allow for null.
const sim::Sim *shown_sim(const Editor &ed) {
    if (ed.run_state().run_mode && sim_current(ed))
        return live_sim(ed);
    return ed.track_preview();
}

// True tells the caller that the input is used up. The order matters: a new drag comes first, then
// a running one, then delete, then a click.
bool object_drag(Editor &ed, const CanvasInput &in) {
    CanvasState &canvas = ed.canvas_state();
    CarsState &car_state = ed.cars_state();
    if (!tool_spec(canvas.tool).picks || ed.run_state().run_mode || !has_guide_edges(ed.layout())) {
        // Leaving the tool or entering run mode drops a running drag without applying it.
        car_state.car_drag.reset();
        return false;
    }
    // The release is accepted too, so a quick drag that begins and ends in one frame is not lost;
    // the next call that finds no dragging finishes it.
    if (in.drag_started && (in.primary_down || in.primary_released) && start_drag(ed, in))
        return true;
    if (car_state.car_drag) {
        if (in.dragging) {
            const double s = double{canvas.view.zoom};
            const Vec2 p = tools::plan_point(canvas, in, in.pointer);
            // Without a guide in reach the copy stays at its last place, and the drag goes on.
            if (const std::optional<view::EdgeSpot> hit = view::guide_spot_near(
                    ed.layout(), p, std::max(kFollowPoints / s, kGuideReachMm)))
                move_copy(ed, *car_state.car_drag, *hit);
            return true;
        }
        finish_drag(ed);
        return true;
    }
    if (car_state.car_selection && in.keys && in.delete_pressed) {
        delete_car_object(ed, *car_state.car_selection);
        return true;
    }
    if (!in.any_click())
        return false;
    const Vec2 p = tools::plan_point(canvas, in, in.pointer);
    if (std::optional<CarSelection> hit =
            pick_object(ed.layout(), p, kPickPoints / double{canvas.view.zoom})) {
        canvas.selected_edges.clear();
        canvas.selection = Selection{};
        canvas.marked_end.reset();
        car_state.car_selection = std::move(hit);
        return true;
    }
    // A click on empty plan clears the selection but returns false, so that the click remains free
    // for something else.
    car_state.car_selection.reset();
    return false;
}

// Unlike `object_drag` this also works in run mode, where trucks can be picked while they drive.
bool click_vehicle(Editor &ed, const CanvasInput &in) {
    CanvasState &canvas = ed.canvas_state();
    CarsState &car_state = ed.cars_state();
    if (!ed.run_state().run_mode && !tool_spec(canvas.tool).picks)
        return false;
    if (car_state.car_selection && car_state.car_selection->kind == CarSelection::Kind::Truck &&
        in.keys && in.delete_pressed) {
        // The id is copied because `remove_car` resets the selection that holds the original.
        remove_car(ed, std::string(car_state.car_selection->id));
        return true;
    }
    if (!in.any_click())
        return false;
    const sim::Sim *s = shown_sim(ed);
    if (!s)
        return false;
    const Vec2 p = tools::plan_point(canvas, in, in.pointer);
    const double margin = kVehicleMargin / double{canvas.view.zoom};
    // The outlines are widened by 3 screen points, converted to mm. The first truck whose body
    // holds the point wins, in the simulator's order, not the nearest.
    for (const sim::SimCar &car : s->cars)
        for (const sim::Quad &q : car.body_poses(margin))
            if (outline_contains(q, p)) {
                canvas.selected_edges.clear();
                canvas.marked_end.reset();
                canvas.selection = Selection{};
                car_state.car_selection = CarSelection{CarSelection::Kind::Truck, car.id, 0};
                return true;
            }
    return false;
}

void add_magnet(Editor &ed, const Magnet &m) {
    CarsState &car_state = ed.cars_state();
    // The ids are noted first, because the new magnet is recognised afterwards as the one whose id
    // was not there. If no new id turns up, nothing is selected.
    const std::set<std::string> before = magnet_ids(ed.layout());
    if (!ed.apply(edit::EditCommand(edit::PlaceMagnet{m})).ok()) {
        car_state.car_selection.reset();
        return;
    }
    car_state.car_selection.reset();
    for (const Magnet &placed : ed.layout().magnets)
        if (!before.contains(placed.id)) {
            car_state.car_selection = CarSelection{CarSelection::Kind::Magnet, placed.id, 0};
            break;
        }
}

void add_ir_module(Editor &ed, const tracklib::IrModuleType &type, std::string_view edge,
                   double at_mm, int side, std::string_view layer) {
    const std::optional<std::uint16_t> address = next_address(ed);
    if (!address)
        return;
    const cv::IrModuleType lt = type.for_layout();
    // An LED on the right aims BtoA and one on the left AtoB; `add_led` uses the same rule.
    IrModule m = ir_module_from_type(lt, "", *address, std::string(edge), at_mm,
                                     type.led.lateral_mm * side, side > 0 ? Dir::BtoA : Dir::AtoB);
    m.layer = std::string(layer);
    std::set<std::string> before;
    for (const IrModule &old : ed.layout().ir_modules)
        before.insert(old.id);
    // A refused edit leaves the earlier selection in place, whereas `add_magnet` clears it.
    if (!ed.apply(edit::EditCommand(edit::PlaceIrModule{std::move(m)})).ok())
        return;
    for (const IrModule &placed : ed.layout().ir_modules)
        if (!before.contains(placed.id)) {
            ed.cars_state().car_selection =
                CarSelection{CarSelection::Kind::IrModule, placed.id, 0};
            break;
        }
}

// The results are indices into `ir_modules`, so they hold until that list changes. A type without
// a maximum always has room; with a maximum of 4, a module with 3 LEDs is listed and one with 4 is
// not.
std::vector<std::size_t> modules_taking_led(const Layout &l) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < l.ir_modules.size(); ++i) {
        const tracklib::IrModuleType *t = module_type(l.ir_modules[i].kind);
        if (t && (!t->max_outputs || l.ir_modules[i].outputs.size() < *t->max_outputs))
            out.push_back(i);
    }
    return out;
}

void add_led(Editor &ed, std::string_view module, std::string_view edge, double at_mm, int side) {
    const IrModule *found = find_id(ed.layout().ir_modules, module);
    const tracklib::IrModuleType *catalogue_type = found ? module_type(found->kind) : nullptr;
    if (!found || !catalogue_type)
        return;
    const cv::IrModuleType lt = catalogue_type->for_layout();
    const cv::IrModuleType *type = &lt;
    IrModule m = *found;
    // `n` is the count with the new LED included. It is passed on as a number from 1, while the
    // selection below needs the index `n - 1`.
    const std::size_t n = m.outputs.size() + 1;
    m.outputs.push_back(ir_output_for_type(*type, n, std::string(edge), at_mm,
                                           type->led.lateral_mm * side,
                                           side > 0 ? Dir::BtoA : Dir::AtoB));
    const bool same = type->leds_share_commands(m.preset);
    for (IrState &state : m.states) {
        // The copy is needed because the lists are resized and overwritten next. With shared
        // commands, all LEDs, the new one included, get the first LED's list; otherwise the new
        // LED starts with an empty one.
        const std::vector<IrCommand> first =
            state.sends.empty() ? std::vector<IrCommand>{} : state.sends.front();
        state.sends.resize(n, same ? first : std::vector<IrCommand>{});
        if (same)
            std::fill(state.sends.begin(), state.sends.end(), first);
    }
    // Where the lists differ by LED, the preset is applied again so that it covers the new LED
    // too.
    if (!same && !type->presets.empty())
        type->apply_preset(m, m.preset);
    // `m` is moved into the command below, so its id must be saved before that.
    const std::string id = m.id;
    if (ed.apply(edit::EditCommand(edit::PlaceIrModule{std::move(m)})).ok())
        ed.cars_state().car_selection = CarSelection{CarSelection::Kind::IrModule, id, n - 1};
}

void add_street(Editor &ed, std::string_view edge) {
    const Layout &l = ed.layout();
    const auto it = std::find_if(l.edges.begin(), l.edges.end(),
                                 [&](const Edge &e) { return e.id == edge; });
    if (it == l.edges.end())
        return;
    std::optional<Road> road =
        edit::car_streets::street_along_guide(l, static_cast<std::size_t>(it - l.edges.begin()));
    if (!road)
        return;
    // The command starts from the present terrain, or an empty one if the plan has none, so that
    // existing roads and other terrain stay when the new road is added.
    edit::SetTerrain terrain;
    static_cast<Terrain &>(terrain) = l.terrain.value_or(Terrain{});
    terrain.roads.push_back(std::move(*road));
    (void)ed.apply(edit::EditCommand(std::move(terrain)));
}

void add_reed(Editor &ed, std::string_view edge, double at_mm) {
    // A free address is required here; when none is left nothing is placed. `place_reed` itself
    // also takes a sensor without an address.
    if (const std::optional<std::uint16_t> address = next_address(ed))
        place_reed(ed, edge, at_mm, address);
}

std::vector<RoadVehicle> place_choices(const Editor &ed) {
    // The plan's own types come first, so its copy of a vehicle hides the catalogue's entry with
    // the same id.
    std::vector<RoadVehicle> out = ed.core_state().trains.road_vehicles;
    for (const RoadVehicle &v : tracklib::CarCatalogue::global().vehicles)
        if (std::none_of(out.begin(), out.end(), [&](const RoadVehicle &o) { return o.id == v.id; }))
            out.push_back(v);
    return out;
}

// Just the id is checked. The LED index of a module selection may be out of range, which
// `delete_car_object` tests for itself.
bool selection_exists(const Editor &ed, const CarSelection &s) {
    switch (s.kind) {
    case CarSelection::Kind::Magnet:
        return find_id(ed.layout().magnets, s.id) != nullptr;
    case CarSelection::Kind::IrModule:
        return find_id(ed.layout().ir_modules, s.id) != nullptr;
    case CarSelection::Kind::Truck:
        return find_id(ed.core_state().trains.car_placements, s.id) != nullptr;
    }
    return false;
}

// Neighbouring letters are compared in pairs. "NSS" has the unlike pair NS and the like pair SS,
// so both are true; a code of one letter or none has no pair and gives false twice.
std::pair<bool, bool> spacing_rows(std::string_view code) {
    bool like = false, unlike = false;
    for (std::size_t i = 1; i < code.size(); ++i)
        (code[i] == code[i - 1] ? like : unlike) = true;
    return {like, unlike};
}

Magnet with_spacing(const Magnet &m, const tracklib::CarProfile &p, bool unlike, double value) {
    Magnet out = m;
    // The profile's spacing is the lower limit, so 12 entered against 15 gives 15. For unlike
    // poles the limit falls back to the ordinary spacing when the profile has no separate one.
    if (unlike)
        out.spacing_unlike_mm =
            std::max(value, p.magnet_spacing_unlike_mm.value_or(p.magnet_spacing_mm));
    else
        out.spacing_mm = std::max(value, p.magnet_spacing_mm);
    return out;
}

std::vector<const tracklib::CarProfile *> other_profiles(const Editor &ed) {
    const tracklib::CarProfile &own = layout_profile(ed);
    std::vector<const tracklib::CarProfile *> out;
    for (const RoadVehicle &v : ed.core_state().trains.road_vehicles) {
        const tracklib::CarProfile *p = tracklib::CarCatalogue::global().profile(v.profile);
        // Vehicles with an unknown profile are passed over, and a profile shared by several
        // vehicles is listed once, in the order of its first vehicle.
        if (p && p->id != own.id && std::find(out.begin(), out.end(), p) == out.end())
            out.push_back(p);
    }
    return out;
}

// The speed is scaled up to the full-size vehicle: 100 mm/s at a scale of 87 gives 31.32 km/h. A
// scale below 1 counts as 1.
double km_h(double mm_s, double scale) {
    return mm_s * std::max(scale, 1.0) * 3600.0 / 1'000'000.0;
}

} // namespace cars

namespace cars {

void place_reed(Editor &ed, std::string_view edge, double offset_mm,
                std::optional<std::uint16_t> address) {
    (void)ed.edit_layout([&](Layout &l) {
        PointSensor p;
        // The number is chosen inside the edit, against the very layout being changed. With reed1
        // and reed3 present the new sensor is reed2.
        for (std::size_t n = 1;; ++n) {
            p.id = "reed" + std::to_string(n);
            if (!find_id(l.point_sensors, p.id))
                break;
        }
        p.edge = std::string(edge);
        p.offset_mm = offset_mm;
        p.address = address;
        l.point_sensors.push_back(std::move(p));
    });
}

void delete_car_object(Editor &ed, const CarSelection &s) {
    using K = CarSelection::Kind;
    switch (s.kind) {
    case K::Magnet:
        (void)ed.apply(edit::EditCommand(edit::RemoveMagnet{s.id}));
        break;
    case K::Truck:
        remove_car(ed, s.id);
        break;
    case K::IrModule: {
        const IrModule *m = find_id(ed.layout().ir_modules, s.id);
        if (m && s.led >= m->outputs.size())
            break; // an LED no longer there: nothing to delete
        // A module with several LEDs loses just the selected one. The command list at the same
        // index goes from each state that has it, or the later LEDs would take over their
        // neighbours' commands. With one LED left, the whole module is removed.
        if (m && m->outputs.size() > 1) {
            IrModule copy = *m;
            copy.outputs.erase(copy.outputs.begin() + static_cast<std::ptrdiff_t>(s.led));
            for (IrState &state : copy.states)
                if (s.led < state.sends.size())
                    state.sends.erase(state.sends.begin() + static_cast<std::ptrdiff_t>(s.led));
            (void)ed.apply(edit::EditCommand(edit::PlaceIrModule{std::move(copy)}));
        } else {
            (void)ed.apply(edit::EditCommand(edit::RemoveIrModule{s.id}));
        }
        break;
    }
    }
    // This must come last, because `s` may refer to the selection itself, as in the call from
    // `object_drag`.
    ed.cars_state().car_selection.reset();
}

void remove_car(Editor &ed, const std::string &id) {
    CoreState &core = ed.core_state();
    std::optional<CarSelection> &selected = ed.cars_state().car_selection;
    std::erase_if(core.trains.car_placements, [&](const CarPlacement &p) { return p.id == id; });
    // The truck also leaves the live simulator, whether or not the editor is in run mode.
    if (sim::Sim *live = live_sim(ed))
        live->remove_car(id);
    core.trains_dirty = true;
    core.vehicles_stale = true;
    // A selection of something else is kept; magnets and modules can share an id with a truck, so
    // the kind is compared too.
    if (selected && selected->kind == CarSelection::Kind::Truck && selected->id == id)
        selected.reset();
}

void place_car(Editor &ed, const RoadVehicle &type, std::string_view edge, double at_mm,
               Dir heading) {
    CoreState &core = ed.core_state();
    TrainsFile &trains = core.trains;
    std::string id;
    // The least free number is taken, so with truck1 and truck3 placed the next is truck2.
    for (std::size_t n = 1;; ++n) {
        id = fmt::format("truck{}", n);
        if (std::none_of(trains.car_placements.begin(), trains.car_placements.end(),
                         [&](const CarPlacement &p) { return p.id == id; }))
            break;
    }
    CarPlacement p;
    p.id = id;
    p.vehicle = type.id;
    p.at = TrackPos{std::string(edge), at_mm, heading};
    p.running = true;
    // The placement names its vehicle by id alone, so a type chosen from the catalogue must be
    // added to the plan's own types once.
    if (std::none_of(trains.road_vehicles.begin(), trains.road_vehicles.end(),
                     [&](const RoadVehicle &v) { return v.id == type.id; }))
        trains.road_vehicles.push_back(type);
    trains.car_placements.push_back(p);
    core.trains_dirty = true;
    core.vehicles_stale = true;
    // The success text is set before the live simulator is asked, so that a refusal can replace
    // it. The placement and its selection stay even then.
    core.status = i18n::tr("car-placed", {{"id", id}});
    sim::Sim *live = ed.run_state().run_mode && sim_current(ed) ? live_sim(ed) : nullptr;
    if (live) {
        if (std::optional<sim::PlaceError> err = live->place_car(p, type))
            core.status = sim_error_text(sim::to_text(*err));
    } else {
        // With no current live simulator the truck is not placed there now; the simulator is
        // marked stale instead.
        core.sim_stale = true;
    }
    ed.cars_state().car_selection = CarSelection{CarSelection::Kind::Truck, id, 0};
}

bool is_car_selected(const CarsState &cars, const CarSelection &object) {
    return cars.car_selection && *cars.car_selection == object;
}

void set_ir_state(Editor &ed, std::size_t module, std::string_view state) {
    const Layout &l = ed.layout();
    if (module >= l.ir_modules.size())
        return;
    const IrModule &m = l.ir_modules[module];
    const IrState *s = ir_state_by_name(m, state);
    server::SimServer *server = ed.embedded_server();
    // With an embedded server the state is sent as one accessory command per port. This needs a
    // known state with a colour for every port, since the loop reads `s->ports` at each port's
    // index. Modules without ports and incomplete states take the direct way below.
    if (server && s && !m.ports.empty() && s->ports.size() >= m.ports.size()) {
        for (std::size_t k = 0; k < m.ports.size(); ++k)
            server->command(sim::cmd::Accessory{m.ports[k].address, s->ports[k] == PortColor::green
                                                                        ? sim::Position::Green
                                                                        : sim::Position::Red});
        return;
    }
    // Here the state is set by name in the live simulator, without accessory commands. With no
    // live simulator nothing happens.
    if (sim::Sim *live = live_sim(ed))
        (void)live->set_ir_state(module, state);
}

} // namespace cars

} // namespace cv::gui
