// Run mode's record after another plan and Esc: edit mode, no throttle,
// placing or typed field of the plan before; the log's choice stays.

#include <gtest/gtest.h>

#include "state_reset.hpp"

namespace cv::gui::test {
namespace {

using RunStateReset = StateReset;

// Each gesture puts something of the run into the App and names what must drop it. The expected
// state is a new RunState with three fields taken over from the App itself, so those three are
// left out of the comparison in effect.
TEST_F(RunStateReset, AnotherPlanAndEscapeLeaveEditModeWithNothingOfTheRun) {
    const Gesture gestures[] = {
        {"the demo running", [](App &ed) { ed.start_demo(); },
         DroppedBy::AnotherPlan},
        {"a throttle moved",
         [](App &ed) {
             // Run mode is switched on as well, so the reset has to leave it besides dropping the
             // throttle.
             ed.set_run_mode(true);
             ed.throttles["T1"] = ThrottleState{60, false};
         },
         DroppedBy::AnotherPlan},
        {"a train being placed", [](App &ed) { ed.place_consist = "freight"; },
         DroppedBy::AnotherPlan},
        {"a section's circuit and a vehicle id being typed",
         [](App &ed) {
             ed.circuit_texts = {{"s1", "3"}};
             ed.vehicle_id_draft = std::pair{std::size_t{0}, std::string("V 100")};
         },
         DroppedBy::AnotherPlan},
    };
    expect_reset<RunState>(facing_ends(), gestures, [](const App &ed) {
        RunState fresh;
        fresh.place_heading = ed.place_heading;
        fresh.events_seen = ed.events_seen;
        fresh.log_safety_only = ed.log_safety_only;
        return fresh;
    });
}

// Checks the log's choice on its own, because the comparison above copies that field from the App
// and could not notice its loss.
TEST_F(RunStateReset, TheLogsChoiceStays) {
    App &a = with(facing_ends());
    a.log_safety_only = true;
    open_another_plan_and_press_escape(a);
    EXPECT_TRUE(a.log_safety_only);
}

} // namespace
} // namespace cv::gui::test
