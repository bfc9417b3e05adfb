// The compiled codecs of the control records described in
// records/messages.hpp, and the hand-made codec of the simulator action's
// tag. frame_codecs.cpp and message_codecs.cpp compile the others: all in
// one source took over 30 s at -O3.

#include <algorithm>

#include "records/messages.hpp"
#include "records/tags.hpp"

CV_JSON_DEFINE_ENUM(cv::protocol::Role);
CV_JSON_DEFINE_ENUM(cv::protocol::PowerReason);
CV_JSON_DEFINE_RECORD(cv::protocol::act::Play);
CV_JSON_DEFINE_RECORD(cv::protocol::act::Pause);
CV_JSON_DEFINE_RECORD(cv::protocol::act::Step);
CV_JSON_DEFINE_RECORD(cv::protocol::act::TimeFactor);
CV_JSON_DEFINE_RECORD(cv::protocol::act::PauseOnObserver);
CV_JSON_DEFINE_RECORD(cv::protocol::ctl::Registry);
CV_JSON_DEFINE_RECORD(cv::protocol::ctl::Hello);
CV_JSON_DEFINE_RECORD(cv::protocol::ctl::SensorStateRequest);
CV_JSON_DEFINE_RECORD(cv::protocol::ctl::BusResponse);
CV_JSON_DEFINE_RECORD(cv::protocol::ctl::Query);
CV_JSON_DEFINE_RECORD(cv::protocol::ctl::SimControl);
CV_JSON_DEFINE_RECORD(cv::protocol::ctl::Edit);
CV_JSON_DEFINE_RECORD(cv::protocol::ctl::History);
CV_JSON_DEFINE_RECORD(cv::protocol::ctl::Select);
CV_JSON_DEFINE_CODEC(cv::protocol::Control);

namespace cv::json {

Status Codec<protocol::AnyValue>::read(const Value &v, protocol::AnyValue &out, const ReadCtx &) {
    out.value = protocol::canonical(std::move(v));
    return {};
}
void Codec<protocol::AnyValue>::write(Writer &w, const protocol::AnyValue &v) {
    protocol::write_sorted(w, v.value);
}

// A position 0 … 4 in place of the tag is turned into the tag's name before
// the union reads the action; a second "action" key is refused here, since
// a message's tree keeps repeated keys.
Status Codec<protocol::SimAction>::read(const Value &v, protocol::SimAction &out, const ReadCtx &ctx) {
    using U = UnionCodec<protocol::SimAction>;
    const Value *tag = nullptr;
    if (v.is_object()) {
        for (const Member &m : v.as_object()) {
            if (m.key != Union<protocol::SimAction>::tag_key)
                continue;
            if (tag)
                return ctx.error(m.value, duplicate_field("action"));
            tag = &m.value;
        }
    } else if (v.is_array()) {
        if (!v.as_array().empty())
            tag = &v.as_array().front();
    } else {
        return ctx.error(v, invalid_type(describe(v), expected()));
    }
    if (tag && tag->kind() == Kind::UInt) {
        if (tag->as_uint() >= U::K)
            return ctx.error(*tag, invalid_value(describe(*tag), "variant index 0 <= i < " +
                                                                     std::to_string(U::K)));
        // The index read as its tag, in a copy of the action.
        Value named = v;
        Value *t = named.is_object() ? named.find(Union<protocol::SimAction>::tag_key)
                                     : &named.as_array().front();
        *t = Value(std::string(U::tags[tag->as_uint()]));
        return U::read(named, out, ctx);
    }
    return U::read(v, out, ctx);
}
void Codec<protocol::SimAction>::write(Writer &w, const protocol::SimAction &v) {
    UnionCodec<protocol::SimAction>::write(w, v);
}

} // namespace cv::json

namespace cv::protocol {

bool is_control_tag(std::string_view tag) {
    const auto &tags = json::UnionCodec<Control>::tags;
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

std::string_view role_label(Role r) {
    switch (r) {
    case Role::Controller:
        return "Controller";
    case Role::Viewer:
        return "Viewer";
    case Role::Editor:
        return "Editor";
    }
    return "Controller";
}


} // namespace cv::protocol
