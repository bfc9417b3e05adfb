/*
 * Looks up optional arguments in parsed JSON, and builds, copies and prints JSON values. The typed
 * readers find their key through arg, leave the test for an object to it, and check the value's
 * type themselves. None of them converts: the string "5" is no number to arg_number. Both printing
 * functions go through the same sorted writer and differ only in the flag given to it.
 */
#include "json_util.hpp"

#include "cv/base/check.hpp"
#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"
#include "cv/protocol/any_value.hpp"

namespace cv::mcp {

json::Value obj(std::vector<json::Member> members) { return json::Value(json::make_object(std::move(members))); }

json::Value lit(std::string_view text) {
    auto v = json::parse(text);
    // The error is asked for only when parsing failed; a good parse puts an empty text into the
    // message.
    CV_CHECK(v.ok(), "a JSON text of the program parses: " + (v.ok() ? std::string() : v.error()));
    return std::move(*v);
}

// The result points into args and is no copy, so it holds only while args lives unchanged.
const json::Value *arg(const json::Value &args, std::string_view key) {
    return args.is_object() ? args.find(key) : nullptr;
}

std::optional<std::string> arg_string(const json::Value &args, std::string_view key) {
    const json::Value *v = arg(args, key);
    if (v && v->is_string())
        return v->as_string();
    return std::nullopt;
}

std::optional<double> arg_number(const json::Value &args, std::string_view key) {
    const json::Value *v = arg(args, key);
    if (v && v->is_number())
        return v->to_double();
    return std::nullopt;
}

std::optional<std::uint64_t> arg_uint(const json::Value &args, std::string_view key) {
    const json::Value *v = arg(args, key);
    // Asking for the UInt kind, not is_number, refuses numbers held as signed or floating point
    // instead of converting them.
    if (v && v->kind() == json::Kind::UInt)
        return v->as_uint();
    return std::nullopt;
}

std::optional<bool> arg_bool(const json::Value &args, std::string_view key) {
    const json::Value *v = arg(args, key);
    if (v && v->is_bool())
        return v->as_bool();
    return std::nullopt;
}

json::Value arg_copy(const json::Value &args, std::string_view key) {
    const json::Value *v = arg(args, key);
    // An explicit null and a missing key look alike to the caller.
    return v ? *v : json::Value();
}

std::vector<std::string> arg_strings(const json::Value &args, std::string_view key) {
    std::vector<std::string> out;
    const json::Value *v = arg(args, key);
    if (!v || !v->is_array())
        return out;
    for (const json::Value &e : v->as_array())
        if (e.is_string())
            out.push_back(e.as_string());
    return out;
}

json::Value member_or_null(const json::Value &v, std::string_view key) {
    if (!v.is_object())
        return json::Value();
    const json::Value *m = v.find(key);
    return m ? *m : json::Value();
}

std::string compact(const json::Value &v) {
    json::Writer w(false);
    protocol::write_sorted(w, v);
    return w.take();
}

std::string pretty(const json::Value &v) {
    json::Writer w(true);
    protocol::write_sorted(w, v);
    return w.take();
}

} // namespace cv::mcp
