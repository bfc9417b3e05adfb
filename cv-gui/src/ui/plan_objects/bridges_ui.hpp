#pragma once
// Bridge and ramp kits in the palette, the context menu's "add here"
// submenu, and the inspector of a selected bridge. The canvas's part is
// in app/plan_objects/bridges_edit.hpp.

#include <span>
#include <string>
#include <string_view>

#include "app/plan_objects/bridges_edit.hpp"

namespace cv::gui {

class Editor;

namespace bridges {

// The palette's bridge section for the search words (lower case; none:
// every kit). Nothing at all when no kit matches.
void kit_list(Editor &ed, std::span<const std::string> words);
// The "Add bridge or ramp piece here" submenu of a piece's context menu,
// placing at `at_mm` along `edge`.
void add_menu(Editor &ed, std::string_view edge, double at_mm);
// The inspector's panel for the bridge `id`; a bridge that is gone clears
// the selection instead.
void inspector(Editor &ed, std::string_view id);

} // namespace bridges
} // namespace cv::gui
