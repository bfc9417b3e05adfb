/*
 * Draws the run panel, the log and the layers that run mode lays over the plan, all rebuilt each
 * frame from the simulation server, the layout and the run state. The panel's widgets write the
 * server's fields or send it commands, and the next frame reads the result back. The layers map
 * places from the drawn plan to the screen through the painter and take simulator state into
 * account only while it is current for the layout. The electrical overlay uses one function for
 * two passes, at rest and live, and the live pass has to be painted over the other.
 */
#include "ui/run/run_ui.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/core/texts.hpp"
#include "app/run/run.hpp"
#include "app/run/run_texts.hpp"
#include "cv/edit/findings.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/cars/cable_ui.hpp"
#include "ui/cars/cars_ui.hpp"
#include "ui/core/context.hpp"
#include "ui/run/run_kept.hpp"
#include "ui/plan_objects/layers_ui.hpp"
#include "ui/run/trains_ui.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

namespace panels {

namespace {

// The accent of the run panel: the paused line, "not listening" and the
// emergency stop.
ImVec4 accent(bool dark) { return style::theme(dark).error; }
ImVec4 calm(bool dark) { return style::theme(dark).success; }
ImVec4 dim(bool dark) { return style::theme(dark).weak_text; }

void strong(std::string_view key, std::string_view text) {
    style::FontScope semibold(style::Family::Semibold, style::kBody);
    ui::text(key, text);
}

void small(std::string_view key, std::string_view text) {
    style::FontScope font(style::Family::Proportional, style::kSmall);
    ui::text_wrapped(key, text);
}

std::string_view role_key(protocol::Role r) {
    // Each role is listed and there is no default, so a compiler that checks switches can point
    // here when a role is added. Editor breaks out to share the final return with values outside
    // the enum.
    switch (r) {
    case protocol::Role::Controller:
        return "run-role-controller";
    case protocol::Role::Viewer:
        return "run-role-viewer";
    case protocol::Role::Editor:
        break;
    }
    return "run-role-editor";
}

} // namespace

void run_buttons(App &ed) {
    server::SimServer &srv = *ed.sim_server;
    // Only the wording follows the running state. The key passed to the button stays "run-play",
    // so it remains one widget while its text changes.
    const std::string_view run_key = srv.running ? "run-pause" : "run-play";
    if (ui::button(i18n::tr(run_key), "run-play")) {
        // Pausing just clears the flag, while starting goes through play().
        if (srv.running)
            srv.running = false;
        else
            srv.play();
    }
    ImGui::SameLine();
    if (ui::button(i18n::tr("run-step"), "run-step", i18n::tr("run-step-tip")))
        (void)srv.step();
    ImGui::SameLine();
    if (ui::button(i18n::tr("run-reset"), "run-reset", i18n::tr("run-reset-tip")))
        ed.restart_sim();
}

void time_factor_row(Editor &ed) {
    server::SimServer &srv = *ed.embedded_server();
    ImGui::TextUnformatted(i18n::tr("run-time-factor").c_str());
    ImGui::SameLine();
    // The slider works on a copy that may differ from the server's factor. It is written back only
    // after a move, so drawing the row never alters the factor.
    double shown = shown_time_factor(srv.time_factor);
    ImGui::SetNextItemWidth(-1);
    const bool moved = ImGui::SliderScalar(
        "###run-time-factor", ImGuiDataType_Double, &shown, &kSliderFactorMin, &kSliderFactorMax,
        "%.2f×", ImGuiSliderFlags_Logarithmic | ImGuiSliderFlags_AlwaysClamp);
    ui::probe_item("run-time-factor", fmt::format("{}", shown));
    if (moved)
        set_time_factor_from_slider(ed, shown);
}

void power_row(Editor &ed) {
    // `on` is read from the simulator each frame and the checkbox flips only this copy. The change
    // travels as a command, and the next frame shows what the simulator made of it.
    bool on = sim_power_on(ed);
    if (ui::checkbox(i18n::tr("run-power"), "run-power", on))
        ed.embedded_server()->command(sim::cmd::Power{on});
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Text, accent(ui::context().dark));
    const bool stop = ui::button(i18n::tr("run-stop-all"), "run-stop-all");
    ImGui::PopStyleColor();
    if (stop)
        emergency_stop(ed);
}

void connections(Editor &ed) {
    const server::SimServer &srv = *ed.embedded_server();
    strong("run-connections", i18n::tr("run-connections"));
    if (!srv.listen_addr)
        ui::text("run-not-listening", i18n::tr("run-not-listening"), accent(ui::context().dark));
    else
        ui::text("run-listening", i18n::tr("run-listening", {{"addr", srv.listen_addr->to_string()}}));
    // Numbers the clients by their place in the list, so a client's key changes when an earlier
    // one leaves.
    std::size_t n = 0;
    for (const server::ClientInfo &c : srv.client_list())
        ui::text(fmt::format("run-client-{}", n++),
                 i18n::tr("run-client", {{"name", c.name},
                                         {"role", i18n::tr(role_key(c.role))},
                                         {"peer", c.addr.to_string()}}));
}

void throttles(Editor &ed) {
    strong("run-throttles", i18n::tr("run-throttles"));
    sim::Sim *live = live_sim(ed);
    if (!live)
        return;
    const double scale = ed.layout().settings.effective_scale();
    // The plan's findings of locomotives sharing an address, by address:
    // each is shown under the throttles it drives together.
    std::map<std::uint16_t, const Issue *> shared;
    // emplace keeps the first finding for an address and ignores later ones. The map points into
    // the editor's issue list, so that list must not change while the throttles are being drawn.
    for (const Issue &i : ed.core_state().issues)
        if (i.check == edit::kTrainsCheck)
            for (const auto &[name, arg] : i.args)
                if (const auto *n = std::get_if<IssueNum>(&arg); n && name == "address")
                    shared.emplace(static_cast<std::uint16_t>(n->value), &i);
    for (const sim::SimTrain &train : live->trains) {
        const std::string &id = train.name;
        // The slider below has the same "###percent" id for every train; the pushed train name
        // tells them apart. Each way out of the loop body has to pop it, including the early one
        // for a train without a locomotive.
        ImGui::PushID(id.c_str());
        if (!train.loco) {
            ui::text("run-no-loco-" + id, i18n::tr("run-no-loco", {{"id", id}}));
            ImGui::PopID();
            continue;
        }
        ThrottleState &t = ed.run_state().throttles[id];
        // The stored throttle is overwritten from the train every frame, so changes made elsewhere
        // show up here. An edit made below therefore lasts only if it is sent as a command in the
        // same frame.
        t = throttle_of(train);
        strong("throttle-" + id, fmt::format("{} ({})", id, train.loco->address));
        ImGui::SameLine();
        // Model speed is multiplied by the scale and converted from mm/s to km/h. At scale 87, 100
        // mm/s becomes 100 × 87 × 3.6 / 1000 = 31.32, shown as 31 km/h.
        ui::text("throttle-speed-" + id,
                 fmt::format("{:.0f} mm/s ≈ {:.0f} km/h", train.speed_mm_s,
                             train.speed_mm_s * scale * 3.6 / 1000.0));
        if (const auto it = shared.find(train.loco->address); it != shared.end()) {
            const Issue &i = *it->second;
            ImGui::PushTextWrapPos(0);
            ui::text("throttle-shared-" + id, issue_text(i.key, i.args, i.message),
                     style::theme(ui::context().dark).warning);
            ImGui::PopTextWrapPos();
        }

        float percent = static_cast<float>(t.percent);
        ImGui::SetNextItemWidth(140);
        bool changed = ImGui::SliderFloat("###percent", &percent, 0.0f, 100.0f, "%.0f %%",
                                          ImGuiSliderFlags_AlwaysClamp);
        ui::probe_item("throttle-percent-" + id, fmt::format("{}", percent));
        if (changed)
            t.percent = percent;
        ImGui::SameLine();
        if (ui::selectable(i18n::tr("run-forward"), "throttle-forward-" + id, t.forward, {},
                           ImGui::CalcTextSize(i18n::tr("run-forward").c_str()))) {
            t.forward = true;
            changed = true;
        }
        ImGui::SameLine();
        if (ui::selectable(i18n::tr("run-reverse"), "throttle-reverse-" + id, !t.forward, {},
                           ImGui::CalcTextSize(i18n::tr("run-reverse").c_str()))) {
            t.forward = false;
            changed = true;
        }
        ImGui::SameLine();
        // Zero changes the percentage only, so the chosen direction stays.
        if (ui::button("0", "throttle-zero-" + id)) {
            t.percent = 0;
            changed = true;
        }
        // The widgets above only mark a change, so a train gets at most one command a frame, built
        // from percentage and direction together.
        if (changed)
            ed.embedded_server()->command(throttle_command(train, t));
        ImGui::PopID();
    }
}

void run_panel(App &ed) {
    server::SimServer &srv = *ed.sim_server;
    const bool dark = ui::context().dark;
    ui::layers_panel(ed);
    ImGui::Separator();
    strong("run-sim", i18n::tr("run-sim"));
    run_buttons(ed);
    ui::checkbox(i18n::tr("run-pause-safety"), "run-pause-safety", srv.pause_on_observer,
                 i18n::tr("run-pause-safety-tip"));
    if (srv.paused_by)
        ui::text("run-paused-at",
                 i18n::tr("run-paused-at",
                          {{"t", i18n::fmt_decimal(static_cast<double>(srv.paused_by->t_ms) / 1000.0, 2)},
                           {"what", event_text(srv.paused_by->kind)}}),
                 accent(dark));
    time_factor_row(ed);
    // Simulated time is counted in ticks, not taken from a clock: 500 ticks of 20 ms make 10000
    // ms, however fast they were run.
    const std::uint64_t ms = srv.sim->tick_count() * srv.sim->config().tick_ms;
    ui::text("run-sim-time", i18n::tr("run-sim-time", {{"t", sim_time_text(ms)}}));
    power_row(ed);

    ImGui::Separator();
    const bool place_open =
        ImGui::CollapsingHeader(ui::label(i18n::tr("run-place"), "place-live-header").c_str(),
                                ImGuiTreeNodeFlags_DefaultOpen);
    ui::probe_item("place-live-header", i18n::tr("run-place"), place_open ? "open" : "");
    if (place_open)
        place_train_section(ed);

    ImGui::Separator();
    connections(ed);
    ImGui::Separator();
    throttles(ed);
    cars_ui::run_panel(ed);
    cable_ui::run_section(ed);
    ImGui::Separator();
    // While Place train is armed a click on the track places, never switches.
    const bool placing = tool_spec(ed.tool).places_trains && ed.place_consist;
    // `placing` already includes the test that a consist is set, so the dereference is reached
    // only when there is one.
    small("run-switch-hint", placing ? i18n::tr("run-place-hint", {{"c", *ed.place_consist}})
                                     : i18n::tr("run-switch-hint"));
    small("run-keep-hint", i18n::tr("run-keep-hint"));
}

bool shown_in_run_mode(App &ed) {
    return ed.run_state().run_mode;
}

void log_header(const server::SimServer &server, bool &safety_only, ImVec4 red, ImVec4 green) {
    strong("run-log", i18n::tr("run-log"));
    ImGui::SameLine();
    ui::checkbox(i18n::tr("run-log-observers"), "run-log-observers", safety_only);
    ImGui::SameLine();
    // The count does not depend on the checkbox: it is asked of the simulator's events without
    // passing the filter. Zero is shown in the calm colour, anything else in the accent.
    const std::size_t n = ui::context().run->log.safety_events(server.sim->events());
    ui::text("run-log-count", i18n::tr("run-log-count", {{"n", n}}), n == 0 ? green : red);
}

void run_log_list(const server::SimServer &server, bool safety_only, ImVec4 dim_colour,
                  ImVec4 danger) {
    const std::vector<RunLogEntry> &entries = ui::context().run->log.entries(
        server.sim->events(), server.log_entries, server.log_dropped, safety_only);
    // The probe names the entries by their place, newest last.
    std::size_t n = 0;
    for (const RunLogEntry &e : entries) {
        // Left unset for entries that are neither dim nor danger, so these pass no colour of their
        // own to the text widget.
        std::optional<ImVec4> colour;
        if (e.tone == RunLogEntry::Tone::Dim)
            colour = dim_colour;
        else if (e.tone == RunLogEntry::Tone::Danger)
            colour = danger;
        ui::text(fmt::format("log-{}", n++), e.text, colour);
    }
}

void log_panel(App &ed) {
    RunState &run = ed.run_state();
    const server::SimServer &srv = *ed.sim_server;
    const bool dark = ui::context().dark;
    // The header goes first because its checkbox writes the filter through a reference. The list
    // below reads it afterwards, so a click takes effect in the same frame.
    log_header(srv, run.log_safety_only, accent(dark), calm(dark));
    if (ImGui::BeginChild("log-list", ImVec2(0, 0), false)) {
        // At the bottom the list follows the newest entry; scrolled up it
        // stays where the user put it until they come back down.
        const bool following = ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1.0f;
        run_log_list(srv, run.log_safety_only, dim(dark), accent(dark));
        // `following` was read before the list was drawn, because new entries move the end of the
        // scroll range and a list that had been at the bottom would no longer look so. The 1.0
        // aligns the spot after the last entry with the window's lower edge.
        if (following)
            ImGui::SetScrollHereY(1.0f);
    }
    // ImGui wants EndChild after every BeginChild, also when that returned false, so this stays
    // outside the if.
    ImGui::EndChild();
}

} // namespace panels
} // namespace cv::gui

namespace cv::gui::run_layers {

namespace {

constexpr ImU32 kSelected = ui::rgba(255, 170, 0);

std::optional<std::size_t> edge_of(const Editor &ed, std::string_view id) {
    return ed.ids().edge_index(ed.layout(), id);
}

// The drawn slice of a visible edge, on the screen; empty otherwise.
std::vector<ImVec2> slice_on_screen(const Editor &ed, const ui::Painter &painter,
                                    std::string_view edge, double from, double to) {
    std::vector<ImVec2> out;
    const auto e = edge_of(ed, edge);
    // An id that resolves in the layout may still lie beyond the drawn paths, so the index is
    // checked before it is used for the path or its visibility.
    if (!e || *e >= ed.drawn_plan().paths.size() || !ed.drawn_plan().edge_visible(*e))
        return out;
    // The ends may come in either order: 300 to 120 gives the same slice as 120 to 300. The points
    // therefore say nothing about the direction of travel.
    painter.to_screen(ed.drawn_plan().paths[*e].slice(std::min(from, to), std::max(from, to)), out);
    return out;
}

// A spot's point and the unit direction there, on the screen (1 mm either side).
std::optional<std::pair<ImVec2, ImVec2>> on_screen(const ui::Painter &painter,
                                                   const std::optional<ElectricalMarks::Spot> &spot) {
    if (!spot)
        return std::nullopt;
    const ImVec2 p = painter.to_screen(spot->at);
    const ImVec2 a = painter.to_screen(spot->before), b = painter.to_screen(spot->after);
    ImVec2 d(b.x - a.x, b.y - a.y);
    const float len = std::hypot(d.x, d.y);
    // Neighbours at (10, 10) and (13, 14) differ by (3, 4), length 5, which gives (0.6, 0.8). When
    // both fall on the same screen point the length is 0, and a direction to the right stands in
    // to avoid dividing by it.
    d = len > 0 ? ImVec2(d.x / len, d.y / len) : ImVec2(1, 0);
    return std::pair{p, d};
}

constexpr std::array<ImU32, 10> kSectionPalette{
    ui::rgba(31, 119, 180), ui::rgba(44, 160, 44),  ui::rgba(148, 103, 189), ui::rgba(23, 190, 207),
    ui::rgba(188, 189, 34), ui::rgba(214, 39, 40),  ui::rgba(140, 86, 75),   ui::rgba(227, 119, 194),
    ui::rgba(255, 127, 14), ui::rgba(127, 127, 127)};

} // namespace

void set_legs(Editor &ed, ui::Painter &painter, float w, std::span<const std::uint8_t> inactive) {
    // Has to come before live_sim is dereferenced. The indexes of turnouts and edges taken from
    // the simulator are also used in the editor's layout below, so the two must belong together.
    if (!sim_current(ed))
        return;
    const sim::Sim &s = *live_sim(ed);
    const Layout &l = ed.layout();
    std::vector<ImVec2> screen;
    for (std::size_t t = 0; t < s.index.turnout_legs.size() && t < s.turnout_legs.size(); ++t) {
        const auto &legs = s.index.turnout_legs[t];
        if (s.turnout_legs[t] >= legs.size())
            continue;
        const std::size_t e = legs[s.turnout_legs[t]].edge;
        if (e >= l.edges.size() || e >= ed.drawn_plan().paths.size() ||
            !ed.drawn_plan().edge_visible(e) || l.edges[e].guide)
            continue;
        // A member of a combined turnout leaves an edge another member set aside.
        const std::string &id = l.turnouts[t].id;
        // A member's id ends in a dot and digits only: "T5.2" counts as one, while "T5", "T5." and
        // "T5.a" do not.
        const auto dot = id.rfind('.');
        const bool member = dot != std::string::npos && dot + 1 < id.size() &&
                            id.find_first_not_of("0123456789", dot + 1) == std::string::npos;
        // `inactive` is indexed by edge, and 1 marks an edge set aside. Edges past the end of a
        // shorter or empty span count as active.
        if (member && e < inactive.size() && inactive[e] == 1)
            continue;
        painter.to_screen(ed.drawn_plan().paths[e].points, screen);
        painter.path(screen, {w, ui::rgba(70, 78, 90)});
    }
}

namespace {

// The electrical overlay at rest (`live` false: while a simulator runs,
// every section free and every sensor off), or what the simulator changes
// over it (`live`): the occupied sections, then the marks on their edges and
// the active sensors, so that the marks stay above the sections as at rest.
// The rest is kept as a picture; the live part is a few sections a frame.
void paint_electrical(Editor &ed, ui::Painter &painter, float w, bool live) {
    CanvasState &canvas = ed.canvas_state();
    const Layout &l = ed.layout();
    // In the resting pass the simulator matters only for the choice of section colours. The live
    // pass has nothing to draw without one and returns.
    const sim::Sim *s = sim_current(ed) ? live_sim(ed) : nullptr;
    if (live && !s)
        return;
    // False for every section at rest. Testing `live` first also keeps a null simulator from being
    // read, since the live pass has already returned in that case.
    const auto busy = [&](std::size_t i) {
        return live && i < s->section_reported.size() && s->section_reported[i];
    };
    std::set<std::uint16_t> active;
    // These sets hold views of strings owned by the layout, so the layout must not change while
    // they are in use.
    std::set<std::string_view> busy_edges;
    std::set<std::string_view> busy_nodes;
    if (live) {
        for (const sim::ActiveSensor &a : s->active_sensors())
            active.insert(a.address);
        // Collects the edges under occupied sections and the nodes at their ends, which decide
        // below which marks are painted again. An edge covered by several intervals is looked up
        // only once.
        for (std::size_t i = 0; i < l.sections.size(); ++i)
            if (busy(i))
                for (const Interval &iv : l.sections[i].intervals)
                    if (busy_edges.insert(iv.edge).second)
                        if (const Edge *e = ed.ids().edge(l, iv.edge)) {
                            busy_nodes.insert(e->a);
                            busy_nodes.insert(e->b);
                        }
    }
    const Selection &sel = canvas.selection;
    // The places come from the plan as drawn; the frame maps and colours them.
    const ElectricalMarks &marks = ed.electrical_marks();
    std::vector<ImVec2> pts;

    // The marks run parallel to the layout's lists, index by index. Both lengths are checked here
    // and in the loops below, so a mismatch leaves entries out instead of reading past an end.
    for (std::size_t i = 0; i < l.sections.size() && i < marks.sections.size(); ++i) {
        const Section &sec = l.sections[i];
        const bool occupied = busy(i);
        if (live && !occupied)
            continue;
        ImU32 colour;
        // Without a simulator, sections with an address take turns through the ten palette
        // colours, so index 12 gets entry 2. With one, colour tells free from occupied, in a
        // separate pair of colours for sections that have no address.
        if (sec.address)
            colour = s ? (occupied ? ui::rgba(220, 50, 50) : ui::rgba(60, 170, 90))
                       : kSectionPalette[i % kSectionPalette.size()];
        else
            colour = s ? (occupied ? ui::rgba(240, 160, 40) : ui::rgba(110, 160, 220))
                       : ui::rgba(120, 140, 175);
        // With w = 10 a section with an address is 5.5 wide and one without 3.5. The lower limits
        // keep both visible when zoomed far out.
        const float width = sec.address ? std::max(0.55f * w, 2.0f) : std::max(0.35f * w, 1.5f);
        const bool selected = sel.kind == Selection::Kind::Section && sel.id == sec.id;
        for (const std::vector<Vec2> &slice : marks.sections[i]) {
            if (slice.empty())
                continue;
            painter.to_screen(slice, pts);
            // Painted before the section's own colour, and wider, so it shows as a border on both
            // sides. The live pass leaves it out and repaints only the section's line.
            if (selected && !live)
                painter.path(pts, {w + 6, kSelected});
            painter.path(pts, {width, colour});
        }
    }

    const float zoom = canvas.view.zoom;
    for (std::size_t i = 0; i < l.gaps.size() && i < marks.gaps.size(); ++i) {
        const Gap &g = l.gaps[i];
        // The live pass has just painted over the marks on occupied edges, so only those are drawn
        // again. Sensors and track ends below follow the same rule, and active sensors are added
        // wherever they are.
        if (live && !busy_edges.contains(g.edge))
            continue;
        const auto at = on_screen(painter, marks.gaps[i]);
        if (!at)
            continue;
        const auto [p, d] = *at;
        // Left as seen on the screen, 18 mm across.
        const float k = 18.0f * zoom;
        // Screen y grows downwards: with d = (1, 0), left is (p.x, p.y − k), above the point,
        // which is the left hand when facing along d.
        const ImVec2 left(p.x + d.y * k, p.y - d.x * k), right(p.x - d.y * k, p.y + d.x * k);
        // A gap in one rail is drawn from the centre to that rail's side; any other gap runs the
        // full way from left to right.
        const ImVec2 a = g.rail == Rail::right ? p : left, b = g.rail == Rail::left ? p : right;
        const bool selected = sel.kind == Selection::Kind::Gap && sel.id == g.id;
        painter.line(a, b, {std::max(5.0f * zoom, 2.5f), selected ? kSelected : ui::rgba(230, 90, 20)});
    }

    for (std::size_t i = 0; i < l.point_sensors.size() && i < marks.sensors.size(); ++i) {
        const PointSensor &ps = l.point_sensors[i];
        // A sensor without an address can never be reported as active, so it keeps its resting
        // colour.
        const bool on = ps.address && active.contains(*ps.address);
        if (live && !on && !busy_edges.contains(ps.edge))
            continue;
        const auto at = on_screen(painter, marks.sensors[i]);
        if (!at)
            continue;
        const ImVec2 p = at->first;
        const float r = std::max(12.0f * zoom, 4.0f);
        const bool selected = sel.kind == Selection::Kind::PointSensor && sel.id == ps.id;
        const ImVec2 diamond[] = {{p.x, p.y - r}, {p.x + r, p.y}, {p.x, p.y + r}, {p.x - r, p.y}};
        painter.convex(diamond, selected ? kSelected : on ? ui::rgba(220, 50, 50) : ui::rgba(120, 60, 160));
    }

    for (std::size_t i = 0; i < l.track_ends.size() && i < marks.track_ends.size(); ++i) {
        const TrackEnd &te = l.track_ends[i];
        const std::optional<Vec2> &n = marks.track_ends[i];
        if (!n || canvas.hidden_nodes.contains(te.node) || (live && !busy_nodes.contains(te.node)))
            continue;
        const bool selected = sel.kind == Selection::Kind::TrackEnd && sel.id == te.node;
        painter.ring(painter.to_screen(*n), std::max(18.0f * zoom, 5.0f),
                     {2.5f, selected ? kSelected : te.buffer ? ui::rgba(90, 90, 90) : ui::rgba(230, 60, 60)});
    }
}

} // namespace

bool electrical(Editor &ed, ui::Painter &painter, float w) {
    // Outside run mode the overlay is for developers only. The return value tells the caller
    // whether it was painted at all.
    if (!ed.run_state().run_mode && !ed.core_state().developer)
        return false;
    paint_electrical(ed, painter, w, false);
    return true;
}

void electrical_live(Editor &ed, ui::Painter &painter, float w) {
    if (!ed.run_state().run_mode && !ed.core_state().developer)
        return;
    paint_electrical(ed, painter, w, true);
}

void trains(Editor &ed, ui::Painter &painter) {
    RunState &run = ed.run_state();
    // Run mode shows only a simulator that is current. Otherwise a track preview may stand in,
    // provided its layout has as many edges as the editor's; with neither, no train is drawn.
    const sim::Sim *s = nullptr;
    if (run.run_mode)
        s = sim_current(ed) ? live_sim(ed) : nullptr;
    else if (const sim::Sim *preview = ed.track_preview();
             preview && preview->layout.edges.size() == ed.layout().edges.size())
        s = preview;
    if (!s)
        return;
    const float zoom = ed.canvas_state().view.zoom;
    const float W = std::max(32.0f * zoom, 4.0f);
    std::vector<ImVec2> pts;
    for (const sim::SimTrain &train : s->trains) {
        const sim::FrameTrain ft = sim::FrameTrain::from_train(*s, {}, train);
        for (std::size_t v = 0; v < ft.vehicles.size(); ++v) {
            const bool loco = v < train.vehicles.size() && train.vehicles[v].is_loco;
            const ImU32 colour = loco ? ui::rgba(200, 90, 20) : ui::rgba(40, 90, 200);
            for (const sim::FrameInterval &iv : ft.vehicles[v].intervals) {
                // Empty when the edge is unknown or hidden, so a vehicle standing across several
                // edges is drawn only on the visible ones.
                pts = slice_on_screen(ed, painter, iv.edge, iv.from_mm, iv.to_mm);
                if (pts.empty())
                    continue;
                painter.path(pts, {W, colour});
                // An undetected vehicle gets a white core inside its colour. At W = 16 the core is
                // 12 wide and leaves a rim of 2 on each side; at the smallest W of 4 the core is
                // 1.
                if (!ft.vehicles[v].detected)
                    painter.path(pts, {std::max(W - 4, 1.0f), IM_COL32_WHITE});
            }
        }
        // Has to come before front() and back(), which are undefined on an empty vector.
        if (ft.vehicles.empty())
            continue;
        // The leading end: the front of the first vehicle, or the rear of the
        // last for a train running backwards.
        const sim::FrameVehicle &lead = ft.backwards ? ft.vehicles.back() : ft.vehicles.front();
        const auto tip = ft.backwards ? lead.rear : lead.front;
        const auto tail = ft.backwards ? lead.front : lead.rear;
        // Without both ends there is no direction, so arrow and label are left out; the vehicles
        // themselves are already drawn.
        if (!tip || !tail)
            continue;
        const ImVec2 P = painter.to_screen(Vec2{(*tip)[0], (*tip)[1]});
        const ImVec2 Q = painter.to_screen(Vec2{(*tail)[0], (*tail)[1]});
        ImVec2 d(P.x - Q.x, P.y - Q.y);
        const float len = std::hypot(d.x, d.y);
        d = len > 0 ? ImVec2(d.x / len, d.y / len) : ImVec2(1, 0);
        const ImVec2 n(-d.y, d.x);
        // Turns plan distances along and across the direction of travel into screen points around
        // the leading end. At zoom 0.5, at(45, 0) lies 22.5 ahead of it.
        auto at = [&](float along, float across) {
            return ImVec2(P.x + (along * d.x + across * n.x) * zoom, P.y + (along * d.y + across * n.y) * zoom);
        };
        const ImVec2 arrow[] = {at(45, 0), at(5, 24), at(5, -24)};
        painter.convex(arrow, ui::rgba(200, 90, 20));
        painter.path(arrow, {1, IM_COL32_BLACK}, true);
        const float k = std::max(40.0f * zoom, 10.0f);
        const std::string label =
            run.run_mode ? fmt::format("{} {:.0f} mm/s", train.name, train.speed_mm_s) : train.name;
        painter.text(ImVec2(P.x + k, P.y - k), label,
                     ui::TextStyle{.size = 12,
                                   .colour = turnout_label_colour(ed.dark_mode()),
                                   .anchor = ui::Anchor{0.5f, 1.0f}});
    }
}

ImU32 turnout_label_colour(bool dark) {
    return ImGui::ColorConvertFloat4ToU32(style::theme(dark).text);
}

void turnout_markers(Editor &ed, ui::Painter &painter) {
    CanvasState &canvas = ed.canvas_state();
    if (!ed.run_state().run_mode && !ed.core_state().developer)
        return;
    const Layout &l = ed.layout();
    const DrawnPlan &d = ed.drawn_plan();
    const bool current = sim_current(ed);
    const sim::Sim *s = current ? live_sim(ed) : nullptr;
    const float zoom = canvas.view.zoom;
    // Turnouts close together (toe to toe, a crossover's halves) would
    // write their labels over each other: each goes below the ones it meets.
    std::vector<std::pair<ImVec2, ImVec2>> placed;
    const auto free_spot = [&placed](ImVec2 at, ImVec2 size) {
        // Checks all placed labels again after a move, since the lower spot may meet one that was
        // already passed. A label at y 100, 12 high, pushes one wanting y 105 in the same columns
        // to 113. It ends because labels only move down and finitely many are placed.
        for (bool moved = true; moved;) {
            moved = false;
            for (const auto &[lo, hi] : placed)
                if (at.x < hi.x && lo.x < at.x + size.x && at.y < hi.y && lo.y < at.y + size.y) {
                    at.y = hi.y + 1;
                    moved = true;
                }
        }
        placed.emplace_back(at, ImVec2{at.x + size.x, at.y + size.y});
        return at;
    };
    for (std::size_t t = 0; t < l.turnouts.size() && t < d.turnout_marks.size(); ++t) {
        // Of the turnouts that share a piece, only the one whose own index names the piece gets a
        // ring and a label.
        if (t < d.turnout_piece.size() && d.turnout_piece[t] != t)
            continue;
        const Turnout &to = l.turnouts[t];
        const bool selected =
            canvas.selection.kind == Selection::Kind::Turnout && canvas.selection.id == to.id;
        // The first match wins: selection hides the other states. A turnout without ports is
        // violet if it has an `ov_id` and red if it has none; one with ports is dark grey.
        const ImU32 colour = selected               ? kSelected
                             : to.ports.empty() && !to.ov_id ? ui::rgba(220, 40, 40)
                             : to.ports.empty()     ? ui::rgba(150, 60, 200)
                                                    : ui::rgba(40, 40, 40);
        const ImVec2 c = painter.to_screen(d.turnout_marks[t]);
        painter.ring(c, std::max(14.0f * zoom, 5.0f), {2, colour});
        // Zoomed out this far only the ring is drawn, and no room is reserved for a label.
        if (zoom <= 0.1f)
            continue;
        std::string label = to.rocrail_id.value_or(to.id);
        if (s && t < s->turnout_legs.size()) {
            const std::size_t leg = s->turnout_legs[t];
            // A leg index beyond the turnout's legs is shown as "?" instead of being looked up.
            label += " " + (leg < to.legs.size() ? road_text(to.legs[leg].name) : std::string("?"));
            if (s->moving_turnouts().contains(t))
                label += "…";
        }
        // The ring carries the turnout's state; its label is read on the board.
        const ui::TextStyle text{.size = 11,
                                 .colour = turnout_label_colour(ed.dark_mode()),
                                 .anchor = ui::Anchor{0.0f, 0.0f}};
        // The label must be complete before it is measured, as free_spot reserves exactly that
        // size. Turnouts earlier in the layout keep their preferred spot and later ones give way.
        painter.text(free_spot(ImVec2(c.x + 8, c.y + 10), painter.text_size(label, text)), label,
                     text);
    }
}

} // namespace cv::gui::run_layers
