#pragma once
// Shortest round-trip decimal text of a finite floating-point number, shared
// by the writer and by the "floating point `x`" part of read errors.
//
// The digits come from fmt's Dragonbox (the shortest digits that read back,
// the nearest of them to the value); only their layout is ours.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include <fmt/format.h>

namespace cv::json::detail {

// Room one number needs: at most "-0.00001" and 17 digits, or 17 digits,
// point, "e-" and three exponent digits; the digits are moved in blocks of
// 24 bytes, which may write past the text's end within this room.
inline constexpr std::size_t kMaxNumberText = 64;

// Writes the text at `p` and returns its end. Plain notation when the decimal
// exponent E of the first digit lies in -5..15, else d.ddde±E. `plus_sign`:
// the files write 1e+16; error texts 1e16.
template <class F> char *format_decimal(char *p, F value, bool plus_sign) {
    if (std::signbit(value))
        *p++ = '-';
    F mag = std::fabs(value);
    if (mag == 0) {
        std::memcpy(p, "0.0", 3);
        return p + 3;
    }
    // Whole doubles below 2^53 (most lengths and coordinates): their own
    // digits are the shortest that read back, written plainly.
    if constexpr (sizeof(F) == 8) {
        if (mag < 9007199254740992.0 && mag == std::floor(mag)) {
            p = std::to_chars(p, p + 20, static_cast<unsigned long long>(mag)).ptr;
            std::memcpy(p, ".0", 2);
            return p + 2;
        }
    }
    auto dec = fmt::detail::dragonbox::to_decimal(mag);
    std::uint64_t sig = dec.significand;
    int exp10 = dec.exponent;
    while (sig % 10 == 0) {
        sig /= 10;
        ++exp10;
    }
    char digits[24] = {};
    const int n = static_cast<int>(std::to_chars(digits, digits + sizeof digits, sig).ptr - digits);
    const std::size_t nd = static_cast<std::size_t>(n);
    // The exponent of the first digit.
    const int exp = exp10 + n - 1;
    if (exp >= -5 && exp <= 15) {
        if (exp < 0) {
            const std::size_t zeros = static_cast<std::size_t>(-exp - 1);
            std::memcpy(p, "0.00000", 8);
            p += 2 + zeros;
            std::memcpy(p, digits, sizeof digits);
            return p + nd;
        }
        const std::size_t whole = static_cast<std::size_t>(exp + 1);
        if (nd > whole) {
            std::memcpy(p, digits, sizeof digits);
            p += whole;
            *p++ = '.';
            std::memcpy(p, digits + whole, sizeof digits - whole);
            return p + (nd - whole);
        }
        std::memcpy(p, digits, sizeof digits);
        p += nd;
        std::memset(p, '0', whole - nd);
        p += whole - nd;
        std::memcpy(p, ".0", 2);
        return p + 2;
    }
    *p++ = digits[0];
    if (nd > 1) {
        *p++ = '.';
        std::memcpy(p, digits + 1, nd - 1);
        p += nd - 1;
    }
    *p++ = 'e';
    if (exp < 0)
        *p++ = '-';
    else if (plus_sign)
        *p++ = '+';
    return std::to_chars(p, p + 4, exp < 0 ? -exp : exp).ptr;
}

template <class F> void append_decimal(std::string &out, F value, bool plus_sign) {
    char buf[kMaxNumberText];
    out.append(buf, format_decimal(buf, value, plus_sign));
}

} // namespace cv::json::detail
