#include "cv/sim/event.hpp"

#include "cv/sim/json/event.hpp"

namespace cv::json {

Status Codec<sim::SimEvent>::read(Value &v, sim::SimEvent &out, const ReadCtx &ctx) {
    if (!v.is_object())
        return ctx.error(v, invalid_type(describe(v), expected()));
    Value *t = v.find("t_ms");
    if (!t)
        return ctx.error(v, missing_field("t_ms"));
    CV_TRY(Codec<u64>::read(*t, out.t_ms, ctx));
    // The kind's reader passes over "t_ms", which is none of its fields.
    return Codec<sim::EventKind>::read(v, out.kind, ctx);
}

void Codec<sim::SimEvent>::write(Writer &w, const sim::SimEvent &e) {
    w.begin_object();
    w.key("t_ms");
    w.uint(e.t_ms);
    w.key(Union<sim::EventKind>::tag);
    w.string(sim::kind_name(e.kind));
    std::visit(
        [&](const auto &k) { RecordCodec<std::remove_cvref_t<decltype(k)>>::write_fields(w, k); },
        e.kind);
    w.end_object();
}

} // namespace cv::json

namespace cv::sim {

std::string_view kind_name(const EventKind &k) {
    return json::Union<EventKind>::names[k.index()];
}

std::string event_line(const SimEvent &e) {
    return json::to_text(e, false);
}

std::string event_kind_text(const EventKind &k) {
    return json::to_text(k, false);
}

} // namespace cv::sim
