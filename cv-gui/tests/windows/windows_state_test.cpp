// The windows' record after another plan and Esc: no import report or
// summary and no photo of the plan before; the windows stay as they were.

#include <gtest/gtest.h>

#include "state_reset.hpp"

namespace cv::gui::test {
namespace {

using WindowsStateReset = StateReset;

TEST_F(WindowsStateReset, AnotherPlanAndEscapeLeaveNothingShownOfThePlanBefore) {
    const Gesture gestures[] = {
        {"an import's report and summary shown",
         [](App &ed) {
             ed.import_report = JoinReport{};
             ed.import_summary = ImportSummary{};
         },
         DroppedBy::AnotherPlan},
        {"a photo shown", [](App &ed) { ed.shown_photo = "photo-1"; },
         DroppedBy::AnotherPlan},
    };
    expect_reset<WindowsState>(facing_ends(), gestures, [](const App &ed) {
        WindowsState fresh;
        fresh.print_pages_cache = ed.print_pages_cache; // kept per revision and options
        return fresh;
    });
}

// The Escape key closes Design rules itself, as its user asks; the other
// windows stay.
TEST_F(WindowsStateReset, OpenWindowsStayOpen) {
    App &a = with(facing_ends());
    a.problems_open = a.parts_open = true;
    open_another_plan_and_press_escape(a);
    EXPECT_TRUE(a.problems_open && a.parts_open);
}

} // namespace
} // namespace cv::gui::test
