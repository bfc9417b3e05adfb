#pragma once
// The panel of a selected turntable or transfer table.

#include <cstddef>

namespace cv::gui {
class App;
}

namespace cv::gui::tables {

// Title, start (or live) stop, turn buttons in step with the simulator,
// decoder address or Orvinta line, speed and the ring tracks. `table` is
// an index into the layout's tables; one past the end shows nothing.
void table_panel(App &app, std::size_t table);

} // namespace cv::gui::tables
