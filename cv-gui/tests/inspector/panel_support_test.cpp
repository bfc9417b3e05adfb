// The small rules the panels share.

#include <gtest/gtest.h>

#include "app/inspector/panel_support.hpp"
#include "plan_fixtures.hpp"

namespace cv::gui::test {
namespace {

TEST(PanelSupport, ModulesMovingTogether) {
    Layout l;
    l.modules.resize(2);
    l.modules[0].id = "m1";
    l.modules[1].id = "m2";
    l.boards.resize(2);
    l.boards[0].module = "m1";
    const Selection board0{Selection::Kind::Board, "", 0}, board1{Selection::Kind::Board, "", 1};
    // The second argument lists the ids being moved. "x" names no module of the layout, so it
    // drops out.
    EXPECT_EQ(modules_moving_together(l, board0, {"m1", "m2", "x"}),
              (std::vector<std::string>{"m1", "m2"}));
    EXPECT_TRUE(modules_moving_together(l, board1, {"m1"}).empty()) << "a board of no module";
    EXPECT_TRUE(modules_moving_together(l, Selection{}, {"m1"}).empty());
}

TEST(PanelSupport, GroupedLists) {
    std::vector<tracklib::SystemFile> systems(3);
    systems[0].id = "a";
    systems[1].id = "old";
    systems[1].discontinued = "1990";
    systems[2].id = "c";
    auto [made, legacy] = systems_by_availability(systems);
    ASSERT_EQ(made.size(), 2u);
    // The discontinued entry between "a" and "c" is taken out, and "c" moves up to index 1.
    EXPECT_EQ(made[1]->id, "c");
    ASSERT_EQ(legacy.size(), 1u);
    EXPECT_EQ(legacy[0]->id, "old");

    std::vector<edit::drc::RuleSet> sets = edit::drc::builtin_rule_sets();
    ASSERT_FALSE(sets.empty());
    // Both added sets differ from a default RuleSet only in their id, so the id alone decides the
    // group: "home" counts with the built-in sets and "mine" is the one own set.
    sets.push_back(edit::drc::RuleSet{});
    sets.back().id = "home";
    sets.push_back(edit::drc::RuleSet{});
    sets.back().id = "mine";
    auto [builtin, own] = rule_sets_by_origin(sets);
    EXPECT_EQ(builtin.size(), sets.size() - 1);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0]->id, "mine");
}

TEST(PanelSupport, SectionsLengthAndNearestCar) {
    Layout l = chain(2);
    l.sections.resize(1);
    l.sections[0].id = "s1";
    // The second interval runs backwards and still counts as 50 mm, so s1 measures 120 + 50 = 170.
    l.sections[0].intervals = {{"e1", 0, 120}, {"e1", 300, 250}};
    // s1 is in both lists and is added twice to the starting 5, while the unknown "nope" adds
    // nothing: 345 in total.
    EXPECT_DOUBLE_EQ(sections_length(l, 5, {"s1", "nope"}, {"s1"}), 5 + 170 + 170);

    std::vector<CarPlacement> cars(3);
    cars[0].id = "far";
    cars[0].at = {"e2", 90};
    cars[1].id = "first";
    cars[1].at = {"e1", 40};
    cars[2].id = "same";
    cars[2].at = {"e1", 60};
    EXPECT_FALSE(nearest_car(l, {}, {50, 0}, 20));
    auto near = nearest_car(l, cars, {50, 0}, 20);
    ASSERT_TRUE(near);
    // "first" at 40 and "same" at 60 are both 10 mm from x = 50, and the tie goes to the car
    // earlier in the list.
    EXPECT_EQ(near->id, "first");
    EXPECT_DOUBLE_EQ(near->distance_mm, 10);
    EXPECT_FALSE(nearest_car(l, cars, {50, 500}, 20));
}

} // namespace
} // namespace cv::gui::test
