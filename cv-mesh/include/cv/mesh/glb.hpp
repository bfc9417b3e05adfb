#pragma once
// The GLB files (glTF 2.0 binary) that the 3D viewer receives: one node,
// one flat-shaded triangle primitive without indices (a normal per
// triangle), one metallic-roughness material of a single colour. Input in
// mm with z up; the file is in metres with y up.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "cv/base/result.hpp"
#include "cv/mesh/mesh.hpp"

namespace cv::mesh::glb {

using Colour = std::array<double, 3>; // red, green, blue in 0 .. 1

// The grey of placeholder prisms.
inline constexpr Colour kPlaceholderGrey{0.62, 0.64, 0.68};

// The file's bytes. Degenerate triangles (no area, or not-a-number corners)
// are left out. Fails with "GLB: no triangles left" when none is left, and
// when the file would not fit the container's 32-bit length (about 59
// million triangles).
[[nodiscard]] Result<std::string> write_glb(const Mesh &mesh, const Colour &colour);

// The triangle's corners in the file's axes and metres: (x, z, -y) / 1000
// per corner, rounded to 32-bit floats. An index outside the mesh's points
// stops the program (the mesh's invariant is broken).
std::array<float, 9> triangle_corners(const Triangle &triangle, const Mesh &mesh);

// The container's total length for a JSON text and a binary buffer of these
// sizes (each padded to a multiple of 4), or none past what its 32-bit
// length field holds.
std::optional<std::uint32_t> container_length(std::size_t json_bytes, std::size_t bin_bytes);

} // namespace cv::mesh::glb
