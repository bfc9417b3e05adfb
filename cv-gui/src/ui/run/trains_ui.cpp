/*
 * Draws the rows that edit the trains file in the editor's core state, and the section that picks
 * a train for the track. The three lists write into that file in place, gather their edits in a
 * `changed` flag and call trains_changed once at the end. A click on a remove button is only noted
 * while the rows are drawn and carried out after the loop, so indices and references stay good. A
 * vehicle's id goes another way, through a draft in the run state, and reports its own change. The
 * picked train and its heading also live in the run state, so the lists and the section agree.
 */
#include "ui/run/trains_ui.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/core/editor.hpp"
#include "app/run/run.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "ui/core/context.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::panels {

namespace {

// The remove icon (U+E4F6) under `key`.
bool remove_button(const std::string &key) {
    const std::string glyph = style::icon(0xE4F6);
    bool clicked = false;
    {
        // The icon font covers the button alone. The scope closes before the probe call and adds
        // no item, so the button is still ImGui's last item there.
        style::FontScope icons(style::Family::Icons, 12);
        clicked = ImGui::SmallButton(ui::label(glyph, key).c_str());
    }
    ui::probe_item(key, glyph);
    return clicked;
}

// A text field whose edit takes effect when it loses focus.
void vehicle_id_field(Editor &ed, std::size_t i) {
    CoreState &core = ed.core_state();
    RunState &run = ed.run_state();
    const std::string key = fmt::format("vehicle-id-{}", i);
    // The draft belongs to one row, named by its index. The other rows show the stored id.
    std::string text = run.vehicle_id_draft && run.vehicle_id_draft->first == i
                           ? run.vehicle_id_draft->second
                           : core.trains.vehicles[i].id;
    char buf[256];
    // At most 255 bytes are copied, which leaves room for the terminator that std::string::copy
    // does not write.
    const std::size_t n = std::min(text.size(), sizeof buf - 1);
    text.copy(buf, n);
    buf[n] = '\0';
    ImGui::SetNextItemWidth(70);
    ImGui::InputText(ui::label("", key).c_str(), buf, sizeof buf);
    ui::probe_item(key, buf);
    // `buf` is local and filled anew each frame, so the text typed so far is kept in the draft
    // while the field has focus.
    if (ImGui::IsItemActive())
        run.vehicle_id_draft = std::pair{i, std::string(buf)};
    // True in the one frame in which the field loses focus. The index check keeps a draft begun in
    // another row from being applied to this vehicle.
    if (ImGui::IsItemDeactivated() && run.vehicle_id_draft && run.vehicle_id_draft->first == i) {
        // Taken out before the reset, so the draft is gone even if the rename fails. The field
        // then shows the stored id again and the error stands in the status line.
        const std::string typed = std::move(run.vehicle_id_draft->second);
        run.vehicle_id_draft.reset();
        // Compared before the rename, while the vehicle still has its old id. Leaving the field
        // with the text untouched thus reports no change.
        const bool renamed = typed != core.trains.vehicles[i].id;
        if (auto st = rename_vehicle(core.trains, i, typed); !st.ok())
            core.status = st.error();
        else if (renamed)
            trains_changed(ed.core_state());
    }
}

std::string whole(double n) { return fmt::format("{:.0f}", n); }

// The rows keep to the panel's width: each field goes beside the last
// when it fits, else on a line of its own (a label stays with its field).
// A window that grows to its content has no edge to keep to.
void beside(float width) {
    if (ImGui::GetCurrentWindow()->Flags & ImGuiWindowFlags_AlwaysAutoResize)
        ImGui::SameLine();
    else
        ui::beside_if_fits(width);
}
float text_width(const std::string &text) {
    return ImGui::CalcTextSize(text.c_str()).x;
}
// The width of a label, the gap and its field together. beside() has to judge the pair as one,
// since the field follows its label with a plain SameLine: a label of 30, a gap of 8 and a field
// of 90 need 128.
float labelled(const std::string &label, float field) {
    return text_width(label) + ImGui::GetStyle().ItemSpacing.x + field;
}

// Length, "detected", the smallest radius and the number of bodies.
bool vehicle_fields(Vehicle &v, std::size_t i) {
    // Results are gathered with `|=`, which evaluates its right side even when `changed` is
    // already true. With `||` the fields after an edited one would not be drawn in that frame.
    bool changed = false;
    beside(80);
    ImGui::SetNextItemWidth(80);
    changed |= ui::number_field(fmt::format("vehicle-length-{}", i), v.length_over_buffers_mm, 10,
                                2000, 1.0f, whole, " mm");
    const std::string detected = i18n::tr("dev-detected");
    // A checkbox is a square as high as a frame, then the inner gap, then its text.
    beside(ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + text_width(detected));
    changed |= ui::checkbox(detected, fmt::format("vehicle-detected-{}", i), v.detected);
    // A vehicle with no smallest radius shows as 0, "R 0 mm".
    double radius = v.min_radius_mm.value_or(0);
    beside(80);
    ImGui::SetNextItemWidth(80);
    if (ui::number_field(
            fmt::format("vehicle-radius-{}", i), radius, 0, 3000, 1.0f,
            [](double n) { return "R " + whole(n); }, " mm", i18n::tr("dev-vehicle-radius-tip"))) {
        // The way back: 0 clears the radius instead of storing a radius of zero, and 360 stores
        // 360.
        v.min_radius_mm = radius > 0 ? std::optional(radius) : std::nullopt;
        changed = true;
    }
    // An empty body list counts as one body, here and in the comparison below, so such a vehicle
    // shows 1 and is not touched until the count really differs.
    double bodies = static_cast<double>(std::max<std::size_t>(v.bodies_mm.size(), 1));
    beside(80);
    ImGui::SetNextItemWidth(80);
    if (ui::number_field(fmt::format("vehicle-bodies-{}", i), bodies, 1, 12, 0.05f, whole,
                         " " + i18n::tr("dev-bodies", {{"n", bodies}}),
                         i18n::tr("dev-bodies-tip"))) {
        // The field works on a double, so an edit can end between two counts. With two bodies, 2.3
        // rounds to 2 and nothing happens, while 2.6 rounds to 3 and set_bodies runs.
        const auto n = static_cast<std::size_t>(std::lround(bodies));
        if (n != std::max<std::size_t>(v.bodies_mm.size(), 1)) {
            set_bodies(v, n);
            changed = true;
        }
    }
    return changed;
}

// "addr", "vmax" and the scale speed.
bool loco_row(LocoSpec &loco, std::size_t i, double scale) {
    bool changed = false;
    const std::string addr = i18n::tr("dev-loco-address");
    ui::text(fmt::format("loco-addr-label-{}", i), addr);
    ImGui::SameLine();
    // The field edits a double, so the address goes through a copy and is written back only on an
    // edit. The bounds 1 to 10239 lie within std::uint16_t, so the cast keeps the value.
    double address = loco.address;
    ImGui::SetNextItemWidth(70);
    if (ui::number_field(fmt::format("loco-addr-{}", i), address, 1, 10239, 0.2f, whole)) {
        loco.address = static_cast<std::uint16_t>(std::lround(address));
        changed = true;
    }
    // Makes room for the label and its field at once, so a line break falls before "vmax" and not
    // between the two.
    beside(labelled("vmax", 90));
    ui::text(fmt::format("loco-vmax-label-{}", i), "vmax");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(90);
    changed |= ui::number_field(fmt::format("loco-vmax-{}", i), loco.v_max_mm_s, 1, 2000, 1.0f,
                                whole, " mm/s");
    // Model speed times scale, turned from mm/s into km/h: 500 mm/s at a scale of 87 is 500 * 87 *
    // 3.6 / 1000 = 156.6. It is worked out after the field, so an edit shows in the same frame.
    const std::string km_h =
        fmt::format("≈{} km/h", i18n::fmt_decimal(loco.v_max_mm_s * scale * 3.6 / 1000.0, 0));
    beside(text_width(km_h));
    ui::text(fmt::format("vehicle-loco-{}", i), km_h);
    return changed;
}

// "accel" and "brake".
bool loco_brakes_row(LocoSpec &loco, std::size_t i) {
    bool changed = false;
    ui::text(fmt::format("loco-accel-label-{}", i), i18n::tr("dev-loco-accel"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(90);
    changed |= ui::number_field(fmt::format("loco-accel-{}", i), loco.accel_mm_s2, 1, 2000, 1.0f,
                                whole, " mm/s²");
    const std::string brake = i18n::tr("dev-loco-brake");
    // The brake label wraps together with its field, as "vmax" does in loco_row.
    beside(labelled(brake, 90));
    ui::text(fmt::format("loco-brake-label-{}", i), brake);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(90);
    changed |= ui::number_field(fmt::format("loco-brake-{}", i), loco.brake_mm_s2, 1, 2000, 1.0f,
                                whole, " mm/s²");
    return changed;
}

// A vehicle as "+ vehicle" offers it: marked with the train it is in
// already, since one vehicle runs in one train at a time.
std::string vehicle_choice(const TrainsFile &t, const std::string &vehicle) {
    // The first consist in file order that holds the vehicle gives the mark. The mark is text
    // only: consists_list still adds the vehicle when a marked entry is picked.
    for (const Consist &c : t.consists)
        for (const ConsistVehicle &member : c.vehicles)
            if (member.vehicle == vehicle)
                return i18n::tr("dev-vehicle-in", {{"vehicle", vehicle}, {"train", c.id}});
    return vehicle;
}

} // namespace

// Draws one block per vehicle, with two further rows for a loco, then the add buttons. A vehicle
// added here gets its row in the next frame, since the loop has already run.
void vehicles_list(Editor &ed, double scale) {
    TrainsFile &t = ed.core_state().trains;
    // Erasing inside the loop would shift the later vehicles under the index and leave `v`
    // pointing at the wrong one or past the end.
    std::optional<std::size_t> removed;
    bool changed = false;
    for (std::size_t i = 0; i < t.vehicles.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        vehicle_id_field(ed, i);
        // Fetched after the id field, because a rename there works on the same trains file.
        Vehicle &v = t.vehicles[i];
        // Beside the id, where it is never pushed out of the panel.
        ImGui::SameLine();
        if (remove_button(fmt::format("vehicle-remove-{}", i)))
            removed = i;
        changed |= vehicle_fields(v, i);
        // Null for a vehicle whose kind is not a LocoSpec, which then gets no speed and brake
        // rows.
        if (auto *loco = std::get_if<LocoSpec>(&v.kind)) {
            ImGui::Indent(16);
            changed |= loco_row(*loco, i, scale);
            changed |= loco_brakes_row(*loco, i);
            ImGui::Unindent(16);
        }
        ImGui::PopID();
    }
    if (removed) {
        remove_vehicle(t, *removed);
        // The draft names its vehicle by index, and a removal moves the later ones up. A draft
        // left for row 3 would otherwise land on the vehicle that was in row 4.
        ed.run_state().vehicle_id_draft.reset();
        changed = true;
    }
    if (ui::button(i18n::tr("dev-add-car"), "add-car")) {
        add_car(t);
        changed = true;
    }
    ImGui::SameLine();
    if (ui::button(i18n::tr("dev-add-loco"), "add-loco")) {
        add_loco(t);
        changed = true;
    }
    // One call covers all edits of the frame except a rename, which vehicle_id_field has reported
    // by then.
    if (changed)
        trains_changed(ed.core_state());
}

// Draws each consist as a title row, its vehicles in running order of the list and a combo to
// append one. Picking the title chooses the train to place and leaves the trains file alone, so it
// does not set `changed`.
void consists_list(Editor &ed) {
    TrainsFile &t = ed.core_state().trains;
    std::optional<std::size_t> removed;
    bool changed = false;
    for (std::size_t c = 0; c < t.consists.size(); ++c) {
        Consist &consist = t.consists[c];
        ImGui::PushID(static_cast<int>(c));
        // False for every row while no train is chosen, since an empty optional equals no id.
        const bool chosen = ed.run_state().place_consist == consist.id;
        bool picked = false;
        {
            style::FontScope semibold(style::Family::Semibold, style::kBody);
            // The size is that of the text, measured in the semibold font in force here. A
            // selectable of default width would take the whole line and leave no room for the
            // length and the remove button.
            picked = ui::selectable(consist.id, "consist-" + consist.id, chosen,
                                    i18n::tr("dev-consist-tip"),
                                    ImGui::CalcTextSize(consist.id.c_str()));
        }
        if (picked)
            choose_train_to_place(ed, consist.id);
        ImGui::SameLine();
        // The consist names its vehicles by id only, so the length needs the whole trains file to
        // look them up.
        ui::text("consist-length-" + consist.id,
                 i18n::fmt_decimal(consist_length(t, consist), 0) + " mm");
        ImGui::SameLine();
        if (remove_button("consist-remove-" + consist.id))
            removed = c;

        ImGui::Indent(16);
        std::optional<std::size_t> entry_removed;
        for (std::size_t e = 0; e < consist.vehicles.size(); ++e) {
            ImGui::PushID(static_cast<int>(e));
            ConsistVehicle &cv = consist.vehicles[e];
            // The entry's index is part of the key because a vehicle id may occur twice in one
            // consist: the combo below does not prevent it.
            const std::string key = fmt::format("consist-{}-{}", consist.id, e);
            ui::text(key, cv.vehicle);
            ImGui::SameLine();
            bool reversed = cv.facing == Facing::reversed;
            if (ui::checkbox(i18n::tr("dev-reversed"), key + "-reversed", reversed)) {
                // The checkbox has already flipped the local copy, so this writes the new state
                // back as a facing.
                cv.facing = reversed ? Facing::reversed : Facing::forward;
                changed = true;
            }
            ImGui::SameLine();
            if (remove_button(key + "-remove"))
                entry_removed = e;
            ImGui::PopID();
        }
        // The loop is over, so the erase disturbs no reference, and the index still names the
        // entry clicked because nothing has been added yet.
        if (entry_removed) {
            consist.vehicles.erase(consist.vehicles.begin() +
                                   static_cast<std::ptrdiff_t>(*entry_removed));
            changed = true;
        }
        ImGui::SetNextItemWidth(140);
        const std::string add_key = "add-" + consist.id;
        const std::string add_text = "+ " + i18n::tr("dev-vehicle");
        // Used as a menu: the closed combo shows "+ vehicle" and no current choice. EndCombo may
        // only be called when BeginCombo returned true.
        if (ImGui::BeginCombo(ui::label("", add_key).c_str(), add_text.c_str())) {
            for (const Vehicle &v : t.vehicles)
                if (ui::selectable(vehicle_choice(t, v.id), add_key + "-" + v.id, false)) {
                    // A new member goes to the end, facing forward. Its row appears in the next
                    // frame.
                    consist.vehicles.push_back({v.id, Facing::forward});
                    changed = true;
                }
            ImGui::EndCombo();
        }
        ui::probe_item(add_key, add_text);
        ImGui::Unindent(16);
        ImGui::PopID();
    }
    // Waits until the loop has let go of its reference into the list of consists.
    if (removed) {
        remove_consist(t, *removed);
        changed = true;
    }
    if (ui::button(i18n::tr("dev-add-consist"), "add-consist")) {
        add_consist(t);
        changed = true;
    }
    if (changed)
        trains_changed(ed.core_state());
}

// Sets the heading for trains placed next, then lists the placements with a flip and a remove
// button each. The heading is run state and not part of the trains file, so the radio buttons do
// not count as a change.
void placements_list(Editor &ed) {
    TrainsFile &t = ed.core_state().trains;
    ui::text("place-facing-label", i18n::tr("dev-place-facing"));
    ImGui::SameLine();
    if (ImGui::RadioButton(ui::label(i18n::tr("run-place-atob"), "place-facing-atob").c_str(),
                           ed.run_state().place_heading == Dir::AtoB))
        ed.run_state().place_heading = Dir::AtoB;
    ImGui::SameLine();
    if (ImGui::RadioButton(ui::label(i18n::tr("run-place-btoa"), "place-facing-btoa").c_str(),
                           ed.run_state().place_heading == Dir::BtoA))
        ed.run_state().place_heading = Dir::BtoA;
    std::optional<std::size_t> removed;
    bool changed = false;
    for (std::size_t i = 0; i < t.placements.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        Placement &p = t.placements[i];
        ui::text(fmt::format("placement-{}", i),
                 i18n::tr("dev-placement", {{"consist", p.consist},
                                            {"edge", p.front.edge},
                                            {"mm", i18n::fmt_decimal(p.front.offset_mm, 0)}}));
        ImGui::SameLine();
        if (ui::button(i18n::tr("dev-flip"), fmt::format("placement-flip-{}", i))) {
            // Only the heading turns; the edge and the offset of the front stay as they are.
            p.front.heading = p.front.heading == Dir::AtoB ? Dir::BtoA : Dir::AtoB;
            changed = true;
        }
        ImGui::SameLine();
        if (remove_button(fmt::format("placement-remove-{}", i)))
            removed = i;
        ImGui::PopID();
    }
    if (removed) {
        // Takes away the placement alone. The consist it names stays in the file.
        t.placements.erase(t.placements.begin() + static_cast<std::ptrdiff_t>(*removed));
        changed = true;
    }
    if (changed)
        trains_changed(ed.core_state());
}

void trains_section(Editor &ed, double scale) {
    const TrainsFile &t = ed.core_state().trains;
    ui::text("trains-counts", i18n::tr("dev-trains-counts", {{"vehicles", std::to_string(t.vehicles.size())},
                                                             {"consists", std::to_string(t.consists.size())},
                                                             {"placed", std::to_string(t.placements.size())}}));
    // Draws a section's header, reports it to the probe and returns whether it is open, so a
    // closed section's list is not run at all. `open_first` counts only until ImGui has stored a
    // state for the header.
    auto header = [](std::string_view text, std::string_view key, bool open_first) {
        const bool open = ImGui::CollapsingHeader(
            ui::label(text, key).c_str(), open_first ? ImGuiTreeNodeFlags_DefaultOpen : 0);
        ui::probe_item(key, text, open ? "open" : "");
        return open;
    };
    if (header(i18n::tr("dev-vehicles"), "trains-vehicles", false))
        vehicles_list(ed, scale);
    if (header(i18n::tr("dev-consists"), "trains-consists", true))
        consists_list(ed);
    if (header(i18n::tr("dev-placements"), "trains-placements", true))
        placements_list(ed);
}

// Works on the running simulation through the editor, and leaves the trains file's own lists to
// the functions above. The controls below the heading appear only once a train is chosen.
void place_train_section(Editor &ed) {
    CanvasState &canvas = ed.canvas_state();
    const std::string preview =
        ed.run_state().place_consist ? *ed.run_state().place_consist : i18n::tr("run-place-pick");
    const bool open = ImGui::BeginCombo(ui::label("", "place-live").c_str(), preview.c_str());
    ui::probe_item("place-live", preview, open ? "open" : "");
    if (open) {
        // Looked up only while the combo is open. It may be null, and then no train counts as
        // running elsewhere.
        const sim::Sim *live = live_sim(ed);
        for (const Consist &c : ed.core_state().trains.consists) {
            std::string text = c.id;
            // Being on the track comes first, so a train already there is not checked for shared
            // vehicles. The text only informs: each entry can still be picked, under a key that
            // does not change with its text.
            if (train_on_track(ed, c.id))
                text = i18n::tr("run-place-placed", {{"c", c.id}});
            else if (const auto running = live ? live->running_elsewhere(c) : std::nullopt)
                // Placing it would be refused: its vehicle is in that train.
                text = i18n::tr(
                    "run-place-running",
                    {{"c", c.id}, {"vehicle", running->first}, {"train", running->second}});
            if (ui::selectable(text, "place-live-" + c.id, ed.run_state().place_consist == c.id))
                choose_train_to_place(ed, c.id);
        }
        ImGui::EndCombo();
    }
    ImGui::TextUnformatted(i18n::tr("run-place-faces").c_str());
    ImGui::SameLine();
    if (ImGui::RadioButton(ui::label(i18n::tr("run-place-atob"), "run-place-atob").c_str(),
                           ed.run_state().place_heading == Dir::AtoB))
        ed.run_state().place_heading = Dir::AtoB;
    // Reads the heading after a click has been applied, so the probe sees the new choice in the
    // same frame.
    ui::probe_item("run-place-atob", i18n::tr("run-place-atob"),
                   ed.run_state().place_heading == Dir::AtoB ? "selected" : "");
    ImGui::SameLine();
    if (ImGui::RadioButton(ui::label(i18n::tr("run-place-btoa"), "run-place-btoa").c_str(),
                           ed.run_state().place_heading == Dir::BtoA))
        ed.run_state().place_heading = Dir::BtoA;
    ui::probe_item("run-place-btoa", i18n::tr("run-place-btoa"),
                   ed.run_state().place_heading == Dir::BtoA ? "selected" : "");
    // What follows names the chosen train, so the optional must hold a value from here on.
    if (!ed.run_state().place_consist)
        return;
    // While a placing tool is active, the hint and a Done button show. Done only changes the tool:
    // the train stays chosen.
    if (tool_spec(canvas.tool).places_trains) {
        ui::note("run-place-click", i18n::tr("run-place-click"));
        const std::string done = i18n::tr("run-place-done");
        // A button is as wide as its text plus the frame padding on both sides.
        ui::beside_if_fits(ImGui::CalcTextSize(done.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x);
        if (ui::button(done, "run-place-done"))
            canvas.tool = Tool::Select;
    }
    // The order matters: the button is drawn, and can be clicked, only if the chosen train is on
    // the track.
    if (train_on_track(ed, *ed.run_state().place_consist) &&
        ui::button(i18n::tr("run-place-remove", {{"c", *ed.run_state().place_consist}}),
                   "run-place-remove"))
        take_off_track(ed, *ed.run_state().place_consist);
}

} // namespace cv::gui::panels
