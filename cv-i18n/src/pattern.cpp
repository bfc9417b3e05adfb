/*
 * Walks a pattern depth first, gathering names with repeats into one list, then sorts it and drops
 * duplicates, so two patterns' lists compare equal whatever order they use their variables in.
 */
#include "pattern.hpp"

#include <algorithm>

namespace cv::i18n {
namespace {

void collect(const Pattern &p, std::vector<std::string> &out) {
    for (const PatternElement &e : p.elements) {
        if (const auto *v = std::get_if<VariableRef>(&e)) {
            out.push_back(v->name);
        } else if (const auto *s = std::get_if<SelectExpr>(&e)) {
            out.push_back(s->selector);
            for (const Variant &variant : s->variants)
                collect(variant.value, out);
        }
    }
}

} // namespace

std::vector<std::string> argument_names(const Pattern &p) {
    std::vector<std::string> out;
    collect(p, out);
    std::sort(out.begin(), out.end());
    // unique drops only neighbouring repeats, so the sort must come first.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace cv::i18n
