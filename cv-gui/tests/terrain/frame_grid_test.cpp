// The frame grid: frames named and sampled per grid line, made over the
// chosen boards as one step, and the window that asks for them.

#include <gtest/gtest.h>

#include "app/terrain/frame_grid.hpp"
#include "app_fixture.hpp"
#include "cv/layout/layout.hpp"
#include "harness/driver.hpp"

namespace cv::gui::test {
namespace {

// Tests frame making at three levels: single grid lines turned into profiles, the rules for which
// frames belong to which board, and the whole grid made through the app or its window. `board`
// builds a rectangle from its corner `at`, and `frame` a two-point frame. The app tests load a
// layout first, because the settings are derived from its boards, and then check both the profiles
// and the undo steps or the window's widgets.
Board board(std::string name, Vec2 at, double w, double h) {
    Board b;
    b.name = std::move(name);
    b.outline = {at, at + Vec2{w, 0}, at + Vec2{w, h}, at + Vec2{0, h}};
    return b;
}

Profile frame(Vec2 a, Vec2 b) {
    Profile p;
    p.points = {a, b};
    p.frame = true;
    return p;
}

TEST(FrameGridLines, NamesPiecesAndClearSamples) {
    using geom::GridFamily;
    using geom::GridLine;
    // The two entries of index 2 are one rib in two pieces, with a gap from y 100 to 200. The
    // stringer at y 150 passes through that gap and crosses only the first rib.
    const std::vector<GridLine> lines{
        {GridFamily::rib, 0, {100, 0}, {100, 300}},
        {GridFamily::rib, 2, {300, 0}, {300, 100}},
        {GridFamily::rib, 2, {300, 200}, {300, 300}},
        {GridFamily::stringer, 26, {0, 150}, {400, 150}},
    };
    // One RunState goes through all the calls in line order, so the lines must be handed over in
    // the order in which they are to be named.
    frame_grid::RunState run;
    std::vector<std::string> names;
    std::vector<Profile> made;
    for (const GridLine &g : lines) {
        made.push_back(frame_grid::line_profile(g, lines, 200, nullptr, 7, run));
        names.push_back(made.back().name);
    }
    // Ribs count from 1, so index 0 is "1" and index 2 is "3", with a "b" for its second piece.
    // Stringers use letters, and index 26 is the first past Z, hence "AA".
    EXPECT_EQ(names, (std::vector<std::string>{"1", "3", "3b", "AA"}));
    // The rib shares its point where the stringer crosses it; its own
    // samples lie clear of it.
    const Profile &rib = made[0];
    ASSERT_FALSE(rib.heights.empty());
    EXPECT_EQ(rib.heights.front().height_mm, 7) << "no ground: the board's top";
    // The rib runs from y 0 to 300, so the stringer at y 150 meets it 150 mm along. That distance
    // must occur once among the heights and not at all among the rib's own samples.
    EXPECT_EQ(std::count_if(rib.heights.begin(), rib.heights.end(),
                            [](const ProfilePoint &p) { return p.at_mm == 150; }),
              1);
    EXPECT_EQ(std::count(rib.sampled.begin(), rib.sampled.end(), 150.0), 0);
    EXPECT_TRUE(rib.frame);
}

TEST(FrameGridBoards, LabelsAndFramesOnABoard) {
    Layout l;
    l.boards = {board("Station", {0, 0}, 1000, 500), board("", {2000, 0}, 500, 500),
                board("", {3000, 0}, 500, 500)};
    EXPECT_EQ(board_label(l, 0), "Station");
    EXPECT_EQ(board_label(l, 2), "Board 3");
    // An index past the last board still gives a numbered label.
    EXPECT_EQ(board_label(l, 9), "Board 10");
    // Its midpoint decides: a frame crossing into board 0 from outside with
    // its middle outside does not count.
    EXPECT_TRUE(frame_on_board(l, frame({100, 100}, {900, 100}), 0));
    // The ends at x 900 and 1300 put the middle at 1100, beyond the board's edge at 1000, although
    // the frame starts on the board.
    EXPECT_FALSE(frame_on_board(l, frame({900, 100}, {1300, 100}), 0));
    Profile plain = frame({100, 100}, {900, 100});
    plain.frame = false;
    // The same line as the one accepted above, so only the cleared `frame` flag can turn it down.
    EXPECT_FALSE(frame_on_board(l, plain, 0));
    // There are three boards; an index past them gives false.
    EXPECT_FALSE(frame_on_board(l, frame({100, 100}, {900, 100}), 7));
}

using FrameGrid = AppTest;

TEST_F(FrameGrid, OneStepOverTheBoardAndNoneWithoutOne) {
    App &a = start({"--no-start"});
    EXPECT_FALSE(ground::make_frame_grid(a.terrain_state(), a, FrameGridSettings{}));
    EXPECT_EQ(a.session.undo_steps(), 0u) << "no board: no step";

    Layout l;
    l.settings.scale = 87;
    l.boards.push_back(board("", {0, 0}, 1200, 600));
    a.replace_layout(l, std::nullopt);
    const FrameGridSettings s = default_frame_grid(a.layout());
    EXPECT_EQ(s.board, std::optional<std::size_t>(0));
    ASSERT_TRUE(ground::make_frame_grid(a.terrain_state(), a, s));
    EXPECT_EQ(a.session.undo_labels().back(), "Frame grid");
    ASSERT_TRUE(a.layout().terrain);
    std::vector<std::string> names;
    for (const Profile &p : a.layout().terrain->profiles)
        names.push_back(p.name);
    // On 1200 by 600 the default spacings give four numbered ribs, followed by one lettered
    // stringer.
    EXPECT_EQ(names, (std::vector<std::string>{"1", "2", "3", "4", "A"}));
    // The terrain strip is set to the first frame made.
    EXPECT_EQ(a.strip_profile, std::optional<std::size_t>(0));

    ASSERT_TRUE(ground::make_frame_grid(a.terrain_state(), a, s));
    EXPECT_EQ(a.layout().terrain->profiles.size(), 10u) << "without Replace the frames double";
    FrameGridSettings replace = s;
    replace.replace = true;
    ASSERT_TRUE(ground::make_frame_grid(a.terrain_state(), a, replace));
    EXPECT_EQ(a.layout().terrain->profiles.size(), 5u);
    // Each of the three successful calls adds one step; replacing removes the old frames and makes
    // the new ones in the same step.
    EXPECT_EQ(a.session.undo_steps(), 3u);
}

TEST_F(FrameGrid, WindowOffersReplaceAndMakes) {
    App &a = start({"--no-start"});
    Layout l;
    l.boards = {board("", {0, 0}, 1200, 600), board("", {1500, 0}, 600, 600)};
    Terrain t;
    // By their midpoints two frames lie on the first board and one, with its middle at x 1800, on
    // the second. The window's counts below rest on this.
    t.profiles = {frame({100, 100}, {900, 100}), frame({100, 200}, {900, 200}), frame({1600, 100}, {2000, 100})};
    l.terrain = t;
    a.replace_layout(l, std::nullopt);
    a.frame_grid = default_frame_grid(a.layout());
    EXPECT_FALSE(a.frame_grid->board) << "two boards: every board";
    Driver d(a);
    d.frames(3);
    EXPECT_EQ(d.widget("grid-replace").value, "Replace the 3 frames already on it");
    a.frame_grid->board = 1;
    d.frames(2);
    EXPECT_EQ(d.widget("grid-replace").value, "Replace the 1 frames already on it");
    // Ribs 5000 apart do not fit on a board 600 wide, and a spacing of 0 gives no stringers, so
    // there is nothing to make.
    a.frame_grid->ribs_mm = 5000;
    a.frame_grid->stringers_mm = 0;
    d.frames(2);
    EXPECT_NE(d.widget("grid-make").state.find("disabled"), std::string::npos) << "no line fits";
    a.frame_grid->ribs_mm = 300;
    d.frames(2);
    d.click("grid-make");
    d.frames(2);
    // The window's settings live in this optional, and making the grid empties it.
    EXPECT_FALSE(a.frame_grid);
    // Replace was not ticked, so the three old frames stay and two ribs join them. With several
    // boards the name starts with the board's label: "Board 2", then rib "2".
    EXPECT_EQ(a.layout().terrain->profiles.size(), 5u) << "two ribs on the second board";
    EXPECT_EQ(a.layout().terrain->profiles.back().name, "Board 2 2");
}

} // namespace
} // namespace cv::gui::test
