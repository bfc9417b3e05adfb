#include "ui/canvas/canvas.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app.hpp"
#include "app/plan_objects/shape_cursor.hpp"
#include "app/canvas/tools/canvas_click.hpp"
#include "app/canvas/track/attach.hpp"
#include "app/canvas/tools/canvas_input.hpp"
#include "app/canvas/track/flex_handles.hpp"
#include "app/canvas/track/flex_tool.hpp"
#include "app/canvas/view/drawn_plan.hpp"
#include "app/canvas/view/filters.hpp"
#include "app/canvas/view/zoom.hpp"
#include "app/core/remote/ready_answers.hpp"
#include "app/run/run.hpp"
#include "cv/base/utf8.hpp"
#include "cv/i18n/lookup.hpp"
#include "ui/canvas/typed_ui.hpp"
#include "ui/inspector/blocks_ui.hpp"
#include "ui/cars/cable_ui.hpp"
#include "ui/cars/cars_ui.hpp"
#include "ui/plan_objects/buildings_ui.hpp"
#include "ui/canvas/canvas_kept.hpp"
#include "ui/core/context.hpp"
#include "ui/canvas/context_menu.hpp"
#include "ui/canvas/flex_ui.hpp"
#include "ui/plan_objects/hatches_ui.hpp"
#include "ui/canvas/hover_label.hpp"
#include "ui/canvas/near_gap_marks.hpp"
#include "ui/canvas/overlay.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/canvas/patch_log.hpp"
#include "ui/canvas/tool_views.hpp"
#include "ui/terrain/profile_panel.hpp"
#include "ui/palette/palette.hpp"
#include "ui/terrain/scenes_ui.hpp"
#include "ui/terrain/terrain_edit_ui.hpp"
#include "ui/windows/print_ui.hpp"
#include "ui/canvas/painters/plan_marks.hpp"
#include "ui/canvas/painters/track_draw.hpp"
#include "ui/plan_objects/rotate_ui.hpp"
#include "ui/plan_objects/shapes_ui.hpp"
#include "ui/plan_objects/signals_ui.hpp"
#include "ui/plan_objects/masts_ui.hpp"
#include "ui/modules/module_plates_ui.hpp"
#include "ui/run/run_ui.hpp"
#include "ui/widgets/style.hpp"
#include "ui/windows/substructure_overlay.hpp"
#include "ui/terrain/terrain_ui.hpp"
#include "ui/canvas/view_controls.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

namespace canvas {

namespace {

// GLFW's wheel comes in lines (notches); the zoom rule counts points.
constexpr double kPointsPerWheelLine = 50.0;

// The share of a frame the kept layers' painting anew after a zoom may
// take, and the most steps it may run in one (a layer's painting, the
// keeping of its vertices and each sort of its triangles are one).
constexpr std::chrono::microseconds kRestedBudget{4000};
constexpr int kRestedSteps = 16;

// ---- steps and layers of the other editors ---------------------------------------------
// Each is named where it stands in the frame and hands over to the editor
// it belongs to.

void refresh_train_preview(App &ed) {
    ed.refresh_preview();
}
bool flex_handle_wheel(Frame &f) {
    const double scroll = double{ImGui::GetIO().MouseWheel} * kPointsPerWheelLine;
    return tools::wheel_turn_free_end(f.app, f.to_plan(f.response.pointer), 12.0 / f.app.view.zoom,
                                      static_cast<float>(scroll), ImGui::GetTime());
}
void terrain_canvas_step(Frame &f) {
    f.zoom_moving |= paint_terrain_layer(f.app, *f.painter, f.rect);
    ground::tunnel_cache(f.app.terrain_caches(), f.app);
}
void refresh_substructure(App &ed) {
    substructure::refresh(ed);
}
// The flex card being dragged from the palette, if one is.
std::optional<std::optional<FlexCard>> dragged_flex_card() {
    const ImGuiPayload *p = ImGui::GetDragDropPayload();
    if (!p || !p->IsDataType(ui::kFlexPayload))
        return std::nullopt;
    return ui::flex_from_payload(p->Data, p->DataSize);
}
bool palette_part_dragged(const App &ed) {
    return ed.palette_drag.has_value() || dragged_flex_card().has_value();
}
void tool_preview(Frame &f) {
    if (f.app.run_mode)
        return;
    if (const ToolView *v = tool_view(f.app.tool); v && v->preview)
        v->preview(f);
}
void hovered_piece_label(Frame &f) {
    hover_label(f);
}
void terrain_edit_marks(Frame &f) {
    paint_terrain_edit(f.app, *f.painter, f.rect);
}
// Whether the ghost of the dragged palette part is at least 40 points
// across on the screen: the palette then hides the tile's floating image.
void drop_ghost(Frame &f) {
    App &app = f.app;
    app.canvas_state().drop_ghost_large = false;
    if (!app.palette_drag || !app.pointer)
        return;
    const auto &[system, part] = *app.palette_drag;
    const std::size_t port = app.part_port(system, part);
    const std::optional<EdgeEnd> end = tools::attach_end_for_part(app, system, part, *app.pointer, port);
    const Result<tools::Ghost> ghost =
        end ? tools::part_preview(app, system, part, end, std::nullopt, port)
            : tools::part_preview(app, system, part, std::nullopt, Pose{*app.pointer, 0}, port);
    if (!ghost.ok())
        return;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const std::vector<Vec2> &line : *ghost)
        for (Vec2 p : line) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
    const double zoom = app.view.zoom;
    app.canvas_state().drop_ghost_large = x0 <= x1 && std::max(x1 - x0, y1 - y0) * zoom >= 40;
}
// The near gaps' marks kept for the plan as drawn: a plan of loose pieces
// has thousands, and painted on every frame's list they were painted,
// uploaded and filled again in each frame; a move patches those it changed.
void near_gap_marks(Frame &f) {
    if (f.app.run_mode)
        return;
    ui::RetainedPlan &kept = ui::context().canvas->plan_layers;
    const tools::OverlayColours c = tools::overlay_colours(f.app.dark_mode());
    f.painter->set_layer("overlay-gaps");
    f.zoom_moving |= kept.near_gaps.draw(
        *f.painter, f.rect, f.key,
        [&f, &kept, &c](ui::Painter &p, const ScreenRect &region) {
            tools::paint_near_gaps(f.app, p, c, region, &kept.near_gaps_log);
        },
        &kept.frame,
        [&f, &kept, &c](ui::Painter &p, const ScreenRect &region, std::vector<ui::PatchShape> &out) {
            return tools::patch_near_gaps(f.app, p, c, region, kept.near_gaps_log, out);
        });
}
bool hand_moved(const App &ed);
void tools_overlay(Frame &f) {
    const ImGuiIO &io = ImGui::GetIO();
    near_gap_marks(f);
    const double now = ImGui::GetTime();
    const bool pulse = ui::context().canvas->end_pulse.pulses(f.app.marked_end, hand_moved(f.app),
                                                              !io.AppFocusLost, now);
    tools::draw_overlay(
        f.app, *f.painter, f.app.pointer, f.app.palette_drag,
        tools::OverlayClock{.dark = ui::context().dark, .time = now, .pulse = pulse}, true);
    f.painter->set_layer("tools");
}
void flex_drop_overlay(Frame &f) {
    const std::optional<std::optional<FlexCard>> card = dragged_flex_card();
    if (!card || f.app.run_mode)
        return;
    tools::draw_flex_drop(f.app, ui::context(), *f.painter, ImVec2(f.rect.x, f.rect.y), f.app.pointer,
                          *card, f.track_width);
}
void tool_painters(Frame &f) {
    draw_module_plates(f.app, *f.painter, f.rect);
    shapes::paint(f.app, *f.painter, ImVec2(f.rect.x, f.rect.y));
    rotate::draw_handle(f.app, *f.painter, ImVec2(f.rect.x, f.rect.y));
}
bool print_pages_step(Frame &f, const std::optional<Vec2> &click);
bool tool_gesture(Frame &f, const std::optional<Vec2> &) {
    const ImGuiIO &io = ImGui::GetIO();
    const Response &r = f.response;
    CanvasInput in;
    in.origin = Vec2{f.rect.x, f.rect.y};
    in.pointer = Vec2{r.pointer.x, r.pointer.y};
    in.press = Vec2{r.press.x, r.press.y};
    in.delta = Vec2{io.MouseDelta.x, io.MouseDelta.y};
    in.hovered = r.hovered;
    in.clicked = r.clicked;
    in.clicks = r.clicks;
    in.secondary = r.secondary;
    in.drag_started = r.drag_started;
    in.dragging = r.dragging;
    in.drag_stopped = r.drag_stopped;
    in.primary_down = ImGui::IsMouseDown(ImGuiMouseButton_Left);
    in.primary_released = ImGui::IsMouseReleased(ImGuiMouseButton_Left);
    // The canvas's button follows the primary button only: a drag with the
    // secondary or middle button, begun over the canvas, is followed here,
    // and pans, as it is no primary drag.
    ImGuiStorage *memory = ImGui::GetStateStorage();
    const ImGuiID other_id = ImGui::GetID("canvas-other-drag");
    const bool was_other = memory->GetBool(other_id, false);
    const bool other = !r.dragging && !in.primary_down &&
                       (ImGui::IsMouseDragging(ImGuiMouseButton_Right) ||
                        ImGui::IsMouseDragging(ImGuiMouseButton_Middle)) &&
                       (was_other || r.hovered);
    memory->SetBool(other_id, other);
    if (other || was_other) {
        in.drag_started = other && !was_other;
        in.dragging = other;
        in.drag_stopped = was_other && !other;
        in.press = in.pointer;
    }
    in.shift = io.KeyShift;
    in.command = io.KeyCtrl || io.KeySuper;
    in.alt = io.KeyAlt;
    in.space = ImGui::IsKeyDown(ImGui::GetKeyIndex(ImGuiKey_Space));
    in.keys = r.keys;
    in.dropped_part = r.dropped_part;
    in.dropped_flex = r.dropped_flex;
    in.dropped_cable = r.dropped_cable;
    in.frame_seconds = io.DeltaTime;
    for (const KeyPress &k : f.app.input.keys)
        in.delete_pressed = in.delete_pressed ||
                            (!k.release && (k.key == Key::Delete || k.key == Key::Backspace));
    for (ImWchar c : io.InputQueueCharacters)
        utf8::append(in.text, static_cast<char32_t>(c));
    f.app.plan_objects_state().plan_cursor = shapes::hover_cursor(f.app, in);
    return f.app.tool_gesture(in);
}
// The click actions by mode and tool.
void click_actions(Frame &f, Vec2 c) {
    canvas_click::primary(f.app, c, ImGui::GetIO().KeyShift);
}
CanvasTarget target_under(Frame &f, Vec2 c) {
    canvas_click::secondary(f.app, c);
    return *f.app.context_target;
}
void context_menu(Frame &f) {
    if (f.response.secondary)
        ImGui::OpenPopup("###canvas-menu");
    if (ImGui::BeginPopup("###canvas-menu")) {
        ::cv::gui::canvas::context_menu(f.app);
        ImGui::EndPopup();
    }
}
// Whether the user's hand moved this frame: the pointer or the wheel, a
// button held, a key or a character typed.
bool hand_moved(const App &ed) {
    const ImGuiIO &io = ImGui::GetIO();
    bool input = io.MouseDelta.x != 0 || io.MouseDelta.y != 0 || io.MouseWheel != 0 || io.MouseWheelH != 0 ||
                 !io.InputQueueCharacters.empty() || !ed.input.keys.empty();
    for (const bool down : io.MouseDown)
        input = input || down;
    return input;
}
// Whether a client's message waits for the next frame, or the user's hand
// moved this frame (its next event follows within a frame or two).
bool others_wait(App &ed) {
    server::SimServer *srv = ed.sim_server.get();
    return hand_moved(ed) || (srv && (!srv->host_requests.empty() || srv->has_pending() ||
                                      srv->inbox.wait_for(std::chrono::milliseconds(0))));
}
bool animate_blades(App &ed) {
    std::optional<ui::CanvasKept::BladesRest> &rest = ui::context().canvas->blades_rest;
    const std::uint64_t revision = ed.core_state().layout_revision;
    std::vector<double> targets = blade_targets(ed, inactive_legs(ed));
    const std::map<std::string, double> &blades = ed.canvas_state().blades;
    const auto values_kept = [&] {
        return rest->values.size() == blades.size() &&
               std::equal(blades.begin(), blades.end(), rest->values.begin(),
                          [](const auto &blade, double value) { return blade.second == value; });
    };
    if (rest && rest->revision == revision && rest->targets == targets && values_kept())
        return false;
    if (step_blades(ed, ImGui::GetIO().DeltaTime)) {
        rest.reset();
        return true;
    }
    rest = ui::CanvasKept::BladesRest{
        .revision = revision, .targets = std::move(targets), .values = {}};
    for (const auto &blade : blades)
        rest->values.push_back(blade.second);
    return false;
}
// A layer kept for the plan as drawn and `inputs`, the serial of what else
// it shows; `paint` paints it anew when either changed.
template <typename Paint>
void paint_kept_for(Frame &f, ui::RetainedLayer &layer, std::uint64_t inputs, Paint paint) {
    ui::RetainedKey key = f.key;
    key.inputs = inputs;
    f.zoom_moving |= layer.draw(
        *f.painter, f.rect, key, [&paint](ui::Painter &p, const ScreenRect &) { paint(p); },
        &ui::context().canvas->plan_layers.frame);
}

// Marks the list once a frame where what changes with every frame begins:
// the occupied sections, the trains and the pointer's marks go above it;
// what lies under it stays as it was while nothing of it changes.
void mark_kept_below(Frame &f) {
    if (std::exchange(f.below_marked, true))
        return;
    if (ImDrawCallback mark = ui::context().textures ? ui::context().textures->kept_below() : nullptr)
        f.draw->AddCallback(mark, reinterpret_cast<void *>(static_cast<std::uintptr_t>(f.draw->VtxBuffer.Size)));
}

// The simulator of the plan as it stands, if one runs.
const sim::Sim *current_sim(const App &ed) {
    return sim_current(ed) ? live_sim(ed) : nullptr;
}

// The kept electrical overlay shows the sections and sensors at rest; the
// occupancy and the active sensors, which change with every train's move,
// are painted over it each frame (`run_layers::electrical_live`).
ui::ElectricalInputs electrical_inputs(const App &ed) {
    ui::ElectricalInputs in;
    in.selection = ed.selection;
    in.sim = current_sim(ed) != nullptr;
    return in;
}

ui::TurnoutInputs turnout_inputs(const App &ed, bool moving) {
    ui::TurnoutInputs in;
    const sim::Sim *s = current_sim(ed);
    in.sim = s;
    if (s) {
        in.legs = s->turnout_legs;
        if (moving)
            in.moving = s->moving_turnouts();
    }
    return in;
}

// In run mode without cable cars nothing paints between the blocks' marks,
// the set legs and the electrical overlay (the grade and terrain tools'
// marks stay out of run mode): the three are kept as one layer, one
// picture over the canvas in place of three.
bool run_overlay_as_one(const App &ed) {
    return ed.run_mode && ed.layout().cable_cars.empty();
}

// The blocks' marks, the set legs and the electrical overlay as one layer.
// Its inputs' serial: the overlay's (which holds the selection the marks
// read) over the set legs'; each grows by one per change.
void run_overlay(Frame &f) {
    ui::RetainedPlan &kept = ui::context().canvas->plan_layers;
    ui::TurnoutInputs legs = turnout_inputs(f.app, false);
    legs.inactive = f.inactive;
    const std::uint64_t inputs = kept.electrical_inputs.of(electrical_inputs(f.app)) << 32 |
                                 (kept.set_legs_inputs.of(std::move(legs)) & 0xffffffffu);
    paint_kept_for(f, kept.electrical, inputs, [&f](ui::Painter &p) {
        blocks_ui::draw_blocks(f.app, p);
        p.set_layer("set-legs");
        run_layers::set_legs(f.app, p, f.track_width, f.inactive);
        p.set_layer("electrical");
        run_layers::electrical(f.app, p, f.track_width);
    });
    mark_kept_below(f);
    f.painter->set_layer("electrical");
    run_layers::electrical_live(f.app, *f.painter, f.track_width);
}

// Run mode and developer mode: sections, gaps, point sensors, near gaps and
// the track ends, kept until the plan, the occupancy, the active sensors or
// the selection change; false when they are not shown.
bool electrical_overlay(Frame &f) {
    if (!f.app.run_mode && !f.app.developer)
        return false;
    if (run_overlay_as_one(f.app))
        return true; // with the blocks' marks
    ui::RetainedPlan &kept = ui::context().canvas->plan_layers;
    paint_kept_for(f, kept.electrical, kept.electrical_inputs.of(electrical_inputs(f.app)),
                   [&f](ui::Painter &p) { run_layers::electrical(f.app, p, f.track_width); });
    mark_kept_below(f);
    run_layers::electrical_live(f.app, *f.painter, f.track_width);
    return true;
}
void blocks_marks(Frame &f) {
    ui::RetainedPlan &kept = ui::context().canvas->plan_layers;
    paint_kept_for(f, kept.blocks, kept.blocks_inputs.of(f.app.selection),
                   [&f](ui::Painter &p) { blocks_ui::draw_blocks(f.app, p); });
}
void set_legs(Frame &f) {
    if (run_overlay_as_one(f.app))
        return; // with the blocks' marks
    ui::RetainedPlan &kept = ui::context().canvas->plan_layers;
    ui::TurnoutInputs in = turnout_inputs(f.app, false);
    in.inactive = f.inactive;
    paint_kept_for(f, kept.set_legs, kept.set_legs_inputs.of(std::move(in)), [&f](ui::Painter &p) {
        run_layers::set_legs(f.app, p, f.track_width, f.inactive);
    });
}
void turnout_markers(Frame &f) {
    if (!f.app.run_mode && !f.app.developer)
        return;
    ui::RetainedPlan &kept = ui::context().canvas->plan_layers;
    ui::TurnoutInputs in = turnout_inputs(f.app, true);
    in.selection = f.app.selection;
    paint_kept_for(f, kept.turnout_markers, kept.turnout_inputs.of(std::move(in)),
                   [&f](ui::Painter &p) { run_layers::turnout_markers(f.app, p); });
}

// The print window's page grid, kept as a layer until the plan or the
// options change, and the click on it.
bool print_pages_step(Frame &f, const std::optional<Vec2> &click) {
    // The press on the plan takes the focus from the print window at the
    // end of this frame: whether the window had it is kept for the click.
    if (f.response.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left))
        f.app.windows_state().print_picking.focused_at_press = f.app.print_picking.focused;
    ui::RetainedPlan &kept = ui::context().canvas->plan_layers;
    if (!print_pages_shown(f.app)) {
        kept.print_pages.clear();
        return false;
    }
    f.painter->set_layer("print-pages");
    paint_kept_for(f, kept.print_pages, kept.print_pages_inputs.of(print_pages_inputs(f.app)),
                   [&f](ui::Painter &p) { paint_print_pages(f.app, p); });
    return print_page_click(f.app, click);
}

// A layer of the plan from the geometry kept for `key`, painted anew by
// `paint` when it changed.
// With `patch`, the layer's shapes that changed in place are painted alone.
void paint_kept(Frame &f, ui::RetainedLayer &layer, const ui::RetainedKey &key,
                void (*paint)(App &, ui::Painter &, const ScreenRect &),
                bool (*patch)(App &, ui::Painter &, const ScreenRect &, std::vector<ui::PatchShape> &) = nullptr) {
    ui::RetainedLayer::Patch patcher;
    if (patch)
        patcher = [&f, patch](ui::Painter &p, const ScreenRect &region, std::vector<ui::PatchShape> &out) {
            return patch(f.app, p, region, out);
        };
    f.zoom_moving |= layer.draw(
        *f.painter, f.rect, key,
        [&f, paint](ui::Painter &p, const ScreenRect &region) { paint(f.app, p, region); },
        &ui::context().canvas->plan_layers.frame, patcher);
}

void boards(Frame &f) {
    paint_kept(f, ui::context().canvas->plan_layers.boards, f.key, paint_boards);
}
void heights_and_grades(Frame &f) {
    track_draw::draw_heights_and_grades(f.app, *f.painter, f.rect);
}

struct Layer {
    std::string_view name;
    void (*paint)(Frame &);
};

// Later is on top.
// Sized by its rows: a fixed count would leave a row without a painter.
constexpr auto kLayers = std::to_array<Layer>({
    {"drawings", [](Frame &f) { paint_drawings(f.app, *f.painter, f.rect); }},
    {"turnout-state", [](Frame &f) { f.inactive = inactive_legs(f.app); }},
    {"tables", [](Frame &f) { f.table_skip = paint_tables(f.app, *f.painter, f.rect); }},
    {"substructure",
     [](Frame &f) { substructure::draw_overlay(f.app, *f.painter, ImVec2(f.rect.x, f.rect.y)); }},
    {"bridges", [](Frame &f) { view::paint_bridges(f.app, *f.painter); }},
    {"buildings", [](Frame &f) { buildings::draw_all(f.app, *f.painter); }},
    {"road-vehicles", [](Frame &f) { cars_ui::draw_guides(f.app, *f.painter); }},
    // With the turnout state's inactive legs in run mode.
    {"track",
     [](Frame &f) {
         ui::RetainedKey key = f.key;
         key.inactive = f.inactive;
         key.skip = f.table_skip;
         key.blades = track_draw::drawn_blades(f.app, f.inactive);
         key.moving = track_draw::moving_key(f.app);
         ui::RetainedPlan &kept = ui::context().canvas->plan_layers;
         f.zoom_moving |= kept.track.draw(
             *f.painter, f.rect, key,
             [&f, &kept](ui::Painter &p, const ScreenRect &region) {
                 track_draw::draw_track(f.app, p, region, f.inactive, f.table_skip, &kept.track_log);
             },
             &kept.frame,
             [&f, &kept](ui::Painter &p, const ScreenRect &region, std::vector<ui::PatchShape> &out) {
                 return track_draw::patch_track(f.app, p, region, f.inactive, f.table_skip, kept.track_log, out);
             },
             [&f, &kept](ui::Painter &p, const ScreenRect &region, std::size_t step) {
                 return kept.track_steps.step(f.app, p, region, f.inactive, f.table_skip, &kept.track_log, step);
             });
         track_draw::draw_moving_track(f.app, *f.painter, f.rect, f.inactive, f.table_skip);
     }},
    // Bridges and portals; above them the joints, the problem markers and
    // the part numbers.
    {"terrain-objects",
     [](Frame &f) {
         f.zoom_moving |= paint_bridges_layer(f.app, *f.painter, f.rect, f.key);
         f.painter->set_layer("joints");
         paint_kept(f, ui::context().canvas->plan_layers.joints, f.key, paint_joints);
         f.painter->set_layer("problems");
         paint_problem_markers(f.app, *f.painter, f.rect);
         f.painter->set_layer("part-numbers");
         paint_kept(f, ui::context().canvas->plan_layers.part_numbers, f.key, paint_part_numbers);
         f.painter->set_layer("scenes");
         paint_scenes(f.app, *f.painter, f.rect);
     }},
    {"catenary", [](Frame &f) { paint_catenary(f.app, *f.painter, f.rect); }},
    {"signals",
     [](Frame &f) {
         signals::draw(f.app, live_sim(std::as_const(f.app)), *f.painter, ImVec2(f.rect.x, f.rect.y));
         masts::draw_pick(f.app, *f.painter);
     }},
    // The blocks' marks share the hatches' place above the track.
    {"hatches",
     [](Frame &f) {
         f.painter->set_layer("hatches");
         hatches_ui::draw_hatches(f.app, *f.painter);
         if (f.app.developer || f.app.run_mode) {
             f.painter->set_layer("blocks");
             if (run_overlay_as_one(f.app))
                 run_overlay(f);
             else
                 blocks_marks(f);
         }
     }},
    {"cable-cars", [](Frame &f) { draw_cable_cars(f.app, *f.painter); }},
    {"grade-marks", [](Frame &f) { profile_canvas_marks(f.app, *f.painter); }},
    {"set-legs", set_legs},
    {"terrain-marks", [](Frame &f) { paint_terrain_tool(f.app, *f.painter, f.rect); }},
    // The electrical overlay brings the track ends with it; without it
    // the end marks stand here.
    {"electrical",
     [](Frame &f) {
         if (!electrical_overlay(f))
             paint_kept(f, ui::context().canvas->plan_layers.end_marks, f.key, track_draw::draw_end_marks,
                        track_draw::patch_end_marks);
     }},
    {"trains",
     [](Frame &f) {
         mark_kept_below(f);
         run_layers::trains(f.app, *f.painter);
     }},
    {"car-system", [](Frame &f) { cars_ui::draw_car_system(f.app, *f.painter); }},
    {"turnout-markers", turnout_markers},
});

// ---- the canvas's own steps --------------------------------------------------------

// The drawn plan and its layer flags, and the nodes no shown edge touches.
void refresh_drawn_plan(App &ed) {
    ed.drawn.refresh(ed.layout(), ed.layout_revision, [&ed] { return edit::shared_layout(ed.edit_session()); });
    ed.drawn.refresh_filters(ed.layout(), ed.view_filters);
    if (ed.hidden_nodes != ed.drawn.hidden_nodes)
        ed.canvas_state().hidden_nodes = ed.drawn.hidden_nodes;
}

// The drawn plan's bounds: (0, 0)–(1000, 1000) for a plan without points.
view::PlanBox drawn_bounds(const App &ed) {
    view::PlanBox box;
    box.add(ed.drawn.extent_min);
    box.add(ed.drawn.extent_max);
    return box;
}

// Where the plan has something to show: the visible track, boards and
// drawings; the drawn plan's bounds when there is nothing.
view::PlanBox fit_box(const App &ed) {
    const Layout &l = ed.layout();
    view::PlanBox box;
    add_visible_track(ed.drawn, l, box);
    box.add(visible_board_points(l, 0, l.boards.size()));
    for (const Drawing &d : l.drawings)
        if (view::drawing_shown(l, d))
            box.add(d.points);
    return box.empty ? drawn_bounds(ed) : box;
}

void fit_step(App &ed, const ScreenRect &r) {
    const std::optional<ScreenRect> taken = std::exchange(ed.fit_rect, std::nullopt);
    if (!(r.w > 10) || !(ed.fit_requested || (taken && *taken != r)))
        return;
    if (std::optional<View> v = view::fit(fit_box(ed), r.w, r.h))
        ed.canvas_state().view = *v;
    if (ed.fit_requested)
        ed.canvas_state().fit_rect = r;
    ed.canvas_state().fit_requested = false;
}

void wheel_step(Frame &f) {
    App &app = f.app;
    if (!f.response.hovered)
        return;
    const ImGuiIO &io = ImGui::GetIO();
    const double scroll = double{io.MouseWheel} * kPointsPerWheelLine;
    // ImGui brings no pinch or zoom gesture: its factor is always 1.
    const double pinch = 1.0;
    if (!app.run_mode && pinch == 1.0 && scroll != 0 && flex_handle_wheel(f))
        return;
    const ImVec2 p = f.response.pointer;
    app.canvas_state().view = view::zoom_about(app.view, Vec2{p.x - f.rect.x, p.y - f.rect.y},
                                view::wheel_factor(scroll, pinch));
}

// The centre of the boards' bounds (the first board's when there are
// boards), else of the plan's.
Vec2 hint_centre(const App &ed) {
    view::PlanBox box;
    const Layout &l = ed.layout();
    if (!l.boards.empty())
        box.add(l.boards.front().outline);
    if (box.empty)
        box = drawn_bounds(ed);
    if (box.empty)
        return Vec2{500, 500};
    return (box.min + box.max) * 0.5;
}

void empty_plan_hint(Frame &f) {
    const App &app = f.app;
    if (app.run_mode || !app.layout().edges.empty())
        return;
    const std::string text = i18n::tr("hint-board-empty");
    const Vec2 c = hint_centre(app);
    constexpr float size = 16.0f;
    ImFont *font = style::fonts().body ? style::fonts().body : ImGui::GetFont();
    const ImVec2 extent = font->CalcTextSizeA(size, 1e9f, 0, text.c_str());
    const ImVec2 at = f.painter->to_screen(c);
    const ImVec2 min{at.x - extent.x / 2, at.y - extent.y / 2};
    f.painter->set_layer("hint");
    f.painter->text(at, text, ui::TextStyle{.size = size, .colour = f.grey, .anchor = ui::kCentre,
                                            .angle_deg = 0, .italic = false, .font = font});
    if (ui::Probe *probe = ui::context().probe)
        probe->log(ui::ProbeEntry{"hint-board-empty", min.x, min.y, extent.x, extent.y, {}, text, {}});
}

void view_controls_box(App &ed, ImU32 grey) {
    const ScreenRect &r = ed.canvas_rect;
    ImGui::SetNextWindowPos(ImVec2(r.x + r.w - 12, r.y + 12), ImGuiCond_Always, ImVec2(1, 0));
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration |
                                       ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoSavedSettings |
                                       ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoMove;
    if (ImGui::Begin("###view-controls", nullptr, flags))
        view_controls(r, ed.view, ed.fit_requested, ed.show_heights, ed.show_part_numbers,
                      grey);
    ImGui::End();
}


} // namespace

void floating_boxes(App &ed) {
    // 22.–23. Windows of their own, begun after the canvas's has ended:
    // begun inside it, the box made clicks into the lists of windows open
    // over the plan (the settings' language list) go astray.
    const bool dark = ui::context().dark;
    view_controls_box(ed, dark ? ui::rgba(150, 155, 165) : ui::rgba(110, 115, 125));
    if (const ToolView *v = tool_view(ed.tool); !ed.run_mode && v && v->boxes)
        v->boxes(ed);
}

Vec2 Frame::to_plan(ImVec2 screen) const {
    return view::to_plan(mapping_of(app.view, rect), view::ScreenPoint{screen.x, screen.y});
}

view::Mapping mapping_of(const View &v, const ScreenRect &rect) {
    return view::Mapping{.pan = v.pan, .zoom = v.zoom, .origin = {rect.x, rect.y}};
}

Response respond(ImVec2 size) {
    Response out;
    size.x = std::max(size.x, 1.0f);
    size.y = std::max(size.y, 1.0f);
    const bool pressed = ImGui::InvisibleButton(
        "canvas", size, ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    const ImGuiIO &io = ImGui::GetIO();
    out.hovered = ImGui::IsItemHovered();
    out.pointer = io.MousePos;
    out.press = io.MouseClickedPos[ImGuiMouseButton_Left];
    out.keys = !io.WantTextInput;

    // The drag's state lives in the toolkit's memory of the canvas.
    ImGuiStorage *memory = ImGui::GetStateStorage();
    const ImGuiID drag_id = ImGui::GetID("canvas-drag");
    const bool was_dragging = memory->GetBool(drag_id, false);
    const bool left_active = ImGui::IsItemActive() && ImGui::IsMouseDown(ImGuiMouseButton_Left);
    out.dragging = left_active && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
    out.drag_started = out.dragging && !was_dragging;
    out.drag_stopped = was_dragging && !out.dragging;
    memory->SetBool(drag_id, out.dragging);

    if (pressed && ImGui::IsMouseReleased(ImGuiMouseButton_Left) &&
        !ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left)) {
        out.clicked = true;
        out.clicks = std::clamp(int{io.MouseClickedLastCount[ImGuiMouseButton_Left]}, 1, 3);
    }
    out.secondary = out.hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right) &&
                    !ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Right);
    if (ImGui::BeginDragDropTarget()) {
        if (const ImGuiPayload *p = ImGui::AcceptDragDropPayload(ui::kPartPayload))
            out.dropped_part = ui::part_from_payload(p->Data, p->DataSize);
        if (const ImGuiPayload *p = ImGui::AcceptDragDropPayload(ui::kFlexPayload))
            out.dropped_flex = ui::flex_from_payload(p->Data, p->DataSize);
        if (ImGui::AcceptDragDropPayload(cable_ui::kCablePayload))
            out.dropped_cable = true;
        ImGui::EndDragDropTarget();
    }
    return out;
}

namespace {

// The canvas while a dialog shows: the same space, sensing nothing.
Response inert(ImVec2 size) {
    ImGui::Dummy(ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
    Response out;
    out.pointer = ImGui::GetIO().MousePos;
    return out;
}

} // namespace

void show(App &ed) {
    const bool dark = ui::context().dark;

    // 1. The drawn plan and its layer flags; the train preview in track mode.
    refresh_drawn_plan(ed);
    if (!ed.run_mode)
        refresh_train_preview(ed);
    // After an edit the drawn plan and the kept layers take tens of
    // milliseconds on a big plan, while its checks and simulator come in:
    // a client's answer goes out between them once those are in.
    remote::send_ready_answers(ed);

    // 2. The whole space as one painted area that senses clicks and drags.
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    ed.canvas_state().canvas_rect = ScreenRect{corner.x, corner.y, std::max(avail.x, 0.0f),
                                 std::max(avail.y, 0.0f)};
    Frame f{.app = ed,
            .draw = ImGui::GetWindowDrawList(),
            .rect = ed.canvas_rect,
            .response = ed.dialog_open() ? inert(avail) : respond(avail),
            .mapping = mapping_of(ed.view, ed.canvas_rect),
            .painter = nullptr,
            .track_width = 0,
            .pick_mm = 0,
            .background = dark ? ui::rgba(24, 26, 29) : ui::rgba(252, 252, 253),
            .grey = dark ? ui::rgba(150, 155, 165) : ui::rgba(110, 115, 125),
            .ink = dark ? ui::rgba(230, 232, 236) : ui::rgba(30, 32, 36),
            .table_skip = {},
            .inactive = {},
            .key = {},
            .zoom_moving = false,
            .below_marked = false};
    const ScreenRect &r = f.rect;
    if (ImDrawCallback fill = ui::context().textures ? ui::context().textures->opaque_fill() : nullptr) {
        f.draw->PushClipRect(corner, ImVec2(r.x + r.w, r.y + r.h), true);
        f.draw->AddCallback(fill, reinterpret_cast<void *>(static_cast<std::uintptr_t>(f.background)));
        f.draw->PopClipRect();
    } else {
        f.draw->AddRectFilled(corner, ImVec2(r.x + r.w, r.y + r.h), f.background);
    }

    // 3.–5. Fit, centre-on, wheel.
    fit_step(ed, r);
    if (std::optional<Vec2> c = std::exchange(ed.centre_on, std::nullopt))
        ed.canvas_state().view = view::centred_on(ed.view, *c, r.w, r.h);
    wheel_step(f);
    f.track_width = std::max(20.0f * ed.view.zoom, 1.5f);
    f.pick_mm = 12.0 / ed.view.zoom;
    f.mapping = mapping_of(ed.view, r);
    // The frame's counts are read by the probe alone.
    ui::PaintCounts counts;
    counts.with_texts = ui::context().probe != nullptr && ui::context().probe->plan_texts;
    ui::Painter painter(*f.draw, f.mapping, &counts, ui::context().textures);
    f.painter = &painter;
    f.key = ui::retained_key(ed, *f.draw);
    // The kept layers' painting anew after a zoom has a few milliseconds of
    // each frame: a small plan's layers are made whole in the frame after
    // the rest, a big plan's over several frames of a steady length.
    ui::RetainedPlan &plan_layers = ui::context().canvas->plan_layers;
    // A plan read off the frame is in place from the frame its read ended in.
    // That frame draws the panels the new plan changed, and the renderer's
    // pixels for them are what it waits for (a software renderer on a busy
    // machine: 6-15 ms); its layers' painting begins in the next frame.
    const std::uint64_t revision = ed.core_state().layout_revision;
    const bool taken_in = plan_layers.frame.opening && !ed.opening;
    if (taken_in)
        plan_layers.opened_revision = revision;
    plan_layers.frame = ui::RetainedFrame{
        .settling = ui::context().panels.settling(),
        .opening = ed.opening.has_value(),
        .fresh_plan = plan_layers.opened_revision == revision,
        .rested_paints = taken_in ? 0 : kRestedSteps,
        .now = ImGui::GetTime(),
        .rest_squares = taken_in ? 0 : ui::RetainedFrame::kRestSquares,
        .rest_until = std::chrono::steady_clock::now() + kRestedBudget,
        .others_wait = others_wait(ed)};

    // 6.–7. Under everything.
    painter.set_layer("boards");
    boards(f);
    terrain_canvas_step(f);
    remote::send_ready_answers(ed);
    if (ed.show_substructure)
        refresh_substructure(ed);

    // 8. The layers, later on top.
    for (const Layer &layer : kLayers) {
        painter.set_layer(layer.name);
        layer.paint(f);
        remote::send_ready_answers(ed);
    }
    painter.set_layer("tools");

    // 9. The pointer on the plan.
    const ImVec2 p = f.response.pointer;
    const bool inside = p.x >= r.x && p.y >= r.y && p.x < r.x + r.w && p.y < r.y + r.h;
    if (f.response.hovered || (palette_part_dragged(ed) && inside))
        ed.canvas_state().pointer = f.to_plan(p);
    else
        ed.canvas_state().pointer.reset();

    // 10.–14. Previews, labels, the tools' overlay and painters.
    tool_preview(f);
    hovered_piece_label(f);
    empty_plan_hint(f);
    heights_and_grades(f);
    terrain_edit_marks(f);
    ui::draw_typed_prompt(ed, painter, r);
    drop_ghost(f);
    tools_overlay(f);
    flex_drop_overlay(f);
    tool_painters(f);

    // 15.–18. The click, asked of each in turn until one takes it.
    std::optional<Vec2> click;
    if (f.response.clicked)
        click = f.to_plan(p);
    if (!print_pages_step(f, click) && !ed.dialog_open() && !tool_gesture(f, click) && click)
        click_actions(f, *click);

    // 20.–21. The secondary click and the context menu.
    if (f.response.secondary) {
        const Vec2 at = f.to_plan(p);
        ed.canvas_state().context_target = target_under(f, at);
        ed.canvas_state().context_point = at;
        ed.canvas_state().side_point = at;
    }
    context_menu(f);
    // The clear-terrain question, asked from the menu with any tool.
    ask_clear_terrain(ed);

    // 25. The blades still moving ask for the next frame; so does a kept
    // layer shown scaled while the zoom has not rested.
    if (animate_blades(ed) || f.zoom_moving)
        ed.platform.repaint_after(kFrameRunning);

    // The view as painted, "zoom pan.x pan.y", for tests of the running
    // program that look for the plan on the screen.
    if (ui::Probe *probe = ui::context().probe) {
        probe->log(ui::ProbeEntry{"canvas", r.x, r.y, r.w, r.h,
                                  f.response.hovered ? "hovered" : "",
                                  fmt::format("{} {} {}", f.mapping.zoom, f.mapping.pan.x,
                                              f.mapping.pan.y),
                                  {}});
        for (const auto &[layer, colours] : counts.layers)
            for (const auto &[colour, n] : colours)
                probe->painter[{layer, colour}] += n.shapes;
        // How often each kept layer was painted anew since the start,
        // "boards 1 track 2 ...": what a frame after an open or a zoom cost.
        std::string paints;
        for (const auto &[name, layer] : ui::context().canvas->plan_layers.layers())
            paints += fmt::format("{}{} {}", paints.empty() ? "" : " ", name, layer->builds());
        probe->log(ui::ProbeEntry{"kept-layers", r.x, r.y, r.w, r.h, {}, paints, {}});
        // Of those, how many were patches of the painting before (the
        // changed objects painted alone), in the same form: an edit that
        // paints a layer whole shows here as a count that stood.
        std::string patches;
        for (const auto &[name, layer] : ui::context().canvas->plan_layers.layers())
            patches += fmt::format("{}{} {}", patches.empty() ? "" : " ", name, layer->patches());
        probe->log(ui::ProbeEntry{"kept-patches", r.x, r.y, r.w, r.h, {}, patches, {}});
        // The ground revision whose picture the terrain shows: a ground
        // built off the frame after an edit is in once it moves.
        if (const std::optional<GroundPicture> &ground = ed.terrain_caches().ground_picture)
            probe->log(ui::ProbeEntry{"ground-shown", r.x, r.y, r.w, r.h, {}, std::to_string(ground->key.first), {}});
        // The texts painted on the plan where they stand, under
        // "plan-text:<layer>:<n>": what a reader finds written over another.
        // A plan of loose pieces shows ten thousand gap labels; while none
        // changed the probe keeps them from the last frame, so the test
        // harness does not make them anew (a user's window never pays it).
        // Logged when a test asks for them (`Probe::plan_texts`).
        const std::size_t texts = std::min(counts.texts.size(), counts.text_boxes.size());
        if (probe->plan_texts) {
            ui::Signature shown;
            for (std::size_t i = 0; i < texts; ++i) {
                const ui::PaintCounts::TextBox &b = counts.text_boxes[i];
                shown.add_bytes(std::span<const char>(counts.texts[i].first))
                    .add_bytes(std::span<const char>(counts.texts[i].second))
                    .add_bytes(std::span<const ImVec2>(&b.min, 1))
                    .add_bytes(std::span<const ImVec2>(&b.max, 1));
            }
            if (!probe->kept_run(shown.add(std::uint64_t{texts}).value())) {
                std::map<std::string_view, std::size_t> per_layer;
                for (std::size_t i = 0; i < texts; ++i) {
                    const ui::PaintCounts::TextBox &b = counts.text_boxes[i];
                    const std::string &layer = counts.texts[i].first;
                    probe->log(ui::ProbeEntry{fmt::format("plan-text:{}:{}", layer, per_layer[layer]++),
                                              b.min.x, b.min.y, b.max.x - b.min.x, b.max.y - b.min.y, {},
                                              counts.texts[i].second, {}});
                }
                probe->end_run();
            }
        }
    }
}

} // namespace canvas
} // namespace cv::gui
