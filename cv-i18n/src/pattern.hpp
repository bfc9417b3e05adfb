#pragma once
// A parsed message value: the part of Fluent that the catalogues use. Text
// literals are folded into the text around them when parsed, so a pattern
// holds text, variables and select expressions only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace cv::i18n {

struct Variant;

struct VariableRef {
    std::string name; // without the '$'
};

struct SelectExpr {
    std::string selector;          // the variable selected on, without the '$'
    std::vector<Variant> variants; // in written order
    std::size_t default_index = 0;
};

using PatternElement = std::variant<std::string, VariableRef, SelectExpr>;

struct Pattern {
    std::vector<PatternElement> elements;
};

// `[0]` is a number key, `[one]` or `[true]` an identifier key.
using VariantKey = std::variant<std::string, double>;

struct Variant {
    VariantKey key;
    Pattern value;
};

struct Message {
    std::string key;
    Pattern value;
    std::uint32_t line = 0; // 1-based, where the key stands
};

} // namespace cv::i18n

namespace cv::i18n {

// The names of the variables `p` puts in or selects on, sorted, each once.
std::vector<std::string> argument_names(const Pattern &p);

} // namespace cv::i18n
