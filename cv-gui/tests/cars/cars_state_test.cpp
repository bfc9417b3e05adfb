// The car system's record after another plan and Esc: nothing selected,
// dragged, previewed or typed of the plan before.

#include <gtest/gtest.h>

#include "state_reset.hpp"

namespace cv::gui::test {
namespace {

using CarsStateReset = StateReset;

TEST_F(CarsStateReset, AnotherPlanAndEscapeLeaveAFreshCarSystem) {
    const Gesture gestures[] = {
        {"a cable car's station dragged",
         [](App &a) {
             a.station_drag.emplace();
             a.station_drag->cable_car = "c1";
         }},
        {"a magnet selected and dragged",
         [](App &a) {
             a.car_selection = CarSelection{};
             a.car_drag.emplace();
             a.car_drag->magnet = Magnet{};
             a.car_drag_grab = 4.0;
         }},
        {"a magnet previewed from its menu", [](App &a) { a.car_magnet_preview = Magnet{}; }},
        {"an IR module's name being typed",
         [](App &a) {
             a.car_texts = {{"ir-name", "Yard"}};
         }},
        {"an IR output selected",
         [](App &a) {
             a.selected_ir_output = std::pair{std::string("ir1"), std::size_t{0}};
         }},
    };
    expect_reset<CarsState>(facing_ends(), gestures, [](const App &) { return CarsState{}; });
}

} // namespace
} // namespace cv::gui::test
