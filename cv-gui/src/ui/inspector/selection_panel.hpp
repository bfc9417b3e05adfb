#pragma once
// The developer panel's "Selection": the view of what is selected on the
// plan. Each view shows nothing below the heading when its object is gone.

#include <cstdint>
#include <optional>
#include <string_view>

#include "cv/layout/control.hpp"

namespace cv::gui {
class App;
}

namespace cv::gui::panels {

// The heading and the view of the selection's kind, for the selection as
// it stood when the frame began.
void selection_panel(App &ed);

void section_view(App &ed, std::string_view id);
void point_sensor_view(App &ed, std::string_view id);
void gap_view(App &ed, std::string_view id);
void track_end_view(App &ed, std::string_view node);
// A selected piece, clicked `at_mm` from its end A.
void piece_details(App &ed, std::string_view edge, double at_mm);
// The turnout section: title, positions grid, flip row, run-through and
// start position.
void turnout_section(App &ed, std::string_view id);

// The turnout's positions and ports as a grid keyed "ports".
void ports_grid(const Turnout &turnout);
// The Orvinta sensor rows (while the registry is known) and the address
// row of a section or point sensor.
void sensor_row(App &ed, std::string_view id, std::optional<std::uint16_t> address);

} // namespace cv::gui::panels
