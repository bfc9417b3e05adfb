// The parts list window: what the plan is made of, what is owned, what is
// still to buy, and the comparison with the original's parts list.

#include "ui/windows/parts_window.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include "app/core/editor.hpp"
#include "app/core/status.hpp"
#include "app/windows/parts_list.hpp"
#include "app/windows/window_id.hpp"
#include "cv/edit/inventory.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "ui/core/context.hpp"
#include "ui/core/window_place.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

namespace {

ImVec4 vec(Rgb c) { return ui::rgb(c.r, c.g, c.b); }

std::string two_decimals(double v) { return i18n::fmt_decimal(v, 2); }
// Rounds for display only; the value behind the field keeps its fraction until it is stored.
std::string whole(double v) { return fmt::format("{:.0f}", v); }

// Reference text field: a fixed buffer, as the toolkit's text field wants.
bool multiline(const char *id, std::string &text) {
    // One buffer serves each call and is filled from `text` every time, so nothing carries over
    // between fields. The caller's string remains the real value.
    static char buffer[16384];
    // At most 16,383 bytes are copied, which leaves the last byte for the terminator.
    const std::size_t n = std::min(text.size(), sizeof buffer - 1);
    text.copy(buffer, n);
    buffer[n] = 0;
    // A width of -1 reaches to the right edge; the height fits six lines and a little padding.
    const bool changed = ImGui::InputTextMultiline(
        id, buffer, sizeof buffer, ImVec2(-1, ImGui::GetTextLineHeight() * 6 + 8));
    if (changed)
        text = buffer;
    return changed;
}

} // namespace

// Draws the whole window for one frame. The bill is taken from a cache and copied, the table edits
// that copy and reports each change to set_owned, and settle is told at the end whether a field
// was let go or the window closed.
void ui::parts_window(Editor &ed) {
    WindowsState &windows = ed.windows_state();
    const CoreState &core = ed.core_state();
    const StatusColours colours = status_colours(ed.dark_mode());
    const ImVec4 orange = vec(colours.amber), red = vec(colours.red), green = vec(colours.green),
                 weak = vec(colours.gray);
    // The bill of materials walks every edge: made again only when the
    // layout, the edges counted or the inventory changed.
    const edit::PartsFilter filter =
        parts_list::filter(ed.canvas_state(), windows.parts_selection_only);
    // Null when the filter does not hold a set of edges. That becomes an empty optional, which
    // differs from an empty set: the one names no edges at all, the other is a set with nothing in
    // it.
    const auto *counted = std::get_if<std::set<std::string>>(&filter.which);
    const std::optional<std::set<std::string>> edges =
        counted ? std::optional<std::set<std::string>>(*counted) : std::nullopt;
    // The missing cache is tested first, since the other tests read through it. Anything new that
    // the bill comes to depend on has to join this key, or old rows would stay on screen.
    if (!windows.parts_rows_cache || windows.parts_rows_cache->revision != core.layout_revision ||
        windows.parts_rows_cache->edges != edges ||
        windows.parts_rows_cache->inventory != core.inventory)
        windows.parts_rows_cache = WindowsState::PartsRowsCache{
            core.layout_revision, edges, core.inventory,
            edit::parts::bill_of_materials(ed.layout(), ed.edit_session().library(), filter,
                                           core.inventory)};
    // A copy, so that typing in the table changes this frame's rows and leaves the cached bill as
    // it was made.
    std::vector<edit::PartsRow> rows = windows.parts_rows_cache->rows;
    // Fixed before the inventory choice below is drawn, as the rows are. A newly chosen inventory
    // therefore reaches the table in the next frame.
    const bool can_edit = parts_list::editable(core.inventory);

    ImGui::SetNextWindowSize(ImVec2(520, 0), ImGuiCond_FirstUseEver);
    bool open = true;
    bool release = false; // an owned or price field was let go
    const std::string window_name = ui::label(i18n::tr("menu-parts"), "menu-parts");
    ui::place_window(window_name.c_str());
    if (ImGui::Begin(window_name.c_str(), &open)) {
        ui::checkbox(i18n::tr("parts-selection"), "parts-selection", windows.parts_selection_only);
        ImGui::SameLine();
        // Both exports stand above the table, so they get the rows as they were before any edit
        // made in this frame.
        if (ui::button(i18n::tr("parts-copy-shopping"), "parts-copy-shopping"))
            parts_list::copy_shopping_list(ed, rows);
        ImGui::SameLine();
        if (ui::button(i18n::tr("parts-csv"), "parts-csv"))
            parts_list::save_parts_csv(ed, rows);

        ui::text("parts-inventory", i18n::tr("parts-inventory"));
        ImGui::SameLine();
        const std::vector<edit::InventorySummary> all = edit::Inventory::list_all();
        const std::string current = ed.layout().settings.inventory.value_or("");
        // Starts as the bare key, so a plan whose inventory is not in the list still shows which
        // one it names. With no inventory set, it is empty.
        std::string shown = current;
        for (const auto &s : all)
            if (s.key == current)
                shown = parts_list::inventory_label(s.key, s.name);
        // A pick is only noted inside the combo and applied after EndCombo, so the list and the
        // marked entry stay the same while they are drawn. Picking the current inventory again
        // counts as a pick too.
        std::optional<std::string> chosen;
        ImGui::SetNextItemWidth(220);
        if (ImGui::BeginCombo("##parts-inventory", shown.c_str())) {
            for (const auto &s : all)
                if (ui::selectable(parts_list::inventory_label(s.key, s.name),
                                   fmt::format("parts-inventory:{}", s.key), s.key == current))
                    chosen = s.key;
            ImGui::EndCombo();
        }
        ui::probe_item("parts-inventory-combo", shown);
        ImGui::SameLine();
        if (ui::button(i18n::tr("parts-manage"), "parts-manage"))
            open_window(ed, WindowId::Inventories);
        if (chosen)
            parts_list::use_inventory(ed, *chosen);
        // Read after use_inventory, so an error left by this frame's choice can be shown at once.
        if (ed.core_state().inventory.load_error)
            ui::field_error("parts-inventory-error", *ed.core_state().inventory.load_error);
        ui::note("parts-owned-hint", i18n::tr("parts-owned-hint"));

        // The fixed height makes long lists scroll inside the table instead of stretching the
        // window. EndTable belongs only to a BeginTable that returned true.
        if (ImGui::BeginTable("parts-table", 6,
                              ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollX |
                                  ImGuiTableFlags_ScrollY,
                              ImVec2(0, 320))) {
            ImGui::TableNextRow();
            for (const char *key : {"parts-part", "parts-name", "parts-count", "parts-owned",
                                    "parts-missing", "parts-price"}) {
                ImGui::TableNextColumn();
                ui::text(fmt::format("head:{}", key), i18n::tr(key));
            }
            // Greys out the owned and price fields of all rows when the inventory may not be
            // edited. The flag is constant, so the matching EndDisabled cannot be missed.
            if (!can_edit)
                ImGui::BeginDisabled();
            for (std::size_t i = 0; i < rows.size(); ++i) {
                edit::PartsRow &r = rows[i];
                // Gives each row its own id scope, so widgets of different rows do not clash.
                ImGui::PushID(static_cast<int>(i));
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ui::text(fmt::format("parts-part:{}", i), r.part_no);
                ImGui::TableNextColumn();
                ui::text(fmt::format("parts-name:{}", i), parts_list::name_text(r),
                         r.closure ? std::optional<ImVec4>(orange) : std::nullopt);
                ImGui::TableNextColumn();
                ui::text(fmt::format("parts-count:{}", i), std::to_string(r.count));
                ImGui::TableNextColumn();
                // The field works on a double, which a drag can move by fractions; the count
                // itself stays whole.
                double owned = r.owned;
                ImGui::SetNextItemWidth(70);
                if (ui::number_field(fmt::format("parts-owned:{}", i), owned, 0, 9999, 0.2f,
                                     whole)) {
                    // Rounded to the nearest whole: 2.6 is stored as 3. The row is updated in
                    // place, so the missing count, its colour and the total below follow in the
                    // same frame.
                    r.owned = static_cast<std::uint32_t>(std::lround(owned));
                    parts_list::set_owned(ed.windows_state(), ed.core_state(), r);
                }
                // This asks about the last item drawn, so it has to come before the next column's
                // text. The result is gathered over all rows, so later rows cannot wipe out an
                // earlier release.
                release = release || ImGui::IsItemDeactivated();
                ImGui::TableNextColumn();
                // Owning 4 of 10 is red; owning 10 or more is green.
                ui::text(fmt::format("parts-missing:{}", i), std::to_string(r.missing()),
                         r.owned < r.count ? red : green);
                ImGui::TableNextColumn();
                // A part without a price shows 0.
                double price = r.price.value_or(0);
                ImGui::SetNextItemWidth(80);
                if (ui::number_field(fmt::format("parts-price:{}", i), price, 0, 10000, 0.1f,
                                     two_decimals)) {
                    // Zero means "no price", so setting the field back to 0 clears the price
                    // instead of storing a free part.
                    r.price = price > 0 ? std::optional<double>(price) : std::nullopt;
                    parts_list::set_owned(ed.windows_state(), ed.core_state(), r);
                }
                release = release || ImGui::IsItemDeactivated();
                ImGui::PopID();
            }
            if (!can_edit)
                ImGui::EndDisabled();
            // Added up after the rows, so prices and counts changed in this frame are included.
            // With nothing to pay the row is left out.
            if (const double total = parts_list::total_to_buy(rows); total > 0) {
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::TableNextColumn();
                ui::text("parts-total", i18n::tr("parts-total"));
                // Skips to the price column: the label stands in column 2, three steps lead to
                // column 5, and the next one to column 6.
                for (int c = 0; c < 3; ++c)
                    ImGui::TableNextColumn();
                ImGui::TableNextColumn();
                ui::text("parts-total-value", i18n::fmt_decimal(total, 2));
            }
            ImGui::EndTable();
        }

        // The original's parts list.
        const std::vector<RefPart> &refs = ed.layout().settings.reference_parts;
        const std::string title =
            refs.empty() ? i18n::tr("parts-ref")
                         : i18n::tr("parts-ref-n", {{"n", refs.size()}});
        // Opens the section the first time a plan with reference parts is drawn; after that the
        // user's own folding is kept.
        if (!refs.empty())
            ImGui::SetNextItemOpen(true, ImGuiCond_Once);
        // Only the part after "###" makes the id, so the header stays open or closed when the
        // number in its title changes.
        const bool ref_open = ImGui::CollapsingHeader(fmt::format("{}###parts-ref", title).c_str());
        ui::probe_item("parts-ref", title, ref_open ? "open" : "");
        if (ref_open) {
            ImGui::PushTextWrapPos(0);
            ui::text("parts-ref-hint", i18n::tr("parts-ref-hint"), weak);
            ImGui::PopTextWrapPos();
            // The text being typed is kept under the plan's name, separate from the plan. It is
            // filled from the reference parts only when the entry is new, so unapplied typing
            // survives from frame to frame.
            auto [slot, fresh] =
                ed.windows_state().parts_reference_text.try_emplace(ed.layout().name);
            if (fresh)
                slot->second = edit::parts::reference_list_text(refs);
            multiline("##parts-ref-text", slot->second);
            ui::probe_item("parts-ref-text", slot->second);
            // Parsed again each frame, so the button and the error below match the text as it
            // stands now.
            const edit::ReferenceListParse read =
                edit::parts::parse_reference_list(slot->second, ed.edit_session().library());
            const bool differs = read.parts != refs;
            // Apply is offered only for a text that parses completely and would change something.
            if (!read.bad_lines.empty() || !differs)
                ImGui::BeginDisabled();
            if (ui::button(i18n::tr("parts-ref-apply"), "parts-ref-apply") &&
                read.bad_lines.empty() && differs) {
                edit::SetReferenceParts cmd;
                cmd.parts = read.parts;
                (void)ed.apply(edit::EditCommand(std::move(cmd)));
            }
            // Tests the same constants as the BeginDisabled above, not the layout, so the pair
            // still matches after Apply has changed the plan.
            if (!read.bad_lines.empty() || !differs)
                ImGui::EndDisabled();
            if (!read.bad_lines.empty()) {
                ImGui::SameLine();
                // Names only the first bad line; once it is corrected, the next one shows up.
                ui::text("parts-ref-bad",
                         i18n::tr("parts-ref-bad", {{"line", read.bad_lines.front()}}), red);
            }
            // Asks the layout afresh and not through `refs`, because Apply may just have replaced
            // the list.
            if (!ed.layout().settings.reference_parts.empty()) {
                // The comparison gets the table's own rows, so the "selection only" choice applies
                // to it as well.
                const auto diffs = edit::parts::reference_differences(
                    ed.layout(), ed.edit_session().library(), rows);
                // Counts pieces, not rows: closure rows of 2 and 3 make 5. The number is used only
                // in the message that both lists agree.
                std::uint64_t closures = 0;
                for (const auto &r : rows)
                    if (r.closure)
                        closures += r.count;
                if (diffs.empty())
                    ui::text("parts-ref-same",
                             i18n::tr("parts-ref-same", {{"closures", closures}}), green);
                else if (ImGui::BeginTable("parts-ref-table", 4, ImGuiTableFlags_RowBg)) {
                    ImGui::TableNextRow();
                    for (const char *key :
                         {"parts-part", "parts-name", "parts-ref-plan", "parts-ref-book"}) {
                        ImGui::TableNextColumn();
                        ui::text(fmt::format("ref-head:{}", key), i18n::tr(key));
                    }
                    for (std::size_t i = 0; i < diffs.size(); ++i) {
                        const auto &d = diffs[i];
                        ImGui::TableNextRow();
                        ImGui::TableNextColumn();
                        ui::text(fmt::format("ref-part:{}", i), d.part_no);
                        ImGui::TableNextColumn();
                        ui::text(fmt::format("ref-name:{}", i), d.name);
                        ImGui::TableNextColumn();
                        // Too few in the plan is red, as with 3 against 5; a surplus, such as 6
                        // against 5, is orange.
                        ui::text(fmt::format("ref-plan:{}", i), std::to_string(d.plan),
                                 d.plan < d.reference ? red : orange);
                        ImGui::TableNextColumn();
                        ui::text(fmt::format("ref-book:{}", i), std::to_string(d.reference));
                    }
                    ImGui::EndTable();
                }
            }
        }
    }
    // Called whatever Begin returned. The settle call after it also runs while the window is
    // collapsed, so a change still waiting is not tied to the table being drawn.
    ImGui::End();
    // Written once the field is let go (or the window closes), not in every
    // frame of a drag.
    parts_list::settle(ed.windows_state(), ed.core_state(), release, open);
}

} // namespace cv::gui
