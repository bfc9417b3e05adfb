#pragma once
// Signals in the editor: their symbols on the plan, the inspector panel of
// the selected one and the context menu's "Add signal".

#include <string>
#include <string_view>

#include <imgui.h>

namespace cv::sim {
struct Sim;
}
namespace cv::gui {
class Editor;
}
namespace cv::gui::ui {
class Painter;
}

namespace cv::gui::signals {

// Every signal beside its track: foot bar, mast and lamps, coloured by
// kind, or in run mode by the aspect the simulator shows; the selected one
// on a broad band. `live` is the editor's simulator (`live_sim`), none
// without one; `corner` is the canvas's top-left corner.
void draw(Editor &ed, const sim::Sim *live, ui::Painter &painter, ImVec2 corner);

} // namespace cv::gui::signals

namespace cv::gui::signals {

// The inspector's body for the signal with that id; clears the selection
// when there is none.
void signal_panel(Editor &ed, const std::string &id);

} // namespace cv::gui::signals
