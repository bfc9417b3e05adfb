#pragma once
// A parser for the subset of Fluent syntax that the catalogues are written
// in: messages with text, variable and string-literal placeables and select
// expressions on a variable, multi-line values, and comments of one or two
// '#'. Everything else Fluent has (terms, attributes, references, functions,
// number literals, escapes, nested selects, resource comments) is refused,
// so that a catalogue never means something this library would format
// differently from the reference implementation.

#include <string_view>
#include <vector>

#include "cv/base/result.hpp"
#include "pattern.hpp"

namespace cv::i18n {

// The messages of `text` in their order. On failure the error lists every
// problem as "<file>: line L, column C: what; line ...", a key defined twice
// among them. Line ends may be LF or CR LF.
Result<std::vector<Message>> parse_catalogue(std::string_view file, std::string_view text);

} // namespace cv::i18n
