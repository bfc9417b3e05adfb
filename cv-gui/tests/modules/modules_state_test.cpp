// The modules' record after another plan and Esc: no module of the plan
// before stays selected; the new-module wizard keeps its values.

#include <gtest/gtest.h>

#include "state_reset.hpp"

namespace cv::gui::test {
namespace {

using ModulesStateReset = StateReset;

TEST_F(ModulesStateReset, AnotherPlanAndEscapeLeaveNoModuleSelected) {
    const Gesture gestures[] = {
        {"modules selected",
         [](App &ed) {
             ed.selected_modules = {"m1", "m2"};
         }},
    };
    expect_reset<ModulesState>(facing_ends(), gestures, [](const App &ed) {
        ModulesState fresh;
        fresh.module_wizard = ed.module_wizard; // a window of its own, not of the plan
        return fresh;
    });
}

} // namespace
} // namespace cv::gui::test
