#pragma once
// From a RailModeller part's drawing to a track-library definition: the
// rail pieces with exact end poses, the points where their ends meet, the
// chains between junctions and connection points, and the part definition
// classified and written from them. The drawing is imprecise, so it is
// snapped and split with a fixed series of tolerances.
// Millimetres and degrees; headings from +x towards +y.

#include <cstddef>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/layout/track.hpp"
#include "cv/layout/vec.hpp"
#include "cv/tracklib/part_def.hpp"
#include "cv/tracklib/rm_library.hpp"

namespace cv::tracklib::rmlib {

// One rail piece of a drawing. The heading at a points into the piece, the
// heading at b out of it (both the direction of travel from a to b).
struct DrawnRoad {
    Seg shape;
    Pose a;
    Pose b;
    bool connect_a = false;
    bool connect_b = false;
    bool operator==(const DrawnRoad &) const = default;
};

// A place where road ends meet: where the first end put into it lies, and
// that end's outward heading.
struct EndCluster {
    Vec2 pos;
    double heading = 0;
    bool connect = false;
    std::vector<std::pair<std::size_t, End>> ends; // (road, end)
    bool operator==(const EndCluster &) const = default;
};

struct ChainPiece {
    std::size_t road = 0;
    End entry = End::A; // A: run from a to b; B: run backwards
    bool operator==(const ChainPiece &) const = default;
};

// Roads joined end to end, in travel order.
struct RoadChain {
    std::size_t start = 0; // cluster
    std::size_t end = 0;   // cluster
    std::vector<ChainPiece> pieces;
    bool operator==(const RoadChain &) const = default;
};

struct TrackGraph {
    std::string name; // lower case
    bool table_keyword = false;
    std::vector<DrawnRoad> roads;
    std::vector<EndCluster> clusters;
    std::vector<RoadChain> chains;
    std::vector<std::pair<std::size_t, std::size_t>> split_pairs; // the halves of a split straight
};

// A part drawn as one piece of flexible track.
struct FlexTrack {
    double max_len_mm = 0;
};

using Drawing = std::variant<FlexTrack, TrackGraph>;

// The part's name for classifying it: its first "#en" property, else its
// first property, in lower case; empty without properties.
std::string part_name(const RmPart &part);

// The track graph of a part's drawing; "no track segments" when no element
// is track.
[[nodiscard]] Result<Drawing> track_graph(const RmPart &part);

// Moves each straight whose start hangs free within 8 mm of the free end of
// an arc with the same heading (within 0.5°) onto that end. An end is free
// when no other road has an end within 0.05 mm of it.
void snap_free_straights(std::vector<DrawnRoad> &roads);

// The part definition of a drawing: kind, points, roads, outline, names and
// switch positions. Fails "no track segments" as `track_graph` does.
[[nodiscard]] Result<PartDef> part_from_drawing(const RmPart &part);

// Four decimals (0.0001 mm or degree), half away from zero; never -0.
double round4(double v);

} // namespace cv::tracklib::rmlib
