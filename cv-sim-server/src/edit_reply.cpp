#include "edit_reply.hpp"

#include <array>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cv/base/text.hpp"

namespace cv::server {

namespace {

using protocol::ServerMsg;
using protocol::msg::EditResult;

// Room kept for the note that says what was left out.
constexpr std::size_t kNoteRoom = 1024;

// The line, `r` moved through the message and back rather than copied: a
// large plan's reply is megabytes.
std::string line_of(EditResult &r) {
    ServerMsg m(std::move(r));
    std::string line = m.to_line();
    r = std::get<EditResult>(std::move(m.kind));
    return line;
}

// The objects of a reply that hold its lists: the reply, and the report an
// accepted proposal wraps (`{accepted, result}`).
std::vector<json::Value *> reports_of(json::Value &reply) {
    std::vector<json::Value *> out;
    if (!reply.is_object())
        return out;
    out.push_back(&reply);
    if (json::Value *inner = reply.find("result"); inner && inner->is_object())
        out.push_back(inner);
    return out;
}

// Empties the list `key` of `o`; whether there was anything in it.
bool empty_list(json::Value *o, std::string_view key) {
    json::Value *list = o && o->is_object() ? o->find(key) : nullptr;
    if (!list || !list->is_array() || list->as_array().empty())
        return false;
    *list = json::Value(json::Array{});
    return true;
}

void add_warning(json::Value &report, json::Value note) {
    if (json::Value *warnings = report.find("warnings"); warnings && warnings->is_array())
        warnings->as_array().push_back(std::move(note));
    else
        json::set_member(report.as_object(), "warnings", json::Value(json::Array{std::move(note)}));
}

} // namespace

std::string edit_result_line(EditResult &r, std::size_t max_bytes) {
    std::string line = line_of(r);
    if (line.size() <= max_bytes)
        return line;
    const std::size_t full = line.size();
    if (!r.ok) {
        r.message = shown_text(r.message);
        return line_of(r);
    }
    // The plan's lists first, both together: they are what grows with the
    // plan. Then the edit's own, one at a time.
    constexpr std::array<std::array<std::string_view, 2>, 5> kLists{{
        {"state", "open_ends"},
        {"state", "problems"},
        {"", "changed"},
        {"", "new_ends"},
        {"", "warnings"},
    }};
    json::Value &result = r.result.value;
    std::vector<std::string> dropped;
    for (std::size_t step = 0; step < kLists.size(); ++step) {
        const auto &[holder, key] = kLists[step];
        bool any = false;
        for (json::Value *report : reports_of(result))
            any = empty_list(holder.empty() ? report : report->find(holder), key) || any;
        if (any)
            dropped.emplace_back(key);
        if (step > 0 && !dropped.empty() && line_of(r).size() + kNoteRoom <= max_bytes)
            break;
    }
    auto note = [&](const std::string &what) {
        return json::Value(fmt::format("the reply of {} bytes was more than the {} a reply may hold: {}; what "
                                       "it reports stands (ask for \"open_ends\" or \"problems\")",
                                       full, max_bytes, what));
    };
    std::vector<json::Value *> reports = reports_of(result);
    if (!dropped.empty() && !reports.empty()) {
        add_warning(*reports.back(), note(fmt::format("its lists {} were left out", fmt::join(dropped, ", "))));
        line = line_of(r);
        if (line.size() <= max_bytes)
            return line;
    }
    // Still too large (a label megabytes long): the result is the note alone.
    result = json::Value(
        json::make_object({{"warnings", json::Value(json::Array{note("nothing but this note is sent")})}}));
    return line_of(r);
}

} // namespace cv::server
