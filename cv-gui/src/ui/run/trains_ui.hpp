#pragma once
// The trains file's editor (vehicles, consists, placements) and the run
// panel's "Place a train" section. Changes go straight into the editor's
// trains file, without an undo step.

namespace cv::gui {
class Editor;
}

namespace cv::gui::panels {

// `scale`: the layout's effective scale, for scale speeds.
void trains_section(Editor &ed, double scale);
void vehicles_list(Editor &ed, double scale);
void consists_list(Editor &ed);
void placements_list(Editor &ed);

void place_train_section(Editor &ed);

} // namespace cv::gui::panels
