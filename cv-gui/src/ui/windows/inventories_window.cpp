/*
 * Shows the inventories window: a list with its actions on the left, the selected inventory's
 * fields and items on the right. `window` first brings the selection in line with the list, then
 * draws the detail column and after it the list column. Edits go straight into the inventory
 * returned by `shown`; `edited` and `released` travel up from the rows to `detail_column`, which
 * marks the state unsaved and calls `flush`. Flushing also comes before a change of selection and
 * before closing, while the state still belongs to the inventory that was edited.
 */
#include "ui/windows/inventories_window.hpp"

#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "app/core/editor.hpp"
#include "app/palette/palette.hpp"
#include "app/windows/inventories.hpp"
#include "app/windows/parts_list.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/tracklib/scales.hpp"
#include "ui/core/context.hpp"
#include "ui/core/window_place.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::inventories {

namespace {

std::string two_decimals(double v) { return i18n::fmt_decimal(v, 2); }
// Shows owned counts, which the number field handles as doubles, without decimals.
std::string whole(double v) { return fmt::format("{:.0f}", v); }

// The semibold font holds until the scope object goes at the end of the function.
void strong(std::string_view key, std::string_view text) {
    style::FontScope semibold(style::Family::Semibold, style::kBody);
    ui::text(key, text);
}

ImVec4 weak() { return style::theme(ui::context().dark).weak_text; }

// A button showing one icon glyph at `size` points; the hover text in the
// body font.
bool icon_button(bool enabled, char32_t glyph, float size, std::string_view key,
                 std::string_view tip) {
    ImGui::BeginDisabled(!enabled);
    bool clicked = false;
    {
        // The inner block ends the icon font before the tooltip is drawn.
        style::FontScope icons(style::Family::Icons, size);
        clicked = ImGui::SmallButton(ui::label(style::icon(glyph), key).c_str());
    }
    ImGui::EndDisabled();
    // ImGui reports a disabled item as not hovered unless this flag is given; with it the tip also
    // shows on a greyed-out button.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%.*s", static_cast<int>(tip.size()), tip.data());
    ui::probe_item(key, style::icon(glyph), enabled ? "" : "disabled", tip);
    return clicked && enabled;
}

void list_column(Editor &ed, InventoriesWindowState &s,
                 const std::vector<edit::InventorySummary> &list, const std::string &plan) {
    // Duplicate and export are offered only while the shown inventory has no load error.
    const bool readable = !shown(ed, s).load_error;
    for (const edit::InventorySummary &e : list) {
        const bool is_plan = e.key == plan;
        if (ui::selectable(row_text(e, plan), "inv-row:" + e.key, s.selected == e.key,
                           is_plan ? i18n::tr("inv-used-by-plan") : std::string()) &&
            s.selected != e.key) {
            // The order matters: pending edits are flushed while `selected` still names their
            // inventory. Then the cached copy is dropped, and a delete question left open is
            // withdrawn so that it cannot apply to the new selection.
            flush(ed, s);
            s.selected = e.key;
            s.cached.reset();
            s.confirm_delete = false;
        }
    }
    ImGui::Separator();
    // The buttons act after the column is drawn: each may replace the
    // shown inventory.
    const bool can_delete = s.selected && !s.selected->empty();
    const bool make = ui::button(i18n::tr("inv-new"), "inv-new");
    ImGui::SameLine();
    const bool copy = ui::enabled_button(readable, i18n::tr("inv-duplicate"), "inv-duplicate");
    ImGui::SameLine();
    if (ui::enabled_button(can_delete, i18n::tr("inv-delete"), "inv-delete"))
        s.confirm_delete = true;
    const bool import = ui::button(i18n::tr("inv-import"), "inv-import", i18n::tr("inv-import-tip"));
    ImGui::SameLine();
    const bool out = ui::enabled_button(readable, i18n::tr("inv-export"), "inv-export");

    bool remove = false;
    if (s.confirm_delete) {
        // The question names the inventory by its label from the list; the name stays empty if the
        // selected key is not listed.
        std::string name;
        for (const edit::InventorySummary &e : list)
            if (s.selected == e.key)
                name = parts_list::inventory_label(e.key, e.name);
        const ImVec4 red = style::theme(ui::context().dark).error;
        ImGui::PushTextWrapPos(0);
        ui::text("inv-delete-confirm", i18n::tr("inv-delete-confirm", {{"name", name}}), red);
        ImGui::PopTextWrapPos();
        remove = ui::button(i18n::tr("inv-delete"), "inv-delete-yes");
        ImGui::SameLine();
        if (ui::button(i18n::tr("act-cancel"), "inv-delete-cancel"))
            s.confirm_delete = false;
    }

    // One action at most runs per frame. Export is handed its own copy of the shown inventory.
    if (make)
        create_empty(ed, s);
    else if (copy)
        duplicate(ed, s);
    else if (import)
        import_inventory(ed);
    else if (out)
        export_inventory(ed, edit::Inventory(shown(ed, s)));
    else if (remove)
        delete_selected(ed, s);
}

void items_rows(Editor &ed, edit::Inventory &inv, bool &edited, bool &released) {
    // The rows walk a separate vector, so `inv.set` inside the loop does not disturb the
    // iteration.
    const std::vector<edit::InventoryItem> items = sorted_items(inv);
    if (items.empty()) {
        ImGui::PushTextWrapPos(0);
        ui::text("inv-empty", i18n::tr("inv-empty"), weak());
        ImGui::PopTextWrapPos();
        return;
    }
    if (!ImGui::BeginTable("inv-items", 5, ImGuiTableFlags_RowBg))
        return;
    // The name takes what the fields leave.
    ImGui::TableSetupColumn("part", ImGuiTableColumnFlags_WidthFixed, 70);
    ImGui::TableSetupColumn("name", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("owned", ImGuiTableColumnFlags_WidthFixed, 74);
    ImGui::TableSetupColumn("price", ImGuiTableColumnFlags_WidthFixed, 84);
    ImGui::TableSetupColumn("remove", ImGuiTableColumnFlags_WidthFixed, 24);
    ImGui::TableNextRow();
    for (const char *key : {"parts-part", "parts-name", "parts-owned", "parts-price"}) {
        ImGui::TableNextColumn();
        strong(fmt::format("inv-head:{}", key), i18n::tr(key));
    }
    ImGui::TableNextColumn();
    // A removal waits until the table is closed, so the rows are drawn to the end first.
    std::optional<std::size_t> removal;
    std::string previous;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const edit::InventoryItem &item = items[i];
        // A heading row opens each run of equal systems, so the grouping rests on the order from
        // `sorted_items`. The test for the first row gives even an empty system name its heading,
        // since `previous` starts out empty.
        if (i == 0 || item.system != previous) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            strong(fmt::format("inv-system:{}", i), item.system);
            previous = item.system;
        }
        ImGui::PushID(static_cast<int>(i));
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ui::text(fmt::format("inv-part:{}", i), item.part_no);
        ImGui::TableNextColumn();
        ui::text(fmt::format("inv-item-name:{}", i),
                 part_description(ed.edit_session().library(), item.system, item.part_no));
        ImGui::TableNextColumn();
        double owned = item.owned;
        ImGui::SetNextItemWidth(70);
        if (ui::number_field(fmt::format("inv-owned:{}", i), owned, 0, 9999, 0.2f, whole)) {
            // The field works on a double and the count is a whole number: a drag to 2.6 stores 3.
            // The price is passed along unchanged.
            inv.set(item.system, item.part_no, static_cast<std::uint32_t>(std::lround(owned)),
                    item.price);
            edited = true;
        }
        // Asks about the last item, so it must stay directly behind its field. The flag is only
        // ever raised here, so a later row cannot clear it.
        released = released || ImGui::IsItemDeactivated();
        ImGui::TableNextColumn();
        // A missing price is shown as 0, and a price set to 0 is stored as no price.
        double price = item.price.value_or(0);
        ImGui::SetNextItemWidth(80);
        if (ui::number_field(fmt::format("inv-price:{}", i), price, 0, 10000, 0.1f,
                             two_decimals)) {
            inv.set(item.system, item.part_no, item.owned,
                    price > 0 ? std::optional<double>(price) : std::nullopt);
            edited = true;
        }
        released = released || ImGui::IsItemDeactivated();
        ImGui::TableNextColumn();
        if (icon_button(true, 0xE4F6, 12, fmt::format("inv-remove:{}", i), i18n::tr("inv-remove")))
            removal = i;
        ImGui::PopID();
    }
    ImGui::EndTable();
    if (removal) {
        remove_item(inv, items[*removal].system, items[*removal].part_no);
        // A removal is complete at once, so it counts as edited and released together and is
        // flushed in this frame.
        edited = released = true;
    }
}

void add_row(Editor &ed, InventoriesWindowState &s, edit::Inventory &inv, bool &edited,
             bool &released) {
    ImGui::AlignTextToFramePadding();
    ui::text("inv-add", i18n::tr("inv-add"));
    ImGui::SameLine();
    // The button shows the chosen system, or a prompt while none is chosen; its key stays the
    // same, so its id does too.
    const std::string system_text =
        (s.add_system.empty() ? i18n::tr("inv-system") : s.add_system) + " \u23F7";
    if (ui::button(system_text, "inv-add-system"))
        ImGui::OpenPopup("###inv-add-system-menu");
    if (ImGui::BeginPopup("###inv-add-system-menu")) {
        system_choice_menu(ed, s.add_system);
        ImGui::EndPopup();
    }
    ImGui::SameLine();
    ui::text_field("inv-add-part", s.add_part, 90, i18n::tr("parts-part"));
    ImGui::SameLine();
    // Evaluated after the text field, so a part number typed in this frame already counts.
    const std::optional<std::string> part = addable_part(ed.edit_session().library(), s);
    if (icon_button(part.has_value(), 0xE3D4, 14, "inv-add-button", i18n::tr("inv-add-tip"))) {
        // `part` holds a value here, because a disabled `icon_button` never returns true.
        add_one(inv, s.add_system, *part);
        s.add_part.clear();
        edited = released = true;
    }
}

void detail_column(Editor &ed, InventoriesWindowState &s, edit::Inventory &inv,
                   const std::string &plan) {
    const bool can_edit = parts_list::editable(inv);
    bool edited = false, released = false;
    if (inv.load_error)
        ui::field_error("inv-error", *inv.load_error);
    ImGui::BeginDisabled(!can_edit);
    ImGui::AlignTextToFramePadding();
    ui::text("inv-name-label", i18n::tr("inv-name"));
    ImGui::SameLine();
    // An inventory with a non-empty key can be renamed; otherwise the name is a fixed label.
    if (s.selected && !s.selected->empty()) {
        edited |= ui::text_field("inv-name", inv.name, 200, "");
        released = released || ImGui::IsItemDeactivated();
    } else {
        strong("inv-name", parts_list::inventory_label(inv.key, inv.name));
    }
    ImGui::SameLine();
    ui::text("inv-currency-label", i18n::tr("inv-currency"));
    ImGui::SameLine();
    edited |= ui::text_field("inv-currency", inv.currency, 50, "EUR");
    released = released || ImGui::IsItemDeactivated();
    ImGui::EndDisabled();

    bool use = false;
    // The button's result is kept and acted on at the end, after pending edits were flushed.
    if (s.selected.value_or("") != plan)
        use = ui::button(i18n::tr("inv-use-for-plan"), "inv-use-for-plan");
    else
        ui::text("inv-used-by-plan", i18n::tr("inv-used-by-plan"), weak());
    ImGui::Separator();

    ImGui::BeginDisabled(!can_edit);
    // Keeps room below the scrolling list for the separator and the add row.
    const float add_height = ImGui::GetFrameHeightWithSpacing() + 8;
    if (ImGui::BeginChild("inv-items-scroll", ImVec2(0, -add_height)))
        items_rows(ed, inv, edited, released);
    // EndChild is due whatever BeginChild returned, unlike EndTable or EndPopup.
    ImGui::EndChild();
    ImGui::Separator();
    add_row(ed, s, inv, edited, released);
    ImGui::EndDisabled();

    // Written when the field is let go, not in every frame of a drag; also
    // when the field went away under the pointer (an owned count dragged to
    // 0 drops its row, and the row's field never reports the release).
    s.unsaved = s.unsaved || (edited && can_edit);
    // With no widget active no drag or typing is under way, so this also covers an edit whose
    // release went unnoticed.
    if (released || !ImGui::IsAnyItemActive())
        flush(ed, s);
    if (use)
        use_for_plan(ed, s);
}

} // namespace

// Writes the chosen system's name to `target` and leaves it alone when nothing is clicked. The
// entry equal to `target` is drawn as selected.
void system_choice_menu(Editor &ed, std::string &target) {
    for (const SystemGroup &group : system_groups(ed.edit_session().library())) {
        const bool open = ImGui::BeginMenu(ui::label(group.label, "inv-group/" + group.key).c_str());
        ui::probe_item("inv-group/" + group.key, group.label, open ? "open" : "");
        // EndMenu belongs only to a menu that BeginMenu reported open.
        if (!open)
            continue;
        for (const tracklib::SystemFile *system : group.systems)
            if (ui::selectable(tracklib::display_system_name(system->system),
                               "inv-system/" + system->system, target == system->system))
                target = system->system;
        ImGui::EndMenu();
    }
}

void window(Editor &ed) {
    if (!ed.windows_state().inventories_window)
        return;
    InventoriesWindowState &s = *ed.windows_state().inventories_window;
    const std::vector<edit::InventorySummary> list = edit::Inventory::list_all();
    const std::string plan = ed.layout().settings.inventory.value_or("");
    // Runs before anything is drawn, so both columns work from the same selection.
    sync_selection(s, list, plan);

    ImGui::SetNextWindowSize(ImVec2(720, 480), ImGuiCond_FirstUseEver);
    bool open = true;
    // The fixed key after "###" lets ImGui recognise the window when its title changes with the
    // language.
    const std::string window_name = ui::label(i18n::tr("inv-title"), "inv-title");
    ui::place_window(window_name.c_str());
    if (ImGui::Begin(window_name.c_str(), &open)) {
        if (ImGui::BeginTable("inv-columns", 2, ImGuiTableFlags_BordersInnerV)) {
            ImGui::TableSetupColumn("list", ImGuiTableColumnFlags_WidthFixed, 200);
            ImGui::TableSetupColumn("detail", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            // The detail column is filled first: the list's buttons may
            // replace the inventory it edits.
            ImGui::TableSetColumnIndex(1);
            detail_column(ed, s, shown(ed, s), plan);
            ImGui::TableSetColumnIndex(0);
            list_column(ed, s, list, plan);
            ImGui::EndTable();
        }
    }
    // End is called even when Begin returned false, as ImGui requires.
    ImGui::End();
    if (!open) {
        // Flushed first, since `s` refers to state held by the object that `close_window` is
        // given.
        flush(ed, s);
        inventories::close_window(ed.windows_state());
    }
}

} // namespace cv::gui::inventories
