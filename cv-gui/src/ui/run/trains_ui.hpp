#pragma once
// The trains file's editor (vehicles, consists, placements) and the run
// panel's "Place a train" section. Changes go straight into the editor's
// trains file, without an undo step.

#include "app/app.hpp"

namespace cv::gui::panels {

// `scale`: the layout's effective scale, for scale speeds.
void trains_section(App &app, double scale);
void vehicles_list(App &app, double scale);
void consists_list(App &app);
void placements_list(App &app);

void place_train_section(App &app);

} // namespace cv::gui::panels
