#pragma once
// Small services of the edit session's requests: the rule set a design-rule
// query works with, and the warning about a grade run that comes out
// shorter in plan view than drawn.

#include <optional>
#include <string>
#include <string_view>

#include "cv/edit/outcome.hpp"
#include "cv/edit/rules.hpp"
#include "cv/layout/layout.hpp"

namespace cv::edit {

// The id a session uses when the layout's settings name no rule set: the
// set built from the layout's own settings.
inline constexpr std::string_view kDefaultRuleSetId = "home";
inline std::string default_rule_set_id() { return std::string(kDefaultRuleSetId); }

// A query's rule set, loaded when first needed: the one the layout's
// settings name (none: the layout's own).
struct QueryRuleSet {
    std::optional<drc::RuleSet> set;
    drc::RuleSet &get_or_load(const Layout &l);
};

// Appends "on the grade this run is {:.1} mm shorter in plan view than
// drawn; check closed loops" when the shortening exceeds the limit.
void warn_shorter_run(double shortening_mm, double limit_mm, EditOutcome &outcome);

} // namespace cv::edit
