#pragma once
// Plans and settings the printing tests share.

#include <string>
#include <string_view>

#include "cv/edit/print.hpp"
#include "cv/layout/layout.hpp"
#include "cv/testing/track.hpp"

namespace cv::test {

inline std::size_t count(const std::string &s, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        ++n;
    return n;
}

// Track along the top from (0, 0) to (1000, 0), then down to (1000, 500):
// two straights.
inline Layout plan_1000_by_500() {
    Layout l;
    l.name = "Kleinstadt";
    add_straight(l, "e1", "a", "b", {0, 0}, {1000, 0});
    add_straight(l, "e2", "b", "c", {1000, 0}, {1000, 500});
    l.edges[0].source = {1, "24188", std::nullopt, ""};
    return l;
}

inline edit::PrintOptions one_to_one_a4_portrait() {
    edit::PrintOptions o;
    o.mode = edit::PrintOneToOne{};
    o.landscape = false;
    return o;
}

} // namespace cv::test
