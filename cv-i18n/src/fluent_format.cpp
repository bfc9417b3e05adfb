/*
 * Writes a parsed pattern to a string, element by element, looking up arguments by name as it
 * goes. A select expression is resolved to one variant's pattern, which goes through the same
 * function again with the same arguments. Output is only appended, so text already in `out` stays.
 */
#include "fluent_format.hpp"

#include <charconv>

#include "cv/base/check.hpp"

namespace cv::i18n {
namespace {

const ArgValue *find_arg(std::span<const MessageArg> args, std::string_view name) {
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        if (it->name == name)
            return &it->value;
    return nullptr;
}

bool key_matches(const VariantKey &key, const ArgValue &arg, PluralRule plural) {
    // A number key needs a number argument of exactly equal value: [1] matches 1.0 but not the
    // text "1".
    if (const double *k = std::get_if<double>(&key)) {
        const double *n = arg.number();
        return n && *n == *k;
    }
    const std::string &name = std::get<std::string>(key);
    // A plural category name is tested against numbers only; a text argument spelled the same does
    // not match it.
    if (is_plural_category(name)) {
        const double *n = arg.number();
        return n && plural(*n) == name;
    }
    const std::string *t = arg.text();
    return t && *t == name;
}

const Pattern &choose(const SelectExpr &sel, const ArgValue *arg, PluralRule plural) {
    // Variants are tried as written, so for 1 a [1] placed ahead of [one] wins. The fallback
    // relies on `default_index` being valid, which the parser ensures by refusing a select without
    // a default.
    if (arg)
        for (const Variant &v : sel.variants)
            if (key_matches(v.key, *arg, plural))
                return v.value;
    return sel.variants[sel.default_index].value;
}

void append_value(const ArgValue &v, std::string &out) {
    if (const std::string *t = v.text())
        out += *t;
    else
        append_number(*v.number(), out);
}

} // namespace

void append_number(double n, std::string &out) {
    // Shortest round-trip digits in fixed notation: at most 309 integer
    // digits, or a fraction of up to about 330 digits for subnormals.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::fixed);
    CV_CHECK(r.ec == std::errc(), "shortest fixed form of a double longer than its buffer");
    out.append(buf, r.ptr);
}

void format_pattern(const Pattern &pattern, std::span<const MessageArg> args, PluralRule plural,
                    std::string &out) {
    for (const PatternElement &e : pattern.elements) {
        if (const std::string *text = std::get_if<std::string>(&e)) {
            out += *text;
        } else if (const VariableRef *var = std::get_if<VariableRef>(&e)) {
            if (const ArgValue *v = find_arg(args, var->name)) {
                append_value(*v, out);
            } else {
                out += "{$";
                out += var->name;
                out += '}';
            }
        } else {
            const SelectExpr &sel = std::get<SelectExpr>(e);
            format_pattern(choose(sel, find_arg(args, sel.selector), plural), args, plural, out);
        }
    }
}

} // namespace cv::i18n
