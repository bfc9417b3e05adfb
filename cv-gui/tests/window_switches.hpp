#pragma once
// A test run twice: with the editor's off-frame switches off, as a test's
// App has them, and on, as the window runs them (`OffFrame::window`).

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "app/core/args.hpp"

namespace cv::gui::test {

// The parameter of a suite whose tests (TEST_P) run both ways; the suite
// is instantiated by CV_WITH_WINDOW_SWITCHES, its tests named
// ".../SwitchesOff" and ".../AsTheWindow".
class WindowSwitches : public ::testing::WithParamInterface<bool> {
  protected:
    bool as_the_window() const { return GetParam(); }
    // The run's switches, over those the test turns on itself.
    OffFrame switches(OffFrame off = {}) const { return as_the_window() ? OffFrame::window(false) : off; }
};

// Whether work sent off the frame is under way: what a frame after it
// takes in (none with the switches off).
inline bool off_frame_busy(const App &a) {
    return (a.opening && a.opening->job && !a.opening->job->finished()) ||
           (a.opening && a.opening->import && !a.opening->import->finished()) ||
           (a.ground_keep.job && !a.ground_keep.job->finished()) ||
           (a.ground_keep.room && !a.ground_keep.room->finished()) || a.sim_worker->busy() ||
           (a.own_making && a.own_making->job && !a.own_making->job->finished()) ||
           (a.own_keeping && a.own_keeping->job && !a.own_keeping->job->finished()) ||
           (a.helix_making && a.helix_making->job && !a.helix_making->job->finished()) ||
           (a.autosaving && !a.autosaving->finished());
}

// `frame` until what the switches sent off the frame has come in and been
// taken, as the window's frames go on until it has; one frame with them
// off. Fails the test after 20 s.
template <class Frame> void frames_until_in(App &a, Frame &&frame) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    frame();
    while (off_frame_busy(a)) {
        if (std::chrono::steady_clock::now() > until) {
            ADD_FAILURE() << "the work off the frame did not end";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        frame();
    }
    frame(); // shows what came in
}

inline std::string switches_name(const ::testing::TestParamInfo<bool> &p) {
    return p.param ? "AsTheWindow" : "SwitchesOff";
}

} // namespace cv::gui::test

// No prefix: the tests keep their suite's name ("Facts.*" holds both runs).
#define CV_WITH_WINDOW_SWITCHES(suite)                                                             \
    INSTANTIATE_TEST_SUITE_P(, suite, ::testing::Bool(), ::cv::gui::test::switches_name)
