/*
 * Keeps a rule set after its first lookup, and turns a measured shortening into a warning on the
 * edit's outcome.
 */
#include "session/request_services.hpp"

#include <fmt/format.h>

namespace cv::edit {

// Once `set` is filled, `l` is ignored, even if its settings now name another rule set.
drc::RuleSet &QueryRuleSet::get_or_load(const Layout &l) {
    if (!set)
        set = drc::rule_set_by_id(l, l.settings.rule_set);
    return *set;
}

void warn_shorter_run(double shortening_mm, double limit_mm, EditOutcome &outcome) {
    // Strictly greater: 0.5 against a limit of 0.5 adds nothing.
    if (shortening_mm > limit_mm)
        outcome.warnings.push_back(EditWarning::make(
            "warn-grade-shorter", {{"mm", IssueNum{shortening_mm, 1}}},
            fmt::format("on the grade this run is {:.1f} mm shorter in plan view than drawn; check "
                        "closed loops",
                        shortening_mm)));
}

} // namespace cv::edit
