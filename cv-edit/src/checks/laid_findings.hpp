#pragma once
// What the checks find of the track a tool laid (a template, a connection):
// the tool's answer names each of those findings, so that the user meets
// in the answer what the problems list, `check` and `cv-sim check` will say.

#include <vector>

#include "cv/edit/extensions.hpp"
#include "cv/edit/outcome.hpp"
#include "cv/layout/issue.hpp"

namespace cv::edit {

// The problems of `after` (`plan_problems`, in its order) that `before` did
// not hold: the same check, object and message. A finding whose numbers an
// edit changed counts as new.
std::vector<Issue> new_problems(const std::vector<Issue> &before, const std::vector<Issue> &after);

// Appends each of `found` to the warnings of `out` as the check words it,
// unless a warning of `out` already says it: the same key and text, or a
// tool's own wording of that finding with the same number (the helix's
// grade, the flex's radius).
void name_findings(EditOutcome &out, const std::vector<Issue> &found);

} // namespace cv::edit
