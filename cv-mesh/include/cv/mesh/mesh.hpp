#pragma once
// The one triangle mesh every 3D model of the program becomes: the user's
// own models as the readers deliver them (file units and axes), and the
// placeholder prisms of building kits without a model. Inside the program
// meshes are in millimetres with z up; `to_z_up_mm` brings a loaded one
// there.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "cv/base/result.hpp"

namespace cv::mesh {

using Point = std::array<double, 3>;
using Triangle = std::array<std::uint32_t, 3>;
// A point in plan: x, y in mm.
using PlanPoint = std::array<double, 2>;

// The axis convention of the file a mesh came from.
enum class UpAxis : std::uint8_t {
    ZUp = 0,           // x right, y away, z up (right-handed)
    YUp = 1,           // x right, y up, z towards the viewer (right-handed)
    YUpLeftHanded = 2, // x right, y up, z away from the viewer
};

// Points and the triangles over them. Invariant: every corner index is
// below points.size() (the readers establish it; the GLB writer relies on
// it). Points no triangle uses are kept, and equal points are never welded.
struct Mesh {
    std::vector<Point> points;
    std::vector<Triangle> triangles;

    // The mesh in mm with z up, from a file's convention and its mm per unit.
    // A left-handed source is mirrored and its corners reversed, so faces
    // keep their orientation.
    Mesh to_z_up_mm(UpAxis up, double to_mm) const;
    // Extent in x, y, z; not-a-number coordinates are ignored, and an axis
    // without any number is -inf.
    Point size() const;
    // The mean plan position of the points within `tolerance` (mm) of the
    // lowest point; (0, 0) without points.
    PlanPoint foot_centre(double tolerance) const;
    Mesh translated(const Point &offset) const;
    // A quarter turn about x: what pointed along +y points up.
    Mesh stood_up() const;
    // Counter-clockwise about z, seen from above.
    Mesh turned(double degrees) const;

    // A closed box, or an elliptic cylinder of 48 sides when `round`,
    // standing on z = 0 and centred on the origin in plan; every face
    // points outward. Sizes in mm, taken as they are (no check).
    static Mesh prism(double width, double depth, double height, bool round);
    // The convex hull of the points seen from above, counter-clockwise from
    // the point of smallest x (then y), without collinear points; points
    // with a coordinate that is not finite are left out.
    std::vector<PlanPoint> footprint() const;

    bool operator==(const Mesh &) const = default;
};

// A mesh as a file gave it, with what `to_z_up_mm` needs.
struct LoadedModel {
    Mesh mesh;
    UpAxis up = UpAxis::ZUp;
    double to_mm = 1.0; // mm in one unit of the file
};

namespace formats {

// Appends the fan triangulation of one polygon: (c0, c[i-1], c[i]) for
// i = 2 .. n-1; nothing for fewer than three corners.
void fan(std::span<const std::uint32_t> corners, std::vector<Triangle> &triangles);

// The text every reader fails with when a face names a missing point.
inline constexpr const char *kMissingPoint = "a face names a point the file does not have";

// The mesh's invariant, checked: fails with `kMissingPoint`.
[[nodiscard]] Status check_indices(const Mesh &mesh);

} // namespace formats

} // namespace cv::mesh
