/*
 * Reads, writes, lists and converts inventories, which hold parts by system and part number with a
 * count owned and an optional price. A key leads through `path_for` to a file, `read_file` and
 * `from_json`; `load_or_default` keeps a failure in `load_error`, and `save` then refuses, so a
 * file that could not be read is not replaced by an empty one. `import` takes JSON or CSV text and
 * merges CSV rows through `get` and `set`. `csv_cell` and `csv_records` share the quoting and the
 * apostrophe guard, so a change to one needs the other. `use_library_names` rebuilds the items the
 * same way under the library's spelling.
 */
#include "cv/edit/inventory.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <tuple>

#include <fmt/format.h>

#include "cv/base/atomic_file.hpp"
#include "cv/base/file_names.hpp"
#include "cv/base/read_file.hpp"
#include "cv/base/text.hpp"
#include "cv/base/unicode_case.hpp"
#include "cv/base/utf8.hpp"
#include "cv/json/record.hpp"
#include "cv/tracklib/config_dir.hpp"
#include "cv/tracklib/kits.hpp"
#include "cv/tracklib/library.hpp"
#include "cv/tracklib/scales.hpp"
#include "unicode_text.hpp"

namespace cv::json {

template <> struct Record<edit::InventoryItem> {
    using S = edit::InventoryItem;
    static constexpr std::string_view name = "InventoryItem";
    static constexpr std::tuple fields{
        req("system", &S::system),
        req("part_no", &S::part_no),
        opt("owned", &S::owned),
        opt("price", &S::price, Omit::Absent),
    };
};

template <> struct Record<edit::Inventory> {
    using S = edit::Inventory;
    static constexpr std::string_view name = "Inventory";
    static constexpr std::tuple fields{
        req("format_version", &S::format_version),
        opt("name", &S::name, Omit::Empty),
        opt("currency", &S::currency, Omit::Empty),
        opt("items", &S::items),
    };
    // These three describe where an inventory came from, not what it holds: `load_or_default` and
    // `create_named` set them after the content is there.
    static constexpr std::tuple not_written{&S::key, &S::path, &S::load_error};
};

} // namespace cv::json

namespace cv::edit {

namespace {

// Inventory files and CSV imports larger than this are not read.
constexpr std::uintmax_t kMaxFile = 16u << 20;

// The key becomes a file name in `path_for`, so it must not leave the folder or name a hidden
// file. The empty key is valid and stands for the own inventory.
bool valid_key(std::string_view key) {
    if (key.empty())
        return true;
    if (key == "." || key == ".." || key.front() == '.')
        return false;
    // The length 3 is given because the set includes the NUL; a view made from the bare literal
    // would end before it.
    return key.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}


// Compares with the room left above `a`, as `a + b` itself could wrap: with `a` at 4294967290
// there is room for 5, so adding 10 gives 4294967295.
std::uint32_t add_saturating(std::uint32_t a, std::uint32_t b) {
    return b > UINT32_MAX - a ? UINT32_MAX : a + b;
}

// A price counts only when it is a finite number above 0.
std::optional<double> parse_price(std::string text) {
    if (text.empty())
        return std::nullopt;
    char *end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // The number must reach the end of the text, so "12x" gives no price; comparing with the size
    // also catches a NUL inside the text. `!(v > 0)` refuses zero and negative prices.
    if (end != text.c_str() + text.size() || !std::isfinite(v) || !(v > 0))
        return std::nullopt;
    return v;
}

std::string_view strip_quotes(std::string_view s) {
    while (!s.empty() && s.front() == '"')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == '"')
        s.remove_suffix(1);
    return s;
}

// The records of a CSV text, each a list of cells: a cell that begins with a
// double quote runs to its closing quote (doubled quotes inside stand for
// one, separators and line breaks inside belong to it), as `csv_cell`
// writes them; other cells are taken as they stand. A "\r" before a line
// break is dropped. Each cell is trimmed of white space; unquoted cells also
// lose stray quotes at their ends.
// The first characters that make a spreadsheet read a cell as a formula.
constexpr std::string_view kFormulaStarts = "=+-@";

bool formula_start(std::string_view t) {
    return !t.empty() && kFormulaStarts.find(t.front()) != std::string_view::npos;
}

// A text that `csv_cell` writes behind an apostrophe: one that starts like
// a formula, or with an apostrophe and then like a formula.
bool needs_guard(std::string_view t) {
    return formula_start(t) || (t.starts_with('\'') && formula_start(t.substr(1)));
}

// A cell as `csv_cell` wrote such a text.
bool formula_guarded(std::string_view t) {
    // The reader's counterpart of `needs_guard`: "'=A1" is taken as guarded and loses its
    // apostrophe, while "'tis" is kept whole because "tis" would not have been guarded.
    return t.starts_with('\'') && needs_guard(t.substr(1));
}

std::vector<std::vector<std::string>> csv_records(std::string_view text, char sep) {
    std::vector<std::vector<std::string>> out;
    std::vector<std::string> row;
    std::string cell;
    // `quoted` tells `end_cell` to leave the quotes of a properly quoted cell alone. `any` notes
    // that a quoted cell in the row had content, even mere spaces, so that the row is kept
    // although its cells trim to nothing.
    bool quoted = false, any = false;
    auto end_cell = [&] {
        std::string t(trim_unicode(cell));
        if (!quoted)
            t = std::string(strip_quotes(t));
        // Comes after the quotes are gone, since `csv_cell` adds the apostrophe first and the
        // quotes around it.
        if (formula_guarded(t))
            t.erase(0, 1);
        row.push_back(std::move(t));
        cell.clear();
        quoted = false;
    };
    auto end_row = [&] {
        end_cell();
        // A row of separators alone, such as ";;;", counts as blank as well as an empty line, so
        // neither reaches the caller.
        bool blank = std::all_of(row.begin(), row.end(), [](const std::string &c) { return c.empty(); }) && !any;
        if (!blank)
            out.push_back(std::move(row));
        // The row may just have been moved from; clearing gives it a known state for the next one.
        row.clear();
        any = false;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        // A quote opens a quoted cell only when nothing but white space precedes it; one in the
        // middle of a cell, as in 5"x, is an ordinary character.
        if (c == '"' && trim_unicode(cell).empty() && !quoted) {
            // A quoted cell: up to the closing quote.
            std::string inner;
            std::size_t j = i + 1;
            bool closed = false;
            while (j < text.size()) {
                if (text[j] == '"') {
                    if (j + 1 < text.size() && text[j + 1] == '"') {
                        inner += '"';
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                inner += text[j++];
            }
            if (!closed) {
                // Without a closing quote the scan has run to the end of the text, so everything
                // from the opening quote on, separators and line breaks included, becomes this one
                // cell and the outer loop ends.
                cell += text.substr(i, j - i);
                i = j;
                continue;
            }
            cell = inner;
            quoted = true;
            any = any || !inner.empty();
            // Anything after the closing quote up to the separator is dropped.
            while (j < text.size() && text[j] != sep && text[j] != '\n')
                ++j;
            // Stops on the separator or line break instead of past it, so the main loop ends the
            // cell or the row in the usual way.
            i = j;
            continue;
        }
        if (c == sep) {
            end_cell();
            ++i;
            continue;
        }
        if (c == '\n') {
            if (!cell.empty() && cell.back() == '\r')
                cell.pop_back();
            end_row();
            ++i;
            continue;
        }
        if (!quoted)
            cell += c;
        ++i;
    }
    if (!cell.empty() && cell.back() == '\r')
        cell.pop_back();
    // Ends a last row that has no line break. After a final line break this row is a single empty
    // cell and is dropped as blank.
    end_row();
    return out;
}

} // namespace

std::string csv_cell(std::string_view raw) {
    // A spreadsheet runs a cell that starts with one of these as a formula;
    // the apostrophe keeps it text and the reader drops it again (so a
    // text that starts with an apostrophe and such a character gets one more).
    std::string guarded;
    if (needs_guard(raw))
        guarded = "'" + std::string(raw);
    const std::string_view text = guarded.empty() ? raw : std::string_view(guarded);
    // Only the semicolon counts as a separator here because `to_csv` writes no other; tabs and
    // commas may stand in a bare cell.
    if (text.find_first_of(";\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

Result<Inventory> Inventory::from_json(std::string_view text) { return json::from_text<Inventory>(text); }

std::string Inventory::to_json() const { return json::to_text(*this) + "\n"; }

// Has three outcomes: an error for a bad key, an empty optional when there is no config directory,
// else the path. The empty key gives "inventory.json"; "attic" gives "inventories/attic.json".
Result<std::optional<std::filesystem::path>> Inventory::path_for(std::string_view key) {
    if (!valid_key(key))
        return fail(utf8::replace_invalid(key) + " is not an inventory name");
    auto dir = tracklib::config_dir();
    if (!dir)
        return std::optional<std::filesystem::path>{};
    if (key.empty())
        return std::optional<std::filesystem::path>{*dir / "inventory.json"};
    return std::optional<std::filesystem::path>{*dir / "inventories" / (std::string(key) + ".json")};
}

// The result is read without a check because the empty key is always valid, so `path_for` cannot
// fail for it.
std::optional<std::filesystem::path> Inventory::default_path() { return *path_for(""); }

Result<Inventory> Inventory::read_file(const std::filesystem::path &path) {
    auto text = cv::read_file(path, FileLimit{kMaxFile, "an inventory"});
    if (!text.ok())
        return text.take_error();
    if (!utf8::valid(*text))
        return fail(path_text(path) + " is not UTF-8 text");
    return from_json(*text);
}

// Does not report failure through its return type: a bad key or an unreadable file gives an empty
// inventory with `load_error` set, which callers must look at to tell it from a new one.
Inventory Inventory::load_or_default(std::string_view key) {
    Inventory inv;
    inv.key = std::string(key);
    auto path = path_for(key);
    if (!path.ok()) {
        inv.load_error = path.error();
        return inv;
    }
    inv.path = *path;
    if (!inv.path)
        return inv;
    std::error_code ec;
    // No file yet is not an error; the path is already set, so a later `save` creates the file
    // there.
    if (!std::filesystem::exists(*inv.path, ec))
        return inv;
    auto read = read_file(*inv.path);
    if (!read.ok()) {
        inv.load_error = read.error();
        return inv;
    }
    Inventory out = std::move(*read);
    // The content read replaces everything, so the path and key worked out above have to be put
    // back.
    out.format_version = 1;
    out.path = inv.path;
    out.key = inv.key;
    return out;
}

Inventory Inventory::load_own() { return load_or_default(""); }

Status Inventory::save() const {
    if (!valid_key(key))
        return fail(utf8::replace_invalid(key) + " is not an inventory name");
    // The items in memory are not those of the file on disk in this case, and writing them would
    // destroy it.
    if (load_error)
        return fail(fmt::format("inventory {} could not be read: {}", key.empty() ? "inventory.json" : key,
                                *load_error));
    // A path set on the object wins over the one its key would give; the key is looked up only
    // when no path is set.
    std::optional<std::filesystem::path> target = path;
    if (!target) {
        auto p = path_for(key);
        if (!p.ok())
            return p.take_error();
        target = *p;
    }
    if (!target)
        return fail("no config directory");
    std::error_code ec;
    std::filesystem::create_directories(target->parent_path(), ec);
    if (ec)
        return fail(ec.message());
    // `save` is const, so the version is set on a copy.
    Inventory written = *this;
    written.format_version = 1;
    return write_atomic(*target, written.to_json());
}

// The own inventory comes first with an empty key and is listed even when its file is missing or
// unreadable, then with no items. Named files that cannot be read are left out.
std::vector<InventorySummary> Inventory::list_all() {
    std::vector<InventorySummary> out;
    Inventory own = load_own();
    out.push_back({"", own.name, own.items.size()});
    auto dir = tracklib::config_dir();
    if (!dir)
        return out;
    std::vector<InventorySummary> named;
    std::error_code ec;
    // A missing folder sets `ec` here and leaves the own inventory as the only entry.
    std::filesystem::directory_iterator it(*dir / "inventories", ec);
    if (!ec)
        for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
            if (ec)
                break;
            const std::filesystem::path &p = it->path();
            if (p.extension() != ".json")
                continue;
            auto inv = read_file(p);
            if (!inv.ok())
                continue;
            std::string k = utf8::replace_invalid(p.stem().string());
            named.push_back({k, inv->name.empty() ? k : inv->name, inv->items.size()});
        }
    // Sorts without regard to case; names alike in that sense stay in the order the directory gave
    // them.
    std::stable_sort(named.begin(), named.end(), [](const InventorySummary &a, const InventorySummary &b) {
        return lower_unicode(a.name) < lower_unicode(b.name);
    });
    out.insert(out.end(), named.begin(), named.end());
    return out;
}

Result<Inventory> Inventory::create_named(Inventory inv, std::string_view name) {
    auto dir = tracklib::config_dir();
    if (!dir)
        return fail("no config directory");
    std::string display(trim_unicode(name));
    std::string lowered = lower_unicode(display);
    // Built from letters and digits, with each run of other characters between them turned into
    // one hyphen: "Attic / Box 2" becomes "attic-box-2". With no dot, slash or leading hyphen it
    // passes `valid_key` in `save`.
    std::string slug;
    for (std::size_t i = 0; i < lowered.size();) {
        utf8::Decoded d = utf8::decode(lowered, i);
        // At least one byte is taken, so the loop moves on even where `decode` reports a length of
        // 0.
        std::size_t n = std::max<std::size_t>(d.length, 1);
        if (d.length > 0 && edit::uni::is_alnum(d.code_point))
            slug += lowered.substr(i, n);
        else if (!slug.empty() && slug.back() != '-')
            slug += '-';
        i += n;
    }
    while (!slug.empty() && slug.back() == '-')
        slug.pop_back();
    // A name of punctuation alone leaves nothing to build a file name from.
    if (slug.empty())
        slug = "inventory";
    std::filesystem::path folder = *dir / "inventories";
    std::string candidate = slug;
    for (unsigned n = 2;; ++n) {
        std::error_code ec;
        // Looks at the entry itself and not at a link's target, so a link that leads nowhere still
        // counts as taken. A taken "attic" is followed by "attic-2", then "attic-3".
        if (!std::filesystem::exists(std::filesystem::symlink_status(folder / (candidate + ".json"), ec)))
            break;
        candidate = slug + "-" + std::to_string(n);
    }
    inv.name = display;
    inv.format_version = 1;
    inv.path = folder / (candidate + ".json");
    inv.key = candidate;
    // The inventory passed in may carry an error from its former file; `save` would refuse because
    // of it, though the target is a new file.
    inv.load_error.reset();
    CV_TRY(inv.save());
    return inv;
}

Status Inventory::remove(std::string_view key) {
    if (key.empty())
        return fail("the own inventory cannot be deleted");
    auto path = path_for(key);
    if (!path.ok())
        return path.take_error();
    if (!*path)
        return fail("no config directory");
    std::error_code ec;
    // `remove` returns false both on an error and when there was no file; only the first sets
    // `ec`, so the second gets its message here.
    if (!std::filesystem::remove(**path, ec))
        return fail(ec ? ec.message() : std::make_error_code(std::errc::no_such_file_or_directory).message());
    return {};
}

// Matches both names exactly, case included. A part not listed reads as 0 owned without a price,
// the same as one that `set` has dropped.
std::pair<std::uint32_t, std::optional<double>> Inventory::get(std::string_view system,
                                                               std::string_view part_no) const {
    for (const InventoryItem &i : items)
        if (i.system == system && i.part_no == part_no)
            return {i.owned, i.price};
    return {0, std::nullopt};
}

void Inventory::set(std::string_view system, std::string_view part_no, std::uint32_t owned,
                    std::optional<double> price) {
    auto it = std::find_if(items.begin(), items.end(),
                           [&](const InventoryItem &i) { return i.system == system && i.part_no == part_no; });
    if (it != items.end()) {
        it->owned = owned;
        it->price = price;
    } else {
        items.push_back(InventoryItem{std::string(system), std::string(part_no), owned, price});
    }
    // An item with neither count nor price says nothing, so setting both to nothing deletes the
    // part; 0 owned with a price stays. The sweep covers the whole list, not just the part being
    // set.
    std::erase_if(items, [](const InventoryItem &i) { return i.owned == 0 && !i.price; });
}

std::vector<std::string> Inventory::owned_parts(std::string_view system) const {
    std::vector<std::string> out;
    for (const InventoryItem &i : items)
        if (i.system == system && i.owned > 0)
            out.push_back(i.part_no);
    return out;
}

std::string Inventory::to_csv() const {
    std::string out = "system;part;owned;price\n";
    for (const InventoryItem &i : items) {
        out += csv_cell(i.system) + ";" + csv_cell(i.part_no) + ";" + std::to_string(i.owned) + ";";
        // Without a price the cell stays empty, which `parse_price` reads back as none.
        if (i.price)
            out += fmt::format("{:.2f}", *i.price);
        out += "\n";
    }
    return out;
}

Result<Inventory> Inventory::import(std::string_view text) {
    while (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::string_view rest = text;
    {
        std::string_view t = trim_unicode(rest);
        // Drops only the leading white space, by the distance from the start of `rest` to the
        // trimmed view, which points into the same text.
        rest = rest.substr(static_cast<std::size_t>(t.data() - rest.data()));
    }
    if (!rest.empty() && rest.front() == '{') {
        auto inv = from_json(rest);
        if (!inv.ok())
            return inv.take_error();
        // Items that lack a name are dropped, as CSV rows without one are below.
        std::erase_if(inv->items, [](const InventoryItem &i) { return i.system.empty() || i.part_no.empty(); });
        return inv;
    }
    // The header line chooses the separator.
    std::size_t start = 0;
    std::string_view header;
    // Skips blank lines before the header. `start` stays on the header line, as the records are
    // read from there.
    while (start <= text.size()) {
        std::size_t nl = text.find('\n', start);
        std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (!trim_unicode(line).empty()) {
            header = line;
            break;
        }
        if (nl == std::string_view::npos)
            return fail("empty file");
        start = nl + 1;
    }
    if (header.empty())
        return fail("empty file");
    std::size_t semis = std::count(header.begin(), header.end(), ';');
    std::size_t tabs = std::count(header.begin(), header.end(), '\t');
    std::size_t commas = std::count(header.begin(), header.end(), ',');
    char sep = ',';
    // The semicolon must outnumber both others; "system;part;owned;price" has three against none.
    // A tie between semicolons and commas goes to the comma, one between tabs and semicolons to
    // the tab if commas are fewer.
    if (semis > tabs && semis > commas)
        sep = ';';
    else if (tabs > commas && tabs >= semis)
        sep = '\t';

    auto records = csv_records(text.substr(start), sep);
    if (records.empty())
        return fail("empty file");
    // Returns the leftmost column whose heading is among the names, compared in lower case; the
    // order of the names does not matter.
    auto find = [&](std::initializer_list<std::string_view> names) -> std::optional<std::size_t> {
        const auto &h = records.front();
        for (std::size_t i = 0; i < h.size(); ++i) {
            std::string cell = lower_unicode(h[i]);
            for (std::string_view n : names)
                if (cell == n)
                    return i;
        }
        return std::nullopt;
    };
    auto sys_col = find({"system"});
    auto part_col = find({"part_no", "part no", "article", "part"});
    auto owned_col = find({"quantity", "owned", "count"});
    auto price_col = find({"price"});
    if (!sys_col || !part_col)
        return fail("the first line must name the columns system and part");

    Inventory inv;
    for (std::size_t r = 1; r < records.size(); ++r) {
        const auto &row = records[r];
        auto field = [&](std::optional<std::size_t> col) -> std::string {
            // A row may be shorter than the header, and a column may be missing altogether; both
            // read as an empty cell.
            return col && *col < row.size() ? row[*col] : std::string();
        };
        std::string system = field(sys_col), part = field(part_col);
        if (system.empty() || part.empty())
            continue;
        // A count that is missing or cannot be read becomes 0; the row can still bring in a price.
        std::uint32_t owned = edit::uni::parse_count(field(owned_col)).value_or(0);
        std::string price_text = field(price_col);
        // Where the comma does not separate cells it is taken as the decimal mark, so "12,50"
        // becomes 12.50.
        for (char &c : price_text)
            if (sep == ',' ? c == ' ' : c == ',')
                c = '.';
        std::optional<double> price = parse_price(price_text);
        // Rows for the same part add up: counts of 2 and 3 give 5. A later price replaces the
        // earlier one, a missing price leaves it.
        auto [had, had_price] = inv.get(system, part);
        inv.set(system, part, add_saturating(had, owned), price ? price : had_price);
    }
    return inv;
}

std::vector<std::string> use_library_names(Inventory &inv, const tracklib::Library &lib) {
    // An exact name wins; otherwise the first system in library order that matches after trimming,
    // by its own or its display name without regard to case.
    const auto library_name = [&](const std::string &system) -> std::optional<std::string> {
        if (lib.system(system))
            return system;
        const std::string_view trimmed = trim_unicode(system);
        const std::string folded = lower_unicode(trimmed);
        for (const tracklib::SystemFile &s : lib.systems())
            if (s.system == trimmed || lower_unicode(tracklib::display_system_name(s.system)) == folded ||
                lower_unicode(s.system) == folded)
                return s.system;
        return std::nullopt;
    };
    const auto kit_maker = [&](std::string_view system) {
        for (const tracklib::KitFile *f : tracklib::KitCatalogue::global().all_kit_files())
            if (lower_unicode(f->maker) == lower_unicode(system))
                return true;
        return false;
    };
    std::vector<std::string> unknown;
    // The list is emptied and filled again through `set`, so items whose systems now share one
    // name are merged: 2 of a part under "abc" and 3 under "ABC" become 5 if the library knows
    // both as one.
    std::vector<InventoryItem> items = std::move(inv.items);
    inv.items.clear();
    for (InventoryItem &i : items) {
        if (std::optional<std::string> name = library_name(i.system))
            i.system = std::move(*name);
        else if (i.system != "Signals" && i.system != "Ballast" && !i.system.starts_with("Catenary") &&
                 !kit_maker(i.system))
            unknown.push_back(i.system);
        const auto [had, had_price] = inv.get(i.system, i.part_no);
        inv.set(i.system, i.part_no, add_saturating(had, i.owned), i.price ? i.price : had_price);
    }
    // One entry was added per item, so a system with several parts occurs several times until it
    // is sorted and made unique.
    std::sort(unknown.begin(), unknown.end());
    unknown.erase(std::unique(unknown.begin(), unknown.end()), unknown.end());
    return unknown;
}

} // namespace cv::edit
