/*
 * Composes the wording of read errors as plain strings, with no state between calls. describe()
 * turns a value into a phrase with its kind and, for scalars, its content; callers pass that as
 * the found part to invalid_type() or invalid_value(). found_words() and names_words() form a
 * second, plainer vocabulary that leaves out the text of strings and puts names in double quotes
 * instead of backquotes.
 */
#include "cv/json/errors.hpp"

#include <cstdio>

#include "cv/json/write.hpp"
#include "number_text.hpp"

namespace cv::json {

std::string describe_float(double d) {
    // NaN and the infinities are handled first because append_decimal lays out finite numbers
    // only.
    if (std::isnan(d))
        return "floating point `NaN`";
    if (std::isinf(d))
        return d > 0 ? "floating point `inf`" : "floating point `-inf`";
    std::string out = "floating point `";
    // Without the plus sign, 1e16 reads `1e16` here, where the files have 1e+16; 100 reads
    // `100.0`, which tells it from an integer.
    detail::append_decimal(out, d, false);
    out.push_back('`');
    return out;
}

std::string describe_string(std::string_view s) {
    std::string out = "string \"";
    // Bytes are taken as unsigned so that those of multi-byte characters, 0x80 and up, pass
    // through unchanged; as negative chars they would fall below 0x20 and be escaped one by one.
    for (unsigned char c : s) {
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\n':
            out.append("\\n");
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                out.append(buf);
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out.push_back('"');
    return out;
}

std::string describe(const Value &v) {
    switch (v.kind()) {
    case Kind::Null:
        return "null";
    case Kind::Bool:
        return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Kind::UInt:
        return "integer `" + std::to_string(v.as_uint()) + "`";
    case Kind::NegInt:
        return "integer `" + std::to_string(v.as_negint()) + "`";
    case Kind::Double:
        return describe_float(v.as_double());
    case Kind::String:
        return describe_string(v.as_string());
    case Kind::Array:
        return "sequence";
    case Kind::Object:
        return "map";
    }
    return "value";
}

std::string invalid_type(std::string_view found, std::string_view expected) {
    return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}
std::string invalid_value(std::string_view found, std::string_view expected) {
    return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}
std::string invalid_length(std::size_t n, std::string_view expected) {
    return "invalid length " + std::to_string(n) + ", expected " + std::string(expected);
}
std::string missing_field(std::string_view key) {
    return "missing field `" + std::string(key) + "`";
}
std::string duplicate_field(std::string_view key) {
    return "duplicate field `" + std::string(key) + "`";
}

// The wording depends on the count: `a` alone, `a` or `b` for two, and one of `a`, `b`, `c` from
// three on.
std::string variant_list(std::span<const std::string_view> names) {
    std::string out;
    if (names.empty())
        return "there are no variants";
    if (names.size() > 2)
        out.append("one of ");
    for (size_t i = 0; i < names.size(); ++i) {
        if (i)
            out.append(names.size() == 2 ? " or " : ", ");
        out.push_back('`');
        out.append(names[i]);
        out.push_back('`');
    }
    return out;
}

std::string unknown_variant(std::string_view name, std::span<const std::string_view> names) {
    return "unknown variant `" + std::string(name) + "`, expected " + variant_list(names);
}

std::string struct_with(std::string_view name, std::size_t n) {
    return "struct " + std::string(name) + " with " + std::to_string(n) +
           (n == 1 ? " element" : " elements");
}

std::string found_words(const Value &v, bool show_number) {
    switch (v.kind()) {
    case Kind::Null:
        return "null";
    case Kind::Bool:
        return v.as_bool() ? "true" : "false";
    case Kind::UInt:
    case Kind::NegInt:
    case Kind::Double:
        // The number is written by the JSON writer, so its text follows the files' form, unlike
        // the one describe() gives.
        return show_number ? to_string(v, false) : std::string("a number");
    case Kind::String:
        return "a string";
    case Kind::Array:
        return "a list";
    case Kind::Object:
        return "an object";
    }
    return "a value";
}

std::string names_words(std::span<const std::string_view> names) {
    // A single name stands alone as "a"; two already read one of "a", "b", without the "or" that
    // variant_list() uses.
    std::string out = names.size() == 1 ? "" : "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i)
            out.append(", ");
        out.push_back('"');
        out.append(names[i]);
        out.push_back('"');
    }
    return out;
}

} // namespace cv::json
