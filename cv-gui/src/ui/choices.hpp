#pragma once
// Choice lists that panels of terrain objects use.

#include <array>
#include <string_view>

namespace cv::gui::ui {

inline constexpr std::array<std::string_view, 4> kForestKinds{"conifer", "mixed", "deciduous",
                                                              "bushes"};
inline constexpr std::array<std::string_view, 5> kWallKinds{"natural_stone", "ashlar", "concrete",
                                                            "brick", "rock"};

// One selectable entry per kind, labelled "forest-<kind>" / "wall-<kind>"
// translated; a click sets `index`. True when it changed.
bool forest_kind_choice(int &index);
bool wall_kind_choice(int &index);

} // namespace cv::gui::ui
