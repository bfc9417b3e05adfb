#pragma once
// Laying a flexible track into the track graph, and cutting a free-curve
// flex without changing its shape: a pin in the middle of a segment, a pin
// offered where the user clicks, and one flex split into two.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/layout/flex_shape.hpp"
#include "cv/layout/layout.hpp"

namespace cv {

// Most pieces one flex is cut into. A tiny `max_len_mm` from a file or a
// client must not make millions of edges; past this the flex is refused.
inline constexpr std::size_t kMaxFlexPieces = 10000;

// Bounds of the numbers of a flex edit: free ends, pins, handles and
// radius within 10 km of the origin, headings within 1,000,000°. Beyond
// them the shape overflows or loses all precision.
inline constexpr double kMaxFlexCoordinateMm = 1e7;
inline constexpr double kMaxFlexHeadingDeg = 1e6;

// Fails, naming the value, for a number of the edit outside those bounds
// or not a number.
[[nodiscard]] Status check_flex_values(const FlexEdit &edit);

// Lays the edit as edges and nodes (cut into equal pieces when longer than
// `max_len_mm` + 0.5), repairs track ends and turnout toes at both ends and
// stores the edit in `plan_edits.flex`. Refuses an edit that
// `check_flex_values` refuses, or whose shape is not finite. The edges of an earlier flex with
// the same id are not removed (see `replace_flex`). On failure the layout
// is unchanged.
Status add_flex(Layout &l, FlexEdit edit);

// Edges with an end at the node; an edge with both ends there counts once.
std::size_t edge_count_at(const Layout &l, std::string_view node);

struct FlexSplit {
    FlexEdit first;      // from the flex's start to the cut
    FlexEdit second;     // from the cut to the flex's end
    FlexPin cut;         // with its heading and both handle lengths
    double fraction = 0; // length to the cut / whole length
    bool operator==(const FlexSplit &) const = default;
};

// The edit with a pin in the middle of segment k, every handle length
// written out so that the shape stays; none when k is past the segments.
std::optional<FlexEdit> insert_pin(const EndPose &s, const EndPose &e, const FlexEdit &edit,
                                   std::size_t k);

// A pin at the middle of the drawn piece nearest to `p`, heading along it,
// with automatic handles; none for fewer than two points.
std::optional<FlexPin> pin_near(const std::vector<Vec2> &polyline, Vec2 p);

// Cuts the free curve at its point nearest to `at`.
Result<FlexSplit> split_at(const EndPose &s, const EndPose &e, const FlexEdit &edit, Vec2 at);

struct FlexSplitResult {
    std::string new_id; // the part from the flex's start; the old id keeps the part to its end
    std::vector<std::pair<std::string, double>> heights; // (node id, z) for the caller to apply
    bool operator==(const FlexSplitResult &) const = default;
};

// Splits a flex in two at the point of its curve nearest to `at`. On
// failure the layout is as before.
Result<FlexSplitResult> split_flex(Layout &l, std::string_view flex_id, Vec2 at);

} // namespace cv
