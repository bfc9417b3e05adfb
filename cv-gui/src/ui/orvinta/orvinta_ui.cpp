/*
 * Draws the checklist that compares a registry's sensors, switches, blocks, turntables and locos
 * with the plan, and the row that sends the plan's blocks out. ov_checklist_step checks that a
 * registry is known and opens the section; ov_checklist_section then fetches the cached checklist
 * and passes its list to one row function per kind. Clicks on sensor and switch rows are collected
 * in a Pick and applied after the last list. send_row is separate from the checklist and reads the
 * link's dispatch state for its progress and log. Links, settings and cache live in OrvintaState,
 * which the functions get from the editor.
 */
#include "ui/orvinta/orvinta_ui.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <imgui.h>

#include "app/core/editor.hpp"
#include "app/orvinta/orvinta_link.hpp"
#include "cv/i18n/lookup.hpp"
#include "ui/core/context.hpp"
#include "ui/orvinta/ov_proposals_ui.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::panels {

namespace {

// Both colours are looked up on each call, so a change between the dark and light theme shows at
// the next draw.
ImVec4 done_colour() { return style::theme(ui::context().dark).success; }
ImVec4 missing_colour() { return style::theme(ui::context().dark).error; }

// The row's leading mark: a green tick when assigned, else a red circle.
void mark(std::string_view key, bool done) {
    ui::text(key, done ? "✔" : "○", done ? done_colour() : missing_colour());
    ImGui::SameLine();
}

// `id` keeps the section's state and names it in the probe whatever the language.
bool list_header(std::string_view id, std::string_view key, bool open_at_first) {
    const std::string title = i18n::tr(key);
    // The key is built from `id` and not from the translated title, so it stays the same in each
    // language and can serve as the widget's identity.
    const std::string probe_key = fmt::format("ov_list:{}", id);
    const bool open = ImGui::CollapsingHeader(ui::label(title, probe_key).c_str(),
                                              open_at_first ? ImGuiTreeNodeFlags_DefaultOpen
                                                            : ImGuiTreeNodeFlags_None);
    ui::probe_item(probe_key, title, open ? "open" : "");
    return open;
}

// A click on a row selects after the lists are drawn, so that the rows
// never read a checklist rebuilt in the middle.
using Pick = std::optional<std::pair<Selection::Kind, std::string>>;

// Each key is built from the row's uuid, so two sensors of the same name do not share a widget id.
// A problem is shown beside the row in addition to its mark.
void sensor_rows(const ov::OvChecklist &list, Pick &pick) {
    for (const ov::SensorRow &r : list.sensors) {
        const std::string key = "ov_sensor_row:" + r.uuid;
        mark(key + ":mark", ov_row_done(r));
        const std::string text =
            fmt::format("{} ({} {}) [{}]", r.name, r.interface, r.address, fmt::join(r.uses, ", "));
        // The button call has to stand first in the condition: with the operands swapped, a row
        // without a target would not be drawn at all. As it is, such a row appears but a click
        // picks nothing.
        if (ui::button(text, key) && r.target)
            pick = std::pair{Selection::Kind::Section, *r.target};
        if (r.problem) {
            ImGui::SameLine();
            ui::text(key + ":problem", *r.problem, missing_colour());
        }
    }
}

void switch_rows(const ov::OvChecklist &list, Pick &pick) {
    for (const ov::SwitchRow &r : list.switches) {
        const std::string key = "ov_switch_row:" + r.uuid;
        // The mark and the click depend on the same field: a switch with a turnout gets the tick
        // and can be selected, one without gets the circle and its click picks nothing.
        mark(key + ":mark", r.turnout.has_value());
        const std::string text =
            fmt::format("{} ({}, {} [{}])", r.name, r.kind, r.interface, fmt::join(r.addresses, ", "));
        if (ui::button(text, key) && r.turnout)
            pick = std::pair{Selection::Kind::Turnout, *r.turnout};
    }
}

// Takes no Pick, unlike the sensor and switch rows: blocks are plain text and select nothing.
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
        // With a table assigned the translated text names it; otherwise the label is just the name
        // and kind.
        ui::button(r.table ? i18n::tr("ov-turntable-on",
                                      {{"name", r.name}, {"kind", r.kind}, {"table", *r.table}})
                           : fmt::format("{} ({})", r.name, r.kind),
                   key);
        if (!r.missing.empty()) {
            std::vector<std::string> tracks;
            // A track without a name is listed by its number: 3 with no name and 4 named "Shed"
            // give "3, Shed".
            for (const auto &[nr, name] : r.missing)
                tracks.push_back(name.empty() ? std::to_string(nr) : name);
            ImGui::SameLine();
            ui::text(key + ":missing",
                     i18n::tr("ov-turntable-missing",
                              {{"tracks", fmt::format("{}", fmt::join(tracks, ", "))}}),
                     missing_colour());
        }
    }
}

void loco_rows(const ov::OvChecklist &list) {
    for (const ov::LocoRow &r : list.locos) {
        const std::string key = "ov_loco_row:" + r.uuid;
        mark(key + ":mark", r.vehicle.has_value());
        // A loco without an address shows a dash. That does not affect the mark, which depends on
        // the vehicle alone.
        ui::text(key, i18n::tr("ov-loco-row",
                               {{"name", r.name},
                                {"address", r.address ? std::to_string(*r.address) : "—"}}));
    }
}

} // namespace

// Adds the frame padding on both sides to the text width, as a button needs: a text 80 wide with a
// padding of 4 asks for 88. Pass the visible label alone, since CalcTextSize as called here would
// also measure an id suffix. The explicit end pointer means the view need not be null-terminated.
void same_line_if_fits(std::string_view next) {
    ui::beside_if_fits(ImGui::CalcTextSize(next.data(), next.data() + next.size()).x +
                       ImGui::GetStyle().FramePadding.x * 2);
}

void ov_checklist_step(Editor &ed) {
    // Without a known registry there is nothing to list, so only the hint to connect is drawn.
    // Once it is known, a lost connection changes the title below but does not hide the checklist.
    if (!ov_registry_known(ed.orvinta_state().ov_link.registry)) {
        ui::text_wrapped("ov_connect", i18n::tr("dev-ov-connect", {{"addr", ov_address(ed)}}));
        return;
    }
    const bool connected = ov_connected(ed);
    // The fixed identity keeps the section open or closed across the title's change.
    const std::string shown = i18n::tr(connected ? "dev-ov-checklist" : "dev-ov-checklist-cached");
    const bool open = ImGui::CollapsingHeader(ui::label(shown, "ov_checklist").c_str(), ImGuiTreeNodeFlags_DefaultOpen);
    ui::probe_item("ov_checklist", shown, open ? "open" : "");
    if (open)
        ov_checklist_section(ed);
}

void ov_derive_row(Editor &ed) {
    CoreState &core = ed.core_state();
    OrvintaState &ov = ed.orvinta_state();
    if (ui::button(i18n::tr("ov-derive"), "ov_derive", i18n::tr("ov-derive-tip")))
        derive_ov_blocks(ov, ed);
    // Both labels are translated ahead of their buttons because same_line_if_fits has to measure
    // each one before it is drawn.
    const std::string add = i18n::tr("ov-add-stock"), update = i18n::tr("ov-update-stock");
    same_line_if_fits(add);
    if (ui::button(add, "ov_add_stock", i18n::tr("ov-add-stock-tip")))
        add_ov_rolling_stock(ov, core);
    same_line_if_fits(update);
    if (ui::button(update, "ov_update_stock", i18n::tr("ov-update-stock-tip")))
        update_ov_rolling_stock(ov, core);
}

void send_row(Editor &ed) {
    OrvintaState &ov = ed.orvinta_state();
    const bool connected = ov_connected(ed);
    // Sending needs a connection, at least one block in the layout and no send already under way.
    const bool can = connected && !ed.layout().blocks.empty() && !ov.ov_link.sending();
    const std::string tip = i18n::tr(can         ? "dev-ov-send-tip"
                                     : connected ? "dev-ov-send-needs-blocks"
                                                 : "dev-ov-send-needs-orvinta",
                                     {{"addr", ov_address(ed)}});
    const std::string send = i18n::tr("dev-ov-send");
    if (ui::enabled_button(can, send, "ov-send", tip))
        (void)send_to_dispatcher(ov, ed, ov.dispatch_draw);
    // The kit's hover text skips a disabled button; here it says why.
    if (!can && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", tip.c_str());
    const std::string draw = i18n::tr("dev-ov-send-draw");
    // The five leading spaces make up for the checkbox's square, which same_line_if_fits does not
    // count.
    same_line_if_fits("     " + draw);
    ui::checkbox(draw, "ov-send-draw", ov.dispatch_draw, i18n::tr("dev-ov-send-draw-tip"));
    if (!ov.ov_link.dispatch)
        return;
    // The stage line disappears once the dispatch is finished, while the log below stays for as
    // long as the dispatch is held.
    if (ov.ov_link.dispatch->stage != ov::Stage::finished)
        ui::text("ov-send-stage", i18n::tr("dev-ov-sending", {{"stage", ov_stage_text(ov.ov_link.dispatch->stage)}}),
                 style::theme(ui::context().dark).weak_text);
    for (std::size_t i = 0; i < ov.ov_link.dispatch->log.size(); ++i)
        ui::text(fmt::format("ov-send-log-{}", i), ov.ov_link.dispatch->log[i]);
}

void ov_checklist_section(Editor &ed) {
    OrvintaState &ov = ed.orvinta_state();
    // Built again only when the registry, the plan or the trains changed;
    // an edit below shows from the next frame on.
    const OvChecklistCache &checklist = ov_checklist(ov, ed.core_state(), ed.layout());
    const ov::OvChecklist &list = checklist.list;
    ui::text("ov_counts", ov_counts_text(checklist.counts));
    ov_derive_row(ed);
    proposal_section(ed);
    // Filled by at most the sensor and switch lists and read once after the last list; it stays
    // empty in a frame without a click on an assigned row.
    Pick pick;
    if (list_header("Sensors", "ov-list-sensors", true))
        sensor_rows(list, pick);
    if (list_header("Switches", "ov-list-switches", false))
        switch_rows(list, pick);
    if (list_header("Blocks", "ov-list-blocks", false))
        block_rows(list);
    // The registry is tested first, so without turntables the header is neither drawn nor probed.
    // The other headers appear even when their lists are empty.
    if (!ov.ov_link.registry.turntables.empty() &&
        list_header("Turntables", "ov-list-turntables", false))
        turntable_rows(list);
    if (list_header("Locos", "ov-list-locos", false))
        loco_rows(list);
    if (pick)
        select_ov_target(ed.canvas_state(), ed.layout(), pick->first, pick->second);
}

} // namespace cv::gui::panels
