#pragma once
// The one selected object that is not track (the selected edges are an
// `EdgeSelection`).

#include <cstddef>
#include <cstdint>
#include <string>

namespace cv::gui {

struct Selection {
    enum class Kind : std::uint8_t {
        None,
        Piece,
        Section,
        Gap,
        PointSensor,
        Board,
        Drawing,
        Building,
        Scene,
        Hatch,
        CableCar,
        Signal,
        Bridge,
        Portal,
        Block,
        Other,
        Turnout,
        TrackEnd, // held by its node's id
    };
    Kind kind = Kind::None;
    std::string id;        // for objects held by id
    std::size_t index = 0; // for boards and drawings, held by list position
    double at = 0;         // mm along the edge, for a piece
    bool operator==(const Selection &) const = default;
};

} // namespace cv::gui
