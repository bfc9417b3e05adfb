/*
 * Draws the run panel and the simulation log from the application's state and its simulator
 * server, with no copy of the simulation kept between frames. Each frame the widgets are filled
 * from what the server reports, and a click goes back as a command or a direct call on the server,
 * so the next frame shows what came of it. The server pointer is used without a check, so the
 * server must exist before these functions run. The throttles do ask for the live simulation and
 * stop if there is none.
 */
#include "ui/run_ui.hpp"

#include <fmt/format.h>

#include "app/run.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "ui/context.hpp"
#include "ui/style.hpp"
#include "ui/widgets.hpp"

namespace cv::gui {

// The prefix is needed: inside the member, plain run_panel would name the member itself.
void App::run_panel() { panels::run_panel(*this); }
void App::run_log() { panels::log_panel(*this); }

namespace panels {

namespace {

// The accent of the run panel: the paused line, "not listening" and the
// emergency stop.
ImVec4 accent(bool dark) { return dark ? ui::rgb(240, 90, 80) : ui::rgb(210, 50, 45); }
// For the count of safety events when it is zero.
ImVec4 calm(bool dark) { return dark ? ui::rgb(70, 200, 120) : ui::rgb(22, 150, 80); }
// For log entries of the Dim tone.
ImVec4 dim(bool dark) { return dark ? ui::rgb(150, 155, 165) : ui::rgb(110, 115, 125); }

void strong(std::string_view key, std::string_view text) {
    style::FontScope semibold(style::Family::Semibold, style::kBody);
    ui::text(key, text);
}

void small(std::string_view key, std::string_view text) {
    style::FontScope font(style::Family::Proportional, style::kSmall);
    ui::text_wrapped(key, text);
}

// The translation key for a client's role. Editor leaves the switch and meets the return at the
// end, which also covers a value outside the enumeration. With no default label, a compiler can
// warn when a role is added.
std::string_view role_key(protocol::Role r) {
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

void run_buttons(App &app) {
    server::SimServer &srv = *app.sim_server;
    // Only the caption follows the state. The widget key below stays "run-play", so the button
    // keeps its identity when its text changes.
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
        app.restart_sim();
}

void time_factor_row(App &app) {
    server::SimServer &srv = *app.sim_server;
    ImGui::TextUnformatted(i18n::tr("run-time-factor").c_str());
    ImGui::SameLine();
    // A copy in the slider's terms. The server's own factor is written only when the slider moves,
    // so drawing the row does not alter it.
    double shown = shown_time_factor(srv.time_factor);
    ImGui::SetNextItemWidth(-1);
    // Clamping also holds for a number typed in after Ctrl+click, which ImGui would otherwise
    // accept outside the range.
    const bool moved = ImGui::SliderScalar(
        "###run-time-factor", ImGuiDataType_Double, &shown, &kSliderFactorMin, &kSliderFactorMax,
        "%.2f×", ImGuiSliderFlags_Logarithmic | ImGuiSliderFlags_AlwaysClamp);
    ui::probe_item("run-time-factor", fmt::format("{}", shown));
    if (moved)
        set_time_factor_from_slider(app, shown);
}

void power_row(App &app) {
    // A copy of the simulator's state. A click flips the copy and sends it as the wanted state,
    // and the next frame reads the state afresh.
    bool on = sim_power_on(app);
    if (ui::checkbox(i18n::tr("run-power"), "run-power", on))
        app.sim_server->command(sim::cmd::Power{on});
    ImGui::SameLine();
    // The colour is pushed for this button alone and popped before the result is acted on, so the
    // stack is balanced on both paths.
    ImGui::PushStyleColor(ImGuiCol_Text, accent(ui::context().dark));
    const bool stop = ui::button(i18n::tr("run-stop-all"), "run-stop-all");
    ImGui::PopStyleColor();
    if (stop)
        emergency_stop(app);
}

void connections(App &app) {
    const server::SimServer &srv = *app.sim_server;
    strong("run-connections", i18n::tr("run-connections"));
    // An empty address means the server is not listening.
    if (!srv.listen_addr)
        ui::text("run-not-listening", i18n::tr("run-not-listening"), accent(ui::context().dark));
    else
        ui::text("run-listening", i18n::tr("run-listening", {{"addr", srv.listen_addr->to_string()}}));
    // Clients are keyed by their place in the list, so the keys move up when an earlier client
    // goes.
    std::size_t n = 0;
    for (const server::ClientInfo &c : srv.client_list())
        ui::text(fmt::format("run-client-{}", n++),
                 i18n::tr("run-client", {{"name", c.name},
                                         {"role", i18n::tr(role_key(c.role))},
                                         {"peer", c.addr.to_string()}}));
}

void throttles(App &app) {
    strong("run-throttles", i18n::tr("run-throttles"));
    sim::Sim *live = live_sim(app);
    if (!live)
        return;
    const double scale = app.layout().settings.effective_scale();
    for (const sim::SimTrain &train : live->trains) {
        const std::string &id = train.name;
        // The slider below has the same "###percent" id for each train. The train's name on the id
        // stack keeps them apart.
        ImGui::PushID(id.c_str());
        // A train without a loco has no address to drive, so it gets a line of text instead. The
        // PopID before `continue` matches the PushID above.
        if (!train.loco) {
            ui::text("run-no-loco-" + id, i18n::tr("run-no-loco", {{"id", id}}));
            ImGui::PopID();
            continue;
        }
        // The entry is created on first sight of the train and then overwritten each frame from
        // the train itself, so the controls follow changes made elsewhere.
        ThrottleState &t = app.throttles[id];
        t = throttle_of(train);
        strong("throttle-" + id, fmt::format("{} ({})", id, train.loco->address));
        ImGui::SameLine();
        // The second figure is the scale speed: 200 mm/s at a scale of 87 is 200 * 87 * 3.6 / 1000
        // = 62.64, shown as 63 km/h.
        ui::text("throttle-speed-" + id,
                 fmt::format("{:.0f} mm/s ≈ {:.0f} km/h", train.speed_mm_s,
                             train.speed_mm_s * scale * 3.6 / 1000.0));

        // SliderFloat needs a float. The stored percentage is written back only on a move, so the
        // conversion alone does not alter it.
        float percent = static_cast<float>(t.percent);
        ImGui::SetNextItemWidth(140);
        bool changed = ImGui::SliderFloat("###percent", &percent, 0.0f, 100.0f, "%.0f %%",
                                          ImGuiSliderFlags_AlwaysClamp);
        ui::probe_item("throttle-percent-" + id, fmt::format("{}", percent));
        if (changed)
            t.percent = percent;
        ImGui::SameLine();
        // As wide as its text, so both directions fit on the slider's line. A click on the
        // direction already set also sends a command.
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
        // Brings the percentage to zero and keeps the direction.
        if (ui::button("0", "throttle-zero-" + id)) {
            t.percent = 0;
            changed = true;
        }
        // The controls above only edit `t`; one command then carries percentage and direction
        // together.
        if (changed)
            app.sim_server->command(throttle_command(train, t));
        ImGui::PopID();
    }
}

void run_panel(App &app) {
    server::SimServer &srv = *app.sim_server;
    const bool dark = ui::context().dark;
    // The layers panel comes first once it is built.
    strong("run-sim", i18n::tr("run-sim"));
    run_buttons(app);
    // The checkbox writes straight into the server's flag, so there is no result to handle.
    ui::checkbox(i18n::tr("run-pause-safety"), "run-pause-safety", srv.pause_on_observer,
                 i18n::tr("run-pause-safety-tip"));
    // Set when an event paused the run. Its time is in milliseconds: 12340 shows as 12.34.
    if (srv.paused_by)
        ui::text("run-paused-at",
                 i18n::tr("run-paused-at",
                          {{"t", i18n::fmt_decimal(static_cast<double>(srv.paused_by->t_ms) / 1000.0, 2)},
                           {"what", event_text(srv.paused_by->kind)}}),
                 accent(dark));
    time_factor_row(app);
    // Simulated time, counted in ticks: 250 ticks of 20 ms are 5000 ms.
    const std::uint64_t ms = srv.sim->tick_count() * srv.sim->config().tick_ms;
    ui::text("run-sim-time", i18n::tr("run-sim-time", {{"t", sim_time_text(ms)}}));
    power_row(app);

    ImGui::Separator();
    const bool place_open =
        ImGui::CollapsingHeader(ui::label(i18n::tr("run-place"), "place-live-header").c_str(),
                                ImGuiTreeNodeFlags_DefaultOpen);
    ui::probe_item("place-live-header", i18n::tr("run-place"), place_open ? "open" : "");

    ImGui::Separator();
    connections(app);
    ImGui::Separator();
    throttles(app);
    ImGui::Separator();
    small("run-switch-hint", i18n::tr("run-switch-hint"));
    small("run-keep-hint", i18n::tr("run-keep-hint"));
}

void log_header(const server::SimServer &server, bool &safety_only, ImVec4 red, ImVec4 green) {
    strong("run-log", i18n::tr("run-log"));
    ImGui::SameLine();
    ui::checkbox(i18n::tr("run-log-observers"), "run-log-observers", safety_only);
    ImGui::SameLine();
    // Counts over all events, whether or not the filter is on.
    const std::size_t n = safety_event_count(server.sim->events());
    ui::text("run-log-count", i18n::tr("run-log-count", {{"n", n}}), n == 0 ? green : red);
}

void run_log_list(const server::SimServer &server, bool safety_only, ImVec4 dim_colour,
                  ImVec4 danger) {
    // The gui:: prefix picks the function that builds the entries; the plain name would find this
    // one.
    const auto entries = gui::run_log_list(server.sim->events(), server.log_entries, safety_only);
    // The probe names the entries by their place, newest last.
    std::size_t n = 0;
    for (const RunLogEntry &e : entries) {
        // Stays empty for the other tones, which are drawn with no colour of their own.
        std::optional<ImVec4> colour;
        if (e.tone == RunLogEntry::Tone::Dim)
            colour = dim_colour;
        else if (e.tone == RunLogEntry::Tone::Danger)
            colour = danger;
        ui::text(fmt::format("log-{}", n++), e.text, colour);
    }
}

void log_panel(App &app) {
    const bool dark = ui::context().dark;
    // The header comes first, so a click on the filter already applies to the list of this frame.
    log_header(*app.sim_server, app.log_safety_only, accent(dark), calm(dark));
    // A size of zero fills the rest of the panel. EndChild is due even when BeginChild returns
    // false, unlike EndCombo or EndPopup.
    if (ImGui::BeginChild("log-list", ImVec2(0, 0), false))
        run_log_list(*app.sim_server, app.log_safety_only, dim(dark), accent(dark));
    ImGui::EndChild();
}

} // namespace panels
} // namespace cv::gui
