#pragma once
// Closing a gap between two track ends with library pieces: the moves one
// system's parts offer and the search for chains of them. Millimetres and
// degrees; headings point in the direction in which track continues.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/edit/routines.hpp"
#include "cv/base/result.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/edit/outcome.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/vec.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::edit::connect {

// Closes the gap between two open ends: with one flex track bent between
// them ("Connect with flex", a warning when it bends below the layout's
// minimum radius), or with the chosen solution of the piece solver, placed
// from `a` and joined to `b` ("Connect with <parts>").
[[nodiscard]] Result<EditOutcome> connect_ends(Layout &l, const tracklib::Library &lib,
                                               const EdgeEnd &a, const EdgeEnd &b,
                                               const ConnectHow &how);

// Lays a second track beside the run that holds `edge_id`, `spacing_mm`
// between the centres, right of the run's direction for `side` >= 0 and
// left for a negative one: a piece of `system` where one has the offset
// shape exactly, flex elsewhere. The new track takes the heights of the
// track it follows and the layer of the run's first edge. With `only`, it
// follows just those edges and `edge_id` (see `Parallel::edges`): each
// unbroken stretch of them is one track, its layer that of its first edge.
[[nodiscard]] Result<EditOutcome> parallel(Layout &l, const tracklib::Library &lib,
                                           std::string_view edge_id, double side,
                                           double spacing_mm, std::string_view system,
                                           const std::vector<std::string> &only = {});

// The commands.
[[nodiscard]] Result<EditOutcome> connect_op(Layout &l, const tracklib::Library &lib,
                                             const Extensions &ext, const Connect &c);
[[nodiscard]] Result<EditOutcome> parallel_op(Layout &l, const tracklib::Library &lib,
                                              const Extensions &ext, const Parallel &c);

} // namespace cv::edit::connect
