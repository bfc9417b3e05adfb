/*
 * Puts design rules and their check results into words, and edits, imports and exports rule sets.
 * A check is made by `rules_result` and kept for one layout revision; its results then pass
 * through `rule_header`, `rule_status` and `verdict` to become rows. An import goes from the file
 * dialog through `import_rules_file` to `use_rule_set`, which sets the layout's rule set, drops
 * the kept check and opens the rules window. The id "home" stands for a layout setting with no
 * rule set named, and `chosen_set` and `rule_set_setting` translate between the two.
 */
#include "app/windows/rule_sets.hpp"

#include "app/core/texts.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "app/core/editor.hpp"
#include "app/core/keys.hpp"
#include "app/inspector/panel_support.hpp"
#include "app/windows/window_id.hpp"
#include "cv/base/atomic_file.hpp"
#include "cv/base/read_file.hpp"
#include "cv/edit/command.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/control.hpp"
#include "cv/layout/module.hpp"

namespace cv::gui::rules {

namespace {

// The word is the tail of a text key, as in "class-siding", so it must stay as the translations
// spell it and is never shown itself.
std::string_view class_name(TrackClass c) {
    switch (c) {
    case TrackClass::main:
        return "main";
    case TrackClass::branch:
        return "branch";
    case TrackClass::station:
        return "station";
    case TrackClass::siding:
        return "siding";
    case TrackClass::hidden:
        return "hidden";
    case TrackClass::tram:
        return "tram";
    }
    return "main";
}

// One byte holds the letter, so a character outside ASCII shows as "?" instead of being cut to a
// wrong one.
std::string group_text(char32_t g) {
    return std::string(1, static_cast<char>(g < 0x80 ? g : U'?'));
}

// A multiple of the gauge, in the shortest digits that read back.
std::string gauges_text(double v) {
    return i18n::localize_decimal(fmt::format("{}", v)) + " G";
}

// "80" and "mm" give "80 mm", "9" and "°" give "9°", and a unitless number stays bare.
std::string with_unit(std::string number, std::string_view unit) {
    if (unit.empty())
        return number;
    return unit == "°" ? number + "°" : number + " " + std::string(unit);
}

// The shipped sets' names and texts in the user's language, by id and the
// name the shipped file gives (a set of one's own may take the car
// system's id, and keeps its own words).
struct ShippedSet {
    std::string_view id, name, name_key, text_key;
};
// The names must equal those in the shipped files to the letter, or `shipped` finds no match and
// the set shows untranslated.
constexpr ShippedSet kShippedSets[] = {
    {"nem", "NEM recommended", "rules-set-nem", "rules-set-nem-text"},
    {"fremo-h0", "FREMO H0", "rules-set-fremo-h0", "rules-set-fremo-h0-text"},
    {"maerklin-3rail", "Märklin / 3-rail club", "rules-set-maerklin-3rail",
     "rules-set-maerklin-3rail-text"},
    {"car-system", "Car system", "rules-set-car-system", "rules-set-car-system-text"},
};

const ShippedSet *shipped(std::string_view id, std::string_view name) {
    for (const ShippedSet &s : kShippedSets)
        if (s.id == id && s.name == name)
            return &s;
    return nullptr;
}

} // namespace

// Empty when the rule has no value, group table or narrow limit; `rule_header` then leaves out the
// dash. A group table wins over a single value, and the narrow limit is wrapped around whatever
// came before.
std::string rule_limit_text(const drc::Rule &r, char32_t group, double gauge) {
    const std::string_view unit = kind_unit(r.kind);
    const std::string letter = group_text(drc::upper_group(group));
    const auto of_group = [&](std::string limit) {
        return i18n::tr("rules-limit-group", {{"limit", std::move(limit)}, {"group", letter}});
    };
    const auto with_narrow = [&](std::string limit, std::string narrow) {
        return i18n::tr("rules-limit-narrow",
                        {{"limit", std::move(limit)}, {"narrow", std::move(narrow)}});
    };
    // Over several gauges the limits stay multiples of the gauge.
    if (r.in_gauges && !std::isfinite(gauge)) {
        std::string base;
        if (r.per_group)
            base = of_group(gauges_text((*r.per_group)[drc::group_index(group)]));
        else if (r.value)
            base = gauges_text(*r.value);
        // No millimetres can be worked out without one finite gauge, so both limits keep the "G"
        // form.
        return r.narrow ? with_narrow(std::move(base), gauges_text(*r.narrow)) : base;
    }
    std::string base;
    if (r.per_group) {
        const double entry = (*r.per_group)[drc::group_index(group)];
        // An entry of 2.5 gauges at a gauge of 16.5 mm is 41.25, shown as "41 mm (2.5 G)".
        base = with_unit(i18n::fmt_decimal(r.in_gauges ? entry * gauge : entry, 0), unit);
        if (r.in_gauges)
            base += " (" + gauges_text(entry) + ")";
        // Wrapped last, so that the group's text takes in the millimetres and the bracket
        // together.
        base = of_group(std::move(base));
    } else if (r.value) {
        const double v = r.in_gauges ? *r.value * gauge : *r.value;
        // Percentages keep one decimal, since a limit of 2.5 % would lose its half; millimetres
        // and degrees are rounded to whole numbers.
        base = with_unit(i18n::fmt_decimal(v, unit == "%" ? 1 : 0), unit);
        if (unit == "mm" && r.station)
            base = i18n::tr("rules-limit-stations",
                            {{"open", std::move(base)},
                             {"station", with_unit(i18n::fmt_decimal(*r.station, 0), unit)}});
        if (unit == "mm" && r.curves_nem112)
            base = i18n::tr("rules-limit-curves", {{"limit", std::move(base)}});
    }
    if (!r.narrow)
        return base;
    // A narrow limit given in gauges stays in gauges, even where the main limit was turned into
    // millimetres.
    return with_narrow(std::move(base), r.in_gauges
                                            ? gauges_text(*r.narrow)
                                            : with_unit(i18n::fmt_decimal(*r.narrow, 0), unit));
}

std::string rule_set_name(std::string_view id, std::string_view name) {
    if (id == "home")
        return i18n::tr("rules-home-name");
    if (const ShippedSet *s = shipped(id, name))
        return i18n::tr(s->name_key);
    return std::string(name);
}

// Own means neither "home" nor the id of a built-in set; `value_rule` lets values be edited in
// such sets alone.
bool is_own_rule_set(std::string_view id) {
    if (id == "home")
        return false;
    for (const drc::RuleSet &s : drc::builtin_rule_sets())
        if (s.id == id)
            return false;
    return true;
}

std::string wagon_group_label(std::optional<char32_t> group) {
    if (!group)
        return i18n::tr("rules-group-auto");
    return i18n::tr("rules-group-n", {{"group", group_text(*group)}});
}

// The argument is an internal word, not a text to show; one that is not listed reads as the
// default.
std::string group_from_text(std::string_view from) {
    if (from == "set")
        return i18n::tr("rules-group-from-set");
    if (from == "layout")
        return i18n::tr("rules-group-from-layout");
    if (from == "trains")
        return i18n::tr("rules-group-from-trains");
    return i18n::tr("rules-group-from-default");
}

// A rule with three violations reads "3  title (classes) [scope] — limit"; the classes, the scope
// and the limit drop out when there is nothing to say, and the scope "layout" counts as nothing.
std::string rule_header(const drc::RuleResult &r) {
    const std::string mark = r.violations.empty() ? "✔" : std::to_string(r.violations.size());
    std::string title = i18n::tr(fmt::format("rule-{}", drc::kind_name(r.rule.kind)));
    if (!r.rule.classes.empty()) {
        std::vector<std::string> names;
        for (TrackClass c : r.rule.classes)
            names.push_back(i18n::tr(fmt::format("class-{}", class_name(c))));
        title += fmt::format(" ({})", fmt::join(names, ", "));
    }
    // The car system's scope by its name in the interface, a module's by its own.
    if (r.scope == "car system")
        title += fmt::format(" [{}]", i18n::tr("car-run-title"));
    else if (r.scope != "layout")
        title += fmt::format(" [{}]", r.scope);
    const std::string limit = rule_limit_text(r.rule, r.limit_group, r.limit_gauge);
    return fmt::format("{}  {}{}", mark, title, limit.empty() ? "" : " — " + limit);
}

// A rule without violations is ok whatever its severity, which matters only once something breaks
// it.
RowStatus rule_status(const drc::RuleResult &r) {
    if (r.violations.empty())
        return RowStatus::ok;
    switch (r.rule.severity) {
    case drc::RuleSeverity::error:
        return RowStatus::bad;
    case drc::RuleSeverity::warning:
        return RowStatus::warn;
    case drc::RuleSeverity::note:
        break;
    }
    return RowStatus::note;
}

// Notes do not count: a result with notes alone passes. Two warnings and no error give the failed
// text with the warn status, and a single error makes it bad.
std::pair<std::string, RowStatus> verdict(const drc::GroupResult &g) {
    const std::size_t errors = g.count(drc::RuleSeverity::error);
    const std::size_t warnings = g.count(drc::RuleSeverity::warning);
    if (errors == 0 && warnings == 0)
        return {i18n::tr("rules-passed", {{"set", rule_set_name(g.set_id, g.set_name)}}),
                RowStatus::ok};
    return {i18n::tr("rules-failed", {{"errors", i18n::tr("rules-errors", {{"n", errors}})},
                                      {"warnings", i18n::tr("rules-warnings", {{"n", warnings}})}}),
            errors > 0 ? RowStatus::bad : RowStatus::warn};
}

// `rule_limit_text` compares these strings to choose the decimals and the station and curve
// wording, so a changed unit changes more than the label. A kind not named here is in millimetres.
std::string_view kind_unit(drc::RuleKind kind) {
    using K = drc::RuleKind;
    switch (kind) {
    case K::max_grade:
    case K::car_grade:
        return "%";
    case K::turnout_angle:
        return "°";
    case K::turnouts_level:
    case K::turnouts_across_joints:
    case K::open_ends:
    case K::end_plates:
    case K::vehicle_radius:
    case K::unknown:
        return "";
    default:
        return "mm";
    }
}

// The index of the rule in `chosen` whose value may be typed over, for `set_rule_value`. It needs
// a set of the user's own, a result for the layout as a whole, and one plain value rather than a
// group table.
std::optional<std::size_t> value_rule(const drc::RuleResult &r, const drc::RuleSet &chosen) {
    if (!is_own_rule_set(chosen.id) || r.scope != "layout" || r.rule.per_group || !r.rule.value)
        return std::nullopt;
    // The index comes from the check, and `chosen` may hold fewer rules than the set that was
    // checked.
    if (r.rule_index >= chosen.rules.size())
        return std::nullopt;
    return r.rule_index;
}

// `k` must be an index into the set's rules, as `value_rule` gives it; `at` throws for one past
// the end.
void set_rule_value(drc::RuleSet &set, std::size_t k, const drc::Rule &shown, double value) {
    drc::Rule &rule = set.rules.at(k);
    // A typed value ends the rule's `nem` state. The station limit is then taken over from the
    // rule on display, so that it does not change along with the value.
    if (rule.nem) {
        rule.nem = false;
        rule.station = shown.station;
    }
    rule.value = value;
}

// No id means "home", and an id that is not among the sets falls back to the first one, so `sets`
// must not be empty.
drc::RuleSet chosen_set(const std::vector<drc::RuleSet> &sets,
                        const std::optional<std::string> &id) {
    const std::string want = id.value_or("home");
    for (const drc::RuleSet &s : sets)
        if (s.id == want)
            return s;
    return sets.front();
}

// A copy for display: its texts are in the user's language, so it is not the one to save or
// export.
drc::RuleSet shown_rule_set(drc::RuleSet set) {
    for (drc::Rule &r : set.rules)
        r.source = rule_source_text(r.source);
    if (set.id == "home")
        set.description = i18n::tr("rules-home-text");
    else if (const ShippedSet *s = shipped(set.id, set.name))
        set.description = i18n::tr(s->text_key);
    // The name is translated last, because `shipped` above finds the set by the name in its file.
    set.name = rule_set_name(set.id, set.name);
    return set;
}

std::vector<drc::RuleSet> shown_rule_sets(std::vector<drc::RuleSet> sets) {
    for (drc::RuleSet &s : sets)
        s = shown_rule_set(std::move(s));
    return sets;
}

// The way back from `chosen_set`: "home" is stored as no setting at all.
std::optional<std::string> rule_set_setting(const std::string &id) {
    if (id == "home")
        return std::nullopt;
    return id;
}

// The name is returned as `sets` holds it, so translated names need sets that went through
// `shown_rule_sets`. A module whose set is not in the list reads like one that follows the layout.
std::string module_rule_set_text(const Module &module, const std::vector<drc::RuleSet> &sets) {
    if (module.rule_set)
        for (const drc::RuleSet &s : sets)
            if (s.id == *module.rule_set)
                return s.name;
    return i18n::tr("rules-module-layout");
}

std::optional<edit::EditCommand> module_rule_set_edit(const Module &module,
                                                      const std::optional<std::string> &choice) {
    // Choosing what the module already has gives no command, so no edit is made for it.
    if (module.rule_set == choice)
        return std::nullopt;
    edit::UpdateModule cmd;
    // The command carries the whole module, so its other fields are copied first and stay as they
    // are.
    static_cast<Module &>(cmd) = module;
    cmd.rule_set = choice;
    return edit::EditCommand(std::move(cmd));
}

void export_rule_set(Editor &ed) {
    const drc::RuleSet set =
        drc::rule_set_by_id(ed.layout(), ed.layout().settings.rule_set);
    FileDialog d{.title = i18n::tr("menu-export-rules"),
                 .filters = {FileFilter{i18n::tr("rules-filter"), {"json"}}},
                 .start = Path(proposed_file_name(set.id, "cv-rules.json"))};
    // The text is made before the dialog answers, so the file holds the set as it was when the
    // export was asked for. `ed` is held by reference and must outlive the dialog.
    ed.choose_save_file(d, [&ed, text = set.export_text()](const Path &path) {
        if (Status written = write_atomic(path, text); !written.ok())
            ed.core_state().status = written.error();
        else
            ed.core_state().status = i18n::tr("sub-saved", {{"path", path.string()}});
    });
}

// A heading row, then one row per position with a cell for each of the turnout's ports. Every row
// has the heading's width, even where a position names fewer ports.
std::vector<std::vector<std::string>> ports_table(const Turnout &t) {
    std::vector<std::vector<std::string>> out;
    std::vector<std::string> head{"position", "leg"};
    for (std::size_t i = 0; i < t.ports.size(); ++i)
        head.push_back(fmt::format("port {} (addr {})", i + 1, t.ports[i].address));
    out.push_back(std::move(head));
    for (const TurnoutPosition &p : t.positions) {
        std::vector<std::string> row;
        row.push_back(p.name == t.default_position ? p.name + " (default)" : p.name);
        // A leg index past the turnout's legs leaves the cell blank.
        row.push_back(p.leg < t.legs.size() ? t.legs[p.leg].name : "");
        for (std::size_t i = 0; i < t.ports.size(); ++i)
            row.emplace_back(i >= p.ports.size()                ? ""
                             : p.ports[i] == PortColor::green ? "Green"
                                                              : "Red");
        out.push_back(std::move(row));
    }
    return out;
}

std::vector<ShortcutRow> shortcut_rows() {
    std::vector<ShortcutRow> out;
    // An action with several shortcuts is listed once, with the first key the table gives for it.
    std::set<std::string_view> listed;
    for (const Shortcut &s : shortcuts())
        if (listed.insert(s.name).second)
            out.push_back(ShortcutRow{std::string(s.name), key_text(s)});
    // Drags with a key held are added by hand, after the keys from the table.
    out.push_back(ShortcutRow{"act-pan", "key-space-drag", true});
    out.push_back(ShortcutRow{"act-move-with", "key-alt-drag", true});
    return out;
}

// The check is made again when the layout's revision has moved on. The reference holds until the
// kept result is replaced or dropped, so it should not be stored across edits.
const drc::GroupResult &rules_result(Editor &ed) {
    WindowsState &windows = ed.windows_state();
    const CoreState &core = ed.core_state();
    if (!windows.rules_check || windows.rules_check->first != core.layout_revision) {
        const drc::RuleSet set =
            drc::rule_set_by_id(ed.layout(), ed.layout().settings.rule_set);
        windows.rules_check.emplace(
            core.layout_revision,
            std::make_shared<const drc::GroupResult>(
                drc::check(ed.layout(), ed.edit_session().library(), set, &core.trains)));
    }
    return *windows.rules_check->second;
}

void import_rules(Editor &ed) {
    FileDialog d{.title = i18n::tr("menu-import-rules"),
                 .filters = {FileFilter{i18n::tr("rules-filter"), {"json"}}},
                 .start = std::nullopt};
    ed.choose_file(d, [&ed](const Path &chosen) { import_rules_file(ed, chosen); });
}

// Reads the set first just to learn whether its id is taken. Without a clash the text goes
// straight to `take_rules_text`; with one, the answer to the question decides.
void import_rules_file(Editor &ed, const Path &path) {
    auto text = read_file(path);
    if (!text.ok()) {
        ed.core_state().status = text.error();
        return;
    }
    // A set that would replace one of the user's own asks first: Yes
    // replaces it, No keeps both under a fresh id, Cancel stops.
    if (auto read = drc::RuleSet::from_json(*text); read.ok() && !read->rules.empty()) {
        // A file without an id is known by its name, and the same base gives both the id looked
        // for here and the fresh one under No.
        const std::string base = read->id.empty() ? read->name : read->id;
        const std::string id = drc::own_set_id(base, false);
        const auto own = drc::user_rule_sets_in(drc::own_rules_dir());
        const bool taken = std::any_of(own.begin(), own.end(),
                                       [&](const drc::RuleSet &s) { return s.id == id; });
        if (taken) {
            ed.ask_question(
                i18n::tr("rules-import"), i18n::tr("rules-import-replace", {{"id", id}}),
                [&ed, text = std::move(*text), fresh = std::move(*read),
                 base](Answer answer) mutable {
                    if (answer == Answer::Cancel)
                        return;
                    if (answer == Answer::Yes) {
                        take_rules_text(ed, text);
                        return;
                    }
                    // A name of nothing but blanks takes the id from the file, before the fresh id
                    // replaces it.
                    if (fresh.name.find_first_not_of(" \t\r\n") == std::string::npos)
                        fresh.name = fresh.id;
                    fresh.id = drc::own_set_id(base, true);
                    if (auto saved = drc::save_rule_set(fresh); !saved.ok()) {
                        ed.core_state().status = saved.error();
                        return;
                    }
                    use_rule_set(ed, fresh);
                });
            // The answer carries on from here; going further would import without waiting for it,
            // and with a text already moved away.
            return;
        }
    }
    // A text that could not be read as a set, or has no rules, comes here too, so that an error
    // from `import_rule_set` reaches the status line.
    take_rules_text(ed, *text);
}

void take_rules_text(Editor &ed, const std::string &text) {
    auto done = drc::import_rule_set(text);
    if (!done.ok()) {
        ed.core_state().status = done.error();
        return;
    }
    use_rule_set(ed, *done);
}

// The set must already be saved, since the layout's settings take just its id.
void use_rule_set(Editor &ed, const drc::RuleSet &imported) {
    edit::SetSettings cmd;
    static_cast<LayoutSettings &>(cmd) = ed.layout().settings;
    cmd.rule_set = imported.id;
    (void)ed.apply(edit::EditCommand(std::move(cmd)));
    ed.core_state().status = i18n::tr("rules-imported", {{"name", imported.name}});
    // A set replaced under the same id has new rules, so the kept check is dropped before the
    // window opens and asks for one.
    ed.windows_state().rules_check.reset();
    open_window(ed, WindowId::DesignRules);
}

} // namespace cv::gui::rules
