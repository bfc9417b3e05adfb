// The table of panels and windows: every id once, every window named by one
// row, and each window shown when opened through `open_window` and gone
// when closed through `close_window`.

#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/windows/window_id.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"
#include "ui/core/panel_table.hpp"

namespace cv::gui::test {
namespace {

using WindowTable = PlanAppTest;

TEST(PanelTable, EveryPanelAndWindowOnce) {
    const ui::PanelTable &t = ui::panel_table();
    // The central area's two names stand beside the panels' ids.
    std::set<std::string> ids{"canvas", "start"};
    for (const ui::PanelRow &row : t.panels()) {
        EXPECT_TRUE(ids.insert(std::string(row.spec.id)).second) << row.spec.id;
        EXPECT_NE(row.body, nullptr) << row.spec.id;
    }
    std::set<std::string> keys;
    std::map<WindowId, int> named;
    for (const ui::WindowRow &row : t.windows()) {
        EXPECT_TRUE(keys.insert(std::string(row.key)).second) << row.key;
        EXPECT_NE(row.draw, nullptr) << row.key;
        ++named[row.id];
    }
    for (const ui::PanelRow &row : t.panels())
        if (row.open)
            ++named[*row.open];
    for (WindowId id : all_windows())
        EXPECT_EQ(named[id], 1) << "window " << int(id) << " has " << named[id] << " rows";
    // Drawn in the enum's order, which decides which of two stands on top.
    for (std::size_t i = 1; i < t.windows().size(); ++i)
        EXPECT_LT(t.windows()[i - 1].id, t.windows()[i].id);
}

TEST_F(WindowTable, OpeningEachWindowShowsItAndClosingHidesIt) {
    std::map<WindowId, std::string> panel_of; // the windows that open as a panel
    for (const ui::PanelRow &row : ui::panel_table().panels())
        if (row.open)
            panel_of[*row.open] = "panel-" + std::string(row.spec.id);
    for (const ui::WindowRow &row : ui::panel_table().windows()) {
        if (!opens_empty(row.id))
            continue;
        Layout l;
        Board b;
        b.outline = {{0, 0}, {1000, 0}, {1000, 500}, {0, 500}};
        l.boards.push_back(b);
        add_straight(l, "e1", {100, 250}, {900, 250});
        App &a = with(std::move(l));
        Driver d(a);
        d.frames(2);
        ASSERT_FALSE(window_open(a, row.id)) << row.key;
        ASSERT_FALSE(d.window_shown(row.key)) << row.key;
        open_window(a, row.id);
        d.frames(2);
        EXPECT_TRUE(window_open(a, row.id)) << row.key;
        EXPECT_TRUE(d.window_shown(row.key)) << row.key;
        close_window(a, row.id);
        d.frames(2);
        EXPECT_FALSE(window_open(a, row.id)) << row.key;
        EXPECT_FALSE(d.window_shown(row.key)) << row.key;
        app.reset();
    }
    for (const auto &[id, panel] : panel_of) {
        App &a = with(Layout{});
        Driver d(a);
        d.frames(2);
        EXPECT_FALSE(d.shown(panel));
        toggle_window(a, id);
        d.frames(2);
        EXPECT_TRUE(d.shown(panel)) << panel;
        toggle_window(a, id);
        d.frames(2);
        EXPECT_FALSE(d.shown(panel)) << panel;
        app.reset();
    }
}

} // namespace
} // namespace cv::gui::test
