#include "arguments.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "json_util.hpp"

namespace cv::mcp {

namespace {

// A schema type as the answers name it.
std::string type_words(std::string_view type) {
    if (type == "string")
        return "a string";
    if (type == "number")
        return "a number";
    if (type == "integer")
        return "a whole number of 0 or more";
    if (type == "boolean")
        return "true or false";
    if (type == "array")
        return "a list";
    if (type == "object")
        return "an object";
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

std::string wanted_words(const std::vector<std::string> &types) {
    std::string out;
    for (std::size_t i = 0; i < types.size(); ++i)
        out += (i == 0 ? "" : i + 1 == types.size() ? " or " : ", ") + type_words(types[i]);
    return out;
}

std::string mismatch(std::string_view key, const json::Value &v, const std::vector<std::string> &types) {
    const bool whole = std::find(types.begin(), types.end(), "integer") != types.end();
    return fmt::format("{} was {}, not {}", key, given_words(v, whole), wanted_words(types));
}

bool is_required(const json::Value &schema, std::string_view key) {
    json::Value req = member_or_null(schema, "required");
    return req.is_array() && std::any_of(req.as_array().begin(), req.as_array().end(), [&](const json::Value &r) {
               return r.is_string() && r.as_string() == key;
           });
}

} // namespace

ReadArguments read_arguments(std::string_view tool, const json::Value &schema, const json::Value &args) {
    ReadArguments out;
    out.args = json::Value(json::Object{});
    if (!args.is_object())
        return out;
    const json::Value props = member_or_null(schema, "properties");
    json::Object kept;
    for (const json::Member &m : args.as_object()) {
        const std::string key(m.key);
        const json::Value *prop = props.is_object() ? props.find(key) : nullptr;
        if (!prop) {
            out.not_read.push_back({key, fmt::format("{} is not an argument of {}", key, tool), "ignored"});
            continue;
        }
        const std::vector<std::string> types = types_of(*prop);
        // null is how JSON says "no value": the tools take it as not given.
        if (m.value.is_null()) {
            kept.push_back(m);
            continue;
        }
        if (!matches(m.value, types)) {
            if (is_required(schema, key) && !out.refusal) {
                out.refusal = fmt::format("{} must be {}; it was {}", key, wanted_words(types),
                                          given_words(m.value, false));
                continue;
            }
            json::Value dflt = member_or_null(*prop, "default");
            out.not_read.push_back({key, mismatch(key, m.value, types),
                                    dflt.is_null() ? std::string("taken as not given")
                                                   : fmt::format("the default {} was used", compact(dflt))});
            continue;
        }
        json::Value choices = member_or_null(*prop, "enum");
        if (m.value.is_string() && choices.is_array() && !out.refusal &&
            std::none_of(choices.as_array().begin(), choices.as_array().end(),
                         [&](const json::Value &c) { return c == m.value; })) {
            std::string names;
            for (const json::Value &c : choices.as_array())
                names += (names.empty() ? "" : ", ") + compact(c);
            out.refusal = fmt::format("{} must be one of {}; {} is none of them", key, names, compact(m.value));
            continue;
        }
        // A list's elements of another type than its items' are left out.
        const std::vector<std::string> item_types = types_of(member_or_null(*prop, "items"));
        if (m.value.is_array() && !item_types.empty()) {
            json::Array items;
            std::size_t i = 0;
            for (const json::Value &e : m.value.as_array()) {
                if (matches(e, item_types))
                    items.push_back(e);
                else
                    out.not_read.push_back({key, mismatch(fmt::format("{}[{}]", key, i), e, item_types), "ignored"});
                ++i;
            }
            kept.push_back({m.key, json::Value(std::move(items))});
            continue;
        }
        kept.push_back(m);
    }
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
