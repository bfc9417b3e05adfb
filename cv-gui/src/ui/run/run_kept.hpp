#pragma once
// What the run panel keeps between the frames of one UI context
// (`ui::Context::run`).

#include "app/run/run_log.hpp"

namespace cv::gui::ui {

struct RunKept {
    // The run log's entries as worded so far.
    RunLog log;
};

} // namespace cv::gui::ui
