/*
 * Fills the pages for a car's infrared module and for a placed truck, drawn anew every frame from
 * the stored data. On the module page a row changes a copy of the whole module and hands it to
 * place(), which applies it as one edit. Typed text waits in the shared `car_texts` until its
 * field loses the focus, so half-typed names and command lists do not reach the layout. The truck
 * page works on the placement and on its vehicle type through the functions of `cars`, and
 * includes the distance section, which edits the type.
 */
#include "ui/cars/car_pages.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/cars/car_pages.hpp"
#include "app/cars/cars_edit.hpp"
#include "app/core/editor.hpp"
#include "app/run/run.hpp"
#include "cv/i18n/language.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/tracklib/cars.hpp"
#include "ui/core/context.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::cars_ui {

namespace {

// The tag pick_localized() gets for catalogue names; a language other than German falls to "en".
std::string lang() {
    return i18n::language() == i18n::Language::De ? "de" : "en";
}

// The key serves both as the note's id and as its text's lookup key.
void weak(std::string_view key) {
    ui::note(key, i18n::tr(key));
}

std::string one_decimal(double v) {
    return i18n::fmt_decimal(v, 1);
}
std::string whole(double v) {
    return i18n::fmt_decimal(v, 0);
}

// A one-line field whose text, while typed, is kept in `CarsState::car_texts`
// under `id`; a click into it selects its text. `left` is set in the
// frame the field loses the focus.
struct Typed {
    std::string text;
    bool left = false;
};
// Shows the kept text if there is one, else `stored`. The kept text outlives the focus: the caller
// has to erase it once `left` is set, or it would go on hiding the stored value.
Typed kept_field(Editor &ed, const std::string &id, const std::string &stored, float width,
                 const std::string &hint, bool enabled = true) {
    const auto kept = ed.cars_state().car_texts.find(id);
    Typed out{kept == ed.cars_state().car_texts.end() ? stored : kept->second, false};
    ImGui::SetNextItemWidth(width);
    ImGui::BeginDisabled(!enabled);
    const std::string label = "###" + id;
    if (ImGui::InputTextWithHint(label.c_str(), hint.c_str(), &out.text,
                                 ImGuiInputTextFlags_AutoSelectAll))
        ed.cars_state().car_texts[id] = out.text;
    // Asks about the last ImGui item, so it must follow the input field before another item is
    // drawn. It is also true when the field is left with nothing typed, so callers compare before
    // they store.
    out.left = ImGui::IsItemDeactivated();
    ImGui::EndDisabled();
    ui::probe_item(id, out.text, enabled ? "" : "disabled");
    return out;
}

// The edit carries the complete module, so callers start from a copy of the current one; a field
// left out would be lost.
void place(Editor &ed, IrModule m) {
    (void)ed.apply(edit::EditCommand(edit::PlaceIrModule{std::move(m)}));
}

// Order counts: the same two commands swapped are a different list. The sizes are compared first
// because std::equal reads as many elements from `b` as `a` has.
bool same_commands(const std::vector<IrCommand> &a, const std::vector<IrCommand> &b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const IrCommand &x, const IrCommand &y) {
               return x.cmd == y.cmd && x.arg == y.arg && x.range == y.range;
           });
}


// One commands row of state `si`: LED `led`'s list, or with none the row
// that stands for every LED (bound to the first LED's list).
void commands_row(Editor &ed, const IrModule &m, std::size_t si, std::optional<std::size_t> led,
                  cars::LedMode mode, const std::vector<IrCommandDef> &defs) {
    const IrState &s = m.states[si];
    const std::size_t bound = led.value_or(0);
    const std::vector<IrCommand> none;
    // A state may hold fewer lists than the module has LEDs; a missing one shows as empty instead
    // of being read past the end. `stored` is a reference, so `none` has to be a named object that
    // lives as long as the row.
    const std::vector<IrCommand> &stored = bound < s.sends.size() ? s.sends[bound] : none;
    const std::string caption = led && *led < m.outputs.size() ? m.outputs[*led].name
                                                                : i18n::tr("car-ir-all-leds");
    // The id is also the key of the kept text, so module, state and LED all go into it: module
    // "m1", state 0 gives "m1-ir-playlist-0-2" for LED 2 and "m1-ir-playlist-0-all" for the common
    // row.
    const std::string id = fmt::format("{}-ir-playlist-{}-{}", m.id, si,
                                       led ? std::to_string(*led) : std::string("all"));
    ui::text(id + "-label", "  " + caption);
    ImGui::SameLine();
    // As wide as the row leaves, up to 360 points.
    const float width = std::clamp(ImGui::GetContentRegionAvail().x, 60.0f, 360.0f);
    // In the PresetPerLed mode the list can be read but not typed into.
    const Typed t = kept_field(ed, id, ir_command_list_text(stored), width, i18n::tr("car-ir-dark"),
                               mode != cars::LedMode::PresetPerLed);
    const Result<std::vector<IrCommand>> parsed = parse_ir_command_list(t.text, defs);
    // The text is parsed every frame, so the error shows while typing. Returning before the erase
    // below keeps a faulty text in the field, even after the focus has gone, until it is
    // corrected.
    if (!parsed.ok()) {
        ui::field_error(id + "-error", parsed.error());
        return;
    }
    // Storing waits for the focus to leave, which makes one edit of a whole typed list instead of
    // one per key.
    if (!t.left)
        return;
    ed.cars_state().car_texts.erase(id);
    // The lists are compared as commands, not as text, so a different spelling that parses to the
    // same commands makes no edit.
    if (!same_commands(*parsed, stored))
        place(ed, cars::with_commands(m, si, led, mode, *parsed));
}

// Precondition: `led` is a valid index into the outputs; ir_page() checks it before the call.
void led_rows(Editor &ed, const IrModule &m, std::size_t led) {
    const IrOutput &o = m.outputs[led];
    ui::text("car-led", i18n::tr("car-led", {{"name", o.name}}));
    IrOutput edited = o;
    bool changed = false;
    if (ImGui::BeginTable("ir-led", 2, ImGuiTableFlags_SizingFixedFit)) {
        changed |= value_row("car-range", edited.range_mm, 10, 500, 1, " mm");
        changed |= value_row("car-short-range", edited.short_range_mm, 5, 200, 1, " mm");
        changed |= value_row("car-cone", edited.cone_deg, 2, 90, 0.5f, "°");
        changed |= value_row("car-beside", edited.lateral_mm, -80, 80, 0.5f, " mm");
        changed |= value_row("car-aim", edited.aim_offset_deg, -180, 180, 0.5f, "°");
        ImGui::EndTable();
    }
    // The five values are gathered first and placed together. The return then skips the flip
    // button, which would still work from the `m` of before the edit.
    if (changed && edited != o) {
        IrModule copy = m;
        copy.outputs[led] = edited;
        place(ed, std::move(copy));
        return;
    }
    if (ui::button(i18n::tr("car-flip"), "car-flip")) {
        place(ed, cars::with_aim_flipped(m, led));
        return;
    }
    weak("car-aim-tip");
}

// Steps 10 to 14 of the page: the states with their colours and commands.
void state_rows(Editor &ed, const IrModule &m, const tracklib::IrModuleType &type) {
    ImGui::Separator();
    ui::text("car-ir-states", i18n::tr("car-ir-states"));
    weak("car-ir-states-tip");
    // Worked out once for all states, since the mode and the command definitions do not depend on
    // the state.
    const cars::LedMode mode = cars::led_mode(type, m);
    const std::vector<IrCommandDef> defs = cars::layout_profile(ed).for_layout().ir_commands;
    for (std::size_t si = 0; si < m.states.size(); ++si) {
        const IrState &s = m.states[si];
        // Each early return inside this loop needs its own PopID, or the ImGui id stack would be
        // left unbalanced.
        ImGui::PushID(static_cast<int>(si));
        const std::string key = fmt::format("ir-state-{}", si);
        if (type.editable) {
            // Names can be typed only for an editable module type; the others show them as plain
            // text.
            const Typed t = kept_field(ed, key + "-name", s.name, 80, {});
            if (t.left) {
                ed.cars_state().car_texts.erase(key + "-name");
                // The new name goes through with_state_name(), and the result is compared as a
                // whole module, so a name that leaves the module as it was makes no edit.
                if (const IrModule renamed = cars::with_state_name(m, si, t.text); renamed != m) {
                    place(ed, renamed);
                    ImGui::PopID();
                    return;
                }
            }
        } else {
            ui::text(key + "-name", s.name);
        }
        // One button per address of the module, showing the colour this state sets there. On a
        // type that is not editable it is disabled but still shows the colour.
        for (std::size_t k = 0; k < s.ports.size(); ++k) {
            ImGui::SameLine();
            const bool red = s.ports[k] == PortColor::red;
            ImGui::PushID(static_cast<int>(k));
            ImGui::PushStyleColor(ImGuiCol_Text, red ? style::theme(ui::context().dark).error : style::theme(ui::context().dark).success);
            const bool flip = ui::enabled_button(type.editable, red ? "R" : "G",
                                                 fmt::format("{}-colour-{}", key, k));
            ImGui::PopStyleColor();
            ImGui::PopID();
            // Acted on after both pops, so that the colour and the inner id are already off their
            // stacks when the function returns.
            if (flip) {
                place(ed, cars::with_colour_flipped(m, si, k));
                ImGui::PopID();
                return;
            }
        }
        // The last state has no remove button, so at least one remains.
        if (type.editable && m.states.size() >= 2) {
            ImGui::SameLine();
            if (ui::button("✕", key + "-remove", i18n::tr("car-ir-remove-state"))) {
                place(ed, cars::without_state(m, si));
                ImGui::PopID();
                return;
            }
        }
        // One common row needs the SameOnAll mode and two or more LEDs: three LEDs in that mode
        // give one row, three in another mode give three. A single LED gets its own row, under its
        // own name.
        if (mode != cars::LedMode::SameOnAll || m.outputs.size() < 2) {
            for (std::size_t j = 0; j < m.outputs.size(); ++j)
                commands_row(ed, m, si, j, mode, defs);
        } else {
            commands_row(ed, m, si, std::nullopt, mode, defs);
        }
        ImGui::PopID();
    }
    // The choice between copied and separate lists is offered only for types whose outputs copy
    // the first one.
    if (type.outputs_copy_first) {
        bool own = m.own_per_led;
        if (ui::checkbox(i18n::tr("car-ir-own-per-led"), "car-ir-own-per-led", own,
                         i18n::tr("car-ir-own-per-led-tip"))) {
            place(ed, cars::with_own_per_led(m, type, own));
            return;
        }
    }
    if (type.editable && ui::button(i18n::tr("car-ir-add-state"), "car-ir-add-state")) {
        place(ed, cars::with_new_state(m));
        return;
    }
    // What follows are the buttons that switch the running module's state, so they belong to run
    // mode.
    if (!ed.run_state().run_mode)
        return;
    const auto &modules = ed.layout().ir_modules;
    // set_ir_state() takes the module's position in the layout, so the id is looked up here; a
    // module no longer in the layout gets no buttons.
    const auto at = std::find_if(modules.begin(), modules.end(),
                                 [&](const IrModule &x) { return x.id == m.id; });
    if (at == modules.end())
        return;
    // The content region is measured from the window's corner, the item rectangles below on the
    // screen, so the window position is added.
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    for (std::size_t si = 0; si < m.states.size(); ++si) {
        const std::string &name = m.states[si].name;
        if (si > 0) {
            // Works out where the next button would end and starts a new line if that is too far
            // right. With the last button ending at 200, a gap of 8, a text of 40 and padding of 4
            // on both sides it is 256: too wide for an edge at 250, fine for 300.
            const float next = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x +
                               ImGui::CalcTextSize(name.c_str()).x +
                               2 * ImGui::GetStyle().FramePadding.x;
            if (next < right)
                ImGui::SameLine();
        }
        ImGui::PushID(static_cast<int>(si));
        if (ui::button(name, "car-ir-run-" + name))
            cars::set_ir_state(ed, static_cast<std::size_t>(at - modules.begin()), name);
        ImGui::PopID();
    }
}

} // namespace

// Adds a row to a table the caller has opened with two columns. `label` is the lookup key of the
// caption and also the field's id, so it must not occur twice in one table. The result is true
// when the field changed `value`.
bool value_row(std::string_view label, double &value, double lo, double hi, float speed,
               std::string_view suffix) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ui::text(std::string(label) + "-label", i18n::tr(label));
    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(120);
    return ui::number_field(label, value, lo, hi, speed, one_decimal, suffix);
}

void ir_page(Editor &ed, const IrModule &m, std::size_t led) {
    // Without a catalogue entry for its kind the module has no page: which parts can be edited,
    // and the presets, come from that entry.
    const tracklib::IrModuleType *found = cars::module_type(m.kind);
    if (!found)
        return;
    const tracklib::IrModuleType &type = *found;
    ui::text("car-ir-title", pick_localized(type.name, lang()));

    ui::text("car-ir-name-label", i18n::tr("car-ir-name"));
    ImGui::SameLine();
    // The module's id is the hint, so it shows where the name is empty.
    const Typed name = kept_field(ed, m.id + "-ir-name", m.name, 120, m.id);
    ui::probe_item("car-ir-name", name.text);
    if (name.left) {
        // `name` holds its own copy of the text, so the kept one can be erased before the name is
        // stored.
        ed.cars_state().car_texts.erase(m.id + "-ir-name");
        if (name.text != m.name) {
            IrModule copy = m;
            copy.name = name.text;
            place(ed, std::move(copy));
            // After an edit the page stops for this frame: `m` is the module as it was, and a
            // second edit built from it could undo the first. The next frame draws from the new
            // data.
            return;
        }
    }

    for (std::size_t k = 0; k < m.ports.size(); ++k) {
        ImGui::PushID(static_cast<int>(k));
        ui::text(fmt::format("car-address-label-{}", k), i18n::tr("car-address"));
        ImGui::SameLine();
        double address = m.ports[k].address;
        ImGui::SetNextItemWidth(90);
        const bool changed =
            ui::number_field(fmt::format("car-address-{}", k), address, 1, 2048, 1, whole);
        bool removed = false;
        // The remove button needs two or more addresses, so one is left.
        if (type.editable && m.ports.size() >= 2) {
            ImGui::SameLine();
            removed = ui::button("✕", fmt::format("car-address-remove-{}", k));
        }
        ImGui::PopID();
        // The field moves a double, so the rounded value decides: with 12 stored, 12.4 is no edit
        // and 12.6 stores 13. The field's range of 1 to 2048 fits the 16-bit address.
        if (changed && std::lround(address) != m.ports[k].address) {
            IrModule copy = m;
            copy.ports[k].address = static_cast<std::uint16_t>(std::lround(address));
            place(ed, std::move(copy));
            return;
        }
        // Handled after the pop and after the address change, which takes precedence if both came
        // in one frame.
        if (removed) {
            place(ed, cars::without_port(m, k));
            return;
        }
    }
    if (type.editable && ui::button(i18n::tr("car-add-address"), "car-add-address")) {
        // Asks for one free port. If there is none to be had, the module stays as it is and the
        // reason goes to the status line.
        auto ports = next_free_ports(ed.layout(), 1);
        if (ports.ok())
            place(ed, cars::with_port(m, ports->front()));
        else
            ed.core_state().status = ports.error();
        return;
    }

    // With a single preset there is nothing to choose, so the row is left out.
    if (type.presets.size() > 1) {
        const tracklib::IrPreset *current = nullptr;
        for (const tracklib::IrPreset &p : type.presets)
            if (p.id == m.preset)
                current = &p;
        // A preset id the type does not know is shown as its first preset, so `current` is not
        // null from here on.
        if (!current)
            current = &type.presets.front();
        ui::text("car-ir-preset-label", i18n::tr("car-ir-preset"));
        ImGui::SameLine();
        const std::string shown = pick_localized(current->name, lang());
        // The choice is only noted inside the combo and applied after EndCombo, so the return
        // below cannot skip that call.
        std::optional<std::string> chosen;
        const bool open = ImGui::BeginCombo("###ir-preset", shown.c_str());
        ui::probe_item("ir-preset", shown, open ? "open" : "");
        if (open) {
            for (const tracklib::IrPreset &p : type.presets)
                if (ui::selectable(pick_localized(p.name, lang()), "ir-preset-" + p.id,
                                   &p == current, p.note))
                    chosen = p.id;
            ImGui::EndCombo();
        }
        if (!current->note.empty())
            ui::note("ir-preset-note", current->note);
        if (chosen && *chosen != current->id) {
            place(ed, cars::with_preset(m, type, *chosen));
            return;
        }
    }

    ui::text("car-ir-start-label", i18n::tr("car-ir-start"));
    ImGui::SameLine();
    std::vector<ui::Choice> starts;
    // One past the last state stands for no match: if the default state's name is not among the
    // states, nothing is preselected and any choice counts as new.
    std::size_t start = m.states.size();
    for (std::size_t si = 0; si < m.states.size(); ++si) {
        starts.push_back(ui::Choice{"ir-start-" + m.states[si].name, m.states[si].name});
        if (m.states[si].name == m.default_state)
            start = si;
    }
    if (const std::optional<std::size_t> c = ui::combo({}, "ir-start", starts, start);
        c && *c != start) {
        IrModule copy = m;
        copy.default_state = m.states[*c].name;
        place(ed, std::move(copy));
        return;
    }
    ImGui::Separator();
    // Guards the index for led_rows(). With two outputs a `led` of 2 ends the page here, before
    // the states as well.
    if (led >= m.outputs.size())
        return;
    led_rows(ed, m, led);
    state_rows(ed, m, type);
}

// Edits the vehicle type, not the single truck: placements that name the same vehicle id share
// these values.
void distance_section(Editor &ed, const std::string &vehicle) {
    const auto &types = ed.core_state().trains.road_vehicles;
    const auto stored = std::find_if(types.begin(), types.end(),
                                     [&](const RoadVehicle &v) { return v.id == vehicle; });
    if (stored == types.end())
        return;
    // The rows write into this copy, and their results are mostly ignored because the whole copy
    // is handed to store_vehicle() at the end.
    RoadVehicle copy = *stored;
    const std::string header = i18n::tr("car-distance") + "###truck-distance";
    const bool open = ImGui::CollapsingHeader(header.c_str(), ImGuiTreeNodeFlags_DefaultOpen);
    ui::probe_item("truck-distance", i18n::tr("car-distance"), open ? "open" : "");
    if (open) {
        if (ImGui::BeginTable("truck-distance-grid", 2, ImGuiTableFlags_SizingFixedFit)) {
            value_row("car-distance-gap", copy.follow_gap_mm, 10, 500, 1, " mm");
            value_row("car-distance-min", copy.follow_min_gap_mm, 0, 200, 1, " mm");
            value_row("car-distance-change", copy.follow_max_change_mm_s2, 10, 1000, 5, " mm/s²");
            // Stored as a fraction and shown in percent: 0.25 appears as 25. It is written back
            // only on a change, so the conversion does not disturb an untouched value.
            double percent = copy.follow_overshoot * 100;
            if (value_row("car-distance-overshoot", percent, 0, 80, 0.5f, " %"))
                copy.follow_overshoot = percent / 100;
            // Computed from the copy after the rows above, so the gains already follow a value
            // changed in this frame.
            const auto [p, i] = copy.follow_gains();
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ui::text("car-distance-gains-label", i18n::tr("car-distance-gains"));
            ImGui::TableNextColumn();
            ui::text("car-distance-gains", "P " + i18n::fmt_decimal(p, 2) + " /s   I " +
                                               i18n::fmt_decimal(i, 2) + " /s²");
            value_row("car-distance-decel", copy.follow_decel_mm_s2, 10, 1000, 5, " mm/s²");
            value_row("car-distance-range", copy.distance_range_mm, 10, 1000, 1, " mm");
            value_row("car-distance-fov", copy.ir_fov_deg, 5, 89, 1, "°");
            value_row("car-distance-cone", copy.rear_ir_cone_deg, 5, 89, 1, "°");
            ImGui::EndTable();
        }
        weak("car-distance-tip");
        // The catalogue's own version of this vehicle. The update button appears only where the
        // two differ, and replaces the whole copy, including values changed above.
        const RoadVehicle *own = tracklib::CarCatalogue::global().road_vehicle(copy.id);
        if (own && *own != copy &&
            ui::button(i18n::tr("car-vehicle-update"), "car-vehicle-update",
                       i18n::tr("car-vehicle-update-tip")))
            copy = *own;
    }
    // Also reached with the header closed or nothing changed; the copy then equals the stored
    // type.
    cars::store_vehicle(ed, copy);
}

void truck_page(Editor &ed, const std::string &id) {
    CoreState &core = ed.core_state();
    const auto &placed = core.trains.car_placements;
    const auto found = std::find_if(placed.begin(), placed.end(),
                                    [&](const CarPlacement &p) { return p.id == id; });
    if (found == placed.end())
        return;
    // Copied because the page goes on after the lane and sequence calls below and still reads the
    // placement.
    const CarPlacement p = *found;
    ui::text("car-truck-id", p.id);
    const auto &types = core.trains.road_vehicles;
    const auto type = std::find_if(types.begin(), types.end(),
                                   [&](const RoadVehicle &v) { return v.id == p.vehicle; });
    ui::text("car-truck-vehicle",
             p.vehicle + " " + (type == types.end() ? std::string() : type->name));
    ImGui::Dummy(ImVec2(0, 4));
    // A vehicle type that is not in the list gives no profile; the lane and sequence parts are
    // then left out, while turning and removing still work.
    const tracklib::CarProfile *profile =
        type == types.end() ? nullptr : tracklib::CarCatalogue::global().profile(type->profile);
    if (profile && profile->lanes > 0) {
        const auto lane_text = [](std::uint32_t n) {
            return i18n::tr("car-truck-lane-n", {{"n", std::to_string(n)}});
        };
        const std::string factory =
            profile->default_lane
                ? i18n::tr("car-truck-factory", {{"what", lane_text(*profile->default_lane)}})
                : i18n::tr("car-truck-lane-none");
        std::vector<ui::Choice> lanes{{"truck-lane-factory", factory}};
        for (std::uint32_t n = 0; n < profile->lanes; ++n)
            lanes.push_back(ui::Choice{fmt::format("truck-lane-{}", n), lane_text(n)});
        // The factory setting takes entry 0, so lane n is entry n + 1: a stored lane 2 selects
        // entry 3, and choosing entry 1 stores lane 0. An empty lane means the factory setting.
        const std::size_t current = p.lane ? *p.lane + 1 : 0;
        ui::text("car-truck-lane-label", i18n::tr("car-truck-lane"));
        ImGui::SameLine();
        if (const std::optional<std::size_t> c = ui::combo({}, "truck-lane", lanes, current);
            c && *c != current)
            cars::set_lane(ed, id,
                           *c == 0
                               ? std::nullopt
                               : std::optional<std::uint32_t>(static_cast<std::uint32_t>(*c - 1)));
        weak("car-truck-lane-tip");
    }
    if (profile) {
        ImGui::Dummy(ImVec2(0, 4));
        ui::text("car-truck-sequences", i18n::tr("car-truck-sequences"));
        if (ImGui::BeginTable("truck-seq", 2, ImGuiTableFlags_SizingFixedFit)) {
            for (const SequenceDef &factory : profile->sequences) {
                const std::string &code = factory.code.text();
                // A sequence of the truck's own replaces the factory one with the same code; if
                // there is none, the row shows the factory name.
                const auto own = std::find_if(p.sequences.begin(), p.sequences.end(),
                                              [&](const SequenceDef &s) { return s.code == factory.code; });
                const std::string factory_text = i18n::tr(
                    "car-truck-factory", {{"what", pick_localized(factory.name, lang())}});
                const std::string own_name =
                    own == p.sequences.end() ? std::string() : pick_localized(own->name, lang());
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ui::text("truck-seq-code-" + code, cars::spaced_code(code));
                ImGui::TableNextColumn();
                ImGui::SetNextItemWidth(170);
                const std::string shown = own == p.sequences.end() ? factory_text : own_name;
                const std::string key = "truck-seq-" + code;
                const bool open = ImGui::BeginCombo(("###" + key).c_str(), shown.c_str());
                ui::probe_item(key, shown, open ? "open" : "");
                // EndCombo may be called only for an open combo, so a closed one moves straight on
                // to the next row.
                if (!open)
                    continue;
                // Passing no sequence goes back to the factory one for this code.
                if (ui::selectable(factory_text, key + "-factory", own == p.sequences.end()))
                    cars::set_sequence(ed, id, factory, nullptr);
                for (const SequenceDef *offer : cars::sequence_offers(*profile, code, lang())) {
                    const std::string name = pick_localized(offer->name, lang());
                    // The truck's own entry was found under the row's code, which does not tell
                    // the offers apart, so the selected one is recognised by its name in the
                    // current language.
                    if (ui::selectable(name, key + "-" + offer->code.text(),
                                       own != p.sequences.end() && own_name == name))
                        cars::set_sequence(ed, id, factory, offer);
                }
                ImGui::EndCombo();
            }
            ImGui::EndTable();
        }
        weak("car-truck-sequences-tip");
    }
    ImGui::Dummy(ImVec2(0, 4));
    distance_section(ed, p.vehicle);
    ImGui::Dummy(ImVec2(0, 4));
    if (ui::button(i18n::tr("car-turn"), "car-turn", i18n::tr("car-turn-tip")))
        cars::turn_around(ed, id);
    ImGui::SameLine();
    // Comes last, so nothing on the page is drawn for a truck just removed; on the next frame the
    // lookup at the top finds none and returns.
    if (ui::button(i18n::tr("car-remove"), "car-remove"))
        cars::remove_car(ed, id);
}

} // namespace cv::gui::cars_ui
