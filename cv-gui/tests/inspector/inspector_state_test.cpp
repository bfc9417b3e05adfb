// The inspector's record after another plan and Esc: no drag of the plan
// settings under way; the plan settings window stays open.

#include <gtest/gtest.h>

#include "state_reset.hpp"

namespace cv::gui::test {
namespace {

using InspectorStateReset = StateReset;

TEST_F(InspectorStateReset, AnotherPlanAndEscapeEndThePlanSettingsDrag) {
    const Gesture gestures[] = {
        {"a plan settings value dragged",
         [](App &ed) {
             ed.props_open = true;
             ed.props_gesture = ed.edit_count;
         },
         DroppedBy::AnotherPlan},
    };
    expect_reset<InspectorState>(facing_ends(), gestures, [](const App &ed) {
        InspectorState fresh;
        fresh.props_open = ed.props_open;
        return fresh;
    });
}

} // namespace
} // namespace cv::gui::test
