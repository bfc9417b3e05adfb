#pragma once
// End snapping of moved track: which open end, end-plate track point or
// end-plate edge an end of the moving group would meet, and the turn that
// makes it face that target. Plan mm and degrees throughout; a facing is
// the direction pointing out of an end, away from its own track.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "cv/layout/layout.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {

// An open end with its pose: the facing points out of the edge.
struct OpenEnd {
    EdgeEnd end;
    Vec2 pos{};
    double heading = 0;
    bool operator==(const OpenEnd &) const = default;
};

namespace tools {

// Every open end of the layout once, in the order of `open_end_nodes`;
// ends whose node is missing are left out.
std::vector<OpenEnd> open_end_poses(const Layout &l);

// A fixed end as a snap target; `tag` is passed through to the result.
struct SnapTarget {
    EdgeEnd end;
    Vec2 pos{};
    double heading = 0;
    std::size_t tag = 0;
    bool operator==(const SnapTarget &) const = default;
};

// A track point on a module's end plate.
struct PlatePoint {
    std::string plate;
    Vec2 pos{};
    double heading = 0;
    bool operator==(const PlatePoint &) const = default;
};

// A module's end plate along the edge a–b; `heading` is the plate's facing.
struct PlateEdge {
    std::string module, plate;
    Vec2 a{}, b{};
    double heading = 0;
    bool operator==(const PlateEdge &) const = default;
};

struct SnapOther {
    EdgeEnd end;
    std::size_t tag = 0;
    bool operator==(const SnapOther &) const = default;
};

struct SnapCandidate {
    EdgeEnd end;                      // the moving end
    std::optional<SnapOther> other;   // none for a plate
    std::optional<std::string> plate; // none for an end
    double distance_mm = 0;           // shifted moving end to `point`
    double off_deg = 0;               // 0 … 180
    Vec2 point{};                     // where the moving end would go
    double turn_deg = 0;              // (−180, 180]: makes the end face the target
    bool joins = false;
    bool operator==(const SnapCandidate &) const = default;
};

// Into (−180, 180], by the remainder with the dividend's sign.
double wrap_deg(double deg);

// The evaluation of one pair: the moving end shifted by `shift` against a
// target at `point` facing `facing`.
SnapCandidate snap_candidate(const OpenEnd &moving, Vec2 shift, Vec2 point, double facing,
                             std::optional<SnapOther> other, std::optional<std::string> plate);

// The accepted candidate (distance ≤ radius, off ≤ 90°) of smallest
// distance; walked moving end by moving end, for each the end targets,
// then the plate points, then the plate edges; ties keep the earlier.
std::optional<SnapCandidate> best_snap(std::span<const OpenEnd> moving, Vec2 shift,
                                       std::span<const SnapTarget> ends,
                                       std::span<const PlatePoint> plate_points,
                                       std::span<const PlateEdge> plate_edges, double radius);

// The nearest point of the plate's edge (clamped; a for a zero-length edge)
// and the facing an end must have there to be measured against the plate's
// own facing: the plate's heading plus 180°.
std::pair<Vec2, double> closest_on_plate(const PlateEdge &plate, Vec2 p);

// Points (the fixed ends of a move, the samples of the track that stays)
// bucketed on a square grid once at the start of a drag, so that every
// frame looks only at the cells within reach.
class PointGrid {
  public:
    PointGrid() = default;
    PointGrid(std::span<const Vec2> points, double cell_mm);
    // The indices of the points in the cells that a circle of `radius`
    // about `p` touches, ascending; all of them when the circle covers more
    // cells than there are points (or is not finite). Unsorted they come
    // cell by cell, for callers that break ties by index themselves.
    void near(Vec2 p, double radius, std::vector<std::size_t> &out, bool sorted = true) const;
    std::size_t size() const { return count_; }
    bool operator==(const PointGrid &) const = default;

  private:
    double cell_ = 0;
    std::size_t count_ = 0;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells_;
};

} // namespace tools

// One end-snapping candidate of a move, in the drag's words.
struct MoveSnap {
    EdgeEnd moved;
    std::optional<EdgeEnd> target;
    std::optional<std::string> plate;
    double gap_mm = 0;
    double angle_deg = 0;
    Vec2 pos{};
    double turn_deg = 0;
    bool joins = false;
    bool operator==(const MoveSnap &) const = default;
};

MoveSnap to_move_snap(const tools::SnapCandidate &c);

// The best snap of the moving ends (at their start positions plus
// `offset`) against the fixed ends (found through `grid`, built on their
// positions),
// the plate track points and the end plates, within `radius`.
std::optional<MoveSnap> move_snap(std::span<const OpenEnd> moving, std::span<const OpenEnd> fixed,
                                  const tools::PointGrid &grid,
                                  std::span<const tools::PlatePoint> plate_points,
                                  std::span<const tools::PlateEdge> end_plates, Vec2 offset,
                                  double radius);

} // namespace cv::gui
