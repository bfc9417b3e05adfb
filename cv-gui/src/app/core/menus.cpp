/*
 * Builds the menu bar from the current application state and carries out the command of a chosen
 * entry. Small helpers make single entries, one function per menu strings them together, and
 * main_menu puts the menus in bar order. Building only reads the App; every effect happens in
 * App::menu_command, which switches on the command's kind. The two halves meet in the App's own
 * fields: a toggle flipped by a command is what the next build reads back as a check mark.
 */
#include "app/core/menus.hpp"

#include <utility>

#include "app/app.hpp"
#include "app/windows/rule_sets.hpp"
#include "app/canvas/track/parts.hpp"
#include "app/windows/window_id.hpp"
#include "app/core/texts.hpp"
#include "app/modules/module_files.hpp"
#include "cv/i18n/lookup.hpp"

namespace cv::gui {

namespace {

using Kind = MenuCommand::Kind;

// The lookup result is dereferenced without a test, so a key must be in the action table before an
// entry here may use it.
Action act(std::string_view key) {
    // Every key named below is in the action table.
    return *action_by_key(key);
}

// The same key serves as the entry's identity and as the message looked up for its label, so a new
// item needs a text under its key.
MenuEntry item(std::string_view key, MenuCommand command) {
    MenuEntry e;
    e.key = std::string(key);
    e.label = i18n::tr(key);
    // Only a command of kind Action has a meaningful action, so other items get no shortcut and
    // show no key text. This reads the command and so comes before the move below.
    if (command.kind == Kind::Action)
        e.shortcut = command.action;
    e.command = std::move(command);
    return e;
}

// An item that runs the action of the same key and shows its key text.
MenuEntry action_item(std::string_view key) {
    return item(key, MenuCommand::of(act(key)));
}

// Key, label and command stay at their defaults; the kind alone marks the entry.
MenuEntry separator() {
    MenuEntry e;
    e.kind = MenuEntry::Kind::Separator;
    return e;
}

// Takes the entry by value and returns it, so that it can be nested with checked() around one
// item() call.
MenuEntry with_tip(MenuEntry e, std::string_view tip_key) {
    e.tooltip = i18n::tr(tip_key);
    return e;
}

// Setting the value, even to false, turns the item into a check box: false is an empty box, while
// an unset value is an ordinary item.
MenuEntry checked(MenuEntry e, bool on) {
    e.checked = on;
    return e;
}

// Undo or redo: named after the newest step, plain without one.
MenuEntry history_item(std::string_view action, std::string_view named,
                       const std::vector<std::string> &labels) {
    MenuEntry e = action_item(action);
    // With no step to undo or redo, the entry keeps the action's plain label and is greyed out.
    // The labels are read from the back: for {"Draw", "Move"} the text names "Move". The key stays
    // the action's own in both cases.
    e.enabled = !labels.empty();
    if (!labels.empty())
        e.label = i18n::tr(named, {{"what", labels.back()}});
    return e;
}

Menu file_menu(const App &ed) {
    Menu m{"menu-file", i18n::tr("menu-file"), {}};
    auto &v = m.entries;
    v.push_back(action_item("menu-new"));
    v.push_back(action_item("menu-new-guided"));
    v.push_back(action_item("menu-open"));
    MenuEntry recent;
    recent.kind = MenuEntry::Kind::Submenu;
    recent.key = "menu-recent";
    recent.label = i18n::tr("menu-recent");
    for (const RecentEntry &r : recent_menu_entries(ed.recent_files)) {
        MenuEntry e;
        // The number is the count of entries already added, so the keys run recent-0, recent-1 and
        // so on, and stay distinct even if two files share a label.
        e.key = "recent-" + std::to_string(recent.entries.size());
        e.label = r.label;
        e.tooltip = r.path;
        // The command carries the path itself rather than an index, so it still names the right
        // file if the recent list changes before it is run.
        e.command = MenuCommand{Kind::OpenRecent, {}, r.path};
        recent.entries.push_back(std::move(e));
    }
    // Has to be set before the submenu is moved into the menu on the next line. Without recent
    // files the submenu still appears, but disabled.
    recent.enabled = !recent.entries.empty();
    v.push_back(std::move(recent));
    v.push_back(item("menu-import", MenuCommand::of(Kind::Import)));
    v.push_back(separator());
    v.push_back(action_item("menu-save"));
    v.push_back(action_item("menu-save-as"));
    v.push_back(separator());
    v.push_back(item("menu-properties", MenuCommand::of(Kind::PlanSettings)));
    v.push_back(separator());
    v.push_back(action_item("menu-print"));
    v.push_back(action_item("menu-print-1to1"));
    // The train file items appear only in developer mode, together with their own separator, so
    // that no double line is left when they are absent.
    if (ed.developer) {
        v.push_back(separator());
        v.push_back(item("menu-open-trains", MenuCommand::of(Kind::OpenTrains)));
        v.push_back(item("menu-save-trains", MenuCommand::of(Kind::SaveTrains)));
    }
    v.push_back(separator());
    v.push_back(item("menu-settings", MenuCommand::of(Kind::Settings)));
    return m;
}

Menu edit_menu(const App &ed) {
    Menu m{"menu-edit", i18n::tr("menu-edit"), {}};
    auto &v = m.entries;
    v.push_back(history_item("act-undo", "menu-undo-named", ed.session.undo_labels()));
    v.push_back(history_item("act-redo", "menu-redo-named", ed.session.redo_labels()));
    v.push_back(separator());
    for (std::string_view k : {"act-cut", "act-copy"}) {
        MenuEntry e = action_item(k);
        // Cut and copy depend on selected edges alone; the other entries below are left enabled
        // whatever the selection.
        e.enabled = !ed.selected_edges.empty();
        v.push_back(std::move(e));
    }
    v.push_back(action_item("act-paste"));
    v.push_back(separator());
    v.push_back(action_item("act-select-all"));
    v.push_back(action_item("act-select-none"));
    v.push_back(action_item("act-delete"));
    return m;
}

// "Clear terrain…" (enabled while the plan has terrain), after a
// separator at the menu's end; the question follows on the canvas.
void terrain_items(const App &ed, std::vector<MenuEntry> &v) {
    v.push_back(separator());
    MenuEntry e = with_tip(item("menu-clear-terrain", MenuCommand::of(Kind::ClearTerrain)),
                           "terrain-clear-tip");
    // Read afresh at each build, so the item greys out once the plan holds no terrain.
    e.enabled = ed.layout().terrain.has_value();
    v.push_back(std::move(e));
}

Menu layout_menu(const App &ed) {
    Menu m{"menu-layout", i18n::tr("menu-layout"), {}};
    auto &v = m.entries;
    v.push_back(item("menu-photos", MenuCommand::of(Kind::Photos)));
    v.push_back(item("menu-own-models", MenuCommand::of(Kind::OwnModels)));
    v.push_back(separator());
    v.push_back(item("menu-rules", MenuCommand::of(Kind::DesignRules)));
    v.push_back(item("menu-import-rules", MenuCommand::of(Kind::ImportRules)));
    v.push_back(item("menu-export-rules", MenuCommand::of(Kind::ExportRules)));
    v.push_back(separator());
    v.push_back(item("menu-substructure", MenuCommand::of(Kind::Substructure)));
    MenuEntry parts = action_item("menu-parts");
    // The ellipsis goes onto the translated label only; key, command and shortcut remain those of
    // the action.
    parts.label += "\u2026";
    v.push_back(std::move(parts));
    v.push_back(item("menu-inventories", MenuCommand::of(Kind::ManageInventories)));
    v.push_back(separator());
    v.push_back(item("menu-new-module", MenuCommand::of(Kind::NewModule)));
    v.push_back(item("menu-add-module", MenuCommand::of(Kind::AddModule)));
    v.push_back(separator());
    v.push_back(item("menu-helix", MenuCommand::of(Kind::AddHelix)));
    terrain_items(ed, v);
    return m;
}

Menu view_menu(const App &ed) {
    Menu m{"menu-view", i18n::tr("menu-view"), {}};
    auto &v = m.entries;
    v.push_back(action_item("menu-fit"));
    // The check marks are copies of the flags at build time. Choosing such an item does not alter
    // the entry; the changed flag shows when the menu is built again.
    v.push_back(checked(action_item("act-heights"), ed.show_heights));
    v.push_back(checked(action_item("act-part-numbers"), ed.show_part_numbers));
    v.push_back(checked(action_item("act-plate-labels"), ed.show_plate_labels));
    v.push_back(checked(action_item("menu-problems"), ed.problems_open));
    v.push_back(checked(with_tip(item("menu-faint-hidden", MenuCommand::of(Kind::ToggleFaintHidden)),
                                 "menu-faint-hidden-tip"),
                        ed.faint_hidden));
    v.push_back(checked(with_tip(item("menu-hidden-only", MenuCommand::of(Kind::ToggleHiddenOnly)),
                                 "menu-hidden-only-tip"),
                        ed.view_filters.hidden_track_only));
    v.push_back(checked(
        with_tip(item("menu-joints", MenuCommand::of(Kind::ToggleJoints)), "lvl-joints-tip"),
        ed.show_joints));
    v.push_back(separator());
    for (std::string_view k : {"view-2d", "view-both", "view-3d"})
        v.push_back(action_item(k));
    v.push_back(checked(with_tip(item("menu-share-network", MenuCommand::of(Kind::ToggleShareNetwork)),
                                 "menu-share-network-tip"),
                        ed.share_network));
    v.push_back(separator());
    v.push_back(checked(with_tip(action_item("menu-developer"), "menu-developer-tip"), ed.developer));
    return m;
}

Menu help_menu() {
    Menu m{"menu-help", i18n::tr("menu-help"), {}};
    m.entries.push_back(action_item("act-shortcuts"));
    m.entries.push_back(item("menu-readme", MenuCommand::of(Kind::Readme)));
    // Product name and version as plain text. Its command is left at the default, whose kind is
    // Action, so it is the Label kind that marks it as nothing to run.
    MenuEntry about;
    about.kind = MenuEntry::Kind::Label;
    about.key = "menu-about";
    about.label = std::string(kProductName) + " " + std::string(kProductVersion);
    m.entries.push_back(std::move(about));
    return m;
}

} // namespace

std::vector<Menu> main_menu(const App &ed) {
    std::vector<Menu> out;
    out.push_back(file_menu(ed));
    out.push_back(edit_menu(ed));
    out.push_back(layout_menu(ed));
    out.push_back(view_menu(ed));
    out.push_back(help_menu());
    return out;
}

// An entry without a shortcut gives an empty string, so the caller need not test for one.
std::string menu_key_text(const MenuEntry &entry) {
    return entry.shortcut ? shortcut_text(*entry.shortcut) : std::string();
}

void App::menu_command(const MenuCommand &command) {
    // There is no default case: a kind added to the enum does nothing here until it gets a case of
    // its own.
    switch (command.kind) {
    case Kind::Action:
        // Undo and redo from the menu act also where the shortcuts are
        // blocked: in run mode, on the start page and in the wizard.
        if (command.action == act("act-undo"))
            (void)undo();
        else if (command.action == act("act-redo"))
            (void)redo();
        else
            run_action(command.action);
        break;
    case Kind::OpenRecent:
        // Opening is handed over as a callback, to run once discarding is settled. The path is
        // copied into it, so it does not depend on the command still existing by then.
        confirm_discard([this, path = Path(command.path)] { open_plan(path); });
        break;
    case Kind::Import:
        import_dialog(); // asks about unsaved changes first
        break;
    case Kind::OpenTrains: {
        // Nothing is loaded here; the trains are opened from the callback with the file chosen,
        // and the dialog filters for json.
        choose_file(FileDialog{i18n::tr("menu-open-trains"), {{i18n::tr("filter-trains"), {"json"}}}, {}},
                    [this](const Path &chosen) { open_trains(chosen); });
        break;
    }
    case Kind::SaveTrains:
        save_trains(false);
        break;
    case Kind::ManageInventories:
        open_window(*this, WindowId::Inventories);
        break;
    case Kind::AddHelix:
        open_window(*this, WindowId::Helix);
        break;
    case Kind::Settings:
        open_window(*this, WindowId::Settings);
        break;
    case Kind::DesignRules:
        open_window(*this, WindowId::DesignRules);
        break;
    case Kind::PlanSettings:
        open_window(*this, WindowId::PlanSettings);
        break;
    case Kind::Photos:
        open_window(*this, WindowId::Photos);
        break;
    case Kind::OwnModels:
        open_window(*this, WindowId::OwnModels);
        break;
    case Kind::ToggleFaintHidden:
        // This toggle and the next two flip their field directly; sharing on the network goes
        // through a setter instead.
        faint_hidden = !faint_hidden;
        break;
    case Kind::ToggleHiddenOnly:
        view_filters.hidden_track_only = !view_filters.hidden_track_only;
        break;
    case Kind::ToggleJoints:
        show_joints = !show_joints;
        break;
    case Kind::ToggleShareNetwork:
        set_share_network(!share_network);
        break;
    case Kind::ImportRules:
        rules::import_rules(*this);
        break;
    case Kind::ExportRules:
        rules::export_rule_set(*this);
        break;
    case Kind::Substructure:
        open_window(*this, WindowId::Substructure);
        break;
    case Kind::ClearTerrain:
        // Only raises the flag for the question; the terrain is untouched at this point.
        clear_terrain_asked = true;
        break;
    case Kind::AddModule:
        import_module_file(*this);
        break;
    case Kind::NewModule:
        open_window(*this, WindowId::NewModule);
        break;
    case Kind::Readme:
        open_readme();
        break;
    }
}

} // namespace cv::gui
