#pragma once
// Bringing a module exported by another plan into the open plan: the file
// is a layout file that holds at least one module, read as the layout
// reader reads any plan (its size cap, its version check), and laid down
// as one `import_module` step at a free spot near the middle of the view.

#include <filesystem>
#include <optional>
#include <string>

#include "cv/base/result.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {

class Editor;

// The layout in the file, or the text for the status line: the system's
// or the size cap's text, the reader's message, or "mod-not-a-module".
[[nodiscard]] Result<Layout> read_module_file(const std::filesystem::path &path);

// Where a module of these boards goes in the open plan: the free spot
// nearest to `wanted` for the boards' extent, `wanted` itself when the
// boards have no outline points.
Vec2 module_drop_point(const Layout &plan, const std::vector<Board> &boards, Vec2 wanted);

// Layout → Add module…: the open-file dialog, the read, then the import at
// a free spot near the middle of the view as one undo step. The view frames
// the whole plan afterwards, whether the import was taken or refused.
void import_module_file(Editor &ed);

} // namespace cv::gui
