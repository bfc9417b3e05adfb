#pragma once
// The bounds of the numbers an edit command carries, checked by the frame
// before the command runs: every coordinate and length within ±10,000,000 mm
// (10 km of the origin) and every angle within ±1,000,000°, the bounds of a
// flex edit; other numbers (grades, speeds, parameter values) within
// ±10,000,000 as well. Beyond them a pose, a move or a turn overflows or
// loses all precision, and the plan can then be neither simulated nor
// saved. A port, which picks a connection point modulo their count, is
// refused past 4,294,967,295.

#include "cv/base/result.hpp"
#include "cv/edit/command.hpp"

namespace cv::edit {

inline constexpr double kMaxCommandLength = 1e7;       // mm, and numbers without a unit
inline constexpr double kMaxCommandAngle = 1e6;        // degrees
inline constexpr std::uint64_t kMaxCommandPort = 0xffffffffu;

// Fails on the first number out of bounds, naming the op, the key (its path
// in the command's object form) and the bounds: "move: dx 1e+308 mm is not
// within ±10000000 mm". A batch is not looked into here: each of its
// commands is checked when it is applied. The flex edits of `add_flex` and
// `update_flex` are left to the flex's own check, which has the same bounds.
[[nodiscard]] Status check_command_values(const EditCommand &cmd);

} // namespace cv::edit
