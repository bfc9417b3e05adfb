#pragma once
// The inspector's panel of the selected building: what it is, a
// placeholder's own fields, and the rows every building has (turn, own
// height, light, remove).

#include <string>

#include "cv/layout/layout.hpp"

namespace cv::gui {
class Editor;
}

namespace cv::gui::buildings {

// The panel of building `id`; a selection whose building is gone is dropped.
void inspector(Editor &ed, const std::string &id);
// Edits `ph`, the placeholder of building `id`; true when it changed. The
// name takes effect when its field loses the focus.
bool placeholder_fields(Placeholder &ph, const std::string &id);
// Heading, own height, light output and the remove button of `b` (the
// stored building), each issuing its own command.
void common_rows(Editor &ed, const Building &b);
// Rectangular or round; sets `changed` when the choice changed `round`.
void shape_choice(bool &round, bool &changed);

} // namespace cv::gui::buildings
