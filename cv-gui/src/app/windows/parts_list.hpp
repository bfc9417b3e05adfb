#pragma once
// The parts list window's decisions: which track it counts, the texts of a
// row, the money still to spend, and what the window writes (the CSV file,
// the shopping list, the plan's choice of inventory). Drawn in
// ui/windows/parts_window.cpp.

#include <string>
#include <string_view>
#include <vector>

#include "cv/edit/parts.hpp"

namespace cv::gui {
class Editor;
struct CanvasState;
struct CoreState;
struct WindowsState;
} // namespace cv::gui

namespace cv::gui::parts_list {

// A row's owned count or price edited: into the plan's inventory, which is
// written once the field is let go (`settle`).
void set_owned(WindowsState &windows, CoreState &core, const edit::PartsRow &row);
// The end of the window's frame: closed (`open` false) it goes; the
// inventory's pending edits are written when a field was let go
// (`released`) or the window closed.
void settle(WindowsState &windows, CoreState &core, bool released, bool open);

// The plan compares with inventory `id` ("" the own one): one undo step
// when that is a change; the inventory loaded to match.
void use_inventory(Editor &ed, const std::string &id);
// The rows still to buy on the clipboard, "n × part name" per line, each
// named by `name_text`.
void copy_shopping_list(Editor &ed, const std::vector<edit::PartsRow> &rows);
// The rows as CSV, to a file the user picks.
void save_parts_csv(Editor &ed, const std::vector<edit::PartsRow> &rows);
// The plan's inventory to its file; a failure goes to the status line.
void save_inventory(CoreState &core);

// "My own track" for the own inventory, else its name, else its id.
std::string inventory_label(std::string_view id, std::string_view name);

// The whole plan, or only the selected pieces when asked and there are any.
edit::PartsFilter filter(const CanvasState &canvas, bool selection_only);

// The row's part name in the current language: the lists' own names
// translated, decimals written with the language's separator ("Straight
// 171,72 mm" in German).
std::string localized_name(const edit::PartsRow &row);

// The name cell: the localized name; a flex row adds its length in
// metres, a closure row " · closure".
std::string name_text(const edit::PartsRow &row);

// The CSV file the window saves: the library's columns with the name cells
// as the window shows them and prices in the current language.
std::string csv(const std::vector<edit::PartsRow> &rows);

// The sum of price × missing over the rows (rows without a price add 0).
double total_to_buy(const std::vector<edit::PartsRow> &rows);

// The file name the CSV dialog proposes: the layout's name and "-parts.csv".
std::string csv_file_name(std::string_view layout_name);

// Whether the plan's inventory may be changed: its id names a file and the
// file read (an inventory that could not be read is never saved over).
bool editable(const edit::Inventory &inventory);

} // namespace cv::gui::parts_list
