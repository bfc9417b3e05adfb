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
    // Whole doubles below 2^53 (most lengths and coordinates): their own
    // digits are the shortest that read back, written plainly.
    if constexpr (sizeof(F) == 8) {
        if (mag < 9007199254740992.0 && mag == std::floor(mag)) {
            auto w = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned long long>(mag));
            out.append(buf, w.ptr);
            out.append(".0", 2);
            return;
        }
    }
    auto r = std::to_chars(buf, buf + sizeof buf, mag, std::chars_format::scientific);
    // buf holds d[.ddd]e[+-]XX
    char digits[40];
    std::size_t nd = 0;
    const char *p = buf;
    for (; p < r.ptr && *p != 'e'; ++p)
        if (*p != '.')
            digits[nd++] = *p;
    int exp = 0;
    const char *e = p + 1;
    if (e < r.ptr && *e == '+')
        ++e;
    std::from_chars(e, r.ptr, exp);
    const int n = static_cast<int>(nd);
    if (exp >= -5 && exp <= 15) {
        if (exp < 0) {
            out.append("0.");
            out.append(static_cast<std::size_t>(-exp - 1), '0');
            out.append(digits, nd);
        } else if (n > exp + 1) {
            out.append(digits, static_cast<std::size_t>(exp + 1));
            out.push_back('.');
            out.append(digits + exp + 1, nd - static_cast<std::size_t>(exp + 1));
        } else {
            out.append(digits, nd);
            out.append(static_cast<std::size_t>(exp + 1 - n), '0');
            out.append(".0");
        }
        return;
    }
    out.push_back(digits[0]);
    if (nd > 1) {
        out.push_back('.');
        out.append(digits + 1, nd - 1);
    }
    out.push_back('e');
    if (exp < 0)
        out.push_back('-');
    else if (plus_sign)
        out.push_back('+');
    char eb[8];
    auto er = std::to_chars(eb, eb + sizeof eb, exp < 0 ? -exp : exp);
    out.append(eb, er.ptr);
}

} // namespace cv::json::detail
