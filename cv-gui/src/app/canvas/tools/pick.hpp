#pragma once
// What lies under the pointer on the plan: pieces, turnouts, open ends,
// point sensors, track ends and board sides, and what a secondary click
// hit (`CanvasTarget`, kept in `CanvasState::context_target` for the context
// menu). Points and radii in plan mm; only what the current layers and
// view filters let be picked is found.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cv/layout/layout.hpp"

namespace cv::gui {

class Editor;

struct CanvasTarget {
    // Two open ends that nearly meet, as the gap search reports them.
    struct NearGap {
        EdgeEnd a, b;
        double mm = 0, deg = 0, dz = 0;
        Vec2 point;
        bool operator==(const NearGap &) const = default;
    };
    struct Turnout {
        std::string id;
        bool operator==(const Turnout &) const = default;
    };
    struct OpenEnd {
        EdgeEnd end;
        std::string node;
        bool operator==(const OpenEnd &) const = default;
    };
    struct Piece {
        std::string edge;
        double at = 0; // mm along the edge
        bool operator==(const Piece &) const = default;
    };
    // Side `side` runs from outline point `side` to the next.
    struct BoardSide {
        std::size_t board = 0, side = 0;
        bool operator==(const BoardSide &) const = default;
    };
    struct Nothing {
        bool operator==(const Nothing &) const = default;
    };
    std::variant<Nothing, NearGap, Turnout, OpenEnd, Piece, BoardSide> value;
    bool operator==(const CanvasTarget &) const = default;
};

} // namespace cv::gui

namespace cv::gui::pick {

struct PieceAt {
    std::string edge;
    double at = 0; // mm along the edge
    bool operator==(const PieceAt &) const = default;
};
// The first drawn piece, in the plan's order, passing within the radius.
std::optional<PieceAt> piece(const Editor &ed, Vec2 p, double radius);
// The turnout whose drawn centre lies nearest within the radius (a switch
// of the car system reaches at least its own circle).
std::optional<std::string> turnout(const Editor &ed, Vec2 p, double radius);
// The nearest open end's node within the radius, and its edge end.
std::optional<std::pair<EdgeEnd, std::string>> open_end(const Editor &ed, Vec2 p, double radius);
// The first point sensor, in the layout's order, closer than the radius.
std::optional<std::string> point_sensor(const Editor &ed, Vec2 p, double radius);
// The node of the nearest track end within the radius.
std::optional<std::string> track_end(const Editor &ed, Vec2 p, double radius);

struct BoardSideAt {
    std::size_t board = 0, side = 0;
    double distance = 0;
    bool operator==(const BoardSideAt &) const = default;
};
// The nearest side within the radius of a board that can be picked (its
// level neither hidden nor locked: the rows of a side edit the board).
std::optional<BoardSideAt> board_side(const Editor &ed, Vec2 p, double radius);

// The corner label of the piece under the pointer: in developer mode
// "<edge> (<part>) <s>/<length> mm", otherwise "<part>  <name>" with the
// name from the track library (empty when no system has the part), looked
// up in `systems` in order: the plan's, as `App::layout_systems` finds them,
// which the caller keeps while the plan stays (finding them walks every edge).
std::optional<std::string> hover_label(const Editor &ed, Vec2 p, double radius,
                                       const std::vector<std::string> &systems);

} // namespace cv::gui::pick
