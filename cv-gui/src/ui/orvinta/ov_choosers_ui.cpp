/*
 * Draws the combos that tie a section, point sensor, turnout or table to an Orvinta object. Each
 * row function looks up the current binding in the registry, shows it as the combo's face and,
 * while the list is open, hands a picker an empty optional to fill. The sensor and switch pickers
 * share one path: the search terms filter the choices to row indices, the rows are drawn from
 * those, and a choice clears the search and closes the popup. The edit starts only after the row
 * has drawn everything it reads from the registry and the layout.
 */
#include "ui/orvinta/ov_choosers_ui.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <imgui.h>

#include "app/core/editor.hpp"
#include "app/orvinta/ov_choosers.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/orvinta/tables.hpp"
#include "ui/core/context.hpp"
#include "ui/inspector/developer_ui.hpp"
#include "ui/widgets/widgets.hpp"
#include "ui/widgets/style.hpp"

namespace cv::gui::panels {

namespace {

constexpr float kComboWidth = 320;
constexpr float kListHeight = 400;

// The combo's face; true while its list is open.
bool begin_combo(std::string_view key, const std::string &shown) {
    // The combo shrinks with a narrow panel: with 250 left it is 250 wide, with 500 left it stays
    // at 320.
    ImGui::SetNextItemWidth(std::min(kComboWidth, ImGui::GetContentRegionAvail().x));
    // The "##" keeps the key out of the visible label, so it serves as the id only. EndCombo may
    // be called only when this gave true.
    const bool open = ImGui::BeginCombo(fmt::format("##{}", key).c_str(), shown.c_str(),
                                        ImGuiComboFlags_HeightLargest);
    ui::probe_item(key, shown, open ? "open" : "");
    return open;
}

// The found rows in a scroll area; only the visible ones are drawn.
void choice_rows(const OvChoices &choices, const std::vector<std::size_t> &shown, std::string_view key,
                 const std::optional<std::string> &current, std::optional<std::string> &slot) {
    const float row = ImGui::GetTextLineHeightWithSpacing();
    // With rows 20 high and a padding of 8, three rows give 76, while thirty would give 616 and
    // are cut to 400, after which the area scrolls. The padding also keeps the height above zero
    // for an empty result, which matters because ImGui reads a child height of 0 as "use the space
    // left".
    const float height =
        std::min(kListHeight, row * static_cast<float>(shown.size()) + ImGui::GetStyle().WindowPadding.y * 2);
    ImGui::BeginChild(fmt::format("{}-rows", key).c_str(), ImVec2(0, height));
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(shown.size()), row);
    while (clipper.Step())
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            // `shown` holds indices into choices.rows, so both must come from the same chooser
            // result.
            const OvChoice &c = choices.rows[shown[static_cast<std::size_t>(i)]];
            if (c.good)
                ImGui::PushStyleColor(ImGuiCol_Text, style::theme(ui::context().dark).success);
            // An empty `current` equals no uuid, so without a binding no row is highlighted. The
            // slot is written on a click only and otherwise keeps what Enter put there.
            if (ui::selectable(c.label, fmt::format("{}:{}", key, c.uuid), current == c.uuid))
                slot = c.uuid;
            if (c.good)
                ImGui::PopStyleColor();
        }
    ImGui::EndChild();
}

// Once chosen, the search text is forgotten and the list closes.
void chosen(std::string_view name, const std::optional<std::string> &slot) {
    if (!slot)
        return;
    // Without this the next opening would start with the old search still filtering the list. The
    // key must match the one the search field keeps its text under.
    ui::context().kept_texts.erase("picker_search" + std::string(name));
    ImGui::CloseCurrentPopup();
}

void searching_picker(const OvChoices &choices, std::string_view name, const std::optional<std::string> &current,
                      std::optional<std::string> &slot) {
    // Runs inside the open combo, since closing the popup works only between BeginCombo and
    // EndCombo.
    const PickerInput input = picker(name);
    const std::vector<std::size_t> shown = ov_filter(choices, input.terms);
    // Enter counts only when one row is left; with none or several it does nothing, so it can't
    // pick an arbitrary row.
    if (input.enter && shown.size() == 1)
        slot = choices.rows[shown.front()].uuid;
    choice_rows(choices, shown, fmt::format("{}-pick", name), current, slot);
    chosen(name, slot);
}

// The Orvinta sensor a section (first) or a point sensor carries.
std::optional<std::string> sensor_of(const Layout &l, std::string_view id) {
    // A section without an Orvinta id does not end the search: a point sensor with the same id is
    // still tried. The result is empty both for an unbound element and for an unknown id.
    if (const Section *s = section_by_id(l, id); s && s->ov_id)
        return s->ov_id;
    if (const PointSensor *p = point_sensor_by_id(l, id))
        return p->ov_id;
    return std::nullopt;
}

} // namespace

void ov_sensor_picker(Editor &ed, std::string_view target, std::optional<std::string> &slot) {
    const OvChoices &rows = ov_sensor_chooser(ed.orvinta_state(), ed.core_state(), ed.layout(), target);
    searching_picker(rows, "ov_sensor", sensor_of(ed.layout(), target), slot);
}

void ov_switch_picker(Editor &ed, const Turnout &turnout, std::optional<std::string> &slot) {
    const OvChoices &rows = ov_switch_chooser(ed.orvinta_state(), ed.core_state(), ed.layout(), turnout);
    searching_picker(rows, "ov_switch", turnout.ov_id, slot);
}

void ov_table_picker(Editor &ed, const Table &table, std::optional<std::string> &slot) {
    // With no search text to forget, this picker closes the popup itself and does not go through
    // chosen().
    for (const OvChoice &c : ov_table_choices(ed.orvinta_state().ov_link.registry, ed.layout(), table))
        if (ui::selectable(c.label, "ov_table-pick:" + c.uuid, table.ov_id == c.uuid))
            slot = c.uuid;
    if (slot)
        ImGui::CloseCurrentPopup();
}

void ov_sensor_rows(Editor &ed, std::string_view id) {
    OrvintaState &ov = ed.orvinta_state();
    if (!ov_registry_known(ov.ov_link.registry))
        return;
    // An own string, so that the edit at the end does not depend on the storage behind the
    // caller's view.
    const std::string target(id);
    const std::optional<std::string> current = sensor_of(ed.layout(), id);
    // Null when nothing is bound and also when the registry does not find the bound uuid; both
    // show "—" and no roles line.
    const ov::OvSensor *sensor = current ? ov.ov_link.registry.sensor(*current) : nullptr;
    ui::text("ov-sensor-label", i18n::tr("dev-ov-sensor"));
    std::optional<std::string> slot;
    if (begin_combo("ov_sensor", sensor ? ov_sensor_text(ov.ov_link.registry, *sensor) : "—")) {
        ov_sensor_picker(ed, target, slot);
        ImGui::EndCombo();
    }
    if (sensor) {
        const std::vector<std::string> uses = ov.ov_link.registry.sensor_uses(sensor->uuid);
        ImGui::PushFont(ui::context().fonts.small);
        ui::text("ov-sensor-roles",
                 fmt::format("roles: {}", uses.empty() ? std::string("none") : fmt::format("{}", fmt::join(uses, ", "))));
        ImGui::PopFont();
    }
    if (slot)
        choose_ov_sensor(ov, ed, target, *slot);
}

void ov_switch_row(Editor &ed, const Turnout &turnout) {
    OrvintaState &ov = ed.orvinta_state();
    // Unlike the sensor rows, which draw nothing here, the switch row tells the user which address
    // to connect Orvinta to.
    if (!ov_registry_known(ov.ov_link.registry)) {
        ui::text_wrapped("turnout-no-ov",
                         i18n::tr("dev-ov-connect-switches", {{"addr", ov_address(ed)}}));
        return;
    }
    ui::text("turnout-ov-label", i18n::tr("dev-ov-switch"));
    const ov::OvSwitch *sw = turnout.ov_id ? ov.ov_link.registry.switch_(*turnout.ov_id) : nullptr;
    std::optional<std::string> slot;
    if (begin_combo("ov_switch", sw ? sw->name : "—")) {
        ov_switch_picker(ed, turnout, slot);
        ImGui::EndCombo();
    }
    if (slot)
        choose_ov_switch(ov, ed, turnout.id, *slot);
}

void ov_table_row(Editor &ed, const Table &table) {
    OrvintaState &ov = ed.orvinta_state();
    if (ov.ov_link.registry.turntables.empty())
        return;
    ui::text("ov-table-label", i18n::tr("dev-ov-turntable"));
    const ov::OvTurntable *t = table.ov_id ? ov.ov_link.registry.turntable(*table.ov_id) : nullptr;
    std::optional<std::string> slot;
    if (begin_combo("ov_table", t ? t->name : "—")) {
        ov_table_picker(ed, table, slot);
        ImGui::EndCombo();
    }
    ImGui::PushFont(ui::context().fonts.small);
    for (std::size_t i = 0; i < table.ov_tracks.size(); ++i)
        ui::text(fmt::format("ov-table-track-{}", i), ov_table_track_text(ed.layout(), table, table.ov_tracks[i]));
    // Orvinta's tracks the search from the table found no block for.
    std::size_t k = 0;
    // The running number k, not the track number, makes the key, so the keys stay distinct even if
    // a track number came twice.
    for (const auto &[nr, name] : ov::tables::missing_tracks_of(table, ov.ov_link.registry))
        ui::text(fmt::format("ov-table-unreached-{}", k++),
                 fmt::format("track {} {}: its block is not reached from the table", nr, name));
    ImGui::PopFont();
    // Runs last because the track lines above read `table`, which the edit may change.
    if (slot)
        choose_ov_table(ov, ed, table.id, *slot);
}

} // namespace cv::gui::panels
