/*
 * Decides which inventory the window shows and carries out its actions on the state the editor
 * holds. Everything turns on `selected`: shown() resolves it either to the plan's inventory in the
 * core state or to the working copy in `cached`, and flush() writes whichever of the two that is.
 * Creating, duplicating and importing therefore flush first, while the old choice still stands,
 * and move the selection afterwards. Their results all pass through store_new(), which takes over
 * the new inventory or puts the error in the status line.
 */
#include "app/windows/inventories.hpp"

#include <algorithm>
#include <tuple>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/core/editor.hpp"
#include "app/inspector/panel_support.hpp"
#include "app/palette/part_names.hpp"
#include "app/windows/parts_list.hpp"
#include "app/windows/rule_sets.hpp"
#include "app/windows/window_id.hpp"
#include "cv/base/atomic_file.hpp"
#include "cv/base/read_file.hpp"
#include "cv/base/text.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::gui::inventories {

namespace {

// The same bound the inventory files are read with.
constexpr std::size_t kMaxImport = 16u << 20;

// A plan that names no inventory gives the empty id, which also stands for the own inventory, so
// callers compare ids without a special case.
std::string plan_id(const Editor &ed) {
    return ed.layout().settings.inventory.value_or("");
}

std::string label_of(const edit::Inventory &inv) {
    return parts_list::inventory_label(inv.key, inv.name);
}

} // namespace

void sync_selection(InventoriesWindowState &s, const std::vector<edit::InventorySummary> &list,
                    std::string_view plan) {
    const bool listed =
        s.selected && std::any_of(list.begin(), list.end(), [&](const edit::InventorySummary &e) {
            return e.key == *s.selected;
        });
    if (listed)
        return;
    // A plan's id that is not listed (refused, unreadable) stays chosen: the
    // detail column then shows it read-only with its reason.
    if (s.selected == plan)
        return;
    // An unset selection does not equal `plan` even when that is the empty id, so the first frame
    // gets here and the own inventory is chosen explicitly.
    s.selected = std::string(plan);
    s.cached.reset();
}

// The reference points into the core state or into `s.cached`. Do not hold it across store_new(),
// delete_selected() or use_for_plan(), which replace or drop the copy.
edit::Inventory &shown(Editor &ed, InventoriesWindowState &s) {
    const std::string chosen = s.selected.value_or("");
    if (chosen == plan_id(ed)) {
        // The plan may have come to name another inventory since this object was loaded; the keys
        // differ then and it is loaded again.
        if (ed.core_state().inventory.key != chosen)
            ed.core_state().inventory = edit::Inventory::load_or_default(chosen);
        return ed.core_state().inventory;
    }
    // A copy with the matching key is kept, so unwritten edits last from frame to frame. Another
    // key loads over it, and edits not flushed by then are gone.
    if (!s.cached || s.cached->key != chosen)
        s.cached = edit::Inventory::load_or_default(chosen);
    return *s.cached;
}

void flush(Editor &ed, InventoriesWindowState &s) {
    if (!s.unsaved)
        return;
    // Cleared before the write, so a failing save is reported once instead of on every call.
    s.unsaved = false;
    const edit::Inventory &inv = shown(ed, s);
    if (!parts_list::editable(inv))
        return;
    if (Status saved = inv.save(); !saved.ok())
        ed.core_state().status = saved.error();
}

std::string row_text(const edit::InventorySummary &entry, std::string_view plan) {
    std::string text = parts_list::inventory_label(entry.key, entry.name) + "  (" +
                       std::to_string(entry.count) + ")";
    return entry.key == plan ? "\u2714 " + text : text;
}

void store_new(Editor &ed, InventoriesWindowState &s, Result<edit::Inventory> made) {
    // On failure the selection, the working copy and an open delete question stay as they were.
    if (!made.ok()) {
        ed.core_state().status = made.error();
        return;
    }
    // The key is copied before the next line moves the inventory out of the result.
    s.selected = made->key;
    s.cached = std::move(*made);
    // A question still open was asked about the previous selection.
    s.confirm_delete = false;
}

void create_empty(Editor &ed, InventoriesWindowState &s) {
    flush(ed, s);
    store_new(ed, s,
              edit::Inventory::create_named(edit::Inventory{}, i18n::tr("inv-new-name")));
}

void duplicate(Editor &ed, InventoriesWindowState &s) {
    flush(ed, s);
    const edit::Inventory &from = shown(ed, s);
    // Filled field by field, so the source's key does not travel into the copy. `from` may refer
    // to `s.cached`, hence everything needed is taken before store_new() overwrites it.
    edit::Inventory copy;
    copy.name = from.name;
    copy.currency = from.currency;
    copy.items = from.items;
    const std::string name = i18n::tr("inv-copy-of", {{"name", label_of(from)}});
    store_new(ed, s, edit::Inventory::create_named(std::move(copy), name));
}

void delete_selected(Editor &ed, InventoriesWindowState &s) {
    const std::string id = s.selected.value_or("");
    // Pending edits of the inventory going away are dropped with it.
    s.unsaved = false;
    // The plan falls back to the own inventory only after a removal that succeeded; a failed one
    // leaves its choice alone.
    if (Status removed = edit::Inventory::remove(id); !removed.ok())
        ed.core_state().status = removed.error();
    else if (id == plan_id(ed))
        parts_list::use_inventory(ed, "");
    // Left unset on purpose: the next sync_selection() picks the plan's inventory.
    s.selected.reset();
    s.cached.reset();
    s.confirm_delete = false;
}

void use_for_plan(Editor &ed, InventoriesWindowState &s) {
    // Written first, because shown() may load the plan's object anew and would miss edits held
    // only in the working copy.
    flush(ed, s);
    parts_list::use_inventory(ed, s.selected.value_or(""));
    s.cached.reset();
}

std::string export_text(edit::Inventory inv, const std::filesystem::path &path) {
    // The comparison is exact: "list.JSON" and a path without an extension both get the CSV table.
    if (path.extension() != ".json")
        return inv.to_csv();
    // `inv` is a copy, so the label put in as its name does not reach the inventory on screen.
    if (inv.name.empty())
        inv.name = label_of(inv);
    return inv.to_json();
}

std::string export_file_name(const edit::Inventory &inv) {
    return proposed_file_name(label_of(inv), "csv");
}

void export_inventory(Editor &ed, const edit::Inventory &inv) {
    FileDialog d{.title = i18n::tr("inv-export"),
                 .filters = {FileFilter{"CSV", {"csv"}}, FileFilter{"JSON", {"json"}}},
                 .start = Path(export_file_name(inv))};
    // The callback holds its own copy of the inventory and writes it as it was when the dialog was
    // opened.
    ed.choose_save_file(d, [&ed, inv](const Path &chosen) {
        if (Status w = write_atomic(chosen, export_text(inv, chosen)); !w.ok())
            ed.core_state().status = w.error();
    });
}

void import_inventory(Editor &ed) {
    FileDialog d{.title = i18n::tr("inv-import"),
                 .filters = {FileFilter{i18n::tr("inv-files"), {"json", "csv", "txt"}}},
                 .start = std::nullopt};
    // The window may have closed meanwhile: the state is looked up again.
    ed.choose_file(d, [&ed](const Path &path) {
        if (!ed.windows_state().inventories_window)
            ed.windows_state().inventories_window.emplace();
        import_inventory_file(ed, *ed.windows_state().inventories_window, path);
    });
}

void import_inventory_file(Editor &ed, InventoriesWindowState &s, const Path &path) {
    auto text = read_file(path, FileLimit{kMaxImport, "an inventory"});
    if (!text.ok()) {
        ed.core_state().status = text.error();
        return;
    }
    auto read = edit::Inventory::import(*text);
    if (!read.ok()) {
        ed.core_state().status = i18n::tr("inv-import-failed", {{"error", read.error()}});
        return;
    }
    const std::vector<std::string> unknown = edit::use_library_names(*read, ed.edit_session().library());
    const std::size_t n = read->items.size();
    // Count and name are read before `*read` is moved away. A file that carries no name lends its
    // own: "club.csv" becomes "club".
    const std::string name = read->name.empty() ? path.stem().string() : read->name;
    flush(ed, s);
    auto made = edit::Inventory::create_named(std::move(*read), name);
    const bool stored = made.ok();
    std::string stored_name = stored ? made->name : std::string();
    store_new(ed, s, std::move(made));
    // If storing failed neither branch runs, and the error from store_new() stays in the status
    // line.
    if (stored && unknown.empty())
        ed.core_state().status = i18n::tr("inv-imported", {{"n", n}, {"name", stored_name}});
    else if (stored)
        ed.core_state().status = i18n::tr(
            "inv-imported-unknown",
            {{"n", n}, {"name", stored_name}, {"systems", fmt::format("{}", fmt::join(unknown, ", "))}});
}

std::vector<edit::InventoryItem> sorted_items(const edit::Inventory &inv) {
    // A copy is sorted, so displaying the list does not reorder the inventory itself.
    std::vector<edit::InventoryItem> items = inv.items;
    std::stable_sort(items.begin(), items.end(),
                     [](const edit::InventoryItem &a, const edit::InventoryItem &b) {
                         // Part numbers compare as text, so "10" comes before "9".
                         return std::tie(a.system, a.part_no) < std::tie(b.system, b.part_no);
                     });
    return items;
}

std::string part_description(const tracklib::Library &lib, std::string_view system,
                             std::string_view part_no) {
    auto p = lib.find_part(system, part_no);
    // Either the part or its entry can be absent; both cases give an empty text.
    return p && p->entry ? part_name_text(p->entry->description) : std::string();
}

std::optional<std::string> addable_part(const tracklib::Library &lib,
                                        const InventoriesWindowState &s) {
    const std::string part(trim_unicode(s.add_part));
    if (s.add_system.empty() || part.empty() || !lib.find_part(s.add_system, part))
        return std::nullopt;
    return part;
}

void add_one(edit::Inventory &inv, std::string_view system, std::string_view part_no) {
    const auto [owned, price] = inv.get(system, part_no);
    // The count stays at the largest 32-bit value instead of wrapping to 0.
    inv.set(system, part_no, owned == UINT32_MAX ? owned : owned + 1, price);
}

void remove_item(edit::Inventory &inv, std::string_view system, std::string_view part_no) {
    std::erase_if(inv.items, [&](const edit::InventoryItem &i) {
        return i.system == system && i.part_no == part_no;
    });
}

void close_window(WindowsState &windows) {
    windows.inventories_window.reset();
}

void open_inventories(Editor &ed) {
    open_window(ed, WindowId::Inventories);
}

} // namespace cv::gui::inventories
