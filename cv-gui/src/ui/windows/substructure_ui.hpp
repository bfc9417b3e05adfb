#pragma once
// The substructure window: the construction values with their presets,
// what the substructure takes, the frames' problems, the exports and the
// cut list.

#include <vector>

#include "cv/edit/substructure.hpp"
#include "cv/layout/construction.hpp"

namespace cv::gui {
class Editor;
}

namespace cv::gui::substructure_ui {

// While `substructure_open`: the window titled "sub-title". The
// values edited in this frame reach the layout as one merged step.
void window(Editor &ed);
// The window's rows on `edited`; true when a preset was chosen.
bool body(Editor &ed, Construction &edited);
// True when a preset was chosen.
bool preset_row(Construction &edited);
void values_grid(Construction &edited);
void export_row(Editor &ed, bool enabled);
void cut_list_view(Editor &ed);
// The cut list's rows in the current four-column table (name, material,
// size in mm, notes), computed anew from the substructure each call.
void cut_list_rows(const Layout &l, const edit::Substructure &s);
void cut_list_rows(const std::vector<edit::CutListRow> &rows);

} // namespace cv::gui::substructure_ui
