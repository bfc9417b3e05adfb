// Escape closes the windows of settings and checks opened from their menu
// items, one a press, as it closes Print.

#include <gtest/gtest.h>

#include "app/windows/window_id.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

using EscapeCloses = PlanAppTest;

TEST_F(EscapeCloses, SettingsDesignRulesAndPrintFromTheirMenus) {
    App &a = with(chain(2));
    Driver d(a);
    d.frames(2);
    struct Case {
        const char *menu, *item;
        WindowId window;
    };
    for (const Case &c : {Case{"menu-file", "menu-settings", WindowId::Settings},
                          Case{"menu-layout", "menu-rules", WindowId::DesignRules},
                          Case{"menu-file", "menu-print", WindowId::Print}}) {
        d.click(c.menu);
        d.frame();
        d.click_menu_item(c.item);
        d.frames(2);
        ASSERT_TRUE(window_open(a, c.window)) << c.item;
        d.key(Key::Escape);
        d.frames(1);
        EXPECT_FALSE(window_open(a, c.window)) << c.item;
    }
    // Two open: the first press closes one, the next the other.
    open_window(a, WindowId::Settings);
    open_window(a, WindowId::DesignRules);
    d.frames(2);
    d.key(Key::Escape);
    d.frames(1);
    EXPECT_NE(window_open(a, WindowId::Settings), window_open(a, WindowId::DesignRules));
    d.key(Key::Escape);
    d.frames(1);
    EXPECT_FALSE(window_open(a, WindowId::Settings) || window_open(a, WindowId::DesignRules));
}

} // namespace
} // namespace cv::gui::test
