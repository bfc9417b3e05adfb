#include "checks/laid_findings.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>

#include "cv/layout/issue.hpp"

namespace cv::edit {

namespace {

// A tool's own warning that words a check's finding: the warning's key and
// number argument, the finding's key and its argument of the same number.
struct SameFinding {
    std::string_view warning, warning_arg, issue, issue_arg;
};
constexpr SameFinding kSameFindings[] = {
    {"warn-helix-grade", "g", "issue-grade-max", "grade"},
    {"warn-flex-radius", "r", "issue-flex-radius", "r"},
};

std::optional<IssueNum> number(const IssueArgs &args, std::string_view key) {
    for (const auto &[k, v] : args)
        if (k == key)
            if (const auto *n = std::get_if<IssueNum>(&v))
                return *n;
    return std::nullopt;
}

// The number as it is shown: a warning and a finding that show the same
// digits say the same.
std::string shown(const IssueNum &n) { return fmt_decimal(n.value, n.decimals); }

bool already_said(const std::vector<EditWarning> &warnings, const Issue &i) {
    return std::any_of(warnings.begin(), warnings.end(), [&](const EditWarning &w) {
        if (w.key == i.key && w.text == i.message)
            return true;
        for (const SameFinding &s : kSameFindings) {
            if (w.key != s.warning || i.key != s.issue)
                continue;
            const std::optional<IssueNum> a = number(w.args, s.warning_arg), b = number(i.args, s.issue_arg);
            if (a && b && shown(*a) == shown(*b))
                return true;
        }
        return false;
    });
}

} // namespace

std::vector<Issue> new_problems(const std::vector<Issue> &before, const std::vector<Issue> &after) {
    std::set<std::tuple<std::string_view, std::string_view, std::string_view>> was;
    for (const Issue &i : before)
        was.insert({i.check, i.object, i.message});
    std::vector<Issue> out;
    for (const Issue &i : after)
        if (!was.contains({i.check, i.object, i.message}))
            out.push_back(i);
    return out;
}

void name_findings(EditOutcome &out, const std::vector<Issue> &found) {
    for (const Issue &i : found)
        if (!already_said(out.warnings, i))
            out.warnings.push_back(EditWarning::make(i.key, i.args, i.message));
}

} // namespace cv::edit
