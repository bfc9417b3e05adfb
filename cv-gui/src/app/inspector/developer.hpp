#pragma once
// The decisions behind the developer panel's rows: how a pair of open ends
// that almost meet is written, and how many such pairs were confirmed closed.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/canvas/selection.hpp"
#include "cv/layout/issue.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/layout.hpp"

namespace cv::gui::developer {

// The gap rows shown at most; the rest are counted in one line.
inline constexpr std::size_t kGapRowsShown = 60;

// "<edge> <part number>"; "<edge> " once the edge has gone.
std::string gap_end_text(const Layout &l, const EdgeEnd &end);
// "<end> ↔ <end>: <mm> mm, <deg>°, <height> mm height".
std::string gap_text(const Layout &l, const NearGap &gap);
// The joins the plan's edits record.
std::size_t confirmed_closures(const Layout &l);
plan_edit::Bridge pair_of(const NearGap &gap);

// The layout's default for a train running through a turnout set against
// it; none is "by part".
std::string trailing_text(std::optional<Trailing> trailing);

// "info", "warning" or "error".
std::string severity_name(Severity s);
// "<severity>: <object>: <message>".
std::string issue_text(const Issue &issue);
// What a click on an issue selects: the turnout, else the section, else the
// point sensor, else the track end at the node with the issue's object id;
// nothing when none has it (a piece, for one).
Selection issue_selection(const Layout &l, std::string_view object);

// A picker's search text as terms: lower case, split at white space.
std::vector<std::string> picker_terms(std::string_view text);

} // namespace cv::gui::developer
