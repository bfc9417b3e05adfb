#pragma once
// The value lists of the feature panels' drop-downs, in the order they are
// offered, with the message key of each entry. The panels draw them
// (ui/terrain/choices.hpp); what to do with a chosen value is the panel's.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/layout/terrain/terrain.hpp"
#include "cv/layout/trains.hpp"

namespace cv {
struct Layout;
}

namespace cv::gui {

inline constexpr std::array<CoverKind, 4> kCoverKinds{CoverKind::meadow, CoverKind::field,
                                                      CoverKind::gravel, CoverKind::water};
inline constexpr std::array<RoadSurface, 3> kRoadSurfaces{RoadSurface::asphalt,
                                                          RoadSurface::cobbles, RoadSurface::gravel};
// Kit group names an own 3D model may be stored as.
inline constexpr std::array<std::string_view, 7> kModelKinds{
    "mast", "house", "station", "industry", "detail", "platform", "goods_shed"};

// "cover-<kind>", "road-<surface>", "kit-group-<kind>".
std::string cover_kind_key(CoverKind kind);
std::string road_surface_key(RoadSurface surface);
std::string model_kind_key(std::string_view kind);

// One entry of the frame grid's board list: a board index, or none for
// all boards, and its text in the current language.
struct BoardEntry {
    std::optional<std::size_t> board;
    std::string text;
    bool operator==(const BoardEntry &) const = default;
};
// "All boards" first when there are two boards or more, then each board
// by its name (or "Board <n>", n from 1); nothing without boards.
std::vector<BoardEntry> grid_board_entries(const Layout &layout);

// An inventory's entry text: its name, else its key, else "My own track".
std::string inventory_entry_text(std::string_view name, std::string_view key);

// Appends `vehicle` facing forward; the same vehicle may come again.
void add_consist_vehicle(std::vector<ConsistVehicle> &vehicles, std::string vehicle);

} // namespace cv::gui
