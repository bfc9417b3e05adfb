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
         [](App &a) {
             a.props_open = true;
             a.props_gesture = a.edit_count;
         },
         DroppedBy::AnotherPlan},
    };
    expect_reset<InspectorState>(facing_ends(), gestures, [](const App &a) {
        InspectorState fresh;
        fresh.props_open = a.props_open;
        return fresh;
    });
}

} // namespace
} // namespace cv::gui::test
