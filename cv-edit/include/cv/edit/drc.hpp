#pragma once
// The design-rule check: a layout judged against one rule set for a wagon
// group, per scope (the whole layout, each module with a set of its own, the
// car-system guide). Pure functions of the layout, the library and the
// trains file; they never fail and never change the layout.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cv/edit/rules.hpp"
#include "cv/layout/issue.hpp"
#include "cv/layout/vec.hpp"

namespace cv {
struct Edge;
struct Layout;
struct TrainsFile;
namespace tracklib {
class Library;
}
} // namespace cv

namespace cv::edit::drc {

// Where a rule applies: one flag per edge of the layout, in edge order.
struct RuleScope {
    std::string name; // "layout", a module's name, "car system"
    std::vector<bool> mask;
    std::string module{}; // the module's id for a module's own scope
};

struct Violation {
    std::string object;
    std::optional<Vec3> at; // mm
    double value = 0;       // measured
    double limit = 0;
    std::string message; // English, with its numbers
    std::string key{};   // "drc-radius"
    IssueArgs args{};
    bool operator==(const Violation &) const = default;

    Violation with_key(std::string_view k, IssueArgs a) &&;
};

struct RuleResult {
    Rule rule; // as applied, after `Rule::for_scale`
    std::string scope;
    std::string limit; // `Rule::limit_text`
    // What `limit` was written for: the wagon group and the gauge (mm; not
    // a number over track of several gauges), so that an interface can
    // word it in its own language. Not written to JSON.
    char32_t limit_group = U'A';
    double limit_gauge = 16.5;
    std::vector<Violation> violations;
    // Why nothing was measured ("not checked yet: …"); empty when the rule
    // was measured. An unmeasured rule has no violations and fails no run.
    std::string not_checked{};
    // The rule's position in the rules of the set it came from (the
    // layout's, a module's or the car system's set), so that an edit of
    // the result reaches the rule it was made from. Not written to JSON.
    std::size_t rule_index = 0;
    bool operator==(const RuleResult &) const = default;

    static RuleResult make(Rule rule, const RuleScope &scope, char32_t group, double gauge,
                           std::vector<Violation> violations);
};

struct GroupResult {
    std::string layout;
    std::string set_id;
    std::string set_name;
    char32_t wagon_group = U'A';
    std::string group_from; // "set", "layout", "trains", "default"
    std::vector<RuleResult> results;
    bool operator==(const GroupResult &) const = default;

    // Violations of rules of that severity, over every scope.
    std::size_t count(RuleSeverity s) const;
    // No error or warning rule has a violation; notes never fail a run.
    bool passed() const;
    std::string to_json(bool pretty = true) const;
};

// One rule in one scope; `rule` is already scaled for the layout.
// Whether the rule measures the edge: the edge is one of the checked edges
// (`checked` maps edge ids to their index in the layout's edges, `flags`
// marks the indexes under check) and the rule covers the class of the
// layout's edge at that index (an edge without class is main track).
bool rule_applies_to_edge(const std::unordered_map<std::string_view, std::size_t> &checked,
                          const std::vector<bool> &flags, const Layout &l, const Rule &rule, const Edge &e);

RuleResult evaluate_rule(const Layout &l, const tracklib::Library &lib, const Rule &rule, char32_t group,
                         double gauge, const RuleScope &scope, const TrainsFile *trains);

// `set` none: the layout's chosen set. Check mode (the layout check
// "rules") skips what the layout's own set would judge and the car system.
GroupResult run(const Layout &l, const tracklib::Library &lib, const std::optional<RuleSet> &set,
                const TrainsFile *trains, bool check_mode);
GroupResult check(const Layout &l, const tracklib::Library &lib, const std::optional<RuleSet> &set,
                  const TrainsFile *trains);
std::vector<RuleResult> run_scope(const Layout &l, const tracklib::Library &lib, const std::vector<Rule> &rules,
                                  char32_t group, const RuleScope &scope, const TrainsFile *trains);
// The car-system set over the guide edges; empty without a guide.
std::vector<RuleResult> run_car_rules(const Layout &l, const tracklib::Library &lib, const TrainsFile *trains);
// The smallest radius (mm) the car-system set lets a guide take, the limit
// its rule `car_radius` checks: the rule's value, else the smallest radius
// of the truck that needs the widest turn (the trains file's trucks, else
// the catalogue's of the layout's car profile); none when neither gives one
// or the set has no such rule.
std::optional<double> guide_min_radius(const Layout &l, const TrainsFile *trains);
// The error violations of the layout's set as issues of the check "rules".
std::vector<Issue> rules_check_issues(const Layout &l, const tracklib::Library &lib);

// One self-contained English page: verdict, wagon group, a row per rule
// result and one per violation. Ends with a line feed.
std::string report_html(const GroupResult &r, std::string_view note);

} // namespace cv::edit::drc
