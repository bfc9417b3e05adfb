/*
 * Draws the drop-down lists and small form rows that let a user pick terrain objects, inventories
 * and vehicles. Two templates of the same loop, one over indices and one over values, carry the
 * kind, cover, surface and model lists; the board, inventory and vehicle lists have loops of their
 * own. Everything is immediate mode: a call draws the entries for this frame, writes a choice
 * straight into the caller's variable and reports it in the same call. The list functions expect
 * an open popup or window around them, while the combo functions open and close their own.
 */
#include "ui/terrain/choices.hpp"

#include <span>
#include <string>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/terrain/choices.hpp"
#include "cv/edit/inventory.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/layout.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::ui {

namespace {

// The joined key serves twice, as translation key and as widget id: prefix "forest-" with kind
// "mixed" gives "forest-mixed", and a click on it sets `index` to 1. An `index` outside the list
// simply leaves every entry unselected.
bool kind_choice(std::string_view prefix, std::span<const std::string_view> kinds, int &index) {
    bool changed = false;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const std::string key = std::string(prefix) + std::string(kinds[i]);
        // A click on the entry that is already current is not a change, so callers do not store an
        // edit that alters nothing.
        if (selectable(i18n::tr(key), key, static_cast<int>(i) == index) &&
            index != static_cast<int>(i)) {
            index = static_cast<int>(i);
            changed = true;
        }
    }
    return changed;
}

// One selectable per value, labelled by its key translated.
template <class T, class Key>
bool value_list(std::span<const T> values, T &current, const Key &key_of) {
    // `current` is compared afresh for each value, so once an entry is chosen the ones drawn after
    // it already compare against the new value.
    bool changed = false;
    for (const T &v : values) {
        const std::string key = key_of(v);
        if (selectable(i18n::tr(key), key, v == current) && !(v == current)) {
            current = v;
            changed = true;
        }
    }
    return changed;
}

} // namespace

bool forest_kind_choice(int &index) {
    return kind_choice("forest-", kForestKinds, index);
}
bool wall_kind_choice(int &index) {
    return kind_choice("wall-", kWallKinds, index);
}

bool cover_kind_list(CoverKind &kind) {
    return value_list<CoverKind>(kCoverKinds, kind, cover_kind_key);
}

bool road_surface_list(RoadSurface &surface) {
    return value_list<RoadSurface>(kRoadSurfaces, surface, road_surface_key);
}

bool model_kind_list(std::string &kind) {
    // `current` views the characters of `kind` until an entry is chosen, so `kind` must stay
    // untouched while the list runs; it is assigned only afterwards, from a fresh string.
    std::string_view current = kind;
    if (!value_list<std::string_view>(kModelKinds, current, model_kind_key))
        return false;
    kind = std::string(current);
    return true;
}

bool grid_board_list(const Layout &layout, std::optional<std::size_t> &board) {
    bool changed = false;
    for (const BoardEntry &e : grid_board_entries(layout)) {
        // The id comes from the board's index and not from its text, so renaming a board leaves
        // its entry's id alone.
        const std::string key =
            e.board ? "grid-board-" + std::to_string(*e.board) : std::string("grid-all-boards");
        // Two empty optionals compare equal, which is what marks the all-boards entry as selected
        // while no board is set.
        if (selectable(e.text, key, e.board == board) && e.board != board) {
            board = e.board;
            changed = true;
        }
    }
    return changed;
}

std::optional<std::string> inventory_list(std::span<const edit::Inventory> inventories,
                                          std::string_view current) {
    // Unlike the lists above, this one also returns the key when the current inventory is clicked
    // again; a caller that cares must compare it with `current`.
    std::optional<std::string> chosen;
    for (std::size_t i = 0; i < inventories.size(); ++i) {
        const edit::Inventory &inv = inventories[i];
        if (selectable(inventory_entry_text(inv.name, inv.key), "inventory-" + std::to_string(i),
                       inv.key == current))
            chosen = inv.key;
    }
    return chosen;
}

bool cover_kind_combo(std::string_view id, CoverKind &kind) {
    // The face is built before the list runs, so a kind chosen in this frame shows on the closed
    // box from the next frame on.
    const std::string face = i18n::tr(cover_kind_key(kind));
    const bool open = ImGui::BeginCombo(("###" + std::string(id)).c_str(), face.c_str());
    probe_item(id, face, open ? "open" : "");
    if (!open)
        return false;
    // EndCombo may be called only after BeginCombo returned true, hence the early return above for
    // the closed box.
    const bool changed = cover_kind_list(kind);
    ImGui::EndCombo();
    return changed;
}

void consist_vehicle_list(std::span<const std::string> vehicle_ids,
                          std::vector<ConsistVehicle> &vehicles, bool &changed) {
    constexpr const char *face = "+ vehicle"; // not translated
    const bool open = ImGui::BeginCombo("###consist-add", face);
    probe_item("consist-add", face, open ? "open" : "");
    if (!open)
        return;
    // No entry is ever drawn as selected and none is left out once used, so the same vehicle can
    // be picked again and again. `changed` is only ever set here; clearing it is the caller's
    // part.
    for (std::size_t i = 0; i < vehicle_ids.size(); ++i)
        if (selectable(vehicle_ids[i], "consist-add-" + std::to_string(i), false)) {
            add_consist_vehicle(vehicles, vehicle_ids[i]);
            changed = true;
        }
    ImGui::EndCombo();
}

void hatch_rows(std::string &name, double &across_mm, double &deep_mm, bool &changed) {
    if (!ImGui::BeginTable("hatch-rows", 2, ImGuiTableFlags_SizingFixedFit))
        return;
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    text("hatch-name-label", i18n::tr("hatch-name"));
    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(160);
    if (ImGui::InputText("###hatch-name", &name))
        changed = true;
    probe_item("hatch-name", name);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    text("hatch-size-label", i18n::tr("hatch-size"));
    ImGui::TableNextColumn();
    // Rounds the shown text only: 120.4 reads "120" while the variable keeps its fraction.
    const auto whole = [](double v) { return i18n::fmt_decimal(v, 0); };
    // With `|=` the field is drawn whatever `changed` already holds; a short-circuiting `||` would
    // make it vanish in the frame of an earlier edit.
    changed |= number_field("hatch-across", across_mm, 50, 3000, 5.0f, whole, " mm");
    ImGui::SameLine();
    changed |= number_field("hatch-deep", deep_mm, 50, 3000, 5.0f, whole, " mm");
    ImGui::EndTable();
}

} // namespace cv::gui::ui
