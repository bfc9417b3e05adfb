// The design rules window: the set and wagon group, the verdict, a row
// per rule with its findings, and the buttons that export, save, import.

#include "ui/windows/rules_window.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "app/core/editor.hpp"
#include "app/core/status.hpp"
#include "app/core/texts.hpp"
#include "app/inspector/panel_support.hpp"
#include "app/windows/problems.hpp"
#include "app/windows/rule_sets.hpp"
#include "cv/base/atomic_file.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/control.hpp"
#include "cv/layout/module.hpp"
#include "ui/core/context.hpp"
#include "ui/core/window_place.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

namespace drc = edit::drc;

namespace rules {

namespace {

ImVec4 vec(Rgb c) { return ui::rgb(c.r, c.g, c.b); }

// A note leaves the switch and takes the final return, as would any value without a case.
ImVec4 colour_of(const RowColours &c, RowStatus s) {
    switch (s) {
    case RowStatus::ok:
        return c.ok;
    case RowStatus::bad:
        return c.bad;
    case RowStatus::warn:
        return c.warn;
    case RowStatus::note:
        break;
    }
    return c.note;
}

RowColours row_colours(bool dark) {
    const StatusColours s = status_colours(dark);
    // Filled by position, so the order must match the fields of RowColours; the last two, for
    // notes and weak text, are both gray.
    return {vec(s.green), vec(s.red), vec(s.amber), vec(s.gray), vec(s.gray)};
}

} // namespace

// Draws one opened rule. Nothing is saved or moved from here: a new value goes into the set behind
// `state.editable` and a clicked finding into `state.look_at`, and `rules_window` acts on both
// once the window has ended.
void rule_detail_rows(const drc::RuleResult &r, std::size_t index, const RowColours &colours,
                      RowsState &state) {
    ui::text(fmt::format("rule-source:{}", index), rule_source_text(r.rule.source), colours.weak);
    if (state.editable)
        if (std::optional<std::size_t> k = value_rule(r, *state.editable)) {
            ui::text(fmt::format("rule-value-label:{}", index), i18n::tr("rules-value"));
            ImGui::SameLine();
            // Relies on `value_rule` answering for rules that carry a value, since the optional is
            // read without a test.
            double v = *r.rule.value;
            const std::string_view unit = kind_unit(r.rule.kind);
            const std::string suffix = unit.empty() ? "" : fmt::format(" {}", unit);
            // The bounds are so wide that they hardly limit the entry; a kind without a unit gets
            // no suffix.
            if (ui::number_field(fmt::format("rule-value:{}", index), v, -1e300, 1e300, 0.5f,
                                 ui::format_ratio, suffix)) {
                // Changes the set, not the result being drawn; `changed` later has the set saved
                // and the check run anew.
                set_rule_value(*state.editable, *k, r.rule, v);
                state.changed = true;
            }
        }
    // Long lists are cut at `kListedViolations`, so a rule with very many findings does not flood
    // the window.
    const std::size_t n = std::min(r.violations.size(), kListedViolations);
    for (std::size_t j = 0; j < n; ++j) {
        const drc::Violation &v = r.violations[j];
        if (ui::selectable(issue_text(v.key, v.args, v.message),
                           fmt::format("rule-violation:{}:{}", index, j), false))
            state.look_at = LookAt{v.object, v.at};
    }
}

void module_rule_set_choice(Editor &ed, const Module &module,
                            const std::vector<drc::RuleSet> &sets) {
    const std::string key = "rules-module:" + module.id;
    const std::string shown = module_rule_set_text(module, sets);
    // Two layers: the outer says whether anything was picked in this frame, the inner names the
    // set, and an empty inner one means the module follows the layout.
    std::optional<std::optional<std::string>> chosen;
    // At most 220 wide, less when space is short: 150 available gives a box of 150.
    ImGui::SetNextItemWidth(std::min(220.0f, ImGui::GetContentRegionAvail().x));
    if (ImGui::BeginCombo(ui::label({}, key).c_str(), shown.c_str())) {
        if (ui::selectable(i18n::tr("rules-module-layout"), key + ":", !module.rule_set))
            chosen = std::optional<std::string>();
        for (const drc::RuleSet &s : sets)
            if (ui::selectable(s.name, key + ":" + s.id, module.rule_set == s.id))
                chosen = s.id;
        ImGui::EndCombo();
    }
    ui::probe_item(key, shown);
    // Applied after the combo is closed. `module_rule_set_edit` may return nothing, and then the
    // layout is left alone.
    if (chosen)
        if (auto cmd = module_rule_set_edit(module, *chosen))
            (void)ed.apply(std::move(*cmd));
}

// Draws the foldable headers in the order of the results; the index serves both as ImGui id and as
// probe key.
void rule_rows(const drc::GroupResult &result, const RowColours &colours, RowsState &state) {
    for (std::size_t i = 0; i < result.results.size(); ++i) {
        const drc::RuleResult &r = result.results[i];
        const std::string header = rule_header(r);
        ImGui::PushID("rule");
        ImGui::PushID(static_cast<int>(i));
        ImGui::PushStyleColor(ImGuiCol_Text, colour_of(colours, rule_status(r)));
        // ImGui takes the id from what follows the three hashes, so a header whose text changes,
        // for instance with its findings, stays open or closed as it was.
        const bool open = ImGui::CollapsingHeader(fmt::format("{}###row", header).c_str());
        // Popped before the details, so the status colour marks the header alone.
        ImGui::PopStyleColor();
        ui::probe_item(fmt::format("rule:{}", i), header, open ? "open" : "");
        if (open)
            rule_detail_rows(r, i, colours, state);
        ImGui::PopID();
        ImGui::PopID();
    }
}

} // namespace rules

// Draws from copies and gathers what was asked for in `edited`, `rows` and the two flags. Most
// changes are carried out after End, in a fixed order: the edited set, the settings, import and
// export, then the jump to a finding. Module choices are the exception and are applied while
// drawing.
void ui::rules_window(Editor &ed) {
    using namespace rules;
    const RowColours colours = row_colours(ed.dark_mode());
    const std::vector<drc::RuleSet> sets = shown_rule_sets(drc::rule_sets(ed.layout()));
    // A copy of its own, because value fields may write to it while `sets` stays constant.
    drc::RuleSet chosen = chosen_set(sets, ed.layout().settings.rule_set);
    // With no set stored in the settings, the entry with the id "home" is marked as chosen.
    const std::string chosen_id = ed.layout().settings.rule_set.value_or("home");
    LayoutSettings edited = ed.layout().settings;
    bool import_asked = false, export_asked = false;
    RowsState rows;
    // Built-in sets leave `editable` null, which keeps their values read-only in the rows.
    if (is_own_rule_set(chosen.id))
        rows.editable = &chosen;

    // `rules_result` is called first so that `rules_check` is filled, then the shared pointer is
    // copied. This share keeps the result alive for the whole frame, even when the cached one is
    // replaced or reset.
    const std::shared_ptr<const drc::GroupResult> keep = [&] {
        (void)rules::rules_result(ed);
        return ed.windows_state().rules_check->second;
    }();
    const drc::GroupResult &result = *keep;

    ImGui::SetNextWindowSize(ImVec2(560, 0), ImGuiCond_FirstUseEver);
    bool open = true;
    const std::string window_name = ui::label(i18n::tr("rules-title"), "rules-title");
    ui::place_window(window_name.c_str());
    if (ImGui::Begin(window_name.c_str(), &open)) {
        // The set and the wagon group.
        ui::text("rules-set-label", i18n::tr("rules-set"));
        ImGui::SameLine();
        ImGui::SetNextItemWidth(220);
        if (ImGui::BeginCombo("##rules-set", chosen.name.c_str())) {
            // Each kind gets its heading before its first set. Two built-in sets and one own give
            // heading, two rows, separator, heading, row. This counts on `sets` holding each kind
            // together; the separator is left out when no built-in set came before.
            bool builtin_shown = false, own_shown = false;
            for (const drc::RuleSet &s : sets) {
                const bool own = is_own_rule_set(s.id);
                if (!own && !builtin_shown) {
                    ui::text("rules-sets-builtin", i18n::tr("rules-sets-builtin"), colours.weak);
                    builtin_shown = true;
                }
                if (own && !own_shown) {
                    if (builtin_shown)
                        ImGui::Separator();
                    ui::text("rules-sets-own", i18n::tr("rules-sets-own"), colours.weak);
                    own_shown = true;
                }
                if (ui::selectable(s.name, fmt::format("rules-set:{}", s.id), s.id == chosen_id))
                    edited.rule_set = rule_set_setting(s.id);
            }
            ImGui::EndCombo();
        }
        ui::probe_item("rules-set", chosen.name);
        const std::string group_title = i18n::tr("rules-group");
        // Asks for room for the label, the gap and the 220 of the combo together, so the label is
        // not parted from its box.
        ui::beside_if_fits(ImGui::CalcTextSize(group_title.c_str()).x + ImGui::GetStyle().ItemSpacing.x + 220);
        ui::text("rules-group-label", group_title);
        ImGui::SameLine();
        ImGui::SetNextItemWidth(220);
        const std::string group_label = wagon_group_label(edited.wagon_group);
        if (ImGui::BeginCombo("##rules-group", group_label.c_str())) {
            // The empty entry stands for the automatic group; the letters are plain ASCII, so the
            // casts to char below lose nothing.
            const std::optional<char32_t> groups[] = {std::nullopt, U'A', U'B', U'C'};
            for (const auto &g : groups) {
                const std::string key =
                    g ? fmt::format("rules-group:{}", static_cast<char>(*g)) : "rules-group:auto";
                if (ui::selectable(wagon_group_label(g), key,
                                   g == ed.layout().settings.wagon_group))
                    edited.wagon_group = g;
            }
            ImGui::EndCombo();
        }
        ui::probe_item("rules-group", group_label);

        if (!chosen.description.empty()) {
            ImGui::PushTextWrapPos(0);
            ui::text("rules-description", chosen.description, colours.weak);
            ImGui::PopTextWrapPos();
        }
        // Shows the group the check really used and where it came from, which matters when the
        // setting is automatic.
        ui::text("rules-group-is",
                 i18n::tr("rules-group-is",
                          {{"group", std::string(1, static_cast<char>(result.wagon_group))},
                           {"from", group_from_text(result.group_from)}}),
                 colours.weak);
        ImGui::Separator();
        const auto [verdict_text, verdict_status] = verdict(result);
        ui::text("rules-verdict", verdict_text, colour_of(colours, verdict_status));
        // The verdict counts this set's rules alone; the status bar and the
        // problems list count the findings of every check.
        ui::note("rules-counted", i18n::tr("rules-counted", {{"n", count_problems(ed.core_state().issues).total()}}));

        if (ImGui::BeginChild("rules-list", ImVec2(0, 420), false))
            rule_rows(result, colours, rows);
        // Called whatever BeginChild returned, as ImGui requires.
        ImGui::EndChild();
        ImGui::Separator();

        if (ui::button(i18n::tr("rules-export"), "rules-export")) {
            FileDialog d{.title = i18n::tr("rules-export"),
                         .filters = {FileFilter{"HTML", {"html"}}},
                         .start =
                             Path(proposed_file_name(ed.layout().name + "-rules", "html"))};
            // The report is rendered at the click and carried inside the callback, so the file
            // holds the result shown at that moment. The editor is captured by reference and must
            // outlive the dialog.
            ed.choose_save_file(d, [&ed,
                                        html = drc::report_html(result, "")](const Path &path) {
                if (cv::Status w = write_atomic(path, html); !w.ok())
                    ed.core_state().status = w.error();
                else
                    ed.core_state().status = i18n::tr("sub-saved", {{"path", path.string()}});
            });
        }
        // The row's buttons go on as far as the window is wide.
        const auto next_button = [](const char *key) {
            // Used as an argument of `button`, so the cursor is moved before the button itself is
            // drawn. A text of 80 with padding 4 asks for 88.
            const std::string text = i18n::tr(key);
            ui::beside_if_fits(ImGui::CalcTextSize(text.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x);
            return text;
        };
        // A set `rules_save_as` means that a name is being typed; the button is hidden meanwhile,
        // so it cannot overwrite the name.
        if (!ed.windows_state().rules_save_as) {
            if (ui::button(next_button("rules-save-as"), "rules-save-as", i18n::tr("rules-save-as-tip")))
                ed.windows_state().rules_save_as =
                    fmt::format("{} ({})", chosen.name, i18n::tr("rules-own"));
        }
        import_asked = ui::button(next_button("rules-import"), "rules-import");
        export_asked = ui::button(next_button("rules-export-set"), "rules-export-set",
                                  i18n::tr("rules-export-set-tip"));

        // Tested anew, so the name row appears in the same frame as the click on the button above.
        if (ed.windows_state().rules_save_as) {
            ui::text("rules-name", i18n::tr("rules-name"));
            ImGui::SameLine();
            ImGui::SetNextItemWidth(220);
            char buffer[256];
            // At most 255 bytes are copied, leaving one for the terminator, which
            // `std::string::copy` does not write. The stored name changes when the field is
            // edited, not by being shown.
            const std::size_t n =
                std::min(ed.windows_state().rules_save_as->size(), sizeof buffer - 1);
            ed.windows_state().rules_save_as->copy(buffer, n);
            buffer[n] = 0;
            if (ImGui::InputText("##rules-save-name", buffer, sizeof buffer))
                *ed.windows_state().rules_save_as = buffer;
            ui::probe_item("rules-save-name", *ed.windows_state().rules_save_as);
            ImGui::SameLine();
            const bool set = ui::button(i18n::tr("terrain-height-ok"), "rules-save-set");
            ImGui::SameLine();
            const bool cancel = ui::button(i18n::tr("act-cancel"), "rules-save-cancel");
            if (set) {
                drc::RuleSet copy = drc::rule_set_by_id(ed.layout(), chosen.id);
                // The lookup may answer with another set when it does not know the id; the set on
                // show is then copied instead.
                if (copy.id != chosen.id)
                    copy = chosen;
                copy.id = drc::own_set_id(*ed.windows_state().rules_save_as, true);
                copy.name = *ed.windows_state().rules_save_as;
                // The layout switches to the copy after it has been saved; a failed save leaves
                // the setting as it was and puts the error in the status.
                if (auto saved = drc::save_rule_set(copy); !saved.ok())
                    ed.core_state().status = saved.error();
                else
                    edited.rule_set = copy.id;
            }
            // Both buttons end the naming, a failed save included.
            if (set || cancel)
                ed.windows_state().rules_save_as.reset();
        }

        if (!ed.layout().modules.empty()) {
            ImGui::Separator();
            {
                style::FontScope semibold(style::Family::Semibold, style::kBody);
                ui::text("rules-modules", i18n::tr("rules-modules"));
            }
            // A copy: a choice replaces the layout.
            const std::vector<Module> modules = ed.layout().modules;
            for (const Module &m : modules) {
                ImGui::AlignTextToFramePadding();
                ui::text("rules-module-name:" + m.id, m.name);
                ImGui::SameLine();
                module_rule_set_choice(ed, m, sets);
            }
        }
    }
    // Stands outside the if because ImGui wants End even for a collapsed window.
    ImGui::End();
    if (!open)
        ed.windows_state().rules_open = false;

    // The changed values are still in `chosen` alone. Dropping the cached check makes the next
    // frame compute the result anew; this happens after a failed save too.
    if (rows.changed) {
        if (auto saved = drc::save_rule_set(chosen); !saved.ok())
            ed.core_state().status = saved.error();
        ed.windows_state().rules_check.reset();
    }
    // Equal settings produce no edit, so merely opening the window or picking the current entry
    // leaves the layout alone.
    if (edited != ed.layout().settings) {
        edit::SetSettings cmd;
        // The command inherits the settings, so the assignment to its base part fills them all at
        // once. `edited` is moved from and must not be read below.
        static_cast<LayoutSettings &>(cmd) = std::move(edited);
        (void)ed.apply_merging("rules", edit::EditCommand(std::move(cmd)),
                                   ed.desktop().seconds());
    }
    if (import_asked)
        rules::import_rules(ed);
    if (export_asked)
        rules::export_rule_set(ed);
    // The jump comes last, so it looks the object up in the layout as it stands after the edits
    // above.
    if (rows.look_at)
        problems::go_to(ed.canvas_state(),
                        problems::go_to(ed.layout(), rows.look_at->object, rows.look_at->at));
}

namespace ui {

// Adds rows to a table the caller has already begun; the table needs as many columns as the
// longest row has cells.
void ports_table_rows(const Turnout &turnout) {
    const auto rows = rules::ports_table(turnout);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        ImGui::TableNextRow();
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            ImGui::TableNextColumn();
            ui::text(fmt::format("ports:{}:{}", r, c), rows[r][c]);
        }
    }
}

void shortcut_list_rows() {
    // For a gesture, `keys` is itself a text key and gets translated; for a shortcut it is shown
    // as it stands. The action is translated in both cases, and the probe keys differ so that the
    // two kinds cannot clash.
    for (const rules::ShortcutRow &row : rules::shortcut_rows()) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        if (row.gesture)
            ui::text(row.keys, i18n::tr(row.keys));
        else
            ui::text(fmt::format("shortcut-keys:{}", row.action), row.keys);
        ImGui::TableNextColumn();
        ui::text(row.gesture ? row.action : fmt::format("shortcut:{}", row.action),
                 i18n::tr(row.action));
    }
}

} // namespace ui

} // namespace cv::gui
