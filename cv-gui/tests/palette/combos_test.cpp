// The palette's combinations: the built-in and saved cards, placing one,
// the delete question (by file, whatever the list became meanwhile) and the
// "Save as combination" window, driven as a user does.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/palette/combos_panel.hpp"
#include "app/windows/window_id.hpp"
#include "cv/edit/routines.hpp"
#include "cv/layout/join.hpp"
#include "cv/testing/temp_config.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

constexpr const char *kH0C = "Maerklin H0 C";

class Combos : public PlanAppTest {
  protected:
    // A saved combination of one H0 C straight; its file.
    std::filesystem::path saved(const std::string &name) {
        edit::Combination c;
        c.name = name;
        c.pieces.push_back({kH0C, "24188", 0, 0, 0, 0});
        auto p = edit::combos::save(c);
        EXPECT_TRUE(p.ok()) << p.error();
        return p.ok() ? *p : std::filesystem::path();
    }
    static std::vector<std::string> names(const App &ed) {
        std::vector<std::string> out;
        for (const ComboEntry &e : ed.saved_combos)
            out.push_back(e.combination.name);
        return out;
    }
    cv::test::TempConfig config;
};

TEST_F(Combos, BuiltInCardsFollowTheSystemAndSavedOnesStay) {
    saved("Yard");
    App &a = with(Layout{});
    a.saved_combos = load_saved_combos();
    a.palette_system = kH0C;
    const std::vector<const ComboEntry *> h0 = combo_list(a);
    ASSERT_EQ(h0.size(), 3u);
    EXPECT_EQ(h0[0]->kind, ComboKind::crossover);
    EXPECT_EQ(h0[1]->kind, ComboKind::ladder);
    EXPECT_FALSE(h0[0]->file);
    EXPECT_EQ(h0[2]->kind, ComboKind::saved);
    EXPECT_TRUE(h0[2]->file);
    EXPECT_EQ(combo_title(*h0[2]), "Yard");
    EXPECT_EQ(combo_title(*h0[0]), "Crossover " + h0[0]->combination.pieces.front().part_no);
    // The cached built-ins are made again only for another system.
    EXPECT_EQ(combo_list(a)[0], h0[0]);
    a.palette_system = "No such system";
    const std::vector<const ComboEntry *> none = combo_list(a);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0]->combination.name, "Yard");

    // The lines of a straight piece: one road, the piece's length long.
    const auto lines = combo_lines(a.session.library(), none[0]->combination);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(std::hypot(lines[0].back().x - lines[0].front().x, lines[0].back().y - lines[0].front().y),
                188.3, 0.1);
    a.saved_combos.clear();
    EXPECT_TRUE(combo_list(a).empty());
    edit::Combination unknown;
    unknown.pieces.push_back({kH0C, "no such part", 0, 0, 0, 0});
    EXPECT_TRUE(combo_lines(a.session.library(), unknown).empty());
}

TEST_F(Combos, ACardClickAttachesAtTheMarkedEndOrPlacesOnTheBoardsMiddle) {
    App &a = with(chain(1));
    a.marked_end = EdgeEnd{"e1", End::B};
    a.palette_search = "24188"; // a short list: the cards are in sight
    Driver d(a);
    d.frames(2);
    ASSERT_TRUE(d.shown("combo-title"));
    EXPECT_EQ(d.widget("combo/0/sub").value,
              std::to_string(combo_list(a)[0]->combination.pieces.size()) + " pieces");
    EXPECT_EQ(d.widget("combo/0").tip, "Click: place it at the current open end.");
    const std::size_t before = a.layout().edges.size();
    d.click("combo/0");
    EXPECT_EQ(a.session.undo_steps(), 1u) << a.status;
    EXPECT_GT(a.layout().edges.size(), before);
    // Joined at the marked end: e1's end B is no longer open.
    EXPECT_FALSE(open_end_at(a.layout(), a.layout().edges[0].b));

    Layout board;
    board.boards.push_back(Board{});
    board.boards[0].outline = {{1000, 1000}, {3000, 1000}, {3000, 2000}, {1000, 2000}};
    App &b = with(std::move(board));
    b.marked_end.reset();
    ASSERT_TRUE(place_combo(b, *combo_list(b)[1])) << b.status;
    ASSERT_FALSE(b.layout().plan_edits.added.empty());
    const Pose at = *b.layout().plan_edits.added[0].pose;
    EXPECT_NEAR(at.pos.x, 2000, 1e-6);
    EXPECT_NEAR(at.pos.y, 1500, 1e-6);
    EXPECT_NEAR(at.heading, 0, 1e-9);
}

TEST_F(Combos, TheDeleteQuestionDeletesTheAskedFileAfterASystemSwitch) {
    const std::filesystem::path alpha = saved("Alpha"), beta = saved("Beta");
    // A second system on the bar whose built-in cards differ in number, so
    // that every saved card's index moves when it is chosen.
    App &a = with(Layout{});
    a.saved_combos = load_saved_combos();
    const tracklib::Library &lib = a.session.library();
    const std::size_t own = edit::combos::suggestions(lib, kH0C).size();
    std::string other;
    for (const tracklib::SystemFile &s : lib.systems())
        if (s.system != kH0C && edit::combos::suggestions(lib, s.system).size() != own) {
            other = s.system;
            break;
        }
    ASSERT_FALSE(other.empty());
    edit::SetSettings cmd;
    cmd.systems = {kH0C, other};
    ASSERT_TRUE(a.apply(edit::EditCommand(cmd)).ok()) << a.status;
    a.palette_search = "24188";
    Driver d(a);
    d.frames(2);
    const std::string beta_card = "combo/" + std::to_string(own + 1);
    ASSERT_EQ(d.widget(beta_card).value, "Beta");
    // Built-in cards have no menu.
    d.right_click("combo/0");
    EXPECT_FALSE(d.shown("combo/0/delete"));

    d.right_click(beta_card);
    d.click(beta_card + "/delete");
    EXPECT_EQ(d.widget("combo-delete-ask-title").value, "Delete the combination Beta?");
    EXPECT_EQ(d.widget("combo-delete-ask-message").value, "Its file is deleted. This cannot be undone.");
    d.click("combo-delete-ask-cancel");
    EXPECT_FALSE(d.shown("combo-delete-ask-title"));
    EXPECT_TRUE(std::filesystem::exists(beta));

    d.right_click(beta_card);
    d.click(beta_card + "/delete");
    a.palette_system = other;
    d.frames(2);
    ASSERT_EQ(a.palette_system, other);
    EXPECT_EQ(d.widget("combo-delete-ask-title").value, "Delete the combination Beta?");
    d.click("combo-delete-ask-confirm");
    EXPECT_FALSE(std::filesystem::exists(beta));
    EXPECT_TRUE(std::filesystem::exists(alpha));
    EXPECT_EQ(names(a), std::vector<std::string>{"Alpha"});

    // A file that is no saved combination's is never deleted.
    const std::filesystem::path stray = alpha.parent_path() / "notes.txt";
    { std::ofstream(stray) << "x"; }
    delete_saved_combo(a, stray);
    EXPECT_TRUE(std::filesystem::exists(stray));
}

TEST_F(Combos, TheSaveWindowSavesTheSelectionUnderTheTypedName) {
    App &a = with(Layout{});
    a.palette_system = kH0C;
    ASSERT_TRUE(place_combo(a, *combo_list(a)[0])) << a.status;
    for (const Edge &e : a.layout().edges)
        a.selected_edges.insert(e.id);
    Driver d(a);
    // The window as the toolbar button opens it: an empty name to type.
    auto open_and_type = [&](std::string_view typed) {
        open_window(a, WindowId::SaveCombination);
        EXPECT_EQ(a.combo_save_name, "");
        d.frames(2);
        d.type(typed);
        d.frames(1);
    };
    open_and_type("   ");
    ASSERT_TRUE(d.shown("combo-save-text"));
    d.click("combo-save-button"); // disabled: blanks only
    EXPECT_TRUE(a.combo_save_name);
    EXPECT_TRUE(a.saved_combos.empty());
    d.click("combo-save-cancel");
    EXPECT_FALSE(a.combo_save_name);

    open_and_type(" My Yard ");
    d.click("combo-save-button");
    EXPECT_FALSE(a.combo_save_name);
    // The name goes to the library as typed; the library trims it.
    EXPECT_EQ(a.status, "Combination “My Yard” saved; it is in the library");
    ASSERT_EQ(names(a), std::vector<std::string>{"My Yard"});
    EXPECT_EQ(a.saved_combos[0].file->filename(), "my-yard.json");
    EXPECT_EQ(a.saved_combos[0].combination.pieces.size(), combo_list(a)[0]->combination.pieces.size());

    // Nothing selected, Enter: the library's reason, no file, the window closed.
    a.selected_edges.clear();
    open_and_type("Empty");
    d.key(Key::Enter);
    d.frames(1);
    EXPECT_FALSE(a.combo_save_name);
    EXPECT_EQ(a.status, "select library pieces to save as a combination");
    EXPECT_EQ(a.saved_combos.size(), 1u);
}

} // namespace
} // namespace cv::gui::test
