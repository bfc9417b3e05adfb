/*
 * Turns a server message into one line of JSON and back through the ServerMsgKind codec, and reads
 * photo views and frames from JSON values that are already parsed.
 */
#include "cv/protocol/server_msg.hpp"

#include "cv/protocol/codecs.hpp"

#include "cv/json/errors.hpp"
#include "cv/json/parse.hpp"

namespace cv::protocol {

std::string ServerMsg::to_line() const {
    json::Writer w(false);
    w.reserve(128);
    json::write(w, kind);
    std::string line = w.take();
    // The line feed ends the message, so callers need not add one.
    line.push_back('\n');
    return line;
}

} // namespace cv::protocol

namespace cv::protocol {

namespace {

// The members named `key`, counted.
std::size_t count_members(const json::Value &obj, std::string_view key) {
    std::size_t n = 0;
    // The comparison counts as 0 or 1.
    for (const json::Member &m : obj.as_object())
        n += m.key == key;
    return n;
}

} // namespace

Result<ServerMsg> ServerMsg::from_line(std::string_view line) {
    // Repeated keys stay in the tree so that the records can refuse them.
    auto tree = json::parse(line, json::ParseOptions{.keep_duplicates = true});
    if (!tree.ok())
        return tree.take_error();
    json::Value &v = *tree;
    // Two "type" keys are refused even if their values agree, before the union picks a record by
    // one of them. Other values than objects go straight to the codec.
    if (v.is_object() && count_members(v, "type") > 1)
        return fail(json::duplicate_field("type"));
    ServerMsgKind kind;
    auto st = json::read_into(v, kind, json::ReadCtx{});
    if (!st.ok())
        return st.take_error();
    return ServerMsg{std::move(kind)};
}

Result<PhotoView> PhotoView::from_content(json::Value v) {
    return json::read<PhotoView>(std::move(v));
}

Result<sim::Frame> frame_from_content(json::Value v) {
    return json::read<sim::Frame>(std::move(v));
}

} // namespace cv::protocol
