#pragma once
// Texts by message key in the current language, with named arguments.
//
//   #include "cv/i18n/lookup.hpp"
//   #include "cv/i18n/numbers.hpp" // fmt_decimal
//
//   i18n::tr("status-open-ends", {{"n", open_ends}})
//   i18n::tr("drc-radius", {{"r", i18n::fmt_decimal(r, 1)}, {"min", "360"}})
//
// Counts that a message selects on (plural forms, an exact number) are passed
// as numbers. Measured values are passed as text formatted with
// `fmt_decimal`, which carries the language's decimal separator; a number
// argument always prints with a point. Yes/no values are the texts "true" and
// "false", an accessory position "Red" or "Green".

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace cv::i18n {

// The types passed as numbers: integers and floating point, but neither bool
// (the catalogues select on the texts "true"/"false") nor characters.
template <class T>
concept NumberArg = (std::is_integral_v<T> || std::is_floating_point_v<T>) &&
                    !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
                    !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t> &&
                    !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t>;

// A text or a 64-bit float.
class ArgValue {
public:
    ArgValue(std::string text) : value_(std::move(text)) {}
    ArgValue(std::string_view text) : value_(std::string(text)) {}
    ArgValue(const char *text) : value_(std::string(text)) {}
    template <NumberArg T>
    ArgValue(T number) : value_(static_cast<double>(number)) {}

    const std::string *text() const { return std::get_if<std::string>(&value_); }
    const double *number() const { return std::get_if<double>(&value_); }

private:
    std::variant<std::string, double> value_;
};

struct MessageArg {
    std::string name; // without the '$'
    ArgValue value;
};

// The message under `key` in the current language with the arguments put in;
// the English message when the current language lacks it; the key itself
// when neither has it. A later argument of the same name wins; a variable
// without an argument shows as "{$name}". Never fails.
std::string tr(std::string_view key, std::span<const MessageArg> args);
std::string tr(std::string_view key, std::initializer_list<MessageArg> args = {});

// Whether the English catalogue has a message under `key`.
bool has_message(std::string_view key);

} // namespace cv::i18n
