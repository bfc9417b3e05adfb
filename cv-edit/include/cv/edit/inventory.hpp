#pragma once
// The user's parts inventories: the own one in `<config>/inventory.json` and
// named ones in `<config>/inventories/<key>.json`. An inventory in memory is
// a plain value; the caller changes it with `set` and saves it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/base/result.hpp"

namespace cv::tracklib {
class Library;
}

namespace cv::edit {

struct InventoryItem {
    std::string system; // as the parts list's system column: a track system, a kit maker, "Signals" ...
    std::string part_no;
    std::uint32_t owned = 0; // pieces; grams for "Ballast"
    std::optional<double> price{}; // unit price in the inventory's currency
    bool operator==(const InventoryItem &) const = default;
};

struct InventorySummary {
    std::string key;
    std::string name;
    std::size_t count = 0;
    bool operator==(const InventorySummary &) const = default;
};

struct Inventory {
    std::uint32_t format_version = 1;
    std::string name{};
    std::string currency{};
    std::vector<InventoryItem> items{};
    // Not in the file: empty for the own inventory, else the file's name
    // without ".json"; what the layout settings' "inventory" holds.
    std::string key{};
    std::optional<std::filesystem::path> path{};
    // Why the file at `path` could not be loaded; `save` refuses to replace
    // a file it could not read.
    std::optional<std::string> load_error{};
    bool operator==(const Inventory &) const = default;

    [[nodiscard]] static Result<Inventory> from_json(std::string_view text);
    // Two-space indentation, one final line feed.
    std::string to_json() const;

    // None without a configuration directory. A key must be a plain file
    // name: no separators, NUL, "..", nor a leading ".".
    [[nodiscard]] static Result<std::optional<std::filesystem::path>> path_for(std::string_view key);
    static std::optional<std::filesystem::path> default_path();
    [[nodiscard]] static Result<Inventory> read_file(const std::filesystem::path &path);
    // An empty inventory when there is no file; never fails.
    static Inventory load_or_default(std::string_view key);
    static Inventory load_own();
    // Replaces the file atomically, creating its folder.
    [[nodiscard]] Status save() const;
    // The own inventory first, then the named ones by lower-cased name.
    static std::vector<InventorySummary> list_all();
    // Stores `inv` under a new key made from `name`.
    [[nodiscard]] static Result<Inventory> create_named(Inventory inv, std::string_view name);
    [[nodiscard]] static Status remove(std::string_view key);

    std::pair<std::uint32_t, std::optional<double>> get(std::string_view system, std::string_view part_no) const;
    // Sets the first matching item (or appends one); then drops every item
    // owned 0 without a price.
    void set(std::string_view system, std::string_view part_no, std::uint32_t owned, std::optional<double> price);
    std::vector<std::string> owned_parts(std::string_view system) const;
    // "system;part;owned;price", cells quoted where they hold a ";", a quote or a line break.
    std::string to_csv() const;
    // An inventory file or a CSV table with a header naming its columns.
    [[nodiscard]] static Result<Inventory> import(std::string_view text);
};

// An imported inventory's systems in the library's own names: an item that
// names a track system as the editor shows it ("Märklin H0 C", the palette's
// tab) takes the system's name ("Maerklin H0 C"), so that the parts list
// finds it; items that then name one part are added up. Gives the systems
// of the items that name nothing a parts list holds (no track system, kit
// maker, "Signals", "Ballast" nor catenary), sorted, each once.
std::vector<std::string> use_library_names(Inventory &inv, const tracklib::Library &lib);

// One CSV cell: quoted (quotes doubled) when it holds ";", a double quote, CR or LF.
std::string csv_cell(std::string_view text);

} // namespace cv::edit
