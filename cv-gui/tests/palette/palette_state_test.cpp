// The palette's record after another plan and Esc: its choices are the
// user's and stay as they were.

#include <gtest/gtest.h>

#include "state_reset.hpp"

namespace cv::gui::test {
namespace {

using PaletteStateReset = StateReset;

TEST_F(PaletteStateReset, AnotherPlanAndEscapeKeepThePalettesChoices) {
    App &a = with(facing_ends());
    a.palette_search = "curve";
    a.palette_tab = PaletteTab::Buildings;
    a.palette_used_only = true;
    a.kit_group = "special";
    a.palette_recent = {{std::string(kDefaultSystem), "24130"}};
    const PaletteState before = a.palette_state();
    open_another_plan_and_press_escape(a);
    EXPECT_TRUE(a.palette_state() == before);
}

} // namespace
} // namespace cv::gui::test
