#pragma once
// Choice lists that panels of terrain objects use.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cv/layout/terrain/terrain.hpp"
#include "cv/layout/trains.hpp"

namespace cv {
struct Layout;
}
namespace cv::edit {
struct Inventory;
}

namespace cv::gui::ui {

inline constexpr std::array<std::string_view, 4> kForestKinds{"conifer", "mixed", "deciduous",
                                                              "bushes"};
inline constexpr std::array<std::string_view, 5> kWallKinds{"natural_stone", "ashlar", "concrete",
                                                            "brick", "rock"};

// One selectable entry per kind, labelled "forest-<kind>" / "wall-<kind>"
// translated; a click sets `index`. True when it changed.
bool forest_kind_choice(int &index);
bool wall_kind_choice(int &index);

// The open lists of the panels' drop-downs: one selectable per value, the
// current one selected; choosing one writes it. True when it changed.
bool cover_kind_list(CoverKind &kind);
bool road_surface_list(RoadSurface &surface);
// The kit group name an own model is stored as.
bool model_kind_list(std::string &kind);
// The frame grid's boards; none is "All boards".
bool grid_board_list(const Layout &layout, std::optional<std::size_t> &board);
// The key of the inventory chosen this frame; selected is the one whose
// key is `current`.
std::optional<std::string> inventory_list(std::span<const edit::Inventory> inventories,
                                          std::string_view current);

// A whole combo box "<id>" on a cover kind, closed showing the current one.
bool cover_kind_combo(std::string_view id, CoverKind &kind);
// The combo box "consist-add" with the face "+ vehicle": a chosen vehicle
// goes onto the end of `vehicles`, facing forward, and sets `changed`.
void consist_vehicle_list(std::span<const std::string> vehicle_ids,
                          std::vector<ConsistVehicle> &vehicles, bool &changed);
// An access hatch's two rows, Name and Size (across, then deep; 50 to
// 3000 mm, the outline's extent that the panel rebuilds); any edit sets
// `changed`.
void hatch_rows(std::string &name, double &across_mm, double &deep_mm, bool &changed);

} // namespace cv::gui::ui
