#pragma once
// A member of a message that holds a JSON value of any shape (a query's
// answer, a bus payload, an edit's outcome, an event). It is written with
// the keys of every object inside it in ascending byte order, whatever order
// it was built in, so that peers see one canonical text.

#include <utility>

#include "cv/json/value.hpp"
#include "cv/json/write.hpp"

namespace cv::protocol {

struct AnyValue {
    json::Value value;

    AnyValue() = default;
    AnyValue(json::Value v) : value(std::move(v)) {}
    bool is_null() const { return value.is_null(); }
    bool operator==(const AnyValue &) const = default;
};

// Writes `v` with sorted object keys; of repeated keys the later one.
void write_sorted(json::Writer &w, const json::Value &v);

// `v` with every object held in key order and one member per key (the later
// of repeated keys), as a value read from a peer is kept.
json::Value canonical(json::Value v);

} // namespace cv::protocol
