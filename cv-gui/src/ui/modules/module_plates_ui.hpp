#pragma once
// Module end plates over the plan: each module's plates (solid) and joints
// (dashed), their names with the profile when the view shows plate labels,
// the plate the module inspector highlights, and a ring with an inward
// tick at every track position a plate's profile prescribes.

#include <optional>
#include <string>

#include "app/canvas/view/view.hpp"

namespace cv::gui {
class Editor;
}
namespace cv::gui::ui {
class Painter;
}

namespace cv::gui::canvas {

// The end plate the module inspector wants shown on the plan.
struct HighlightedPlate {
    std::string module;
    std::string plate;
    bool operator==(const HighlightedPlate &) const = default;
};

// Kept in the toolkit's per-frame memory for the plan to take in the same
// frame: the inspector sets it again in every frame the highlight shows.
void set_highlighted_plate(HighlightedPlate plate);
// The highlight set this frame, removed as it is read.
std::optional<HighlightedPlate> take_highlighted_plate();

// Paints the plates in screen sizes that hold at every zoom; nothing for a
// layout without modules. Takes the frame's highlight.
void draw_module_plates(Editor &ed, ui::Painter &painter, const ScreenRect &rect);

} // namespace cv::gui::canvas
