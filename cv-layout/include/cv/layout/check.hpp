#pragma once
// The consistency check of a layout: references that point nowhere, nodes
// whose degree contradicts what stands on them, turnouts and tables whose
// positions do not fit, sections and point sensors off their track, shared
// feedback and decoder addresses, overlapping sections, broken blocks and ids
// longer than a new one may be (`long_ids`). It changes nothing and never
// fails; a damaged layout just yields more issues.

#include <cstdint>
#include <string>
#include <vector>

#include "cv/layout/issue.hpp"
#include "cv/layout/layout.hpp"

namespace cv::check {

// The check group of every issue of `check_layout`.
inline constexpr std::string_view kGraphCheck = "graph";

// Issues sorted by severity (highest first) and object id; the three keyed
// findings (node alone, degree, open toe) follow in the order they were found.
// Linear in the number of records; runs after every edit.
std::vector<Issue> check_layout(const Layout &l);

// Appends an issue of the "graph" group without key.
void push_issue(std::vector<Issue> &list, Severity severity, std::string object,
                std::string message);

} // namespace cv::check
