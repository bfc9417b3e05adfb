#pragma once
// The design rules window's decisions: the texts and colours of a rule's
// row, which rule a value row edits, the verdict, and the import and export
// of rule sets. The window itself is drawn in ui/windows/rules_window.cpp.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/desktop/platform.hpp"
#include "cv/edit/drc.hpp"
#include "cv/edit/rules.hpp"

namespace cv {
struct Module;
struct Turnout;
}

namespace cv::edit {
struct EditCommand;
}

namespace cv::gui {
class Editor;
}

namespace cv::gui::rules {

namespace drc = edit::drc;

// Where a finding or the verdict stands; the window's colour for it.
enum class RowStatus : std::uint8_t { ok, warn, bad, note };

// False for "home" and the shipped sets' ids, true for every other id.
bool is_own_rule_set(std::string_view id);
// "Automatic" for none, else "Group <letter>".
std::string wagon_group_label(std::optional<char32_t> group);
// "rules-group-from-…" of the check's `group_from`, translated.
std::string group_from_text(std::string_view from);

// The row's header: the count of findings (or "✔"), two blanks, the
// rule's title, its track classes in parentheses, its scope in brackets
// unless it is "layout", then " — " and the limit when there is one.
std::string rule_header(const drc::RuleResult &r);
// ok without findings, else by the rule's severity.
RowStatus rule_status(const drc::RuleResult &r);
// The verdict line's text and status: passed when no error or warning
// rule has a finding, else the counts of both.
std::pair<std::string, RowStatus> verdict(const drc::GroupResult &g);

// The unit after a rule's value: "%", "°", "mm" or none.
std::string_view kind_unit(drc::RuleKind kind);
// `Rule::limit_text` in the user's language, with its decimal sign:
// "355 mm (21,5 G), Gruppe A; Schmalspur 15 G".
std::string rule_limit_text(const drc::Rule &r, char32_t group, double gauge);
// A set's name as shown: the layout's own set's and the shipped sets' in
// the user's language, any other as its file has it.
std::string rule_set_name(std::string_view id, std::string_view name);

// The position in `chosen`'s rules that the value row of result `r`
// edits: only for an own set, a rule of the layout's scope with one value
// (not per wagon group), and a position the set has.
std::optional<std::size_t> value_rule(const drc::RuleResult &r, const drc::RuleSet &chosen);
// The value typed for the rule at `k`; a rule whose values came from the
// NEM tables keeps the station value shown and no longer follows the tables.
void set_rule_value(drc::RuleSet &set, std::size_t k, const drc::Rule &shown, double value);

// The first 200 findings are listed; the header still counts them all.
inline constexpr std::size_t kListedViolations = 200;

// The set the window shows as chosen: the one of `sets` with the layout's
// id, else the layout's own set (the first of `sets`).
drc::RuleSet chosen_set(const std::vector<drc::RuleSet> &sets,
                        const std::optional<std::string> &id);
// The layout's own set ("home") and the shipped sets in the user's
// language: their names, texts and where their rules come from. The
// user's own sets are shown as their files have them.
drc::RuleSet shown_rule_set(drc::RuleSet set);
std::vector<drc::RuleSet> shown_rule_sets(std::vector<drc::RuleSet> sets);
// What choosing set `id` writes into the settings: none for "home".
std::optional<std::string> rule_set_setting(const std::string &id);

// The closed text of a module's rule set chooser: the name of the set whose
// id is the module's `rule_set`, else "The layout's rules" (also for an id
// no set has any more).
std::string module_rule_set_text(const Module &module, const std::vector<drc::RuleSet> &sets);
// The edit that gives `module` the rule set `choice` (none: the layout's),
// or none when that is its set already.
std::optional<edit::EditCommand> module_rule_set_edit(const Module &module,
                                                      const std::optional<std::string> &choice);

// The plan's rule set written to a file the user picks.
void export_rule_set(Editor &ed);
// The design-rule check of the plan, run again only after a change.
const drc::GroupResult &rules_result(Editor &ed);
// A rule set file read, saved as an own set and chosen for the plan.
void import_rules(Editor &ed);
void import_rules_file(Editor &ed, const Path &path);
// A rule set's file text taken as an own set, and a set chosen for the plan.
void take_rules_text(Editor &ed, const std::string &text);
void use_rule_set(Editor &ed, const drc::RuleSet &imported);

// The ports table's texts, untranslated: the heading ("position", "leg",
// "port n (addr a)" per port), then one row per position with " (default)"
// after the default one's name, its leg's name and "Green" or "Red" per port.
std::vector<std::vector<std::string>> ports_table(const Turnout &turnout);

// The shortcut list: (message key, key text) of each action's first
// binding in table order, then the two pointer gestures (their key-text
// message keys in place of a key text).
struct ShortcutRow {
    std::string action;
    std::string keys;
    bool gesture = false; // `keys` is a message key
};
std::vector<ShortcutRow> shortcut_rows();

} // namespace cv::gui::rules
