// The turntable and transfer table panel and the stops it offers.

#include <gtest/gtest.h>

#include "app/plan_objects/tables.hpp"
#include "app/run/run.hpp"
#include "app_fixture.hpp"
#include "harness/driver.hpp"
#include "plan_fixtures.hpp"
#include "ui/plan_objects/turntable_ui.hpp"

namespace cv::gui::test {
namespace {

Table table_of(std::size_t stops, TableKind kind = TableKind::turn) {
    Table t;
    t.id = "tt1";
    t.part_no = "T1";
    t.kind = kind;
    for (std::size_t k = 0; k < stops; ++k)
        t.positions.push_back({fmt::format("s{}", k), fmt::format("p9.b{}", k), 30.0 * k});
    if (stops > 0)
        t.default_position = "s0";
    return t;
}

TEST(TableStops, RingTracksAndTurns) {
    Layout l = chain(1);
    const Table none = table_of(0);
    EXPECT_EQ(tables::ring_track_of(none, 0), std::nullopt);
    EXPECT_TRUE(tables::table_edges(l, none).empty());

    Table t = table_of(3);
    EXPECT_EQ(tables::ring_track_of(t, 2), "p9.ring2");
    l.edges.push_back(l.edges.front());
    l.edges.back().id = "p9.ring1";
    EXPECT_EQ(tables::table_edges(l, t),
              (std::set<std::string>{"p9.b0", "p9.b1", "p9.b2", "p9.ring1"}));
    EXPECT_EQ(tables::ring_stops_present(l, t), std::vector<std::size_t>{1});
    // Taken out when present, appended (not sorted back in) when not.
    EXPECT_EQ(tables::toggled_stops({2, 0}, 2), std::vector<std::uint64_t>{0});
    EXPECT_EQ(tables::toggled_stops({2, 0}, 1), (std::vector<std::uint64_t>{2, 0, 1}));

    using tables::Turn;
    struct Case {
        std::size_t stops;
        std::string current;
        std::size_t back, on, half;
    };
    const Case cases[] = {
        {4, "s1", 0, 2, 3},
        {2, "s0", 1, 1, 1}, // "180°" and "⟳" agree
        {1, "s0", 0, 0, 0},
        {4, "gone", 3, 1, 2}, // counted from stop 0
    };
    for (const Case &c : cases) {
        const Table x = table_of(c.stops);
        EXPECT_EQ(tables::turn_target(x, c.current, Turn::Back), c.back) << c.stops;
        EXPECT_EQ(tables::turn_target(x, c.current, Turn::On), c.on) << c.stops;
        EXPECT_EQ(tables::turn_target(x, c.current, Turn::Half), c.half) << c.stops;
    }
    EXPECT_EQ(tables::table_speed(table_of(1, TableKind::transfer)), 15);
}

using TablePanel = AppTest;

TEST_F(TablePanel, EditsTheTableOutsideTheSimulator) {
    App &a = start({"--no-start"});
    Layout l = chain(2);
    Table t = table_of(2);
    t.positions[0].edge = "e1";
    t.positions[1].edge = "e2";
    t.address = 12;
    t.speed = 0.1;
    l.tables.push_back(t);
    Table bare = table_of(0, TableKind::transfer);
    bare.id = "tt2";
    l.tables.push_back(bare);
    a.replace_layout(std::move(l), std::nullopt);
    std::size_t shown = 0;
    Driver d(a, {1400, 900});
    d.extra = [&] { tables::table_panel(a, live_sim(a), a.ov_link.registry, shown); };
    d.frames(3);
    EXPECT_EQ(d.widget("tt-title").value, "Turntable, 2 stops");
    EXPECT_EQ(d.widget("tt-start-label").value, "Starts at");
    EXPECT_EQ(d.widget("tt-full-turn").value, "a whole turn in 3600 s");
    EXPECT_FALSE(d.shown("tt-turn-0")); // not in step with a simulator

    d.click("tt-stop");
    d.frame();
    d.click("tt-stop-1");
    d.frame();
    EXPECT_EQ(a.layout().tables[0].default_position, "s1");

    // Dragged down to 0: no address.
    d.frames(30);
    d.drag("tt-address", {-200, 0});
    d.frame();
    EXPECT_FALSE(a.layout().tables[0].address.value_or(0));

    shown = 1;
    d.frames(2);
    EXPECT_EQ(d.widget("tt-title").value, "Transfer table, 0 stops");
    EXPECT_FALSE(d.shown("tt-turn-0"));
    EXPECT_FALSE(d.shown("tt-track-0"));
}

TEST_F(TablePanel, InspectorShowsItForAPieceOfTheTable) {
    App &a = start({"--no-start"});
    Layout l = chain(3);
    l.tables.push_back(table_of(0, TableKind::transfer)); // no stops: never matched
    Table t = table_of(2);
    t.id = "tt2";
    t.positions[0].edge = "e2.1";
    t.positions[1].edge = "e3";
    l.tables.push_back(t);
    a.replace_layout(std::move(l), std::nullopt);
    EXPECT_EQ(tables::table_of_piece(a.layout(), "e2"), 1u);
    EXPECT_EQ(tables::table_of_piece(a.layout(), "e1"), std::nullopt);

    Driver d(a, {1400, 900});
    a.selected_edges = {"e3"};
    d.frames(2);
    EXPECT_EQ(d.widget("tt-title").value, "Turntable, 2 stops");
    EXPECT_TRUE(d.shown("insp-length")); // the piece's own rows follow
    a.selected_edges = {"e1"};
    d.frames(2);
    EXPECT_FALSE(d.shown("tt-title"));
    EXPECT_TRUE(d.shown("insp-length"));
}

} // namespace
} // namespace cv::gui::test
