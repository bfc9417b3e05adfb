#pragma once
// The parts list of a layout: track pieces, flexible track, kits, signals,
// catenary parts and ballast, with what an inventory says is owned; its CSV
// and shopping texts, and the comparison with a pasted reference list.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cv/layout/settings.hpp"

namespace cv {
struct Layout;
namespace tracklib {
class Library;
}

namespace edit {

struct Inventory;

struct PartsRow {
    std::string system; // a track system, "?", a kit maker, "Signals", "Ballast", a catenary label
    std::string part_no;
    std::string name;
    std::uint64_t count = 0;        // pieces; grams for ballast
    std::optional<double> flex_mm{}; // flexible track only: the total length
    std::uint32_t owned = 0;
    std::optional<double> price{};
    bool closure = false; // pieces that close a gap, listed apart
    bool operator==(const PartsRow &) const = default;

    std::uint64_t missing() const { return count > owned ? count - owned : 0; }
    // Keys "system", "part_no", "name", "count", "flex_mm" (when set),
    // "owned", "price" (when set), "closure" (when true).
    std::string to_json(bool pretty = false) const;
};

// Which edges count: all, one level (source plan and layer), or a selection.
struct PartsFilter {
    struct Level {
        std::string plan;
        std::string layer;
    };
    std::variant<std::monostate, Level, std::set<std::string>> which{};
    bool passes(const struct Edge &e) const;
};

struct ReferenceListParse {
    std::vector<RefPart> parts;
    std::vector<std::string> bad_lines;
    bool operator==(const ReferenceListParse &) const = default;
};

struct PartsDifference {
    std::string part_no;
    std::string name;
    std::uint64_t plan = 0;
    std::uint64_t reference = 0;
    bool operator==(const PartsDifference &) const = default;
    std::string to_json(bool pretty = false) const;
};

namespace parts {

std::vector<PartsRow> bill_of_materials(const Layout &l, const tracklib::Library &lib, const PartsFilter &filter,
                                        const Inventory &inventory);
// "system;part;name;count;owned;missing;price", cells quoted where needed.
std::string bill_of_materials_csv(const std::vector<PartsRow> &rows);
// The same columns with the name and price cells written by `name` and
// `price`: the editor's file, in the user's language.
struct CsvCells {
    std::function<std::string(const PartsRow &)> name;
    std::function<std::string(double)> price;
};
std::string bill_of_materials_csv(const std::vector<PartsRow> &rows, const CsvCells &cells);
std::vector<PartsRow> shopping_rows(const std::vector<PartsRow> &rows);
// "<missing> × <part_no> <name>" per row.
std::string shopping_list_text(const std::vector<PartsRow> &rows);
std::string reference_list_text(const std::vector<RefPart> &parts);
ReferenceListParse parse_reference_list(std::string_view text, const tracklib::Library &lib);
// The number a part is compared under (`same_as` followed) and its name.
std::pair<std::string, std::string> canonical_part(const std::vector<std::string> &systems,
                                                   const tracklib::Library &lib, std::string_view part_no);
std::vector<PartsDifference> reference_differences(const Layout &l, const tracklib::Library &lib,
                                                   const std::vector<PartsRow> &rows);

} // namespace parts
} // namespace edit
} // namespace cv
