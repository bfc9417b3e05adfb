/*
 * Builds one sentence that tells which fields an edit command takes. The op's name is resolved to
 * its index, the index picks the payload type out of the command variant, and that type's codec
 * supplies the key, wording and default of the fields. An empty text at any of these stages means
 * that no help is available, and it is passed up to the caller.
 */
#include "cv/edit/command_fields.hpp"

#include <variant>

#include "modules_payloads.hpp"
#include "objects_payloads.hpp"
#include "pieces_payloads.hpp"
#include "track_payloads.hpp"
#include "whole_record_payloads.hpp"

namespace cv::edit {

namespace {

// The record an op's payload is: its own, or the whole record it forwards to.
template <class A> struct PayloadOf {
    using type = A;
};
// Picked over the general template because its constraint holds. Without it a forwarding op would
// be asked for field words under the wrong type.
template <class A>
    requires requires { typename json::Codec<A>::WholeRecord; }
struct PayloadOf<A> {
    using type = typename json::Codec<A>::WholeRecord;
};

// What the field means, where the record's description says.
template <class R> std::string_view meaning_of(std::string_view key) {
    // The docs table is optional for a record; the test at compile time lets records without one
    // build and simply have no meanings.
    if constexpr (requires { json::Record<R>::docs; }) {
        for (const auto &[k, text] : json::Record<R>::docs)
            if (k == key)
                return text;
    }
    return {};
}

// A default longer than this (a record's) is no help in a list of fields.
constexpr std::size_t kShortDefault = 24;

// Appends to out. A field z that wants "a number" and has the default 0 gives "z (a number; may be
// left out: 0)"; a required one ends after the wording and meaning.
template <class R> void describe_fields(std::string &out) {
    for (const json::FieldWords &f : json::Codec<R>::field_words()) {
        std::string one = std::string(f.key) + " (" + f.wanted;
        if (std::string_view meaning = meaning_of<R>(f.key); !meaning.empty())
            one += ": " + std::string(meaning);
        if (!f.required) {
            const std::string &d = f.default_text;
            one += d.empty() || d == "null" || d.size() > kShortDefault
                       ? std::string("; may be left out")
                       : "; may be left out: " + d;
        }
        out += (out.empty() ? "" : ", ") + one + ")";
    }
}

template <std::size_t I> std::string fields_of_op() {
    using R = typename PayloadOf<std::variant_alternative_t<I, EditCommandVariant>>::type;
    // A record with no fields and a codec that cannot list any must stay apart: the first gives
    // "nothing beside op", the second an empty text, which drops the whole sentence.
    if constexpr (requires { json::Codec<R>::field_words(); }) {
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
