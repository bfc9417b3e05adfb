#include "cv/edit/command_fields.hpp"

#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include "cv/json/write.hpp"
#include "modules_payloads.hpp"
#include "objects_payloads.hpp"
#include "pieces_payloads.hpp"
#include "track_payloads.hpp"

namespace cv::edit {

namespace {

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {};

// The record an op's payload is: its own, or the whole record it forwards to.
template <class A> struct PayloadOf {
    using type = A;
};
template <class A>
    requires requires { typename json::Codec<A>::WholeRecord; }
struct PayloadOf<A> {
    using type = typename json::Codec<A>::WholeRecord;
};

template <class R, class Each> void for_each_field(Each &&each) {
    std::apply([&](const auto &...f) { (each(f), ...); }, json::Record<R>::fields);
}

template <class M> std::string plain_type(bool nested = false) {
    if constexpr (std::is_same_v<M, std::string>)
        return "string";
    else if constexpr (std::is_same_v<M, bool>)
        return "true or false";
    else if constexpr (std::is_floating_point_v<M>)
        return "number";
    else if constexpr (std::is_integral_v<M>)
        return "whole number";
    else if constexpr (IsOptional<M>::value)
        return plain_type<typename M::value_type>(nested);
    else if constexpr (IsVector<M>::value)
        return "list of " + plain_type<typename M::value_type>(nested);
    else if constexpr (std::is_same_v<M, json::Value>)
        return "any value";
    else if constexpr (std::is_enum_v<M>)
        return "name";
    else if constexpr (json::Described<M>) {
        // One level of keys: a record inside names its own members.
        if (nested)
            return "object";
        std::string keys;
        for_each_field<M>([&](const auto &f) {
            if (!f.key.empty())
                keys += (keys.empty() ? "" : ", ") + std::string(f.key);
        });
        return "{" + keys + "}";
    } else
        return "object";
}

// The value a field takes when left out, written as JSON; empty when it is
// long (a record's) and so no help.
template <class M> std::string default_text(const M &value) {
    json::Writer w(false);
    json::Codec<M>::write(w, value);
    std::string text = w.take();
    return text.size() <= 24 ? text : std::string();
}

// What the field means, where the record's description says.
template <class R> std::string_view meaning_of(std::string_view key) {
    if constexpr (requires { json::Record<R>::docs; }) {
        for (const auto &[k, text] : json::Record<R>::docs)
            if (k == key)
                return text;
    }
    return {};
}

template <class R> void describe_fields(std::string &out) {
    const R defaults{};
    for_each_field<R>([&](const auto &f) {
        using M = typename std::decay_t<decltype(f)>::Member;
        if (f.flatten) {
            if constexpr (json::Described<M>)
                describe_fields<M>(out);
            return;
        }
        std::string one = std::string(f.key) + " (" + plain_type<M>();
        if (std::string_view meaning = meaning_of<R>(f.key); !meaning.empty())
            one += ": " + std::string(meaning);
        if (!f.required) {
            const std::string d = default_text<M>(defaults.*(f.member));
            one += d.empty() || d == "null" ? std::string("; may be left out") : "; may be left out: " + d;
        }
        out += (out.empty() ? "" : ", ") + one + ")";
    });
}

template <std::size_t I> std::string fields_of_op() {
    using R = typename PayloadOf<std::variant_alternative_t<I, EditCommandVariant>>::type;
    if constexpr (json::Described<R> && std::is_default_constructible_v<R>) {
        std::string fields;
        describe_fields<R>(fields);
        return fields.empty() ? std::string("nothing beside op") : fields;
    } else
        return {};
}

template <std::size_t... I> std::string fields_by_index(std::size_t op, std::index_sequence<I...>) {
    std::string out;
    ((op == I ? (void)(out = fields_of_op<I>()) : (void)0), ...);
    return out;
}

} // namespace

std::string command_fields_text(std::string_view op) {
    auto index = EditCommand::op_from_name(op);
    if (!index.ok())
        return {};
    std::string fields = fields_by_index(*index, std::make_index_sequence<EditCommand::op_count>{});
    if (fields.empty())
        return {};
    return std::string(op) + " takes " + fields;
}

} // namespace cv::edit
