/*
 * Pins down the rules of the layout's control records: how turnouts and signals fall back to
 * defaults, how accessory addresses are counted and handed out, and how a table finds its tracks
 * and times its moves. The address tests start from ports_layout(), whose highest address is 41,
 * or from an empty layout. The table tests start from table_layout(), where one position names a
 * missing edge. Lookups that can fail are checked for their empty result or exact error text too.
 */
#include "cv/layout/control.hpp"

#include "cv/testing/track.hpp"
#include <gtest/gtest.h>

#include "cv/layout/layout.hpp"

namespace cv {
namespace {

// Three sources are tried in order: the turnout's own trailing value, the caller's default, then
// the part number. A part number starting with SL-, in upper or lower case, gives switch_over. The
// text is not trimmed, so the leading space in the first one is enough to miss the prefix and give
// short_.
TEST(Turnout, EffectiveTrailing) {
    Turnout t;
    t.part_no = " SL-E390";
    EXPECT_EQ(t.effective_trailing(std::nullopt), Trailing::short_);
    EXPECT_EQ(t.effective_trailing(Trailing::merge), Trailing::merge);
    t.part_no = "sl-e390";
    EXPECT_EQ(t.effective_trailing(std::nullopt), Trailing::switch_over);
    EXPECT_EQ(t.effective_trailing(Trailing::merge), Trailing::merge);
    t.part_no = "SL-";
    EXPECT_EQ(t.effective_trailing(std::nullopt), Trailing::switch_over);
    t.trailing = Trailing::switch_over;
    EXPECT_EQ(t.effective_trailing(Trailing::merge), Trailing::switch_over);
}

TEST(Turnout, PositionLookupAndLegBounds) {
    Turnout t;
    t.id = "t30";
    t.legs = {{"straight", {"e1", End::A}}, {"curve", {"e2", End::A}}};
    // Name a appears twice, with legs 0 and 1, and the lookup must return the first. Position bad
    // routes to leg 2 while the valid indices are 0 and 1.
    t.positions = {{"a", 0, {}}, {"b", 1, {}}, {"a", 1, {}}, {"bad", 2, {}}};
    ASSERT_NE(t.position_by_name("a"), nullptr);
    EXPECT_EQ(t.position_by_name("a")->leg, 0u);
    EXPECT_EQ(t.position_by_name("zz"), nullptr);

    auto leg = t.position_leg(t.positions[1]);
    ASSERT_TRUE(leg.ok());
    EXPECT_EQ((*leg)->name, "curve");
    auto bad = t.position_leg(t.positions[3]);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), "turnout t30 position bad routes to leg 2, but the turnout has 2 legs");
}

TEST(Signal, Aspects) {
    Signal s;
    s.kind = SignalKind::main_two;
    auto a = s.effective_aspects();
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[1].name, "Hp1");
    EXPECT_EQ(a[1].ports, (std::vector<PortColor>{PortColor::green, PortColor::red}));
    // An own list replaces the kind's defaults whole; the two are not merged.
    s.aspects = {{"own", {PortColor::green}}};
    EXPECT_EQ(s.effective_aspects(), s.aspects);
    EXPECT_EQ(default_aspects(SignalKind::shunt)[0].name, "Sh0");
    EXPECT_EQ(default_aspects(SignalKind::distant_two).size(), 3u);
}

TEST(Output, Defaults) {
    Output o;
    EXPECT_EQ(o.on, PortColor::green);
    Section s;
    EXPECT_FALSE(s.power.has_value());
}

// The accessory addresses are 12, 40, 7 and 41. The highest sits on the output, so a count that
// stopped at turnouts and signals would give 40.
Layout ports_layout() {
    Layout l;
    Turnout t;
    t.ports = {{12, {}}, {40, {}}};
    l.turnouts.push_back(t);
    Signal s;
    s.ports = {{7, {}}};
    l.signals.push_back(s);
    Output o;
    o.port.address = 41;
    l.outputs.push_back(o);
    // Feedback addresses are another address space and do not count.
    Section sec;
    sec.address = 60000;
    l.sections.push_back(sec);
    return l;
}

TEST(Ports, HighestPort) {
    Layout l = ports_layout();
    // The second argument is a floor: 41 against 0 gives 41, against 500 gives 500, and a layout
    // without addresses gives the floor itself.
    EXPECT_EQ(highest_port(l, 0), 41);
    EXPECT_EQ(highest_port(l, 500), 500);
    EXPECT_EQ(highest_port(Layout{}, 3), 3);
}

// IR modules, reed contacts, cable cars, tables and road barriers switch on
// accessory addresses too: adding two in a row must not give both the same one.
TEST(Ports, EveryAccessoryAddressCounts) {
    struct Case {
        const char *what;
        void (*add)(Layout &, std::uint16_t);
    };
    const Case cases[] = {
        {"ir module",
         [](Layout &l, std::uint16_t a) {
             IrModule m;
             m.ports = {{5, {}}, {a, {}}};
             l.ir_modules.push_back(m);
         }},
        {"point sensor",
         [](Layout &l, std::uint16_t a) {
             PointSensor p;
             p.address = a;
             l.point_sensors.push_back(p);
             l.point_sensors.push_back(PointSensor{}); // no address
         }},
        {"cable car",
         [](Layout &l, std::uint16_t a) {
             CableCar c;
             c.address = a;
             l.cable_cars.push_back(c);
         }},
        {"table",
         [](Layout &l, std::uint16_t a) {
             Table t;
             t.address = a;
             l.tables.push_back(t);
         }},
        {"table of four stops, two stops per address",
         [](Layout &l, std::uint16_t a) {
             Table t;
             // Four stops at two per address take two addresses, a - 1 and a. For 90 the table
             // starts at 89 and its last stops use 90, so counting the base address alone would
             // hand out 90 again.
             t.address = static_cast<std::uint16_t>(a - 1);
             t.positions.resize(4);
             l.tables.push_back(t);
         }},
        {"road barriers",
         [](Layout &l, std::uint16_t a) {
             l.terrain.emplace();
             l.terrain->roads.resize(1);
             l.terrain->roads[0].barrier_address = a;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Layout l = ports_layout();
        c.add(l, 90);
        EXPECT_EQ(*next_free_ports(l, 2), (std::vector<std::uint16_t>{91, 92}));
        // Still after the highest, not in a gap below it.
        Layout low = ports_layout();
        // 3 lies below the 41 already in use, so 42 must follow although 4 is free.
        c.add(low, 3);
        EXPECT_EQ(*next_free_ports(low, 1), (std::vector<std::uint16_t>{42}));
    }
}

TEST(Ports, NextFreePortsFollowTheHighest) {
    auto r = next_free_ports(ports_layout(), 3);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, (std::vector<std::uint16_t>{42, 43, 44}));
    auto empty = next_free_ports(Layout{}, 3);
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(*empty, (std::vector<std::uint16_t>{1, 2, 3}));
    auto none = next_free_ports(Layout{}, 0);
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty());
}

// Handing out 65535 three times (as a capped count would) gives addresses
// that are in use; running out is an error instead.
TEST(Ports, NextFreePortsNeverRepeatsNorWraps) {
    Layout l;
    Output o;
    o.port.address = 65534;
    l.outputs.push_back(o);
    auto one = next_free_ports(l, 1);
    ASSERT_TRUE(one.ok());
    EXPECT_EQ(*one, (std::vector<std::uint16_t>{65535}));
    auto three = next_free_ports(l, 3);
    ASSERT_FALSE(three.ok());
    EXPECT_EQ(
        three.error(),
        "no 3 free decoder addresses: the highest address in use is 65534, so only 1 are left "
        "up to 65535");
    // Nothing is left after 65535, and adding 1 in 16 bits would wrap to 0.
    l.outputs[0].port.address = 65535;
    EXPECT_FALSE(next_free_ports(l, 1).ok());
    EXPECT_EQ(next_free_ports(Layout{}, 65535)->back(), 65535); // the whole space fits
}

Layout table_layout() {
    Layout l;
    Edge (*const edge)(std::string, std::string, std::string, Vec2, Vec2) = test::straight;
    l.edges.push_back(edge("b1", "n1", "n2", {0, 0}, {100, 0}));
    l.edges.push_back(edge("b2", "n2", "n3", {0, 60}, {100, 60}));
    Table t;
    t.kind = TableKind::transfer;
    // b1 ends at n2 and b2 starts there, so the tracks chain by node although they are drawn 60
    // apart. The ghost position names an edge that does not exist.
    t.positions = {{"one", "b1", {}}, {"two", "b2", {}}, {"ghost", "nope", {}}};
    t.default_position = "two";
    l.tables.push_back(t);
    return l;
}

TEST(Table, PositionLookups) {
    Layout l = table_layout();
    const Table &t = l.tables[0];
    EXPECT_EQ(t.default_position_index(), 1u);
    Table other = t;
    other.default_position = "none";
    EXPECT_EQ(other.default_position_index(), 0u);

    // n2 starts b2 (index 1) and ends b1 (index 0), so the two lookups differ for one node. Track
    // 1 follows track 0 there; nothing starts at n3, and the ghost and out-of-range indices give
    // no track.
    EXPECT_EQ(t.track_from_node(l, "n2"), 1u);
    EXPECT_EQ(t.track_to_node(l, "n2"), 0u);
    EXPECT_EQ(t.track_from_node(l, "zz"), std::nullopt);
    EXPECT_EQ(t.track_after(l, 0), 1u);
    EXPECT_EQ(t.track_after(l, 1), std::nullopt);
    EXPECT_EQ(t.track_after(l, 2), std::nullopt);
    EXPECT_EQ(t.track_after(l, 99), std::nullopt);
    EXPECT_EQ(t.track_nodes(l, 1), (TableTrackNodes{"n2", "n3"}));
    EXPECT_EQ(t.track_nodes(l, 2), std::nullopt);
    EXPECT_EQ(t.track_nodes(l, 3), std::nullopt);
    EXPECT_EQ(table_nodes(l), (std::set<std::string>{"n1", "n2", "n3"}));
}

TEST(Table, TravelTime) {
    Layout l = table_layout();
    Table &t = l.tables[0];
    // The tracks lie 60 apart and the default speed is 15, so the move takes 4.
    EXPECT_DOUBLE_EQ(t.travel_time(l, 0, 1), 60.0 / 15.0);
    EXPECT_EQ(t.travel_time(l, 0, 2), 0); // missing edge
    EXPECT_EQ(t.travel_time(l, 0, 9), 0); // out of range
    t.speed = 30;
    EXPECT_DOUBLE_EQ(t.travel_time(l, 0, 1), 2);

    Table turn;
    turn.kind = TableKind::turn;
    turn.positions = {{"a", "x", 350.0}, {"b", "y", 10.0}, {"c", "z", {}}};
    // The short way round is taken: from 350 to 10 degrees is 20 across zero, not 340. Position c
    // has no angle and counts as 0.
    EXPECT_NEAR(turn.travel_time(l, 0, 1), 20.0 / 6.0, 1e-12);
    EXPECT_NEAR(turn.travel_time(l, 1, 0), 20.0 / 6.0, 1e-12);
    EXPECT_NEAR(turn.travel_time(l, 1, 2), 10.0 / 6.0, 1e-12);
    EXPECT_NEAR(turn.travel_time(l, 0, 7), 10.0 / 6.0, 1e-12); // out of range counts as 0 degrees
    turn.speed = 0;
    // Speeds of 0 and NaN both act as 0.1, since 20 / 0.1 = 200; dividing by them would give
    // infinity or NaN.
    EXPECT_NEAR(turn.travel_time(l, 0, 1), 200, 1e-9);
    turn.speed = std::nan("");
    EXPECT_NEAR(turn.travel_time(l, 0, 1), 200, 1e-9);
}

} // namespace
} // namespace cv
