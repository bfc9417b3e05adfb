#pragma once
// The findings a report of the plan lists: `check` of cv-mcp, `cv-sim
// check`, the editor's problems list and its status count all choose them
// here, from one run of the checks, so that they name the same things.
// Open ends are listed apart by each (cv-mcp's `open_ends`, the status
// bar's counter).

#include <span>
#include <vector>

#include "cv/edit/extensions.hpp"
#include "cv/layout/issue.hpp"

namespace cv {
struct Layout;
namespace tracklib {
class Library;
}
} // namespace cv

namespace cv::edit {

// The check group of the open ends, which no problems list holds.
inline constexpr std::string_view kOpenEndsCheck = "open_ends";

// Whether a finding of `Extensions::run_checks` is one of the plan's
// problems: every finding but an open end.
bool is_problem(const Issue &issue);

// The problems among `findings`, in their order.
std::vector<const Issue *> problems_of(std::span<const Issue> findings);

// The plan's problems: the checks run without the open ends, in the order
// of `Extensions::run_checks`.
std::vector<Issue> plan_problems(const Layout &l, const tracklib::Library &lib, const Extensions &ext);

} // namespace cv::edit
