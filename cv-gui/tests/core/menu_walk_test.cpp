// Every item of every menu, opened through the menu bar as the user opens
// it, with the window it names or the work it does. The items come from the
// menu tree itself, so an item without a row here fails.

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/menus.hpp"
#include "app/windows/print_edit.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "harness/driver.hpp"
#include "harness/menu_entries.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

namespace fs = std::filesystem;

// The menu keys that lead to an item: the menu, any submenus, the item.
using MenuPath = std::vector<std::string>;

// Walks the tree depth first and adds one full path per item. The prefix `at` comes by value and
// each entry extends its own copy, so siblings don't see each other's keys: item c in submenu b of
// menu a comes out as {a, b, c}. Entries of other kinds, such as labels, add nothing.
void collect(const std::vector<MenuEntry> &entries, MenuPath at, std::vector<MenuPath> &out) {
    for (const MenuEntry &e : entries) {
        MenuPath here = at;
        here.push_back(e.key);
        if (e.kind == MenuEntry::Kind::Item)
            out.push_back(here);
        else if (e.kind == MenuEntry::Kind::Submenu)
            collect(e.entries, here, out);
    }
}

// The using-declarations make `dir` and `platform` public, because the lambdas in the rows are not
// members and reach them through a MenuWalk reference. The test calls fixture() anew for each
// item, so whatever an item needs enabled has to be set there or in its row.
class MenuWalk : public PlanAppTest {
  public:
    using PlanAppTest::dir;
    using PlanAppTest::platform;

    // Every item enabled: a plan with terrain, a piece selected, the
    // developer view (the trains items), one recent file and a screen.
    App &fixture() {
        // The file is really written, since the row for recent-0 opens it and then compares the
        // plan's path with this one.
        recent = dir.path() / "yard.cv-layout.json";
        // EXPECT and not ASSERT: a failed ASSERT returns without a value, which a function
        // returning App & can't do.
        EXPECT_TRUE(save_layout_file(recent, cv::new_layout("Yard")).ok());
        Layout l = chain(3);
        l.terrain = Terrain{};
        App &a = with(std::move(l));
        a.developer = true;
        // The selection is what enables items such as cut. The counts in the rows rest on it too:
        // three pieces in the chain, one of them selected.
        a.selected_edges = {"e1"};
        a.recent_files = {recent.string()};
        platform.screen = Monitor{1920, 1080, 1};
        return a;
    }
    // A dialog the item shows, answered with "cancel".
    void cancel_next_dialog() { platform.answers.push_back(std::optional<Path>()); }
    // One dialog, with a title that says what it is for.
    bool one_dialog_shown() const {
        // A second dialog fails this as much as none does. The size is tested first, so the index
        // is reached only when there is an element.
        return platform.dialogs_shown.size() == 1 && !platform.dialogs_shown[0].title.empty();
    }

    // Makes one undo step for the undo and redo rows. It returns void because ASSERT_TRUE needs
    // that, and a failure here leaves only this function: the walk goes on to the click.
    void apply_move(App &ed) {
        edit::Move m;
        m.edges = {"e2"};
        m.dx = 5;
        ASSERT_TRUE(ed.apply(edit::EditCommand(m)).ok()) << ed.status;
    }

    // Set by fixture(), so it is empty until the first call.
    Path recent;
};

// `prepare` runs on the finished fixture before the first frame is drawn. `done` runs after the
// click and its frames, while the Driver still exists, so it can ask for windows as well as for
// state. `done` has to be set, as the test calls it without checking.
struct Row {
    // Sets up what the item needs beyond the fixture; may be empty.
    std::function<void(MenuWalk &, App &)> prepare;
    // Whether the item's window shows or its work was done.
    std::function<bool(MenuWalk &, App &, Driver &)> done;
};

// The table is keyed by the item's own key, not its path, so an item that stood in two menus would
// share one row. The helpers below build the usual kinds of row; the lambdas copy what they
// capture, as the helpers are gone when the rows run.
std::map<std::string, Row> rows() {
    // Nothing is prepared, so this row shows a change only for a flag that is false on the
    // fixture.
    auto flag = [](bool App::*field) {
        return Row{{}, [field](MenuWalk &, App &ed, Driver &) { return ed.*field; }};
    };
    // The flag is cleared first because some start out true, such as the plate labels. One click
    // on the toggle must then give true, whatever the default is.
    auto toggled = [](bool App::*field) {
        return Row{[field](MenuWalk &, App &ed) { ed.*field = false; },
                   [field](MenuWalk &, App &ed, Driver &) { return ed.*field; }};
    };
    // Asks for both the flag and the drawn window: a flag that no window follows fails the row.
    auto window = [](bool App::*field, std::string window_key) {
        return Row{{}, [field, window_key](MenuWalk &, App &ed, Driver &d) {
                       return ed.*field && d.window_shown(window_key);
                   }};
    };
    // The dialog is cancelled, so the row proves that the item asks, not what happens with a
    // chosen file.
    auto dialog = [] {
        return Row{[](MenuWalk &t, App &) { t.cancel_next_dialog(); },
                   [](MenuWalk &t, App &, Driver &) { return t.one_dialog_shown(); }};
    };
    // Both print items open the same window, so the mode is what tells them apart. It is compared
    // with that of fresh options for the same argument, which keeps the row free of a fixed mode.
    // The options are tested before they are read.
    auto print = [](bool one_to_one) {
        return Row{{}, [one_to_one](MenuWalk &, App &ed, Driver &d) {
                       return ed.print_options &&
                              ed.print_options->mode == fresh_print_options(one_to_one).mode &&
                              d.window_shown("print-title");
                   }};
    };
    // Gives only the `done` half of a row. For delete it is 2: three pieces less the selected one.
    auto edges_now = [](std::size_t n) {
        return [n](MenuWalk &, App &ed, Driver &) { return ed.layout().edges.size() == n; };
    };
    std::map<std::string, Row> r;
    // File
    r["menu-new"] = {{}, [](MenuWalk &, App &ed, Driver &) { return ed.layout().edges.empty(); }};
    r["menu-new-guided"] = {{}, [](MenuWalk &, App &ed, Driver &) {
                                return ed.start_screen == StartScreen::Wizard;
                            }};
    r["menu-open"] = dialog();
    r["recent-0"] = {{}, [](MenuWalk &t, App &ed, Driver &) { return ed.layout_path() == t.recent; }};
    // In a build with importers it asks for the plans (without, it says so:
    // PlanWindow.OtherProgramsPlansAreRefusedAndThePlanStays).
    r["menu-import"] = {[](MenuWalk &t, App &ed) {
                            // Overrides only the question whether plans can be read, which is
                            // enough for the item to go on to its dialog.
                            struct Reading : server::Importers {
                                bool reads_plans() const override { return true; }
                            };
                            ed.importers = std::make_shared<Reading>();
                            // This answer is a list of paths, unlike the optional path of the
                            // other dialogs; an empty list chooses nothing.
                            t.platform.answers.push_back(std::vector<Path>{});
                        },
                        [](MenuWalk &t, App &, Driver &) { return t.one_dialog_shown(); }};
    r["menu-save"] = dialog();
    r["menu-save-as"] = dialog();
    r["menu-properties"] = {{}, [](MenuWalk &, App &ed, Driver &d) {
                                return ed.props_open && d.window_shown("props-title") &&
                                       d.shown("props-scale");
                            }};
    r["menu-print"] = print(false);
    r["menu-print-1to1"] = print(true);
    r["menu-open-trains"] = dialog();
    r["menu-save-trains"] = dialog();
    r["menu-settings"] = window(&App::settings_open, "menu-settings");
    // Edit
    r["act-undo"] = {[](MenuWalk &t, App &ed) { t.apply_move(ed); },
                     [](MenuWalk &, App &ed, Driver &) {
                         // The one prepared move has gone over to the redo side: undo 1 and redo 0
                         // before the click, 0 and 1 after it.
                         return ed.session.undo_steps() == 0 && ed.session.redo_steps() == 1;
                     }};
    // Moves and takes the move back, so there are no undo steps before the click and one after it.
    r["act-redo"] = {[](MenuWalk &t, App &ed) {
                         t.apply_move(ed);
                         (void)ed.undo();
                     },
                     [](MenuWalk &, App &ed, Driver &) { return ed.session.undo_steps() == 1; }};
    // Cutting e1 leaves 2 of 3 pieces and fills the clipboard; copy below fills it too but must
    // leave all 3.
    r["act-cut"] = {{}, [](MenuWalk &, App &ed, Driver &) {
                        return ed.layout().edges.size() == 2 && ed.clip.has_value();
                    }};
    r["act-copy"] = {{}, [](MenuWalk &, App &ed, Driver &) {
                         return ed.layout().edges.size() == 3 && ed.clip.has_value();
                     }};
    // Copies the selected e1 first, so that there is something to paste: 3 pieces and 1 pasted
    // make 4.
    r["act-paste"] = {[](MenuWalk &, App &ed) { ed.run_action(*action_by_key("act-copy")); },
                      [](MenuWalk &, App &ed, Driver &) { return ed.layout().edges.size() == 4; }};
    r["act-select-all"] = {{}, [](MenuWalk &, App &ed, Driver &) {
                               return ed.selected_edges == std::set<std::string>{"e1", "e2", "e3"};
                           }};
    r["act-select-none"] = {{}, [](MenuWalk &, App &ed, Driver &) { return ed.selected_edges.empty(); }};
    r["act-delete"] = {{}, edges_now(2)};
    // Layout
    r["menu-photos"] = window(&App::photos_open, "photos-title");
    r["menu-own-models"] = window(&App::own_models_open, "own-title");
    r["menu-rules"] = window(&App::rules_open, "rules-title");
    r["menu-import-rules"] = dialog();
    r["menu-export-rules"] = dialog();
    r["menu-substructure"] = window(&App::substructure_open, "sub-title");
    r["menu-parts"] = window(&App::parts_open, "menu-parts");
    r["menu-inventories"] = {{}, [](MenuWalk &, App &ed, Driver &d) {
                                 return ed.inventories_window && d.window_shown("inv-title");
                             }};
    r["menu-new-module"] = {{}, [](MenuWalk &, App &ed, Driver &d) {
                                return ed.module_wizard && d.window_shown("wiz-module-title");
                            }};
    r["menu-add-module"] = dialog();
    r["menu-helix"] = {{}, [](MenuWalk &, App &ed, Driver &d) {
                           return ed.helix_params && d.window_shown("helix-title");
                       }};
    // The item asks before it clears, so the row looks for the question and not for a plan without
    // terrain.
    r["menu-clear-terrain"] = {{}, [](MenuWalk &, App &, Driver &d) {
                                   return d.window_shown("ask-clear-terrain");
                               }};
    // View
    r["menu-fit"] = {[](MenuWalk &, App &ed) { ed.view = View{{5000, 5000}, 3.0f}; },
                     [](MenuWalk &, App &ed, Driver &) { return ed.view.zoom != 3.0f; }};
    r["act-heights"] = toggled(&App::show_heights);
    r["act-part-numbers"] = toggled(&App::show_part_numbers);
    r["act-plate-labels"] = toggled(&App::show_plate_labels);
    r["menu-problems"] = toggled(&App::problems_open);
    r["menu-faint-hidden"] = toggled(&App::faint_hidden);
    // This flag sits inside `view_filters`, where a pointer to a bool member of App can't reach,
    // so the row is written out.
    r["menu-hidden-only"] = {{}, [](MenuWalk &, App &ed, Driver &) {
                                 return ed.view_filters.hidden_track_only;
                             }};
    r["menu-joints"] = toggled(&App::show_joints);
    // Cleared again here, after the fixture has built its App, so that only a placement made from
    // then on is counted.
    r["view-2d"] = {[](MenuWalk &t, App &) { t.platform.placements.clear(); },
                    [](MenuWalk &t, App &, Driver &) {
                        return t.platform.placements.size() == 1 && t.platform.placements[0].maximised;
                    }};
    // Without a viewer running the 3D views say so.
    for (const char *k : {"view-both", "view-3d"})
        r[k] = {{}, [](MenuWalk &, App &ed, Driver &) {
                    return ed.status == i18n::tr("status-3d-not-running");
                }};
    r["menu-share-network"] = flag(&App::share_network);
    // The fixture turns the developer view on, so the click has to turn it off.
    r["menu-developer"] = {{}, [](MenuWalk &, App &ed, Driver &) { return !ed.developer; }};
    // Help
    r["act-shortcuts"] = window(&App::shortcuts_open, "act-shortcuts");
    // The README installed beside the editor, opened by the desktop.
    r["menu-readme"] = {[](MenuWalk &t, App &) {
                            fs::create_directories(t.dir.path() / "bin");
                            fs::create_directories(t.dir.path() / "share/doc/corvane");
                            // The temporary stream closes at the end of the statement, so the file
                            // is complete on disk before the click.
                            std::ofstream(t.dir.path() / "share/doc/corvane/README.md") << "# Corvane\n";
                            // `exe` is the directory bin, and the README is expected in the share
                            // directory beside it.
                            t.platform.exe = t.dir.path() / "bin";
                        },
                        [](MenuWalk &t, App &ed, Driver &) {
                            // The desktop is handed the plain path, and the status line names the
                            // same one.
                            const std::string readme = (t.dir.path() / "share/doc/corvane/README.md").string();
                            return !t.platform.urls.empty() && t.platform.urls.back() == readme &&
                                   ed.status == "Opening " + readme;
                        }};
    return r;
}

TEST_F(MenuWalk, EveryItemOpensFromTheBar) {
    std::vector<MenuPath> paths;
    for (const Menu &m : main_menu(fixture()))
        collect(m.entries, {m.key}, paths);
    // This App only served to list the items. The paths hold copies of the keys, so they outlive
    // it and its menus.
    app.reset();
    const std::map<std::string, Row> table = rows();
    std::set<std::string> walked;
    for (const MenuPath &path : paths) {
        const std::string &key = path.back();
        // Noted before the row is looked up, so the closing check compares the table with every
        // item of the tree.
        walked.insert(key);
        const auto row = table.find(key);
        if (row == table.end()) {
            ADD_FAILURE() << "the menu item " << key << " has no row";
            // Goes on with the next item, so one run reports all the items without a row.
            continue;
        }
        // The platform is shared by all rounds. An answer or dialog left from one item would
        // otherwise be counted for the next.
        platform.answers.clear();
        platform.dialogs_shown.clear();
        platform.placements.clear();
        App &a = fixture();
        if (row->second.prepare)
            row->second.prepare(*this, a);
        {
            // Built after `prepare`, so the entry is judged in the state the click will meet.
            // `entry` points into `menus`, which is why both live in this block.
            const std::vector<Menu> menus = main_menu(a);
            const MenuEntry *entry = nullptr;
            for (const Menu &m : menus)
                if (m.key == path.front())
                    entry = find_entry(m.entries, key);
            // Ends the whole test, since the next line reads through the pointer.
            ASSERT_NE(entry, nullptr) << key;
            EXPECT_TRUE(entry->enabled) << key << " is disabled on the fixture";
        }
        {
            // The Driver works on `a`, so its block closes before app.reset() below destroys the
            // App.
            Driver d(a);
            d.frames(2);
            d.click(path.front());
            d.frame();
            // Starts at 1 because the menu itself is already open. Each level gets a frame so that
            // its entries are drawn before the next click: {a, b, c} clicks a in the bar, then b,
            // then c.
            for (std::size_t i = 1; i < path.size(); ++i) {
                d.click_menu_item(path[i]);
                d.frame();
            }
            // A window opened by the click has to be drawn before `done` can find it.
            d.frames(2);
            EXPECT_TRUE(row->second.done(*this, a, d))
                << key << ": " << a.status << "; " << platform.dialogs_shown.size() << " dialogs" << "; " << a.selected_edges.size() << " selected, "
                << a.layout().edges.size() << " edges";
            // An answer still waiting means that the item never asked for it.
            EXPECT_TRUE(platform.answers.empty()) << key << ": a scripted answer was left";
            std::cout << "[ walked ] " << key << "\n";
        }
        app.reset();
    }
    // The opposite direction: a row whose key no item has would never run, and would go unnoticed
    // without this.
    for (const auto &[key, row] : table)
        EXPECT_TRUE(walked.contains(key)) << "the row " << key << " names no menu item";
}

} // namespace
} // namespace cv::gui::test
