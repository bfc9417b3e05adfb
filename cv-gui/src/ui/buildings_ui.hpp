#pragma once
// Buildings on the plan: each its footprint, a stand-in block dashed and
// named "maker part_no" when the library lacks its kit.

namespace cv::gui {
class App;
}
namespace cv::gui::ui {
class Painter;
}

namespace cv::gui::buildings_ui {

// Every building of a shown layer (locked ones too: they are drawn, not
// picked); the selected one in the accent colour.
void draw_all(App &app, ui::Painter &painter);

// The palette's "Own models…" button under the buildings list; a click opens
// the own-models window.
void own_models_button(App &app);

} // namespace cv::gui::buildings_ui
