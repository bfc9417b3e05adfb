#pragma once
// The checks every library definition passes before use, and the building
// of composed parts from their sub-parts.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/tracklib/part_def.hpp"

namespace cv::tracklib {

// Largest length or radius a segment may have (1 km); beyond it, and for
// zero, negative or non-finite values, a definition is refused.
inline constexpr double kMaxSegmentMm = 1.0e6;

// The first problem of `def` (indices 0-based), or none. Besides road and
// bridge ends, names and position indices, refuses non-finite coordinates
// and unusable segment lengths, radii and sweeps.
std::optional<std::string> check_part(const PartDef &def);

// A definition made of sub-parts, each with its own definition: points
// placed by the sub-part's pose, facing connection points of different
// sub-parts joined, roads named "<sub-part>.<road>", positions of the same
// name merged. The result passes `check_part`.
[[nodiscard]] Result<PartDef>
compose_part(PartKind kind, const std::vector<std::pair<const SubPart *, const PartDef *>> &parts);

} // namespace cv::tracklib
