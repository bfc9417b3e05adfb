/*
 * Draws the checklist of Orvinta's sensors, switches, blocks, turntables and locos, each row led
 * by a mark that tells whether it is covered. The entry step shows a request to connect while no
 * registry is known, and otherwise a collapsible section. The section reads one cached list and
 * passes it to a row function per kind. Sensor and switch rows report a click through a shared
 * optional, which is turned into a selection after the last list.
 */
#include "ui/orvinta_ui.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <imgui.h>

#include "app/app.hpp"
#include "app/orvinta_link.hpp"
#include "ui/context.hpp"
#include "ui/widgets.hpp"

namespace cv::gui::panels {

namespace {

const ImVec4 kDone = ui::rgb(40, 150, 70);
const ImVec4 kMissing = ui::rgb(200, 60, 40);

// The row's leading mark: a green tick when assigned, else a red circle.
void mark(std::string_view key, bool done) {
    // Stays on the line, so the caller must draw the row's text next.
    ui::text(key, done ? "✔" : "○", done ? kDone : kMissing);
    ImGui::SameLine();
}

bool list_header(const char *title, bool open_at_first) {
    // The title serves as both the visible text and the identity, which works because these titles
    // are fixed and carry no count.
    const bool open =
        ImGui::CollapsingHeader(title, open_at_first ? ImGuiTreeNodeFlags_DefaultOpen : ImGuiTreeNodeFlags_None);
    ui::probe_item(fmt::format("ov_list:{}", title), title, open ? "open" : "");
    return open;
}

// A click on a row selects after the lists are drawn, so that the rows
// never read a checklist rebuilt in the middle.
using Pick = std::optional<std::pair<Selection::Kind, std::string>>;

void sensor_rows(const ov::OvChecklist &list, Pick &pick) {
    for (const ov::SensorRow &r : list.sensors) {
        const std::string key = "ov_sensor_row:" + r.uuid;
        mark(key + ":mark", ov_row_done(r));
        // A sensor named S1 on interface can with address 12 and the uses enter and in reads "S1
        // (can 12) [enter, in]"; without uses the brackets stay empty.
        const std::string text =
            fmt::format("{} ({} {}) [{}]", r.name, r.interface, r.address, fmt::join(r.uses, ", "));
        // The button must be the left operand: it is drawn while being evaluated, so with the test
        // for a target first, rows without one would vanish. Such rows are drawn but their click
        // selects nothing.
        if (ui::button(text, key) && r.target)
            pick = std::pair{Selection::Kind::Section, *r.target};
        if (r.problem) {
            ImGui::SameLine();
            ui::text(key + ":problem", *r.problem, kMissing);
        }
    }
}

void switch_rows(const ov::OvChecklist &list, Pick &pick) {
    for (const ov::SwitchRow &r : list.switches) {
        const std::string key = "ov_switch_row:" + r.uuid;
        // Here a switch counts as done as soon as a turnout is bound to it, while sensors and
        // turntables leave that decision to ov_row_done.
        mark(key + ":mark", r.turnout.has_value());
        const std::string text =
            fmt::format("{} ({}, {} [{}])", r.name, r.kind, r.interface, fmt::join(r.addresses, ", "));
        // The id is copied into the pick, so it no longer depends on the list when the selection
        // is made.
        if (ui::button(text, key) && r.turnout)
            pick = std::pair{Selection::Kind::Turnout, *r.turnout};
    }
}

void block_rows(const ov::OvChecklist &list) {
    for (const ov::BlockRow &r : list.blocks) {
        const std::string key = "ov_block_row:" + r.uuid;
        mark(key + ":mark", r.assigned);
        ui::text(key, r.name);
    }
}

void turntable_rows(const ov::OvChecklist &list) {
    for (const ov::TurntableRow &r : list.turntables) {
        const std::string key = "ov_turntable_row:" + r.uuid;
        mark(key + ":mark", ov_row_done(r));
        ui::button(fmt::format("{} ({}){}", r.name, r.kind, r.table ? " on " + *r.table : std::string()), key);
        if (!r.missing.empty()) {
            std::vector<std::string> tracks;
            // A track without a name is shown by its number: track 3 without a name and track 4
            // called Shed give "tracks 3, Shed not reached".
            for (const auto &[nr, name] : r.missing)
                tracks.push_back(name.empty() ? std::to_string(nr) : name);
            ImGui::SameLine();
            ui::text(key + ":missing", fmt::format("tracks {} not reached", fmt::join(tracks, ", ")), kMissing);
        }
    }
}

void loco_rows(const ov::OvChecklist &list) {
    for (const ov::LocoRow &r : list.locos) {
        const std::string key = "ov_loco_row:" + r.uuid;
        mark(key + ":mark", r.vehicle.has_value());
        // A loco without an address shows "—", which keeps it apart from one whose address is 0.
        ui::text(key, fmt::format("{} addr {}", r.name, r.address ? std::to_string(*r.address) : "—"));
    }
}

} // namespace

void ov_checklist_step(App &app) {
    if (!ov_registry_known(app.ov_registry)) {
        ui::text_wrapped("ov_connect", "Connect Orvinta to assign its sensors, blocks, switches and locos.");
        return;
    }
    const auto &clients = app.sim_server->clients;
    // A known registry does not mean a live connection. Only a client in the controller role
    // counts as connected; otherwise the title says that the data is cached.
    const bool connected = std::any_of(clients.begin(), clients.end(), [](const server::ClientSlot &c) {
        return c.role == protocol::Role::Controller;
    });
    // The fixed identity keeps the section open or closed across the title's change.
    const std::string shown = connected ? "Orvinta checklist" : "Orvinta (cached) checklist";
    const bool open = ImGui::CollapsingHeader(ui::label(shown, "ov_checklist").c_str(), ImGuiTreeNodeFlags_DefaultOpen);
    ui::probe_item("ov_checklist", shown, open ? "open" : "");
    if (open)
        ov_checklist_section(app);
}

void ov_derive_row(App &app) {
    if (ui::button("Derive blocks", "ov_derive", "Rebuild blocks from Orvinta's approach bindings"))
        app.derive_ov_blocks();
}

void ov_checklist_section(App &app) {
    // Built again only when the registry, the plan or the trains changed;
    // an edit below shows from the next frame on.
    const OvChecklistCache &checklist = app.ov_checklist();
    // A reference into the cache, not a copy, so nothing may rebuild the cache while the rows are
    // being drawn.
    const ov::OvChecklist &list = checklist.list;
    ui::text("ov_counts", checklist.counts_text);
    ov_derive_row(app);
    Pick pick;
    if (list_header("Sensors", true))
        sensor_rows(list, pick);
    if (list_header("Switches", false))
        switch_rows(list, pick);
    if (list_header("Blocks", false))
        block_rows(list);
    // The registry is asked first, so without turntables not even the header is drawn.
    if (!app.ov_registry.turntables.empty() && list_header("Turntables", false))
        turntable_rows(list);
    if (list_header("Locos", false))
        loco_rows(list);
    // At most one pick survives a frame, and the selection may change the plan because no row is
    // read after this.
    if (pick)
        app.select_ov_target(pick->first, pick->second);
}

} // namespace cv::gui::panels
