#pragma once
// Texts the panels make from numbers and records: the number of a drag
// value, an event's argument, identifiers from names, the recent-files
// menu, section addresses, message arguments, checklist lines and the part
// numbers in use. Numbers carry the current language's decimal sign.

#include <cstddef>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/json/value.hpp"
#include "cv/layout/issue.hpp"
#include "cv/layout/layout.hpp"

namespace cv::tracklib {
struct Kit;
struct SystemFile;
}

namespace cv::gui {

// The shortest text with `min_decimals` to `max_decimals` decimals (the end
// capped at 16) that reads back as the value at 32-bit precision, else the
// text with the most decimals.
std::string drag_value_text(double value, std::size_t min_decimals, std::size_t max_decimals);

// An event field's JSON value as message argument: integers in digits,
// other numbers with one decimal, strings bare, the rest as compact JSON.
std::string event_value_text(const json::Value &v);

// One character of `text` per character: ASCII letters and digits kept,
// every other character (a multibyte one counts once) as '-'.
void to_slug(std::string_view text, std::string &out);

std::vector<std::string> import_plan_names(std::span<const std::filesystem::path> plans);

struct RecentEntry {
    std::string label; // the file name, or the whole text without one
    std::string path;
};
std::vector<RecentEntry> recent_menu_entries(std::span<const std::string> recent);

// "s1 (12)", or "s2 (no address)" for a section without one or no section.
std::vector<std::string> section_address_labels(const Layout &layout,
                                                std::span<const std::string> ids);

// One text per element of a JSON array.
std::vector<std::string> json_list_text(const json::Value &values);

// A run's label ("<layer>, 1.73 m", `TrackRun::label`) with the length's
// decimal separator of the user's language.
std::string run_label_text(std::string_view label);

// The arguments as texts: numbers with the language's decimal separator,
// a run's label ("run") as `run_label_text` gives it.
std::vector<std::pair<std::string, std::string>> issue_arguments(const IssueArgs &args);

// The translation of `key` with its arguments, or `english` when the key is
// empty or no catalogue knows it. A translation is followed by " — " and
// the value of the first argument named "source".
std::string issue_text(std::string_view key, const IssueArgs &args, std::string_view english);
// A design rule's source as shown: those of the built-in sets and of the
// layout's own set in the user's language, a source of one's own as written.
std::string rule_source_text(std::string_view source);

// A kit's name in the user's language: the catalogue's English name in
// English where it has one, else the maker's own (German for the built-in
// kits).
std::string kit_name_text(const tracklib::Kit &kit);
// A kit's note in the user's language: the built-in catalogue's notes
// translated, any other note as written.
std::string kit_note_text(std::string_view note);

// A system's scale label (`tracklib::scale_label`) in the user's language:
// its gauge class translated, its numbers with the language's decimal sign.
std::string scale_label_text(const tracklib::SystemFile &s);

// "name a/b" per entry, in key order.
std::vector<std::string>
checklist_lines(const std::map<std::string, std::pair<std::size_t, std::size_t>> &entries);

// Each edge's source part number without surrounding white space, in edge order.
std::vector<std::string> used_part_numbers(const Layout &layout);

} // namespace cv::gui
