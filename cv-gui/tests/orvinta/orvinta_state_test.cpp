// The Orvinta link's record after another plan and Esc: no mapping
// proposal or chooser rows of the plan before; the link itself follows
// the server, not the plan.

#include <gtest/gtest.h>

#include "state_reset.hpp"

namespace cv::gui::test {
namespace {

using OrvintaStateReset = StateReset;

TEST_F(OrvintaStateReset, AnotherPlanAndEscapeLeaveNoMappingOfThePlanBefore) {
    const Gesture gestures[] = {
        {"a mapping proposal open", [](App &ed) { ed.ov_proposal = ProposalState{}; },
         DroppedBy::AnotherPlan},
        {"the choosers' rows of an element",
         [](App &ed) {
             ed.ov_sensor_rows = OvChoices{};
             ed.ov_switch_rows = OvChoices{};
         },
         DroppedBy::AnotherPlan},
    };
    expect_reset<OrvintaState>(facing_ends(), gestures, [](const App &ed) {
        OrvintaState fresh;
        fresh.ov_link = ed.ov_link;
        fresh.dispatch_step = ed.dispatch_step;
        fresh.ov_generation = ed.ov_generation;
        fresh.ov_checklist_cache = ed.ov_checklist_cache; // kept per registry and revision
        fresh.dispatch_draw = ed.dispatch_draw;
        return fresh;
    });
}

} // namespace
} // namespace cv::gui::test
