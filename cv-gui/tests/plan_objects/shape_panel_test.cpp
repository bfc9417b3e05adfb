// The panel of a selected board or drawing: which rows it shows, how it
// names corners and sides, and that each change is one undo step.

#include <gtest/gtest.h>

#include "app/plan_objects/shape_rows.hpp"
#include "app_fixture.hpp"
#include "harness/driver.hpp"
#include "ui/plan_objects/shape_panel.hpp"

namespace cv::gui::test {
namespace {

using shape_rows::Name;
using Points = std::vector<Vec2>;

Board board_of(Points outline) {
    Board b;
    b.outline = std::move(outline);
    return b;
}

Drawing drawing_of(Points points, bool closed, std::string layer = {}) {
    Drawing d;
    d.points = std::move(points);
    d.closed = closed;
    d.layer = std::move(layer);
    return d;
}

TEST(ShapeRows, RectanglesAreFoundWhateverCornerComesFirst) {
    // The result is the top-left corner followed by width and depth, here (0, 0) and 1000 by 600,
    // although the list starts at the opposite corner.
    EXPECT_EQ(shape_rows::rectangle_of(Points{{1000, 600}, {0, 600}, {0, 0}, {1000, 0}}),
              (shape_rows::Rect{0, 0, 1000, 600}));
    // Four corners are not enough: the sides must run along the axes, and these are tilted by
    // about 2 mm in 100.
    EXPECT_EQ(shape_rows::rectangle_of(Points{{0, 0}, {100, 2}, {98, 52}, {-2, 50}}), std::nullopt);
    EXPECT_EQ(shape_rows::rectangle_of(Points{{0, 0}, {100, 0}, {100, 50}}), std::nullopt);
    // The order is fixed as top left, top right, bottom right, bottom left, with y growing
    // downwards: 10 + 100 = 110 and 20 + 50 = 70.
    EXPECT_EQ(shape_rows::corners_of({10, 20, 100, 50}),
              (Points{{10, 20}, {110, 20}, {110, 70}, {10, 70}}));
}

TEST(ShapeRows, CornersAndSidesAreNamedByWhereTheyLie) {
    const Points rect{{0, 600}, {1000, 600}, {1000, 0}, {0, 0}};
    // Side i runs from corner i to the next one, and the last side wraps round to corner 0. The
    // larger y is the front. The number in a name is 0 when its position already tells it apart.
    const std::vector<std::pair<Name, Name>> expected{
        {{"shape-corner-front-left", 0}, {"shape-side-front", 0}},
        {{"shape-corner-front-right", 0}, {"shape-side-right", 0}},
        {{"shape-corner-back-right", 0}, {"shape-side-back", 0}},
        {{"shape-corner-back-left", 0}, {"shape-side-left", 0}},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(shape_rows::corner_name(rect, i), expected[i].first) << i;
        EXPECT_EQ(shape_rows::side_name(rect, i), expected[i].second) << i;
    }
    // Turned by 10°: by number from 1.
    const Points turned{{0, 0}, {98.5, 17.4}, {89.8, 66.6}, {-8.7, 49.2}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(shape_rows::corner_name(turned, i), (Name{"shape-corner-n", double(i + 1)}));
        EXPECT_EQ(shape_rows::side_name(turned, i), (Name{"shape-side-n", double(i + 1)}));
    }
}

TEST(ShapeRows, CornerHeightsAndFreeSides) {
    std::vector<std::optional<double>> z;
    shape_rows::set_corner_height(z, 5, 2, 40);
    // Setting corner 2 of 5 fills the list to one entry per corner; an entry without a value means
    // the corner has no height of its own.
    EXPECT_EQ(z, (std::vector<std::optional<double>>{{}, {}, 40.0, {}, {}}));
    // A list longer than the outline is cut to it before the reset.
    z = {10.0, {}, 30.0, 99.0, 99.0, 99.0};
    shape_rows::reset_corner_height(z, 4, 0);
    EXPECT_EQ(z, (std::vector<std::optional<double>>{{}, {}, 30.0, 99.0}));
    z = {{}, 5.0};
    shape_rows::reset_corner_height(z, 4, 1);
    // Corner 1 held the last height, so the list becomes empty and is not left as four blank
    // entries.
    EXPECT_TRUE(z.empty());

    std::vector<std::size_t> free;
    shape_rows::set_side_free(free, 2, true);
    shape_rows::set_side_free(free, 0, true);
    shape_rows::set_side_free(free, 2, true);
    // The free sides are kept sorted and without duplicates, whatever the order of the calls: 2,
    // 0, 2 gives {0, 2}.
    EXPECT_EQ(free, (std::vector<std::size_t>{0, 2}));
    shape_rows::set_side_free(free, 2, false);
    EXPECT_EQ(free, (std::vector<std::size_t>{0}));
}

TEST(ShapeRows, OnlyAClosedDrawingOfThreePointsMayBecomeABoard) {
    Layout l;
    l.boards = {board_of({{0, 0}, {10, 0}, {10, 10}})};
    // The first drawing fails because it is open and the second because it has two points; the
    // third meets both conditions.
    l.drawings = {drawing_of({{0, 0}, {10, 0}, {5, 5}}, false),
                  drawing_of({{0, 0}, {10, 0}}, true),
                  drawing_of({{0, 0}, {10, 0}, {5, 5}}, true)};
    using K = Selection::Kind;
    EXPECT_TRUE(shape_rows::board_choice_enabled(l, {K::Board, 0}));
    EXPECT_FALSE(shape_rows::board_choice_enabled(l, {K::Drawing, 0}));
    EXPECT_FALSE(shape_rows::board_choice_enabled(l, {K::Drawing, 1}));
    EXPECT_TRUE(shape_rows::board_choice_enabled(l, {K::Drawing, 2}));
    // There are three drawings, so index 3 is past the end and is answered with false.
    EXPECT_FALSE(shape_rows::board_choice_enabled(l, {K::Drawing, 3}));
}

TEST(ShapeRows, PresetLabels) {
    EXPECT_EQ(panels::sub_preset_label("metal"), "Metal profiles");
    EXPECT_EQ(panels::sub_preset_label(""), "Own values");
    EXPECT_EQ(panels::sub_preset_label("custom"), "Own values");
}

class ShapePanel : public AppTest {
  protected:
    Driver &open(Layout l, Selection::Kind kind, std::size_t index) {
        start({"--no-start"});
        app->replace_layout(std::move(l), std::nullopt);
        // The selection is an index into the layout, so it is set once that layout is in place.
        // Boards and drawings are addressed by index, hence the empty id.
        app->selection = Selection{.kind = kind, .id = {}, .index = index, .at = 0};
        driver = std::make_unique<Driver>(*app, ImVec2{1500, 1000});
        // The panel has to be drawn before a test can look up its widgets.
        driver->frames(2);
        return *driver;
    }
    std::size_t steps() const { return app->session.undo_steps(); }
    // The layout is fetched anew on each call, so an assertion sees the state after the latest
    // edit. An index out of range throws.
    const Board &board(std::size_t i = 0) const { return app->layout().boards.at(i); }
    // Null until open() has run.
    std::unique_ptr<Driver> driver;
};

TEST_F(ShapePanel, ARectangleIsEditedByItsSizeAndStoredFromTheTopLeft) {
    Layout l;
    // Stored from the bottom right, with a thickness and no backdrop.
    l.boards = {board_of({{1200, 600}, {0, 600}, {0, 0}, {1200, 0}})};
    l.boards[0].thickness_mm = 12;
    Driver &d = open(l, Selection::Kind::Board, 0);
    EXPECT_EQ(d.widget("shape-heading").value, "Board");
    EXPECT_EQ(d.widget("shape-width").value, "1200 mm");
    EXPECT_EQ(d.widget("shape-depth").value, "600 mm");
    EXPECT_EQ(d.widget("shape-thickness").value, "12 mm");
    EXPECT_FALSE(d.shown("board-backdrop"));

    d.drag("shape-width", {-3000, 0}); // stops at 1 mm
    d.frames(1);
    // The edit rewrites the whole outline from the rectangle, so it now starts at the top left and
    // no longer at (1200, 600). The depth is unchanged.
    EXPECT_EQ(board().outline, (Points{{0, 0}, {1, 0}, {1, 600}, {0, 600}}));
    // The drag counts as one step however many frames it took.
    EXPECT_EQ(steps(), 1u);

    // Thickness dragged to 0: the field is dropped from the board.
    d.drag("shape-thickness", {-400, 0});
    d.frames(1);
    EXPECT_EQ(board().thickness_mm, std::nullopt);
    EXPECT_EQ(d.widget("shape-thickness").value, "0 mm");
    EXPECT_EQ(steps(), 2u);
}

TEST_F(ShapePanel, OtherOutlinesShowCornersAndSizeAndABackdropSideItsHeight) {
    Layout l;
    l.boards = {board_of({{0, 0}, {1000, 0}, {1000, 400}, {500, 700}, {0, 400}})};
    l.boards[0].backdrop_sides = {0};
    Driver &d = open(l, Selection::Kind::Board, 0);
    EXPECT_FALSE(d.shown("shape-width"));
    // The outline has a fifth corner at (500, 700), so it is no rectangle: the panel gives the
    // corner count and the bounding box, 1000 by 700, in place of editable sizes.
    EXPECT_EQ(d.widget("shape-corners").value, "5");
    EXPECT_EQ(d.widget("shape-size").value, "1000 \u00d7 700 mm");
    // The board names a backdrop side but sets no height, so the row shows the default.
    EXPECT_EQ(d.widget("board-backdrop").value, "450 mm");
}

TEST_F(ShapePanel, ATypedTopOfNanOrInfIsRefused) {
    Layout l;
    l.boards = {board_of({{0, 0}, {100, 0}, {100, 50}, {0, 50}})};
    l.boards[0].z_mm = 80;
    Driver &d = open(l, Selection::Kind::Board, 0);
    // C's strtod accepts these words as numbers, so refusing them takes a check for finite values
    // beyond plain parsing.
    for (const char *typed : {"nan", "inf", "-inf"}) {
        d.click("shape-top");
        d.frames(2);
        // This proves that the click opened the text field. Otherwise the keys would go nowhere
        // and the height would stay at 80 for the wrong reason.
        ASSERT_NE(d.widget("shape-top").state.find("typing"), std::string::npos) << typed;
        d.type(typed);
        d.key(Key::Enter);
        d.frames(2);
        EXPECT_EQ(board().z_mm, 80) << typed;
    }
    EXPECT_EQ(steps(), 0u);
}

TEST_F(ShapePanel, ANameIsOneStepWhenLeftChanged) {
    Layout l;
    l.boards = {board_of({{0, 0}, {100, 0}, {100, 50}, {0, 50}})};
    l.boards[0].name = "Yard";
    Driver &d = open(l, Selection::Kind::Board, 0);
    EXPECT_EQ(d.widget("board-name").value, "Yard");
    d.click("board-name");
    d.key(Key::Enter); // left with the same text
    d.frames(2);
    EXPECT_EQ(steps(), 0u);
    d.click("board-name");
    // The caret goes behind the existing text, so that the typed part is appended to "Yard".
    d.key(Key::End);
    d.type(" east");
    d.frames(1);
    EXPECT_EQ(board().name, "Yard"); // not while typing
    d.key(Key::Enter);
    d.frames(2);
    EXPECT_EQ(board().name, "Yard east");
    EXPECT_EQ(steps(), 1u);
}

TEST_F(ShapePanel, TheKindSwitchConvertsAndSelectsTheNewShape) {
    Layout l;
    const Points tri{{0, 0}, {300, 0}, {150, 200}};
    // Three boards against two drawings make the indexes differ after a conversion, so a selection
    // that kept its old index would be noticed.
    l.boards = {board_of({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), board_of(tri), board_of(tri)};
    l.drawings = {drawing_of(tri, false),
                  drawing_of(tri, true)};
    Driver &d = open(l, Selection::Kind::Drawing, 0);
    EXPECT_EQ(d.widget("shape-heading").value, "Drawing");
    d.click("shape-kind-board"); // an open drawing cannot be a board
    d.frames(1);
    EXPECT_EQ(app->layout().boards.size(), 3u);
    EXPECT_EQ(app->selection.kind, Selection::Kind::Drawing);

    // The panel follows the selection, so a frame has to pass before its switch acts on the closed
    // triangle.
    app->selection.index = 1;
    d.frames(1);
    d.click("shape-kind-board");
    d.frames(1);
    EXPECT_EQ(app->layout().boards.size(), 4u);
    // The new board is appended behind the three others and selected at index 3; the drawing it
    // came from was at index 1.
    EXPECT_EQ(app->selection, (Selection{.kind = Selection::Kind::Board, .id = {}, .index = 3, .at = 0}));
    d.frames(1);
    EXPECT_NE(d.widget("shape-kind-board").state.find("selected"), std::string::npos);

    d.click("shape-kind-drawing");
    d.frames(1);
    // Conversion moves the shape and does not copy it: the drawings went from two to one and back
    // to two. A copy would leave three here.
    EXPECT_EQ(app->layout().drawings.size(), 2u);
    EXPECT_EQ(app->selection, (Selection{.kind = Selection::Kind::Drawing, .id = {}, .index = 1, .at = 0}));
    // Removing the old shape and adding the new one is a single step, and the refused click on the
    // open drawing added none.
    EXPECT_EQ(steps(), 2u);
}

TEST_F(ShapePanel, TheEdgeSectionEditsOneCopyOfTheBoard) {
    Layout l;
    l.boards = {board_of({{0, 600}, {1000, 600}, {1000, 0}, {0, 0}})};
    l.boards[0].z_mm = 100;
    Driver &d = open(l, Selection::Kind::Board, 0);
    d.click("shape-edge");
    d.frames(1);
    EXPECT_EQ(d.widget("shape-corner-0-label").value, "  front left");
    EXPECT_EQ(d.widget("shape-side-1-label").value, "  Right");
    // A corner without its own height shows the board's 100 mm, and there is nothing to reset yet.
    EXPECT_EQ(d.widget("shape-corner-z-2").value, "100 mm");
    EXPECT_FALSE(d.shown("shape-corner-reset-2"));

    // A copy is needed here, as board() returns a reference into the layout that the click is
    // about to change.
    const Board before = board();
    d.click("shape-edge-free");
    d.frames(1);
    Board expected = before;
    expected.free_edge = true;
    // Comparing whole boards also catches a change to any field other than the flag.
    EXPECT_EQ(board(), expected);
    EXPECT_EQ(steps(), 1u);
    // With the whole edge free the corners stay and the sides go.
    EXPECT_TRUE(d.shown("shape-corner-z-0"));
    EXPECT_FALSE(d.shown("shape-side-free-0"));

    d.drag("shape-corner-z-2", {20, 0});
    d.frames(1);
    // One changed corner stores an entry for all four; the others stay without a value and keep
    // following the board's height.
    ASSERT_EQ(board().edge_z_mm.size(), 4u);
    EXPECT_GT(board().edge_z_mm[2].value_or(0), 100);
    EXPECT_FALSE(board().edge_z_mm[0]);
    EXPECT_EQ(steps(), 2u);
    d.click("shape-corner-reset-2");
    d.frames(1);
    // Resetting the one corner that had a height leaves an empty list, so the board is back to
    // having no corner heights.
    EXPECT_TRUE(board().edge_z_mm.empty());
    EXPECT_EQ(steps(), 3u);
}

TEST_F(ShapePanel, ManyCornersOrAProfileChangeTheEdgeRows) {
    Points nine;
    // 0.698 radians is about 40°, so nine points go once round a circle of radius 500.
    for (int i = 0; i < 9; ++i)
        nine.push_back(Vec2{std::cos(i * 0.698) * 500, std::sin(i * 0.698) * 500});
    Layout l;
    l.boards = {board_of(nine), board_of(nine)};
    l.boards[1].edge_profile = {ProfilePoint{}, ProfilePoint{}};
    l.boards[1].free_spans = {{0, 100}};
    Driver &d = open(l, Selection::Kind::Board, 0);
    d.click("shape-edge");
    d.frames(1);
    // With nine corners and no profile, a single summary row stands in for the height rows.
    EXPECT_NE(d.widget("shape-edge-many").value.find("9 corners"), std::string::npos);
    EXPECT_FALSE(d.shown("shape-corner-z-0"));

    app->selection.index = 1;
    d.frames(1);
    // The edge section is opened again for the newly selected board.
    d.click("shape-edge");
    d.frames(1);
    EXPECT_FALSE(d.shown("shape-corner-z-0"));
    // The profile hides the corner heights but not the sides, even with nine of them; side 8 is
    // the one closing the outline back to corner 0.
    EXPECT_TRUE(d.shown("shape-side-free-8"));
    d.click("shape-edge-profile-reset");
    d.frames(1);
    EXPECT_TRUE(board(1).edge_profile.empty());
    // The free spans go together with the profile, in the same click.
    EXPECT_TRUE(board(1).free_spans.empty());
}

TEST_F(ShapePanel, AClosedDrawingsFillAndDelete) {
    Layout l;
    const Points tri{{0, 0}, {300, 0}, {150, 200}};
    l.drawings = {drawing_of(tri, false),
                  drawing_of(tri, true, "walls")};
    Driver &d = open(l, Selection::Kind::Drawing, 0);
    EXPECT_FALSE(d.shown("shape-fill"));
    app->selection.index = 1;
    d.frames(1);
    EXPECT_EQ(d.widget("shape-layer").value, "walls");
    // The colour row depends on a fill being set, not just on the drawing being closed.
    EXPECT_FALSE(d.shown("shape-fill-colour"));
    d.click("shape-fill");
    d.frames(1);
    // Switching the fill on stores a default grey in the layout at once, which the colour row can
    // then edit.
    EXPECT_EQ(app->layout().drawings[1].fill, (std::array<std::uint8_t, 3>{170, 170, 180}));
    EXPECT_TRUE(d.shown("shape-fill-colour"));
    d.click("shape-fill");
    d.frames(1);
    // Switching it off removes the value entirely.
    EXPECT_EQ(app->layout().drawings[1].fill, std::nullopt);

    d.click("shape-delete");
    d.frames(1);
    EXPECT_EQ(app->layout().drawings.size(), 1u);
    // The selection is cleared along with the shape, since index 1 would now point past the one
    // drawing left.
    EXPECT_EQ(app->selection.kind, Selection::Kind::None);
}

} // namespace
} // namespace cv::gui::test
