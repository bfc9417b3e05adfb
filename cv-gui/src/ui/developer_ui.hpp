#pragma once
// The developer panel under the inspector: its sections in their order.

#include <cstddef>
#include <vector>

#include "cv/layout/join.hpp"

namespace cv::gui {
class App;
}

namespace cv::gui::panels {

// The host of the developer sections; drawn while developer mode is on.
void developer_panel(App &app);
// "Gaps to confirm (<n>)": nothing at all without candidates and closures.
void gaps_section(App &app);
// The section's body; a row's button acts after the rows are drawn.
void gaps_list(App &app, std::size_t closures, const std::vector<NearGap> &gaps);

} // namespace cv::gui::panels
