#pragma once
// The edit commands that place library pieces and turntables or change a
// placed piece's values: each runs its operation on the layout the frame
// hands it and reports the outcome (label, changed edges, new open ends,
// warnings).

#include <optional>
#include <string>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/outcome.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::edit::command {

// The open ends of a placed piece for the report, continuation first: of
// the open ends on `edges`, those more than 0.001 mm from `anchor` (where
// the piece was attached or posed; none: no end), straight roads first
// (an edge id without "." or ending ".straight"), then the farther first.
std::vector<EdgeEnd> piece_new_ends(const Layout &l, const std::vector<std::string> &edges,
                                    std::optional<Vec2> anchor);

// `add_piece`: the piece under the next free id, its open ends joined to
// other open track within the joints' play ("joined within play (…)" for
// each join that is not exact).
[[nodiscard]] Result<EditOutcome> add_piece(Layout &l, const tracklib::Library &lib,
                                            const AddPiece &cmd);

// `set_piece_values`: "Adjust <part>", the piece's edges changed, and
// "{} joint(s) let go where an end moved" when other track was let go.
[[nodiscard]] Result<EditOutcome> set_piece_values(Layout &l, const tracklib::Library &lib,
                                                   const SetPieceValues &cmd);

} // namespace cv::edit::command
