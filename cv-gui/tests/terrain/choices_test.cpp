// The drop-down lists of the feature panels: their entries, texts and what
// a choice writes.

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/terrain/choices.hpp"
#include "app_fixture.hpp"
#include "cv/i18n/language.hpp"
#include "cv/layout/layout.hpp"
#include "harness/driver.hpp"
#include "ui/terrain/choices.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::test {
namespace {

// Checks what the drop-down lists of the feature panels offer and write. The entry and text
// functions are first called directly, with no app running. The later tests draw a list from the
// Driver's `extra` hook, which holds locals by reference, then click entries by probe key and read
// the result from those locals after more frames. `named_board` supplies the boards, and an empty
// name stands for an unnamed one.
Board named_board(std::string name) {
    Board b;
    b.name = std::move(name);
    b.outline = {{0, 0}, {100, 0}, {100, 100}};
    return b;
}

TEST(GridBoardEntries, AllBoardsOnlyWithSeveralAndNamesOrNumbers) {
    i18n::set_language(i18n::Language::En);
    Layout none;
    EXPECT_TRUE(grid_board_entries(none).empty());

    Layout one;
    one.boards = {named_board("")};
    // A single board gets no entry for all boards, and an empty name falls back to the index plus
    // one, so index 0 reads "Board 1".
    EXPECT_EQ(grid_board_entries(one), (std::vector<BoardEntry>{{0, "Board 1"}}));

    Layout two;
    two.boards = {named_board(""), named_board("Nord")};
    // An entry carries the board's index in the layout, not its row in the list: "Nord" stands in
    // the third row but keeps index 1, and the row for all boards carries nullopt.
    EXPECT_EQ(grid_board_entries(two),
              (std::vector<BoardEntry>{{std::nullopt, "All boards"}, {0, "Board 1"}, {1, "Nord"}}));
}

TEST(ChoiceTexts, KeysAndInventoryFallbacks) {
    i18n::set_language(i18n::Language::En);
    EXPECT_EQ(cover_kind_key(CoverKind::water), "cover-water");
    EXPECT_EQ(road_surface_key(RoadSurface::cobbles), "road-cobbles");
    EXPECT_EQ(model_kind_key("goods_shed"), "kit-group-goods_shed");
    // The name wins, then the file name, and the fixed text appears when both are empty.
    EXPECT_EQ(inventory_entry_text("Club", "club.json"), "Club");
    EXPECT_EQ(inventory_entry_text("", "club.json"), "club.json");
    EXPECT_EQ(inventory_entry_text("", ""), "My own track");
}

using ChoiceLists = AppTest;

TEST_F(ChoiceLists, CoverComboShowsTheKindAndWritesTheChoice) {
    i18n::set_language(i18n::Language::En);
    App &a = start({"--no-start"});
    Driver d(a);
    CoverKind kind = CoverKind::water;
    int changes = 0;
    // The combo is drawn anew in each frame and returns true when a choice was made, so counting
    // the true results shows whether one click is reported more than once.
    d.extra = [&] { changes += ui::cover_kind_combo("cover", kind) ? 1 : 0; };
    d.frames(2);
    EXPECT_EQ(d.widget("cover").value, "Water (a stream on the ground)");
    d.click("cover");
    d.frames(2);
    EXPECT_NE(d.widget("cover-water").state.find("selected"), std::string::npos);
    // Without this check a list that marks every entry as selected would pass.
    EXPECT_EQ(d.widget("cover-meadow").state.find("selected"), std::string::npos);
    d.click("cover-field");
    d.frames(2);
    EXPECT_EQ(kind, CoverKind::field);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(d.widget("cover").value, "Field");
}

TEST_F(ChoiceLists, SameVehicleTwiceIsListedTwiceFacingForward) {
    App &a = start({"--no-start"});
    Driver d(a);
    const std::vector<std::string> ids{"v1", "v2"};
    std::vector<ConsistVehicle> vehicles;
    bool changed = false;
    d.extra = [&] { ui::consist_vehicle_list(ids, vehicles, changed); };
    d.frames(2);
    EXPECT_EQ(d.widget("consist-add").value, "+ vehicle");
    // In the second round v2 is already in `vehicles`, yet it must still be offered and unmarked.
    // The key's suffix is the index in `ids`, so "consist-add-1" is v2.
    for (int i = 0; i < 2; ++i) {
        d.click("consist-add");
        d.frames(2);
        EXPECT_EQ(d.widget("consist-add-1").state.find("selected"), std::string::npos);
        d.click("consist-add-1");
        d.frames(2);
    }
    EXPECT_TRUE(changed);
    EXPECT_EQ(vehicles, (std::vector<ConsistVehicle>{{"v2", Facing::forward}, {"v2", Facing::forward}}));
}

TEST_F(ChoiceLists, GridBoardListChoosesAnIndexOrAll) {
    i18n::set_language(i18n::Language::En);
    App &a = start({"--no-start"});
    Driver d(a);
    Layout two;
    two.boards = {named_board(""), named_board("Nord")};
    std::optional<std::size_t> board;
    d.extra = [&] {
        if (ImGui::BeginCombo("###grid-board", "board")) {
            ui::grid_board_list(two, board);
            ImGui::EndCombo();
        }
        // Recorded outside the `if`, so the closed combo has a probe entry too and the click below
        // can find it by key.
        ui::probe_item("grid-board", "");
    };
    d.frames(2);
    d.click("grid-board");
    d.frames(2);
    // `board` starts empty, which means all boards, so that row is the marked one.
    EXPECT_NE(d.widget("grid-all-boards").state.find("selected"), std::string::npos);
    EXPECT_EQ(d.widget("grid-board-1").value, "Nord");
    d.click("grid-board-1");
    d.frames(2);
    EXPECT_EQ(board, std::optional<std::size_t>(1));
}

} // namespace
} // namespace cv::gui::test
