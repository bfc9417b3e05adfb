// Every binding of the shortcuts table, pressed on the plan as the user
// presses it, with what its action does. The bindings come from the table
// itself, so a binding without a row fails.

#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "app/canvas/track/parts.hpp"
#include "app/core/keys.hpp"
#include "app/windows/print_edit.hpp"
#include "cv/i18n/lookup.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

// Sends the key of each entry in the shortcut table to a plan of three pieces and checks what
// changed. A map from action name to Row supplies the setup before the press and the check after
// it. For each binding the test builds a new App, runs the row's setup, lets a Driver press the
// key and draw one more frame, then asks the row whether the effect is there. The platform object
// is shared by these runs, so its scripted answers and recorded dialogs are cleared in between.
// The match is tested both ways: a binding without a row fails, and so does a row without a
// binding.
constexpr const char *kH0C = "Maerklin H0 C";

// The rows' lambdas are not members of the fixture, so what they reach through it, the platform
// and apply_move, has to be public here.
class ShortcutWalk : public PlanAppTest {
  public:
    using PlanAppTest::platform;

    // Three joined pieces from x 0 to 300 mm, the first selected.
    App &fixture() {
        App &a = with(chain(3));
        // Many rows count on e1 being the whole selection: delete and cut go from three pieces to
        // two, paste from three to four, and the move rows measure e1 itself.
        a.selected_edges = {"e1"};
        platform.screen = Monitor{1920, 1080, 1};
        return a;
    }
    // Gives the undo and redo rows one step of history, on e2 rather than the selected e1.
    // ASSERT_TRUE leaves only the function it stands in and needs that function to return void.
    void apply_move(App &ed) {
        edit::Move m;
        m.edges = {"e2"};
        m.dx = 5;
        ASSERT_TRUE(ed.apply(edit::EditCommand(m)).ok()) << ed.status;
    }
};

struct Row {
    // Runs on the fresh fixture before the Driver exists, so the key finds the state it sets.
    std::function<void(ShortcutWalk &, App &)> prepare; // may be empty
    // Read after the frame that follows the key press; false fails the binding.
    std::function<bool(ShortcutWalk &, App &)> done;
};

double z_of(const App &ed, const char *node) {
    const Node *n = node_by_id(ed.layout(), node);
    // A missing node gives NaN, and a comparison such as abs(NaN - 5) < 1e-9 is false, so the row
    // fails without reading through a null pointer.
    return n ? n->pos.z : std::nan("");
}

std::map<std::string, Row> rows() {
    std::map<std::string, Row> r;
    auto tool = [](Tool t) {
        // Starts from a tool other than the one wanted, so a press that does nothing cannot pass:
        // Flex is reached from Grade, the others from Flex.
        return Row{[t](ShortcutWalk &, App &ed) { ed.tool = t == Tool::Flex ? Tool::Grade : Tool::Flex; },
                   [t](ShortcutWalk &, App &ed) { return ed.tool == t; }};
    };
    auto dialog = [] {
        // Queues one answer that holds no path. The row wants exactly one dialog, and the walk's
        // check for leftover answers shows that the dialog took this one.
        return Row{[](ShortcutWalk &t, App &) { t.platform.answers.push_back(std::optional<Path>()); },
                   [](ShortcutWalk &t, App &) { return t.platform.dialogs_shown.size() == 1; }};
    };
    // Counts the whole undo history, not the growth, so whatever prepare did must leave no step
    // behind.
    auto one_step = [](ShortcutWalk &, App &ed) { return ed.session.undo_steps() == 1; };
    // Compares the height itself, not the change, at both ends of e1. It therefore relies on the
    // chain lying at height 0.
    auto raised = [](double dz) {
        return Row{{}, [dz](ShortcutWalk &, App &ed) {
                       return std::abs(z_of(ed, "n0") - dz) < 1e-9 && std::abs(z_of(ed, "n1") - dz) < 1e-9;
                   }};
    };
    // The start of e1 lies at the origin in the fixture, so its position after the press is the
    // distance moved.
    auto moved = [](double dx, double dy) {
        return Row{{}, [dx, dy](ShortcutWalk &, App &ed) {
                       const Edge *e = edge_by_id(ed.layout(), "e1");
                       if (!e)
                           return false;
                       const Vec2 p = e->pose_at(0).pos;
                       return std::abs(p.x - dx) < 1e-6 && std::abs(p.y - dy) < 1e-6;
                   }};
    };
    // With no prepare, the press works on the value a new App gives the flag. The part numbers row
    // clears its flag first instead, so that only the press can set it.
    auto flag = [](bool App::*field) {
        return Row{{}, [field](ShortcutWalk &, App &ed) { return ed.*field; }};
    };
    // The options must exist before their mode is read, hence the order of the two conditions. The
    // expected mode is taken from fresh options of the same kind.
    auto print = [](bool one_to_one) {
        return Row{{}, [one_to_one](ShortcutWalk &, App &ed) {
                       return ed.print_options &&
                              ed.print_options->mode == fresh_print_options(one_to_one).mode;
                   }};
    };
    r["tool-select"] = tool(Tool::Select);
    r["tool-flex"] = tool(Tool::Flex);
    r["tool-grade"] = tool(Tool::Grade);
    r["tool-connect"] = tool(Tool::Connect);
    r["tool-draw"] = tool(Tool::Draw);
    r["tool-terrain"] = tool(Tool::Terrain);
    r["act-repeat"] = {[](ShortcutWalk &, App &ed) { ed.last_part = PartKey{kH0C, "24188"}; },
                       [](ShortcutWalk &, App &ed) { return ed.layout().edges.size() == 4; }};
    // Only pieces the editor placed turn.
    r["act-turn"] = {[](ShortcutWalk &, App &ed) {
                         // Adding the part is the first undo step and turning it the second, which
                         // is why this row waits for two.
                         tools::add_part(ed, kH0C, "24188", std::nullopt, Vec2{0, 500});
                         // The new piece is the last edge, and it replaces e1 as the selection
                         // because e1 was not placed by the editor.
                         ed.selected_edges = {ed.layout().edges.back().id};
                     },
                     [](ShortcutWalk &, App &ed) { return ed.session.undo_steps() == 2; }};
    // The plan's two open ends, left to right: either step goes to the other.
    for (const char *k : {"act-next-end", "act-prev-end"})
        r[k] = {[](ShortcutWalk &, App &ed) {
                    ed.selected_edges.clear();
                    ed.marked_end = EdgeEnd{"e1", End::A};
                },
                [](ShortcutWalk &, App &ed) { return ed.marked_end == EdgeEnd{"e3", End::B}; }};
    r["act-rotate15"] = {{}, one_step};
    r["act-rotate90"] = {{}, one_step};
    r["act-curve-side"] = {[](ShortcutWalk &, App &ed) {
                               ed.chosen_part = "24188";
                               ed.palette_part = PartKey{kH0C, "24188"};
                           },
                           [](ShortcutWalk &, App &ed) { return ed.part_port(kH0C, "24188") == 1; }};
    r["act-delete"] = {{}, [](ShortcutWalk &, App &ed) { return ed.layout().edges.size() == 2; }};
    // Cancel has to have a tool to leave, so the row starts away from Select.
    r["act-cancel"] = {[](ShortcutWalk &, App &ed) { ed.tool = Tool::Flex; },
                       [](ShortcutWalk &, App &ed) { return ed.tool == Tool::Select; }};
    // The undone move shows up as one step waiting to be redone.
    r["act-undo"] = {[](ShortcutWalk &t, App &ed) { t.apply_move(ed); },
                     [](ShortcutWalk &, App &ed) { return ed.session.redo_steps() == 1; }};
    // The move and its undo leave no undo step and one to redo; the press brings the undo count
    // back to one.
    r["act-redo"] = {[](ShortcutWalk &t, App &ed) {
                         t.apply_move(ed);
                         (void)ed.undo();
                     },
                     one_step};
    r["act-cut"] = {{}, [](ShortcutWalk &t, App &ed) {
                        return ed.layout().edges.size() == 2 && !t.platform.clipboard.empty();
                    }};
    // The edge count is checked too, since a copy must leave the three pieces where a cut leaves
    // two.
    r["act-copy"] = {{}, [](ShortcutWalk &t, App &ed) {
                         return ed.layout().edges.size() == 3 && !t.platform.clipboard.empty();
                     }};
    // The copy action itself fills the clipboard with e1, so the paste adds one piece to the
    // three.
    r["act-paste"] = {[](ShortcutWalk &, App &ed) { ed.run_action(*action_by_key("act-copy")); },
                      [](ShortcutWalk &, App &ed) { return ed.layout().edges.size() == 4; }};
    // The default height step is 5 mm.
    r["act-raise"] = raised(5);
    r["act-lower"] = raised(-5);
    // Five default steps at once: 5 times 5 mm.
    r["act-raise-more"] = raised(25);
    r["act-lower-more"] = raised(-25);
    // The shared check wants one step in all, so replacing the layout must not add a step of its
    // own.
    r["act-join"] = {[](ShortcutWalk &, App &ed) {
                         ed.replace_layout(chain(2, 0.3), std::nullopt);
                     },
                     one_step};
    r["menu-new"] = {{}, [](ShortcutWalk &, App &ed) { return ed.layout().edges.empty(); }};
    r["menu-new-guided"] = {{}, [](ShortcutWalk &, App &ed) { return ed.start_screen == StartScreen::Wizard; }};
    r["menu-open"] = dialog();
    r["menu-save"] = dialog();
    r["menu-save-as"] = dialog();
    r["menu-print"] = print(false);
    r["menu-print-1to1"] = print(true);
    // Puts the view far from the plan, which ends at x 300. Comparing floats exactly is right
    // here, as both sides come from the same literal and only a new zoom differs.
    r["menu-fit"] = {[](ShortcutWalk &, App &ed) { ed.view = View{{5000, 5000}, 3.0f}; },
                     [](ShortcutWalk &, App &ed) { return ed.view.zoom != 3.0f; }};
    r["act-heights"] = flag(&App::show_heights);
    r["act-part-numbers"] = {[](ShortcutWalk &, App &ed) { ed.show_part_numbers = false; },
                             [](ShortcutWalk &, App &ed) { return ed.show_part_numbers; }};
    r["act-select-all"] = {[](ShortcutWalk &, App &ed) { ed.selected_edges.clear(); },
                           [](ShortcutWalk &, App &ed) {
                               return ed.selected_edges == std::set<std::string>{"e1", "e2", "e3"};
                           }};
    r["act-select-none"] = {{}, [](ShortcutWalk &, App &ed) { return ed.selected_edges.empty(); }};
    r["act-shortcuts"] = flag(&App::shortcuts_open);
    // Run mode is switched on first, so that the press has something to end.
    r["mode-track"] = {[](ShortcutWalk &, App &ed) { ed.set_run_mode(true); },
                       [](ShortcutWalk &, App &ed) { return !ed.run_mode; }};
    r["mode-run"] = flag(&App::run_mode);
    r["menu-developer"] = flag(&App::developer);
    r["menu-parts"] = flag(&App::parts_open);
    r["menu-problems"] = flag(&App::problems_open);
    // Forgets placements recorded before the press, so the one found afterwards belongs to it.
    r["view-2d"] = {[](ShortcutWalk &t, App &) { t.platform.placements.clear(); },
                    [](ShortcutWalk &t, App &) {
                        return t.platform.placements.size() == 1 && t.platform.placements[0].maximised;
                    }};
    // With no 3D view running, these keys can only report that. The expected text goes through the
    // same lookup as the message, so it holds in whichever language is set.
    for (const char *k : {"view-both", "view-3d"})
        r[k] = {{}, [](ShortcutWalk &, App &ed) { return ed.status == i18n::tr("status-3d-not-running"); }};
    // One unit for a plain step and ten for a far one; y grows downwards, so up is negative.
    r["act-move-left"] = moved(-1, 0);
    r["act-move-right"] = moved(1, 0);
    r["act-move-up"] = moved(0, -1);
    r["act-move-down"] = moved(0, 1);
    r["act-move-left-far"] = moved(-10, 0);
    r["act-move-right-far"] = moved(10, 0);
    r["act-move-up-far"] = moved(0, -10);
    r["act-move-down-far"] = moved(0, 10);
    return r;
}

TEST_F(ShortcutWalk, EveryBindingPressedOnThePlan) {
    // One table serves the whole walk because the rows receive the current App as an argument and
    // keep none themselves.
    const std::map<std::string, Row> table = rows();
    // A set, since an action may have more than one binding and is then walked once for each.
    std::set<std::string> walked;
    for (const Shortcut &s : shortcuts()) {
        const std::string key(s.name);
        const std::string label = key + " (" + key_text(s) + ")";
        walked.insert(key);
        const auto row = table.find(key);
        if (row == table.end()) {
            ADD_FAILURE() << "the shortcut " << label << " has no row";
            // A missing row is recorded as a failure and the walk goes on, so one run names every
            // gap.
            continue;
        }
        platform.answers.clear();
        platform.dialogs_shown.clear();
        App &a = fixture();
        // Calling an empty std::function throws, so a row without a prepare is skipped here.
        if (row->second.prepare)
            row->second.prepare(*this, a);
        {
            // The Driver works on the App by reference; the inner block ends it before the App is
            // destroyed.
            Driver d(a);
            d.frames(2);
            d.key(s.key, Mods{.ctrl = s.ctrl, .shift = s.shift, .alt = s.alt});
            // The key is handled in a frame, so the effect can be checked only after this one.
            d.frame();
            EXPECT_TRUE(row->second.done(*this, a)) << label << ": " << a.status;
            EXPECT_TRUE(platform.answers.empty()) << label << ": a scripted answer was left";
            std::cout << "[ pressed ] " << label << "\n";
        }
        // Drops the App, so that the next binding starts without this one's selection, history or
        // open windows.
        app.reset();
    }
    // The other direction: a row whose action has lost its binding would otherwise never run and
    // never be noticed.
    for (const auto &[key, row] : table)
        EXPECT_TRUE(walked.contains(key)) << "the row " << key << " names no shortcut";
}

} // namespace
} // namespace cv::gui::test
