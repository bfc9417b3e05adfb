/*
 * Turns records into JSON trees by writing each with its codec and parsing the text again, so that
 * a tree matches the wire form; a role takes its wire name directly.
 */
#include "cv/protocol/answers.hpp"

#include "cv/json/parse.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/protocol/codecs.hpp"
#include "cv/sim/codecs.hpp"

namespace cv::protocol {

namespace {

// The written text read back as a tree, whose objects are key-ordered.
json::Value as_tree(const std::string &text) {
    // Text the reader refuses, an empty one included, gives null rather than an error.
    auto v = json::parse(text);
    return v.ok() ? std::move(*v) : json::Value();
}

template <class T>
json::Value value_of(const T &v) {
    return as_tree(json::to_text(v, false));
}

} // namespace

json::Value event_value(const sim::SimEvent &e) { return as_tree(sim::event_line(e)); }
json::Value to_value(const GradeRun &r) { return value_of(r); }
json::Value to_value(const Placement &p) { return value_of(p); }
json::Value to_value(const TrackPos &p) { return value_of(p); }
json::Value to_value(Dir d) { return value_of(d); }
json::Value to_value(Role r) { return json::Value(json::name(r)); }

} // namespace cv::protocol
