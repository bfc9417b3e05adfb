#pragma once
// What the layout and trains files share: writing a described root with the
// number check, and finding the first number that is not finite.

#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/base/text.hpp"
#include "cv/json/record.hpp"

namespace cv::file_text {

template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {};

inline std::string refusal_of(const json::Writer &w) {
    if (!w.non_finite_at().empty())
        return w.non_finite_at() + " is not a finite number, which the file cannot hold";
    if (!w.invalid_text_at().empty())
        return w.invalid_text_at() + " is not UTF-8 text, which the file cannot hold";
    // A value its reader would refuse: the file would not open again.
    return w.refused_at();
}

template <class T> std::string element_label(const T &e) {
    if constexpr (requires {
                      requires std::is_same_v<std::remove_cvref_t<decltype(e.id)>, std::string>;
                  }) {
        if (!e.id.empty())
            return " (id " + shown_text(e.id) + ")";
    }
    return "";
}

// Why the file could not hold `value`, or empty.
template <class T> std::string refusal_in(const T &value) {
    json::Writer w;
    w.set_refuse_non_finite(true);
    w.set_check_text(true);
    json::write(w, value);
    return refusal_of(w);
}

// Where in the root the first refused number or text stands: "<key> element <i>
// (id <id>): <record> key `<key>`". Only run once a save was refused, so it
// may write every record again on its own.
template <json::Described Root> std::string locate_refusal(const Root &root) {
    std::string where;
    std::apply(
        [&](const auto &...field) {
            auto one = [&](const auto &f) {
                if (!where.empty())
                    return;
                const auto &val = root.*(f.member);
                using M = std::remove_cvref_t<decltype(val)>;
                if constexpr (IsVector<M>::value) {
                    for (std::size_t i = 0; i < val.size() && where.empty(); ++i) {
                        std::string at = refusal_in(val[i]);
                        if (!at.empty())
                            where = std::string(f.key) + " element " + std::to_string(i) +
                                    element_label(val[i]) + ": " + at;
                    }
                } else {
                    std::string at = refusal_in(val);
                    if (!at.empty())
                        where = std::string(f.key) + ": " + at;
                }
            };
            (one(field), ...);
        },
        json::Record<Root>::fields);
    return where;
}

// The root's text (without `pretty`: no white space at all); with `checked`, an error when a number that is not
// finite would be written as null where the file takes no null, or a text
// is not UTF-8.
template <json::Described Root>
Result<std::string> root_text(const Root &root, bool checked, std::size_t reserve,
                              bool pretty = true) {
    json::Writer w(pretty);
    w.reserve(reserve);
    w.set_refuse_non_finite(checked);
    w.set_check_text(checked);
    json::write(w, root);
    if (checked) {
        std::string why = refusal_of(w);
        if (!why.empty()) {
            std::string where = locate_refusal(root);
            return fail("cannot save: " + (where.empty() ? why : where));
        }
    }
    return w.take();
}

} // namespace cv::file_text
