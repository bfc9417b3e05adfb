#pragma once
// Design-rule sets: the layout's own set ("home", made from its settings),
// the three shipped sets, the user's own sets in `<config>/rules` and the
// car-system set that is checked beside the railway set wherever a plan has
// a car-system guide. The shipped sets are parsed once per process; the
// user's folder is listed on every request but its files are read again only
// when the listing (paths, modification times, sizes) changed.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/layout/track.hpp"

namespace cv {
struct Layout;
}

namespace cv::edit::drc {

// Stored by name; a name this version does not know reads as `unknown` and
// is written back as "unknown", so a newer file still loads.
enum class RuleKind : std::uint8_t {
    min_radius,
    max_grade,
    min_vertical_radius,
    clearance,
    straight_between_reverse_curves,
    track_spacing,
    board_edge,
    transition_curves,
    turnouts_level,
    turnouts_across_joints,
    open_ends,
    end_plates,
    turnout_angle,
    lineside_clearance,
    useful_length,
    vehicle_radius,
    car_radius,
    car_grade,
    car_passing,
    unknown,
};
inline constexpr std::size_t kRuleKindCount = 20;

std::string_view kind_name(RuleKind k);
// The report's title of a kind ("Smallest radius").
std::string_view kind_title(RuleKind k);
// `unknown` for a name not in the table.
RuleKind kind_from_name(std::string_view name);

enum class RuleSeverity : std::uint8_t { error, warning, note };
std::string_view severity_name(RuleSeverity s);

struct Rule {
    RuleKind kind = RuleKind::unknown;
    RuleSeverity severity = RuleSeverity::warning;
    std::string source{}; // standard, clause, year
    std::vector<TrackClass> classes{}; // empty: every class but tram
    std::optional<double> value{};   // mm, % or degrees, after the kind
    std::optional<std::array<double, 3>> per_group{}; // wagon groups A, B, C
    bool in_gauges = false; // value, per_group and narrow are multiples of the gauge
    std::optional<double> station{}; // track spacing in stations
    bool curves_nem112 = false;
    std::optional<double> narrow{}; // the limit on narrow gauge
    bool nem = false;             // value (and station) come from the NEM tables
    bool operator==(const Rule &) const = default;

    // The rule with its NEM values for scale 1:`scale`; a rule without
    // `nem` (or of a kind without NEM values) comes back unchanged.
    Rule for_scale(double scale) const;
    // With an empty class list every class but tram; an edge without class is main.
    bool covers_class(std::optional<TrackClass> c) const;
    // The limit for a piece: `narrow` on narrow gauge when set, else the
    // group's entry, else `value`; times `gauge` with `in_gauges`.
    std::optional<double> limit_for(char32_t group, double gauge, bool narrow_gauge) const;
    // The limit as the user reads it ("355 mm (21.5 G), group A").
    std::string limit_text(char32_t group, double gauge) const;
};

struct RuleSet {
    std::uint32_t format_version = 1;
    std::string id{};
    std::string name{};
    std::string description{};
    std::optional<char32_t> wagon_group{};
    std::vector<Rule> rules{};
    bool operator==(const RuleSet &) const = default;

    // Keys in any order, unknown keys ignored; errors carry " at line L column C".
    [[nodiscard]] static Result<RuleSet> from_json(std::string_view text);
    // Two-space indentation, declaration order, empty and false fields left
    // out; no final line feed.
    std::string to_json() const;
    // `to_json` with one final line feed: what an exported file holds.
    std::string export_text() const;
};

// B gives 1, C 2, anything else 0; lower case counts as upper case.
std::size_t group_index(char32_t group);
// a-z as A-Z.
char32_t upper_group(char32_t group);

// "nem", "fremo-h0", "maerklin-3rail", in this order.
std::vector<RuleSet> builtin_rule_sets();
RuleSet home_rule_set(const Layout &l);
// The user's sets in `folder` (files ending ".cv-rules.json"), by name;
// unreadable, invalid and over-large files are left out.
std::vector<RuleSet> user_rule_sets_in(const std::optional<std::filesystem::path> &folder);
// `<config>/rules`, none without a configuration directory.
std::optional<std::filesystem::path> own_rules_dir();
// Home, the shipped sets, then the user's.
std::vector<RuleSet> rule_sets(const Layout &l);
// None, "" and "home" give the layout's own set, and so does an id no set has.
RuleSet rule_set_by_id(const Layout &l, const std::optional<std::string> &id);
// The user's "car-system" set that sorts first by name, else the shipped one.
RuleSet car_rule_set();

// An own-set id for `name`: lower case, umlauts spelled out, every other
// non-alphanumeric character a "-", never a shipped id or "home"; with
// `unique`, also none of the own sets' ids.
std::string own_set_id(std::string_view name, bool unique);
// Writes `<folder>/<id>.cv-rules.json` (atomically) and empties the cache.
[[nodiscard]] Result<std::filesystem::path> save_rule_set_in(const std::optional<std::filesystem::path> &folder,
                                                             const RuleSet &set);
[[nodiscard]] Result<std::filesystem::path> save_rule_set(const RuleSet &set);
// Reads `text` as a rule set and saves it under an own-set id made from its id
// (or its name); the set as saved.
[[nodiscard]] Result<RuleSet> import_rule_set(std::string_view text);

} // namespace cv::edit::drc
