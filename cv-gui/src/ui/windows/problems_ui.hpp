#pragma once
// The problems panel under the plan and its rows.

#include <cstddef>
#include <optional>

#include <imgui.h>

#include "cv/layout/issue.hpp"

namespace cv::gui {
class Editor;
}

namespace cv::gui::ui {

// The panel while `problems_open`: its header (title, "Longest train",
// un-ignore, close), the grade runs and the findings listed.
void problems_panel(Editor &ed);

// The bullet, the finding's text (a click goes to it) and, unless it is an
// error, Ignore, which puts the finding into `ignored`.
void problem_row(Editor &ed, ImVec4 bullet, const Issue &issue, std::size_t index,
                 std::optional<Issue> &ignored);

} // namespace cv::gui::ui
