#pragma once
// The inventories window's decisions: which inventory it shows and edits,
// making, copying, deleting, importing and exporting inventories, and the
// add row. Drawn in ui/windows/inventories_window.cpp.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/edit/inventory.hpp"

namespace cv::tracklib {
class Library;
}

namespace cv::gui {

class Editor;
struct WindowsState;

// Held by the application while the window is open.
struct InventoriesWindowState {
    std::string add_system; // the add row's track system; empty = none
    std::string add_part;   // the part number typed in the add row
    // The inventory chosen in the list ("" the own one); none until the
    // first frame picks the plan's.
    std::optional<std::string> selected;
    // The working copy of the chosen inventory when it is not the plan's.
    std::optional<edit::Inventory> cached;
    bool confirm_delete = false;
    // The shown inventory was changed and not yet written: written when the
    // field is let go, the selection moves or the window closes.
    bool unsaved = false;
    bool operator==(const InventoriesWindowState &) const = default;
};

namespace inventories {

// The window closed (its pending edits written first by the caller).
void close_window(WindowsState &windows);
// The window opened afresh on the plan's inventory; a window already open
// writes its pending edits first.
void open_inventories(Editor &ed);

// The start of a frame: `selected` becomes the plan's inventory (and
// `cached` none) when it is none or names no entry of `list`.
void sync_selection(InventoriesWindowState &s, const std::vector<edit::InventorySummary> &list,
                    std::string_view plan_id);

// The inventory the detail column shows: the plan's own object while the
// chosen one is the plan's (so the parts list sees edits at once), else the
// working copy, loaded when empty.
edit::Inventory &shown(Editor &ed, InventoriesWindowState &s);

// Writes the shown inventory when it has unsaved changes; a failure goes to
// the status line. Never writes one that could not be read or whose id
// names no plain file.
void flush(Editor &ed, InventoriesWindowState &s);

// The list row: the label, two blanks and the count in parentheses, behind
// "✔ " for the plan's inventory.
std::string row_text(const edit::InventorySummary &entry, std::string_view plan_id);

// Takes the result of creating an inventory: its message to the status
// line, or the new inventory chosen.
void store_new(Editor &ed, InventoriesWindowState &s, Result<edit::Inventory> made);
// "New": an empty inventory named "New inventory".
void create_empty(Editor &ed, InventoriesWindowState &s);
// "Duplicate": the shown inventory's name, currency and items under
// "Copy of <label>".
void duplicate(Editor &ed, InventoriesWindowState &s);
// The delete question's "Delete": removes the chosen inventory; the plan
// that used it falls back to the own one (one undo step). The selection and
// the question are cleared either way.
void delete_selected(Editor &ed, InventoriesWindowState &s);
// "Use for this plan".
void use_for_plan(Editor &ed, InventoriesWindowState &s);

// What an export writes to `path`: the inventory file's JSON when the
// extension is exactly "json" (an unnamed inventory under its label), else
// the CSV table.
std::string export_text(edit::Inventory inv, const std::filesystem::path &path);
// The file name the export dialog proposes: the label and ".csv".
std::string export_file_name(const edit::Inventory &inv);
void export_inventory(Editor &ed, const edit::Inventory &inv);
// Asks for the file; its import lands in the window's state once chosen.
void import_inventory(Editor &ed);
void import_inventory_file(Editor &ed, InventoriesWindowState &s,
                           const std::filesystem::path &path);

// The items sorted by system, then part number (bytes).
std::vector<edit::InventoryItem> sorted_items(const edit::Inventory &inv);
// The library's description of the part, empty when it has none.
std::string part_description(const tracklib::Library &lib, std::string_view system,
                             std::string_view part_no);
// The add row's part: `add_part` trimmed, when the library has it for
// `add_system`.
std::optional<std::string> addable_part(const tracklib::Library &lib,
                                        const InventoriesWindowState &s);
// One more piece of the part owned, the price kept.
void add_one(edit::Inventory &inv, std::string_view system, std::string_view part_no);
// Drops every item of that system and part number.
void remove_item(edit::Inventory &inv, std::string_view system, std::string_view part_no);

} // namespace inventories
} // namespace cv::gui
