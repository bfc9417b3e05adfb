/*
 * Draws the details of the selected object and turns changes made there into edits on `App`.
 * `selection_panel` passes the selected id to the view for its kind. The views here look the
 * object up in the current layout, return when it is gone, and copy what they need, because an
 * edit can replace the layout while a view is still drawing. Combo picks come back as an index,
 * and the picked value is compared with the stored one, so picking the current entry changes
 * nothing.
 */
#include "ui/inspector/selection_panel.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "app/app.hpp"
#include "app/run/run.hpp"
#include "app/inspector/inspect.hpp"
#include "app/inspector/selection_views.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/flex_shape.hpp"
#include "ui/inspector/blocks_ui.hpp"
#include "ui/inspector/developer_ui.hpp"
#include "ui/inspector/flex_type_chooser.hpp"
#include "ui/core/context.hpp"
#include "ui/inspector/inspector.hpp"
#include "ui/orvinta/ov_choosers_ui.hpp"
#include "ui/run/power_rows.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::panels {

namespace {

// Gives a pointer into `list` itself, or null when no entry matches; with duplicate ids the first
// one wins. Copy the entry before editing the layout, since the pointer does not outlive the list.
template <class T> const T *by_id(const std::vector<T> &list, std::string_view id) {
    const auto it = std::find_if(list.begin(), list.end(), [&](const T &x) { return x.id == id; });
    return it == list.end() ? nullptr : &*it;
}

// A combo box over `texts`; the index picked this frame, if any.
std::optional<std::size_t> text_combo(std::string_view label, std::string_view key,
                                      const std::string &shown,
                                      const std::vector<std::string> &texts) {
    // Stays empty unless a row is clicked in this frame. A click on the row already shown also
    // gives its index, so callers check for a real change themselves.
    std::optional<std::size_t> picked;
    const bool open = ImGui::BeginCombo(ui::label(label, key).c_str(), shown.c_str());
    ui::probe_item(key, shown, open ? "open" : "");
    if (!open)
        return picked;
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (ui::selectable(texts[i], fmt::format("{}-{}", key, i), texts[i] == shown))
            picked = i;
    ImGui::EndCombo();
    return picked;
}

} // namespace

void selection_panel(App &ed) {
    // The views get their id from this copy and not from `ed.selection`, so a delete or an edit
    // that changes the selection midway does not alter the id they are working with.
    const Selection selection = ed.selection; // a change takes effect next frame
    // The semibold font may be absent. The push and the pop test the same pointer, which keeps
    // ImGui's font stack balanced either way.
    if (ImFont *heading = ui::context().fonts.semibold)
        ImGui::PushFont(heading);
    ui::text("selection-heading", i18n::tr("dev-selection"));
    if (ui::context().fonts.semibold)
        ImGui::PopFont();
    switch (selection.kind) {
    case Selection::Kind::None:
        ImGui::PushTextWrapPos(0);
        ui::text("selection-none", i18n::tr("dev-selection-none"));
        ImGui::PopTextWrapPos();
        return;
    case Selection::Kind::Piece:
        piece_details(ed, selection.id, selection.at);
        return;
    case Selection::Kind::Turnout:
        turnout_section(ed, selection.id);
        return;
    case Selection::Kind::Section:
        section_view(ed, selection.id);
        return;
    case Selection::Kind::Gap:
        gap_view(ed, selection.id);
        return;
    case Selection::Kind::PointSensor:
        point_sensor_view(ed, selection.id);
        return;
    case Selection::Kind::TrackEnd:
        track_end_view(ed, selection.id);
        return;
    case Selection::Kind::Block:
        blocks_ui::block_panel(ed, selection.id);
        return;
    default:
        // Shapes, hatches, buildings, scenes and the other scenery have
        // their panels in the inspector above this one.
        return;
    }
}

void turnout_section(App &ed, std::string_view id) {
    const Turnout *found = turnout_by_id(ed.layout(), id);
    if (!found)
        return;
    Turnout turnout = *found; // an edit below replaces the layout
    ui::text("turnout-title", selection::turnout_title(ed.layout(), turnout));
    ov_switch_row(ed, turnout);
    // What follows shows the turnout as the assignment left it.
    if (const Turnout *assigned = turnout_by_id(ed.layout(), id))
        turnout = *assigned;
    ports_grid(turnout);
    ui::text("turnout-flip", i18n::tr("dev-turnout-flip"));
    // A port counts from 0 in the key and in the edit but from 1 on its button, so the button for
    // port 1 flips index 0. The loop runs over the local copy, which a flip does not disturb.
    for (std::size_t k = 0; k < turnout.ports.size(); ++k) {
        ImGui::SameLine();
        if (ui::button(i18n::tr("dev-port", {{"n", std::to_string(k + 1)}}), fmt::format("turnout-flip-{}", k)))
            ed.flip_port_colour(turnout.id, k);
    }
    const auto run = selection::run_through_choices(turnout, ed.layout().settings.trailing);
    if (auto i = text_combo(i18n::tr("dev-run-through"), "turnout-run-through", run.shown, run.texts))
        if (run.values[*i] != turnout.trailing)
            ed.set_turnout_trailing(turnout.id, run.values[*i]);
    std::vector<std::string> names;
    for (const TurnoutPosition &p : turnout.positions)
        names.push_back(p.name);
    if (auto i = text_combo(i18n::tr("dev-start-position"), "turnout-start", turnout.default_position, names))
        if (names[*i] != turnout.default_position)
            ed.set_turnout_start(turnout.id, names[*i]);
}

// `TableNextColumn` wraps to a new row after the last column, so no row is started by hand. That
// relies on rows being as long as the header: with 4 columns, a row of 3 cells would pull the next
// row's first cell up beside it.
void ports_grid(const Turnout &turnout) {
    const selection::PortsTable table = selection::ports_table_rows(turnout);
    if (!ImGui::BeginTable("ports", static_cast<int>(table.header.size()),
                           ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_Borders))
        return;
    for (std::size_t c = 0; c < table.header.size(); ++c) {
        ImGui::TableNextColumn();
        ui::text(fmt::format("ports-head-{}", c), table.header[c]);
    }
    for (std::size_t r = 0; r < table.rows.size(); ++r)
        for (std::size_t c = 0; c < table.rows[r].size(); ++c) {
            ImGui::TableNextColumn();
            ui::text(fmt::format("ports-{}-{}", r, c), table.rows[r][c]);
        }
    ImGui::EndTable();
}

// Shared by sections and point sensors. The address comes from the caller's copy, so it is the
// value from before anything `ov_sensor_rows` may change in this frame.
void sensor_row(App &ed, std::string_view id, std::optional<std::uint16_t> address) {
    ov_sensor_rows(ed, id);
    sensor_address_row(ed, id, address);
}

void section_view(App &ed, std::string_view id) {
    const Section *found = section_by_id(ed.layout(), id);
    if (!found)
        return;
    const Section section = *found;
    ui::text("section-title", selection::section_title(section));
    sensor_row(ed, id, section.address);
    blocks_ui::section_block_row(ed, id);
    section_power_row(ed, section);
    section_buttons_row(ed);
}

void point_sensor_view(App &ed, std::string_view id) {
    const PointSensor *found = point_sensor_by_id(ed.layout(), id);
    if (!found)
        return;
    const PointSensor sensor = *found;
    ui::text("point-sensor-title", selection::point_sensor_title(sensor));
    sensor_row(ed, id, sensor.address);
    contact_action_row(ed, sensor);
    // This deletes whatever is selected, not `id`; the two agree because `selection_panel` opens
    // the view for the selection. It comes last, so nothing needs the sensor afterwards.
    if (ui::button(i18n::tr("dev-point-sensor-delete"), "point-sensor-delete"))
        ed.delete_selected();
}

void gap_view(App &ed, std::string_view id) {
    const Gap *found = by_id(ed.layout().gaps, id);
    if (!found)
        return;
    const Gap gap = *found;
    ui::text("gap-title", i18n::tr("dev-gap-title", {{"id", gap.id}, {"edge", gap.edge}}));
    ui::text("gap-offset-label", i18n::tr("dev-gap-offset"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(100);
    // One edit per gesture: the offset goes in when the field lets go.
    const double limit = selection::gap_offset_limit(ed.layout(), gap);
    const std::optional<double> offset = drag_number("gap-offset", gap.offset_mm, 0, limit);
    // `rails` and `values` must keep the same order, because the picked index reads across from
    // one to the other: index 1 is the left rail in both.
    const std::vector<std::string> rails = {selection::rail_text(Rail::both), selection::rail_text(Rail::left),
                                            selection::rail_text(Rail::right)};
    const Rail values[] = {Rail::both, Rail::left, Rail::right};
    Rail rail = gap.rail;
    if (auto i = text_combo(i18n::tr("dev-gap-rail"), "gap-rail", selection::rail_text(gap.rail), rails))
        rail = values[*i];
    // Offset and rail go in with one call, the untouched one at its stored value: picking the left
    // rail for a gap at 120 mm sends 120 and left. A drag that ends where it began sends nothing.
    if ((offset && *offset != gap.offset_mm) || rail != gap.rail)
        ed.set_gap_values(gap.id, offset.value_or(gap.offset_mm), rail);
    if (ui::button(i18n::tr("dev-gap-delete"), "gap-delete"))
        ed.delete_selected();
}

// A track end is looked up by the node it sits on, not by an id of its own, which is why `by_id`
// does not fit here.
void track_end_view(App &ed, std::string_view node) {
    const auto &ends = ed.layout().track_ends;
    const auto it =
        std::find_if(ends.begin(), ends.end(), [&](const TrackEnd &e) { return e.node == node; });
    if (it == ends.end())
        return;
    bool buffer = it->buffer;
    const std::string id(node);
    ui::text("track-end-title", i18n::tr("dev-track-end", {{"id", id}}));
    if (ui::checkbox(i18n::tr("dev-buffer-stop"), "track-end-buffer", buffer))
        ed.set_buffer_stop(id, buffer);
}

namespace {

// Null when the edge has no flex id, or when the plan's flex edits hold no entry for it. The
// result points into the layout, so do not keep it across an edit.
const FlexEdit *flex_of(const Layout &l, const Edge &edge) {
    const std::optional<std::string> id = flex_id(edge);
    if (!id)
        return nullptr;
    for (const FlexEdit &f : l.plan_edits.flex)
        if (f.id == *id)
            return &f;
    return nullptr;
}

// The measured flex, its type and its handles; false when a new type was
// applied, which ends the details for this frame.
bool piece_flex_section(App &ed, const FlexEdit &stored) {
    const Layout &l = ed.layout();
    const FlexEdit flex = stored; // an apply below replaces the layout
    // Dereferenced without a check: the caller must have seen `measure` succeed for this flex in
    // the current layout, as `piece_details` does right before the call.
    const FlexMeasure m = *flex_shape::measure(l, flex);
    const Limits limits = l.settings.limits();
    const bool dark = ui::context().dark;
    const ImVec4 normal = style::theme(dark).text;
    const ImVec4 red = dark ? ui::rgb(240, 90, 80) : ui::rgb(210, 50, 45);
    const std::optional<double> least =
        inspect::flex_radius_limit(l, flex, &ed.core_state().trains);
    // Without a limit nothing counts as tight, and a radius equal to the limit passes: with a
    // limit of 360 mm, 359 turns red and 360 does not. The infinite radius of a straight flex
    // cannot fall below it.
    const bool tight = least && m.min_radius_mm < *least;
    const std::string radius = std::isfinite(m.min_radius_mm)
                                   ? i18n::fmt_decimal(m.min_radius_mm, 0) + " mm"
                                   : i18n::tr("insp-straight");
    ui::text("piece-flex-shape",
             i18n::tr("insp-flex-shape",
                      {{"len", i18n::fmt_decimal(m.length_mm, 0)}, {"radius", radius}}),
             tight ? red : normal);
    ui::text("piece-flex-grade",
             i18n::tr("insp-flex-grade", {{"g", i18n::fmt_decimal(m.grade_pct, 1)}}),
             m.grade_pct > limits.warn_grade_pct ? ui::rgb(230, 140, 30) : normal);
    // The length shown for a cut is the average: 2000 mm in 3 pieces gives 667. Raising the count
    // to at least 1 avoids a division by zero.
    if (!flex.part_no.empty())
        ui::text(
            "piece-flex-pieces",
            i18n::tr("insp-flex-cut",
                     {{"n", std::to_string(m.pieces)},
                      {"part", flex.part_no},
                      {"each", i18n::fmt_decimal(m.length_mm / std::max<double>(m.pieces, 1), 0)},
                      {"max", i18n::fmt_decimal(flex.max_len_mm.value_or(0), 0)}}));
    std::optional<FlexCard> type;
    if (!flex.part_no.empty())
        type = FlexCard{flex.part_no, flex.max_len_mm.value_or(0)};
    if (flex_type_chooser(ed.session.library(), type, ed.layout_systems(), "piece-flex-type") &&
        (type ? type->part : std::string()) != flex.part_no) {
        // Part number and maximum length are set or cleared as a pair, so a flex that loses its
        // part does not keep that part's length.
        FlexEdit typed = flex;
        typed.part_no = type ? type->part : std::string();
        typed.max_len_mm = type ? std::optional<double>(type->length_mm) : std::nullopt;
        (void)ed.apply(edit::EditCommand(edit::UpdateFlex{std::move(typed)}));
        return false;
    }
    const std::optional<EndPose> a = flex.start_pose(l), b = flex.end_pose(l);
    // `d` is the straight distance between the ends, 0 when a pose is missing, and a third of it
    // stands in for a handle that is not set. Ends 300 mm apart show handles of 100 with a range
    // up to 450; ends 20 mm apart would reach only 30, so the bound of 50 applies.
    const double d = a && b ? std::hypot(b->x - a->x, b->y - a->y) : 0;
    const double hi = std::max(1.5 * d, 50.0);
    FlexEdit reshaped = flex;
    bool changed = false;
    // Each field gives its value when the drag lets go: one step per drag.
    const auto handle = [&](const char *key, const char *label, std::optional<double> &value) {
        ui::text(std::string(key) + "-label", i18n::tr(label));
        ImGui::SameLine();
        // The fallback and the clamp affect just the number shown. `value` stays empty until a
        // drag delivers one, so merely viewing the panel does not fix a handle.
        if (auto v = drag_number(key, std::clamp(value.value_or(d / 3), 1.0, hi), 1, hi, " mm")) {
            value = *v;
            changed = true;
        }
    };
    handle("piece-flex-handle-from", "dev-handle-start", reshaped.handle_from_mm);
    handle("piece-flex-handle-to", "dev-handle-end", reshaped.handle_to_mm);
    if (reshaped.free_end) {
        ui::text("piece-flex-heading-label", i18n::tr("dev-end-direction") + " ");
        ImGui::SameLine();
        if (auto v =
                drag_number("piece-flex-heading", reshaped.free_end->heading, -360, 360, "°")) {
            reshaped.free_end->heading = *v;
            changed = true;
        }
    }
    // An edit stores both handles, even if one or neither was dragged. With `d` at 300, dragging
    // an unset start handle to 140 stores 140 for the start and, if the other is unset too, 100
    // for the end.
    if (changed) {
        reshaped.handle_from_mm = reshaped.handle_from_mm.value_or(d / 3);
        reshaped.handle_to_mm = reshaped.handle_to_mm.value_or(d / 3);
        (void)ed.apply(edit::EditCommand(edit::UpdateFlex{std::move(reshaped)}));
    }
    return true;
}

} // namespace

void piece_details(App &ed, std::string_view edge_id, double at_mm) {
    const Edge *found = edge_by_id(ed.layout(), edge_id);
    if (!found)
        return;
    const Edge edge = *found;
    ui::text("piece-title", selection::piece_title(edge, at_mm));
    ui::text("piece-height", selection::piece_height(edge));
    const Layout &l = ed.layout();
    if (const Table *table = selection::table_of_piece(l, edge)) {
        // The pointer difference gives the table's index, which holds because `table` points into
        // `l.tables`. The simulation and `set_table_start` both take this index.
        const std::size_t index = static_cast<std::size_t>(table - l.tables.data());
        const Table t = *table;
        ui::text("piece-table", selection::table_title(t));
        std::vector<std::string> names;
        for (const TablePosition &p : t.positions)
            names.push_back(p.name);
        sim::Sim *sim = live_sim(ed);
        // The simulation's tables are addressed with the plan's index, so the counts must agree.
        // If any condition fails, the combo shows and edits the plan's start position instead.
        const bool live = ed.run_mode && !ed.sim_stale && sim &&
                          sim->tables.size() == l.tables.size();
        if (live) {
            const std::size_t at = sim->tables[index].current;
            // A simulated stop beyond the plan's positions shows as "?" instead of reading past
            // the end of `names`.
            const std::string shown = at < names.size() ? names[at] : "?";
            // During a run the pick moves the table in the simulation and leaves the plan's start
            // position alone. A refused move puts its error in the app's status.
            if (auto i = text_combo(i18n::tr("dev-bridge-at"), "piece-table-stop", shown, names))
                if (names[*i] != shown)
                    if (Status moved = sim->set_table_position(index, names[*i]); !moved.ok())
                        ed.core_state().status = moved.error();
        } else if (auto i = text_combo(i18n::tr("dev-start-position"), "piece-table-stop", t.default_position,
                                       names)) {
            if (names[*i] != t.default_position)
                ed.set_table_start(index, names[*i]);
        }
        ov_table_row(ed, t);
    }
    // Measuring here meets the precondition of `piece_flex_section`. A flex that cannot be
    // measured gets the same no-section text as an edge that is no flex.
    if (const FlexEdit *flex = flex_of(l, edge); flex && flex_shape::measure(l, *flex)) {
        if (!piece_flex_section(ed, *flex))
            return; // the type changed: the rest comes back in the next frame
    } else {
        ui::text("piece-no-section", i18n::tr("dev-no-section"));
    }
    if (ui::button(i18n::tr("ctx-delete-piece"), "piece-delete", i18n::tr("dev-delete-piece-tip")))
        ed.delete_selected();
}

} // namespace cv::gui::panels
