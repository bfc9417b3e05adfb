// The orders of the editor's lists, group routes, new ids and setting a
// group's turnouts.

#include <algorithm>

#include <gtest/gtest.h>

#include "app/core/orders.hpp"
#include "app/run/routes.hpp"
#include "app_fixture.hpp"
#include "cv/tracklib/kit_file.hpp"

namespace cv::gui {
namespace {

// Stable, so names that compare as equal keep the order they were given in; the list is taken by
// value, so a literal can be passed.
template <class T, class Less> std::vector<T> sorted(std::vector<T> v, Less less) {
    std::stable_sort(v.begin(), v.end(), less);
    return v;
}

TEST(Orders, NaturalOrderOfNames) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(sorted(V{"W10", "W9", "W", "W1"}, natural_less), (V{"W", "W1", "W9", "W10"}));
    // Case does not count: b2 comes before B10 because 2 < 10, although 'B' sorts before 'b' as a
    // byte.
    EXPECT_EQ(sorted(V{"B10", "b2", "a100"}, natural_less), (V{"a100", "b2", "B10"}));
    // Names that differ only in case are equivalent: neither is less, so a stable sort leaves them
    // as they came.
    EXPECT_FALSE(natural_less("b1", "B1"));
    EXPECT_FALSE(natural_less("B1", "b1"));
    // A number too large for 64 bits saturates instead of wrapping.
    EXPECT_TRUE(natural_less("S18446744073709551614", "S99999999999999999999999"));
    // 18446744073709551615 is the largest 64-bit value, so the longer number saturates to the same
    // one and is not less.
    EXPECT_FALSE(natural_less("S99999999999999999999999", "S18446744073709551615"));
}

TEST(Orders, KitsByCategoryThenNameAndPlatesByLength) {
    auto kit = [](std::string category, std::string name) {
        tracklib::Kit k;
        k.category = std::move(category);
        k.name = std::move(name);
        return k;
    };
    // The category decides before the name: "A bridge" lands behind "Bus", and only the two
    // stations are ordered by name. The categories have a rank of their own, not the alphabet's.
    const auto kits = sorted(std::vector{kit("mast", "M"), kit("road_vehicle", "Bus"),
                                         kit("bridge", "A bridge"), kit("station", "Zell"),
                                         kit("station", "Aach"), kit("house", "H")},
                             kit_less);
    std::vector<std::string> names;
    for (const auto &k : kits)
        names.push_back(k.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Aach", "Zell", "H", "Bus", "A bridge", "M"}));

    using V = std::vector<std::string_view>;
    // Shorter names first, then by character: "9" and "A" have one, "10" and "P2" two, "P10"
    // three.
    EXPECT_EQ(sorted(V{"10", "9", "A", "P10", "P2"}, plate_name_less),
              (V{"9", "A", "10", "P2", "P10"}));
}

TEST(Orders, UniqueIds) {
    struct Rec {
        std::string id;
    };
    // The lowest free number is taken, so the gap at 2 is filled before 4 is used.
    EXPECT_EQ(unique_id("train", std::vector<Rec>{{"train1"}, {"train3"}}), "train2");
    EXPECT_EQ(unique_id("train", std::vector<Rec>{}), "train1");
    // Ids are compared with their case, so "Train1" does not occupy "train1".
    EXPECT_EQ(unique_id("train", std::vector<Rec>{{"Train1"}}), "train1");
}

// Each position pairs a name with an index into the legs. The index is not checked here, so a test
// can pass one out of range.
Turnout with_positions(std::string id, std::vector<std::pair<std::string, std::size_t>> pos,
                       std::vector<std::string> leg_edges) {
    Turnout t;
    t.id = std::move(id);
    for (auto &e : leg_edges)
        t.legs.push_back(Leg{e, EdgeEnd{e, End::A}});
    for (auto &[name, leg] : pos)
        t.positions.push_back(TurnoutPosition{name, leg, {}});
    return t;
}

TEST(Orders, GroupRoutesOfASlip) {
    Layout l;
    l.turnouts = {
        with_positions("t1", {{"straight", 0}, {"cross", 1}, {"alone", 0}}, {"e2", "e1"}),
        with_positions("t2", {{"straight", 0}, {"cross", 1}, {"broken", 9}}, {"e2", "e3"}),
    };
    // Index 7 is past the two turnouts and must add nothing.
    const std::size_t group[] = {0, 1, 7};
    const auto routes = view::group_routes(l, group);
    // "straight", "cross" and "alone"; "broken" names leg 9 of a turnout with two legs and gives
    // no route.
    ASSERT_EQ(routes.size(), 3u);
    EXPECT_EQ(routes[0].name, "straight");
    // Both turnouts lead over e2 here, yet the edge is listed once.
    EXPECT_EQ(routes[0].edges, (std::vector<std::string>{"e2"}));
    EXPECT_EQ(routes[1].legs.size(), 2u);
    EXPECT_EQ(routes[1].edges, (std::vector<std::string>{"e1", "e3"}));
    // No other member has it: the first turnout alone.
    EXPECT_EQ(routes[2].legs, (std::vector<std::pair<std::size_t, std::string>>{{0, "alone"}}));
    EXPECT_TRUE(view::group_routes(l, std::vector<std::size_t>{5}).empty());
}

using TurnoutLegs = test::AppTest;

TEST_F(TurnoutLegs, PairsPastTheTurnoutsAreSkipped) {
    App &a = start({"--no-start", "--demo"});
    ASSERT_FALSE(a.layout().turnouts.empty());
    const Turnout &t = a.layout().turnouts.front();
    ASSERT_FALSE(t.positions.empty());
    // A reference, so each later size() sees events added since.
    const auto &events = a.sim_server->sim->events();
    const u64 before = events.size();
    a.set_turnout_legs({});
    EXPECT_EQ(events.size(), before);
    // The first index is exactly one past the last turnout, the second far beyond.
    const std::vector<std::pair<std::size_t, std::string>> legs{
        {a.layout().turnouts.size(), t.positions.front().name},
        {a.layout().turnouts.size() + 1000, "x"},
    };
    a.set_turnout_legs(legs);
    EXPECT_EQ(events.size(), before);
    // A position the turnout does not have is the simulator's to ignore.
    const std::vector<std::pair<std::size_t, std::string>> unknown{{0, "no-such-position"}};
    a.set_turnout_legs(unknown);
    // An event here shows that a valid index does reach the simulator, which gives the unchanged
    // counts above their meaning.
    EXPECT_GT(events.size(), before);
}

} // namespace
} // namespace cv::gui
