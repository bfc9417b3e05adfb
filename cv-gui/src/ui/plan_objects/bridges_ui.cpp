/*
 * Draws the bridge kits as a searchable list, as a submenu that places one on a given edge, and as
 * the panel of a selected bridge. All three walk edit::bridges::bridge_kits() afresh on every call
 * and change the plan through the editor. The list has two outcomes: with edges selected a click
 * fills them at once, otherwise the kit is kept in pending_bridge_kit. The panel looks its bridge
 * up by id each time and drops the canvas selection when the bridge is gone.
 */
#include "ui/plan_objects/bridges_ui.hpp"

#include <algorithm>
#include <cctype>
#include <tuple>
#include <vector>

#include <imgui.h>

#include "app/core/texts.hpp"
#include "app/core/editor.hpp"
#include "cv/edit/routines.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/tracklib/kits.hpp"
#include "ui/core/context.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::bridges {

namespace {

using KitEntry = std::pair<std::string, const tracklib::Kit *>;

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string length_text(const tracklib::Kit &k) {
    return i18n::fmt_decimal(k.size_mm[0], 0);
}

// The maker is part of the id, so equal part numbers from two makers don't collide.
std::string kit_key(const std::string &maker, const tracklib::Kit &k) {
    return "bridge-kit-" + maker + "-" + k.part_no;
}

void space(float points) {
    ImGui::Dummy(ImVec2(0, points));
}

} // namespace

void kit_list(Editor &ed, std::span<const std::string> words) {
    CanvasState &canvas = ed.canvas_state();
    PlanObjectsState &objects = ed.plan_objects_state();
    std::vector<KitEntry> kits;
    for (const KitEntry &e : edit::bridges::bridge_kits()) {
        const tracklib::Kit &k = *e.second;
        // Both names go in, so a kit is found by either. Each word may match in a different field
        // and inside a longer word; with no words all_of is true and every kit stays.
        const std::string text =
            lower(e.first + " " + k.part_no + " " + k.name + " " + k.name_en + " " + k.category);
        if (std::all_of(words.begin(), words.end(),
                        [&](const std::string &w) { return text.find(w) != std::string::npos; }))
            kits.push_back(e);
    }
    // Category comes first because the loop below draws a heading whenever the category changes;
    // unsorted kits would repeat headings.
    std::stable_sort(kits.begin(), kits.end(), [](const KitEntry &a, const KitEntry &b) {
        return std::tie(a.second->category, a.first, a.second->part_no) <
               std::tie(b.second->category, b.first, b.second->part_no);
    });
    if (kits.empty())
        return;
    if (words.empty())
        ui::text_wrapped("pal-bridges-how", i18n::tr("pal-bridges-how"));
    // Null until the first heading is drawn, which gets 2 points of space above it instead of 6.
    const std::string *group = nullptr;
    for (const auto &[maker, kit] : kits) {
        if (!group || *group != kit->category) {
            space(group ? 6 : 2);
            group = &kit->category;
            style::FontScope semibold(style::Family::Semibold, style::kBody);
            const std::string key = "kit-group-" + kit->category;
            ui::text(key, i18n::tr(key));
        }
        const KitRef ref{maker, kit->part_no};
        const std::string text =
            kit_name_text(*kit) + "  ·  " + maker + " " + kit->part_no + "  ·  " + length_text(*kit) + " mm";
        // The kit waiting to be placed is drawn as selected. Everything below runs only for the
        // row clicked in this frame.
        if (!ui::selectable(text, kit_key(maker, *kit), objects.pending_bridge_kit == ref,
                            kit_note_text(kit->note)))
            continue;
        // Filling uses the kit up at once, so a kit still pending from an earlier click is dropped
        // too.
        if (!canvas.selected_edges.empty()) {
            const std::vector<std::string> edges(canvas.selected_edges.begin(),
                                                 canvas.selected_edges.end());
            (void)ed.apply(edit::EditCommand(edit::FillBridges{edges, ref}));
            objects.pending_bridge_kit.reset();
        } else {
            // A second click on the pending kit puts it down again.
            if (objects.pending_bridge_kit == ref)
                objects.pending_bridge_kit.reset();
            else
                objects.pending_bridge_kit = ref;
            ed.core_state().status = i18n::tr("bridge-click-track");
        }
    }
}

void add_menu(Editor &ed, std::string_view edge, double at_mm) {
    const Edge *e = edge_by_id(ed.layout(), edge);
    if (!e || !ImGui::BeginMenu(ui::label(i18n::tr("bridge-add"), "bridge-add").c_str()))
        return;
    const std::string edge_id(edge);
    // Read before the loop, as placing a kit changes the layout that `e` points into. The lower
    // bound of 0 keeps std::clamp's limits in order: on a 230 mm edge, 250 becomes 230 and -5
    // becomes 0.
    const double length = std::max(e->length_mm, 0.0);
    for (const auto &[maker, kit] : edit::bridges::bridge_kits()) {
        const std::string text = maker + " " + kit->part_no + " " + kit_name_text(*kit) + " · " +
                                 length_text(*kit) + " mm";
        if (ui::selectable(text, kit_key(maker, *kit), false, kit_note_text(kit->note))) {
            place_new(ed, KitRef{maker, kit->part_no}, edge_id, std::clamp(at_mm, 0.0, length));
            ImGui::CloseCurrentPopup();
        }
    }
    ImGui::EndMenu();
}

void inspector(Editor &ed, std::string_view id) {
    CanvasState &canvas = ed.canvas_state();
    const auto &bridges = ed.layout().bridges;
    auto it = std::find_if(bridges.begin(), bridges.end(),
                           [&](const Bridge &b) { return b.id == id; });
    if (it == bridges.end()) {
        canvas.selection = Selection{};
        return;
    }
    // A copy, because the commands below can change the bridge list and leave `it` dangling. The
    // rest of this frame goes on showing the old values.
    const Bridge b = *it;
    // Null when no such kit is found: the part number then serves as title and the note is left
    // out, while the combo still offers other kits.
    const tracklib::Kit *kit = tracklib::kits::find_kit(b.kit.maker, b.kit.part_no);
    {
        style::FontScope heading(style::Family::Semibold, style::kHeading);
        ui::text("bridge-name", kit ? kit_name_text(*kit) : b.kit.part_no);
    }
    const std::string kit_text = b.kit.maker + " " + b.kit.part_no;
    ui::text("bridge-kit-ref", kit_text);
    ui::text("bridge-length",
             i18n::tr("bridge-length", {{"mm", i18n::fmt_decimal(b.length_mm, 0)}}));
    space(6);
    ui::text("bridge-kit-label", i18n::tr("bridge-kit"));
    ImGui::SameLine();
    if (ImGui::BeginCombo(ui::label({}, "bridge-kit").c_str(), kit_text.c_str())) {
        for (const auto &[maker, k] : edit::bridges::bridge_kits()) {
            const KitRef ref{maker, k->part_no};
            // Picking the kit the bridge already has sends no command.
            if (ui::selectable(maker + " " + k->part_no, kit_key(maker, *k), ref == b.kit) &&
                !(ref == b.kit))
                (void)ed.apply(with_kit(b, ref));
        }
        ImGui::EndCombo();
    }
    ui::probe_item("bridge-kit", kit_text);
    if (kit && !kit->note.empty()) {
        space(6);
        ui::text_wrapped("bridge-note", kit_note_text(kit->note));
    }
    space(6);
    ui::text_wrapped("bridge-move-tip", i18n::tr("bridge-move-tip"));
    if (ui::button(i18n::tr("bridge-remove"), "bridge-remove")) {
        (void)ed.apply(edit::EditCommand(edit::RemoveBridge{b.id}));
        canvas.selection = Selection{};
    }
}

} // namespace cv::gui::bridges
