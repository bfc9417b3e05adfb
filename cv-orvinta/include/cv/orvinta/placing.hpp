#pragma once
// Laying Orvinta's blocks and sensors onto the stretches where the drawn
// plan and the real track agree. Nothing here changes the layout: the
// results are proposals. Positions along a stretch are mm from its start
// turnout, following its edges in order.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cv/layout/control.hpp"
#include "cv/orvinta/matching.hpp"
#include "cv/orvinta/registry.hpp"

namespace cv::ov {

struct BlockSpan {
    std::size_t stretch = 0; // into the match's `stretches`
    double from_mm = 0;
    double to_mm = 0;
    bool operator==(const BlockSpan &) const = default;
};

struct PlacedBlock {
    std::string block; // uuid as the drawing names it
    std::vector<Interval> intervals;
    std::vector<BlockSpan> spans;
    double length_mm = 0; // over all its stretches
    bool operator==(const PlacedBlock &) const = default;
};

struct BlockPlan {
    std::vector<PlacedBlock> placed; // in the order the stretches first meet them
    std::vector<std::string> over_length;
    std::vector<std::string> split;
    std::vector<std::string> undrawn; // names of registry blocks on no stretch
    std::map<std::string, std::string>
        sensor_blocks; // sensor uuid → block whose approaches list it
    bool operator==(const BlockPlan &) const = default;
};

// A point on the real track: mm from the edge's start node.
struct EdgeOffset {
    std::string edge;
    double offset_mm = 0;
    bool operator==(const EdgeOffset &) const = default;
};

struct SectionAssignment {
    std::string sensor;  // Orvinta uuid
    std::string section; // layout id
    bool guessed = true; // false only where sensors and sections are as many
    bool operator==(const SectionAssignment &) const = default;
};

struct NewSection {
    std::string sensor;
    EdgeOffset from;
    EdgeOffset to;
    EdgeOffset at; // the middle
    std::optional<std::string> block;
    double length_mm = 0;
    bool operator==(const NewSection &) const = default;
};

// A section shortened to make room for a point sensor.
struct SectionCut {
    std::string section;
    std::vector<Interval> piece; // the track taken out of it
    EdgeOffset at;               // its new boundary on the side of the piece
    bool operator==(const SectionCut &) const = default;
};

struct NewPointSensor {
    std::string sensor;
    EdgeOffset at;
    std::optional<SectionCut> cut;
    bool operator==(const NewPointSensor &) const = default;
};

struct SensorPlan {
    std::vector<SectionAssignment> assignments;
    std::vector<NewSection> new_sections;
    std::vector<NewPointSensor> new_points;
    std::vector<std::string> problems;
    std::vector<std::string> notes;
    std::vector<std::string> undrawn; // addressed registry sensors on no stretch
    bool operator==(const SensorPlan &) const = default;
};

using StretchEdges = std::vector<std::pair<std::string, bool>>; // (edge id, reversed)

// The id of a reached turnout, "the buffer stop", or the node id.
std::string track_reach_name(const std::vector<Turnout> &turnouts, const TrackReach &r);

BlockPlan place_blocks(const Schematic &schematic, const Layout &layout, const PlanMatch &match,
                       const std::vector<OvBlock> &blocks);

SensorPlan place_sensors(const Schematic &schematic, const Layout &layout, const PlanMatch &match,
                         const std::vector<OvSensor> &sensors, const std::vector<OvBlock> &blocks,
                         const BlockPlan &block_plan);

// (least start, greatest end) of a section along a stretch's edges.
std::optional<std::pair<double, double>>
section_span_on_path(const Layout &layout, const StretchEdges &edges, std::string_view section_id);
std::optional<EdgeOffset> point_on_path(const Layout &layout, const StretchEdges &edges, double x);
// For each item of `a` the index of the item of `b` it gets: strictly
// increasing, least sum of squared differences; len(a) ≤ len(b).
std::vector<std::size_t> assign_in_order(const std::vector<double> &a,
                                         const std::vector<double> &b);

// A drawn sensor and its fraction along the stretch's drawing.
using DrawnSensor = std::pair<std::string, double>;
// A section on a stretch and the fraction of its middle.
using StretchSection = std::pair<std::string, double>;

struct Leftover {
    std::optional<NewPointSensor> point;
    std::optional<std::string> problem;
};

// One sensor left over on a stretch with fewer sections than sensors:
// `owners[j]` is the drawn sensor index of section j, `k` the leftover's.
Leftover place_leftover(const AgreedStretch &stretch, const Layout &layout,
                        const std::vector<OvBlock> &blocks, const std::vector<DrawnSensor> &drawn,
                        const std::vector<StretchSection> &sections,
                        const std::vector<std::size_t> &owners, std::size_t k, double f, double lo,
                        double hi, const std::map<std::string, std::string, std::less<>> &display);

} // namespace cv::ov
