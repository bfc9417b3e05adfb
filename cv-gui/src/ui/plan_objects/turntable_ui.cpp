/*
 * Builds the inspector panel of one turntable or transfer table, with two modes decided by
 * in_step(). When the simulator matches the plan, the stop list and the turn buttons move the
 * simulated bridge and leave the layout alone. Otherwise the list sets the table's start stop, and
 * a turntable with a centre also offers its ring tracks for adding or removing. Address, speed and
 * start stop go out as a SetTable holding that one value, while a ring track click sends a
 * complete PlaceTurntable.
 */
#include "ui/plan_objects/turntable_ui.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "app/core/editor.hpp"
#include "app/orvinta/ov_choosers.hpp"
#include "app/plan_objects/tables.hpp"
#include "cv/edit/routines.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/sim/lib.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::tables {

namespace {

// The simulator of the editor when it reflects the plan as it is now.
sim::Sim *in_step(Editor &ed, sim::Sim *sim) {
    // Tables are matched by index between layout and simulator, so a differing count means an
    // index could point at another table or past the end.
    if (!ed.run_state().run_mode || ed.core_state().sim_stale || !sim ||
        sim->tables.size() != ed.layout().tables.size())
        return nullptr;
    return sim;
}

void ring_tracks(Editor &ed, const Table &t) {
    ui::text("tt-tracks", i18n::tr("tt-tracks"));
    const Layout &l = ed.layout();
    const std::vector<std::size_t> present = ring_stops_present(l, t);
    std::optional<std::size_t> clicked;
    for (std::size_t k = 0; k < t.positions.size(); ++k) {
        // Starts a new row at k = 0, 12, 24 and so on, which makes rows of twelve.
        if (k % 12 != 0)
            ImGui::SameLine();
        const bool on = std::find(present.begin(), present.end(), k) != present.end();
        const std::string text = std::to_string(k + 1);
        const std::string tip = i18n::tr("tt-track-tip", {{"stop", double(k + 1)}});
        // Labels count from 1 and stops from 0: the entry "5" is stop 4. Only the first click of a
        // pass is kept, and the edit waits until all entries are laid out.
        if (ui::selectable(text, fmt::format("tt-track-{}", k), on, tip,
                           {ImGui::CalcTextSize("00").x, 0}) &&
            !clicked)
            clicked = k;
    }
    if (!clicked)
        return;
    // The command describes the whole turntable, so what should stay the same is copied from the
    // present one. A click implies at least one position, which makes front() valid here.
    edit::PlaceTurntable place;
    place.id = t.id;
    place.part_no = t.part_no;
    place.centre = t.centre.value_or(Vec2{0, 0});
    place.heading = t.positions.front().angle_deg.value_or(0);
    // System, height and layer are taken from the track at the first position; if that edge is not
    // found they keep the command's defaults.
    if (const Edge *first = edge_by_id(l, t.positions.front().edge)) {
        place.system = edit::system_of_piece(ed.edit_session().library(), l, *first,
                                             ed.layout_systems());
        place.z = first->height_a;
        place.layer = first->layer;
    }
    // Passes the full list of wanted stops, worked out from those present and the one clicked, not
    // just the difference.
    place.tracks = toggled_stops(present, *clicked);
    (void)ed.apply(std::move(place));
}

// `set_table` with the one value the row changed.
edit::SetTable table_change(const Table &t) {
    edit::SetTable change;
    change.id = t.id;
    return change;
}

} // namespace

void table_panel(Editor &ed, sim::Sim *live, const ov::OvRegistry &registry,
                 std::size_t index) {
    if (index >= ed.layout().tables.size())
        return;
    const Table t = ed.layout().tables[index]; // an edit below replaces the layout
    const bool turn = t.kind == TableKind::turn;
    const double stops = static_cast<double>(t.positions.size());
    const std::string title_key = turn ? "tt-turntable" : "tt-transfer";
    ui::text("tt-title", i18n::tr(title_key, {{"stops", stops}}));

    sim::Sim *sim = in_step(ed, live);
    std::string current = t.default_position;
    bool moving = false;
    if (sim) {
        // The simulator's stop is an index. One outside the positions shows as "?", which then
        // counts as the current name below.
        const std::size_t at = sim->tables[index].current;
        current = at < t.positions.size() ? t.positions[at].name : "?";
        moving = sim->table_position(index).moving;
    }
    const std::string label = i18n::tr(sim ? "tt-bridge-at" : "tt-start");
    ui::text("tt-start-label", label);
    ImGui::SameLine();
    ImGui::PushID(static_cast<int>(index));
    std::optional<std::size_t> chosen;
    ImGui::SetNextItemWidth(160);
    const bool open = ImGui::BeginCombo("##tt-stop", current.c_str());
    ui::probe_item("tt-stop", current, open ? "open" : "");
    if (open) {
        // Entries are compared by name, so stops sharing the current name are all marked.
        for (std::size_t k = 0; k < t.positions.size(); ++k)
            if (ui::selectable(t.positions[k].name, fmt::format("tt-stop-{}", k),
                               t.positions[k].name == current))
                chosen = k;
        // ImGui wants EndCombo only after a BeginCombo that returned true.
        ImGui::EndCombo();
    }
    ImGui::PopID();
    if (moving) {
        ImGui::SameLine();
        ui::text("tt-moving", i18n::tr("tt-moving"));
    }
    // Picking the name already shown does nothing, so it causes neither a move nor an edit.
    if (chosen && t.positions[*chosen].name != current) {
        const std::string &name = t.positions[*chosen].name;
        if (sim) {
            // The first stop of that name, as the simulator counts them.
            const auto first = std::find_if(t.positions.begin(), t.positions.end(),
                                            [&](const TablePosition &p) { return p.name == name; });
            // With stops named A, B, A, choosing the third entry sends index 0, that of the first
            // A.
            sim->move_table(index, static_cast<std::size_t>(first - t.positions.begin()));
        } else {
            edit::SetTable change = table_change(t);
            change.default_position = name;
            (void)ed.apply(std::move(change));
        }
    }

    if (turn && sim && !t.positions.empty()) {
        // The target is worked out from the current stop, so the buttons rest until the bridge has
        // arrived.
        ImGui::BeginDisabled(moving);
        const std::pair<const char *, Turn> buttons[] = {
            {"⟲", Turn::Back}, {"⟳", Turn::On}, {"180°", Turn::Half}};
        for (std::size_t b = 0; b < std::size(buttons); ++b) {
            if (b > 0)
                ImGui::SameLine();
            if (ui::button(buttons[b].first, fmt::format("tt-turn-{}", b)))
                sim->move_table(index, turn_target(t, current, buttons[b].second));
        }
        ImGui::EndDisabled();
    }

    // Only a table without an Orvinta id has an editable address here; one not set shows as 0.
    if (!t.ov_id) {
        ui::text("tt-address-label", i18n::tr("tt-address"));
        ImGui::SameLine();
        double address = t.address.value_or(0);
        ImGui::SetNextItemWidth(80);
        if (ui::number_field(
                "tt-address", address, 0, 2048, 0.2f,
                [](double n) { return fmt::format("{:.0f}", n); }, {}, i18n::tr("tt-address-tip"))) {
            edit::SetTable change = table_change(t);
            change.address = static_cast<std::uint16_t>(std::lround(address));
            (void)ed.apply(std::move(change));
        }
    } else {
        ui::text("tt-orvinta", i18n::tr("tt-orvinta", {{"name", ov_table_name(registry, *t.ov_id)},
                                                       {"tracks", double(t.ov_tracks.size())}}));
        ImGui::PushTextWrapPos(0);
        ui::text("tt-orvinta-start", i18n::tr("tt-orvinta-start"));
        ImGui::PopTextWrapPos();
    }

    ui::text("tt-speed-label", i18n::tr("tt-speed"));
    ImGui::SameLine();
    // The field edits this local copy, and the full-turn time below reads it, so a new speed shows
    // there in the same pass.
    double speed = table_speed(t);
    ImGui::SetNextItemWidth(100);
    if (ui::number_field(
            "tt-speed", speed, 0.1, 200, 0.1f, [](double n) { return i18n::fmt_decimal(n, 1); },
            turn ? " °/s" : " mm/s")) {
        edit::SetTable change = table_change(t);
        change.speed = speed;
        (void)ed.apply(std::move(change));
    }
    if (turn && t.positions.size() > 1) {
        ImGui::SameLine();
        // Seconds for 360 degrees: 12 °/s gives 30 and 45 °/s gives 8. The lower bound of 0.1
        // keeps the division away from zero and the result at 3600 or less.
        ui::text("tt-full-turn",
                 i18n::tr("tt-full-turn",
                          {{"s", i18n::fmt_decimal(360 / std::max(speed, 0.1), 0)}}));
    }

    // Changing tracks alters the table's positions, which the simulator's stop index refers to, so
    // the ring is offered only when no simulator is in step.
    if (turn && t.centre && !sim)
        ring_tracks(ed, t);
    ImGui::Separator();
}

} // namespace cv::gui::tables
