#pragma once
// Geometry of a cable car: the rope line over its masts, points on the
// sagging rope, the cabins at a running time and where the cabins lack room
// above what lies below. Lengths are mm at the layout's scale; sizes given
// for 1:87 are multiplied by the layout's scale factor k.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "cv/base/types.hpp"
#include "cv/layout/accessories.hpp"
#include "cv/layout/terrain/height_field.hpp"
#include "cv/layout/vec.hpp"

namespace cv {

struct Layout;

// Ground (or whatever stands below) at a plan point; none where unknown.
using HeightSampler = std::function<std::optional<double>(double x, double y)>;

// Most masts and cabins of one car. The counts come from the file; a real
// ropeway has a few, and the bound keeps a damaged count from exhausting memory.
inline constexpr u64 kMaxCableMasts = 1000;
inline constexpr u64 kMaxCableCabins = 1000;

struct RopeLine {
    std::vector<Vec3> points;    // above the first station, each mast, the second station
    std::vector<Vec3> mast_feet; // plan point and ground height of each mast
    Vec2 first_pos;
    double first_z = 0; // station base height
    Vec2 second_pos;
    double second_z = 0;
    double span_mm = 0; // plan distance between the stations
    bool operator==(const RopeLine &) const = default;

    // The rope at fraction t (0 first station, 1 second), sagging between supports.
    Vec3 point_at(double t) const;
    // n + 1 points, n = ceil(span / max(step, 1)), at least 2.
    std::vector<Vec3> samples(double step_mm) const;
};

struct Cabin {
    double t = 0; // fraction along the rope
    Vec3 pos;     // hangs 45·k below the rope
    bool operator==(const Cabin &) const = default;
};

struct CableConflict {
    Vec2 pos;
    double t = 0;
    double missing_mm = 0; // room lacking below the cabin
    bool operator==(const CableConflict &) const = default;
};

struct Ground;

// The ground the cable cars stand on, one reading for the simulator, its
// view and the design check: the terrain's ground heights where they are
// finite, else the top of the first board (in layout order) whose outline
// holds the point, else none. The height field is computed once, and only
// for a layout with terrain, and shared with every other reader of the same
// ground (`shared_ground`); without it the boards' tops are the ground.
class CableGround {
  public:
    // Borrows `l`, which must outlive this.
    explicit CableGround(const Layout &l);
    std::optional<double> at(Vec2 p) const;
    // `at` as a sampler; it borrows this.
    HeightSampler sampler() const;
    const HeightField *field() const;

  private:
    const Layout *l_;
    std::shared_ptr<const Ground> ground_;
};

RopeLine cable_rope_line(const Layout &l, const CableCar &car, const HeightSampler &ground);
// A to-and-fro car always has two cabins; a circulating one `cabins` (1 … kMaxCableCabins).
std::vector<Cabin> cable_cabins_at(const Layout &l, const CableCar &car, const RopeLine &rope,
                                   double time_s);
// In order of t; conflicts closer than 30·k merge, keeping the deepest.
std::vector<CableConflict> cable_clearance_conflicts(const Layout &l, const RopeLine &rope,
                                                     const HeightSampler &below);

} // namespace cv
