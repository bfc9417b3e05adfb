#include "arguments.hpp"

#include <algorithm>
#include <tuple>

#include <fmt/format.h>

#include "json_util.hpp"

namespace cv::mcp {

namespace {

// A schema type as the answers name it, alone or (`plural`) for the
// elements of a list.
std::string type_words(std::string_view type, bool plural) {
    if (type == "string")
        return plural ? "strings" : "a string";
    if (type == "number")
        return plural ? "numbers" : "a number";
    if (type == "integer")
        return plural ? "whole numbers of 0 or more" : "a whole number of 0 or more";
    if (type == "boolean")
        return plural ? "true or false values" : "true or false";
    if (type == "array")
        return plural ? "lists" : "a list";
    if (type == "object")
        return plural ? "objects" : "an object";
    if (type == "null")
        return "null";
    return std::string(type);
}

// What was given, as the answers name it: a number given where a whole
// number is wanted shows itself ("-5"), anything else its kind.
std::string given_words(const json::Value &v, bool whole_wanted) {
    switch (v.kind()) {
    case json::Kind::Null:
        return "null";
    case json::Kind::Bool:
        return "a boolean";
    case json::Kind::UInt:
    case json::Kind::NegInt:
    case json::Kind::Double:
        return whole_wanted ? compact(v) : std::string("a number");
    case json::Kind::String:
        return "a string";
    case json::Kind::Array:
        return "a list";
    case json::Kind::Object:
        return "an object";
    }
    return "a value";
}

bool has_type(const json::Value &v, std::string_view type) {
    if (type == "string")
        return v.is_string();
    if (type == "number")
        return v.is_number();
    if (type == "integer")
        return v.kind() == json::Kind::UInt; // negative numbers and fractions count as not given
    if (type == "boolean")
        return v.is_bool();
    if (type == "array")
        return v.is_array();
    if (type == "object")
        return v.is_object();
    if (type == "null")
        return v.is_null();
    return true;
}

// The types a property's schema allows ("type" is a name or a list of names);
// empty when it names none.
std::vector<std::string> types_of(const json::Value &prop) {
    std::vector<std::string> out;
    json::Value t = member_or_null(prop, "type");
    if (t.is_string())
        out.push_back(t.as_string());
    else if (t.is_array())
        for (const json::Value &e : t.as_array())
            if (e.is_string())
                out.push_back(e.as_string());
    return out;
}

bool matches(const json::Value &v, const std::vector<std::string> &types) {
    return types.empty() ||
           std::any_of(types.begin(), types.end(), [&](const std::string &t) { return has_type(v, t); });
}

// The keys a schema's `properties` names, in their order.
std::string keys_of(const json::Value &props) {
    std::string keys;
    for (const json::Member &m : props.as_object())
        keys += (keys.empty() ? "" : ", ") + std::string(m.key);
    return keys;
}

// What a property's schema takes, in the answers' words: its choices, its
// type with the keys of an object and the elements of a list ("a list of
// objects {edge, end, z}").
std::string schema_words(const json::Value &prop, bool plural = false) {
    json::Value choices = member_or_null(prop, "enum");
    if (choices.is_array() && !choices.as_array().empty()) {
        std::string names;
        for (const json::Value &c : choices.as_array())
            names += (names.empty() ? "" : ", ") + compact(c);
        return (plural ? "names, each one of " : "one of ") + names;
    }
    const std::vector<std::string> types = types_of(prop);
    std::string out;
    for (std::size_t i = 0; i < types.size(); ++i) {
        std::string one = type_words(types[i], plural);
        const json::Value props = member_or_null(prop, "properties");
        const json::Value items = member_or_null(prop, "items");
        if (types[i] == "object" && props.is_object() && !props.as_object().empty())
            one += " {" + keys_of(props) + "}";
        else if (types[i] == "array" && !types_of(items).empty())
            one = (plural ? "lists of " : "a list of ") + schema_words(items, true);
        out += (i == 0 ? "" : i + 1 == types.size() ? " or " : ", ") + one;
    }
    return out;
}

bool wants_whole(const json::Value &prop) {
    const std::vector<std::string> types = types_of(prop);
    return std::find(types.begin(), types.end(), "integer") != types.end();
}

std::string mismatch(std::string_view path, const json::Value &v, const json::Value &prop) {
    return fmt::format("{} was {}, not {}", path, given_words(v, wants_whole(prop)),
                       schema_words(prop));
}

bool is_required(const json::Value &schema, std::string_view key) {
    json::Value req = member_or_null(schema, "required");
    return req.is_array() && std::any_of(req.as_array().begin(), req.as_array().end(), [&](const json::Value &r) {
               return r.is_string() && r.as_string() == key;
           });
}

// "dx is required (a number)"; "dx (a number) and dy (a number) are required".
std::string missing_text(const std::vector<std::pair<std::string, std::string>> &missing) {
    if (missing.size() == 1)
        return fmt::format("{} is required ({})", missing[0].first, missing[0].second);
    std::string out;
    for (std::size_t i = 0; i < missing.size(); ++i)
        out += (i == 0                    ? ""
                : i + 1 == missing.size() ? " and "
                                          : ", ") +
               fmt::format("{} ({})", missing[i].first, missing[i].second);
    return out + " are required";
}

// The string outside a property's `enum`, refused with the choices.
std::optional<std::string> not_a_choice(std::string_view path, const json::Value &v,
                                        const json::Value &prop) {
    json::Value choices = member_or_null(prop, "enum");
    if (!v.is_string() || !choices.is_array() ||
        std::any_of(choices.as_array().begin(), choices.as_array().end(),
                    [&](const json::Value &c) { return c == v; }))
        return std::nullopt;
    std::string names;
    for (const json::Value &c : choices.as_array())
        names += (names.empty() ? "" : ", ") + compact(c);
    return fmt::format("{} must be one of {}; {} is none of them", path, names, compact(v));
}

void refuse(ReadArguments &out, std::string why) {
    if (!out.refusal)
        out.refusal = std::move(why);
}

void read_inside(const std::string &path, json::Value &v, const json::Value &prop,
                 ReadArguments &out);

// The members of an object argument, or of an element of a list, by the
// schema's `properties`: one it does not name is kept and named; one of
// another type or outside the choices, and a required one left out, refuse
// the call.
void read_members(const std::string &path, json::Value &v, const json::Value &prop,
                  ReadArguments &out) {
    const json::Value props = member_or_null(prop, "properties");
    if (!v.is_object() || !props.is_object() || props.as_object().empty())
        return;
    for (json::Member &m : v.as_object()) {
        const std::string key(m.key), at = path + "." + key;
        const json::Value *p = props.find(key);
        if (!p) {
            out.not_read.push_back(
                {at, fmt::format("{} is not a field of {}", at, path), "ignored"});
            continue;
        }
        if (m.value.is_null() && !matches(m.value, types_of(*p)))
            continue; // as not given: settled with the required ones below
        if (!matches(m.value, types_of(*p))) {
            refuse(out, fmt::format("{} must be {}; it was {}", at, schema_words(*p),
                                    given_words(m.value, false)));
            continue;
        }
        if (auto why = not_a_choice(at, m.value, *p)) {
            refuse(out, std::move(*why));
            continue;
        }
        read_inside(at, m.value, *p, out);
    }
    std::vector<std::pair<std::string, std::string>> missing;
    for (const json::Member &m : props.as_object()) {
        const json::Value *given = v.find(m.key);
        if (is_required(prop, m.key) &&
            (!given || (given->is_null() && !matches(*given, types_of(m.value)))))
            missing.push_back({path + "." + std::string(m.key), schema_words(m.value)});
    }
    if (!missing.empty())
        refuse(out, missing_text(missing));
}

// A list's elements of another type than its items' are left out and named;
// the others, and an object's members, are read by their own schemas.
void read_inside(const std::string &path, json::Value &v, const json::Value &prop,
                 ReadArguments &out) {
    if (v.is_object()) {
        read_members(path, v, prop, out);
        return;
    }
    const json::Value items = member_or_null(prop, "items");
    if (!v.is_array() || !items.is_object())
        return;
    const std::vector<std::string> item_types = types_of(items);
    json::Array kept;
    std::size_t i = 0;
    for (json::Value &e : v.as_array()) {
        const std::string at = fmt::format("{}[{}]", path, i++);
        if (!matches(e, item_types)) {
            out.not_read.push_back({at, mismatch(at, e, items), "ignored"});
            continue;
        }
        read_inside(at, e, items, out);
        kept.push_back(std::move(e));
    }
    v = json::Value(std::move(kept));
}

// A number beyond the schema's `minimum` or `maximum` is taken at the bound.
void clamp_to_bounds(std::string_view key, json::Value &v, const json::Value &prop,
                     ReadArguments &out) {
    if (!v.is_number())
        return;
    const double x = v.to_double();
    for (const auto &[bound, beyond, word] :
         {std::tuple{"minimum", -1, "less"}, std::tuple{"maximum", 1, "more"}}) {
        json::Value b = member_or_null(prop, bound);
        if (!b.is_number() || (beyond < 0 ? !(x < b.to_double()) : !(x > b.to_double())))
            continue;
        out.not_read.push_back(
            {std::string(key),
             fmt::format("{} {} is {} than {}", key, compact(v), word, compact(b)),
             fmt::format("{} was used", compact(b))});
        v = b;
        return;
    }
}

} // namespace

ReadArguments read_arguments(std::string_view tool, const json::Value &schema, const json::Value &args) {
    ReadArguments out;
    out.args = json::Value(json::Object{});
    const json::Value props = member_or_null(schema, "properties");
    json::Object kept;
    if (args.is_object())
        for (const json::Member &m : args.as_object()) {
            const std::string key(m.key);
            const json::Value *prop = props.is_object() ? props.find(key) : nullptr;
            if (!prop) {
                out.not_read.push_back(
                    {key, fmt::format("{} is not an argument of {}", key, tool), "ignored"});
                continue;
            }
            // null is how JSON says "no value": the tools take it as not given.
            if (m.value.is_null()) {
                kept.push_back(m);
                continue;
            }
            if (!matches(m.value, types_of(*prop))) {
                if (is_required(schema, key)) {
                    refuse(out, fmt::format("{} must be {}; it was {}", key, schema_words(*prop),
                                            given_words(m.value, false)));
                    continue;
                }
                json::Value dflt = member_or_null(*prop, "default");
                out.not_read.push_back(
                    {key, mismatch(key, m.value, *prop),
                     dflt.is_null() ? std::string("taken as not given")
                                    : fmt::format("the default {} was used", compact(dflt))});
                continue;
            }
            if (auto why = not_a_choice(key, m.value, *prop)) {
                refuse(out, std::move(*why));
                continue;
            }
            json::Value v = m.value;
            clamp_to_bounds(key, v, *prop, out);
            read_inside(key, v, *prop, out);
            kept.push_back({m.key, std::move(v)});
        }
    // A required argument left out (or given as null) is refused with what
    // it takes, after the arguments of another type.
    std::vector<std::pair<std::string, std::string>> missing;
    if (props.is_object())
        for (const json::Member &p : props.as_object()) {
            const json::Value *given = args.is_object() ? args.find(p.key) : nullptr;
            if (is_required(schema, p.key) && (!given || given->is_null()))
                missing.push_back({std::string(p.key), schema_words(p.value)});
        }
    if (!missing.empty())
        refuse(out, missing_text(missing));
    out.args = obj(std::move(kept));
    return out;
}

std::vector<std::string> not_read_texts(const std::vector<NotRead> &not_read) {
    std::vector<std::string> out;
    for (const NotRead &n : not_read)
        out.push_back(n.reason + ": " + n.consequence);
    return out;
}

std::string with_reasons(std::string message, const std::vector<NotRead> &not_read) {
    if (not_read.empty())
        return message;
    std::string reasons;
    for (const NotRead &n : not_read)
        if (message.find(n.reason) == std::string::npos)
            reasons += (reasons.empty() ? "" : "; ") + n.reason;
    return reasons.empty() ? message : message + " (" + reasons + ")";
}

} // namespace cv::mcp
