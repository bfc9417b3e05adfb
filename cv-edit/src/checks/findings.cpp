#include "cv/edit/findings.hpp"

#include <algorithm>

namespace cv::edit {

bool is_problem(const Issue &issue) { return issue.check != kOpenEndsCheck; }

std::vector<const Issue *> problems_of(std::span<const Issue> findings) {
    std::vector<const Issue *> out;
    out.reserve(findings.size());
    for (const Issue &i : findings)
        if (is_problem(i))
            out.push_back(&i);
    return out;
}

std::vector<Issue> plan_problems(const Layout &l, const tracklib::Library &lib, const Extensions &ext) {
    // One issue per open end, none of them listed: not even made.
    std::vector<Issue> all = ext.run_checks(l, lib, kOpenEndsCheck);
    std::erase_if(all, [](const Issue &i) { return !is_problem(i); });
    return all;
}

} // namespace cv::edit
