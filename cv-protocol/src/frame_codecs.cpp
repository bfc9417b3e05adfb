// The compiled codecs of the frame's records described in
// records/messages.hpp, and the hand-made codecs of the groups a frame
// writes as arrays.

#include "records/messages.hpp"

// These lines need a Record description in records/messages.hpp. FrameInterval and FrameTurnout
// have none there, as they are written as arrays without keys; their codecs are the hand-made ones
// below.
CV_JSON_DEFINE_RECORD(cv::sim::FrameVehicle);
CV_JSON_DEFINE_RECORD(cv::sim::FrameTrain);
CV_JSON_DEFINE_RECORD(cv::sim::FrameLink);
CV_JSON_DEFINE_RECORD(cv::sim::FrameCar);
CV_JSON_DEFINE_RECORD(cv::sim::FrameCable);
CV_JSON_DEFINE_RECORD(cv::sim::FrameTable);
CV_JSON_DEFINE_RECORD(cv::sim::Frame);
CV_JSON_DEFINE_RECORD(cv::sim::GradeRun);

namespace cv::json {

namespace {

// Reads the three elements of an array-written group.
template <class A, class B, class C>
Status read_triple(const Value &v, A &a, B &b, C &c, const ReadCtx &ctx) {
    if (!v.is_array())
        return ctx.error(v, invalid_type(describe(v), "a tuple of size 3"));
    auto &&arr = v.as_array();
    // Checked before any element is touched, so arr[0] to arr[2] exist; a list of two or of four
    // is refused alike.
    if (arr.size() != 3)
        return ctx.error(v, invalid_length(arr.size(), "a tuple of size 3"));
    // Elements are read from left to right and the first failure ends the read, so a and b may
    // already be changed when c is refused.
    CV_TRY(Codec<A>::read(arr[0], a, ctx));
    CV_TRY(Codec<B>::read(arr[1], b, ctx));
    return Codec<C>::read(arr[2], c, ctx);
}

} // namespace

Status Codec<sim::FrameInterval>::read(const Value &v, sim::FrameInterval &out,
                                       const ReadCtx &ctx) {
    // The argument order is the order on the wire: ["e1",0,250] gives edge e1, from_mm 0 and to_mm
    // 250. write below must keep the same order.
    return read_triple(v, out.edge, out.from_mm, out.to_mm, ctx);
}
void Codec<sim::FrameInterval>::write(Writer &w, const sim::FrameInterval &v) {
    w.begin_array();
    w.string(v.edge);
    w.number(v.from_mm);
    w.number(v.to_mm);
    w.end_array();
}

Status Codec<sim::FrameTurnout>::read(const Value &v, sim::FrameTurnout &out, const ReadCtx &ctx) {
    return read_triple(v, out.id, out.position, out.pending, ctx);
}
void Codec<sim::FrameTurnout>::write(Writer &w, const sim::FrameTurnout &v) {
    w.begin_array();
    w.string(v.id);
    w.string(v.position);
    w.boolean(v.pending);
    w.end_array();
}

} // namespace cv::json
