#pragma once
// The edits that move track rigidly (move, rotate, mirror), cut it loose
// (detach) and fix it in place (pin). Each changes the layout in place and
// may have cut it before failing: the edit frame runs them on a copy.

#include <optional>
#include <string>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/edit/apply.hpp"
#include "cv/edit/outcome.hpp"
#include "cv/layout/layout.hpp"

namespace cv::edit::transform {

// Shifts the selection (by default with all track connected to it, up to
// pinned track) by (dx, dy) and raises it by dz mm.
// Told that the layout is tidy (`tidy`), it tidies only the nodes it cuts.
[[nodiscard]] Result<EditOutcome> move(Layout &l, const std::vector<std::string> &edges, double dx,
                                       double dy, double dz, bool strand, Tidiness *tidy = nullptr);
// Turns counter-clockwise about `about`, else about the group's default pivot.
[[nodiscard]] Result<EditOutcome> rotate(Layout &l, const std::vector<std::string> &edges,
                                         std::optional<Vec2> about, double deg, bool strand,
                                         Tidiness *tidy = nullptr);
// Reflects the selected pieces alone. Track joined to other track stays on
// its joints: mirrored across the given axis, or without `about` along the
// track at one of its joints, whichever keeps every joint where it is;
// "p3 is joined at j4, j7: ..." naming the joint that would move otherwise.
// Track joined to nothing is mirrored across the line at `axis_deg`.
[[nodiscard]] Result<EditOutcome> mirror(Layout &l, const std::vector<std::string> &edges,
                                         std::optional<Vec2> about, double axis_deg);
// "Detach": cuts the selected pieces loose; unknown ids are ignored.
EditOutcome detach(Layout &l, const std::vector<std::string> &edges, Tidiness *tidy = nullptr);
// "Pin" / "Unpin" of whole pieces; unknown ids are ignored.
EditOutcome pin(Layout &l, const std::vector<std::string> &edges, bool pinned);

} // namespace cv::edit::transform
