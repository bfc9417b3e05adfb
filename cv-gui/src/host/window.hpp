#pragma once

#include "app/core/args.hpp"

namespace cv::gui {

// Opens the editor's window and runs its frames until it closes. The
// process's result: 0, or 1 when no window could be opened.
int run_window(Args args);

} // namespace cv::gui
