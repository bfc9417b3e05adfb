#pragma once
// The connect dialog while it is open: the two ends, the piece search's
// options and findings, the preview of the hovered choice (plan polylines,
// mm) and the refusal of the last commit.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cv/edit/command.hpp"
#include "cv/edit/routines.hpp"
#include "cv/layout/track.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {

// An open end and its rail height (mm).
struct EndHere {
    EdgeEnd end;
    double z_mm = 0;
    bool operator==(const EndHere &) const = default;
};

struct ConnectSetup {
    EdgeEnd a, b;
    // The open ends that lie where `a` (`b`) lies, it among them, in the
    // order of the plan's open ends: a helix's foot and top after whole
    // turns, one above the other. With two or more the dialog lets the user
    // choose which is meant.
    std::vector<EndHere> a_here, b_here;
    std::string system;
    edit::SolveOptions options;
    std::vector<edit::connect::Solution> candidates;
    bool solved = false; // the last search stopped at its budget
    std::vector<std::vector<Vec2>> preview;
    // The command `preview` shows, on the plan of that revision.
    std::optional<edit::EditCommand> preview_of;
    std::uint64_t preview_revision = 0;
    std::optional<std::string> error;
    double radius_mm = 437.5;
    bool owned_only = false;
    bool use_radius = false;
    bool operator==(const ConnectSetup &) const = default;
};

} // namespace cv::gui
