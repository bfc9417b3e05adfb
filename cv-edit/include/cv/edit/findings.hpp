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
struct TrainsFile;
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

// The check group of the findings of the trains file that goes with a plan.
inline constexpr std::string_view kTrainsCheck = "trains";

// The trains file's findings, those the layout's settings ignore left out:
// per decoder address that two or more locomotives share, one warning on
// the first of them ("loco1 and loco2 share address 3: one throttle drives
// both"), in address order; then per placement that a reader leaves off
// because its consist holds a vehicle of a train placed before it
// (`shared_vehicle_placements`), one warning on that train ("X is left off
// the track: L3 already runs in train F1"), in file order; then one per id
// longer than a new one may be ("vehicles[0].id has 1025 bytes, …"). Read by
// every list of the plan's problems.
std::vector<Issue> trains_findings(const Layout &l, const TrainsFile &trains);

// `findings` (in the order of `Extensions::run_checks`) with those of
// `trains_findings` in place of the trains findings they held, each at its
// place in that order.
void put_trains_findings(std::vector<Issue> &findings, const Layout &l, const TrainsFile &trains);
// The same with the trains findings worked out before (`trains_findings`).
void put_trains_findings(std::vector<Issue> &findings, std::vector<Issue> trains_found);

// `plan_problems` with the trains file's findings among them.
std::vector<Issue> plan_problems(const Layout &l, const TrainsFile &trains,
                                 const tracklib::Library &lib, const Extensions &ext);

} // namespace cv::edit
