#pragma once
// The context menu's rows for one side of a board: the end plate that lies
// on it (shown, removed), a new plate there when the board's module has
// none on that side, or a new module with a plate there for a board of no
// module. Each click is one undo step through `Editor::apply`.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "cv/layout/layout.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {
class Editor;
}

namespace cv::gui::plate_rows {

struct SideRows {
    std::size_t board = 0;
    std::pair<Vec2, Vec2> segment;    // the side's corners, mm
    Vec2 point;                       // the clicked point, else the side's middle
    std::optional<Module> module;     // the board's module
    std::optional<std::string> plate; // the module's plate on this side
};

// None when the board or its side does not exist: the side then adds no rows.
std::optional<SideRows> side_rows(const Editor &ed, std::size_t board, std::size_t side);

// "End plate {plate} of {module}".
std::string plate_label(const SideRows &rows);
void remove_plate(Editor &ed, const SideRows &rows);
void make_plate(Editor &ed, const SideRows &rows);

// A module "module<n>" named "Module <n>" with one plate on the side, the
// board put into it and its plates found: one step "New module".
void make_module_with_plate(Editor &ed, const SideRows &rows);

} // namespace cv::gui::plate_rows
