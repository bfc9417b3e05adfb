/*
 * Turns parts rows into what the list window shows and writes, and changes the inventory the plan
 * is compared with. Names run through localized_name into name_text, which the CSV and the
 * shopping list both use, so they match the cells on the screen. Edits reach the inventory in
 * memory through set_owned, which raises inventory_unsaved; settle, called at the end of a frame,
 * writes them through save_inventory. Failures to save end up in the status line.
 */
#include "app/windows/parts_list.hpp"

#include <fmt/format.h>

#include "app/core/editor.hpp"
#include "app/inspector/panel_support.hpp"
#include "app/palette/part_names.hpp"
#include "app/windows/rule_sets.hpp"
#include "cv/base/atomic_file.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/inventory.hpp"
#include "cv/i18n/language.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/tracklib/kits.hpp"

namespace cv::gui::parts_list {

std::string inventory_label(std::string_view id, std::string_view name) {
    // Only when both are missing is it the own inventory; an id without a name is shown as it
    // stands.
    if (id.empty() && name.empty())
        return i18n::tr("inv-own");
    return std::string(name.empty() ? id : name);
}

edit::PartsFilter filter(const CanvasState &canvas, bool selection_only) {
    edit::PartsFilter f;
    if (selection_only && !canvas.selected_edges.empty())
        f.which = canvas.selected_edges;
    return f;
}

namespace {

// The names the library gives rows that no catalogue names, by their
// translation's key.
constexpr std::pair<std::string_view, const char *> kListNames[] = {
    {"Flex track (untyped)", "parts-flex-untyped"},
    {"Catenary masts", "parts-masts"},
    {"Catenary portals (two masts, a beam)", "parts-portals"},
    {"Contact wire", "parts-wire"},
    {"Contact wire, cut to length", "parts-wire-cut"},
};

bool digit(char c) { return c >= '0' && c <= '9'; }

} // namespace

// The cases are tried from the most specific to the most general, and the first that fits gives
// the name: ballast, the library's fixed list names, a kit's English name, a name worded from
// geometry, and at last the row's own text with its decimals adapted.
std::string localized_name(const edit::PartsRow &row) {
    if (row.system == "Ballast")
        return i18n::tr("parts-ballast", {{"colour", i18n::tr("ballast-" + row.part_no)}});
    for (const auto &[name, key] : kListNames)
        if (row.name == name)
            return i18n::tr(key);
    // A kit's name is its maker's (German for the DB's signals) with an
    // English one beside it in the catalogue; the list names the signals' kits
    // under "Signals".
    const tracklib::Kit *kit =
        tracklib::kits::find_kit(row.system == "Signals" ? "DB" : row.system, row.part_no);
    // The names must be equal: a row that carries some other text than the catalogue's keeps it,
    // even if its part number belongs to a kit.
    if (kit && kit->name == row.name && !kit->name_en.empty() &&
        i18n::language() == i18n::Language::En)
        return kit->name_en;
    // A part's name the catalogue made from its geometry, worded anew;
    // in any other only a point between digits is a decimal point ("No. 5"
    // keeps its).
    std::string text = part_name_text(row.name);
    // A changed text is already in the current language, so the decimal pass below must not touch
    // it again.
    if (text != row.name)
        return text;
    // The language's separator is read out of a formatted number: 0.5 gives "0.5" or "0,5", and
    // the character at index 1 is the one wanted.
    const char separator = i18n::fmt_decimal(0.5, 1)[1];
    // Starting at 1 and stopping one short keeps both neighbours inside the text; written as i + 1
    // < size, the test also holds for an empty text, where size - 1 would wrap round.
    for (std::size_t i = 1; i + 1 < text.size(); ++i)
        if (text[i] == '.' && digit(text[i - 1]) && digit(text[i + 1]))
            text[i] = separator;
    return text;
}

std::string csv(const std::vector<edit::PartsRow> &rows) {
    return edit::parts::bill_of_materials_csv(
        rows, edit::parts::CsvCells{name_text, [](double price) { return i18n::fmt_decimal(price, 2); }});
}

std::string name_text(const edit::PartsRow &row) {
    std::string text = localized_name(row);
    // The length is kept in mm and shown in metres: 2500 is divided to 2.5 and written with two
    // decimals.
    if (row.flex_mm)
        text += fmt::format(" ({} m)", i18n::fmt_decimal(*row.flex_mm / 1000, 2));
    if (row.closure)
        text += " · " + i18n::tr("parts-closure");
    return text;
}

double total_to_buy(const std::vector<edit::PartsRow> &rows) {
    double total = 0;
    // A price of 4.50 with 3 missing adds 13.50. Rows without a price count as 0, so the total
    // covers only what has a price.
    for (const edit::PartsRow &r : rows)
        total += r.price.value_or(0) * static_cast<double>(r.missing());
    return total;
}

std::string csv_file_name(std::string_view layout_name) {
    return proposed_file_name(std::string(layout_name) + "-parts", "csv");
}

bool editable(const edit::Inventory &inventory) {
    return !inventory.load_error && edit::Inventory::path_for(inventory.key).ok();
}

void set_owned(WindowsState &windows, CoreState &core, const edit::PartsRow &row) {
    // Count and price are stored together, so the row must also carry the current value of the one
    // that was not edited.
    core.inventory.set(row.system, row.part_no, row.owned, row.price);
    windows.inventory_unsaved = true;
}

void settle(WindowsState &windows, CoreState &core, bool released, bool open) {
    if (!open)
        windows.parts_open = false;
    // Closing counts as letting go, so an edit in a field that still has the focus is written too.
    // While neither happens the flag stays up and typing causes no write per frame.
    if (windows.inventory_unsaved && (released || !open)) {
        windows.inventory_unsaved = false;
        save_inventory(core);
    }
}

void use_inventory(Editor &ed, const std::string &id) {
    edit::SetSettings cmd;
    // The command begins as a copy of all the settings, so the inventory is the only thing that
    // can differ from the plan's.
    static_cast<LayoutSettings &>(cmd) = ed.layout().settings;
    cmd.inventory = id.empty() ? std::nullopt : std::optional<std::string>(id);
    if (static_cast<const LayoutSettings &>(cmd) != ed.layout().settings)
        (void)ed.apply(edit::EditCommand(std::move(cmd)));
    // Read back from the plan instead of taken from id, so that the loaded inventory follows what
    // the plan really holds after the command.
    const std::string now = ed.layout().settings.inventory.value_or("");
    edit::Inventory &inventory = ed.core_state().inventory;
    // Skipped when the key is the same, which keeps the counts in memory instead of reading the
    // file again.
    if (now != inventory.key)
        inventory = edit::Inventory::load_or_default(now);
}

void copy_shopping_list(Editor &ed, const std::vector<edit::PartsRow> &rows) {
    // Named as the window names them, in the interface's language.
    std::vector<edit::PartsRow> to_buy = edit::parts::shopping_rows(rows);
    // Only the copy is renamed; the caller's rows keep the library's names, which localized_name
    // needs to match on.
    for (edit::PartsRow &row : to_buy)
        row.name = name_text(row);
    ed.desktop().set_clipboard_text(edit::parts::shopping_list_text(to_buy));
    ed.core_state().status = i18n::tr("parts-copied");
}

void save_parts_csv(Editor &ed, const std::vector<edit::PartsRow> &rows) {
    FileDialog d{.title = i18n::tr("parts-csv"),
                 .filters = {FileFilter{"CSV", {"csv"}}},
                 .start = Path(csv_file_name(ed.layout().name))};
    // The CSV is made before the dialog opens, so the file holds the rows as they were when asked
    // for, whatever changes until a path is chosen.
    ed.choose_save_file(d, [&ed, csv = csv(rows)](const Path &chosen) {
        CoreState &core = ed.core_state();
        if (Status w = write_atomic(chosen, csv); !w.ok())
            core.status = w.error();
        else
            core.status = i18n::tr("sub-saved", {{"path", chosen.string()}});
    });
}

void save_inventory(CoreState &core) {
    if (Status saved = core.inventory.save(); !saved.ok())
        core.status = saved.error();
}

} // namespace cv::gui::parts_list
