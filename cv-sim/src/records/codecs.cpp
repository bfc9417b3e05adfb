// The compiled codecs of the commands and events described in command.hpp and
// event.hpp.

#include "records/event.hpp"

CV_JSON_DEFINE_ENUM(cv::sim::Position);
CV_JSON_DEFINE_RECORD(cv::sim::cmd::Power);
CV_JSON_DEFINE_RECORD(cv::sim::cmd::LocoSpeed);
CV_JSON_DEFINE_RECORD(cv::sim::cmd::LocoFunction);
CV_JSON_DEFINE_RECORD(cv::sim::cmd::EmergencyStop);
CV_JSON_DEFINE_RECORD(cv::sim::cmd::Accessory);
CV_JSON_DEFINE_RECORD(cv::sim::cmd::SetTurnout);
// Unlike the structs around it, this is a union: its codec picks the record by the tag.
CV_JSON_DEFINE_CODEC(cv::sim::Command);
CV_JSON_DEFINE_RECORD(cv::sim::event::Command);
CV_JSON_DEFINE_RECORD(cv::sim::event::Sensor);
CV_JSON_DEFINE_RECORD(cv::sim::event::TurnoutMoved);
CV_JSON_DEFINE_RECORD(cv::sim::event::AccessoryState);
CV_JSON_DEFINE_RECORD(cv::sim::event::Power);
CV_JSON_DEFINE_RECORD(cv::sim::event::Placed);
CV_JSON_DEFINE_RECORD(cv::sim::event::Ignored);
CV_JSON_DEFINE_RECORD(cv::sim::event::Uncoupled);
CV_JSON_DEFINE_RECORD(cv::sim::event::Coupled);
CV_JSON_DEFINE_RECORD(cv::sim::event::Collision);
CV_JSON_DEFINE_RECORD(cv::sim::event::RunThrough);
CV_JSON_DEFINE_RECORD(cv::sim::event::Overrun);
CV_JSON_DEFINE_RECORD(cv::sim::event::TwoTrainsInBlock);
CV_JSON_DEFINE_RECORD(cv::sim::event::UndetectedInBlock);
CV_JSON_DEFINE_RECORD(cv::sim::event::TurnoutMovedUnderTrain);
CV_JSON_DEFINE_RECORD(cv::sim::event::Stalled);
CV_JSON_DEFINE_RECORD(cv::sim::event::Short);
CV_JSON_DEFINE_RECORD(cv::sim::event::TableMoved);
CV_JSON_DEFINE_RECORD(cv::sim::event::TableMovedUnderTrain);
CV_JSON_DEFINE_RECORD(cv::sim::event::ContactLost);
CV_JSON_DEFINE_RECORD(cv::sim::event::ContactRegained);
CV_JSON_DEFINE_RECORD(cv::sim::event::CarTrigger);
CV_JSON_DEFINE_RECORD(cv::sim::event::CarLostGuide);
CV_JSON_DEFINE_CODEC(cv::sim::EventKind);

namespace cv::json {

// The words `read` puts into its error when the value is not an object.
std::string Codec<sim::SimEvent>::expected() {
    return "struct SimEvent";
}

// Time, tag and the kind's members lie side by side in one object, so the same `v` is read twice.
// The time goes first: if the kind then fails, `out` already holds the new t_ms, and a caller
// should not use it after an error.
Status Codec<sim::SimEvent>::read(const Value &v, sim::SimEvent &out, const ReadCtx &ctx) {
    if (!v.is_object())
        return ctx.error(v, invalid_type(describe(v), expected()));
    const Value *t = v.find("t_ms");
    if (!t)
        return ctx.error(v, missing_field("t_ms"));
    CV_TRY(Codec<u64>::read(*t, out.t_ms, ctx));
    // The kind's reader passes over "t_ms", which is none of its fields.
    return Codec<sim::EventKind>::read(v, out.kind, ctx);
}

// Writes the flat form that `read` expects, with the time and the tag ahead of the kind's own
// members.
void Codec<sim::SimEvent>::write(Writer &w, const sim::SimEvent &e) {
    w.begin_object();
    w.key("t_ms");
    w.uint(e.t_ms);
    w.key(Union<sim::EventKind>::tag_key);
    w.string(sim::kind_name(e.kind));
    // write_fields adds the members without opening an object, since one is already open here; a
    // nested object would hide them from `read`.
    std::visit([&](const auto &k) { Codec<std::remove_cvref_t<decltype(k)>>::write_fields(w, k); },
               e.kind);
    w.end_object();
}

} // namespace cv::json

namespace cv::sim {

// The tag table is indexed by the variant's position, so it must follow the order of the
// alternatives in EventKind. A variant left valueless by an exception has no valid index and must
// not be passed.
std::string_view kind_name(const EventKind &k) {
    return json::UnionCodec<EventKind>::tags[k.index()];
}

} // namespace cv::sim
