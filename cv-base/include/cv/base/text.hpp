#pragma once
// Small text helpers shared by the libraries.

#include <string_view>

namespace cv {

// `s` without leading and trailing ASCII white space (space, \t, \n, \r, \f, \v).
inline std::string_view trim_ascii(std::string_view s) {
    auto ws = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!s.empty() && ws(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && ws(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace cv
