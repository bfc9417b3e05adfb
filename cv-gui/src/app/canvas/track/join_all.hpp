#pragma once
// Closing every place where two open ends almost meet, in one step.

#include <cstddef>
#include <vector>

#include "cv/edit/command.hpp"
#include "cv/layout/layout.hpp"

namespace cv::tracklib {
class Library;
}
namespace cv::edit {
struct Extensions;
}

namespace cv::gui {
class Editor;

// The `join` commands that work one after another on `l`, in order: the
// gaps are found again after each join (a join moves the node and may
// bring other ends into reach); a join that fails is left out.
std::vector<edit::EditCommand> join_all_commands(const Layout &l, const tracklib::Library &lib,
                                                 const edit::Extensions &ext);

// The joins as one batch "Join all" (no step when there is none); the
// status line reads "Joined n". How many were joined: 0 when the batch
// failed, whose error then stays on the status line.
std::size_t join_all(Editor &ed);

} // namespace cv::gui
