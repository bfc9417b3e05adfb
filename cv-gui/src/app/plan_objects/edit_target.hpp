#pragma once
// What the selection commands (turning, above all) act on, derived from
// the selection each time it is needed, and the state of one drag of the
// rotate handle.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/canvas/selection.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {

struct EditTarget {
    // The selected track edges, in the selection's sorted order.
    struct Edges {
        std::vector<std::string> ids;
        bool operator==(const Edges &) const = default;
    };
    // A board or a drawing by its list position.
    struct Shape {
        Selection::Kind kind = Selection::Kind::Board;
        std::size_t index = 0;
        bool operator==(const Shape &) const = default;
    };
    struct Building {
        std::string id;
        bool operator==(const Building &) const = default;
    };
    // An IR module's output by its index in the module's `outputs`.
    struct IrOutput {
        std::string module;
        std::size_t output = 0;
        bool operator==(const IrOutput &) const = default;
    };
    std::variant<Edges, Shape, Building, IrOutput> value;
    bool operator==(const EditTarget &) const = default;
};

// One drag of the rotate handle, from the press on it to the release.
struct RotateDrag {
    EditTarget target;
    Vec2 centre;               // mm, fixed for the whole drag
    double start_deg = 0;      // from the centre to the press
    double applied_deg = 0;    // turned so far in this drag
    std::optional<std::uint64_t> step; // the edit count after the last turn applied
    bool operator==(const RotateDrag &) const = default;
};

} // namespace cv::gui
