#pragma once
// Values that many messages hold: kept with their compact text, so that
// each message copies the text rather than writing the value again, and
// shared, so that each holds them without a copy. The entries of a long
// list that changes a few entries at a time, and the list.

#include <string_view>

#include "cv/json/value.hpp"

namespace cv::json {

// `v` read back from its compact text, as one parsed document that copies
// share. When every object in `v` holds its keys strictly in byte order (a
// value built with `make_object`, or parsed), that text is the parsed
// tree's own and the root keeps it: the compact writer copies it in place
// of walking the tree. Otherwise (and for text that is not UTF-8, which
// does not read back) nothing is kept. A change to the root, which first
// makes it a tree of its own, drops the text.
Value kept_compact(const Value &v);

// The compact text `v` keeps, or empty.
std::string_view kept_text(const Value &v);

// `v` as the root of a document of its own that copies share, as a parsed
// root's: a copy of a long list is a count, not a copy of each element. A
// change to a copy makes it a tree of its own first; the last holder takes
// the tree without copying it.
Value shared(Value v);

// `shared(v)` keeping `text` as its compact text, for a caller that wrote
// that text from `v` itself (a long list joined from its entries' kept
// texts, changed a few entries at a time): the text is not checked. A value
// that is shared already keeps no text.
Value shared_with_text(Value v, std::string_view text);

} // namespace cv::json
