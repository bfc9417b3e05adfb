#pragma once
// Combinations: the user's saved groups of pieces, flex and rail gaps in
// the folder "combinations" of the configuration directory, captured from a
// selection, suggested for a track system, and placed again as one unit.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/edit/routines.hpp"
#include "cv/base/result.hpp"
#include "cv/edit/combination.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::edit::combos {

// Larger files are not read: no combination a user saves comes near it.
inline constexpr std::uintmax_t kMaxFileBytes = 16u << 20;
inline constexpr std::size_t kMaxSlugBytes = 100;

// The folder, or none without a configuration directory.
std::optional<std::filesystem::path> folder();

// "my-yard-2" for "My Yard 2": lower case, each character neither letter
// nor digit a "-", no "-" at either end, at most kMaxSlugBytes on a
// character boundary; "combination" when nothing is left.
std::string slug(std::string_view name);


// Limits on a combination from a client or a file, so that placing one
// cannot freeze the editor.
inline constexpr std::size_t kMaxPieces = 1000;
inline constexpr std::size_t kMaxFlex = 200;
inline constexpr std::size_t kMaxGaps = 2000;

// Places the pieces (each joined at once to open ends it meets within
// 0.1 mm and 0.5°), then the flex between the right ends, then cuts the
// gaps; at the open end `at`, else at `pose` and height `z`. The new edge
// ids, pieces' first. Works in place; callers drop their copy on a message.
[[nodiscard]] Result<std::vector<std::string>> place_combination(Layout &l, const tracklib::Library &lib,
                                                                 const Combination &c,
                                                                 const std::optional<EdgeEnd> &at,
                                                                 const std::optional<Pose> &pose, double z);

} // namespace cv::edit::combos
