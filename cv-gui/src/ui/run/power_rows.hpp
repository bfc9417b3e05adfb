#pragma once
// Rows of the run-mode object panels: a section's power, a turnout's port
// colours and a gap's offset. Their texts are plain English.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/layout/layout.hpp"

namespace cv::gui {
class Editor;
}

namespace cv::gui::panels {

// The entries of the open power list: "always", one per signal, one per
// output; a click stores its value in `power`. True when one was clicked.
bool section_power_choices(std::optional<SectionPower> &power,
                           const std::vector<std::string> &signals,
                           const std::vector<std::string> &outputs);
// "Power" with its list and the "circuit" field; a changed power, or a
// circuit field left with another text, is one `set_section_power`.
void section_power_row(Editor &ed, const Section &section);
// "flip red/green:" and a button per decoder port; button k swaps the
// colours of port k − 1 in every position, as one step.
void port_flip_row(Editor &ed, std::string_view turnout, std::size_t ports);
// "offset mm" on the caller's offset, kept within the edge; true when it
// changed.
bool gap_offset_row(double &offset_mm, double edge_length_mm);

} // namespace cv::gui::panels
