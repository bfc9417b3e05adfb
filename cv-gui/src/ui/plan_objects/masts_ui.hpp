#pragma once
// The picked catenary mast and the one being dragged, on the plan.

namespace cv::gui {
class Editor;
}
namespace cv::gui::ui {
class Painter;
}

namespace cv::gui::masts {

// A ring round the picked mast's foot, and while it is dragged a line from
// there to the pointer with a ring where it would be let go.
void draw_pick(Editor &ed, ui::Painter &painter);

} // namespace cv::gui::masts
