#pragma once
// Shortest round-trip decimal text of a finite floating-point number, shared
// by the writer and by the "floating point `x`" part of read errors.

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <string>

namespace cv::json::detail {

// Plain notation when the decimal exponent E of the first digit lies in
// -5..15, else d.ddde±E. `plus_sign`: the files write 1e+16; error texts 1e16.
template <class F>
void append_decimal(std::string &out, F value, bool plus_sign) {
    if (std::signbit(value))
        out.push_back('-');
    F mag = std::fabs(value);
    if (mag == 0) {
        out.append("0.0");
        return;
    }
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, mag, std::chars_format::scientific);
    // buf holds d[.ddd]e[+-]XX
    std::string digits;
    const char *p = buf;
    for (; p < r.ptr && *p != 'e'; ++p)
        if (*p != '.')
            digits.push_back(*p);
    int exp = 0;
    const char *e = p + 1;
    if (e < r.ptr && *e == '+')
        ++e;
    std::from_chars(e, r.ptr, exp);
    if (exp >= -5 && exp <= 15) {
        if (exp < 0) {
            out.append("0.");
            out.append(static_cast<size_t>(-exp - 1), '0');
            out.append(digits);
        } else if (static_cast<int>(digits.size()) > exp + 1) {
            out.append(digits, 0, static_cast<size_t>(exp + 1));
            out.push_back('.');
            out.append(digits, static_cast<size_t>(exp + 1), std::string::npos);
        } else {
            out.append(digits);
            out.append(static_cast<size_t>(exp + 1) - digits.size(), '0');
            out.append(".0");
        }
        return;
    }
    out.push_back(digits[0]);
    if (digits.size() > 1) {
        out.push_back('.');
        out.append(digits, 1, std::string::npos);
    }
    out.push_back('e');
    if (exp < 0)
        out.push_back('-');
    else if (plus_sign)
        out.push_back('+');
    out.append(std::to_string(std::abs(exp)));
}

} // namespace cv::json::detail
