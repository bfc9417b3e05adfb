#pragma once
// Blocks: runs of sections that train control treats as one place, laid on
// the plain stretches of track between turnouts. The operations change the
// layout they are given only on success; a failure leaves it as it was.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cv/base/result.hpp"

namespace cv {
struct Layout;
}

namespace cv::edit::blocks {

struct StretchEdge {
    std::string edge;
    double start_mm = 0; // along the stretch
    bool forward = true; // passed from end a to end b
    double length_mm = 0;
    bool operator==(const StretchEdge &) const = default;
};

// Track between turnouts (no turnout leg on it), in travel order.
struct Stretch {
    std::vector<StretchEdge> edges;
    std::string start_node;
    std::string end_node;
    double length_mm = 0;
    bool start_is_end = false; // a track end: one edge end at the node
    bool end_is_end = false;
    bool operator==(const Stretch &) const = default;

    // The edge and the offset from its end a at `distance` along the stretch.
    std::pair<std::string, double> point_at(double distance) const;
};

struct BlockOptions {
    double min_stretch_mm = 300;
    double max_block_mm = 2500;
    double end_fraction = 0.2;
    double end_min_mm = 60;
    double end_max_mm = 180;
    std::uint16_t first_section_address = 1;
    std::uint16_t first_turnout_address = 1;
};

// A block measured along its stretch; distances run in the direction of a
// train coming in over that side. A side without a value is absent.
struct BlockMeasure {
    double length_mm = 0;
    std::map<std::string, double> enter_mm; // "A", "B": boundary to the enter section's start
    std::map<std::string, double> in_mm;    // enter section's start to the in section's start
    std::map<std::string, double> stop_mm;  // stopping distance after the enter section's start
    bool operator==(const BlockMeasure &) const = default;
};

// What a link of the drawn track joins.
struct TurnoutTerminal {
    std::string turnout;
    std::string role; // "toe" or a leg's name
    bool operator==(const TurnoutTerminal &) const = default;
};
struct BlockTerminal {
    std::string block;
    std::string side; // "A", "B"
    bool operator==(const BlockTerminal &) const = default;
};
struct EndTerminal { // a node with one edge end
    bool operator==(const EndTerminal &) const = default;
};
struct OpenTerminal { // track going on to something not drawn
    bool operator==(const OpenTerminal &) const = default;
};
using Terminal = std::variant<TurnoutTerminal, BlockTerminal, EndTerminal, OpenTerminal>;

struct TrackLink {
    Terminal from;
    Terminal to;
    bool operator==(const TrackLink &) const = default;
};

struct BlockPlacement {
    std::string block;
    double x = 0, y = 0;     // mm
    double heading_deg = 0; // from side A toward side B, 0 <= h < 360
    bool operator==(const BlockPlacement &) const = default;
};

// The track as a panel draws it: what each stretch joins, the blocks along
// it, turnouts meeting directly, where block labels go, and the turnouts
// that cannot be drawn (more than two legs, or several records of one piece).
struct TrackConnections {
    std::vector<TrackLink> links;
    std::vector<BlockPlacement> placements;
    std::vector<std::string> not_drawn;
    bool operator==(const TrackConnections &) const = default;
};

std::vector<Stretch> plain_stretches(const Layout &l);
TrackConnections connections(const Layout &l);
// Every block whose sections lie on one stretch, by block id. A block
// without sections measures 0 with no side values.
std::map<std::string, BlockMeasure> measure(const Layout &l);
// Both of the above from one walk of the track, for a caller that needs both.
struct TrackSurvey {
    TrackConnections links;
    std::map<std::string, BlockMeasure> measures;
};
TrackSurvey survey(const Layout &l);
// The sections lying wholly on the stretch, by their position along it.
std::vector<std::string> sections_on_stretch(const Layout &l, const Stretch &s);
// Appends a block of `sections` (at least one); a closed side lies at a
// track end, where no train comes in.
std::string make_block(Layout &l, const std::vector<std::string> &sections, bool a_closed, bool b_closed);
// Three new sections with rail gaps between them and a block of them on the
// window [from, to] of the stretch; `next_address` grows by three. Fails
// when the addresses would run past 65535.
[[nodiscard]] Result<std::string> three_section_block(Layout &l, const Stretch &s, double from, double to,
                                                      const BlockOptions &o, std::uint32_t &next_address);
// One above the highest section or point-sensor address (65536 when that is 65535).
std::uint32_t next_section_address(const Layout &l, const BlockOptions &o);

// Blocks for a layout without any: of each stretch's sections, or of new
// sections when the layout has none; addresses for turnouts without. The
// number of blocks made.
[[nodiscard]] Result<std::size_t> propose(Layout &l, const BlockOptions &o);
// A block of the free sections the selection touches, or of three new
// sections over selected bare track. The new block's id.
[[nodiscard]] Result<std::string> add_block(Layout &l, const std::vector<std::string> &edges,
                                            const BlockOptions &o);
[[nodiscard]] Result<std::string> block_of_section(Layout &l, std::string_view section);
// The block keeps its id up to `after`; the rest becomes a new block.
[[nodiscard]] Status split_block(Layout &l, std::string_view id, std::string_view after);
// Exchanges the block's sides (labels stay "A", "B") and reverses its
// sections; nothing changes without such a block.
void swap_block_sides(Layout &l, std::string_view id);
// The block, its sections and the gaps only they needed.
[[nodiscard]] Status remove_block(Layout &l, std::string_view id);

} // namespace cv::edit::blocks
