#pragma once
// One row of the problems panel (App::problems_panel draws the rest).

#include <cstddef>
#include <optional>

#include <imgui.h>

#include "cv/layout/issue.hpp"

namespace cv::gui {
class App;
}

namespace cv::gui::ui {

// The bullet, the finding's text (a click goes to it) and, unless it is an
// error, Ignore, which puts the finding into `ignored`.
void problem_row(App &app, ImVec4 bullet, const Issue &issue, std::size_t index,
                 std::optional<Issue> &ignored);

} // namespace cv::gui::ui
