#pragma once
// The panel of a selected turntable or transfer table.

#include <cstddef>

namespace cv::sim {
struct Sim;
}

namespace cv::ov {
struct OvRegistry;
}

namespace cv::gui {
class Editor;
}

namespace cv::gui::tables {

// Title, start (or live) stop, turn buttons in step with the simulator,
// decoder address or Orvinta line, speed and the ring tracks. `table` is
// an index into the layout's tables; one past the end shows nothing.
// `live` is the editor's simulator (`live_sim`), none without one; the
// Orvinta line's name comes from `registry`.
void table_panel(Editor &ed, sim::Sim *live, const ov::OvRegistry &registry, std::size_t table);

} // namespace cv::gui::tables
