// A turntable in the real window under Xvfb, as a club evening runs it: a
// click on the pit turns the bridge with the loco on it, Ctrl+S keeps the
// trains and the table's stop, and the plan opened again has the bridge
// where the loco stands.

#include <cmath>

#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"
#include "harness/gui_process.hpp"
#include "plan_fixtures.hpp"

namespace cv::gui::test {
namespace {

// A Märklin 74861 about (0, 0) with tracks at stops 1 and 13, turning at
// 200 °/s.
Layout turntable_plan() {
    Layout l = turntable_74861({0, 0}, std::vector<std::uint64_t>{0, 12});
    if (!l.tables.empty())
        l.tables[0].speed = 200;
    return l;
}

// The window point inside the pit towards stop `k` (from 0).
std::pair<float, float> towards_stop(const SteadyCanvas &canvas, const Table &t, std::size_t k) {
    const double inner = Vec2::distance(t.outline.front(), *t.centre);
    const double a = *t.positions[k].angle_deg * M_PI / 180.0;
    return canvas.screen(t.centre->x + 0.6 * inner * std::cos(a),
                         t.centre->y + 0.6 * inner * std::sin(a));
}

// The run log's line ends with `line` (the probe's value, then its quote).
bool logged(const GuiProcess &g, const std::string &line) {
    return wait_until([&] { return g.probe().find(line) != std::string::npos; });
}

// Run mode's simulation in place with the loco on the track: its throttle
// is shown, and a click on the pit turns the table.
bool running(const GuiProcess &g) {
    return wait_until([&] { return g.probed("throttle-L").has_value(); });
}

TEST(TurntableWindow, ATurnedTableKeepsItsLocoAcrossASave) {
    TempDir dir;
    const Path plan = dir.path() / "shed.cv-layout.json",
               trains = dir.path() / "shed.cv-trains.json";
    const Layout layout = turntable_plan();
    ASSERT_EQ(layout.tables.size(), 1u);
    const Table &table = layout.tables[0];
    ASSERT_TRUE(save_layout_file(plan, layout).ok());
    ASSERT_TRUE(save_trains_file(trains, loco_on_bridge(layout, "p1.bridge0")).ok());
    {
        GuiProcess g({plan.string(), "--run", "--port", std::to_string(free_port())},
                     dir.path() / "config");
        ASSERT_TRUE(g.window()) << g.stderr_text();
        const std::optional<SteadyCanvas> canvas = steady_canvas(g);
        ASSERT_TRUE(canvas);
        ASSERT_TRUE(running(g)) << g.probe();
        ASSERT_TRUE(g.click_at(towards_stop(*canvas, table, 12)).ok());
        ASSERT_TRUE(logged(g, "Table tp1 at 13\"")) << g.probe();
        ASSERT_TRUE(g.keys("ctrl+s").ok());
        ASSERT_TRUE(wait_until([&] {
            auto t = load_trains_file(trains);
            return t.ok() && !t->tables.empty();
        })) << g.stderr_text();
        EXPECT_EQ(g.terminate(), 0) << g.stderr_text();
    }
    auto saved = load_trains_file(trains);
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(saved->tables, (std::vector<TablePlacement>{{"tp1", "13"}}));
    ASSERT_EQ(saved->placements.size(), 1u);
    EXPECT_EQ(saved->placements[0].front.edge, "p1.bridge12");

    // Opened again, the bridge stands at 13 with the loco on it: turned
    // back to 1, it takes the loco along, and the trains file then names
    // no table, as before the turn.
    GuiProcess g({plan.string(), "--run", "--port", std::to_string(free_port())},
                 dir.path() / "config");
    ASSERT_TRUE(g.window()) << g.stderr_text();
    const std::optional<SteadyCanvas> canvas = steady_canvas(g);
    ASSERT_TRUE(canvas);
    ASSERT_TRUE(running(g)) << g.probe();
    ASSERT_TRUE(g.click_at(towards_stop(*canvas, table, 0)).ok());
    ASSERT_TRUE(logged(g, "Table tp1 at 1\"")) << g.probe();
    ASSERT_TRUE(g.keys("ctrl+s").ok());
    ASSERT_TRUE(wait_until([&] {
        auto t = load_trains_file(trains);
        return t.ok() && t->tables.empty();
    })) << g.stderr_text();
    auto back = load_trains_file(trains);
    ASSERT_TRUE(back.ok()) << back.error();
    ASSERT_EQ(back->placements.size(), 1u);
    EXPECT_EQ(back->placements[0].front.edge, "p1.bridge0");
    EXPECT_EQ(g.terminate(), 0) << g.stderr_text();
}

} // namespace
} // namespace cv::gui::test
