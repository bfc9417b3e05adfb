#include "cv/i18n/numbers.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "cv/base/check.hpp"
#include "cv/base/text.hpp"
#include "cv/i18n/language.hpp"

namespace cv::i18n {
namespace {

// Past this many fraction digits every double's exact expansion has ended
// (the smallest subnormal has 1074); the rest are zeros.
constexpr std::size_t kExactFractionDigits = 1074;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == y;
           });
}

void points_to_commas(std::string &s) {
    std::replace(s.begin(), s.end(), '.', ',');
}

// A decimal number as the factors of an expression are written: an optional
// sign, digits with an optional point (digits on at least one side), an
// optional exponent; or inf, infinity, nan in any case.
std::optional<double> read_number(std::string_view f) {
    bool negative = false;
    std::string_view body = f;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (iequals(body, "inf") || iequals(body, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    if (iequals(body, "nan"))
        return std::numeric_limits<double>::quiet_NaN();

    std::size_t i = 0, n = body.size();
    std::size_t int_digits = 0, frac_digits = 0;
    while (i < n && is_digit(body[i]))
        ++i, ++int_digits;
    if (i < n && body[i] == '.') {
        ++i;
        while (i < n && is_digit(body[i]))
            ++i, ++frac_digits;
    }
    if (int_digits + frac_digits == 0)
        return std::nullopt;
    std::size_t mantissa_end = i;
    if (i < n && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < n && (body[i] == '+' || body[i] == '-'))
            ++i;
        std::size_t exp_digits = 0;
        while (i < n && is_digit(body[i]))
            ++i, ++exp_digits;
        if (exp_digits == 0)
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;

    double v = 0;
    auto r = std::from_chars(body.data(), body.data() + n, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: the sign of the decimal
        // magnitude tells which. It is the position of the first non-zero
        // digit relative to the point, plus the exponent.
        long long magnitude = 0;
        std::string_view mant = body.substr(0, mantissa_end);
        std::size_t point = std::min(mant.find('.'), mant.size());
        std::size_t first = mant.find_first_of("123456789");
        if (first != std::string_view::npos)
            magnitude = first < point ? static_cast<long long>(point - first)
                                      : -static_cast<long long>(first - point - 1);
        long long exp = 0;
        bool exp_negative = false;
        for (std::size_t k = mantissa_end + 1; k < n; ++k) {
            if (body[k] == '-')
                exp_negative = true;
            else if (is_digit(body[k]))
                exp = std::min(exp * 10 + (body[k] - '0'), 1'000'000'000LL);
        }
        magnitude += exp_negative ? -exp : exp;
        v = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (r.ec != std::errc() || r.ptr != body.data() + n) {
        return std::nullopt;
    }
    return negative ? -v : v;
}

// The product or quotient of one term's factors, left to right.
std::optional<double> eval_term(std::string_view term) {
    std::optional<double> acc;
    char op = '*';
    std::size_t start = 0;
    for (std::size_t i = 0; i <= term.size(); ++i) {
        if (i < term.size() && term[i] != '*' && term[i] != '/')
            continue;
        std::optional<double> f = read_number(trim_unicode(term.substr(start, i - start)));
        if (!f)
            return std::nullopt;
        if (!acc)
            acc = *f;
        else
            acc = op == '*' ? *acc * *f : *acc / *f;
        if (i < term.size())
            op = term[i];
        start = i + 1;
    }
    return acc;
}

// The text with every ',' read as '.'.
std::string with_points(std::string_view s) {
    std::string out(s);
    std::replace(out.begin(), out.end(), ',', '.');
    return out;
}

} // namespace

std::string fmt_decimal(double value, std::size_t decimals) {
    std::size_t exact = std::min(decimals, kExactFractionDigits);
    // Most numbers shown are short: written on the stack first, they need
    // no room of their own beyond the string's (labels are written for
    // every near gap of a plan in each frame).
    std::string out;
    char small[64];
    if (auto r = std::to_chars(small, small + sizeof small, value, std::chars_format::fixed, static_cast<int>(exact));
        r.ec == std::errc()) {
        out.assign(small, r.ptr);
    } else {
        // Sign, up to 309 integer digits, the point, the fraction.
        out.assign(exact + 320, '\0');
        r = std::to_chars(out.data(), out.data() + out.size(), value, std::chars_format::fixed, static_cast<int>(exact));
        CV_CHECK(r.ec == std::errc(), "fixed form of a double longer than its buffer");
        out.resize(static_cast<std::size_t>(r.ptr - out.data()));
    }
    if (decimals > exact && std::isfinite(value))
        out.append(decimals - exact, '0');
    if (language() == Language::De)
        points_to_commas(out);
    return out;
}

std::string localize_decimal(std::string text) {
    if (language() == Language::De)
        points_to_commas(text);
    return text;
}

std::optional<double> eval_expr(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    // Terms with their signs: a '+' or '-' starts a new term unless it
    // follows an operator or a lower-case 'e', where it signs a number or an
    // exponent.
    double sum = 0;
    char sign = '+';
    std::size_t start = 0;
    for (std::size_t i = 1; i <= text.size(); ++i) {
        if (i < text.size()) {
            char c = text[i], prev = text[i - 1];
            bool splits = (c == '+' || c == '-') && prev != '*' && prev != '/' && prev != '+' &&
                          prev != '-' && prev != 'e';
            if (!splits)
                continue;
        }
        std::optional<double> t = eval_term(text.substr(start, i - start));
        if (!t)
            return std::nullopt;
        sum += sign == '-' ? -*t : *t;
        if (i < text.size()) {
            sign = text[i];
            start = i + 1;
        }
    }
    return sum;
}

std::optional<double> parse_number(std::string_view text) {
    std::string s = with_points(trim_unicode(text));
    while (!s.empty() && !is_digit(s.back()) && s.back() != '.')
        s.pop_back();
    return eval_expr(trim_unicode(s));
}

std::optional<double> parse_length(std::string_view text) {
    // ASCII lower-casing is enough: no other letter can become part of a
    // number or a unit.
    std::string s = with_points(trim_unicode(text));
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    struct Unit {
        std::string_view suffix;
        double factor;
    };
    static constexpr Unit units[] = {
        {"mm", 1}, {"cm", 10}, {"m", 1000}, {"\xC2\xB0", 1}, {"%", 1},
    };
    std::string_view rest = s;
    double factor = 1;
    for (const Unit &u : units)
        if (rest.ends_with(u.suffix)) {
            rest.remove_suffix(u.suffix.size());
            factor = u.factor;
            break;
        }
    std::optional<double> v = eval_expr(trim_unicode(rest));
    if (!v)
        return std::nullopt;
    return *v * factor;
}

} // namespace cv::i18n
